#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "foundation/threads/ThreadManager.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/VelmoraInstrument.h"
#include "player/engine/DocumentEngineFixture.h"
#include "player/instrument/PlayerInstrument.h"
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"

namespace velmora {

// The song's first instrument with three samples of silence at the
// engine's rate (centred, hard left, hard right), played on the tracks'
// real note-column players by the engine on its own in 256-frame blocks:
// a voice of note 48 moves one frame per frame.
class SampleEditInfoTest : public TDocumentEngineFixture {
 protected:
  static constexpr int32_t kRate = 44100;
  static constexpr int32_t kBlock = 256;
  static constexpr int32_t kFrames = 1 << 16;
  enum : int32_t { kCentred, kLeft, kRight };

  void PrepareDocument() override {
    TPlayerTrackNoteColumnPlayer::Register();
    TPlayerInstrument::Register();
    mpDocument->Instruments().Insert(TPtr<TVelmoraInstrument>(new TVelmoraInstrument()).Get(), 0);
    const float pannings[] = {0.5f, 0.0f, 1.0f};
    for (int32_t i = 0; i < 3; ++i) {
      TSample& sample = *Samples().InsertSample(i, false, false, 0);
      ASSERT_TRUE(sample.CreateSampleData(kFrames, 1, 16, kRate));
      sample.Panning().SetValue(pannings[i]);
    }
  }
  bool PluginMode() const override { return false; }
  void SetUp() override {
    TDocumentEngineFixture::SetUp();
    TScopedThreadRole role(kThreadRoleAudio);
    mpEngine->SetSampleRate(kRate);
    mpEngine->ApplySampleRate(kRate);
    mpEngine->SetBlockSize(kBlock);
  }
  void TearDown() override {
    TDocumentEngineFixture::TearDown();
    TPlayerSongInstrument::SetMaker(nullptr);
    TPlayerTrack::SetColumnPlayerMaker(nullptr);
  }

  TInstrumentSampleGenerator& Samples() const {
    return static_cast<TVelmoraInstrument*>(mpDocument->Instrument(0))->SampleGenerator();
  }
  TPlayerSong& Song() const { return mpEngine->PlayerSong(); }
  // A note 48 of the sample on the column, from the next block on.
  void Play(int32_t track, int32_t column, int32_t sample) {
    TScopedThreadRole role(kThreadRoleAudio);
    Song().TriggerNote(track, column, 48, 0, sample, 1.0f, false, true);
  }
  // One block in the Audio role the caller holds.
  void RunBlock() {
    float* left[] = {mOutput.data()};
    float* right[] = {mOutput.data() + kBlock};
    mpEngine->Process({}, {}, {left, 1}, {right, 1}, kBlock, nullptr);
  }
  void Blocks(int32_t count) {
    TScopedThreadRole role(kThreadRoleAudio);
    for (int32_t i = 0; i < count; ++i) {
      RunBlock();
    }
  }
  std::vector<TSamplePlayPosition> Info(int32_t instrument, int32_t sample,
                                        int32_t capacity = 16) const {
    std::vector<TSamplePlayPosition> positions(static_cast<size_t>(capacity));
    const int32_t count = Song().SampleEditInfo(instrument, sample, positions.data(), capacity);
    positions.resize(size_t(count));
    return positions;
  }

  std::vector<float> mOutput = std::vector<float>(2 * kBlock);
};

}  // namespace velmora
