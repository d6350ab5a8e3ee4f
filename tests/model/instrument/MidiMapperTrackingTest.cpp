/*
 * Checks how the MIDI mapper of a song follows mappings as they are added, changed and removed,
 * whether directly or along with the track, chain, set or instrument that holds them. A recorder
 * observes the mapper's event observable and writes down what it hears; tests make a change, take
 * the recorded strings and compare them, often together with the song's lookup and the mapper's
 * own lists. Changes made before a recorder exists leave no trace in it, so where it is created
 * decides what a test sees.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/instrument/InstrumentTestSupport.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/mapping/MidiMapper.h"
#include "model/song/VelmoraSong.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

using TMappingEvent = TMidiMappingAddedRemovedOrChangedObservable;

// Writes each mapping event as "<notification><a|r|c> <channel>/<number>",
// such as "2a 2/7" for the announcement before an addition.
class TMappingEventRecorder : public TGuiObject {
 public:
  // Keeps a reference to the mapper's observable, so it must be gone before the mapper is. As a
  // local of the test body it is destroyed before TearDown() releases the song.
  explicit TMappingEventRecorder(TMidiMapper& mapper)
      : mObservable(mapper.MappingEventObservable()) {
    mObservable.AddObserver(this, &TMappingEventRecorder::Heard);
  }
  ~TMappingEventRecorder() override {
    mObservable.RemoveObserver(this, &TMappingEventRecorder::Heard);
  }

  // Swaps the list out and leaves it empty, so each call returns just the events since the
  // previous one. The mLast fields are not reset.
  std::vector<std::string> Take() {
    std::vector<std::string> events;
    events.swap(mEvents);
    return events;
  }
  float mLastMax = 0.0f;
  int mLastBindingKind = 0;
  // Not owned and kept after a removal, so it is fit for comparing addresses only while the
  // mapping is known to be alive.
  const TMidiMapping* mpLastMapping = nullptr;

 private:
  void Heard(TObservable* sender, TNotificationKind kind) {
    auto* event = dynamic_cast<TMappingEvent*>(sender);
    if (!event) {
      return;
    }
    // Indexed by the event kind without a range check, so the letters must stay in the order of
    // the enum: added, removed, changed.
    const char kinds[] = {'a', 'r', 'c'};
    // The leading number is the notification kind, 2 before the change and 3 after it. An addition
    // on channel 2, number 7 thus gives "2a 2/7" and then "3a 2/7".
    mEvents.push_back(std::to_string(kind) + kinds[event->mEventKind] + " " +
                      std::to_string(event->mChannel) + "/" + std::to_string(event->mNumber));
    mLastMax = event->mMax;
    mLastBindingKind = event->mBindingKind;
    mpLastMapping = event->mpMapping;
  }

  TObservable& mObservable;
  std::vector<std::string> mEvents;
};

using TEvents = std::vector<std::string>;

// Uses a real song of its own next to the simple one of the base fixture. It is made anew for each
// test and released in TearDown(), while the device classes held by the base are still in place.
class MidiMapperTracking : public SongInstrumentModelTest {
 protected:
  void SetUp() override {
    mpSong = new TVelmoraSong();
    mpSong->SetNumberOfInstruments(1);
  }
  void TearDown() override { mpSong.Reset(); }

  TMidiMapper& Mapper() const { return *mpSong->MidiMapper(); }
  TVelmoraInstrument& Instrument() const {
    return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(0));
  }
  // Passes over devices without parameters and returns null if none has one, which is why callers
  // assert the result.
  static TFilterDeviceParameter* FirstParameter(TFilterDeviceContainer& container) {
    for (int d = 0; d < container.DeviceCount(); ++d) {
      if (container.Device(d)->ParameterCount() > 0) {
        return container.Device(d)->Parameter(0);
      }
    }
    return nullptr;
  }
  // Takes the last track of the song.
  TFilterDeviceParameter* MasterParameter() const {
    return FirstParameter(*mpSong->Track(mpSong->TrackCount() - 1)->TrackDeviceChain());
  }
  // Asks for controller mappings only, so one of kind kNotes would not be counted.
  int FoundCount(int channel, int number) const {
    return mpSong->FindMidiMappings(TMidiMapping::kControllers, channel, number).Count();
  }

  TPtr<TVelmoraSong> mpSong;
};

TEST_F(MidiMapperTracking, TrackMappingsAreAnnouncedAroundEachChangeAndFound) {
  TMappingEventRecorder recorder(Mapper());
  TFilterDeviceParameter* pParameter = MasterParameter();
  ASSERT_NE(pParameter, nullptr);

  pParameter->AddDefaultMidiMapping(TMidiMapping::kControllers, 2, 7);
  EXPECT_EQ(recorder.Take(), (TEvents{"2a 2/7", "3a 2/7"}));
  EXPECT_EQ(FoundCount(2, 7), 1);
  EXPECT_EQ(FoundCount(2, 8), 0);
  EXPECT_EQ(recorder.mpLastMapping, pParameter->FirstMidiMapping());
  EXPECT_EQ(recorder.mLastBindingKind, pParameter->FirstMidiMapping()->Action().mBindingKind);

  // Editing a tracked mapping is announced before and after like an addition, and the event
  // carries the new maximum.
  pParameter->FirstMidiMapping()->MaxObservable() = 0.25f;
  EXPECT_EQ(recorder.Take(), (TEvents{"2c 2/7", "3c 2/7"}));
  EXPECT_FLOAT_EQ(recorder.mLastMax, 0.25f);

  pParameter->ClearMidiMappings();
  EXPECT_EQ(recorder.Take(), (TEvents{"2r 2/7", "3r 2/7"}));
  EXPECT_EQ(FoundCount(2, 7), 0);
  EXPECT_TRUE(Mapper().ParameterMappings().IsEmpty());
}

TEST_F(MidiMapperTracking, TracksComingAndGoingBringTheirMappings) {
  mpSong->InsertTrack(0);
  TFilterDeviceParameter* pParameter = FirstParameter(*mpSong->Track(0)->TrackDeviceChain());
  ASSERT_NE(pParameter, nullptr);
  // Mapped before the recorder is made, so this addition is not among the events expected below.
  pParameter->AddDefaultMidiMapping(TMidiMapping::kControllers, 1, 3);
  TMappingEventRecorder recorder(Mapper());

  // Keeps the track alive past its deletion, so the very same object, mapping included, can be put
  // back.
  const TPtr<TSequencerTrack> pTrack(mpSong->Tracks().At(0));
  mpSong->DeleteTrack(0);
  EXPECT_EQ(recorder.Take(), (TEvents{"2r 1/3", "3r 1/3"}));
  EXPECT_EQ(FoundCount(1, 3), 0);
  mpSong->InsertTrackAt(pTrack.Get(), 0);
  EXPECT_EQ(recorder.Take(), (TEvents{"2a 1/3", "3a 1/3"}));
  EXPECT_EQ(FoundCount(1, 3), 1);
}

TEST_F(MidiMapperTracking, InstrumentsShowTheirNumberedMacrosSetsAndChains) {
  TVelmoraInstrument& instrument = Instrument();
  TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
  // Adds a set or a chain only if the instrument has none yet, so index 0 is valid for both below.
  if (generator.ModulationSetCount() == 0) {
    generator.InsertModulationSet(0);
  }
  if (generator.DeviceChainCount() == 0) {
    generator.InsertDeviceChain(0);
  }
  TFilterDeviceParameter* pSetParameter = FirstParameter(*generator.ModulationSet(0));
  TFilterDeviceParameter* pChainParameter = FirstParameter(*generator.SampleDeviceChain(0));
  ASSERT_NE(pSetParameter, nullptr);
  ASSERT_NE(pChainParameter, nullptr);

  TMappingEventRecorder recorder(Mapper());
  TInstrumentGlobalProperties& properties = instrument.GlobalProperties();
  properties.Macro(0)->AddDefaultMidiMapping(TMidiMapping::kControllers, 0, 10);
  properties.Macro(7)->AddDefaultMidiMapping(TMidiMapping::kControllers, 0, 17);
  // The pitch bend, wheel and pressure macros are not tracked.
  for (int index : {TInstrumentGlobalProperties::kPitchbendMacro,
                    TInstrumentGlobalProperties::kModulationWheelMacro,
                    TInstrumentGlobalProperties::kChannelPressureMacro}) {
    // Gives each of these macros its own controller number, so one tracked by mistake would stand
    // out in the list that follows.
    properties.Macro(index)->AddDefaultMidiMapping(TMidiMapping::kControllers, 0, 30 - index);
  }
  pSetParameter->AddDefaultMidiMapping(TMidiMapping::kControllers, 0, 40);
  pChainParameter->AddDefaultMidiMapping(TMidiMapping::kControllers, 0, 50);
  EXPECT_EQ(recorder.Take(), (TEvents{"2a 0/10", "3a 0/10", "2a 0/17", "3a 0/17", "2a 0/40",
                                      "3a 0/40", "2a 0/50", "3a 0/50"}));

  // A set or chain going takes its mappings along.
  generator.DeleteDeviceChain(0);
  EXPECT_EQ(recorder.Take(), (TEvents{"2r 0/50", "3r 0/50"}));
  // Removes what is left of the instrument's mappings; 0/50 is missing below because it already
  // went with its chain.
  mpSong->SetNumberOfInstruments(0);
  TEvents removed = recorder.Take();
  // The order in which the parts of an instrument go is not fixed here. Sorting puts the 2r
  // entries ahead of the 3r ones, so this checks that each mapping has both events, not their
  // sequence.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (TEvents{"2r 0/10", "2r 0/17", "2r 0/40", "3r 0/10", "3r 0/17", "3r 0/40"}));
  EXPECT_TRUE(Mapper().ParameterMappings().IsEmpty());
}

// The two notifications are sent by hand and the parameters stay as they are. The mapper has to
// drop the mapping at the first and pick it up again at the second, and the count of 1 shows that
// it is not listed twice.
TEST_F(MidiMapperTracking, ANewParameterSetIsWatchedAgain) {
  TFilterDeviceParameter* pParameter = MasterParameter();
  pParameter->AddDefaultMidiMapping(TMidiMapping::kNotes, 4, 60);
  TFilterDevice* pDevice = dynamic_cast<TFilterDevice*>(pParameter->ParentSkippingLists());
  ASSERT_NE(pDevice, nullptr);
  TMappingEventRecorder recorder(Mapper());
  pDevice->NotifyParameterSetChanging();
  EXPECT_EQ(recorder.Take(), (TEvents{"2r 4/60", "3r 4/60"}));
  pDevice->NotifyParameterSetChanged();
  EXPECT_EQ(recorder.Take(), (TEvents{"2a 4/60", "3a 4/60"}));
  EXPECT_EQ(Mapper().ParameterMappings().Count(), 1);
}

TEST_F(MidiMapperTracking, ActionBoundMappingsAreTrackedApart) {
  TMappingEventRecorder recorder(Mapper());
  TPtr<TMidiActionMappings> pBinding(new TMidiActionMappings());
  Mapper().ActionMappings().Append(pBinding.Get());
  TPtr<TMidiMapping> pMapping(new TMidiMapping());
  // Channel and number are set before the mapping joins the binding, so the expected events are a
  // single addition with the final 5/9 and no change events.
  pMapping->ChannelObservable() = 5;
  pMapping->CCNumberOrNoteObservable() = 9;
  pBinding->MidiMappings().Append(pMapping.Get());
  EXPECT_EQ(recorder.Take(), (TEvents{"2a 5/9", "3a 5/9"}));
  EXPECT_EQ(recorder.mLastBindingKind, TMidiMappingAction::kBoundToScriptAction);
  ASSERT_EQ(Mapper().ActionBoundMappings().Count(), 1);
  EXPECT_TRUE(Mapper().ParameterMappings().IsEmpty());
  // The song's lookup, which finds parameter mappings in the tests above, does not report one
  // bound to an action.
  EXPECT_EQ(FoundCount(5, 9), 0);

  pBinding->MidiMappings().Erase(0);
  EXPECT_EQ(recorder.Take(), (TEvents{"2r 5/9", "3r 5/9"}));
  EXPECT_TRUE(Mapper().ActionBoundMappings().IsEmpty());
}

TEST_F(MidiMapperTracking, WithoutObserversNoEventIsBuilt) {
  TFilterDeviceParameter* pParameter = MasterParameter();
  pParameter->AddDefaultMidiMapping(TMidiMapping::kControllers, 0, 1);
  TMidiMapping* pMapping = pParameter->FirstMidiMapping();
  // Counts the allocations of this thread during one change. Each call passes a different maximum,
  // so the write really changes the value.
  auto allocationsOfAChange = [&](float max) {
    const uint64_t before = AllocationCounter::ThreadCount();
    pMapping->MaxObservable() = max;
    return AllocationCounter::ThreadCount() - before;
  };
  // The result is dropped: this run takes the allocations that happen only the first time, which
  // would otherwise raise the count of the lone change.
  allocationsOfAChange(0.1f);
  const uint64_t alone = allocationsOfAChange(0.2f);
  TMappingEventRecorder recorder(Mapper());
  const uint64_t observed = allocationsOfAChange(0.3f);
  // Confirms that the change was heard, before and after, so the comparison below is between a
  // silent change and an observed one.
  EXPECT_EQ(recorder.Take().size(), 2u);
  // The observed change builds the event (one object, one allocation at
  // least); the lone one none.
  EXPECT_GT(observed, alone);
}

}  // namespace

}  // namespace velmora
