#pragma once

#include "audio_io/AudioObject.h"
#include "document/observables/Serializable.h"

namespace velmora {

// The audio thread's copy of one observable value, a member of the audio
// object that reads it. The copy is taken when the mirror is made and
// again, in the Audio role, after every change of the source; code on the
// audio thread reads mValue without locks. A mirror made without a source
// keeps the value it was given. Enumerations mirror as their int.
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

  // The source's value now, not one a notification carried: of several
  // queued notices the last value wins.
  void Update(TObservable* source, int kind) override {
    mValue = static_cast<TConstValue<T>*>(static_cast<TSerializable*>(source))->Value();
  }

  const T& Value() const { return mValue; }
  operator const T&() const { return mValue; }

  T mValue;
};

}  // namespace velmora
