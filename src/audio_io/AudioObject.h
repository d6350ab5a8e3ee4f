#pragma once

#include <cstddef>
#include <new>

#include "document/observables/Observable.h"
#include "foundation/memory/List.h"

namespace velmora {

// The untyped base of the audio thread's copies of observable values. The
// audio object that owns a copy has it publish the source's new value in
// the thread that changed the source, right after the change, and has it
// take the published value over in the Audio role.
class TAudioValueBase {
 public:
  virtual ~TAudioValueBase() = default;
  // In the changing thread: copies the source's value.
  virtual void Publish(TObservable* source) = 0;
  // In the Audio role: takes the latest published value, if a new one
  // came; never reads the source.
  virtual void Update() = 0;
};

// The base of the player and of every audio-side object of the engine. It
// observes the sources of its audio-value copies, in the changing thread to
// publish a change and in the Audio role to take it over, and keeps each
// copy current; an object that acts on a change does so in
// AudioValuesChanged, not through subscriptions of its own.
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

 protected:
  // In the Audio role, once the copies of the source took its new value:
  // what the object does about the change besides.
  virtual void AudioValuesChanged(TObservable* source) {}

 private:
  void SourcePublished(TObservable* source, TNotificationKind kind);
  void SourceChanged(TObservable* source, TNotificationKind kind);

  TList<TPair<TAudioValueBase*, TObservable*>> mAudioValues;
};

}  // namespace velmora
