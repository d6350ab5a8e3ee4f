#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "audio_io/AudioObject.h"
#include "document/observables/Serializable.h"

namespace velmora {

// The audio thread's copy of one observable value, a member of the audio
// object that reads it. The copy is taken when the mirror is made; after
// every change the changing thread publishes the new value, and the Audio
// role takes it over, so the audio thread never reads the source, which
// other threads write. Code on the audio thread reads mValue without locks.
// A mirror made without a source keeps the value it was given.
// Enumerations mirror as their int.
template <typename T>
class TAudioValue : public TAudioValueBase {
 public:
  TAudioValue(TAudioObject* owner, TConstValue<T>* source, const T& withoutSource = T())
      : mValue(source ? source->Value() : withoutSource) {
    if (source) {
      owner->AddAudioValue(this, source);
      mValue = source->Value();
    }
  }
  TAudioValue(const TAudioValue&) = delete;
  TAudioValue& operator=(const TAudioValue&) = delete;

  // One slot of three is the writer's, one the reader's and one waits
  // between them: publishing fills the writer's slot and swaps it in as the
  // fresh one, so neither side waits and of several publications the last
  // one wins.
  void Publish(TObservable* source) override {
    mSlots[mWriteSlot] = SourceValue(source);
    mWriteSlot =
        mWaiting.exchange(uint8_t(mWriteSlot | kFresh), std::memory_order_acq_rel) & kSlotMask;
  }

  void Update() override {
    if (mWaiting.load(std::memory_order_relaxed) & kFresh) {
      mReadSlot = mWaiting.exchange(mReadSlot, std::memory_order_acq_rel) & kSlotMask;
      mValue = mSlots[mReadSlot];
    }
  }

  const T& Value() const { return mValue; }
  operator const T&() const { return mValue; }

  T mValue;

 protected:
  // Some sources (a parameter's audio value) are written by the audio
  // thread while other threads publish them: numbers are read atomically.
  static T SourceValue(TObservable* source) {
    const T& value = static_cast<TConstValue<T>*>(static_cast<TSerializable*>(source))->Value();
    if constexpr (std::is_arithmetic_v<T>) {
      return std::atomic_ref<T>(const_cast<T&>(value)).load(std::memory_order_relaxed);
    } else {
      return value;
    }
  }

 private:
  static constexpr uint8_t kSlotMask = 3;
  static constexpr uint8_t kFresh = 4;

  T mSlots[3]{};
  uint8_t mWriteSlot = 0;
  uint8_t mReadSlot = 1;
  std::atomic<uint8_t> mWaiting{2};
};

// A copy whose values need something made ready before the audio thread
// may act on them, such as tables it must not build itself: `prepare` runs
// for the value the copy starts with and, in the changing thread, for each
// new value before it is published.
template <typename T>
class TPreparedAudioValue : public TAudioValue<T> {
 public:
  using TPrepare = void (*)(const T& value);
  // What one object readies: `prepare` gets it back as `context`. It runs
  // for changes only, since the copy may be built before the rest of the
  // object: the object readies the value it starts with itself.
  using TPrepareFor = void (*)(void* context, const T& value);
  TPreparedAudioValue(TAudioObject* owner, TConstValue<T>* source, TPrepare prepare,
                      const T& withoutSource = T())
      : TAudioValue<T>(owner, source, withoutSource), mPrepare(prepare) {
    Prepare(this->mValue);
  }
  TPreparedAudioValue(TAudioObject* owner, TConstValue<T>* source, TPrepareFor prepare,
                      void* context, const T& withoutSource = T())
      : TAudioValue<T>(owner, source, withoutSource), mPrepareFor(prepare), mpContext(context) {}

  void Publish(TObservable* source) override {
    Prepare(TAudioValue<T>::SourceValue(source));
    TAudioValue<T>::Publish(source);
  }

 private:
  void Prepare(const T& value) const {
    if (mPrepare) {
      mPrepare(value);
    } else {
      mPrepareFor(mpContext, value);
    }
  }

  TPrepare mPrepare = nullptr;
  TPrepareFor mPrepareFor = nullptr;
  void* mpContext = nullptr;
};

}  // namespace velmora
