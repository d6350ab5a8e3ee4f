#pragma once

#include <string>

#include "foundation/text/String.h"

namespace velmora {

void InstallOutsideFileDrags();

// The "text/uri-list" of the paths: one "file://" URI a line, each ended by
// CR LF, the path's bytes outside the unreserved ones percent-escaped.
std::string FileUriList(const TStringList& paths);

// Files dragged out of the instance's windows to another program by XDND
// (version 5): the source window owns "XdndSelection" and offers the paths
// as "text/uri-list"; the XDND-aware window under the pointer hears of the
// drag, and a release over one that accepted drops the files there. The
// instance's own windows are left to the toolkit's drag. One drag at a
// time. GUI role.
//
// `InstallOutsideFileDrags` makes these the windows' drags to other
// programs; a drop's source stays until the target finished or the next
// drag begins, as the target asks for the files after the drag ended.
class TX11DragSource {
 public:
  TX11DragSource(unsigned long sourceWindow, const TStringList& paths);
  // A target that still waits hears that the drag left it.
  ~TX11DragSource();
  TX11DragSource(const TX11DragSource&) = delete;
  TX11DragSource& operator=(const TX11DragSource&) = delete;

  // The pointer at the screen point: the aware window there hears of the
  // drag, one left hears that it left.
  void Move(int x, int y);
  // The button's release: the files are dropped where the target accepted
  // them (true), else the target hears that the drag left.
  bool Drop();

  // The XDND-aware window under the pointer, 0 for none.
  unsigned long Target() const { return mTarget; }
  // The target's last status took the files.
  bool IsAccepted() const { return mAccepted; }
  // The target said it finished with the dropped files.
  bool IsFinished() const { return mFinished; }

 private:
  static bool FilterEvent(void* event);
  bool HandleEvent(const void* event);
  unsigned long AwareWindowAt(int x, int y) const;
  void Send(const char* type, long l1, long l2, long l3, long l4);
  void SendPosition();
  void Leave();

  unsigned long mSource;
  std::string mUriList;
  unsigned long mTarget = 0;
  bool mAccepted = false;
  bool mDropped = false;
  bool mFinished = false;
  // XDND: no new position before the target answered the last one.
  bool mAwaitingStatus = false;
  bool mPositionPending = false;
  int mX = 0;
  int mY = 0;
};

}  // namespace velmora
