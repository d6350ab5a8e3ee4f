#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "model/devices/MultiSendDevice.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/song/SongTestSupport.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/PlayerEngine.h"
#include "player/instrument/MultiSendDspDevice.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace MixerTest {

// The song's tracks: one inside a group, the group, the master and a send
// track that the track's send feeds.
enum : int32_t { kTrack, kGroup, kMaster, kSend };
constexpr int32_t kBlock = 256;
constexpr int32_t kPairs = 2;
// What the test source plays on each side.
constexpr float kSourceLeft = 1000.0f;
constexpr float kSourceRight = 600.0f;

// Stands in for a column's voices: from its start frame in the block
// after it was started, it adds a constant to each side.
class TSourceColumnPlayer : public TPlayerTrackColumnPlayer {
 public:
  using TPlayerTrackColumnPlayer::TPlayerTrackColumnPlayer;
  bool HasActiveVoices() const override { return mPlaying; }
  bool RenderInto(const TResampler& resampler, float* outLeft, float* outRight, int32_t frames,
                  float* scratchLeft, float* scratchRight) override;

  bool mPlaying = false;
  int32_t mStart = 0;
  // Called as it renders, for tests that look at the engine meanwhile.
  std::function<void()> mOnRender;
};

// The song above, its mixers' gains ramping at once and the master's DC
// correction off, played by an engine of two output pairs and 256-frame
// blocks, with the players' mixers installed. The test thread edits in
// the GUI role. The track's first column plays the source, or, with
// mRealVoices set before SetUp, every column is the note-column player
// that sounds the instruments' samples.
class TMixerFixture : public TSongModelSuite {
 protected:
  bool mRealVoices = false;
  // Set before SetUp: the engine plays the song on its own, and the song's
  // creation options.
  bool mPluginMode = true;
  int mCreationOptions = 0;
  void SetUp() override;
  void TearDown() override;

  void DrainAudioRole();
  // One block of the input pairs (none unless a test points them) into
  // the output pairs, in the Audio role.
  void RenderOneBlock();
  void RenderBlocks(int32_t count);
  // The Audio role's commands, then one block that the probe counts when
  // asked: the audio thread's share of a real-time run.
  void RenderCountedBlock(TRealtimeProbe& probe, bool counted);
  // The engine's block alone, in the caller's role.
  void ProcessOneBlock();
  const float* Left(int32_t pair) const { return &mOutput[size_t(2 * pair * kBlock)]; }
  const float* Right(int32_t pair) const { return &mOutput[size_t((2 * pair + 1) * kBlock)]; }

  TSequencerTrack& Document(int32_t track) const {
    return *static_cast<TSequencerTrack*>(mpDocument->Track(track));
  }
  TPlayerTrack& Track(int32_t track) const { return *mpEngine->PlayerSong().Track(track); }
  TTrackMixerDevice& Mixer(int32_t track) const;
  TMasterTrackMixerDevice& MasterMixer() const;
  // Volume and panning (0..1) of the track's mixer.
  void SetMixer(int32_t track, float volume, float panning);
  void SetSendAmount(float amount);
  // The track's first column starts or stops its source.
  void StartSource(int32_t track, int32_t frame);
  void StopSource(int32_t track);

  TPtr<TVelmoraSong> mpDocument;
  TPlayerEngine* mpEngine = nullptr;
  TPtr<TMultiSendDevice> mpSendModel;
  std::vector<float> mOutput;
  std::vector<float*> mLeftPointers;
  std::vector<float*> mRightPointers;
  std::vector<const float*> mInputLeftPointers;
  std::vector<const float*> mInputRightPointers;
};

}  // namespace MixerTest

}  // namespace velmora
