#pragma once

#include <array>
#include <cstdint>

#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleSplitMapping.h"
#include "player/engine/AudioValue.h"
#include "player/engine/MirrorListChange.h"
#include "player/instrument/PlayerChannelSample.h"

namespace velmora {

class TPlayerInstrumentSampleGenerator;
class TPlayerSample;
class TPlayerSong;

// The audio side's copy of one slice marker's frame in its master sample.
class TPlayerSampleSliceMarker : public TAudioObject {
 public:
  explicit TPlayerSampleSliceMarker(TSampleSliceMarker* document);
  ~TPlayerSampleSliceMarker() override;
  bool DeleteInGuiThread() const override { return true; }

  TAudioValue<unsigned int> mSamplePosition;
};

// The audio side's copy of one keyzone. A change of its layer or of either
// range re-sorts the instrument's keyzone map.
class TPlayerSampleSplitMapping : public TAudioObject {
 public:
  TPlayerSampleSplitMapping(TSampleSplitMapping* document, TPlayerSample* sample);
  ~TPlayerSampleSplitMapping() override;
  bool DeleteInGuiThread() const override { return true; }

  // The ranges ordered: start and end may be stored either way round.
  int32_t LowNote() const;
  int32_t HighNote() const;
  int32_t LowVelocity() const;
  int32_t HighVelocity() const;
  bool Matches(int32_t note, int32_t velocity) const;

  TPlayerSample* Sample() const { return mpSample; }

  TAudioValue<int> mLayer;
  TAudioValue<int> mBaseNote;
  TAudioValue<int> mNoteStart;
  TAudioValue<int> mNoteEnd;
  TAudioValue<int> mVelocityStart;
  TAudioValue<int> mVelocityEnd;
  TAudioValue<bool> mMapKeyToPitch;
  TAudioValue<bool> mMapVelocityToVolume;

 protected:
  void AudioValuesChanged(TObservable* source) override;

 private:
  TPlayerSample* mpSample;
  TPtr<TSampleSplitMapping> mpDocument;
};

// The audio side's copy of one sample of an instrument: its playback
// properties, its data buffer, its slice markers and its keyzone. Built in
// the GUI role with its generator; the copies change in the Audio role
// between blocks, so a voice reads them without locks. The sample channels
// play it through TPlayerChannelSample; they hold it by pointer, since
// every path that drops a sample copy stops its voices first.
class TPlayerSample : public TAudioObject, public TPlayerChannelSample {
 public:
  TPlayerSample(TSample* document, TPlayerInstrumentSampleGenerator* generator, TPlayerSong* song,
                int32_t sampleIndex);
  ~TPlayerSample() override;
  bool DeleteInGuiThread() const override { return true; }

  int32_t SampleIndex() const { return mSampleIndex; }
  void SetSampleIndex(int32_t index) { mSampleIndex = index; }
  TSample* Document() const { return mpDocument.Get(); }
  TPlayerInstrumentSampleGenerator* Generator() const { return mpGenerator; }
  TPlayerSampleSplitMapping& Mapping() const { return *mpMapping; }
  // Null while the sample has no frames.
  TSample::TBuffer* Buffer() const override { return HasSampleData() ? mpBuffer.Get() : nullptr; }
  int32_t FrameCount() const { return mpBuffer ? mpBuffer->FrameCount() : 0; }
  bool HasSampleData() const { return FrameCount() > 0; }
  int32_t SliceCount() const override { return mpSliceMarkers.Count(); }
  // The frame of an existing slice marker; 0 outside the markers.
  uint32_t SlicePosition(int32_t slice) const;
  int64_t SliceFrame(int32_t slice) const override { return SlicePosition(slice); }
  void ReadProperties(TProperties& properties) const override;

  // ---- what the voices read
  int32_t MuteGroup() const { return mMuteGroupIndex.Value(); }
  int32_t NewNoteAction() const { return mNewNoteAction.Value(); }
  bool IsOneShot() const { return mOneShotTrigger.Value(); }
  bool AutoSeeks() const { return mAutoSeek.Value(); }

  TAudioValue<float> mVolume;
  TAudioValue<float> mPanning;
  TAudioValue<char> mTranspose;
  TAudioValue<char> mFinetune;
  TAudioValue<bool> mAutoSeek;
  TAudioValue<bool> mAutoFade;
  TAudioValue<bool> mOneShotTrigger;
  // 0 cut, 1 note-off, 2 none.
  TAudioValue<int> mNewNoteAction;
  TAudioValue<bool> mOversample;
  TPreparedAudioValue<int> mInterpolationMode;
  TAudioValue<bool> mBeatSyncIsActive;
  TAudioValue<short> mBeatSyncLines;
  TList<TPtr<TPlayerSampleSliceMarker>> mpSliceMarkers;
  TAudioValue<bool> mSliced;
  TAudioValue<bool> mSingleSliceTriggerEnabled;
  // 0 off, 1 forward, 2 backward, 3 ping-pong.
  TAudioValue<int> mLoopMode;
  TAudioValue<bool> mLoopRelease;
  TAudioValue<unsigned int> mLoopStart;
  TAudioValue<unsigned int> mLoopEnd;
  bool mIsAlias = false;
  TPtr<TSample::TBuffer> mpBuffer;
  TAudioValue<int> mMuteGroupIndex;
  TAudioValue<int> mModulationSetIndex;
  TAudioValue<int> mDeviceChainIndex;

 private:
  // A playback property whose change re-binds the sample's voices, and
  // whether the change moves their pitch.
  struct TPlaybackLink {
    TObservable* mpSource;
    bool mRepitch;
  };
  std::array<TPlaybackLink, 12> PlaybackLinks();
  // A playback property's copy took its change: the sounding voices of
  // this sample take it too.
  void AudioValuesChanged(TObservable* source) override;
  void BufferChanged(TObservable* sender, TNotificationKind kind);
  void SliceMarkersChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TPlayerSampleSplitMapping> mpMapping;
  TPtr<TSample> mpDocument;
  TMirrorListRoom mSliceRoom{0};
  TPlayerInstrumentSampleGenerator* mpGenerator;
  TPlayerSong* mpSong;
  int32_t mSampleIndex;
};

// The keyzones of an instrument sorted into a note-on and a note-off
// layer, and per note the state of the cycle and random overlap modes.
// Built in the GUI role with its generator, re-sorted in the Audio role;
// a lookup neither allocates nor locks.
class TPlayerSampleSplitMap : public TAudioObject {
 public:
  enum TLayer : int32_t { kNoteOnLayer = 0, kNoteOffLayer = 1 };
  enum TOverlapMode : int32_t { kPlayAll = 0, kCycle = 1, kRandom = 2 };
  static constexpr int32_t kNoteCount = TSampleSplitMapping::kNoteCount;

  // `overlapMode` may be null: play all.
  TPlayerSampleSplitMap(TPlayerInstrumentSampleGenerator* generator,
                        TConstValue<int>* overlapMode);
  ~TPlayerSampleSplitMap() override;
  bool DeleteInGuiThread() const override { return true; }

  int32_t CountMappings(int32_t layer, int32_t note, int32_t velocity) const;
  // The n-th keyzone of the layer that matches, 0-based; null with base
  // note 48 and both flags set when there is none.
  TPlayerSample* FindMapping(int32_t layer, int32_t note, int32_t velocity, int32_t n,
                             int32_t& baseNote, bool& mapKeyToPitch,
                             bool& mapVelocityToVolume) const;
  // The match indices to play: all of them, the next in turn or a random
  // one, by the overlap mode; false when nothing matches.
  bool LayerRangeToPlay(int32_t layer, int32_t note, int32_t velocity, int32_t& first,
                        int32_t& last);
  // Sorts the generator's keyzones into the two layers again.
  void Rebuild();
  // Larger storage for the layers, made in the GUI role; the old storage
  // is handed back in its place (MirrorListChange.h).
  void AdoptRoom(TList<TPlayerSampleSplitMapping*>& noteOn,
                 TList<TPlayerSampleSplitMapping*>& noteOff);

  int32_t LayerCount(int32_t layer) const;
  int32_t OverlapMode() const { return mOverlapMode.Value(); }
  // A note's overlap counter (cycle: the next turn; random: the last
  // pick); 0 outside the notes and layers.
  uint32_t Turn(int32_t layer, int32_t note) const;
  void SetTurn(int32_t layer, int32_t note, uint32_t turn);

 private:
  using TLayerList = TList<TPlayerSampleSplitMapping*>;
  const TLayerList* LayerList(int32_t layer) const;

  // Per note the counter of layer 0, of layer 1, and a spare. Unsigned:
  // a cycle that runs for ever wraps instead of overflowing.
  uint32_t mCounters[kNoteCount][3] = {};
  TAudioValue<int> mOverlapMode;
  TLayerList mNoteOnMappings;
  TLayerList mNoteOffMappings;
  TPlayerInstrumentSampleGenerator* mpGenerator;
};

}  // namespace velmora
