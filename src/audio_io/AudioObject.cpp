#include "audio_io/AudioObject.h"

#include "foundation/memory/Memory.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

TAudioObject::TAudioObject() : TObserver(kThreadRoleAudio) {}

void* TAudioObject::operator new(size_t size) { return MemAlloc("TAudioObject", size); }

void* TAudioObject::operator new(size_t size, std::align_val_t alignment) {
  return MemAllocAligned(size, size_t(alignment), "TAudioObject");
}

void TAudioObject::operator delete(void* block) noexcept { MemFree(block); }

void TAudioObject::operator delete(void* block, std::align_val_t) noexcept { MemFreeAligned(block); }

void TAudioObject::AddAudioValue(TAudioValueBase* value, TObservable* source) {
  bool subscribed = false;
  for (const auto& link : mAudioValues) {
    subscribed = subscribed || link.mSecond == source;
  }
  mAudioValues.Append({value, source});
  // One pair of subscriptions per source: a second one would deliver every
  // change twice. The direct one comes first, so a value is published
  // before the Audio role hears of its change.
  if (!subscribed) {
    source->AddObserver(this, &TAudioObject::SourcePublished, kDeliverDirect);
    source->AddObserver(this, &TAudioObject::SourceChanged);
  }
}

// In the changing thread, under the source's notification lock, which
// keeps the publications of one source apart.
void TAudioObject::SourcePublished(TObservable* source, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // Every copy of the source, not only the first: two copies of one value
  // in one object both stay current.
  for (const auto& link : mAudioValues) {
    if (link.mSecond == source) {
      link.mFirst->Publish(source);
    }
  }
}

// In the Audio role; the source is only compared, never read.
void TAudioObject::SourceChanged(TObservable* source, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  for (const auto& link : mAudioValues) {
    if (link.mSecond == source) {
      link.mFirst->Update();
    }
  }
  AudioValuesChanged(source);
}

}  // namespace velmora
