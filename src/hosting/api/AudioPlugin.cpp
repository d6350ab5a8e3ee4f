#include "hosting/api/AudioPlugin.h"

#include "foundation/system/Log.h"
#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

TPluginInstanceCreator gPluginInstanceCreator = nullptr;

}  // namespace

void ValueToText(const TPluginWindowPosition& value, TString& text) {
  text = IntPairToString(value.mX, value.mY);
}

bool TextToValue(const TString& text, TPluginWindowPosition& value) {
  return StringToIntPair(value.mX, value.mY, text);
}

void TAudioPluginParameterAutomatedObservable::Fire(int index, float value) {
  mIndex = index;
  mValue = value;
  NotifyChange();
}

TAudioPlugin::TAudioPlugin() = default;

TAudioPlugin::~TAudioPlugin() = default;

float TAudioPlugin::CachedParameterValue(int index) const {
  return index >= 0 && index < mCachedValues.Count() ? mCachedValues[index] : ParameterValue(index);
}

void TAudioPlugin::RefreshCachedValues() {
  const int count = ParameterCount();
  mCachedValues.ClearCount();
  for (int i = 0; i < count; ++i) {
    mCachedValues.Append(ParameterValue(i));
  }
}

void TAudioPlugin::SetParameterAndNotify(int index, float value) {
  SetParameter(index, value);
  if (index >= 0 && index < mCachedValues.Count()) {
    mCachedValues[index] = value;
  }
}

void TAudioPlugin::ChangeProgram(int index, bool forced) {
  if (!forced && index == CurrentProgram()) {
    return;
  }
  SetProgram(index);
  if (!mCachedValues.IsEmpty()) {
    RefreshCachedValues();
  }
}

void TAudioPlugin::SetCurrentProgramNameIfChanged(const TString& name) {
  if (CurrentProgramName() != name) {
    SetCurrentProgramName(name);
  }
}

void TAudioPlugin::SetActive(bool on) {
  if (mActive.exchange(on) != on) {
    Activate(on);
  }
}

void TAudioPlugin::SetTrackLink(int track, int instrument) {
  mLinkedTrack = track;
  mLinkedInstrument = instrument;
  TrackLinkChanged();
}

TDirectory TAudioPlugin::PresetFolderOrDefault() const {
  return mPresetFolder.IsEmpty() ? TDirectory::UserDocuments() : mPresetFolder;
}

TDirectory TAudioPlugin::BankFolderOrDefault() const {
  return mBankFolder.IsEmpty() ? TDirectory::UserDocuments() : mBankFolder;
}

void TAudioPlugin::NotifyDisplayUpdated() {
  RefreshCachedValues();
  mDisplayUpdated.NotifyChange();
}

void TAudioPlugin::NotifyBusSetupChanged() {
  TLog::Log("Audio Plugins", "Plugin '%s' requested bus setup changes...", Name().CString());
  mBusSetupChanged.NotifyChange();
}

void TAudioPlugin::NotifyParameterAutomated(int index, float value) {
  if (index >= 0 && index < mCachedValues.Count()) {
    mCachedValues[index] = value;
  }
  mParameterAutomated.Fire(index, value);
}

void SetPluginInstanceCreator(TPluginInstanceCreator creator) { gPluginInstanceCreator = creator; }

TPtr<TAudioPlugin> CreatePluginInstance(int architecture, const TString& identifier, int sampleRate,
                                        int blockSize) {
  if (!gPluginInstanceCreator || architecture < 0 || architecture >= kPluginArchitectureCount) {
    return TPtr<TAudioPlugin>();
  }
  return gPluginInstanceCreator(architecture, identifier, sampleRate, blockSize);
}

}  // namespace velmora
