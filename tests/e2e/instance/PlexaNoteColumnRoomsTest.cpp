// Live notes reach note columns the instance has not played on yet: a held
// key's next notes spread onto the columns after it, one a block here, and
// columns are shown after the instance was made. The block that starts such a note faults
// no page in on the audio thread, allocates, locks and calls nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/PlexaSong.h"
#include "model/song/SequencerTrack.h"
#include "plugin_shell/HostBlock.h"
#include "plugin_shell/PlexaSineInstrument.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/shell/FakeHost.h"
#include "support/RealtimeExpectations.h"
#include "support/TestEnvironment.h"
#include "support/ThreadPageFaults.h"

namespace velmora {

using namespace vst;

namespace {

constexpr int32_t kBlock = 256;
constexpr float kRate = 44100.0f;

struct TRoomCase {
  const char* mName;
  // The first track's shown note columns, set once the instance plays; 0
  // leaves the one it starts with.
  int mShownLater;
  // Notes of the sine's key held, one a block, before the counted one: it
  // lands on the column after theirs.
  int mHeldBefore;
};

void PrintTo(const TRoomCase& c, std::ostream* out) { *out << c.mName; }

// The host's GUI thread (the test's, which holds the GUI role) idles the
// plug-in whenever its audio thread asks, and the audio thread waits for
// it: the GUI role's work lands between two blocks, as with a host that
// idles often, and not whenever a timer fires.
class TIdleBetweenBlocks {
 public:
  explicit TIdleBetweenBlocks(TEffect* effect) : mpEffect(effect) {}
  // Audio thread: one idle, done before this returns.
  void Idle() {
    std::unique_lock<std::mutex> lock(mMutex);
    ++mAsked;
    mChanged.notify_all();
    mChanged.wait(lock, [this] { return mDone == mAsked; });
  }
  // GUI thread: serves idles while `audio` runs, then joins it.
  void Serve(std::thread& audio) {
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
      mChanged.wait(lock, [this] { return mFinished || mDone < mAsked; });
      if (mDone == mAsked) break;
      lock.unlock();
      PluginHost::Dispatch(mpEffect, kEffEditIdle);
      lock.lock();
      ++mDone;
      mChanged.notify_all();
    }
    lock.unlock();
    audio.join();
  }
  void Finish() {
    std::lock_guard<std::mutex> lock(mMutex);
    mFinished = true;
    mChanged.notify_all();
  }

 private:
  TEffect* mpEffect;
  std::mutex mMutex;
  std::condition_variable mChanged;
  int mAsked = 0;
  int mDone = 0;
  bool mFinished = false;
};

class PlexaNoteColumnRoomsTest : public ::testing::TestWithParam<TRoomCase> {
 protected:
  void SetUp() override {
    if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
    mWav = VelmoraTest::MakeTempFolder("column-rooms") + "/sine.wav";
    ASSERT_TRUE(PlexaSine::WriteSineWav(mWav));
  }

  std::string mWav;
};

TEST_P(PlexaNoteColumnRoomsTest, ANoteOnANewColumnFaultsNoPageIn) {
  const TRoomCase& c = GetParam();
  TEffect* effect = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(nullptr, effect);
  PlexaSine::LoadSineInstrument(effect, mWav);
  PluginHost::SwitchOn(effect, kRate, kBlock);
  PluginHost::Dispatch(effect, kEffEditIdle);
  if (c.mShownLater > 0) {
    PlexaSine::EditDocument(effect, [&c](TPlexaPluginDocument& document) {
      static_cast<TSequencerTrack*>(document.Song()->Track(0))
          ->SetNumberOfVisibleNoteColumns(c.mShownLater);
    });
  }
  PluginHost::TBlock block(kBlock);
  PluginHost::TEventList note({PluginHost::Midi(0x90, PlexaSine::kNote, 127, 0)});
  // Warm-up blocks first: what a new audio thread meets once. The held
  // notes before the counted one start voices on their columns, so the
  // code a start runs is mapped when it is counted.
  constexpr int kWarmBlocks = 2;
  const int countedBlock = kWarmBlocks + c.mHeldBefore;
  uint64_t faults = 0;
  std::vector<float> output;
  TIdleBetweenBlocks idle(effect);
  TRealtimeCounts counts;
  std::thread audio([&] {
    counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
      for (int i = 0; i <= countedBlock + 2; ++i) {
        const bool counted = i == countedBlock;
        const uint64_t faultsBefore = ThreadPageFaults();
        if (counted) probe.Begin();
        if (i >= kWarmBlocks && i <= countedBlock) {
          PluginHost::Dispatch(effect, kEffProcessEvents, 0, 0, note.List());
        }
        block.Process(effect, kBlock);
        if (counted) {
          probe.End();
          faults = ThreadPageFaults() - faultsBefore;
        }
        if (i >= countedBlock) {
          output.insert(output.end(), block.mOutputs[0].begin(), block.mOutputs[0].end());
        }
        idle.Idle();
      }
    });
    idle.Finish();
  });
  idle.Serve(audio);
  // One lock at most: the Audio role's queue, for the notes.
  ExpectCleanOnNewThread(counts, 1);
  if (kPageFaultsCounted) {
    EXPECT_EQ(0u, faults);
  }
  EXPECT_GT(PlexaSine::TonePower(output, PlexaSine::kFrequency, double(kRate)), 0.0);
  PluginHost::Dispatch(effect, kEffMainsChanged, 0, 0);
  PluginHost::Dispatch(effect, kEffClose);
}

// From an instance's first resume on, notes that come and go (one starts
// each block on its own key, each ends three blocks later, spreading over
// the columns) fault no page in on the audio thread and allocate nothing:
// the voices' state was made when the pool grew. A first instance plays
// the same notes before, so that the code they run is mapped: the second
// instance's own memory is what is counted. `shape` gives the sine sample
// its modulation (GUI role) before the instance is switched on.
// Each block's events: 48 notes, one starting each block on its own key,
// each ending three blocks later.
std::deque<PluginHost::TEventList> NotesComingAndGoing() {
  constexpr int kNotes = 48;
  constexpr int kHeldBlocks = 3;
  std::deque<PluginHost::TEventList> events;
  for (int i = 0; i < kNotes + kHeldBlocks; ++i) {
    std::vector<TMidiEvent> list;
    if (i < kNotes) list.push_back(PluginHost::Midi(0x90, uint8_t(36 + i), 100, 0));
    if (i >= kHeldBlocks) {
      list.push_back(PluginHost::Midi(0x80, uint8_t(36 + i - kHeldBlocks), 0, 0));
    }
    events.emplace_back(list);
  }
  return events;
}

// `idles`: the host idles the plug-in between blocks; else not once while
// the notes play, as a host whose GUI is busy.
void ExpectNotesComingAndGoingFaultNoPageIn(const std::string& wav,
                                            const std::function<void(TVelmoraInstrument&)>& shape,
                                            std::deque<PluginHost::TEventList> events =
                                                NotesComingAndGoing(),
                                            bool idles = true) {
  constexpr int kWarmBlocks = 2;
  const auto play = [&](TEffect* effect) {
    PlexaSine::LoadSineInstrument(effect, wav);
    PlexaSine::EditInstrument(effect, shape);
    PluginHost::SwitchOn(effect, kRate, kBlock);
    PluginHost::Dispatch(effect, kEffEditIdle);
    PluginHost::TBlock block(kBlock);
    double power = 0.0;
    bool finite = true;
    TIdleBetweenBlocks idle(effect);
    TRealtimeCounts counts;
    std::thread audio([&] {
      counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
        for (int i = 0; i < kWarmBlocks; ++i) {
          block.Process(effect, kBlock);
          idle.Idle();
        }
        for (PluginHost::TEventList& list : events) {
          probe.Begin();
          PluginHost::Dispatch(effect, kEffProcessEvents, 0, 0, list.List());
          block.Process(effect, kBlock);
          probe.End();
          power += PlexaSine::TonePower(block.mOutputs[0], PlexaSine::kFrequency, double(kRate));
          for (float sample : block.mOutputs[0]) finite = finite && std::isfinite(sample);
          if (idles) idle.Idle();
        }
      });
      idle.Finish();
    });
    idle.Serve(audio);
    EXPECT_GT(power, 0.0);
    EXPECT_TRUE(finite);
    return counts;
  };
  TEffect* first = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(nullptr, first);
  play(first);
  TEffect* second = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(nullptr, second);
  const TRealtimeCounts counts = play(second);
  EXPECT_EQ(0u, counts.mAllocations);
  // The Audio role's queue, for each block's notes.
  EXPECT_LE(counts.mLocks, events.size());
  if (kPageFaultsCounted) {
    EXPECT_EQ(0u, counts.mPageFaults);
  }
  for (TEffect* effect : {first, second}) {
    PluginHost::Dispatch(effect, kEffMainsChanged, 0, 0);
    PluginHost::Dispatch(effect, kEffClose);
  }
}

TEST_F(PlexaNoteColumnRoomsTest, NotesComingAndGoingFaultNoPageIn) {
  ExpectNotesComingAndGoingFaultNoPageIn(mWav, [](TVelmoraInstrument&) {});
}

// The same with every voice's low-pass swept by a 5 Hz LFO (its voices
// wait in the filter lanes with their sweeps) and a volume envelope whose
// release is 0 ms.
TEST_F(PlexaNoteColumnRoomsTest, SweptFilteredNotesComingAndGoingFaultNoPageIn) {
  ExpectNotesComingAndGoingFaultNoPageIn(mWav, [](TVelmoraInstrument& instrument) {
    using TOp = TInstrumentTypes::TModulationOperator;
    TSampleModulationSet& set = *instrument.SampleGenerator().ModulationSet(0);
    set.FilterBankVersionObservable().SetValue(3);
    set.FilterTypeObservable().SetValue(1);
    set.MixerDevice()->mpCutoff->SetValue(70.0f);
    set.MixerDevice()->mpResonance->SetValue(90.0f);
    TPtr<TSampleAhdsrModulationDevice> envelope(new TSampleAhdsrModulationDevice());
    set.InsertDeviceForTarget(envelope.Get(), 0);
    envelope->Operator().SetValue(int(TOp::kMultiply));
    envelope->Release()->SetValue(0.0f);
    TPtr<TSampleLfoModulationDevice> sweep(new TSampleLfoModulationDevice());
    set.InsertDeviceForTarget(sweep.Get(), 3);
    TFilterDeviceParameter& frequency = *sweep->Frequency();
    frequency.SetValue(frequency.ValueConverter()->FromDisplayValue(5.0f, frequency.Range()));
    sweep->Amplitude()->SetValue(0.25f);
    for (int32_t i = 0; i < instrument.SampleGenerator().SampleCount(); ++i) {
      instrument.SampleGenerator().Sample(i)->ModulationSetIndex().SetValue(0);
    }
  });
}

// From the first resume on, a chord of 48 notes struck in one block
// spreads over all twelve columns at once, with no idle between the blocks
// to ready a column after another: the resume readied them all.
TEST_F(PlexaNoteColumnRoomsTest, AChordOverEveryColumnWithoutIdlesFaultsNoPageIn) {
  constexpr int kNotes = 48;
  std::deque<PluginHost::TEventList> events;
  std::vector<TMidiEvent> chord;
  std::vector<TMidiEvent> release;
  for (int i = 0; i < kNotes; ++i) {
    chord.push_back(PluginHost::Midi(0x90, uint8_t(36 + i), 100, 0));
    release.push_back(PluginHost::Midi(0x80, uint8_t(36 + i), 0, 0));
  }
  events.emplace_back(chord);
  for (int i = 0; i < 4; ++i) events.emplace_back(std::vector<TMidiEvent>{});
  events.emplace_back(release);
  for (int i = 0; i < 4; ++i) events.emplace_back(std::vector<TMidiEvent>{});
  ExpectNotesComingAndGoingFaultNoPageIn(mWav, [](TVelmoraInstrument&) {}, std::move(events), false);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, PlexaNoteColumnRoomsTest,
    ::testing::Values(TRoomCase{"SecondNoteOfAHeldKey", 0, 1},
                      TRoomCase{"ThirdNoteOfAHeldKey", 0, 2},
                      TRoomCase{"FifthNoteOfAHeldKey", 0, 4},
                      TRoomCase{"ColumnShownAfterCreation", 3, 2},
                      TRoomCase{"ColumnAfterThoseShownAfterCreation", 2, 2}),
    [](const ::testing::TestParamInfo<TRoomCase>& info) { return std::string(info.param.mName); });

}  // namespace

}  // namespace velmora
