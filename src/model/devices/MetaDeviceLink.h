#pragma once

#include <atomic>

#include "dsp/library/AudioTypes.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

class TFilterDevice;
class TFilterDeviceContainer;
class TMetaDevice;

// The value names of the output curves: "Log Fast" .. "Exp Fast".
struct TSignalScalingNames {
  static void Names(TList<TString>& names);
};
using TObservableSignalScaling = TObservableEnum<TAudioTypes::TSignalScaling, TSignalScalingNames>;

// One output of a meta device: three index parameters name the
// destination (a chain, a device in it, a parameter of that device),
// Min and Max map the meta device's output 0 .. 1 onto the destination's
// range, and Scaling shapes the curve between. The link resolves its
// indices to the destination and shows Min and Max in the destination's
// units. Its owner keeps the indices pointing at the same destination
// while chains and devices move.
class TMetaDeviceLink : public TGuiObject {
 public:
  // With one link the parameters are named "Dest. Track" ..., else "Out"
  // and the link's number: "Out2 Track" ...
  TMetaDeviceLink(TMetaDevice* owner, int index, bool single);
  ~TMetaDeviceLink() override;

  int Index() const { return mIndex; }

  // ---- the destination

  // Track -1 (or the owner outside a usable chain): the owner's own chain.
  TFilterDeviceContainer* DestinationChain() const;
  TFilterDevice* DestinationDevice() const;
  TFilterDeviceParameter* DestinationParameter() const;
  // Points the link at the parameter: Parameter -1 first, then Track,
  // Effect and Parameter. A parameter the owner can't reach clears all
  // three.
  void SetDestination(TFilterDeviceParameter* parameter);
  // Track, Effect and Parameter of the other link (Parameter -1 first);
  // Min, Max and Scaling stay.
  void CopyDestinationFrom(const TMetaDeviceLink& other);
  // Parameter := -1, then Track, Effect and Parameter := the values.
  void SetIndices(float track, float effect, float parameter);
  // Parameter, Effect and Track := -1, in that order.
  void ClearDestination();
  // The destination parameter's display name, or "None".
  TString DestinationDescription() const;

  // Watches the destination parameter's name from now on.
  void ResolveDestination();
  void DetachDestination();
  // Min and Max show the destination's values, or percent without one
  // (and when the link points at its own Min or Max).
  void UpdateRangeConverters();

  // ---- parameters and events

  TFilterDeviceParameter& TrackParameter() const { return *mpTrack; }
  TFilterDeviceParameter& EffectParameter() const { return *mpEffect; }
  TFilterDeviceParameter& ParameterParameter() const { return *mpParameter; }
  TFilterDeviceParameter& MinParameter() const { return *mpMin; }
  TFilterDeviceParameter& MaxParameter() const { return *mpMax; }
  TObservableSignalScaling& ScalingObservable() { return mScaling; }
  // Fired before and after the owner moves the indices; the audio side
  // watches it.
  TObservable& DestinationChangedBang() { return mDestinationChanged; }
  TObservable& RangeConvertersChangedBang() { return mRangeConvertersChanged; }
  // The parameter watched since the last resolve, or null.
  TFilterDeviceParameter* WatchedDestination() const { return mDestinationParameter.Get(); }

  // ---- levels: the last output (0 .. 1) the audio side applied, before
  // and after mapping. The Audio role writes them, views read them; both
  // fall to 0 whenever the destination changes.

  float InputLevel() const { return mInputLevel.load(std::memory_order_relaxed); }
  float OutputLevel() const { return mOutputLevel.load(std::memory_order_relaxed); }
  void SetInputLevel(float level) { mInputLevel.store(level, std::memory_order_relaxed); }
  void SetOutputLevel(float level) { mOutputLevel.store(level, std::memory_order_relaxed); }
  void ResetLevels();

 private:
  void IndexChanged(TObservable* sender, TNotificationKind kind);
  void DestinationNameChanged(TObservable* sender, TNotificationKind kind);
  // The index of the chain holding the destination chain among its kind.
  int DestinationChainIndex(const TFilterDeviceContainer* chain) const;

  const int mIndex;
  TObservableBang mDestinationChanged;
  TPtr<TFilterDeviceParameter> mpTrack;
  TPtr<TFilterDeviceParameter> mpEffect;
  TPtr<TFilterDeviceParameter> mpParameter;
  TPtr<TFilterDeviceParameter> mpMin;
  TPtr<TFilterDeviceParameter> mpMax;
  TObservableSignalScaling mScaling;
  TObservableBang mRangeConvertersChanged;
  TPtr<TValueConverterProxy<float>> mpMinConverter;
  TPtr<TValueConverterProxy<float>> mpMaxConverter;
  TWeakPtr<TFilterDeviceParameter> mDestinationParameter;
  TWeakPtr<TMetaDevice> mOwner;
  std::atomic<float> mInputLevel{0.0f};
  std::atomic<float> mOutputLevel{0.0f};
};

}  // namespace velmora
