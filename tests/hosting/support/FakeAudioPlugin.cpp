/*
 * Stands in for real plug-ins and their host, so that tests can set what a plug-in answers and
 * read back what was asked of it. A setup fills the fake plug-in, which answers from that copy and
 * writes calls down as text or counts. The fake host installs itself as the host in use, looks up
 * setups by identifier, and makes and loads a plug-in for each match. Its cache and edit methods
 * work on maps and lists in memory. The notice log is the other end: it observes a plug-in and
 * keeps the notices sent.
 */
#include "hosting/support/FakeAudioPlugin.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/memory/Array.h"
#include "foundation/system/Log.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora::VelmoraTest {

// The log takes folder and file name apart, while Written() joins them as plain text, so mFolder
// has to end with a separator.
TLogCapture::TLogCapture() : mFolder(CurrentTestFolder("log-")) {
  SetLog(new TLog(Text(mFolder), TString(u"Log.txt")));
}

TLogCapture::~TLogCapture() { SetLog(nullptr); }

std::string TLogCapture::Written() const { return ReadFileText(mFolder + "Log.txt"); }

TFakeAudioPlugin::TFakeAudioPlugin(const TFakePluginSetup& setup) {
  TakeSetup(setup);
  // Room for 64 events up front, so that queuing and sending that many does not allocate.
  // mSentMidi keeps growing over the blocks, since sending empties the pending list alone.
  mPendingMidi.reserve(64);
  mSentMidi.reserve(64);
}

// Fresh buffers of the exact size, not the old ones reused, so that a read
// past a shrunk parameter list is caught by the address sanitizer.
void TFakeAudioPlugin::TakeSetup(const TFakePluginSetup& setup) {
  // The swap hands mSetup the buffers of the new copy, and the old ones are freed with the local
  // when the method returns. Assigning instead could keep the old, larger buffers.
  TFakePluginSetup copy(setup);
  std::swap(mSetup, copy);
  std::vector<float> values;
  for (const TFakeParameter& parameter : setup.mParameters) {
    values.push_back(parameter.mValue);
  }
  // One row of values for each program, all starting alike, and one row when there are no
  // programs: 3 programs and 2 parameters give 3 rows of 2. The old rows die with the temporary at
  // the end of the statement.
  std::vector<std::vector<float>>(std::max<size_t>(setup.mPrograms.size(), 1), values)
      .swap(mValues);
}

bool TFakeAudioPlugin::Instantiate(const TString& path, const TString& shellPluginId,
                                   int loadMode) {
  // Written down before the setup can refuse, so a failed attempt shows in the list too.
  mCalls.push_back(std::string("Instantiate ") + path.CString() + " " + shellPluginId.CString() +
                   " " + std::to_string(loadMode));
  // A snapshot of the three options as they stand during this call, such as "static 1 suspend 0
  // multi 1". Later changes do not alter it.
  mOptionsAtInstantiate = "static " + std::to_string(NeedsStaticProcessingBuffer()) + " suspend " +
                          std::to_string(AutoSuspendingEnabled()) + " multi " +
                          std::to_string(SupportsMultiProcessors());
  if (!mSetup.mInstantiates) {
    return false;
  }
  RefreshParameterCache();
  return true;
}

void TFakeAudioPlugin::SetMainsActive(bool on) { mActivations.push_back(on); }

void TFakeAudioPlugin::NotifyNeedsStaticProcessingBuffer(bool on) {
  mCalls.push_back("NotifyNeedsStaticProcessingBuffer " + std::to_string(on));
}

void TFakeAudioPlugin::NotifySupportsMultiProcessors(bool on) {
  mCalls.push_back("NotifySupportsMultiProcessors " + std::to_string(on));
}

void TFakeAudioPlugin::NotifyAutoSuspending(bool on) {
  mCalls.push_back("NotifyAutoSuspending " + std::to_string(on));
}

TStringList TFakeAudioPlugin::ShellPluginIds() const {
  TStringList ids;
  for (const std::string& id : mSetup.mShellPluginIds) {
    ids.Append(Text(id));
  }
  return ids;
}

TString TFakeAudioPlugin::Name() const { return Text(mSetup.mName); }

// The index is not checked here, so it must lie within the parameter list. SetParameterValue, in
// contrast, ignores one outside it.
float TFakeAudioPlugin::GetParameterValue(int index) const {
  return mValues[size_t(ValueRow())][size_t(index)];
}

void TFakeAudioPlugin::SetParameterValue(int index, float value) {
  // Noted before the range check, so a test also sees writes to an index that does not exist.
  mParameterWrites.push_back(index);
  if (index < 0 || index >= NumParameters()) {
    return;
  }
  mValues[size_t(ValueRow())][size_t(index)] = value;
  if (mEchoesWrites) {
    // Plays a plug-in that reports a coarser value than it was given: a write of 0.26 is stored as
    // 0.26 but announced as 0.3.
    OnParameterAutomated(index, std::round(value * 10.0f) / 10.0f);
  }
  // Runs last, when the value is stored and any echo has gone out, so the hook reads the new
  // state.
  if (mOnParameterWrite) {
    mOnParameterWrite(index);
  }
}

TAudioPluginParameterInfo TFakeAudioPlugin::ParameterName(int index) const {
  const TFakeParameter& parameter = mSetup.mParameters[size_t(index)];
  TAudioPluginParameterInfo info;
  info.mName = Text(parameter.mName);
  info.mUnitLabel = Text(parameter.mUnit);
  info.mValue = GetParameterValue(index);
  info.mIsSwitch = parameter.mIsSwitch;
  for (const std::string& name : parameter.mValueNames) {
    info.mValueNames.Append(Text(name));
  }
  return info;
}

bool TFakeAudioPlugin::SupportsParameterTextConversion(int index) const {
  return mSetup.mParameters[size_t(index)].mConverts;
}

TString TFakeAudioPlugin::ParameterDisplay(int index) const {
  return ParameterValueToText(index, GetParameterValue(index));
}

bool TFakeAudioPlugin::SetParameterFromText(int index, const TString& text) {
  float value = 0.0f;
  // Text that is no number leaves the parameter alone and sends no notice. "25.0" sets 0.25.
  if (!TextToParameterValue(index, text, value)) {
    return false;
  }
  SetParameterAndNotify(index, value);
  return true;
}

// Percent with one decimal: 0.25 is "25.0".
TString TFakeAudioPlugin::ParameterValueToText(int, float value) const {
  return FloatToString(value * 100.0f, TString(u"%.1f"));
}

bool TFakeAudioPlugin::TextToParameterValue(int, const TString& text, float& value) const {
  float percent = 0.0f;
  if (!StringToFloat(percent, text)) {
    return false;
  }
  // Written only after the text was parsed, so a failure leaves the caller's value as it was.
  // There is no clamping: "150" gives 1.5.
  value = percent / 100.0f;
  return true;
}

void TFakeAudioPlugin::SetProgram(int index) {
  mCalls.push_back("SetProgram " + std::to_string(index));
  if (index < 0 || index >= NumPrograms()) {
    return;
  }
  // The program changes before the refresh, so that the cache is read again with the new program
  // current. An index out of range is recorded above but changes nothing.
  mProgram = index;
  RefreshParameterCache();
}

TString TFakeAudioPlugin::ProgramName(int index) const {
  // Imitates a plug-in that has to visit another program to learn its name. With program 0
  // current, asking for name 2 records "Peek 2" and refreshes the cache, while mProgram stays 0.
  // The method is const, hence the cast, which needs the object itself not to be const.
  if (mSetup.mNamesByPeeking && index != mProgram) {
    auto& self = const_cast<TFakeAudioPlugin&>(*this);
    self.mCalls.push_back("Peek " + std::to_string(index));
    self.RefreshParameterCache();
  }
  return Text(mSetup.mPrograms[size_t(index)]);
}

TString TFakeAudioPlugin::CurrentProgramName() const {
  // ProgramName indexes the list unchecked, so an empty list has to be answered here. Asking for
  // the current program never counts as a peek.
  return mSetup.mPrograms.empty() ? TString(u"Default") : ProgramName(mProgram);
}

void TFakeAudioPlugin::SetCurrentProgramName(const TString& name) {
  if (!mSetup.mPrograms.empty()) {
    mSetup.mPrograms[size_t(mProgram)] = name.CString();
  }
}

// Gives the chunk of the setup each time. What SetChunk receives is kept apart in mChunkSet and
// does not come back from here.
TByteArray TFakeAudioPlugin::GetChunk() {
  TByteArray bytes(int(mSetup.mChunk.size()));
  std::copy(mSetup.mChunk.begin(), mSetup.mChunk.end(), bytes.Data());
  return bytes;
}

void TFakeAudioPlugin::SetChunk(const void* data, int size) {
  // The count tells a repeated or empty chunk from no call at all, which the stored bytes alone
  // could not.
  ++mChunkSetCalls;
  mChunkSet.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
}

TDirectory TFakeAudioPlugin::PresetFolder() const { return TDirectory(Text(mSetup.mPresetFolder)); }

TDirectory TFakeAudioPlugin::BankFolder() const { return TDirectory(Text(mSetup.mBankFolder)); }

TString TFakeAudioPlugin::BankWildcard() const { return Text(mSetup.mBankWildcard); }

TString TFakeAudioPlugin::ProgramWildcard() const { return Text(mSetup.mProgramWildcard); }

void TFakeAudioPlugin::LoadBank(const TString& path) {
  // The four file methods touch no file: each records its path first and then throws if mFileError
  // has a text, so a failing call is still seen.
  mFileCalls.push_back(std::string("load bank ") + path.CString());
  if (!mFileError.empty()) {
    throw TReadableException(Text(mFileError));
  }
}

void TFakeAudioPlugin::SaveBank(const TString& path) {
  mFileCalls.push_back(std::string("save bank ") + path.CString());
  if (!mFileError.empty()) {
    throw TReadableException(Text(mFileError));
  }
}

void TFakeAudioPlugin::LoadProgram(const TString& path) {
  mFileCalls.push_back(std::string("load program ") + path.CString());
  if (!mFileError.empty()) {
    throw TReadableException(Text(mFileError));
  }
}

void TFakeAudioPlugin::SaveProgram(const TString& path) {
  mFileCalls.push_back(std::string("save program ") + path.CString());
  if (!mFileError.empty()) {
    throw TReadableException(Text(mFileError));
  }
}

void TFakeAudioPlugin::ConnectInput(int bus, bool on) {
  mBusCalls.push_back("in " + std::to_string(bus) + (on ? " on" : " off"));
}

TString TFakeAudioPlugin::InputName(int bus) const { return TString(u"In ") + IntToString(bus); }

int TFakeAudioPlugin::InputChannelCount(int bus) const {
  // Buses beyond the list count as stereo: with a list of just 1, bus 0 has one channel and bus 1
  // has two. A negative bus turns into a huge size_t and also gets 2.
  return size_t(bus) < mSetup.mInputChannels.size() ? mSetup.mInputChannels[size_t(bus)] : 2;
}

TString TFakeAudioPlugin::OutputName(int bus) const {
  return size_t(bus) < mSetup.mOutputNames.size() ? Text(mSetup.mOutputNames[size_t(bus)])
                                                  : TString();
}

int TFakeAudioPlugin::OutputChannelCount(int bus) const {
  return size_t(bus) < mSetup.mOutputChannels.size() ? mSetup.mOutputChannels[size_t(bus)] : 2;
}

void TFakeAudioPlugin::ConnectOutput(int bus, bool on) {
  mBusCalls.push_back("out " + std::to_string(bus) + (on ? " on" : " off"));
}

void TFakeAudioPlugin::SetSampleRate(int rate) {
  mCalls.push_back("SetSampleRate " + std::to_string(rate));
}

void TFakeAudioPlugin::SetBlockSize(int frames) {
  mCalls.push_back("SetBlockSize " + std::to_string(frames));
}

void TFakeAudioPlugin::Process(const float* const*, float* const* outputs, int frames) {
  // The outputs are one flat array over all buses, so the channel counts are added up: buses of 2
  // and 1 channels make 3 buffers. The caller must supply that many, each with room for the given
  // frames.
  int buffers = 0;
  for (int bus = 0; bus < NumOutputs(); ++bus) {
    buffers += OutputChannelCount(bus);
  }
  for (int i = 0; i < buffers; ++i) {
    std::fill(outputs[i], outputs[i] + frames, 1.0f);
  }
  // Counted before the hook runs, so the hook already finds this block included.
  ++mProcessedBlocks;
  if (mOnProcess) {
    mOnProcess();
  }
}

void TFakeAudioPlugin::SendPendingMidi(int) {
  for (const TFakeMidiEvent& event : mPendingMidi) {
    mSentMidi.push_back(event);
  }
  // Clearing keeps the reserved memory, so the next block's events need no new allocation.
  mPendingMidi.clear();
}

void TFakeAudioPlugin::QueueMidiEvent(int status, int data1, int data2, int frameOffset,
                                      bool fromSequencer) {
  mPendingMidi.push_back({status, data1, data2, frameOffset, fromSequencer});
}

// ---- host

TFakePluginHost::TFakePluginHost() { InstallAudioPluginHost(this); }

TFakePluginHost::~TFakePluginHost() { InstallAudioPluginHost(nullptr); }

TPtr<TAudioPlugin> TFakePluginHost::CreatePluginInstance(int architecture,
                                                         const TString& identifier, int sampleRate,
                                                         int blockSize) {
  const std::string key = identifier.CString();
  const auto found = mSetups.find(key);
  // A known identifier under another architecture is treated like an unknown one: no plug-in is
  // made and nothing is counted.
  if (found == mSetups.end() || found->second.mArchitecture != architecture) {
    return TPtr<TAudioPlugin>();
  }
  // Counted before loading, and mpLast is set before it as well, so a plug-in that refuses to load
  // still counts and stays reachable through mpLast.
  ++mCreated[key];
  mpLast = new TFakeAudioPlugin(found->second);
  if (!mpLast->Load(identifier, TString(), nullptr, 1, sampleRate, blockSize)) {
    return TPtr<TAudioPlugin>();
  }
  return TPtr<TAudioPlugin>(mpLast.Get());
}

bool TFakePluginHost::LookupPluginByDeviceName(const TString& devicePath, const TString& name,
                                               TAudioPluginCacheEntry& entry) {
  // Entries are keyed by device path and name joined with a bar, as "path|name". On a miss the
  // caller's entry is left untouched.
  const auto found = mCache.find(std::string(devicePath.CString()) + "|" + name.CString());
  if (found == mCache.end()) {
    return false;
  }
  entry = found->second;
  return true;
}

void TFakePluginHost::UpdateCachedPlugin(const TString& devicePath, const TString& name,
                                         const TAudioPluginCacheEntry& entry) {
  const std::string key = std::string(devicePath.CString()) + "|" + name.CString();
  mCache[key] = entry;
  // The map keeps the latest entry for a key, while this list keeps each update in order, repeats
  // included.
  mCacheUpdates.push_back(key);
}

void TFakePluginHost::UpdatePluginOptions(const TString& devicePath,
                                          const TAudioPluginCacheEntry& entry) {
  // No name is passed here, so the entry's own document identifier takes its place in the key.
  const std::string key = Utf8(devicePath) + "|" + Utf8(entry.mDocumentIdentifier);
  mCache[key] = entry;
  mOptionUpdates.push_back(key);
}

bool TFakePluginHost::SetPluginDisplayName(const TString& devicePath, const TString& name,
                                           int nameKind, const TString& text) {
  // The three edit methods only record what was asked, accepted or not. The cache stays as it is,
  // and mAcceptsEdits decides the answer.
  mEdits.push_back("name " + Utf8(devicePath) + "|" + Utf8(name) + " " + std::to_string(nameKind) +
                   " " + Utf8(text));
  return mAcceptsEdits;
}

bool TFakePluginHost::SetPluginVisibility(const TString& devicePath, const TString& name,
                                          int state) {
  mEdits.push_back("visibility " + Utf8(devicePath) + "|" + Utf8(name) + " " +
                   std::to_string(state));
  return mAcceptsEdits;
}

bool TFakePluginHost::SetPluginFavorite(const TString& devicePath, const TString& name,
                                        bool favorite, const TString& favoriteName) {
  mEdits.push_back("favorite " + Utf8(devicePath) + "|" + Utf8(name) + " " +
                   std::to_string(favorite) + " " + Utf8(favoriteName));
  return mAcceptsEdits;
}

// ---- notice log

TPluginNoticeLog::TPluginNoticeLog(TAudioPlugin& plugin, bool byRole) {
  // Direct delivery runs the handler within the notifying call, in the role of the caller. The
  // other three notices use the default delivery whatever byRole says.
  plugin.AutomationObservable().AddObserver(this, &TPluginNoticeLog::Automated,
                                            byRole ? kDeliverByRole : kDeliverDirect);
  plugin.ParametersChangedObservable().AddObserver(this, &TPluginNoticeLog::ParametersChanged);
  plugin.ProgramChangedObservable().AddObserver(this, &TPluginNoticeLog::ProgramChanged);
  plugin.LatencyChangedObservable().AddObserver(this, &TPluginNoticeLog::LatencyChanged);
}

void TPluginNoticeLog::Automated(TObservable* sender, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    // The unchecked cast holds because this handler is added to the automation observable alone.
    const auto* pNotice = static_cast<const TAudioPluginAutomatedObservable*>(sender);
    mAutomations.push_back({pNotice->Program(), pNotice->Index(), pNotice->Value()});
  }
}

TPtr<TFakeAudioPlugin> LoadedPlugin(const TFakePluginSetup& setup) {
  TPtr<TFakeAudioPlugin> pPlugin(new TFakeAudioPlugin(setup));
  pPlugin->Load(TString(u"/p/fake.so"), TString(), nullptr, 1, 44100, 512);
  // Drops what loading recorded in mCalls, so a test sees just its own calls there. Other records,
  // such as mOptionsAtInstantiate, remain.
  pPlugin->mCalls.clear();
  return pPlugin;
}

TFakePluginSetup PlainPluginSetup(int parameters, int programs) {
  TFakePluginSetup setup;
  for (int i = 0; i < parameters; ++i) {
    TFakeParameter parameter;
    parameter.mName = "P" + std::to_string(i);
    // Each parameter starts with a different value, so mixed-up indices show: three get 0.1, 0.2
    // and 0.3. Up to ten stay within 0 to 1.
    parameter.mValue = 0.1f * float(i + 1);
    setup.mParameters.push_back(parameter);
  }
  for (int i = 0; i < programs; ++i) {
    setup.mPrograms.push_back("Program " + std::to_string(i));
  }
  return setup;
}

}  // namespace velmora::VelmoraTest
