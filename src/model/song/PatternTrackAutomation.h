#pragma once

#include "document/nodes/DocumentListTemplate.h"
#include "document/nodes/DocumentNode.h"
#include "model/devices/Envelope.h"
#include "document/handles/ScriptingHandles.h"

namespace velmora {

class TFile;
class TFilterDevice;
class TFilterDeviceParameter;
class TPatternTrackAutomation;
class TSongAccess;

// One automated parameter of a track in one pattern: the device by its
// place in the track's chain, the parameter by its index in the device, and
// the curve, timed in 1/256 line over the pattern's lines.
class TPatternTrackEnvelope : public TDocumentNode {
 public:
  TPatternTrackEnvelope();
  // Sets the curve's mode, polarity, value grid and time grid, its length
  // to the lines, and adds the points.
  TPatternTrackEnvelope(int deviceIndex, int parameterIndex, int playMode, int polarity,
                        float valueQuantum, int timeQuantum, const TEnvelopePointList& points,
                        int numberOfLines);
  ~TPatternTrackEnvelope() override;

  int DeviceIndex() const { return mDeviceIndex.Value(); }
  int ParameterIndex() const { return mParameterIndex.Value(); }
  void SetDeviceIndex(int index) { mDeviceIndex = index; }
  void SetParameterIndex(int index) { mParameterIndex = index; }
  TObservableBaseType<int>& DeviceIndexObservable() { return mDeviceIndex; }
  TEnvelope& Envelope() const { return *mpEnvelope; }

  // The cached indices, else the owning automation's.
  int TrackIndex() const;
  int PatternIndex() const;
  void SetTrackIndexCache(int index) { mTrackIndex = index; }
  void SetPatternIndexCache(int index) { mPatternIndex = index; }
  TPatternTrackAutomation* Automation() const;

  // The device and parameter in the song's track chain; null when the song,
  // the track, the device or the parameter does not exist. Without a song,
  // the envelope's own.
  TFilterDevice* ResolvedDevice(const TSongAccess* song) const;
  TFilterDeviceParameter* ResolvedParameter(const TSongAccess* song) const;
  TFilterDevice* ResolvedDevice() const;
  TFilterDeviceParameter* ResolvedParameter() const;

  // The curve's length, not recorded for undo.
  void SetNumberOfLines(int count);

  // The older binary format's envelope chunk. A short chunk throws
  // "Unexpected end of file!".
  void ReadLegacy(TFile& file, int trackIndex, int patternIndex, int numberOfLines);

  // Fires a TPatternTrackEnvelopeContentChangedObservable after each
  // finished change of the curve.
  TObservable& ContentChangedObservable() { return mContentChanged; }
  TScriptingHandle<TPatternTrackEnvelope>& ScriptingHandle() { return mScriptingHandle; }

 private:
  void ReadLegacyOld(TFile& file, int numberOfLines);
  void EnvelopePointsChanged(TObservable* sender, TNotificationKind kind);

  TObservableBaseType<int> mDeviceIndex;
  TObservableBaseType<int> mParameterIndex;
  TPtr<TEnvelope> mpEnvelope;
  int mTrackIndex = -1;
  int mPatternIndex = -1;
  TObservableBang mContentChanged;
  TScriptingHandle<TPatternTrackEnvelope> mScriptingHandle{this};
};

// The curve of an envelope after a change, with where it lives.
class TPatternTrackEnvelopeContentChangedObservable : public TObservableOneShotBang {
 public:
  TPatternTrackEnvelopeContentChangedObservable(int patternIndex, int trackIndex, int deviceIndex,
                                                int parameterIndex, TPatternTrackEnvelope* envelope,
                                                const TPtr<TEnvelopeData>& data);
  ~TPatternTrackEnvelopeContentChangedObservable() override;
  int PatternIndex() const { return mPatternIndex; }
  int TrackIndex() const { return mTrackIndex; }
  int DeviceIndex() const { return mDeviceIndex; }
  int ParameterIndex() const { return mParameterIndex; }
  TPatternTrackEnvelope* Envelope() const { return mEnvelope.Get(); }
  const TPtr<TEnvelopeData>& Data() const { return mpData; }

 private:
  int mPatternIndex;
  int mTrackIndex;
  int mDeviceIndex;
  int mParameterIndex;
  TWeakPtr<TPatternTrackEnvelope> mEnvelope;
  TPtr<TEnvelopeData> mpData;
};

// An envelope that came, went or changed, with the parameter it automates
// (null when it resolves to none).
class TTrackAutomationEventObservable : public TObservableOneShotBang {
 public:
  TTrackAutomationEventObservable(int trackIndex, int patternIndex, TPatternTrackEnvelope* envelope,
                                  TFilterDeviceParameter* parameter);
  ~TTrackAutomationEventObservable() override;
  int TrackIndex() const { return mTrackIndex; }
  int PatternIndex() const { return mPatternIndex; }
  TPatternTrackEnvelope* Envelope() const { return mEnvelope.Get(); }
  TFilterDeviceParameter* Parameter() const { return mpParameter.Get(); }

 private:
  int mTrackIndex;
  int mPatternIndex;
  TWeakPtr<TPatternTrackEnvelope> mEnvelope;
  TPtr<TFilterDeviceParameter> mpParameter;
};

class TTrackAutomationAddedObservable : public TTrackAutomationEventObservable {
  using TTrackAutomationEventObservable::TTrackAutomationEventObservable;
};
class TTrackAutomationRemovedObservable : public TTrackAutomationEventObservable {
  using TTrackAutomationEventObservable::TTrackAutomationEventObservable;
};
class TTrackAutomationChangedObservable : public TTrackAutomationEventObservable {
  using TTrackAutomationEventObservable::TTrackAutomationEventObservable;
};

// The automation envelopes of one track in one pattern, in the order they
// were added. They follow the device edits of the track's chain and the
// pattern's length. GUI role.
class TPatternTrackAutomation : public TDocumentNode {
 public:
  TPatternTrackAutomation();
  ~TPatternTrackAutomation() override;

  // ---- envelopes

  int EnvelopeCount() const { return mpEnvelopes->NodeCount(); }
  TPatternTrackEnvelope* Envelope(int index) const { return mpEnvelopes->At(index); }
  bool HasEnvelopes() const { return EnvelopeCount() > 0; }
  TObservable& EnvelopeRemovedObservable() { return mpEnvelopes->RemovedObservable(); }
  // The first envelope of the device and parameter; the count when none.
  int FindEnvelopeIndex(int deviceIndex, int parameterIndex) const;
  bool HasEnvelope(int deviceIndex, int parameterIndex) const;
  TPatternTrackEnvelope* FindEnvelope(int deviceIndex, int parameterIndex) const;
  // An undoable removal; null when there is none.
  TPtr<TPatternTrackEnvelope> RemoveEnvelope(int deviceIndex, int parameterIndex);
  // By the parameter's device's place in its chain and its index.
  bool HasEnvelopeForParameter(const TFilterDeviceParameter* parameter) const;
  TPatternTrackEnvelope* EnvelopeForParameter(const TFilterDeviceParameter* parameter) const;

  // ---- edits (undoable)

  // A "Points" envelope with the settings and points over this
  // automation's lines, added.
  TPatternTrackEnvelope* CreateEnvelope(int deviceIndex, int parameterIndex, int polarity,
                                        float valueQuantum, int timeQuantum,
                                        const TEnvelopePointList& points);
  // The same with the parameter's polarity, value step and envelope
  // resolution.
  TPatternTrackEnvelope* CreateEnvelopeFor(int deviceIndex, int parameterIndex,
                                           const TFilterDeviceParameter& parameter,
                                           const TEnvelopePointList& points);
  void AddEnvelope(TPatternTrackEnvelope* envelope);
  void DeleteAllEnvelopes();
  void Clear() { DeleteAllEnvelopes(); }
  // Each envelope of the other track lands on the device of this track's
  // chain that matches the source device: at the same place with the same
  // display name, else the first of that display name, else of that type;
  // without one it is not copied.
  void CopyEnvelopesFrom(const TPatternTrackAutomation& other);
  void PasteEnvelopesAt(const TPatternTrackAutomation& other, int line);
  void CopyEnvelope(const TPatternTrackEnvelope& source);
  void PasteEnvelope(const TPatternTrackEnvelope& source, int line);

  // ---- the track chain's device edits
  void DeviceInserted(int index);
  void DeviceRemoved(int index);
  void DevicesSwapped(int a, int b);

  // ---- place and length, from the owning pattern track
  int PatternIndex() const { return mPatternIndex; }
  int TrackIndex() const { return mTrackIndex; }
  int NumberOfLines() const { return mNumberOfLines; }
  void SetPatternIndexCache(int index, bool fixed);
  void SetTrackIndexCache(int index, bool fixed);
  // Every envelope's length follows, not recorded for undo.
  void SetNumberOfLines(int count);

  // The older binary format's automation chunk. Only envelopes that resolve
  // stay; a short chunk throws "Unexpected end of file!" and changes
  // nothing.
  void ReadLegacy(TFile& file, int trackIndex, int patternIndex, int numberOfLines);

  // ---- events: TTrackAutomationAddedObservable and the others, before and
  // after the change
  TObservable& AddedObservable() { return mAdded; }
  TObservable& RemovedObservable() { return mRemoved; }
  TObservable& ChangedObservable() { return mChanged; }

 private:
  // The device of this track's chain a source envelope's device stands for;
  // -1 when there is none.
  int MatchingDeviceIndex(const TPatternTrackEnvelope& source, bool& samePlace) const;
  // The target envelope for a copy or paste, made when needed; null when
  // nothing matches.
  TPatternTrackEnvelope* TargetEnvelope(const TPatternTrackEnvelope& source, bool replace);
  TFilterDeviceParameter* ParameterOf(TPatternTrackEnvelope* envelope) const;
  template <typename TEvent>
  void Fire(TObservable& bang, TNotificationKind kind, TPatternTrackEnvelope* envelope);

  void EnvelopeAdded(TObservable* sender, TNotificationKind kind);
  void EnvelopeRemoved(TObservable* sender, TNotificationKind kind);
  void EnvelopeContentChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TDocumentList<TPatternTrackEnvelope>> mpEnvelopes;
  int mPatternIndex = -1;
  int mTrackIndex = -1;
  int mNumberOfLines = 0;
  bool mIndexFixed = false;
  TObservableBang mAdded;
  TObservableBang mRemoved;
  TObservableBang mChanged;
};

}  // namespace velmora
