#pragma once

#include <atomic>
#include <cstdint>

#include "document/observables/Observable.h"
#include "document/xml/DocumentByteBag.h"
#include "dsp/library/DelayLines.h"
#include "foundation/text/ValueConverter.h"
#include "model/devices/FilterDevice.h"

namespace velmora {

// "Resample" as the factor the impulse's length is stretched by: 0.5x at 0,
// 1x in the middle, 2x at 1, on a curve that puts 1x at 0.5.
class TConvolverResampleValueConverter : public TValueConverter<float> {
 public:
  TConvolverResampleValueConverter();

  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;
};

// "Convolver": convolves with an impulse loaded from a sample file. The
// impulse's samples live in the document, so a song sounds the same without
// the file; each new impulse goes to the audio side through a one-shot
// notification.
class TConvolverDevice : public TEffectDevice {
 public:
  // An impulse of one or two channels, never changed once made, shared by
  // the model, the audio side and the preparation thread.
  class TImpulseBuffer : public TReferenceCountable {
   public:
    // No left data: an empty impulse. Without memory for the copies, an
    // empty impulse too (logged).
    TImpulseBuffer(const float* left, const float* right, int32_t frames, int32_t sampleRate);

    int32_t Frames() const { return mChannelCount > 0 ? mLeft.Size() : 0; }
    int32_t ChannelCount() const { return mChannelCount; }
    int32_t SampleRate() const { return mSampleRate; }
    const float* Left() const { return mLeft.Data(); }
    // Null for one channel.
    const float* Right() const { return mChannelCount > 1 ? mRight.Data() : nullptr; }

   private:
    TAlignedFloatArray mLeft;
    TAlignedFloatArray mRight;
    int32_t mSampleRate;
    int32_t mChannelCount = 0;
  };

  // The one-shot event each new impulse is published with.
  class TImpulseBufferChangedObservable : public TObservableOneShotBang {
   public:
    explicit TImpulseBufferChangedObservable(TImpulseBuffer* impulse = nullptr)
        : mpImpulse(impulse) {}
    const TPtr<TImpulseBuffer>& Impulse() const { return mpImpulse; }

   private:
    TPtr<TImpulseBuffer> mpImpulse;
  };

  TConvolverDevice();
  ~TConvolverDevice() override;

  static TString ClassDisplayName();

  // Reads a sample file into the document and publishes it. False, with an
  // error shown and nothing changed, when it is no readable audio file.
  bool LoadImpulseFromFile(const TString& path);
  void ClearImpulse();
  const TPtr<TImpulseBuffer>& Impulse() const { return mpImpulse; }
  TObservable& ImpulseChangedObservable() { return mImpulseChanged; }

  // Raised by the audio side per preparation it posts, lowered when one ends.
  bool IsImpulseLoading() const { return mLoadingCount.load() != 0; }
  void SetImpulseLoading(bool loading);

  // Stereo on, no impulse.
  void ResetOptions() override;
  // Takes the impulse the document carried, or drops the one held.
  void LoadingEnds(bool success) override;

  TPtr<TFilterDeviceParameter> mpGain;
  // The impulse's first half, from its start.
  TPtr<TFilterDeviceParameter> mpStart;
  TPtr<TFilterDeviceParameter> mpLength;
  TPtr<TFilterDeviceParameter> mpResample;
  TPtr<TFilterDeviceParameter> mpPreDelay;
  TPtr<TFilterDeviceParameter> mpColor;
  TPtr<TFilterDeviceParameter> mpDry;
  TPtr<TFilterDeviceParameter> mpWet;
  // Off: both channels convolve the left input with the left impulse.
  TObservableBaseType<bool> mStereo;
  // 32-bit little-endian floats per frame, already scaled.
  TPtr<TDocumentByteBag> mpImpulseDataLeft;
  // Empty for a mono impulse.
  TPtr<TDocumentByteBag> mpImpulseDataRight;
  TObservableBaseType<int> mImpulseDataSampleRate;
  TObservableBaseType<TString> mSampleName;
  TObservableBaseType<TString> mSampleDirectoryPath;

 private:
  // Makes the impulse current and hands it to the audio side.
  void Publish(TImpulseBuffer* impulse);
  // The impulse the bags hold: frames are the left bag's whole floats, a
  // right bag of another size is left out.
  TImpulseBuffer* ImpulseFromBags() const;

  TPtr<TImpulseBuffer> mpImpulse;
  TImpulseBufferChangedObservable mImpulseChanged;
  std::atomic<int64_t> mLoadingCount{0};
};

}  // namespace velmora
