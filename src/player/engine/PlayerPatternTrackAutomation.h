#pragma once

#include <cstdint>

#include "audio_io/AudioObject.h"
#include "foundation/memory/List.h"
#include "model/devices/Envelope.h"
#include "model/song/PatternTrackAutomationCache.h"

namespace velmora {

class TDspDevice;
class TFilterDeviceParameter;
class TPatternTrackAutomation;
class TPlayerPatternTrack;
class TPlayerSong;

// One envelope of a track in one pattern as the audio thread plays it: the
// device by its place in the track's chain, the parameter by its index in
// that device, and a snapshot of the curve (positions in 1/256 line).
class TPlayerPatternTrackEnvelope : public TReferenceCountable {
 public:
  TPlayerPatternTrackEnvelope(TPlayerSong* song, const TPtr<TEnvelopeData>& data,
                              int32_t deviceIndex, int32_t parameterIndex, int32_t patternIndex,
                              int32_t trackIndex);
  ~TPlayerPatternTrackEnvelope() override;

  // Takes the snapshot; the one it held comes back in `data`, so that it
  // dies where the caller lets it go.
  void SetData(TPtr<TEnvelopeData>& data);

  int32_t DeviceIndex() const { return mDeviceIndex; }
  int32_t ParameterIndex() const { return mParameterIndex; }
  void SetDeviceIndex(int32_t index) { mDeviceIndex = index; }
  void SetPatternIndex(int32_t index) { mPatternIndex = index; }
  void SetTrackIndex(int32_t index) { mTrackIndex = index; }
  int32_t PlayMode() const { return mpData ? mpData->PlayMode() : TEnvelope::kLinear; }
  const TEnvelopePointList& Points() const;
  int32_t Length() const { return mpData ? mpData->Length() : 0; }
  float ValueQuantum() const { return mpData ? mpData->ValueQuantum() : 0.0f; }

  // -1 where there is no value: the parameter is then left alone.
  float ValueAtPosition(int32_t position, float fraction) const;
  // The device and parameter in the player track's chain; null when an
  // index is negative or out of range.
  TDspDevice* Device() const;
  TFilterDeviceParameter* Parameter() const;
  static float ToEnvelopePosition(double lines) { return float(lines * 256.0); }

 private:
  int32_t mDeviceIndex;
  int32_t mParameterIndex;
  TPtr<TEnvelopeData> mpData;
  int32_t mPatternIndex;
  int32_t mTrackIndex;
  TPlayerSong* mpSong;
};

// The envelopes of a track in one pattern, in the document's order. The
// document's edits are mirrored whole: the new list is built in the
// changing thread and swapped in by the Audio role, so that the audio
// thread never allocates for it.
class TPlayerPatternTrackAutomation : public TAudioObject {
 public:
  TPlayerPatternTrackAutomation(TPlayerSong* song, TPatternTrackAutomation* document);
  ~TPlayerPatternTrackAutomation() override;

  int32_t PatternIndex() const { return mPatternIndex; }
  int32_t TrackIndex() const { return mTrackIndex; }
  int32_t EnvelopeCount() const { return mEnvelopes.Count(); }
  TPlayerPatternTrackEnvelope* Envelope(int32_t index) const { return mEnvelopes[index].Get(); }
  // The first envelope that drives the parameter; null when none.
  TPlayerPatternTrackEnvelope* FindEnvelope(const TFilterDeviceParameter* parameter) const;
  TPlayerPatternTrackEnvelope* FindEnvelope(int32_t deviceIndex, int32_t parameterIndex) const;

  void SetTrackIndex(int32_t index);
  void SetPatternIndex(int32_t index);
  // The track chain's device edits, in every pattern.
  void DeviceInserted(int32_t index);
  void DeviceRemoved(int32_t index);
  void DevicesSwapped(int32_t a, int32_t b);

 private:
  using TEnvelopeList = TList<TPtr<TPlayerPatternTrackEnvelope>>;
  // Changing thread: a mirror of every document envelope.
  void BuildEnvelopes(TEnvelopeList& envelopes) const;
  void OnDocumentChanged(TObservable* sender, TNotificationKind kind);
  // The engine hears of every envelope that came, went or changed.
  void TellEngine(const TEnvelopeList& envelopes) const;

  int32_t mPatternIndex = -1;
  int32_t mTrackIndex = -1;
  TEnvelopeList mEnvelopes;
  TPtr<TPatternTrackAutomation> mpDocument;
  TPlayerSong* mpSong;
};

// The command cache of a player pattern track: the document's rules, read
// from the player's lines and envelopes.
class TPlayerPatternTrackAutomationCache : public TPatternTrackAutomationCache {
 public:
  TPlayerPatternTrackAutomationCache(TPlayerSong* song, TPlayerPatternTrack* track);
  ~TPlayerPatternTrackAutomationCache() override;

  int NumberOfLines() const override;
  void CommandRange(TPatternLineCharPair& lowest, TPatternLineCharPair& highest) const override;
  TEvent FindCommand(TPatternLineCharPair code, int from, int to, bool backwards) const override;
  TEvent FindCommandInColumn(TPatternLineCharPair code, int column, int from, int to,
                             bool backwards) const override;
  float AutomationValue(int time, int deviceIndex, int parameterIndex) const override;
  void CommandChanged(TPatternLineCharPair /*code*/) override {}

 private:
  // The track whose lines are read (through an alias); null for none.
  const TPlayerPatternTrack* LinesTrack() const;
  // The command of a searched column, "00" where there is none to read.
  TPatternLineCharPair SearchedCommand(const TPlayerPatternTrack& lines, int line,
                                       int column) const;
  bool IsValid(TPatternLineCharPair code, int value) const;
  template <typename TVisit>
  TEvent Search(int from, int to, bool backwards, TVisit visit) const;

  TPlayerPatternTrack* mpTrack;
  TPlayerSong* mpSong;
};

}  // namespace velmora
