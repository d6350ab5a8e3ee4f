#pragma once

#include <cstdint>

#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/threads/Singleton.h"
#include "gui/platform/surface/Geometry.h"

namespace velmora {

class TSurface;
class TWindow;

// The drawing device of one instance, as windows use it: it makes their
// surfaces and copies their dirty rectangles to the screen. The graph port
// registers itself for its instance when made.
class TGraphPort : public TSingleton<TGraphPort> {
 public:
  ~TGraphPort() override;
  // A new surface of the window's client size, or null.
  virtual TPtr<TSurface> CreateWindowSurface(TWindow& window, const TSurfaceSize& size) = 0;
  virtual void PresentDirtyRects(TWindow& window, const TList<TRect>& rects) = 0;
};

enum TMouseButton : int32_t { kMouseButtonLeft = 0, kMouseButtonRight = 1, kMouseButtonMiddle = 2 };

// The mouse cursor of one instance: its shape and the buttons held.
class TCursor : public TSingleton<TCursor> {
 public:
  enum : int32_t { kDefaultCursor = 0 };
  ~TCursor() override;
  virtual void SetCursor(int32_t cursorId) = 0;
  virtual bool IsButtonDown(TMouseButton button) const = 0;
};

// Without a cursor no button counts as held.
bool AnyMouseButtonDown();

// The key-binding document of one window. The key-binding layer installs
// the maker of its documents; without it windows have none.
class TWindowKeyBindings : public TReferenceCountable {
 public:
  // While on, the piano keys are kept for note input.
  virtual bool IsNoteInputEnabled() const = 0;
  virtual void SetNoteInputEnabled(bool enabled) = 0;
};
using TWindowKeyBindingsCreator = TPtr<TWindowKeyBindings> (*)();
void SetWindowKeyBindingsCreator(TWindowKeyBindingsCreator creator);
// A new document from the installed maker, or null.
TPtr<TWindowKeyBindings> NewWindowKeyBindings();

// What windows ask of the application above them; the application fills it
// (one set of functions for all instances, each answering for the calling
// one).
struct TWindowApplicationHooks {
  // The application's main window, or null.
  TWindow* (*mpMainWindow)() = nullptr;
  // Quits the application, offering to save; true when it quits.
  bool (*mpQuit)() = nullptr;
};
TWindowApplicationHooks& WindowApplicationHooks();

}  // namespace velmora
