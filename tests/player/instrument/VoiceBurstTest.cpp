// Many voices at once and envelopes of no length, through the engine's
// block with real note-column players: what a host's audio thread meets
// after the instance was resumed.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/instrument/VelmoraInstrument.h"
#include "player/instrument/MixerTestSupport.h"
#include "player/instrument/PlayerInstrument.h"
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"
#include "support/RealtimeExpectations.h"
#include "support/RealtimeProbe.h"
#include "support/ThreadPageFaults.h"

namespace velmora {

using MixerTest::TMixerFixture;

namespace {

constexpr int32_t kBurstRate = 44100;
constexpr int32_t kToneFrames = 4410;
constexpr int32_t kLayers = 2;
// Six notes on each of the track's twelve columns, two layers each: 144
// voices, one channel of each column left free.
constexpr int32_t kNotesPerColumn = 6;
constexpr int32_t kBurstVoices = kLayers * kNotesPerColumn * TPlayerTrack::kNoteColumns;

struct TEnvelopeCase {
  const char* mName;
  // Attack, hold, decay and release as unit values; -1 for no envelope.
  float mTimes;
  float mSustain;
};

void PrintTo(const TEnvelopeCase& c, std::ostream* out) { *out << c.mName; }

}  // namespace

class VoiceBurstTest : public TMixerFixture, public ::testing::WithParamInterface<TEnvelopeCase> {
 protected:
  VoiceBurstTest() { mRealVoices = true; }

  // Instrument 0: two looped sine layers over every key through modulation
  // set 0, a resonant low-pass with the case's volume envelope.
  void LoadLayeredInstrument(const TEnvelopeCase& c) {
    mpInstrument = new TVelmoraInstrument();
    TInstrumentSampleGenerator& samples = mpInstrument->SampleGenerator();
    for (int32_t layer = 0; layer < kLayers; ++layer) {
      TSample& sample = *samples.InsertSample(layer, false, false, 0);
      ASSERT_TRUE(sample.CreateSampleData(kToneFrames, 1, 16, kBurstRate));
      float* data = sample.Buffer()->ChannelData(0);
      for (int32_t i = 0; i < kToneFrames; ++i) {
        data[i] = float(16000.0 * std::sin(2.0 * M_PI * 100.0 * (layer + 1) * i / kBurstRate));
      }
      sample.LoopMode().SetValue(int(TAudioTypes::TLoopMode::kForward));
      sample.LoopStart().SetValue(0u);
      sample.LoopEnd().SetValue(uint32_t(kToneFrames));
      sample.NewNoteAction().SetValue(int(TInstrumentTypes::TSampleNewNoteAction::kNone));
      sample.Mapping().NoteStart().SetValue(0);
      sample.Mapping().NoteEnd().SetValue(TSampleSplitMapping::kLastNote);
      sample.ModulationSetIndex().SetValue(0);
    }
    TSampleModulationSet& set = *samples.ModulationSet(0);
    set.FilterBankVersionObservable().SetValue(3);
    set.FilterTypeObservable().SetValue(1);
    set.MixerDevice()->mpCutoff->SetValue(127.0f);
    set.MixerDevice()->mpResonance->SetValue(127.0f);
    if (c.mTimes >= 0.0f) {
      TPtr<TSampleAhdsrModulationDevice> envelope(new TSampleAhdsrModulationDevice());
      set.InsertDeviceForTarget(envelope.Get(), 0);
      envelope->Operator().SetValue(int(TInstrumentTypes::TModulationOperator::kMultiply));
      for (TFilterDeviceParameter* time :
           {envelope->Attack(), envelope->Hold(), envelope->Decay(), envelope->Release()}) {
        time->SetValue(c.mTimes);
      }
      envelope->Sustain()->SetValue(c.mSustain);
    }
    TScopedThreadRole audio(kThreadRoleAudio);
    TPtr<TPlayerSongInstrument> player(
        new TPlayerInstrument(&mpEngine->PlayerSong(), mpInstrument.Get(), 0));
    mpEngine->PlayerSong().InsertInstrument(player.Get(), 0);
  }

  // Starts the burst's notes on every column of the track, or releases them.
  void Burst(bool on) {
    TPlayerSong& song = mpEngine->PlayerSong();
    for (int32_t column = 0; column < TPlayerTrack::kNoteColumns; ++column) {
      if (!on) {
        song.ReleaseNote(MixerTest::kTrack, column, true);
        continue;
      }
      for (int32_t n = 0; n < kNotesPerColumn; ++n) {
        song.TriggerNote(MixerTest::kTrack, column, 36 + column * kNotesPerColumn + n, 0, -1, 1.0f,
                         false, true);
      }
    }
  }

  // Voices not free: sounding, or fading out.
  int32_t BusyVoices() const {
    int32_t count = 0;
    for (int32_t column = 0; column < TPlayerTrack::kNoteColumns; ++column) {
      auto* player =
          dynamic_cast<TPlayerTrackNoteColumnPlayer*>(Track(MixerTest::kTrack).NoteColumnPlayer(column));
      for (int32_t i = 0; player && i < TPlayerNoteColumn::kChannels; ++i) {
        count += player->DirectColumn().Channel(i).IsFree() ? 0 : 1;
      }
    }
    return count;
  }

  bool OutputsFinite() const {
    for (float sample : mOutput) {
      if (!std::isfinite(sample)) return false;
    }
    return true;
  }

  TPtr<TVelmoraInstrument> mpInstrument;
};

// After the song's columns were readied off the audio thread (as an
// instance's resume does), 144 voices start in one block on columns that
// never played: the block allocates, locks and faults nothing in, and the
// output stays finite through their start, hold and release, whatever the
// envelope's times (none at all, all zero, a full sustain with zero times,
// or short ones).
TEST_P(VoiceBurstTest, ManyVoicesInOneBlockStartAndEndCheaply) {
  const TEnvelopeCase& c = GetParam();
  LoadLayeredInstrument(c);
  DrainAudioRole();
  mpEngine->PlayerSong().PrepareNoteColumnVoices();
  const int32_t instance = CurrentInstanceIndex();
  int32_t soundingBefore = -1;
  int32_t startedVoices = 0;
  int32_t sounding = -1;
  bool finite = true;
  uint64_t faults = 0;
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    // What a new audio thread meets once, and the code the burst runs
    // (voices at the sample's own pitch and off it), on the first column
    // alone.
    for (int32_t block = 0; block < 3; ++block) {
      RenderCountedBlock(probe, false);
    }
    {
      TScopedThreadRole audio(kThreadRoleAudio);
      for (int32_t note : {30, 48}) {
        mpEngine->PlayerSong().TriggerNote(MixerTest::kTrack, 0, note, 0, -1, 1.0f, false, true);
      }
    }
    for (int32_t block = 0; block < 3; ++block) RenderCountedBlock(probe, false);
    {
      TScopedThreadRole audio(kThreadRoleAudio);
      mpEngine->PlayerSong().ReleaseNote(MixerTest::kTrack, 0, true);
    }
    for (int32_t block = 0; block < 200 && BusyVoices() > 0; ++block) {
      RenderCountedBlock(probe, false);
    }
    soundingBefore = BusyVoices();
    const uint64_t faultsBefore = ThreadPageFaults();
    for (int32_t block = 0; block < 40; ++block) {
      TScopedThreadRole audio(kThreadRoleAudio);
      probe.Begin();
      if (block == 0) Burst(true);
      if (block == 20) Burst(false);
      ProcessOneBlock();
      probe.End();
      if (block == 0) startedVoices = BusyVoices();
      finite = finite && OutputsFinite();
    }
    faults = ThreadPageFaults() - faultsBefore;
    for (int32_t block = 0; block < 200 && BusyVoices() > 0; ++block) {
      RenderCountedBlock(probe, false);
      finite = finite && OutputsFinite();
    }
    sounding = BusyVoices();
  });
  ExpectNothingCounted(counts);
  if (kPageFaultsCounted) {
    EXPECT_EQ(0u, faults);
  }
  EXPECT_EQ(0, soundingBefore);
  EXPECT_EQ(kBurstVoices, startedVoices);
  EXPECT_TRUE(finite);
  EXPECT_EQ(0, sounding);
}

INSTANTIATE_TEST_SUITE_P(
    Envelopes, VoiceBurstTest,
    ::testing::Values(TEnvelopeCase{"NoEnvelope", -1.0f, 1.0f},
                      TEnvelopeCase{"ZeroLengthEnvelope", 0.0f, 0.0f},
                      TEnvelopeCase{"ZeroTimesFullSustain", 0.0f, 1.0f},
                      // 20 ms each, on the times' cubic scale: released
                      // voices wait in the track's filter lanes.
                      TEnvelopeCase{"ShortTimes", 0.0693f, 0.5f}),
    [](const ::testing::TestParamInfo<TEnvelopeCase>& info) { return info.param.mName; });

}  // namespace velmora
