#pragma once

#include <cstdint>
#include <string>

#include "foundation/text/String.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/platform/x11/WindowImplX11.h"

namespace velmora {

// The paths of the "file://" URIs of a "text/uri-list" (percent escapes
// decoded, the bytes read as the system's 8-bit text), in order; other
// schemes, other hosts and comments are left out.
TStringList DroppedFilePaths(const std::string& uriList);

// Files dragged onto the window by XDND (version 5): a drag that offers
// "text/uri-list" is accepted with the copy action when the view under the
// pointer or else the application takes the files; a drop hands them to
// that one inside an undo step. Other drags, and messages out of order or
// of another version, are refused or ignored. GUI role.
class TX11WindowImpl::TDragAndDropTarget {
 public:
  // Marks the window XDND-aware.
  explicit TDragAndDropTarget(TX11WindowImpl& window);
  ~TDragAndDropTarget();
  TDragAndDropTarget(const TDragAndDropTarget&) = delete;
  TDragAndDropTarget& operator=(const TDragAndDropTarget&) = delete;

  // True for an XEvent that was the drag's.
  bool HandleEvent(const void* event);
  bool IsAccepting() const { return mAccepting; }

 private:
  enum class TRequest { kNone, kForEnter, kForDrop };
  void OnEnter(const void* event);
  void OnPosition(const void* event);
  void OnDrop(const void* event);
  void OnData(const void* event);
  void RequestFiles(unsigned long time, TRequest request);
  void SendStatus();
  void Finish(bool accepted);
  void SendToSource(const char* type, bool accepted);
  void Reset();
  // Whether the view under the pointer, else the application, takes the
  // files; remembers which.
  bool Takes();

  int32_t mInstanceIndex;
  TX11WindowImpl& mWindowImpl;
  TWeakPtr<TWindow> mWindow;
  bool mAccepting = false;
  // The drag under way: its source window, and what it waits for.
  unsigned long mSource = 0;
  bool mOffersFiles = false;
  bool mStatusOwed = false;
  TRequest mRequest = TRequest::kNone;
  // The files offered, known once the source answered; the pointer in
  // client coordinates; whether a view or else the application takes them.
  TStringList mPaths;
  TPoint mAt{0, 0};
  bool mToView = false;
  bool mApplicationTakes = false;
};

}  // namespace velmora
