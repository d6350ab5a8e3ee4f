/*
 * Checks the rules that audio drivers share and those of the host slave, the ReWire slave and the
 * dummy driver. A change of device or rate sends a before and an after notification, and opening
 * passes the driver's values to the installed player. The dummy renders on a thread of its own,
 * paced by a clock that the tests move by hand: they wait until the driver has restarted it,
 * advance the time and then wait for the player's block signal. The driver is closed before its
 * clock is taken away.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_io/AudioTestSupport.h"
#include "audio_io/PluginHostSlaveDriver.h"
#include "audio_io/RewireSlaveDriver.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

namespace {

using namespace AudioTest;

constexpr int kBlockWaitMs = 10000;

TEST(AudioDriverTest, PairNamesAndStates) {
  TAudioIOScope scope;
  TPtr<TPluginHostSlaveDriver> host(new TPluginHostSlaveDriver());
  TPtr<TFakeDriver> line(new TFakeDriver(0, "Fake", {"Line"}, {"Speakers"}));
  line->EnumerateDevices();
  line->StoreInputDeviceIndex(0);
  line->mInputPairs = 2;
  TPtr<TDummyAudioArchitecture> dummy(new TDummyAudioArchitecture());
  dummy->EnumerateDevices();
  TPtr<TRewireSlaveDriver> rewire(new TRewireSlaveDriver());

  // Closed drivers have no pairs to name yet.
  EXPECT_EQ(Utf8(host->OutputPairNameOrStatus(0)), "Not Initialized");
  EXPECT_EQ(Utf8(line->InputPairNameOrStatus(1)), "Not Initialized");

  host->SetNumOutputPairs(12);
  host->SetNumInputPairs(2);
  ASSERT_EQ(host->SwitchDevice(0, 0), 0);
  ASSERT_EQ(line->Reopen(44100), 0);
  // The names are taken at once and compared at the end, because the host's pair counts change in
  // between and a later call would give another name.
  std::vector<std::pair<std::string, std::string>> names;
  for (int pair = 0; pair < 12; ++pair) {
    char expected[32];
    // Outputs are numbered from 01 but inputs from 00: pair 0 gives "Out 01 (L/R)" here and "In 00
    // (L/R)" further down.
    snprintf(expected, sizeof(expected), "Out %02d (L/R)", pair + 1);
    names.emplace_back(Utf8(host->OutputPairNameOrStatus(pair)), expected);
  }
  names.emplace_back(Utf8(host->InputPairNameOrStatus(0)), "In 00 (L/R)");
  names.emplace_back(Utf8(host->InputPairNameOrStatus(1)), "In 01 (L/R)");
  names.emplace_back(Utf8(host->OutputPairNameOrStatus(12)), "N/A");
  names.emplace_back(Utf8(host->OutputPairNameOrStatus(-1)), "N/A");
  // With one pair in a direction the number drops out of the name.
  host->SetNumOutputPairs(1);
  host->SetNumInputPairs(1);
  names.emplace_back(Utf8(host->OutputPairNameOrStatus(0)), "Output (L/R)");
  names.emplace_back(Utf8(host->InputPairNameOrStatus(0)), "Input (L/R)");
  names.emplace_back(Utf8(line->InputPairNameOrStatus(1)), "Line 3 + 4");
  names.emplace_back(Utf8(line->OutputPairNameOrStatus(0)), "Speakers");
  // The dummy and the ReWire slave are not opened in this test. Their names come from the plain
  // calls, which do not answer "Not Initialized" as the OrStatus variants do for a closed driver.
  names.emplace_back(Utf8(dummy->OutputPairName(0)), "1 + 2");
  names.emplace_back(Utf8(dummy->InputPairName(3)), "7 + 8");
  names.emplace_back(Utf8(rewire->OutputPairName(0)), "Mix L/R");
  // Pair 0 is the mix, so the bus number equals the pair index and the last of the 32 pairs is bus
  // 31.
  names.emplace_back(Utf8(rewire->OutputPairName(1)), "Bus 01 L/R");
  names.emplace_back(Utf8(rewire->OutputPairName(31)), "Bus 31 L/R");
  names.emplace_back(Utf8(rewire->InputPairName(0)), "None");
  names.emplace_back(Utf8(host->Name()), "PluginHost Slave");
  names.emplace_back(Utf8(dummy->Name()), "Dummy");
  names.emplace_back(Utf8(rewire->Name()), "ReWire Slave");
  names.emplace_back(Utf8(host->OutputDeviceName(0)), "Host Output");
  names.emplace_back(Utf8(host->InputDeviceName(0)), "Host Input");
  names.emplace_back(Utf8(rewire->OutputDeviceName(0)), "Default Output");
  for (const auto& [name, expected] : names) {
    EXPECT_EQ(name, expected);
  }
  EXPECT_EQ(host->ArchitectureType(), -2);
  EXPECT_EQ(rewire->ArchitectureType(), -1);
  EXPECT_EQ(dummy->ArchitectureType(), 2);
  EXPECT_EQ(rewire->NumOutputPairs(), 32);
  EXPECT_EQ(rewire->NumInputPairs(), 0);
  EXPECT_EQ(host->OutputLatencyMs(), 0.0f);
  EXPECT_EQ(host->InputLatencyMs(), 0.0f);
  EXPECT_EQ(dummy->OutputLatencyMs(), 35.0f);
  EXPECT_FALSE(host->CanUseSampleRate(22049));
  EXPECT_TRUE(host->CanUseSampleRate(22050));
  line->Close();
  host->Close();
}

TEST(AudioDriverTest, HostSlaveSettersNotifyOnlyChangesAndOpeningTellsThePlayer) {
  TAudioIOScope scope;
  TAudioIO& audio = scope.Audio();
  TPluginHostSlaveDriver& host = *audio.PluginHostSlaveDriver();
  TNotificationRecorder changes(audio.DeviceChangeObservable());
  host.SetSampleRate(44100);  // its current rate
  // One pair is the count already set, so neither this nor the call above may notify.
  host.SetNumOutputPairs(1);
  EXPECT_TRUE(changes.mKinds.empty());
  host.SetSampleRate(48000);
  host.SetBlockSize(512);
  // Two setters, two brackets: 2 comes before a change and 3 after it.
  EXPECT_EQ(changes.mKinds, (std::vector<int>{2, 3, 2, 3}));
  EXPECT_FALSE(host.IsOpen());  // setters never open

  // The void player installed hears the host's values in this order.
  TAudioPlayer* voidPlayer = audio.CurrentPlayer();
  host.SetNumOutputPairs(3);
  EXPECT_EQ(host.Reopen(48000), 0);
  EXPECT_TRUE(host.IsRunning());
  EXPECT_EQ(voidPlayer->SampleRate(), 48000);
  EXPECT_EQ(voidPlayer->BlockSize(), 512);
  EXPECT_EQ(voidPlayer->NumInputs(), 1);
  EXPECT_EQ(voidPlayer->NumOutputs(), 3);

  TPtr<TRecordingPlayer> player(new TRecordingPlayer());
  audio.InstallAudioPlayer(player.Get());  // its driver is not the current one
  EXPECT_TRUE(player->Calls().empty());
  host.Close();
  host.SetSampleRate(96000);
  host.SetBlockSize(128);
  host.SetNumInputPairs(2);
  host.SetNumOutputPairs(4);
  // The open order: rate, block size, inputs, outputs.
  audio.InstallAudioPlayer(player.Get());
  host.ReopenAtCurrentRate();
  EXPECT_EQ(player->Calls(), (std::vector<std::string>{"rate 96000", "block 128", "inputs 2", "outputs 4"}));
  host.Close();
}

TEST(AudioDriverTest, ReopenSwitchAndCloseFollowTheirRules) {
  TAudioIOScope scope;
  TAudioIO& audio = scope.Audio();
  // The drivers below are not in the audio layer's list, yet their notifications arrive at its
  // observable, so they need the scope too.
  TNotificationRecorder changes(audio.DeviceChangeObservable());

  // Without an output device a reopen only stores the rate.
  TPtr<TFakeDriver> silent(new TFakeDriver(0, "Fake", {}, {}));
  // Success without an opening: there is no device to open, but the new rate still counts as a
  // change and is bracketed.
  EXPECT_EQ(silent->Reopen(32000), 0);
  EXPECT_EQ(silent->SampleRate(), 32000);
  EXPECT_EQ(silent->mOpenCount, 0);
  EXPECT_EQ(changes.mKinds, (std::vector<int>{2, 3}));

  changes.mKinds.clear();
  TPtr<TFakeDriver> driver(new TFakeDriver(1, "Fake", {"In"}, {"Out"}));
  driver->EnumerateDevices();
  driver->Close();  // closed: nothing to say
  EXPECT_TRUE(changes.mKinds.empty());
  EXPECT_EQ(driver->SwitchDevice(-1, 0), 0);
  EXPECT_EQ(driver->mOpenCount, 1);
  EXPECT_TRUE(driver->IsRunning());
  // Switching both directions to -1 closes the device and reports success; the open count stays at
  // 1 because nothing is opened again.
  EXPECT_EQ(driver->SwitchDevice(-1, -1), 0);
  EXPECT_FALSE(driver->IsOpen());
  EXPECT_EQ(driver->mOpenCount, 1);
  EXPECT_EQ(driver->InputDeviceIndex(), -1);
  EXPECT_EQ(driver->OutputDeviceIndex(), -1);
  // Open, then closed by the switch: two brackets.
  EXPECT_EQ(changes.mKinds, (std::vector<int>{2, 3, 2, 3}));

  driver->mOpenResult = 7;
  EXPECT_EQ(driver->SwitchDevice(0, 0), 7);
  EXPECT_FALSE(driver->IsOpen());
}

TEST(AudioDriverTest, DummyBlockSizeDevicesAndPairs) {
  TAudioIOScope scope;
  TDummyAudioArchitecture& dummy = static_cast<TDummyAudioArchitecture&>(*scope.Audio().Driver(0));
  TManualDriverClock clock;
  dummy.SetClock(&clock);
  // Device i has 2 * (i + 1) channels: index 0 has 2, index 15 has 32 and index 31 has 64.
  ASSERT_EQ(dummy.NumInputDevices(), 16);
  ASSERT_EQ(dummy.NumOutputDevices(), 32);
  EXPECT_EQ(Utf8(dummy.InputDeviceName(0)), "2 Channels");
  EXPECT_EQ(Utf8(dummy.InputDeviceName(15)), "32 Channels");
  EXPECT_EQ(Utf8(dummy.OutputDeviceName(31)), "64 Channels");

  const struct {
    int mRate;
    float mLength;
    int mBlock;
  } sizes[] = {{44100, 35.0f, 8192}, {96000, 100.0f, 9472}, {192000, 350.0f, 67072}, {44100, 5.0f, 8192}};
  // The expected sizes are the frames of the buffer length, rounded down to a multiple of 256,
  // with 8192 as the least. At 96000 Hz, 100 ms are 9600 frames, and 37 * 256 = 9472; at 44100 Hz,
  // 35 ms are just 1543 frames, so 8192 holds.
  for (const auto& size : sizes) {
    dummy.StoreBufferLength(size.mLength);
    ASSERT_EQ(dummy.Reopen(size.mRate), 0);
    EXPECT_EQ(dummy.BlockSize(), size.mBlock) << size.mRate << " Hz, " << size.mLength << " ms";
    dummy.Close();
  }

  dummy.StoreOutputDeviceIndex(3);  // 8 Channels
  dummy.StoreInputDeviceIndex(-1);
  EXPECT_EQ(dummy.NumOutputPairs(), 4);
  EXPECT_EQ(dummy.NumInputPairs(), 0);
  ASSERT_EQ(dummy.Reopen(44100), 0);
  std::vector<std::string> pairs;
  for (int pair = 0; pair < 5; ++pair) pairs.push_back(Utf8(dummy.OutputPairNameOrStatus(pair)));
  EXPECT_EQ(pairs, (std::vector<std::string>{"1 + 2", "3 + 4", "5 + 6", "7 + 8", "N/A"}));
  dummy.Close();
  // The clock is a local that is destroyed before the scope, so the driver has to let go of it
  // here.
  dummy.SetClock(nullptr);
}

TEST(AudioDriverTest, DummyPacesByTheRateWithBuffersThatCoverTheBlock) {
  TAudioIOScope scope;
  TAudioIO& audio = scope.Audio();
  TDummyAudioArchitecture& dummy = static_cast<TDummyAudioArchitecture&>(*audio.Driver(0));
  TManualDriverClock clock;
  dummy.SetClock(&clock);
  TPtr<TRecordingPlayer> player(new TRecordingPlayer());
  player->mOutputValue = 3.0f;
  audio.SetAudioPlayer(player.Get());
  // Input device 1 has 4 channels and output device 0 has 2, hence the 2 and 1 pairs reported to
  // the player.
  dummy.StoreInputDeviceIndex(1);
  dummy.StoreOutputDeviceIndex(0);
  ASSERT_EQ(dummy.Reopen(44100), 0);
  EXPECT_EQ(player->Calls(), (std::vector<std::string>{"block 8192", "inputs 2", "outputs 1"}));
  EXPECT_EQ(player->mBlocks.load(), 0);
  // The time may move only after the driver has restarted the clock, or the 186 ms would not count
  // from a known start.
  ASSERT_TRUE(clock.mRestarted.Wait(kBlockWaitMs));

  // 186 ms at 44.1 kHz are 8202 frames: one block of 8192 is due.
  clock.mNow = 186.0f;
  ASSERT_TRUE(player->mBlockDone.Wait(kBlockWaitMs));
  EXPECT_EQ(player->mLastFrames.load(), 8192);
  EXPECT_EQ(player->mpLastInfo.load(), nullptr);
  EXPECT_EQ(player->mLastInputPairs.load(), 2);
  EXPECT_EQ(player->mLastOutputPairs.load(), 1);
  EXPECT_EQ(player->mInputSum.load(), 0.0f);  // inputs stay silent
  EXPECT_EQ(player->mBlocks.load(), 1);
  // One second: 44100 frames, so five blocks in all.
  clock.mNow = 1000.0f;
  // The block counter ends the loop, not the number of signals, so it does not matter if several
  // blocks finish before a wait returns. A sixth block would be due at 49152 frames.
  while (player->mBlocks.load() < 5) {
    ASSERT_TRUE(player->mBlockDone.Wait(kBlockWaitMs));
  }
  // The thread counts a block after the player returned: read the count
  // once the thread has ended.
  dummy.Close();
  EXPECT_EQ(dummy.RenderedFrames(), 5 * 8192);
  EXPECT_EQ(player->mBlocks.load(), 5);

  // A longer buffer at a higher rate gives blocks beyond 8192 frames; the
  // driver's buffers grow with them (the sanitizer sees any overrun).
  clock.mNow = 0.0f;
  dummy.StoreBufferLength(35.0f);
  ASSERT_EQ(dummy.Reopen(96000), 0);
  ASSERT_TRUE(clock.mRestarted.Wait(kBlockWaitMs));
  // A new length takes effect while the dummy is open: at 96000 Hz, 35 ms gave the least size of
  // 8192, and 100 ms give 9472.
  dummy.SetBufferLengthNotified(100.0f);
  EXPECT_EQ(dummy.BlockSize(), 9472);
  EXPECT_TRUE(dummy.ClockRuns());
  ASSERT_TRUE(clock.mRestarted.Wait(kBlockWaitMs));  // the clock restarted with the new length
  const int before = player->mBlocks.load();
  clock.mNow = 99.0f;  // 9504 frames due
  while (player->mBlocks.load() == before) {
    ASSERT_TRUE(player->mBlockDone.Wait(kBlockWaitMs));
  }
  EXPECT_EQ(player->mLastFrames.load(), 9472);
  dummy.Close();
  dummy.SetClock(nullptr);
}

TEST(AudioDriverTest, DummyNeverRendersFromTwoThreads) {
  TAudioIOScope scope;
  TDummyAudioArchitecture& dummy = static_cast<TDummyAudioArchitecture&>(*scope.Audio().Driver(0));
  TManualDriverClock clock;
  dummy.SetClock(&clock);
  TThreadManager& threads = *TThreadManager::Instance();

  // A closed driver's buffer length starts no clock.
  dummy.SetBufferLengthNotified(50.0f);
  EXPECT_FALSE(dummy.ClockRuns());
  EXPECT_FALSE(dummy.IsOpen());

  // Opening twice without a close keeps one clock: after the close no
  // thread is left holding the Audio role.
  ASSERT_EQ(dummy.OpenDevice(44100), 0);
  ASSERT_EQ(dummy.OpenDevice(44100), 0);
  // A new length restarts the clock of an open driver, so this is one more occasion on which a
  // second thread could be left behind.
  dummy.SetBufferLengthNotified(60.0f);
  EXPECT_TRUE(dummy.ClockRuns());
  dummy.Close();
  EXPECT_FALSE(dummy.ClockRuns());
  // The role is free again only if each thread that took it has ended, which makes this the check
  // for a leftover one.
  EXPECT_FALSE(threads.IsRoleActive(kThreadRoleAudio));
  dummy.SetClock(nullptr);
}

}  // namespace

}  // namespace velmora
