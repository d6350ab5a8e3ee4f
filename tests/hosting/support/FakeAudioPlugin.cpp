#include "hosting/support/FakeAudioPlugin.h"

#include <algorithm>
#include <cmath>

#include "foundation/memory/Array.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "support/TestText.h"

namespace velmora::VelmoraTest {

TFakeAudioPlugin::TFakeAudioPlugin(const TFakePluginSetup& setup) : mSetup(setup) {
  std::vector<float> values;
  for (const TFakeParameter& parameter : setup.mParameters) {
    values.push_back(parameter.mValue);
  }
  mValues.assign(std::max<size_t>(setup.mPrograms.size(), 1), values);
}

TString TFakeAudioPlugin::Name() const { return Text(mSetup.mName); }

float TFakeAudioPlugin::ParameterValue(int index) const {
  return mValues[size_t(ValueRow())][size_t(index)];
}

void TFakeAudioPlugin::SetParameter(int index, float value) {
  mParameterWrites.push_back(index);
  mValues[size_t(ValueRow())][size_t(index)] = value;
  if (mEchoesWrites) {
    NotifyParameterAutomated(index, std::round(value * 10.0f) / 10.0f);
  }
}

TAudioPluginParameterInfo TFakeAudioPlugin::ParameterInfo(int index) const {
  const TFakeParameter& parameter = mSetup.mParameters[size_t(index)];
  TAudioPluginParameterInfo info;
  info.mName = Text(parameter.mName);
  info.mUnitLabel = Text(parameter.mUnit);
  info.mValue = ParameterValue(index);
  info.mIsSwitch = parameter.mIsSwitch;
  for (const std::string& name : parameter.mValueNames) {
    info.mValueNames.Append(Text(name));
  }
  return info;
}

bool TFakeAudioPlugin::CanConvertParameterText(int index) const {
  return mSetup.mParameters[size_t(index)].mConverts;
}

TString TFakeAudioPlugin::ParameterText(int index) const {
  return ParameterTextOfValue(index, ParameterValue(index));
}

bool TFakeAudioPlugin::SetParameterFromText(int index, const TString& text) {
  float value = 0.0f;
  if (!ParameterValueOfText(index, text, value)) {
    return false;
  }
  SetParameterAndNotify(index, value);
  return true;
}

// Percent with one decimal: 0.25 is "25.0".
TString TFakeAudioPlugin::ParameterTextOfValue(int, float value) const {
  return FloatToString(value * 100.0f, TString(u"%.1f"));
}

bool TFakeAudioPlugin::ParameterValueOfText(int, const TString& text, float& value) const {
  float percent = 0.0f;
  if (!StringToFloat(percent, text)) {
    return false;
  }
  value = percent / 100.0f;
  return true;
}

void TFakeAudioPlugin::SetProgram(int index) {
  mProgram = index;
  NotifyProgramChanged();
}

TString TFakeAudioPlugin::ProgramName(int index) const {
  return Text(mSetup.mPrograms[size_t(index)]);
}

TString TFakeAudioPlugin::CurrentProgramName() const {
  return mSetup.mPrograms.empty() ? TString(u"Default") : ProgramName(mProgram);
}

void TFakeAudioPlugin::SetCurrentProgramName(const TString& name) {
  if (!mSetup.mPrograms.empty()) {
    mSetup.mPrograms[size_t(mProgram)] = name.CString();
  }
}

TByteArray TFakeAudioPlugin::Chunk() {
  TByteArray bytes(int(mSetup.mChunk.size()));
  std::copy(mSetup.mChunk.begin(), mSetup.mChunk.end(), bytes.Data());
  return bytes;
}

void TFakeAudioPlugin::SetChunk(const void* data, int size) {
  ++mChunkSetCalls;
  mChunkSet.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
}

TString TFakeAudioPlugin::BankFileWildcard() const { return Text(mSetup.mBankWildcard); }

TString TFakeAudioPlugin::ProgramFileWildcard() const { return Text(mSetup.mProgramWildcard); }

void TFakeAudioPlugin::LoadBankFile(const TString& path) {
  mFileCalls.push_back(std::string("load bank ") + path.CString());
  if (!mFileError.empty()) {
    throw TReadableException(Text(mFileError));
  }
}

void TFakeAudioPlugin::SaveBankFile(const TString& path) {
  mFileCalls.push_back(std::string("save bank ") + path.CString());
  if (!mFileError.empty()) {
    throw TReadableException(Text(mFileError));
  }
}

void TFakeAudioPlugin::LoadProgramFile(const TString& path) {
  mFileCalls.push_back(std::string("load program ") + path.CString());
  if (!mFileError.empty()) {
    throw TReadableException(Text(mFileError));
  }
}

void TFakeAudioPlugin::SaveProgramFile(const TString& path) {
  mFileCalls.push_back(std::string("save program ") + path.CString());
  if (!mFileError.empty()) {
    throw TReadableException(Text(mFileError));
  }
}

void TFakeAudioPlugin::ConnectInput(int bus, bool on) {
  mBusCalls.push_back("in " + std::to_string(bus) + (on ? " on" : " off"));
}

TString TFakeAudioPlugin::OutputName(int index) const {
  return size_t(index) < mSetup.mOutputNames.size() ? Text(mSetup.mOutputNames[size_t(index)])
                                                   : TString();
}

void TFakeAudioPlugin::ConnectOutput(int bus, bool on) {
  mBusCalls.push_back("out " + std::to_string(bus) + (on ? " on" : " off"));
}

// ---- host

TFakePluginHost* TFakePluginHost::sCurrent = nullptr;

TFakePluginHost::TFakePluginHost() {
  sCurrent = this;
  SetPluginInstanceCreator(&TFakePluginHost::Create);
}

TFakePluginHost::~TFakePluginHost() {
  SetPluginInstanceCreator(nullptr);
  sCurrent = nullptr;
}

TPtr<TAudioPlugin> TFakePluginHost::Create(int architecture, const TString& identifier, int, int) {
  const std::string key = identifier.CString();
  const auto found = sCurrent->mSetups.find(key);
  if (found == sCurrent->mSetups.end() || found->second.mArchitecture != architecture) {
    return TPtr<TAudioPlugin>();
  }
  ++sCurrent->mCreated[key];
  sCurrent->mpLast = new TFakeAudioPlugin(found->second);
  return TPtr<TAudioPlugin>(sCurrent->mpLast.Get());
}

TFakePluginSetup PlainPluginSetup(int parameters, int programs) {
  TFakePluginSetup setup;
  for (int i = 0; i < parameters; ++i) {
    setup.mParameters.push_back({"P" + std::to_string(i), 0.1f * float(i + 1)});
  }
  for (int i = 0; i < programs; ++i) {
    setup.mPrograms.push_back("Program " + std::to_string(i));
  }
  return setup;
}

}  // namespace velmora::VelmoraTest
