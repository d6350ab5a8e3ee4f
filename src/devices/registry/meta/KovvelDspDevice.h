#pragma once

#include "devices/registry/meta/KovvelDevice.h"
#include "foundation/threads/AudioHandover.h"
#include "player/engine/AudioValue.h"
#include "player/engine/devices/PlayerDspDeviceChain.h"

namespace velmora {

// The Kovvel's audio side: it runs its inner chain in place on its own
// audio, hands the engine's events on to the inner devices, reports their
// latency, routing and destinations as its own, and writes the macros'
// values into the mapped inner parameters.
class TKovvelDspDevice : public TDspDevice {
 public:
  // One mapping as the audio thread reads it; a change marks it to be
  // sent at the next tick.
  class TPlayerMapping : public TAudioObject {
   public:
    explicit TPlayerMapping(TKovvelParameterMapping* mapping);
    ~TPlayerMapping() override;

    TKovvelParameterMapping* Model() const { return mpModel.Get(); }

    int32_t mDestDevice = -1;
    int32_t mDestParameter = -1;
    float mMin = 0.0f;
    float mMax = 1.0f;
    int32_t mScaling = 2;
    bool mDirty = true;

   private:
    void OnMemberChanged(TObservable* sender, TNotificationKind kind);

    TPtr<TKovvelParameterMapping> mpModel;
  };

  // One macro's value and mappings.
  class TPlayerMacro : public TAudioObject {
   public:
    TPlayerMacro(TKovvelDspDevice* owner, TKovvelMacroParameter* macro);
    ~TPlayerMacro() override;

    void SendAll();
    void SendChanged();
    void SendMapping(int32_t index);

    float Value() const { return mValue; }
    int32_t MappingCount() const { return Mappings().Count(); }
    TPlayerMapping& Mapping(int32_t index) const { return *Mappings()[index]; }

   private:
    void OnValueChanged(TObservable* sender, TNotificationKind kind);
    void OnMappingInsertedDirect(TObservable* sender, TNotificationKind kind);
    void OnMappingInserted(TObservable* sender, TNotificationKind kind);
    void OnMappingRemoved(TObservable* sender, TNotificationKind kind);

    // The Audio role's list of mirrors. When inserts would outgrow it, the
    // changing thread hands over a bigger one.
    struct TMappingList : public TReferenceCountable {
      TList<TPtr<TPlayerMapping>> mItems;
    };
    TList<TPtr<TPlayerMapping>>& Mappings() const { return mpMappings->mItems; }
    void TakeBiggerList();

    TKovvelDspDevice* mpOwner;
    TPtr<TKovvelMacroParameter> mpMacro;
    float mValue = 0.0f;
    TPtr<TMappingList> mpMappings;
    // Room of the newest list made; the changing thread's.
    int32_t mGivenRoom = 0;
    // Mirrors and lists the changing thread built for the Audio role.
    TAudioHandover<TPlayerMapping> mBuiltMappings{256};
    TAudioHandover<TMappingList> mBiggerLists{16};
  };

  explicit TKovvelDspDevice(TKovvelDevice* device);
  ~TKovvelDspDevice() override;

  TPlayerDspDeviceChain* InnerChain() const { return mpInnerChain.Get(); }
  TPlayerMacro& Macro(int32_t index) const { return *mPlayerMacros[index]; }
  void UpdateInnerTimeOffsets();

  // ---- the device
  int32_t DependencyCount() const override;
  bool OwnsParameterObserver(const TObserver* observer) const override;
  TObservable* SendRoutingObservable() override { return &mRoutingChanged; }
  void CollectSendTargets(TList<int32_t>& tracks) override;
  TObservable* LinksObservable() override { return &mDestinationsChanged; }
  void CollectDestinationDevices(TStackList<TDspDevice*>& devices,
                                 TStackList<int32_t>& tracks) override;
  void Process(float* left, float* right, int32_t frames) override;
  void ProcessBypassed(float* left, float* right, int32_t frames) override;
  void ProcessIdle(float* left, float* right, int32_t frames) override;
  int32_t Latency() const override;
  bool WantsBypassedProcessing() const override { return true; }
  void BlockSizeChanged(int32_t frames) override;
  void SampleRateChanged(int32_t rate) override;
  void TempoChanged(double bpm) override;
  void TimingChanged(int32_t linesPerBeat, int32_t ticksPerLine) override;
  void TimeOffsetChanged(int32_t offset) override { UpdateInnerTimeOffsets(); }
  bool Resumed() override;
  void Stopped() override;
  void ActiveChanged() override;
  void Detached() override;
  void LineStarted() override;
  void TickStarted() override;
  void PlaybackStarted(double position) override;
  void PlaybackStopped() override;
  void PositionChanged(double position) override;
  void NoteOn(int32_t instrument, int32_t note, int32_t velocity, int32_t delay) override;
  void NoteOff(int32_t instrument, int32_t velocity, int32_t delay) override;
  void ChainAttached(TPlayerDspDeviceChain* chain) override;

 private:
  template <typename TFunction>
  void ForEachInner(TFunction function) const {
    if (mpInnerChain) {
      mpInnerChain->ForEachDevice(function);
    }
  }
  void BroadcastInner(TDeviceBroadcast::TEvent event, double position = 0.0);
  void RegisterInnerDevice(TFilterDevice* device);
  void UnregisterInnerDevice(TFilterDevice* device);
  void WatchInner(TDspDevice* device, bool watch);
  void InnerDevicesChanged();
  void OnInnerDeviceInserted(TObservable* sender, TNotificationKind kind);
  void OnInnerDeviceRemoved(TObservable* sender, TNotificationKind kind);
  void OnInnerOrderChanged(TObservable* sender, TNotificationKind kind);
  void OnInnerRoutingChanged(TObservable* sender, TNotificationKind kind);
  void OnInnerLinksChanged(TObservable* sender, TNotificationKind kind);
  void OnInnerLatencyChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TKovvelDevice> mpKovvel;
  TList<TPair<TPtr<TFilterDevice>, TPtr<TDspDevice>>> mInnerDevices;
  TObservableBang mRoutingChanged;
  TObservableBang mDestinationsChanged;
  TPtr<TPlayerMacro> mPlayerMacros[TKovvelDevice::kMacroCount];
  TPtr<TPlayerDspDeviceChain> mpInnerChain;
  TAudioValue<bool> mDelayCompensation;
};

}  // namespace velmora
