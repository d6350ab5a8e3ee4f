// An older binary song as a new user would try it: written by the tests'
// writer, imported through the file handler, saved as a song file and
// loaded back, then played by an engine of its own with real voices.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "devices/compatibility/Filter1Device.h"
#include "e2e/compatibility/OlderDocumentsFixture.h"
#include "files/FileKinds.h"
#include "files/legacy/LegacyFileWriter.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/devices/Envelope.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/GlobalSongData.h"
#include "model/song/Pattern.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/PatternTrackAutomation.h"
#include "player/engine/NoteOnOffInputHandler.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerEngineSong.h"
#include "player/instrument/PlayerInstrument.h"
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"
#include "player/instrument/SampleMixerDspDevice.h"
#include "support/RealtimeExpectations.h"

namespace velmora {

namespace {

using namespace LegacyFiles;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

constexpr int32_t kRate = 44100;
constexpr int32_t kBlock = 512;
// The sample: 441 Hz, 100 frames a period, looped over ten periods.
constexpr int32_t kPeriod = 100;
// Whole periods let the loop join without a jump: frame 999 runs into frame 0 as any frame runs
// into the next.
constexpr int32_t kSampleFrames = 10 * kPeriod;
constexpr int32_t kBaseNote = 48;
constexpr int32_t kTempo = 140;
constexpr int32_t kLines = 16;

// The index of the "Filter"'s cutoff as older songs count parameters:
// without the device's on/off switch in front.
int StoredCutoffIndex() {
  const TPtr<TFilter1Device> pFilter(new TFilter1Device());
  for (int i = 0; i < pFilter->ParameterCount(); ++i) {
    // Today's list counts the on/off switch, so a cutoff at index 1 is stored as 0.
    if (pFilter->Parameter(i) == pFilter->mpCutoff.Get()) return i - 1;
  }
  return -1;
}

// A low-pass "Filter" of a chain, its cutoff as stored.
TChainEntry LowPassFilter(float cutoff) {
  return {"Filter", DeviceBlock(false, {{"Cutoff", TParameterRecord::kValue, cutoff},
                                        {"Reso. / Q", TParameterRecord::kValue, 0.0f},
                                        {"Inertia", TParameterRecord::kValue, 1.0f / 128.0f},
                                        {"Type", TParameterRecord::kValue, 1.0f}})};
}

// Two tracks: "Lead" plays the base note on lines 0 and 8 through a filter
// whose cutoff is closed until line 8, "Bass" an octave up on line 4; each
// note ends three lines later.
std::vector<uint8_t> SineSong() {
  // The sections are filled by position: 0 header, 1 patterns, 3 properties, 4 tracks, 5
  // automation, 6 instruments, 8 sample data. Sections not assigned here keep what SmallestSong
  // put there.
  TSongSections song = SmallestSong();
  song[0].mBody = HeaderBody({.mName = "Sine Song", .mArtist = "New User"});
  TPatternBody patterns;
  patterns.mTracks = {{.mName = "Lead"}, {.mName = "Bass"}};
  TTrackCells lead;
  lead.mNotes = {std::vector<TNoteCell>(kLines)};
  // A cell holds the note and then the instrument, here the one numbered 0; a cell with note 120
  // ends the playing note.
  lead.mNotes[0][0] = {uint8_t(kBaseNote), 0};
  lead.mNotes[0][3] = {120};
  lead.mNotes[0][8] = {uint8_t(kBaseNote), 0};
  lead.mNotes[0][11] = {120};
  TTrackCells bass;
  bass.mNotes = {std::vector<TNoteCell>(kLines)};
  bass.mNotes[0][4] = {uint8_t(kBaseNote + 12), 0};
  bass.mNotes[0][7] = {120};
  patterns.mPatterns = {{"Verse", kLines, {lead, bass}}};
  song[1].mBody = PatternBody(patterns);
  song[3].mBody = PropertiesBody({.mTempo = kTempo, .mTicksPerLine = 6, .mOutputs = {0, 0, 0}});
  TTrackRecord leadTrack{.mName = "Lead"};
  leadTrack.mChain.push_back(LowPassFilter(127.0f));
  song[4].mBody = TrackRecord(leadTrack)
                      .Append(TrackRecord({.mName = "Bass"}))
                      .Append(TrackRecord({.mName = "Mst"}));
  song[5].mBody = TrackAutomation({{.mTag = "TrackEnvelope03",
                                    .mDevice = 1,
                                    .mParameter = StoredCutoffIndex(),
                                    .mListLength = kLines,
                                    .mListMode = 1,
                                    .mListPoints = {{0, 0.0f}, {8, 1.0f}}}})
                      .Append(TrackAutomation({}))
                      .Append(TrackAutomation({}));
  TInstrumentRecord sine;
  sine.mName = "Sine";
  TSampleEntry sample;
  sample.mName = "Sine 441";
  sample.mBaseNote = kBaseNote;
  sample.mLoopMode = 1;
  // The loop has to carry the notes: 1000 frames last about a fifth of a line, while a note sounds
  // for three lines, or 14175 frames.
  sample.mLoopEnd = kSampleFrames;
  for (int32_t i = 0; i < kSampleFrames; ++i) {
    sample.mLeft.push_back(int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * i / kPeriod))));
  }
  sine.mSamples[0] = sample;
  // The same record goes into the instrument section and the sample data section, both times under
  // number 0, which the note cells refer to.
  song[6].mBody = InstrumentsBody(4, {{0, sine}});
  song[8].mBody = SongSampleData({{0, sine}});
  return SongFile("VMS018", song);
}

// "Lead" with a "Filter" whose cutoff only the second pattern's envelope
// drives, and a tempo change there; the sequence plays both patterns.
std::vector<uint8_t> CutoffLaterSong(const std::string& fileTag) {
  // The file tag is the one thing that differs between two calls, so any difference after import
  // comes from how that version is treated.
  TSongSections song = SmallestSong();
  TPatternBody patterns;
  patterns.mTracks = {{.mName = "Lead"}};
  TTrackCells tempoCells;
  tempoCells.mEffects = {std::vector<TEffectCell>(kLines)};
  tempoCells.mEffects[0][4] = {0xF0, 0x90};
  patterns.mPatterns = {{"Intro", kLines, {}}, {"Sweep", kLines, {tempoCells}}};
  song[1].mBody = PatternBody(patterns);
  song[2].mBody = SequenceBody({.mLength = 2, .mPatterns = {0, 1}});
  TTrackRecord leadTrack{.mName = "Lead"};
  // A cutoff of 64 differs from the envelope's first value, 0, so a start point taken from the
  // device can be told from one copied from the envelope.
  leadTrack.mChain.push_back(LowPassFilter(64.0f));
  song[4].mBody = TrackRecord(leadTrack).Append(TrackRecord({.mName = "Mst"}));
  // Blocks run pattern by pattern and, within one, track by track: "Lead" and "Mst" of the first
  // pattern, then of the second. The third block is therefore "Lead" in "Sweep".
  song[5].mBody = TrackAutomation({})
                      .Append(TrackAutomation({}))
                      .Append(TrackAutomation({{.mTag = "TrackEnvelope03",
                                                .mDevice = 1,
                                                .mParameter = StoredCutoffIndex(),
                                                .mListLength = kLines,
                                                .mListMode = 1,
                                                .mListPoints = {{0, 0.0f}, {8, 1.0f}}}}))
                      .Append(TrackAutomation({}));
  return SongFile(fileTag, song);
}

// What a user sees of the song, as text.
std::string Describe(TVelmoraSong& song) {
  // Two songs are compared through this text, so whatever is not written here is not compared. The
  // stream prints six significant digits, so smaller differences in a number do not show.
  std::ostringstream text;
  TGlobalSongData& data = *song.GlobalSongData();
  text << Utf8(data.SongName().Value()) << " by " << Utf8(data.Artist().Value()) << " at "
       << data.BeatsPerMin().Value() << " BPM, " << data.TicksPerLine().Value() << " ticks\n";
  for (int t = 0; t < song.TrackCount(); ++t) {
    const TSequencerTrack& track = *song.SequencerTrack(t);
    text << "track " << Utf8(track.Name()) << " " << track.NumberOfVisibleNoteColumns() << "/"
         << track.NumberOfVisibleEffectColumns() << ":";
    const TFilterDeviceContainer& chain = *track.TrackDeviceChain();
    for (int d = 0; d < chain.DeviceCount(); ++d) {
      text << " " << Utf8(chain.Device(d)->BaseDisplayName());
      for (int p = 0; p < chain.Device(d)->ParameterCount(); ++p)
        text << " " << chain.Device(d)->Parameter(p)->Value();
    }
    text << "\n";
  }
  const TPatternPool& pool = *song.PatternPool();
  for (int p = 0; p < pool.PatternCount(); ++p) {
    for (int t = 0; t < pool.Pattern(p)->TrackCount(); ++t) {
      const TPatternTrack& track = *pool.PatternTrack(p, t);
      for (int l = 0; l < pool.NumberOfLines(p); ++l) {
        if (track.LineIsEmpty(l)) continue;
        const TPatternLine& line = track.Line(l);
        text << p << "/" << t << "/" << l << ": " << Utf8(NoteToText(line.NoteColumn(0).mNote))
             << " " << Utf8(InstrumentToText(line.NoteColumn(0).mInstrument)) << " "
             << Utf8(EffectNumberToText(line.EffectColumn(0).mNumber))
             << int(line.EffectColumn(0).mValue.mValue) << "\n";
      }
      const TPatternTrackAutomation& automation = track.Automation();
      for (int e = 0; e < automation.EnvelopeCount(); ++e) {
        const TEnvelope& envelope = automation.Envelope(e)->Envelope();
        text << "envelope " << automation.Envelope(e)->DeviceIndex() << "."
             << automation.Envelope(e)->ParameterIndex();
        for (int i = 0; i < envelope.PointCount(); ++i) {
          text << " " << envelope.Point(i).mTime << "=" << envelope.Point(i).mValue;
        }
        text << "\n";
      }
    }
  }
  const TPatternSequence& sequence = *song.PatternSequence();
  for (int position = 0; position < sequence.PositionCount(); ++position) {
    text << "position " << sequence.Entry(position)->Pattern() << "\n";
  }
  for (int i = 0; i < song.InstrumentCount(); ++i) {
    auto& instrument = static_cast<TVelmoraInstrument&>(*song.Instrument(i));
    text << "instrument " << Utf8(instrument.Name().Value());
    TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
    for (int s = 0; s < generator.SampleCount(); ++s) {
      TSample& sample = *generator.Sample(s);
      if (!sample.HasSampleData()) continue;
      // One number stands for the wave. Signed values would cancel to about zero over whole
      // periods of a sine, so absolute values are added.
      double sum = 0.0;
      for (int64_t f = 0; f < sample.Buffer()->FrameCount(); ++f)
        sum += std::fabs(sample.Buffer()->ChannelData(0)[f]);
      text << " " << Utf8(sample.Name().Value()) << " " << sample.Buffer()->FrameCount()
           << " frames " << sum << " loop " << sample.LoopMode().Value() << " "
           << sample.LoopStart().Value() << "-" << sample.LoopEnd().Value();
    }
    text << "\n";
  }
  return text.str();
}

class OlderBinarySong : public OlderDocumentsTest {
 protected:
  // Runs before the destructors, while the song and the device registrations still exist. The
  // engine goes first; the commands its end may have queued are then processed, and only after
  // that are the input handler and the makers withdrawn. A test that did not play has nothing to
  // undo.
  void TearDown() override {
    if (mpEngine) {
      TPlayerEngine::Destroy();
      mpEngine = nullptr;
      DrainAudioRole();
      TNoteOnOffInputHandler::Destroy();
      TPlayerSongInstrument::SetMaker(nullptr);
      TPlayerTrack::SetColumnPlayerMaker(nullptr);
    }
  }

  // Takes on the audio role on the calling thread for this scope and processes the waiting
  // commands, as no audio thread runs outside the probe.
  static void DrainAudioRole() {
    TScopedThreadRole role(kThreadRoleAudio);
    TThreadCommunicator::Instance()->ProcessCommands();
  }

  // An engine of its own plays the song from its start with the voices of
  // the note columns, on an audio thread whose blocks after the first few
  // are counted; the first output pair's left side.
  std::vector<float> Play(TVelmoraSong& song, int32_t frames, TRealtimeCounts& counts) {
    // One audio thread keeps the processing on the thread the probe counts.
    TPlayerPrefs::Instance()->mNumberOfConcurrentAudioThreads = 1;
    // The input handler and the makers for voices come before the engine, which needs them to
    // build players for the song's tracks and instruments.
    TNoteOnOffInputHandler::Create();
    InstallMixerDspDevices();
    TPlayerInstrument::Register();
    TPlayerTrackNoteColumnPlayer::Register();
    mpEngine = TPlayerEngine::Create(new TVelmoraEngineSong(&song), false);
    {
      TScopedThreadRole role(kThreadRoleAudio);
      mpEngine->SetSampleRate(kRate);
      mpEngine->SetBlockSize(kBlock);
      mpEngine->SetNumOutputs(1);
    }
    DrainAudioRole();
    std::vector<float> left(kBlock);
    std::vector<float> right(kBlock);
    float* lefts[] = {left.data()};
    float* rights[] = {right.data()};
    std::vector<float> played;
    // The last block can overshoot, so one block more is reserved: 61425 frames take 120 blocks,
    // or 61440. Without it the vector could grow while the probe counts, and that allocation would
    // be charged to the engine.
    played.reserve(size_t(frames + kBlock));
    const int32_t instance = CurrentInstanceIndex();
    counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
      TScopedInstanceContext context(instance);
      TScopedThreadRole role(kThreadRoleAudio);
      TThreadCommunicator::Instance()->ProcessCommands();
      mpEngine->StartPlayingAt(0, 0, true, true);
      for (int32_t block = 0; int32_t(played.size()) < frames; ++block) {
        if (block == 4) probe.Begin();
        mpEngine->Process({}, {}, {lefts, 1}, {rights, 1}, kBlock, nullptr);
        played.insert(played.end(), left.begin(), left.end());
      }
      probe.End();
    });
    return played;
  }

  TPlayerEngine* mpEngine = nullptr;
};

// The first frame at or after `from` that sounds.
int32_t Onset(const std::vector<float>& played, int32_t from, float threshold) {
  // A result of -1 means nothing sounds, which fails the caller's lower bound.
  for (int32_t i = from; i < int32_t(played.size()); ++i) {
    if (std::fabs(played[size_t(i)]) > threshold) return i;
  }
  return -1;
}

// Upward zero crossings per second over the frames.
double Pitch(const std::vector<float>& played, int32_t from, int32_t count) {
  int crossings = 0;
  int32_t first = -1;
  int32_t last = -1;
  for (int32_t i = from + 1; i < from + count; ++i) {
    if (played[size_t(i - 1)] < 0.0f && played[size_t(i)] >= 0.0f) {
      if (first < 0) first = i;
      last = i;
      ++crossings;
    }
  }
  // Measures from the first crossing to the last, so the window need not hold whole periods: 94
  // crossings spread over 9300 frames give 93 * 44100 / 9300 = 441. Fewer than two crossings give
  // 0.
  return crossings > 1 ? double(crossings - 1) * kRate / double(last - first) : 0.0;
}

// Root mean square of the frames; count must be above zero and the range must lie within what was
// played.
double Level(const std::vector<float>& played, int32_t from, int32_t count) {
  double sum = 0.0;
  for (int32_t i = from; i < from + count; ++i)
    sum += double(played[size_t(i)]) * played[size_t(i)];
  return std::sqrt(sum / count);
}

TEST_F(OlderBinarySong, ImportsSavesLoadsBackAndPlaysAsWritten) {
  ASSERT_TRUE(VelmoraTest::WriteFileBytes(mFolder + "Sine Song.vms", SineSong()));
  ASSERT_TRUE(Handler().Load(Folder(), Text("Sine Song.vms"), kFileKindDetect, {}));
  TVelmoraSong* pImported = Handler().LoadedSong();
  ASSERT_NE(nullptr, pImported);
  // Kept as text, because the next load replaces the handler's song.
  const std::string imported = Describe(*pImported);
  EXPECT_NE(std::string::npos, imported.find("Sine Song by New User at 140 BPM")) << imported;
  EXPECT_NE(std::string::npos, imported.find(" Filter ")) << imported;
  EXPECT_NE(std::string::npos, imported.find("envelope 1.")) << imported;
  EXPECT_NE(std::string::npos, imported.find("instrument Sine Sine 441 1000 frames")) << imported;

  ASSERT_TRUE(Handler().SaveSongFile(Folder(), Text("Sine Song")));
  ASSERT_TRUE(Handler().Load(Folder(), Text("Sine Song.xvms"), kFileKindDetect, {}));
  TVelmoraSong* pLoaded = Handler().LoadedSong();
  ASSERT_NE(nullptr, pLoaded);
  // Distinct objects show that the second load made its own song and that the comparison below is
  // not of one song with itself.
  ASSERT_NE(pImported, pLoaded);
  EXPECT_EQ(imported, Describe(*pLoaded));

  // 140 BPM at 4 lines per beat.
  const double lineFrames = 60.0 * kRate / (kTempo * 4.0);
  TRealtimeCounts counts;
  const std::vector<float> played = Play(*pLoaded, int32_t(13 * lineFrames), counts);
  EXPECT_EQ(4, mpEngine->LinesPerBeat());
  float peak = 0.0f;
  for (const float value : played) peak = std::max(peak, std::fabs(value));
  ASSERT_GT(peak, 0.0f);
  const float threshold = peak * 1e-3f;
  // The notes start on their lines, each after the one before has ended;
  // the first, under the closed filter, is not heard at all.
  for (const int line : {4, 8}) {
    SCOPED_TRACE(line);
    const int32_t expected = int32_t(std::lround(line * lineFrames));
    const int32_t onset = Onset(played, int32_t((line - 0.5) * lineFrames), threshold);
    EXPECT_GE(onset, expected);
    EXPECT_LE(onset, expected + 32);
  }
  EXPECT_GE(Onset(played, 0, threshold), int32_t(std::lround(4 * lineFrames)));
  // The base note sounds at the sample's pitch, the bass an octave up.
  const int32_t window = int32_t(2 * lineFrames);
  EXPECT_NEAR(441.0, Pitch(played, int32_t(8.5 * lineFrames), window), 2.0);
  EXPECT_NEAR(882.0, Pitch(played, int32_t(4.5 * lineFrames), window), 4.0);
  // The filter opens on line 8 as its envelope says: the same note that
  // sounds there is silent on line 0.
  const double closed = Level(played, 0, window);
  const double open = Level(played, int32_t(8 * lineFrames), window);
  EXPECT_GT(open, 1000.0);
  EXPECT_LT(closed, 0.01 * open);
  // The notes, the filter and its automation play without allocating,
  // locking or calling the system.
  ExpectNothingCounted(counts);
}

}  // namespace

// Songs before 1.5 kept a driven parameter's start value in the device: the
// first pattern gets it as an envelope point; later songs store their own.
TEST_F(OlderBinarySong, OlderSongsStartDrivenParametersAtTheirValue) {
  const struct {
    const char* mTag;
    bool mGetsStartPoint;
  } cases[] = {{"VMS016", true}, {"VMS018", false}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.mTag);
    ASSERT_TRUE(VelmoraTest::WriteFileBytes(mFolder + "Later.vms", CutoffLaterSong(test.mTag)));
    ASSERT_TRUE(Handler().Load(Folder(), Text("Later.vms"), kFileKindDetect, {}));
    TVelmoraSong& song = *Handler().LoadedSong();
    auto* pFilter =
        dynamic_cast<TFilter1Device*>(song.SequencerTrack(0)->TrackDeviceChain()->Device(1));
    ASSERT_NE(nullptr, pFilter);
    // Today's index, with the on/off switch counted, so the lookups below also check that the
    // stored index was shifted by one on import.
    const int cutoff = pFilter->mpCutoff->ParameterIndex();
    const TPatternPool& pool = *song.PatternPool();
    EXPECT_TRUE(pool.PatternTrack(1, 0)->Automation().HasEnvelope(1, cutoff));
    // Nothing drives the master track, so it gets no start point in either case.
    EXPECT_EQ(0, pool.PatternTrack(0, 1)->Automation().EnvelopeCount()) << Describe(song);
    const TPatternTrackEnvelope* pStart =
        pool.PatternTrack(0, 0)->Automation().FindEnvelope(1, cutoff);
    ASSERT_EQ(test.mGetsStartPoint, pStart != nullptr) << Describe(song);
    EXPECT_EQ(test.mGetsStartPoint ? 1 : 0, pool.PatternTrack(0, 0)->Automation().EnvelopeCount());
    if (pStart) {
      ASSERT_EQ(1, pStart->Envelope().PointCount());
      EXPECT_EQ(0, pStart->Envelope().Point(0).mTime);
      // Envelope values are normalized, so the point is compared with the cutoff's normalized
      // value and not with the stored 64.
      EXPECT_FLOAT_EQ(pFilter->mpCutoff->NormalizedValue(), pStart->Envelope().Point(0).mValue);
      EXPECT_GT(pStart->Envelope().Point(0).mValue, 0.0f);
    }
  }
}

}  // namespace velmora
