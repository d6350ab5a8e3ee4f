/*
 * Joins the windows to the layers that supply their platform parts, and holds the behaviour shared
 * by graph ports and cursors. Makers and finders are installed through setters into process-wide
 * seams. The matching functions look them up at each call and mostly answer null while none is
 * installed. The graph port code moves the main window's place, size and mode between the window
 * and the GUI preferences, so a switch to full screen can be undone later. Full-screen state and
 * application hooks are single objects shared by all instances.
 */
#include "gui/platform/windows/WindowServices.h"

#include <atomic>

#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/system/Seam.h"
#include "foundation/text/Exceptions.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/windows/Window.h"
#include "gui/platform/windows/WindowImpl.h"

namespace velmora {

namespace {

TSeam<TWindowImplCreator> gWindowImplCreator("window implementation");
TSeam<TWindowKeyBindingsCreator> gKeyBindingsCreator("key bindings");
TSeam<TOutsideFileDragCreator> gOutsideFileDragCreator("outside file drags");
TSeam<TWindowUnderMouseFinder> gWindowUnderMouseFinder("window under the mouse");

// Clears the singleton's slot when the object in it goes.
template <typename T>
void LeaveSlot(T* object) {
  // An object that is not the registered one leaves the slot alone, so its end cannot unregister
  // another instance's successor.
  if (T::Instance() == object) {
    SetGlobalSlot(T::Slot(), nullptr);
  }
}

}  // namespace

void SetWindowImplCreator(TWindowImplCreator creator) { gWindowImplCreator.Set(creator); }
TWindowImplCreator WindowImplCreator() { return gWindowImplCreator.Get(); }

void SetWindowUnderMouseFinder(TWindowUnderMouseFinder finder) {
  gWindowUnderMouseFinder.Set(finder);
}

TWindow* WindowUnderMouse() {
  const TWindowUnderMouseFinder finder = gWindowUnderMouseFinder.Get();
  return finder ? finder() : nullptr;
}

TGraphPort::~TGraphPort() { LeaveSlot(this); }

TFont* TGraphPort::FontOfRole(TFontRole role) const {
  const TFontEngine* engine = TFontEngine::Instance();
  return engine ? engine->Font(role) : nullptr;
}

namespace {

// Creating a font must give a result, so a missing engine throws here, while FontOfRole answers
// null for the same case.
TFontEngine& RequireFontEngine() {
  TFontEngine* engine = TFontEngine::Instance();
  if (!engine) {
    throw TReadableException(ExpandProductMacros("No font engine to create a font with."));
  }
  return *engine;
}

}  // namespace

TFont* TGraphPort::CreateFont(const TFontDescription& description) {
  return RequireFontEngine().CreateFont(description);
}

TFont* TGraphPort::CreateFontFromFile(const TString& path, const TPoint& size, bool antiAlias) {
  return RequireFontEngine().CreateFontFromFile(path, size, antiAlias);
}

// Must run before destruction begins: called from the base destructor, MainWindow() would give the
// base's null and nothing would be stored.
void TGraphPort::Shutdown() {
  StoreWindowMetrics();
  ReleaseDevice();
}

void TGraphPort::StoreWindowMetrics() {
  TGraphPortPrefs* prefs = TGraphPortPrefs::Instance();
  TWindow* window = MainWindow();
  const TWindowImpl* impl = window ? window->Impl() : nullptr;
  if (!prefs || !impl) {
    return;
  }
  switch (Mode()) {
    case TGraphPortMode::kWindowed:
      if (impl->IsResizable()) {
        // A minimised window keeps all the values stored earlier. A maximised one updates only the
        // flag, so the stored place and size stay those of the normal window.
        if (!impl->IsMinimized()) {
          prefs->mWindowedModeIsMaximized = impl->IsMaximized();
        }
        if (!impl->IsMinimized() && !impl->IsMaximized()) {
          const TPoint position = impl->FramePosition();
          const TSurfaceSize size = impl->ClientSize();
          // The place is the frame's but the size is the client area's; code that applies them
          // must keep that pairing. The size travels in a TPoint, width in mX and height in mY.
          prefs->mWindowedModePosition = TPoint{position.mX, position.mY};
          prefs->mWindowedModeSize = TPoint{size.mWidth, size.mHeight};
        }
      }
      prefs->mWindowedMode = true;
      break;
    case TGraphPortMode::kFullscreen: {
      const TPoint position = impl->FramePosition();
      const TSurfaceSize size = impl->FrameSize();
      // The centre of the frame: one at (1920, 0) sized 1920 by 1080 gives (2880, 540).
      prefs->mFullScreenMonitorMatchPos =
          TPoint{position.mX + size.mWidth / 2, position.mY + size.mHeight / 2};
      prefs->mWindowedMode = false;
      break;
    }
    case TGraphPortMode::kNone: break;
  }
}

void TGraphPort::ToggleFullscreen() {
  TGraphPortPrefs* prefs = TGraphPortPrefs::Instance();
  if (!prefs) {
    return;
  }
  TWindow* window = MainWindow();
  TWindowImpl* impl = window ? window->Impl() : nullptr;
  // The preference is the request: the caller changes mWindowedMode first, since nothing here
  // flips it.
  if (prefs->mWindowedMode) {
    SetMode(TGraphPortMode::kWindowed);
    if (prefs->mWindowedModeIsMaximized && impl) {
      impl->Maximize();
    }
  } else {
    // Captured only when leaving windowed mode; from full screen, the full-screen frame would
    // overwrite the windowed place and size.
    if (Mode() == TGraphPortMode::kWindowed && impl) {
      prefs->mWindowedModeIsMaximized = impl->IsMaximized();
      // The flag is read before Restore, which ends the maximised state, and the geometry after
      // it, so that the normal place and size are stored.
      if (prefs->mWindowedModeIsMaximized) {
        impl->Restore();
      }
      const TPoint position = impl->FramePosition();
      const TSurfaceSize size = impl->ClientSize();
      prefs->mWindowedModePosition = TPoint{position.mX, position.mY};
      prefs->mWindowedModeSize = TPoint{size.mWidth, size.mHeight};
    }
    SetMode(TGraphPortMode::kFullscreen);
  }
  // A refused switch shows in the preference.
  prefs->mWindowedMode = Mode() == TGraphPortMode::kWindowed;
}

namespace {

// One for all instances of the process; GUI role only.
struct TFullscreenState {
  bool mFullscreen = false;
  TRect mRect;
};
TFullscreenState& FullscreenState() {
  static TFullscreenState sState;
  return sState;
}

}  // namespace

bool TGraphPort::IsFullscreen() { return FullscreenState().mFullscreen; }
TRect TGraphPort::FullscreenRect() { return FullscreenState().mRect; }

void LogFullscreenState(bool fullscreen, const TRect& rect) {
  TFullscreenState& state = FullscreenState();
  // Repeating the same state logs nothing, but a new rectangle while full screen is logged again.
  if (state.mFullscreen == fullscreen && state.mRect == rect) {
    return;
  }
  state.mFullscreen = fullscreen;
  state.mRect = rect;
  if (fullscreen) {
    TLog::Log("Graphport", "Running fullscreen at '%d,%d,%d,%d'...", rect.mX, rect.mY, rect.mWidth,
              rect.mHeight);
  }
}

TCursor::~TCursor() { LeaveSlot(this); }

bool TCursor::IsOrdinaryCursor() const {
  // Ids 3 to 9 are refused, as 3 to 7 are drag feedback, 8 busy and 9 empty; 2, 10 and the hidden
  // cursor's -1 pass.
  const int32_t id = CurrentCursor();
  return id != kBusyCursor && id != kEmptyCursor &&
         (id < kFirstDragFeedbackCursor || id > kLastDragFeedbackCursor);
}

// Pairs nest if each has its own variable: an inner push saves 8 and restores 8, then the outer
// one brings back the first shape. Without a cursor, saved is left unwritten.
void PushBusyCursor(int32_t& saved) {
  if (TCursor* cursor = TCursor::Instance()) {
    saved = cursor->CurrentCursor();
    cursor->SetCursor(TCursor::kBusyCursor);
  }
}

void RestoreCursor(const int32_t& saved) {
  if (TCursor* cursor = TCursor::Instance()) {
    cursor->SetCursor(saved);
  }
}

bool AnyMouseButtonDown() {
  const TCursor* cursor = TCursor::Instance();
  return cursor &&
         (cursor->IsButtonDown(kMouseButtonLeft) || cursor->IsButtonDown(kMouseButtonRight) ||
          cursor->IsButtonDown(kMouseButtonMiddle));
}

void SetWindowKeyBindingsCreator(TWindowKeyBindingsCreator creator) {
  gKeyBindingsCreator.Set(creator);
}

TPtr<TWindowKeyBindings> NewWindowKeyBindings() {
  const TWindowKeyBindingsCreator creator = gKeyBindingsCreator.Get();
  return creator ? creator() : TPtr<TWindowKeyBindings>();
}

void SetOutsideFileDragCreator(TOutsideFileDragCreator creator) {
  gOutsideFileDragCreator.Set(creator);
}

std::unique_ptr<TOutsideFileDrag> NewOutsideFileDrag(TWindow& source, const TStringList& paths) {
  const TOutsideFileDragCreator creator = gOutsideFileDragCreator.Get();
  return creator ? creator(source, paths) : nullptr;
}

// Each hook starts null, so callers test a pointer before calling through it.
TWindowApplicationHooks& WindowApplicationHooks() {
  static TWindowApplicationHooks sHooks;
  return sHooks;
}

}  // namespace velmora
