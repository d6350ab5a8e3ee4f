/*
 * Drives the audio layer as a whole in two modes: as a plug-in, where the host slave runs and the
 * host's blocks go straight to the player, and with hardware drivers, which two fakes replace. A
 * maker function leaves raw pointers to the fakes in globals, so the tests can script their
 * results and read their counts. A hardware start writes a marker, opens the driver, removes the
 * marker and falls back if the opening failed. Preferences travel through XML as lists with one
 * entry per driver position, and hardware mode repairs them when loading.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_io/AudioTestSupport.h"
#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/system/Messages.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using namespace AudioTest;

constexpr int kWaitMs = 10000;

TByteArray Bytes(const std::string& text) {
  TByteArray bytes;
  bytes.SetSize(int(text.size()));
  for (size_t i = 0; i < text.size(); ++i) bytes[int(i)] = text[i];
  return bytes;
}

std::string Text(const TByteArray& bytes) { return std::string(bytes.Data(), size_t(bytes.Size())); }

// The hardware drivers of these tests, made by the driver seam.
TFakeDriver* gDirectSound = nullptr;
// Both globals are set anew by each hardware scope and are valid while that scope's audio layer
// holds the drivers.
TFakeDriver* gAsio = nullptr;

// List position and type number agree here: 0 is DirectSound, 1 is ASIO. The tests rely on it when
// they index preference lists by position and pass the same number as the device type.
void MakeTwoDrivers(TAudioDriverList& drivers) {
  gDirectSound = new TFakeDriver(0, "DirectSound", {"Mic", "Line"}, {"Speakers", "Headphones", "USB Out"});
  gAsio = new TFakeDriver(1, "ASIO", {"ASIO In"}, {"ASIO Out"});
  drivers.Append(TPtr<TAudioIOArchitecture>(gDirectSound));
  drivers.Append(TPtr<TAudioIOArchitecture>(gAsio));
}

std::string MarkerPath() { return Utf8(TDirectory::UserPreferences().Path()) + "LastUsedAudioDevice.txt"; }

// A command that counts its runs.
class TCountingCommand : public TCommand {
 public:
  explicit TCountingCommand(std::atomic<int>& runs) : mRuns(runs) {}
  void Execute() override { ++mRuns; }

 private:
  // A reference, so the counter has to outlive each posted command; the test that uses it makes
  // both commands run before the counter goes away.
  std::atomic<int>& mRuns;
};

// Host blocks of one output pair, as the plug-in engine passes them.
struct THostBlock {
  // The two pointers below refer to the object's own arrays. A copy would still point into its
  // source, so a block is used in place.
  float mLeft[64] = {};
  float mRight[64] = {};
  float* mpLeft = mLeft;
  float* mpRight = mRight;
  // `frames` must not exceed the 64 samples of the arrays. No inputs are passed, although the host
  // slave has an input pair.
  void RenderWith(TAudioPlayer& player, int frames) {
    player.Process({}, {}, {&mpLeft, 1}, {&mpRight, 1}, frames, nullptr);
  }
};

TEST(AudioIOTest, ThePlugInSequence) {
  // Built and shut down by hand and not through TAudioIOScope, so that the last line can see the
  // instance gone.
  InitializeAudioIO();
  TAudioIO& audio = *TAudioIO::Instance();
  EXPECT_EQ(AudioLayerMode(), 4);
  // Constructed: the dummy listed and current, nothing opened, no thread.
  ASSERT_EQ(audio.DriverCount(), 1);
  EXPECT_EQ(Utf8(audio.Driver(0)->Name()), "Dummy");
  EXPECT_EQ(audio.CurrentDriver(), audio.Driver(0));
  EXPECT_FALSE(audio.CurrentDriver()->IsOpen());
  EXPECT_FALSE(TThreadManager::Instance()->IsRoleActive(kThreadRoleAudio));
  EXPECT_EQ(audio.CurrentPlayer()->SampleRate(), 44100);

  // The player engine installs itself.
  TPtr<TRecordingPlayer> player(new TRecordingPlayer());
  audio.SetAudioPlayer(player.Get());
  EXPECT_EQ(audio.CurrentPlayer(), player.Get());
  EXPECT_TRUE(player->Calls().empty());

  // The plug-in engine configures the host slave and starts in plug-in mode.
  TPluginHostSlaveDriver& host = *audio.PluginHostSlaveDriver();
  EXPECT_EQ(host.SwitchDevice(0, 0), 0);
  host.SetNumInputPairs(1);
  host.SetNumOutputPairs(12);
  host.SetBlockSize(512);
  host.SetSampleRate(48000);
  audio.StartAudioDevice(kStartPluginHost);
  EXPECT_EQ(audio.CurrentDriver(), &host);
  EXPECT_TRUE(host.IsRunning());
  EXPECT_FALSE(audio.Driver(0)->IsOpen());
  // The first two entries come from the opening by SwitchDevice, with one pair each way. The
  // others follow the order of an opening (rate, block size, outputs) and not that of the setters
  // above, which set the outputs first, so it is the start that hands them over. The unchanged
  // input count is not repeated.
  EXPECT_EQ(player->Calls(), (std::vector<std::string>{"inputs 1", "outputs 1", "rate 48000", "block 512",
                                                       "outputs 12"}));

  // Blocks from the host.
  THostBlock block;
  for (int i = 0; i < 3; ++i) block.RenderWith(*audio.CurrentPlayer(), 64);
  EXPECT_EQ(player->mBlocks.load(), 3);

  audio.StopAudioDevice();
  EXPECT_FALSE(host.IsOpen());
  audio.SetAudioPlayer(nullptr);
  TAudioPlayer* standIn = audio.CurrentPlayer();
  EXPECT_NE(standIn, player.Get());
  EXPECT_EQ(standIn->SampleRate(), 44100);
  EXPECT_EQ(standIn->BlockSize(), 256);
  EXPECT_EQ(standIn->NumOutputs(), 0);
  ShutdownAudioIO();
  EXPECT_EQ(TAudioIO::Instance(), nullptr);
}

TEST(AudioIOTest, PlayersAreExchangedBetweenBlocksWhileADriverRuns) {
  TAudioIOScope scope;
  TAudioIO& audio = scope.Audio();
  // The second limit is 0 for this test; the closing call sets 10000 and 100, so that the 0 does
  // not reach later tests.
  TThreadCommunicator::Instance()->SetWaitLimits(kWaitMs, 0);

  // The host slave runs while no thread holds the Audio role: the caller
  // runs the exchange in its place.
  TPluginHostSlaveDriver& host = *audio.PluginHostSlaveDriver();
  host.SetNumOutputPairs(2);
  host.SetBlockSize(128);
  audio.StartAudioDevice(kStartPluginHost);
  TPtr<TRecordingPlayer> player(new TRecordingPlayer());
  audio.SetAudioPlayer(player.Get());
  EXPECT_EQ(audio.CurrentPlayer(), player.Get());
  // An exchange passes the pair counts before the block size; an opening passes the block size
  // first.
  EXPECT_EQ(player->Calls(), (std::vector<std::string>{"inputs 1", "outputs 2", "block 128"}));
  audio.SetAudioPlayer(nullptr);
  EXPECT_EQ(audio.CurrentPlayer()->NumOutputs(), 0);  // the stand-in hears nothing
  EXPECT_EQ(audio.CurrentPlayer()->BlockSize(), 256);
  audio.StopAudioDevice();

  // The dummy's thread exchanges between two of its blocks.
  TDummyAudioArchitecture& dummy = static_cast<TDummyAudioArchitecture&>(*audio.Driver(0));
  TManualDriverClock clock;
  dummy.SetClock(&clock);
  TPtr<TRecordingPlayer> first(new TRecordingPlayer());
  audio.SetAudioPlayer(first.Get());
  // 2 is the dummy's architecture type, not its list position, which is 0. The call also starts
  // the driver, as the wait for the clock shows.
  audio.SetActiveDeviceType(2);
  ASSERT_TRUE(clock.mRestarted.Wait(kWaitMs));
  clock.mNow = 1.0e9f;  // from now on a block is always due
  ASSERT_TRUE(first->mBlockDone.Wait(kWaitMs));
  TPtr<TRecordingPlayer> second(new TRecordingPlayer());
  audio.SetAudioPlayer(second.Get());
  EXPECT_EQ(audio.CurrentPlayer(), second.Get());
  EXPECT_EQ(second->Calls(), (std::vector<std::string>{"outputs 1", "block 8192"}));
  // Read after SetAudioPlayer has returned, when the old player must be out of use. If the thread
  // still called it, the count could have moved by the time the second player finishes a block.
  const int firstBlocks = first->mBlocks.load();
  ASSERT_TRUE(second->mBlockDone.Wait(kWaitMs));
  EXPECT_EQ(first->mBlocks.load(), firstBlocks);
  audio.StopAudioDevice();
  dummy.SetClock(nullptr);
  // The players are released before the scope ends, so the layer must stop pointing at the second
  // one first.
  audio.SetAudioPlayer(nullptr);
  TThreadCommunicator::Instance()->SetWaitLimits(10000, 100);
}

TEST(AudioIOTest, PreferencesRoundTripThroughXml) {
  // Lives outside the first scope, so the values are loaded into a new audio layer that was given
  // none of them.
  TByteArray saved;
  {
    TAudioIOScope scope;
    TAudioIO& audio = scope.Audio();
    audio.Driver(0)->StoreBufferLength(12.3456789f);
    audio.Driver(0)->StoreSampleRate(48000);
    // Just one driver is listed, but entries past it are kept: writing index 2 makes a list of
    // three, and all three are read back.
    audio.mBufferLengths[2] = 0.1f;
    audio.mSampleRates[1] = 96000;
    // Contains characters that XML reserves, so the name survives only if it is escaped when
    // written and restored when read.
    audio.mActiveInputDriverNames[2] = TString(u"Mic & <Line>");
    audio.mEnableTransportSyncs[1] = true;
    audio.mNumberOfBuffers[2] = 3;
    audio.mActiveDeviceType = 1;
    audio.mUseHardwareBuffers = true;
    audio.mUseRealTimePriority = false;
    audio.mMasterSignalDithering = false;
    audio.SaveToMemory(saved);
  }
  const std::string text = Text(saved);
  EXPECT_NE(text.find("<AudioIO"), std::string::npos);
  const size_t devices = text.find("<!--Devices-->");
  const size_t mastering = text.find("<!--Mastering-->");
  ASSERT_NE(devices, std::string::npos);
  ASSERT_NE(mastering, std::string::npos);
  EXPECT_LT(devices, text.find("<ActiveDeviceType>"));
  EXPECT_LT(text.find("<UseRealTimePriority>"), mastering);
  EXPECT_LT(mastering, text.find("<MasterSignalDithering>"));
  // The listed driver's own values go into its entry when saving.
  EXPECT_NE(text.find("<BufferLength>12.3456793</BufferLength>"), std::string::npos) << text;
  // Nine significant digits are enough to restore a float exactly, which is why the comparisons
  // after loading need no tolerance.
  EXPECT_NE(text.find("<BufferLength>0.100000001</BufferLength>"), std::string::npos) << text;
  EXPECT_NE(text.find("<ActiveOutputDriverName>2 Channels</ActiveOutputDriverName>"), std::string::npos);

  TAudioIOScope scope;
  TAudioIO& audio = scope.Audio();
  audio.LoadFromMemory(saved);
  EXPECT_EQ(audio.mBufferLengths.Count(), 3);
  EXPECT_EQ(audio.mBufferLengths.Value(0), 12.3456789f);
  EXPECT_EQ(audio.mBufferLengths.Value(2), 0.1f);
  EXPECT_EQ(audio.mSampleRates.Value(0), 48000);
  EXPECT_EQ(audio.mSampleRates.Value(1), 96000);
  EXPECT_EQ(Utf8(audio.mActiveInputDriverNames.Value(2)), "Mic & <Line>");
  EXPECT_EQ(Utf8(audio.mActiveOutputDriverNames.Value(0)), "2 Channels");
  EXPECT_TRUE(audio.mEnableTransportSyncs.Value(1));
  // Plug-in mode repairs nothing and leaves its drivers alone.
  EXPECT_EQ(audio.mNumberOfBuffers.Value(2), 3);
  EXPECT_EQ(audio.ActiveDeviceType(), 1);
  EXPECT_EQ(audio.Driver(0)->SampleRate(), 44100);
  EXPECT_TRUE(audio.mUseHardwareBuffers.Value());
  EXPECT_FALSE(audio.mUseRealTimePriority.Value());
  EXPECT_FALSE(audio.mMasterSignalDithering.Value());
  EXPECT_FALSE(audio.mOpenFirstStereoPairOnly.Value());

  // Decimal commas are read too.
  std::string comma = text;
  // 11 is the length of "0.100000001". The text has to be there, as checked above, because replace
  // throws when find returns npos.
  comma.replace(comma.find("0.100000001"), 11, "0,25");
  audio.LoadFromMemory(Bytes(comma));
  EXPECT_EQ(audio.mBufferLengths.Value(2), 0.25f);
}

// The preferences of a hardware-mode document, each list given as XML items.
std::string HardwareDocument(int type, const std::vector<std::string>& lists) {
  // The rows fix the order in which a caller passes its lists, and each row pairs a list's element
  // name with that of its items. There are eight rows, so `lists` may hold at most eight strings.
  static const char* const kNames[][2] = {
      {"ActiveInputDriverIndices", "ActiveInputDriverIndex"}, {"ActiveInputDriverNames", "ActiveInputDriverName"},
      {"ActiveOutputDriverIndices", "ActiveOutputDriverIndex"},
      {"ActiveOutputDriverNames", "ActiveOutputDriverName"},   {"BufferLengths", "BufferLength"},
      {"NumberOfBuffers", "NumberOfBuffer"},                   {"SampleRates", "SampleRate"},
      {"EnableTransportSyncs", "EnableTransportSync"}};
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AudioIO doc_version=\"0\">\n<ActiveDeviceType>" +
                    std::to_string(type) + "</ActiveDeviceType>\n";
  for (size_t list = 0; list < lists.size(); ++list) {
    xml += std::string("<") + kNames[list][0] + ">";
    std::string items = lists[list];
    size_t start = 0;
    // The bound includes size(), so an empty part after the last '|' still becomes an item: "USB
    // Out|" gives "USB Out" and an empty name, "|" gives two empty items and "" gives one.
    while (start <= items.size()) {
      const size_t end = items.find('|', start);
      const std::string item = items.substr(start, end == std::string::npos ? std::string::npos : end - start);
      xml += std::string("<") + kNames[list][1] + ">" + item + "</" + kNames[list][1] + ">";
      if (end == std::string::npos) break;
      start = end + 1;
    }
    xml += std::string("</") + kNames[list][0] + ">\n";
  }
  return xml + "</AudioIO>\n";
}

TEST(AudioIOTest, HardwareModeRepairsLoadedPreferences) {
  TAudioIOScope scope(1, &MakeTwoDrivers);
  TAudioIO& audio = scope.Audio();
  ASSERT_EQ(audio.DriverCount(), 2);
  EXPECT_EQ(audio.CurrentDriver(), gDirectSound);
  EXPECT_EQ(gDirectSound->NumOutputDevices(), 3);  // enumerated at construction

  // Two entries stay two; values out of range are repaired; a stored name
  // wins over a stored index.
  audio.LoadFromMemory(Bytes(HardwareDocument(
      5, {"7|-9", "|", "0|0", "USB Out|", "2|500", "4|0", "8000|48000", "true|false"})));
  EXPECT_EQ(audio.ActiveDeviceType(), 0);
  EXPECT_EQ(audio.CurrentDriver(), gDirectSound);
  EXPECT_EQ(audio.mBufferLengths.Count(), 2);
  // 2 ms becomes 35, the value a missing entry gets too, and 500 ms becomes 350. Of the rates,
  // 8000 is replaced by 44100 while 48000 stays.
  EXPECT_EQ(audio.mBufferLengths.Value(0), 35.0f);
  EXPECT_EQ(audio.mBufferLengths.Value(1), 350.0f);
  EXPECT_EQ(audio.mSampleRates.Value(0), 44100);
  EXPECT_EQ(audio.mSampleRates.Value(1), 48000);
  EXPECT_EQ(audio.mNumberOfBuffers.Value(0), 1);
  EXPECT_EQ(audio.mNumberOfBuffers.Value(1), 1);
  // Neither 7, with two inputs listed, nor -9 is an input index; both turn into -1, which selects
  // no input device.
  EXPECT_EQ(audio.mActiveInputDriverIndices.Value(0), -1);
  EXPECT_EQ(audio.mActiveInputDriverIndices.Value(1), -1);
  // The stored index was 0, but "USB Out" is found at position 2.
  EXPECT_EQ(audio.mActiveOutputDriverIndices.Value(0), 2);
  // The drivers got the repaired values.
  EXPECT_EQ(gDirectSound->OutputDeviceIndex(), 2);
  EXPECT_EQ(gDirectSound->InputDeviceIndex(), -1);
  EXPECT_EQ(gDirectSound->BufferLength(), 35.0f);
  EXPECT_EQ(gDirectSound->SampleRate(), 44100);
  EXPECT_TRUE(gDirectSound->TransportSyncsEnabled());
  EXPECT_EQ(gAsio->BufferLength(), 350.0f);
  EXPECT_EQ(gAsio->SampleRate(), 48000);
  EXPECT_EQ(gAsio->InputDeviceIndex(), -1);

  // Too short lists get defaults (transport syncs on), too long ones are cut.
  audio.LoadFromMemory(
      Bytes(HardwareDocument(1, {"0", "Line", "-4", "", "5", "1", "22050", "false"})));
  EXPECT_EQ(audio.ActiveDeviceType(), 1);
  EXPECT_EQ(audio.CurrentDriver(), gAsio);
  EXPECT_EQ(audio.mEnableTransportSyncs.Count(), 2);
  EXPECT_FALSE(audio.mEnableTransportSyncs.Value(0));
  EXPECT_TRUE(audio.mEnableTransportSyncs.Value(1));
  EXPECT_EQ(audio.mActiveInputDriverIndices.Value(1), -1);
  // An output of -4 becomes 0, the first device, where a bad input index becomes -1.
  EXPECT_EQ(audio.mActiveOutputDriverIndices.Value(0), 0);
  EXPECT_EQ(audio.mBufferLengths.Value(1), 35.0f);
  EXPECT_EQ(audio.mSampleRates.Value(1), 44100);
  EXPECT_EQ(audio.mActiveInputDriverIndices.Value(0), 1);  // found by its name "Line"
  audio.LoadFromMemory(Bytes(HardwareDocument(0, {"0|0|0", "||", "1|0|0", "||", "35|35|35", "1|1|1",
                                                  "44100|44100|44100", "false|false|false"})));
  EXPECT_EQ(audio.mSampleRates.Count(), 2);
  EXPECT_EQ(audio.mActiveOutputDriverIndices.Value(0), 1);

  // A running driver is closed for the load and opened again after it.
  ASSERT_TRUE(audio.SetActiveDeviceType(1));
  // Counted after the driver was opened, so the difference below is the reopening by the load
  // alone.
  const int openings = gAsio->mOpenCount;
  audio.LoadFromMemory(Bytes(HardwareDocument(1, {"0|0", "|", "0|0", "|", "35|35", "1|1", "44100|44100",
                                                  "false|false"})));
  EXPECT_EQ(gAsio->mOpenCount, openings + 1);
  EXPECT_TRUE(gAsio->IsRunning());
  audio.StopAudioDevice();
  // A driver without output devices gets -1.
  gAsio->mOutputs.clear();
  gAsio->EnumerateDevices();
  audio.LoadFromMemory(Bytes(HardwareDocument(1, {"0|0", "|", "0|0", "|", "35|35", "1|1", "44100|44100",
                                                  "false|false"})));
  EXPECT_EQ(audio.mActiveOutputDriverIndices.Value(1), -1);
}

TEST(AudioIOTest, HardwareModeOpensWithTheCrashMarkerAndFallsBack) {
  TAudioIOScope scope(1, &MakeTwoDrivers);
  TAudioIO& audio = scope.Audio();
  TMessageRecorder messages;
  std::string markerDuringOpen;
  // Runs inside the driver's opening, while the marker file is expected to exist, and copies its
  // text out for the comparison after the start.
  gDirectSound->mOnOpen = [&] {
    TFile marker(TDirectory::UserPreferences().Path() + TString(u"LastUsedAudioDevice.txt"));
    TString stored;
    if (marker.Open(TFile::kRead)) {
      marker.ReadString(stored);
      marker.Close();
    }
    markerDuringOpen = Utf8(stored);
  };

  // The marker names the device while it opens and is gone afterwards.
  const struct {
    const char* mInput;
    const char* mOutput;
    const char* mDescription;
  } descriptions[] = {{"Mic", "Speakers", "DirectSound: Record Device: Mic, Playback Device: Speakers"},
                      {"", "Speakers", "DirectSound: Speakers"},
                      {"Mic", "", "DirectSound"}};
  // The device names come from entry 0 of the preference lists. With both names, input and output
  // are labelled; with an output alone, its name follows the driver's; without an output the input
  // is dropped as well.
  for (const auto& description : descriptions) {
    audio.mActiveInputDriverNames[0] = TString(description.mInput);
    audio.mActiveOutputDriverNames[0] = TString(description.mOutput);
    audio.StartAudioDevice(kStartOfferingRewire);
    EXPECT_TRUE(gDirectSound->IsRunning());
    EXPECT_EQ(markerDuringOpen, description.mDescription);
    EXPECT_FALSE(TFile(TString(MarkerPath().c_str())).Exists());
    audio.StopAudioDevice();
  }
  EXPECT_TRUE(messages.mBoxes.empty());

  // A marker left by a crash: reported once, deleted, nothing opened.
  const std::string crashText =
      "Velmora Plexa crashed during the last startup while trying to initialize the Audio Device: '%s'.\n\nTo "
      "prevent further crashes, Audio is disabled and must be manually (re)initialized. Please carefully check "
      "the driver settings in the preferences and make sure the selected driver is correctly installed and set "
      "up...";
  const struct {
    std::vector<uint8_t> mBytes;
    const char* mName;
  } markers[] = {{{5, 0, 0, 0, 'A', 'S', 'I', 'O', 0}, "ASIO"},
                 {{0xFF, 0xFF, 0xFF, 0xFF}, "[unknown device]"},
                 {{200, 0, 0, 0, 'x'}, "[unknown device]"}};
  // The first marker yields a name; the other two do not, and the message then says "[unknown
  // device]".
  for (const auto& marker : markers) {
    messages.mBoxes.clear();
    ASSERT_TRUE(VelmoraTest::WriteFileBytes(MarkerPath(), marker.mBytes.data(), marker.mBytes.size()));
    const int openings = gDirectSound->mOpenCount;
    audio.StartAudioDevice(kStartOfferingRewire);
    EXPECT_EQ(gDirectSound->mOpenCount, openings);
    EXPECT_FALSE(gDirectSound->IsOpen());
    // Deleting the marker is what lets the next start go through: the driver stays closed once,
    // not for good.
    EXPECT_FALSE(TFile(TString(MarkerPath().c_str())).Exists());
    std::string expected = crashText;
    expected.replace(expected.find("%s"), 2, marker.mName);
    ASSERT_EQ(messages.mBoxes.size(), 1u);
    EXPECT_EQ(messages.mBoxes[0].mText, expected);
    EXPECT_EQ(messages.mBoxes[0].mKind, 2);
    // The next start opens.
    audio.StartAudioDevice(kStartOfferingRewire);
    EXPECT_TRUE(gDirectSound->IsRunning());
    audio.StopAudioDevice();
  }
  // The hook writes to markerDuringOpen, which is destroyed before the scope and its drivers.
  gDirectSound->mOnOpen = nullptr;

  // ASIO fails: DirectSound instead.
  messages.mBoxes.clear();
  audio.mActiveDeviceType = 1;
  audio.SelectActiveDriver();
  gAsio->mOpenResult = 3;
  audio.StartAudioDevice(kStartOfferingRewire);
  ASSERT_EQ(messages.mBoxes.size(), 1u);
  EXPECT_EQ(messages.mBoxes[0].mText, "ASIO failed to open. Trying to open DirectSound instead...");
  EXPECT_EQ(audio.CurrentDriver(), gDirectSound);
  // The fallback also becomes the active type, so the next start goes to DirectSound directly.
  EXPECT_EQ(audio.ActiveDeviceType(), 0);
  EXPECT_TRUE(gDirectSound->IsRunning());
  audio.StopAudioDevice();

  // DirectSound fails on a chosen device: once more on the default one.
  messages.mBoxes.clear();
  gDirectSound->StoreInputDeviceIndex(1);
  gDirectSound->StoreOutputDeviceIndex(2);
  // One result for each opening: the try on the chosen devices and the one on the default, which
  // is no input and output 0, both fail.
  gDirectSound->mOpenResults = {4, 4};
  gDirectSound->mOpenedDevices.clear();
  audio.StartAudioDevice(kStartOfferingRewire);
  ASSERT_EQ(messages.mBoxes.size(), 1u);
  EXPECT_EQ(messages.mBoxes[0].mText, "DirectSound failed to open. Trying to use the default DS device instead...");
  EXPECT_EQ(gDirectSound->mOpenedDevices, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {-1, 0}}));
  EXPECT_FALSE(gDirectSound->IsOpen());
  // On the default device already: no second try.
  messages.mBoxes.clear();
  // A single failure is enough here: a second try would succeed and leave the driver open, which
  // the checks below would catch.
  gDirectSound->mOpenResults = {4};
  audio.StartAudioDevice(kStartOfferingRewire);
  EXPECT_TRUE(messages.mBoxes.empty());
  EXPECT_FALSE(gDirectSound->IsOpen());
  // A failed opening removes the marker too; otherwise the next start would report it as a crash.
  EXPECT_FALSE(TFile(TString(MarkerPath().c_str())).Exists());
  // Still usable afterwards.
  EXPECT_TRUE(audio.SetActiveDeviceType(0));
  audio.StopAudioDevice();
}

TEST(AudioIOTest, SuspendWakeIdleAndShutdown) {
  TAudioIOScope scope(1, &MakeTwoDrivers);
  TAudioIO& audio = scope.Audio();
  ASSERT_TRUE(audio.SetActiveDeviceType(0));
  // 0 stands for suspending and 1 for waking, as the log lines below show.
  NotifySystemEventHandlers(0);
  EXPECT_FALSE(gDirectSound->IsOpen());
  NotifySystemEventHandlers(1);
  EXPECT_TRUE(gDirectSound->IsRunning());
  const std::string log = LogText();
  EXPECT_NE(log.find("AudioIO: Suspending: Closing the currently used audio device..."), std::string::npos);
  EXPECT_NE(log.find("AudioIO: Wake up: Reopening the last used audio device..."), std::string::npos);

  // While no audio runs, the idle tick runs the Audio role's commands.
  std::atomic<int> runs{0};
  audio.StopAudioDevice();
  TThreadCommunicator::Instance()->PostCommand(kThreadRoleAudio, new TCountingCommand(runs));
  audio.Idle();
  EXPECT_EQ(runs.load(), 1);
  // The tick reaches both drivers, not just the current one.
  EXPECT_EQ(gDirectSound->mIdleCount, 1);
  EXPECT_EQ(gAsio->mIdleCount, 1);

  // Shutdown closes the running driver and runs what is left for the role.
  ASSERT_TRUE(audio.SetActiveDeviceType(0));
  // No idle tick follows this command, so its run has to come from the shutdown.
  TThreadCommunicator::Instance()->PostCommand(kThreadRoleAudio, new TCountingCommand(runs));
  audio.Shutdown();
  EXPECT_FALSE(gDirectSound->IsOpen());
  EXPECT_EQ(runs.load(), 2);
}

}  // namespace

}  // namespace velmora
