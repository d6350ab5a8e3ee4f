/*
 * Checks the life of the MIDI layer around its devices: module hooks, device modes, saved
 * preferences, opening and closing, rescans, suspend and wake, activity counters and the clock. A
 * changed device name takes effect on the fake devices once the posted commands are processed, so
 * most device tests set a name, call ProcessCommands and then look at the fakes' open state and
 * counts. Initialize, OpenAcquiredDevices, rescans and system events act directly and are checked
 * without that step. Results are also read from shown messages, log line counts and the kinds of
 * change notifications.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "audio_io/midi/MidiIO.h"
#include "audio_io/midi/MidiTestSupport.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"

namespace velmora {

namespace {

using namespace MidiTest;

// The hook's word before any test changed it.
const int32_t kDeviceModeAtLoad = MidiDeviceMode();

using TNameMember = TObservableBaseType<TString> TMidiIO::*;
const TNameMember kNameMembers[] = {&TMidiIO::mSyncInDeviceName,    &TMidiIO::mSyncOutDeviceName,
                                    &TMidiIO::mMasterInDeviceNameA, &TMidiIO::mMasterInDeviceNameB,
                                    &TMidiIO::mMasterInDeviceNameC, &TMidiIO::mMasterInDeviceNameD};

// Records the kinds a bang notifies, delivered at once, and whether the
// layer ran at each.
class TKindRecorder : public TObserver {
 public:
  explicit TKindRecorder(TObservable& source) : TObserver(kThreadRoleGui), mSource(source) {
    // Direct delivery matters: Heard runs inside the notification, so the running state it reads
    // is the one at that very moment. A queued delivery would see the state after the rescan.
    mSource.AddObserver(this, &TKindRecorder::Heard, kDeliverDirect);
  }
  ~TKindRecorder() override { mSource.RemoveObserver(this, &TKindRecorder::Heard); }
  void Heard(TObservable*, TNotificationKind kind) {
    // Notifications that are not changes are left out, which keeps the expected lists down to
    // before and after pairs.
    if (IsChangeKind(kind)) {
      mKinds.push_back(kind);
      mRunning.push_back(TMidiIO::Instance() && TMidiIO::Instance()->IsRunning());
    }
  }
  std::vector<int> mKinds;
  std::vector<bool> mRunning;

 private:
  // Held by reference and used again in the destructor, so the observed object has to outlive the
  // recorder.
  TObservable& mSource;
};

// A layer in device mode 2 with fake devices appended at every rescan.
class MidiLayer : public ::testing::Test {
 protected:
  // "Broken" is built to fail when it is opened, until a test sets its mOpens.
  MidiLayer()
      : mKeys(new TFakeInDevice("Keys")),
        mPads(new TFakeInDevice("Pads")),
        mBroken(new TFakeInDevice("Broken", false)),
        mSynth(new TFakeOutDevice("Synth")) {}
  // Runs what is still posted while the layer and the fake devices exist, since the members are
  // destroyed after this body.
  ~MidiLayer() override { ProcessCommands(); }

  TMidiIOImpl& Layer() { return mScope.Layer(); }
  // On an initialised layer each of the two setters rescans on its own, so one call here causes
  // two rescans. The order gives the inputs the indices Keys 0, Pads 1 and Broken 2.
  void AddDevices() {
    TMidiInDeviceList inputs;
    inputs.Append(mKeys);
    inputs.Append(mPads);
    inputs.Append(mBroken);
    TMidiOutDeviceList outputs;
    outputs.Append(mSynth);
    Layer().SetAdditionalInputDevices(inputs);
    Layer().SetAdditionalOutputDevices(outputs);
  }

  TLayerScope mScope;
  TPtr<TFakeInDevice> mKeys;
  TPtr<TFakeInDevice> mPads;
  TPtr<TFakeInDevice> mBroken;
  TPtr<TFakeOutDevice> mSynth;
};

TEST(MidiIOModule, HooksSetModeZeroAndMakeTheLayer) {
  EXPECT_EQ(kDeviceModeAtLoad, 3);
  // The hook overwrites the device mode, which outlives the test, so the old value is kept and put
  // back at the end.
  const int32_t previous = MidiDeviceMode();
  MidiIOModuleInit();
  EXPECT_EQ(MidiDeviceMode(), 0);
  ASSERT_NE(TMidiIO::Instance(), nullptr);
  EXPECT_FALSE(TMidiIO::Instance()->IsRunning());
  MidiIOModuleShutdown();
  EXPECT_EQ(TMidiIO::Instance(), nullptr);
  SetMidiDeviceMode(previous);
}

TEST(MidiIOModeZero, InitializeEmptiesTheNamesAndRescanDoesNothing) {
  // The scope's argument is the device mode the layer works in.
  TLayerScope scope(0);
  TMidiIOImpl& layer = scope.Layer();
  for (TNameMember member : kNameMembers) {
    (layer.*member).SetValue(Text("Keys"));
  }
  const TPtr<TRecordingRouter> router(new TRecordingRouter);
  layer.Initialize(router.Get());
  for (TNameMember member : kNameMembers) {
    EXPECT_TRUE((layer.*member).Value().IsEmpty());
  }
  EXPECT_EQ(layer.InputRouter(), router.Get());
  EXPECT_FALSE(layer.IsRunning());

  TShownMessages shown;
  TKindRecorder changes(layer.DevicesChangedObservable());
  TMidiInDeviceList inputs;
  inputs.Append(TPtr<TMidiInDevice>(new TFakeInDevice("Keys")));
  // In mode 0 even a device handed in by the program is not listed: the counts stay 0, no change
  // is announced and no message is shown.
  layer.SetAdditionalInputDevices(inputs);
  layer.RescanDevices();
  EXPECT_EQ(layer.InputDeviceCount(), 0);
  EXPECT_EQ(layer.OutputDeviceCount(), 0);
  EXPECT_TRUE(changes.mKinds.empty());
  EXPECT_TRUE(shown.mMessages.empty());
  // An unknown name answers -1, and an index outside the list, below or above, answers an empty
  // name instead of failing.
  EXPECT_EQ(layer.InputDeviceIndex(Text("Keys")), -1);
  EXPECT_TRUE(layer.InputDeviceName(-1).IsEmpty());
  EXPECT_TRUE(layer.OutputDeviceName(0).IsEmpty());
  layer.Shutdown();
  EXPECT_EQ(layer.InputRouter(), nullptr);
}

TEST(MidiIOModeOne, InitializeTakesThePlatformDefaultsUnlessPreferencesWereRead) {
  TLayerScope scope(kMidiDeviceModeSystemDevices);
  TMidiIOImpl& layer = scope.Layer();
  layer.mMasterInDeviceNameA.SetValue(Text("A"));
  layer.mMasterInDeviceNameC.SetValue(Text("C"));
  TShownMessages shown;
  // No preferences were loaded, so Initialize replaces name A with the platform's default, which
  // is empty here. Name C has no such default and keeps its "C".
  layer.Initialize(nullptr);
  EXPECT_TRUE(layer.mMasterInDeviceNameA.Value().IsEmpty());
  EXPECT_EQ(Utf8(layer.mMasterInDeviceNameC.Value()), "C");
  EXPECT_EQ(shown.mMessages,
            (std::vector<std::string>{"0: Enumerating available MIDI devices...", "0: Activating selected MIDI devices..."}));
  const int before = LogLineCount("MIDI: Shut down: Closing all acquired MIDI devices...");
  layer.Shutdown();
  EXPECT_EQ(LogLineCount("MIDI: Shut down: Closing all acquired MIDI devices..."), before + 1);
}

// ---- preferences

// The element names of the saved preferences, in their order.
std::vector<std::string> SavedElements(TMidiIO& layer, std::string& xml) {
  TByteArray bytes;
  layer.SaveToMemory(bytes, true);
  xml = FromBytes(bytes);
  std::vector<std::string> names;
  // Matches opening and self-closing tags. A closing tag has a slash after the bracket where the
  // pattern wants a letter, so an element is not counted twice.
  const std::regex element("<([A-Za-z]+)[ >/]");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), element); it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

TEST(MidiIOPreferences, SaveInRegistrationOrderAndRoundTrip) {
  TLayerScope scope;
  TMidiIOImpl& layer = scope.Layer();
  layer.mEnableWindowsWDMDevices.SetValue(false);
  layer.mRecordAndPlayControllers.SetValue(false);
  layer.mIgnoredControllers.Append(7);
  layer.mIgnoredControllers.Append(64);
  layer.mSyncSendSPP.SetValue(false);
  layer.mSyncInOffset.SetValue(-2.5f);
  layer.mSyncInSmoothing.SetValue(12);
  layer.mSyncOutOffset.SetValue(3.25f);
  layer.mSyncInDeviceName.SetValue(Text("Clock In"));
  layer.mSyncOutDeviceName.SetValue(Text("Clock Out"));
  // The brackets, the ampersand and the quotes are markup in XML, so this name survives the round
  // trip only if it is escaped on saving and restored on loading.
  layer.mMasterInDeviceNameA.SetValue(Text("Keys <1> & \"2\""));
  layer.mMasterInDeviceNameD.SetValue(Text("Pads"));

  std::string xml;
  std::vector<std::string> names = SavedElements(layer, xml);
  // The erase below needs at least one name, so an empty list has to end the test here.
  ASSERT_FALSE(names.empty()) << xml;
  names.erase(names.begin());  // the document's own element
  // The order is part of the expectation. The list element is followed by one entry for each
  // controller number, here two for 7 and 64.
  const std::vector<std::string> expected = {
      "EnableWindowsWDMDevices", "RecordNoteOffs", "RecordAndPlayVelocity", "RecordAndPlayAftertouch",
      "RecordAndPlayChannelPressure", "RecordAndPlayProgramChanges", "RecordAndPlayControllers",
      "CompensateLatenciesOnRecording", "IgnoredControllers", "IgnoredController", "IgnoredController",
      "SyncSendMMC", "SyncSendClock", "SyncSendSPP", "SyncSendStartStop", "SyncInOffset", "SyncInSmoothing",
      "SyncOutOffset", "SyncInDeviceName", "SyncOutDeviceName", "MasterInDeviceNameA", "MasterInDeviceNameB",
      "MasterInDeviceNameC", "MasterInDeviceNameD"};
  EXPECT_EQ(names, expected) << xml;

  TByteArray bytes;
  layer.SaveToMemory(bytes, true);
  TMidiIOImpl& copy = layer;  // load into a fresh state of the same layer
  // Three values are moved away from the saved state, a name, the list and a switch, so that
  // loading has something to restore. Comparing the whole second document with the first then
  // covers the other settings as well.
  copy.mSyncOutDeviceName.SetValue(Text("Other"));
  copy.mIgnoredControllers.RemoveAll();
  copy.mEnableWindowsWDMDevices.SetValue(true);
  copy.LoadFromMemory(bytes);
  EXPECT_TRUE(copy.PreferencesLoaded());
  std::string again;
  SavedElements(copy, again);
  EXPECT_EQ(again, xml);
  EXPECT_FALSE(copy.mEnableWindowsWDMDevices.Value());
  ASSERT_EQ(copy.mIgnoredControllers.Count(), 2);
  EXPECT_EQ(copy.mIgnoredControllers.Value(1), 64);
  EXPECT_EQ(copy.mSyncInOffset.Value(), -2.5f);
  EXPECT_EQ(Utf8(copy.mMasterInDeviceNameA.Value()), "Keys <1> & \"2\"");
}

TEST(MidiIOPreferences, LoadingEmptiesTheNamesTheFileLacks) {
  TLayerScope scope;
  TMidiIOImpl& layer = scope.Layer();
  std::string xml;
  SavedElements(layer, xml);
  // The same document without its name elements.
  const std::string cut = std::regex_replace(xml, std::regex("<(Sync|Master)[A-Za-z]*DeviceName[A-Z]?(/>|>[^<]*</[A-Za-z]+>)"), "");
  // If the pattern missed an element, the load would empty that name from the file and the test
  // would prove nothing.
  ASSERT_EQ(cut.find("DeviceName"), std::string::npos) << cut;
  // The names are filled first, so finding them empty afterwards shows that loading cleared them,
  // and didn't just leave them alone.
  for (TNameMember member : kNameMembers) {
    (layer.*member).SetValue(Text("Keys"));
  }
  layer.LoadFromMemory(ToBytes(cut));
  for (TNameMember member : kNameMembers) {
    EXPECT_TRUE((layer.*member).Value().IsEmpty());
  }
}

TEST(MidiIOPreferences, BrokenFileKeepsPreferencesUnloaded) {
  TLayerScope scope;
  TMidiIOImpl& layer = scope.Layer();
  // Neither element is closed, so the parser has to give up in the middle of the document.
  EXPECT_THROW(layer.LoadFromMemory(ToBytes("<MidiIOPlatformImpl><RecordNoteOffs>")),
               TReadableException);
  EXPECT_FALSE(layer.PreferencesLoaded());
}

// ---- devices

TEST_F(MidiLayer, TwoNamesOpenOneDeviceOnceUntilBothChange) {
  AddDevices();
  Layer().Initialize(nullptr);
  TShownMessages shown;
  Layer().mMasterInDeviceNameA.SetValue(Text("Keys"));
  Layer().mMasterInDeviceNameB.SetValue(Text("Keys"));
  ProcessCommands();
  EXPECT_TRUE(mKeys->IsOpen());
  EXPECT_EQ(mKeys->mOpenCount.load(), 1);
  // Names are counted per device. With A and B both on "Keys" the count is 2 and the device is
  // opened once. Moving A to "Pads" leaves 1, so "Keys" stays open; emptying B brings it to 0 and
  // closes it.
  Layer().mMasterInDeviceNameA.SetValue(Text("Pads"));
  ProcessCommands();
  EXPECT_TRUE(mKeys->IsOpen());
  EXPECT_TRUE(mPads->IsOpen());
  Layer().mMasterInDeviceNameB.SetValue(TString());
  ProcessCommands();
  EXPECT_FALSE(mKeys->IsOpen());
  EXPECT_EQ(mKeys->mCloseCount.load(), 1);
  EXPECT_EQ(shown.mMessages, (std::vector<std::string>{"0: Successfully opened the Test MIDI device 'Keys'...",
                                                       "0: Successfully opened the Test MIDI device 'Pads'...",
                                                       "0: Released MIDI-In device 'Keys'..."}));
}

TEST_F(MidiLayer, OutputNamesAndFailuresAreReported) {
  AddDevices();
  Layer().Initialize(nullptr);
  TShownMessages shown;
  Layer().mSyncOutDeviceName.SetValue(Text("Synth"));
  Layer().mSyncInDeviceName.SetValue(Text("Broken"));
  ProcessCommands();
  EXPECT_TRUE(mSynth->IsOpen());
  EXPECT_TRUE(Layer().IsSyncOutDeviceAvailable());
  // Available means that a device of this name is listed, not that it is open: "Broken" has just
  // failed to open and still counts. "Gone" below is in no list and doesn't.
  EXPECT_TRUE(Layer().IsSyncInDeviceAvailable());
  Layer().mSyncOutDeviceName.SetValue(Text("Gone"));
  ProcessCommands();
  EXPECT_FALSE(mSynth->IsOpen());
  EXPECT_FALSE(Layer().IsSyncOutDeviceAvailable());
  EXPECT_EQ(shown.mMessages, (std::vector<std::string>{"0: Successfully opened the Test MIDI device 'Synth'...",
                                                       "2: Failed to open the Test MIDI device 'Broken'!",
                                                       "0: Released MIDI-Out device 'Synth'..."}));
  // The failed name stays acquired: the next opening of the acquired
  // devices tries again.
  mBroken->mOpens = true;
  Layer().OpenAcquiredDevices();
  EXPECT_TRUE(mBroken->IsOpen());
}

TEST_F(MidiLayer, AcquiringBeforeInitializeOnlyCounts) {
  AddDevices();
  mScope.Layer().AcquireInputDevice(Text("Keys"));
  // No device has this name. It is acquired all the same, and Initialize passes over it without a
  // message.
  mScope.Layer().AcquireInputDevice(Text("Unplugged"));
  ProcessCommands();
  EXPECT_EQ(mKeys->mOpenCount.load(), 0);
  TShownMessages shown;
  Layer().Initialize(nullptr);
  // Opened directly, without a message of success.
  EXPECT_TRUE(mKeys->IsOpen());
  EXPECT_TRUE(shown.mMessages.empty());
  ProcessCommands();
  // Still one opening after the commands have run, so nothing posted earlier opens the device a
  // second time.
  EXPECT_EQ(mKeys->mOpenCount.load(), 1);
  Layer().Shutdown();
  EXPECT_FALSE(mKeys->IsOpen());
  // After shut-down a release erases the name and posts nothing.
  Layer().ReleaseInputDevice(Text("Keys"));
  ProcessCommands();
  // The one close is from Shutdown; the release after it added none.
  EXPECT_EQ(mKeys->mCloseCount.load(), 1);
  EXPECT_TRUE(shown.mMessages.empty());
  // So does a release of a name never acquired: it can't hold back the
  // name's next acquisition.
  Layer().Initialize(nullptr);
  Layer().ReleaseInputDevice(Text("Pads"));
  Layer().AcquireInputDevice(Text("Pads"));
  ProcessCommands();
  EXPECT_TRUE(mPads->IsOpen());
}

TEST_F(MidiLayer, RescanWhileRunningStopsAndStartsAndCountsTheDevices) {
  Layer().Initialize(nullptr);
  // The name is acquired before its device exists. The rescan in AddDevices finds "Pads" and opens
  // it, with no command to process and no message of success.
  Layer().AcquireInputDevice(Text("Pads"));
  Layer().Start();
  TShownMessages shown;
  TKindRecorder changes(Layer().DevicesChangedObservable());
  AddDevices();
  // Two pairs, one for each of AddDevices' setters. The messages below show the same two steps: 3
  // inputs and 0 outputs first, then 3 and 1.
  EXPECT_EQ(changes.mKinds, (std::vector<int>{kNotifyBeforeChange, kNotifyAfterChange, kNotifyBeforeChange,
                                              kNotifyAfterChange}));
  // Stopped from before the change until after the devices were found.
  EXPECT_EQ(changes.mRunning, (std::vector<bool>{false, true, false, true}));
  EXPECT_TRUE(Layer().IsRunning());
  EXPECT_EQ(Layer().InputDeviceCount(), 3);
  EXPECT_EQ(Layer().OutputDeviceCount(), 1);
  EXPECT_EQ(Layer().InputDeviceIndex(Text("Pads")), 1);
  EXPECT_EQ(Utf8(Layer().OutputDeviceName(0)), "Synth");
  // A device that comes with a rescan opens when its name is acquired.
  EXPECT_TRUE(mPads->IsOpen());
  EXPECT_EQ(shown.mMessages, (std::vector<std::string>{"0: Rescanning MIDI devices...",
                                                       "0: Found 3 MIDI input and 0 MIDI output devices...",
                                                       "0: Rescanning MIDI devices...",
                                                       "0: Found 3 MIDI input and 1 MIDI output devices..."}));
  // The same list again changes nothing.
  TMidiOutDeviceList outputs;
  outputs.Append(mSynth);
  Layer().SetAdditionalOutputDevices(outputs);
  EXPECT_EQ(changes.mKinds.size(), 4u);
}

TEST_F(MidiLayer, RescanClosesTheDevicesItDrops) {
  AddDevices();
  Layer().Initialize(nullptr);
  Layer().mMasterInDeviceNameA.SetValue(Text("Keys"));
  ProcessCommands();
  ASSERT_TRUE(mKeys->IsOpen());
  // An empty list takes the devices away while "Keys" is open and acquired. The layer must close
  // it before dropping it; the fixture's own pointer keeps the fake alive for the check.
  Layer().SetAdditionalInputDevices(TMidiInDeviceList());
  EXPECT_FALSE(mKeys->IsOpen());
  EXPECT_EQ(Layer().InputDeviceCount(), 0);
  EXPECT_EQ(Layer().InputDeviceIndex(Text("Keys")), -1);
}

TEST_F(MidiLayer, SuspendClosesAndWakeReopens) {
  AddDevices();
  Layer().Initialize(nullptr);
  Layer().mMasterInDeviceNameA.SetValue(Text("Keys"));
  ProcessCommands();
  const int suspends = LogLineCount("MIDI: Suspending: Closing all acquired MIDI devices...");
  const int wakes = LogLineCount("MIDI: Wake up: Reopening all previously acquired MIDI devices...");
  // Event 0 suspends and event 1 wakes. Both act within the call, so no commands are processed
  // before the checks.
  NotifySystemEventHandlers(0);
  EXPECT_FALSE(mKeys->IsOpen());
  NotifySystemEventHandlers(1);
  EXPECT_TRUE(mKeys->IsOpen());
  EXPECT_EQ(LogLineCount("MIDI: Suspending: Closing all acquired MIDI devices..."), suspends + 1);
  EXPECT_EQ(LogLineCount("MIDI: Wake up: Reopening all previously acquired MIDI devices..."), wakes + 1);
  // Not initialised: the events pass by.
  Layer().Shutdown();
  NotifySystemEventHandlers(1);
  EXPECT_FALSE(mKeys->IsOpen());
}

TEST(MidiIOActivity, ArmedCountersAnswerTrueForTheirPolls) {
  TLayerScope scope;
  TMidiIO& layer = scope.Layer();
  struct TCase {
    const char* mName;
    void (TMidiIO::*mArm)();
    bool (TMidiIO::*mPoll)();
    int mPolls;
  };
  // A and B answer true for 4 polls after being armed, C and D for 8. A poll uses up one of them,
  // so the fifth or ninth answers false again.
  const TCase cases[] = {{"A", &TMidiIO::ArmActivityA, &TMidiIO::PollActivityA, 4},
                         {"B", &TMidiIO::ArmActivityB, &TMidiIO::PollActivityB, 4},
                         {"C", &TMidiIO::ArmActivityC, &TMidiIO::PollActivityC, 8},
                         {"D", &TMidiIO::ArmActivityD, &TMidiIO::PollActivityD, 8}};
  for (const TCase& c : cases) {
    EXPECT_FALSE((layer.*c.mPoll)()) << c.mName;
    (layer.*c.mArm)();
    for (int i = 0; i < c.mPolls; ++i) {
      EXPECT_TRUE((layer.*c.mPoll)()) << c.mName << " poll " << i;
    }
    EXPECT_FALSE((layer.*c.mPoll)()) << c.mName;
  }
}

TEST(MidiIOClock, CurrentTimeCountsFromTheClocksStart) {
  TLayerScope scope;
  MidiTest::TManualClock clock;
  scope.Layer().SetClock(&clock);
  EXPECT_EQ(scope.Layer().CurrentTime(), 0.0f);
  clock.Advance(12.25);
  // 12.25 has an exact float value, so comparing for equality is sound here.
  EXPECT_EQ(scope.Layer().CurrentTime(), 12.25f);
  // The clock is destroyed before the scope, which was declared first, so the layer has to give it
  // up here.
  scope.Layer().SetClock(nullptr);
}

}  // namespace

}  // namespace velmora
