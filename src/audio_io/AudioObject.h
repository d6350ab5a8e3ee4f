#pragma once

#include <cstddef>
#include <new>

#include "document/observables/Observable.h"
#include "foundation/memory/List.h"

namespace velmora {

// The untyped base of the audio thread's copies of observable values: the
// audio object that owns a copy calls Update after its source changed, in
// the Audio role.
class TAudioValueBase {
 public:
  virtual ~TAudioValueBase() = default;
  virtual void Update(TObservable* source, int kind) = 0;
};

// The base of the player and of every audio-side object of the engine. It
// observes, in the Audio role, the sources of its audio-value copies and
// keeps each copy current.
class TAudioObject : public TObserver {
 public:
  TAudioObject();

  // Links the copy to its source and subscribes to the source. The copy
  // must live as long as this object.
  void AddAudioValue(TAudioValueBase* value, TObservable* source);

  int AudioValueCount() const { return mAudioValues.Count(); }

  // Objects of this family come from the heap tagged "TAudioObject".
  static void* operator new(size_t size);
  static void* operator new(size_t size, std::align_val_t alignment);
  static void operator delete(void* block) noexcept;
  static void operator delete(void* block, std::align_val_t alignment) noexcept;
  using TReferenceCountable::operator new;
  using TReferenceCountable::operator delete;

 private:
  void SourceChanged(TObservable* source, int kind);

  TList<TPair<TAudioValueBase*, TObservable*>> mAudioValues;
};

}  // namespace velmora
