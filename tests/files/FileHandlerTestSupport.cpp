/*
 * Surrounds the file handler with what it needs in a test: a player that records calls in fixed
 * arrays, closed MIDI outputs, and the singletons built up from the application state to a song.
 * The fixture's destructor first joins the started threads, then takes these down in the reverse
 * order of their creation. The log helpers work as a pair: a test notes the log's size, acts, and
 * passes that size back to read just the lines added since.
 */
#include "files/FileHandlerTestSupport.h"

#include "audio_io/midi/MidiDevice.h"
#include "audio_io/midi/MidiIO.h"
#include "document/xml/NodeRegistry.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/system/Log.h"
#include "foundation/threads/Thread.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "model/devices/SampleMixerDevice.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/SongModelClasses.h"
#include "scripting/ScriptingFileImportHooks.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

// An output device that only has a name.
class TNamedOutput : public TMidiOutDevice {
 public:
  explicit TNamedOutput(const char* name) : TMidiOutDevice(VelmoraTest::Text(name)) {}
  TString TypeName() const override { return TString(u"Test"); }
  bool IsOpen() const override { return false; }
  bool Open() override { return false; }
  void Close() override {}
  bool HasOwnClock() const override { return false; }
  bool AcceptsRestrictedSends() const override { return false; }
  void SendSysex(const TMidiSysexMessageRecord&, float) override {}
  void SendShort(const TMidiMessageRecord&, float) override {}
};

}  // namespace

namespace VelmoraTest {

// The previous mode is read in the initializer list, before the body overwrites it; the destructor
// could not restore it otherwise.
TScopedMidiOutputs::TScopedMidiOutputs(const std::vector<const char*>& names) : mPreviousMode(MidiDeviceMode()) {
  SetMidiDeviceMode(kMidiDeviceModeAdditionalDevices);
  // An instance made after an earlier scope holds a layer from the creator
  // that scope left registered: it goes before ours takes the slot.
  ShutdownMidiIO();
  InitializeMidiIO();
  Set(names);
}

TScopedMidiOutputs::~TScopedMidiOutputs() {
  ShutdownMidiIO();
  SetMidiDeviceMode(mPreviousMode);
}

void TScopedMidiOutputs::Set(const std::vector<const char*>& names) {
  TMidiOutDeviceList devices;
  for (const char* name : names) {
    devices.Append(TPtr<TMidiOutDevice>(new TNamedOutput(name)));
  }
  TMidiIO::Instance()->SetAdditionalOutputDevices(devices);
}

}  // namespace VelmoraTest

// Gives back the references SendCommand took. Slots that RunSent has emptied hold null and are
// skipped, so no command is released twice.
TTestPlayer::~TTestPlayer() {
  for (int i = 0; i < mSentCount; ++i) {
    if (mSent[i].mpCommand) {
      mSent[i].mpCommand->ReleaseReference();
    }
  }
}

void TTestPlayer::SendCommand(TCommand* command, int32_t frameOffset) {
  // With eight commands recorded, a ninth is dropped before a reference is taken, so nothing is
  // owed for it later.
  if (mSentCount == kMaxRecords) {
    return;
  }
  command->AddReference();
  mSent[mSentCount++] = {command, frameOffset};
}

void TTestPlayer::TriggerNoteColumnPreview(int32_t instrument, int32_t sample, int32_t track, int32_t note,
                                           int32_t noteColumn, float volume, float) {
  if (mPreviewCount < kMaxRecords) {
    mPreviews[mPreviewCount++] = {track, noteColumn, note, instrument, sample, volume};
  }
}

void TTestPlayer::TriggerNote(int32_t track, int32_t noteColumn, int32_t note, int32_t instrument, int32_t sample,
                              float volume, bool, bool) {
  if (mNoteCount < kMaxRecords) {
    mNotes[mNoteCount++] = {track, noteColumn, note, instrument, sample, volume};
  }
}

void TTestPlayer::ReleaseNote(int32_t track, int32_t noteColumn, int32_t) {
  if (mReleaseCount < kMaxRecords) {
    // The zeros fill the fields a release does not have in the shared record type; just the track
    // and note column come from the call.
    mReleases[mReleaseCount++] = {track, noteColumn, 0, 0, 0, 0.0f};
  }
}

void TTestPlayer::RunSent(int index) {
  TCommand* command = mSent[index].mpCommand;
  // The slot is emptied before the command runs, which moves its reference to this function. The
  // count stays as it is, so a command that sends itself again lands in a new slot and earlier
  // indices remain valid. An index can be run once.
  mSent[index].mpCommand = nullptr;
  command->Execute();
  command->ReleaseReference();
}

void FileHandlerTest::SetUpTestSuite() {
  // The static local runs the registrations once per process, however many suites are derived from
  // this fixture and call this function.
  static const bool registered = [] {
    RegisterInstrumentModelClasses();
    RegisterSongModelClasses();
    RegisterDocumentNodeClass(u"TSampleMixerDevice", &CreateDocumentNodeOfClass<TSampleMixerDevice>);
    return true;
  }();
  (void)registered;
}

FileHandlerTest::FileHandlerTest() : mFolder(VelmoraTest::CurrentTestFolder()) {
  TThreadCommunicator::Instance()->SetWaitLimits(10000, 0);
  TApplicationState::Create(false);
  TApplicationEventQueue::CreateInstance(false);
  TScriptingFileImportHooks::Create(false);
  TPlayerPrefs::Create(false);
  // As the player's start hook makes it: for later instances too.
  TPlayerDspDeviceFactory::Create();
  FileHandlingModuleInit();
  mpSong = new TVelmoraSong();
  mpSong->SetNumberOfInstruments(1);
}

namespace {

uint32_t Nothing(void*) { return 0; }

}  // namespace

void VelmoraTest::JoinStartedThreads() {
  // The empty thread exists for its id: as the newest one, it bounds the loop, which waits for ids
  // 1 up to and including this thread.
  const TThreadId last = StartThread(&Nothing, nullptr, kThreadRoleNone, kThreadPriorityNormal);
  for (TThreadId id = 1; id <= last; ++id) {
    WaitForThreadEnd(id);
  }
}

FileHandlerTest::~FileHandlerTest() {
  VelmoraTest::JoinStartedThreads();
  // Drops the fixture's reference to the song while the handler, DSP factory and preferences still
  // exist.
  mpSong = nullptr;
  FileHandlingModuleExit();
  TPlayerDspDeviceFactory::Destroy();
  TPlayerPrefs::Destroy();
  TScriptingFileImportHooks::Destroy();
  TApplicationEventQueue::DestroyInstance();
  TApplicationState::Destroy();
}

TSample& FileHandlerTest::PrehearSample() const {
  auto* instrument = static_cast<TVelmoraInstrument*>(mpSong->PrehearInstrument());
  return *instrument->SampleGenerator().Sample(0);
}

size_t FileHandlerTest::LogSize() {
  return VelmoraTest::ReadFileText(VelmoraTest::Utf8(TLog::Instance()->FileName())).size();
}

std::vector<std::string> FileHandlerTest::LogLinesSince(size_t offset) {
  const std::string text = VelmoraTest::ReadFileText(VelmoraTest::Utf8(TLog::Instance()->FileName()));
  std::vector<std::string> lines;
  // An offset past the end is clamped, which yields no lines. From offset 0, "a\r\n\nb" gives "a"
  // and "b": the carriage return is cut, the empty line skipped, and the unterminated last line
  // kept.
  size_t start = std::min(offset, text.size());
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace velmora
