#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/memory/Array.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TMetaDevice;

// The audio side every linked meta device builds on. It mirrors each link
// of the model for the audio thread, resolves a link to a device and
// parameter of the player's chains, writes values there by the route the
// engine's phase asks for, and tells the planner which tracks it writes to.
class TMetaDspDevice : public TDspDevice {
 public:
  // One link as the audio thread reads it; indices are -1 for none, the
  // track -1 the device's own chain.
  struct TDestLink {
    int32_t mDestTrack = -1;
    int32_t mDestEffect = -1;
    int32_t mDestParameter = -1;
    float mDestMin = 0.0f;
    float mDestMax = 1.0f;
    int32_t mDestScaling = 2;
    float mCurveExponent = -1.0f;
    // Changes of the link in progress plus writes in progress: while not
    // 0 no value is written.
    std::atomic<int64_t> mBusyCount{0};
  };

  TMetaDspDevice(TMetaDevice* device, int32_t gateMode);
  ~TMetaDspDevice() override;

  // The exponent of a scaling's output curve; -1 marks the linear one.
  static float CurveExponentOf(int32_t scaling);

  // Writes a normalised value into the link's destination parameter. The
  // delay, in frames, is the change delay of the device's own chain (its
  // event offset); a link without a valid destination is ignored.
  void SetDestinationValue(float value, int32_t delayFrames, int32_t link);
  // Sends the input through the link's curve and range at the chain's
  // change delay, while the device is effectively active; the value sent,
  // or -1 for none.
  float SendLinkValue(float input, int32_t link);
  // A normalised value into the device's parameter at the frame of its
  // block, or at the next line start for the song's timing.
  void WriteAtFrame(TDspDevice* device, int32_t parameter, float value, int32_t frames);
  // The song's tempo and timing change only where a line starts.
  static bool ChangesAtLineStart(const TDspDevice* device, const TFilterDeviceParameter* parameter);
  // The change delay of the chain that holds the device, 0 in none.
  int32_t ChainChangeDelay() const;

  int32_t LinkCount() const { return mLinks.Size(); }
  const TDestLink& Link(int32_t index) const { return mLinks[index]; }
  TPlayerDspDeviceChain* DestinationChain(int32_t link) const;
  TDspDevice* DestinationDspDevice(int32_t link) const;
  bool DestinationsMustFollow() const;
  // The track, effect or parameter selector of one of the device's links.
  bool IsLinkParameter(const TFilterDeviceParameter* parameter) const;
  TMetaDevice* MetaModel() const { return mpMetaModel; }

  // ---- the device
  TObservable* LinksObservable() override { return &mDestinationsChanged; }
  void CollectDestinationDevices(TStackList<TDspDevice*>& devices,
                                 TStackList<int32_t>& tracks) override;
  bool IsMetaDevice() const override { return true; }

  // ---- hooks: the user changed a link. Each one defaults to LinkChanged,
  // which is all that most devices need to know.
  virtual void LinkChanged(int32_t link) {}
  virtual void DestTrackChanged(int32_t link) { LinkChanged(link); }
  virtual void DestEffectChanged(int32_t link) { LinkChanged(link); }
  virtual void DestParameterChanged(int32_t link) { LinkChanged(link); }
  virtual void DestMinChanged(int32_t link) { LinkChanged(link); }
  virtual void DestMaxChanged(int32_t link) { LinkChanged(link); }
  virtual void DestScalingChanged(int32_t link) { LinkChanged(link); }

 private:
  void OnLinkBusyChanged(TObservable* sender, TNotificationKind kind);
  void OnLinkParameterChanged(TObservable* sender, TNotificationKind kind);
  // The own chain's index among its kind (tracks or an instrument's effect
  // chains); -1 inside a container device or in none.
  int32_t OwnChainIndex() const;

  TMetaDevice* mpMetaModel;
  TArray<TDestLink> mLinks;
  TObservableBang mDestinationsChanged;
};

// One delayed parameter write of a meta device. It runs only while its
// destination still sits in a chain.
class TMetaDeviceAudioTimeAutomationCommand : public TCommand {
 public:
  TMetaDeviceAudioTimeAutomationCommand(TDspDevice* device, int32_t parameter, float value)
      : mpDspDevice(device), mParameter(parameter), mValue(value) {}
  void Execute() override;

 private:
  TPtr<TDspDevice> mpDspDevice;
  int32_t mParameter;
  float mValue;
};

// A meta device's output for a normalised input: the link's curve over its
// range (a minimum above the maximum runs downwards), in 0 .. 1; anything
// not a number gives 0.
float MapLinkOutput(float input, const TMetaDspDevice::TDestLink& link);

}  // namespace velmora
