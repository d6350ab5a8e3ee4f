#pragma once

#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/threads/InstanceGlobals.h"

namespace velmora {

// What an event carries, so that listeners can tell keys and mouse actions
// from the rest without a type test. The values are bits of a listener's
// kind mask.
enum TApplicationEventKind : int32_t {
  kKeyboardEventKind = 1,
  kMouseEventKind = 2,
  kOtherEventKind = 4,
};

// Something that happened to the GUI as a whole. Counted: the queue holds
// it while it delivers or keeps it; it dies in the GUI role. It remembers
// the instance whose thread made it (-1 when none).
class TApplicationEvent : public TReferenceCountable, public TGlobalStorageAware {
 public:
  explicit TApplicationEvent(TApplicationEventKind kind = kOtherEventKind) : mKind(kind) {}
  ~TApplicationEvent() override;

  TApplicationEventKind Kind() const { return mKind; }

 private:
  TApplicationEventKind mKind;
};

// The events without data. Frame events and idle ticks come from the frame
// loops, the document events from the application, the rest from the
// platform layer, the clipboard and the graph port.
class TBeginOfNewFrameEvent : public TApplicationEvent {};
class TEndOfFrameEvent : public TApplicationEvent {};
class TGuiIdleEvent : public TApplicationEvent {};
class TAppCreatedNewDocumentEvent : public TApplicationEvent {};
class TAppReleasesDocumentEvent : public TApplicationEvent {};
class TAppPrepareSavingDocumentEvent : public TApplicationEvent {};
class TAppFinishSavingDocumentEvent : public TApplicationEvent {};
class TAppActivatedEvent : public TApplicationEvent {};
class TAppDeactivatedEvent : public TApplicationEvent {};
class TClipboardContentChangedEvent : public TApplicationEvent {};
// A device (a sound card, a MIDI port) was connected or removed.
class THardwareDevicesConnectedOrRemovedEvent : public TApplicationEvent {};
class TKeyboardLanguageChangedEvent : public TApplicationEvent {};
class TScreenResolutionChangedEvent : public TApplicationEvent {};
// Sent before the main window switches between windowed and full screen;
// a listener may refuse the switch.
class TBeforeSwitchingWindowedModeEvent : public TApplicationEvent {
 public:
  void Refuse() const { mRefused = true; }
  bool IsRefused() const { return mRefused; }

 private:
  mutable bool mRefused = false;
};
class TAfterSwitchingWindowedModeEvent : public TApplicationEvent {};

// The type test listeners use on events of kind 4.
template <typename TEvent>
bool IsEventOf(const TApplicationEvent& event) {
  return dynamic_cast<const TEvent*>(&event) != nullptr;
}

}  // namespace velmora
