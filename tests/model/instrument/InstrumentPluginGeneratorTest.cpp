/*
 * Tests the plug-in slot of an instrument: its output routings, its aliases to plug-ins elsewhere
 * in the song, the instrument name made from the plug-in, and the events around slot changes. A
 * fake host supplies plug-ins from setups stored by identifier, and each fake plug-in records the
 * bus calls it gets. The tests assign devices or change aliases, chains, tracks and programs, then
 * compare short texts made from the routings, names and events. Undo and redo take part too, so
 * steps to be undone one by one each run in a gesture of their own.
 */
#include <string>
#include <vector>

#include "document/undo/ActionRecord.h"
#include "document/undo/UndoChain.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/instrument/InstrumentTestSupport.h"
#include "model/song/VelmoraSong.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::PlainPluginSetup;
using VelmoraTest::Text;
using VelmoraTest::TFakeAudioPlugin;
using VelmoraTest::TFakePluginSetup;
using VelmoraTest::Utf8;

constexpr int kGeneratorSongOptions = TVelmoraSong::kSampleRecording |
                                      TVelmoraSong::kPluginInstruments |
                                      TVelmoraSong::kMidiInstruments | TVelmoraSong::kTrackRouting;

// One routing as a text: "name on|off auto|track".
std::string RoutingText(TInstrumentPluginRouting& routing) {
  return Utf8(routing.Name().Value()) + (routing.Enabled().Value() ? " on " : " off ") +
         (routing.AutoAssign().Value() ? "auto" : std::to_string(routing.AssignedTrack().Value()));
}

class InstrumentPluginGeneratorTest : public SongInstrumentModelTest {
 protected:
  void SetUp() override {
    mpSong->SetNumberOfTracks(4, 1);
    // Valid indices are 0 to 11. That makes 12 the first one beyond, and leaves room for
    // instrument 10, whose number shows as "0A" in alias names.
    mpSong->SetNumberOfInstruments(12);
    // Comes last, so that no undo steps from resizing the song are left when a test begins.
    mpSong->ClearUndoHistory();
  }

  TVelmoraInstrument& At(int index) const {
    return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(index));
  }
  TInstrumentPluginGenerator& Generator(int index) const { return At(index).PluginGenerator(); }

  // A plug-in device named "Synth" of the setup, as the host makes it.
  TPtr<TAudioPluginDevice> MakeDevice(const TFakePluginSetup& setup) {
    // Stored before the device is made, as the host goes by the identifier. Each call replaces the
    // setup for "synth", so plug-ins made later follow the new one.
    mHost.mSetups["synth"] = setup;
    return TPtr<TAudioPluginDevice>(new TAudioPluginDevice(
        setup.mArchitecture, TString(u"synth"), TString(u"Synth"), TString(u"Syn"), true));
  }
  // The cast is not checked, so the device must hold a plug-in that came from mHost.
  static TFakeAudioPlugin& FakeOf(TAudioPluginDevice& device) {
    return *static_cast<TFakeAudioPlugin*>(device.Plugin());
  }
  static std::vector<std::string> Routings(TInstrumentPluginGenerator& generator) {
    std::vector<std::string> routings;
    for (int i = 0; i < generator.OutputRoutingCount(); ++i) {
      routings.push_back(RoutingText(*generator.OutputRoutingAt(i)));
    }
    return routings;
  }

  // Declared before the song and so destroyed after it: the host outlives the devices that the
  // song holds.
  VelmoraTest::TFakePluginHost mHost;
  TPtr<TVelmoraSong> mpSong{new TVelmoraSong(kGeneratorSongOptions)};
};

TEST_F(InstrumentPluginGeneratorTest, RoutingsFollowThePluginsOutputs) {
  // An empty slot still has one routing, on and in auto mode. Releasing a plug-in has to lead back
  // to this state.
  EXPECT_EQ(std::vector<std::string>{"Bus #01 on auto"}, Routings(Generator(0)));
  struct TCase {
    const char* mName;
    int mOutputs;
    std::vector<std::string> mOutputNames;
    std::vector<std::string> mRoutings;
    std::vector<std::string> mBusCalls;
  };
  // The first routing starts on, further ones off. A plug-in without outputs keeps the single
  // routing of an empty slot. An output's name is added after " - ", while an empty one adds
  // nothing, so the second named output is plain "Bus #02".
  const TCase cases[] = {
      {"four outputs",
       4,
       {},
       {"Bus #01 on auto", "Bus #02 off auto", "Bus #03 off auto", "Bus #04 off auto"},
       {"out 0 on", "out 1 off", "out 2 off", "out 3 off"}},
      {"no outputs", 0, {}, {"Bus #01 on auto"}, {}},
      {"named outputs",
       2,
       {"Main", ""},
       {"Bus #01 - Main on auto", "Bus #02 off auto"},
       {"out 0 on", "out 1 off"}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TFakePluginSetup setup = PlainPluginSetup(1, 0);
    setup.mOutputs = test.mOutputs;
    setup.mOutputNames = test.mOutputNames;
    TPtr<TAudioPluginDevice> pDevice = MakeDevice(setup);
    // Drops calls from before the assignment, which are not part of the check.
    FakeOf(*pDevice).mBusCalls.clear();
    {
      // The block closes the gesture before the undo name is read below.
      TUndoManeuverScope gesture(mpSong.Get());
      Generator(1).AssignPlugin(pDevice.Get());
    }
    EXPECT_EQ("Assign Plugin", Utf8(mpSong->UndoChain()->UndoName()));
    EXPECT_EQ(pDevice.Get(), Generator(1).ResolveAlias());
    EXPECT_EQ(test.mRoutings, Routings(Generator(1)));
    // Filling the slot and the assignment both shape the buses; the last
    // word per bus counts.
    const std::vector<std::string>& calls = FakeOf(*pDevice).mBusCalls;
    // Keeps end() minus the expected count from going before the first call. With four outputs,
    // the last four calls are compared, one for each bus.
    ASSERT_GE(calls.size(), test.mBusCalls.size());
    EXPECT_EQ(test.mBusCalls,
              std::vector<std::string>(calls.end() - long(test.mBusCalls.size()), calls.end()));
    EXPECT_EQ(1, FakeOf(*pDevice).OwnerInstrumentIndex());
    // The rows share instrument 1, so the slot has to be empty again before the next one.
    Generator(1).ReleasePlugin();
    EXPECT_EQ(nullptr, Generator(1).PluginDevice());
    EXPECT_EQ(std::vector<std::string>{"Bus #01 on auto"}, Routings(Generator(1)));
  }

  // Names the user gave stay; "Bus #" and two more characters do not.
  TFakePluginSetup setup = PlainPluginSetup(1, 0);
  setup.mOutputs = 3;
  TPtr<TAudioPluginDevice> pDevice = MakeDevice(setup);
  Generator(1).AssignPlugin(pDevice.Get());
  Generator(1).OutputRoutingAt(1)->Name() = Text("Drums");
  // "Bus #" and "xy" have the form of a made name, so the update below writes "Bus #03" over it.
  // "Drums" does not and stays.
  Generator(1).OutputRoutingAt(2)->Name() = Text("Bus #xy");
  FakeOf(*pDevice).mBusCalls.clear();
  Generator(1).OutputRoutingAt(1)->Enabled() = true;
  // Only the bus that was switched gets a call; the other two are not set again.
  EXPECT_EQ(std::vector<std::string>{"out 1 on"}, FakeOf(*pDevice).mBusCalls);
  Generator(1).UpdateRoutingsFromPlugin();
  // "Drums" also stays on, although a second output starts off: the update renews made names but
  // leaves the switches alone.
  EXPECT_EQ((std::vector<std::string>{"Bus #01 on auto", "Drums on auto", "Bus #03 off auto"}),
            Routings(Generator(1)));
}

TEST_F(InstrumentPluginGeneratorTest, AliasesResolveToThePluginThatPlays) {
  TPtr<TAudioPluginDevice> pDevice = MakeDevice(PlainPluginSetup(1, 2));
  Generator(10).AssignPlugin(pDevice.Get());
  // Track 2's chain holds the plug-in device at index 3.
  TTrackFilterDeviceChain& chain = *mpSong->SequencerTrack(2)->TrackDeviceChain();
  // Fills up to three devices at indices 0 to 2, however many the chain began with, so that the
  // next one lands at 3.
  while (chain.DeviceCount() < 3) {
    chain.AppendDevice(new TAudioPluginDevice());
  }
  TPtr<TAudioPluginDevice> pFx = MakeDevice(PlainPluginSetup(1, 0));
  chain.AppendDevice(pFx.Get());
  ASSERT_EQ(pFx.Get(), chain.Device(3));

  struct TCase {
    const char* mName;
    // -1 stands for no instrument alias, and an empty mFx for no FX alias.
    int mAlias;
    TInstrumentPluginFxAlias mFx;
    TAudioPluginDevice* mResolved;
  };
  const TCase cases[] = {
      {"instrument alias", 10, {}, pDevice.Get()},
      {"self alias", 0, {}, nullptr},
      {"beyond the instruments", 12, {}, nullptr},
      {"FX alias", -1, {2, 3}, pFx.Get()},
      {"FX alias on the mixer", -1, {2, 0}, nullptr},
      {"FX alias beyond the chain", -1, {2, 4}, nullptr},
      {"FX alias beyond the tracks", -1, {9, 0}, nullptr},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    // Both kinds are set for each row, so that no alias is left over from the row before.
    Generator(0).AliasInstrumentIndex() = test.mAlias;
    Generator(0).AliasFxIndices() = test.mFx;
    EXPECT_EQ(test.mResolved, Generator(0).ResolveAlias());
  }

  // A cycle from a file ends with no plug-in instead of hanging.
  Generator(0).AliasFxIndices() = TInstrumentPluginFxAlias();
  Generator(0).AliasInstrumentIndex() = 1;
  Generator(1).AliasInstrumentIndex() = 2;
  Generator(2).AliasInstrumentIndex() = 0;
  EXPECT_EQ(nullptr, Generator(0).ResolveAlias());
  Generator(2).AliasInstrumentIndex() = 10;
  // The path 0, 1, 2, 10 takes three steps, so aliases of aliases are followed to the end.
  EXPECT_EQ(pDevice.Get(), Generator(0).ResolveAlias());

  // Releasing the plug-in releases the aliases to it.
  Generator(10).ReleasePlugin();
  EXPECT_EQ(-1, Generator(2).AliasInstrumentIndex().Value());
  // Only the alias that points straight at the released instrument is dropped. Instrument 0 points
  // at 1 and keeps its alias, although its path no longer reaches a plug-in.
  EXPECT_EQ(1, Generator(0).AliasInstrumentIndex().Value());
}

TEST_F(InstrumentPluginGeneratorTest, TheInstrumentIsNamedAfterThePluginThatPlays) {
  TPtr<TAudioPluginDevice> pDevice = MakeDevice(PlainPluginSetup(1, 3));
  Generator(10).AssignPlugin(pDevice.Get());
  pDevice->ProgramObservable() = 1;
  TTrackFilterDeviceChain& chain = *mpSong->SequencerTrack(2)->TrackDeviceChain();
  while (chain.DeviceCount() < 3) {
    chain.AppendDevice(new TAudioPluginDevice());
  }
  TFakePluginSetup ladspa = PlainPluginSetup(1, 0);
  // Both devices are called "Synth", so the architecture in front of the name tells which of them
  // was used.
  ladspa.mArchitecture = kPluginArchitectureLadspa;
  TPtr<TAudioPluginDevice> pFx = MakeDevice(ladspa);
  chain.AppendDevice(pFx.Get());

  struct TCase {
    const char* mName;
    int mInstrument;
    int mAlias;
    TInstrumentPluginFxAlias mFx;
    const char* mBefore;
    bool mForce;
    const char* mAfter;
  };
  // Without force, only a name that looks made is replaced; small letters and "_" in place of ":"
  // still count as such. With force, "My Synth" is replaced too. If no plug-in is found, even
  // force only blanks a made name and leaves "Piano". The alias number is hexadecimal: instrument
  // 10 is "0A".
  const TCase cases[] = {
      {"own plug-in", 10, -1, {}, "", true, "VST: Synth (Program 1)"},
      {"made in small letters",
       10,
       -1,
       {},
       "vst_ Old (Program 0)",
       false,
       "VST: Synth (Program 1)"},
      {"given by the user", 10, -1, {}, "My Synth", false, "My Synth"},
      {"instrument alias", 0, 10, {}, "My Synth", true, "VST alias: Synth (Instr. 0A)"},
      {"FX alias", 0, -1, {2, 3}, "", true, "LADSPA FX alias: Synth (Track:02 Device:03)"},
      {"no plug-in, made", 0, -1, {}, "VST: Synth (Program 1)", true, ""},
      {"no plug-in, given", 0, -1, {}, "Piano", true, "Piano"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TInstrumentPluginGenerator& generator = Generator(test.mInstrument);
    // Instrument 10 has a plug-in of its own, so its rows leave the alias fields unused.
    if (test.mInstrument == 0) {
      generator.AliasInstrumentIndex() = test.mAlias;
      generator.AliasFxIndices() = test.mFx;
    }
    // Set after the aliases, so that a renaming caused by them can't disturb the starting name.
    At(test.mInstrument).Name() = Text(test.mBefore);
    generator.RefreshInstrumentName(test.mForce);
    EXPECT_EQ(test.mAfter, Utf8(At(test.mInstrument).Name()));
  }

  // A program change renames an instrument the generator named.
  At(10).Name() = Text("VST: Synth (Program 1)");
  // There is no call to RefreshInstrumentName here: the generator has to notice the change of
  // program by itself.
  pDevice->ProgramObservable() = 2;
  EXPECT_EQ("VST: Synth (Program 2)", Utf8(At(10).Name()));
}

// Writes down the slot events of a generator: "+" before and "A+" after
// the device named A came in, "-" and "A-" around its leaving. Both
// notifications of a change carry the same device.
class TSlotEventRecorder : public TObserver {
 public:
  // Keeps a plain pointer that the destructor uses to unregister, so the generator has to outlive
  // the recorder.
  explicit TSlotEventRecorder(TInstrumentPluginGenerator& generator)
      : TObserver(kThreadRoleGui), mpGenerator(&generator) {
    generator.PluginAssignedObservable().AddObserver(this, &TSlotEventRecorder::Assigned);
    generator.PluginRemovedObservable().AddObserver(this, &TSlotEventRecorder::Removed);
  }
  ~TSlotEventRecorder() override {
    mpGenerator->PluginAssignedObservable().RemoveObserver(this, &TSlotEventRecorder::Assigned);
    mpGenerator->PluginRemovedObservable().RemoveObserver(this, &TSlotEventRecorder::Removed);
  }
  // The events since the last call.
  std::string Take() {
    std::string events;
    events.swap(mEvents);
    return events;
  }

 private:
  void Assigned(TObservable* sender, TNotificationKind kind) { Write(sender, kind, "+"); }
  void Removed(TObservable* sender, TNotificationKind kind) { Write(sender, kind, "-"); }
  // The notification before a change stores the device and writes the bare sign. The one after it
  // writes the name and the sign, or "?" if it carries no device or a different one. Assigning A
  // thus gives "+ A+". Notifications of other kinds are skipped.
  void Write(TObservable* sender, TNotificationKind kind, const char* sign) {
    if (!IsChangeKind(kind)) {
      return;
    }
    const auto* pEvent = dynamic_cast<TInstrumentPluginDeviceEvent*>(sender);
    TAudioPluginDevice* pDevice = pEvent ? pEvent->Device() : nullptr;
    std::string event = sign;
    if (kind == kNotifyBeforeChange) {
      mpBefore = pDevice;
    } else {
      // Before an undo reads it, the device has its blank name.
      event = (pDevice && pDevice == mpBefore ? Utf8(pDevice->DisplayName()) : "?") + sign;
    }
    mEvents += (mEvents.empty() ? "" : " ") + event;
  }

  TInstrumentPluginGenerator* mpGenerator;
  // Only compared with the device of the later notification, never read through.
  TAudioPluginDevice* mpBefore = nullptr;
  std::string mEvents;
};

TEST_F(InstrumentPluginGeneratorTest, SlotChangesTellTheDeviceAlsoWhenUndoneAndRedone) {
  // Devices of two plug-ins, so that undo makes each again of its own.
  mHost.mSetups["a"] = PlainPluginSetup(1, 3);
  mHost.mSetups["b"] = PlainPluginSetup(1, 3);
  // Gives B two outputs and A one, so the routing count tells which of them is in the slot.
  mHost.mSetups["b"].mOutputs = 2;
  const auto make = [](const char* identifier, const char* name) {
    const TPtr<TAudioPluginDevice> pDevice(new TAudioPluginDevice(
        kPluginArchitectureVst, Text(identifier), Text("Synth"), Text("Syn"), true));
    pDevice->SetCustomName(Text(name));
    return pDevice;
  };
  const TPtr<TAudioPluginDevice> pFirst = make("a", "A");
  const TPtr<TAudioPluginDevice> pSecond = make("b", "B");
  TInstrumentPluginGenerator& generator = Generator(3);
  const TPtr<TSlotEventRecorder> pRecorder(new TSlotEventRecorder(generator));
  // Puts each assignment into a gesture of its own, so that one Undo takes back just one of them.
  const auto step = [&](auto function) {
    TUndoManeuverScope gesture(mpSong.Get());
    function();
  };
  step([&] { generator.AssignPlugin(pFirst.Get()); });
  EXPECT_EQ("+ A+", pRecorder->Take());
  step([&] { generator.AssignPlugin(pSecond.Get()); });
  // The old device has left completely before the new one comes in.
  EXPECT_EQ("- A- + B+", pRecorder->Take());
  EXPECT_EQ(2, generator.OutputRoutingCount());

  struct TCase {
    const char* mWhat;
    void (TDocumentRoot::*mRun)();
    const char* mEvents;
    const char* mDevice;
    int mRoutings;
  };
  // Undo and redo tell the same four events as a direct change. The rows build on each other and
  // must stay in this order; the last one leaves A in the slot.
  const TCase cases[] = {
      {"undo", &TDocumentRoot::Undo, "- B- + A+", "A", 1},
      {"redo", &TDocumentRoot::Redo, "- A- + B+", "B", 2},
      {"undo again", &TDocumentRoot::Undo, "- B- + A+", "A", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    (mpSong.Get()->*c.mRun)();
    EXPECT_EQ(c.mEvents, pRecorder->Take());
    TAudioPluginDevice* pDevice = generator.PluginDevice();
    ASSERT_NE(nullptr, pDevice);
    // Compares names, not pointers, because undo makes a new device instead of putting pFirst or
    // pSecond back.
    EXPECT_EQ(c.mDevice, Utf8(pDevice->DisplayName()));
    EXPECT_EQ(c.mRoutings, generator.OutputRoutingCount());
    // The device now in the slot is the one the generator listens to.
    TSuspendUndoScope keepTheSteps(mpSong.Get());
    // Has the form of a made name, so the change of program may replace it.
    At(3).Name() = Text("VST: x (y)");
    pDevice->ProgramObservable() = 2;
    EXPECT_EQ("VST: " + std::string(c.mDevice) + " (Program 2)", Utf8(At(3).Name()));
    // With undo suspended nothing takes the program back, so this is done by hand.
    pDevice->ProgramObservable() = 0;
  }
  generator.ReleasePlugin();
  // A single removal also shows that the changes of name and program in the loop sent no slot
  // events.
  EXPECT_EQ("- A-", pRecorder->Take());
}

TEST_F(InstrumentPluginGeneratorTest, FxAliasesFollowTheTracksAndTheirDevices) {
  TInstrumentPluginGenerator& generator = Generator(0);
  TTrackFilterDeviceChain& chain = *mpSong->SequencerTrack(2)->TrackDeviceChain();
  while (chain.DeviceCount() < 4) {
    chain.AppendDevice(new TAudioPluginDevice());
  }
  generator.AliasFxIndices() = {2, 3};
  // The chain's devices were made without a name, so "Synth" can't come from them. The checks
  // below thus show that a move changes the device number and keeps the rest of the name.
  At(0).Name() = Text("VST FX alias: Synth (Track:02 Device:03)");
  chain.InsertDevice(new TAudioPluginDevice(), 1);
  // The new device at index 1 pushes the one at 3 to 4, and the alias goes with it.
  EXPECT_EQ((TInstrumentPluginFxAlias{2, 4}), generator.AliasFxIndices().Value());
  EXPECT_EQ("VST FX alias: Synth (Track:02 Device:04)", Utf8(At(0).Name()));
  // The aliased device trades places with the one at 2, so the alias has to follow it down again.
  chain.SwapDevices(chain.Device(4), chain.Device(2));
  EXPECT_EQ((TInstrumentPluginFxAlias{2, 2}), generator.AliasFxIndices().Value());
  chain.RemoveDevice(chain.Device(2));
  EXPECT_FALSE(generator.AliasFxIsValid());

  // Deleting a track resets the routings into it and releases an FX alias
  // on it.
  generator.AliasFxIndices() = {2, 1};
  generator.OutputRoutingAt(0)->AutoAssign() = false;
  // The routing now reads "Bus #01 on 2", so the deletion has something to reset.
  generator.OutputRoutingAt(0)->AssignedTrack() = 2;
  // The chain used above belongs to this track, so it is not touched after this point.
  mpSong->DeleteTrack(2);
  EXPECT_EQ(std::vector<std::string>{"Bus #01 on auto"}, Routings(generator));
  // Checked on its own, since the routing text hides the track once auto mode is back.
  EXPECT_EQ(-1, generator.OutputRoutingAt(0)->AssignedTrack().Value());
  EXPECT_FALSE(generator.AliasFxIsValid());
}

}  // namespace

}  // namespace velmora
