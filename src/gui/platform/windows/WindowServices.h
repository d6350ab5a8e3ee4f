#pragma once

#include <cstdint>
#include <memory>

#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"
#include "foundation/threads/Singleton.h"
#include "gui/platform/surface/Geometry.h"
#include "gui/platform/surface/Surface.h"

namespace velmora {

class TFont;
class TSurface;
class TWindow;
struct TFontDescription;
enum class TFontRole : int;

// The modes the graph port runs the main window in.
enum class TGraphPortMode : int32_t { kWindowed = 0, kFullscreen = 1, kNone = 2 };

// The drawing device of one instance: it makes the surfaces that windows
// and images draw into, loads image files, copies the changed parts of a
// window to the screen and places the main window windowed or full screen.
// The graph port layer registers its device for the instance when made;
// the answers here are those of a port without a device.
class TGraphPort : public TSingleton<TGraphPort> {
 public:
  ~TGraphPort() override;

  virtual bool IsInitialized() const { return false; }
  virtual TGraphPortMode Mode() const { return TGraphPortMode::kNone; }
  virtual void SetMode(TGraphPortMode /*mode*/) {}
  virtual TWindow* MainWindow() const { return nullptr; }
  virtual void RecreateDevice() {}
  virtual void RestoreSurfaces() {}
  // A new, unlocked surface, or null.
  virtual TPtr<TSurface> CreateOffscreenSurface(const TSurfaceSize& /*size*/) { return {}; }
  // A new surface, activated, locked and black; throws TReadableException
  // when the device fails, null without a device.
  virtual TPtr<TSurface> CreateLockedOffscreenSurface(const TSurfaceSize& /*size*/,
                                                      const TRestoreCallback& /*restoreCallback*/) {
    return {};
  }
  // The image file in a new locked surface; throws TReadableException when
  // it cannot be loaded, null without a device.
  virtual TPtr<TSurface> LoadBitmapFile(const TString& /*path*/,
                                        const TRestoreCallback& /*restoreCallback*/,
                                        bool /*ignoreAlpha*/) {
    return {};
  }
  // A new surface of the window's client size, or null.
  virtual TPtr<TSurface> CreateWindowSurface(TWindow& window, const TSurfaceSize& size) = 0;
  virtual void PresentDirtyRects(TWindow& window, const TList<TRect>& rects) = 0;
  virtual void BlitSurfaceToWindow(TWindow& /*window*/, const TPoint& /*destination*/,
                                   TSurface& /*surface*/, const TRect& /*source*/) {}
  // The font engine's font of the role; null without one.
  virtual TFont* FontOfRole(TFontRole role) const;
  // New fonts the caller takes over; TReadableException without a font engine.
  virtual TFont* CreateFont(const TFontDescription& description);
  virtual TFont* CreateFontFromFile(const TString& path, const TPoint& size, bool antiAlias);
  virtual void ReleaseDevice() {}

  // Stores the window's metrics, then releases the device.
  void Shutdown();
  // Writes the main window's mode, place and size into the GUI
  // preferences; nothing without both.
  void StoreWindowMetrics();
  // Brings the device into the mode the preferences ask for; the
  // preference then tells the mode that was reached.
  void ToggleFullscreen();

  void SetMeasuredFrameRate(float framesPerSecond) { mMeasuredFrameRate = framesPerSecond; }
  float MeasuredFrameRate() const { return mMeasuredFrameRate; }

  // Process-wide: whether the device runs full screen, and where.
  static bool IsFullscreen();
  static TRect FullscreenRect();

 private:
  float mMeasuredFrameRate = 0.0f;
};

// Stores the process-wide full-screen state; a change to full screen is
// logged once.
void LogFullscreenState(bool fullscreen, const TRect& rect);

enum TMouseButton : int32_t { kMouseButtonLeft = 0, kMouseButtonRight = 1, kMouseButtonMiddle = 2 };

// The mouse cursor of one instance: its shape, where it is and the buttons
// held. Ids 0 to 33 are the skin's shapes, -1 hides the cursor.
class TCursor : public TSingleton<TCursor> {
 public:
  enum : int32_t {
    kHiddenCursor = -1,
    kDefaultCursor = 0,
    kFirstDragFeedbackCursor = 3,
    kLastDragFeedbackCursor = 7,
    kBusyCursor = 8,
    kEmptyCursor = 9,
    kCursorCount = 34,
  };
  ~TCursor() override;
  virtual int32_t CurrentCursor() const = 0;
  virtual void SetCursor(int32_t cursorId) = 0;
  // Screen coordinates.
  virtual TPoint MousePosition() const = 0;
  virtual void SetMousePosition(const TPoint& position) = 0;
  // Logical buttons: after the system's swap of left and right.
  virtual bool IsButtonDown(TMouseButton button) const = 0;
  bool IsLeftButtonDown() const { return IsButtonDown(kMouseButtonLeft); }
  bool IsRightButtonDown() const { return IsButtonDown(kMouseButtonRight); }
  bool IsMiddleButtonDown() const { return IsButtonDown(kMouseButtonMiddle); }
  // False while busy, empty or drag feedback shows: the window layer then
  // leaves the cursor alone.
  bool IsOrdinaryCursor() const;
};

// The busy cursor's pair for the instance's cursor: saves the id shown and
// shows the busy one, then shows the saved one again. Nothing without a
// cursor.
void PushBusyCursor(int32_t& saved);
void RestoreCursor(const int32_t& saved);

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

// Files dragged out of the instance's windows to other programs: the
// platform's drag source, one a drag. Without a maker installed a drag
// stays among the instance's windows.
class TOutsideFileDrag {
 public:
  virtual ~TOutsideFileDrag() = default;
  // The pointer at the screen point, outside the instance's windows.
  virtual void Move(const TPoint& screen) = 0;
  // The program under the pointer takes the files.
  virtual bool IsAccepted() const = 0;
  // The button's release there: true when the files were dropped.
  virtual bool Drop() = 0;
};
using TOutsideFileDragCreator = std::unique_ptr<TOutsideFileDrag> (*)(TWindow& source,
                                                                      const TStringList& paths);
void SetOutsideFileDragCreator(TOutsideFileDragCreator creator);
// A drag from the installed maker, or null.
std::unique_ptr<TOutsideFileDrag> NewOutsideFileDrag(TWindow& source, const TStringList& paths);

// What windows ask of the application above them; the application fills it
// (one set of functions for all instances, each answering for the calling
// one).
struct TWindowApplicationHooks {
  // The application's main window, or null.
  TWindow* (*mpMainWindow)() = nullptr;
  // Quits the application, offering to save; true when it quits.
  bool (*mpQuit)() = nullptr;
  // Whether the application takes these dropped files now.
  bool (*mpCanAcceptDrop)(const TStringList& paths) = nullptr;
  // Hands dropped files to the application, which opens them later.
  void (*mpPostProcessDroppedFiles)(const TStringList& paths) = nullptr;
  // Whether a view of the window at the client point takes the files;
  // with `drop` they are handed to it. Asked before the application.
  bool (*mpViewTakesDroppedFiles)(TWindow& window, const TPoint& at, const TStringList& paths,
                                  bool drop) = nullptr;
};
TWindowApplicationHooks& WindowApplicationHooks();

}  // namespace velmora
