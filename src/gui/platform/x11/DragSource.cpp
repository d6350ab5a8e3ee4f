/*
 * Runs the source side of XDND file drags to other programs. The toolkit obtains a
 * TX11OutsideFileDrag from MakeOutsideFileDrag and drives its TX11DragSource with Move and Drop,
 * which send client messages to the window under the pointer. Answers and requests for the file
 * list return through FilterEvent to HandleEvent, which updates the target's state. After a
 * successful drop the source passes from the drag object to gDroppedSource, where it keeps serving
 * the list until the target finishes or another drag begins.
 */
#include "gui/platform/x11/DragSource.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/files/Directory.h"
#include "gui/platform/surface/UiScale.h"
#include "gui/platform/windows/Window.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/platform/x11/WindowImplX11.h"
#include "platform/x11/X11Display.h"

// Last: the X headers define common words as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velmora {

namespace {

constexpr long kXdndSourceVersion = 5;

Display* SourceDisplay() { return static_cast<Display*>(X11::NativeDisplay()); }

using X11::AtomNamed;

// The one drag under way, which the connection's events reach.
TX11DragSource* gCurrentSource = nullptr;
// A dropped drag whose target may still ask for the files; not a static
// object, which would end after the connection's filters.
TX11DragSource* gDroppedSource = nullptr;

void ForgetDroppedSource() {
  delete gDroppedSource;
  gDroppedSource = nullptr;
}

// Adapts a drag source to the toolkit's interface, converting logical points to device pixels.
// After Drop returns true the source has been given away, so no other member but the destructor
// may be called.
class TX11OutsideFileDrag : public TOutsideFileDrag {
 public:
  TX11OutsideFileDrag(unsigned long window, const TStringList& paths)
      : mpSource(std::make_unique<TX11DragSource>(window, paths)) {}
  void Move(const TPoint& screen) override {
    mpSource->Move(DevicePixels(screen.mX), DevicePixels(screen.mY));
  }
  bool IsAccepted() const override { return mpSource->IsAccepted(); }
  bool Drop() override {
    if (!mpSource->Drop()) return false;
    ForgetDroppedSource();
    // The source must outlive this object, because the target fetches the list only after the drop
    // message.
    gDroppedSource = mpSource.release();
    return true;
  }

 private:
  std::unique_ptr<TX11DragSource> mpSource;
};

std::unique_ptr<TOutsideFileDrag> MakeOutsideFileDrag(TWindow& source, const TStringList& paths) {
  // One drag at a time: the last drop's target had its chance.
  ForgetDroppedSource();
  const auto* impl = dynamic_cast<const TX11WindowImpl*>(source.Impl());
  if (!impl || !impl->HasHandle()) return nullptr;
  return std::make_unique<TX11OutsideFileDrag>(impl->Handle(), paths);
}

// The byte must not be 0: strchr would find the string's terminator and report a match.
// FileUriList stops before the terminator.
bool IsUnreservedByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("-._~/", c) != nullptr;
}

// The XDND version the window takes, 0 when it is not aware.
long AwareVersion(Window window) {
  // The window may belong to another program and vanish at any moment, so X errors are trapped.
  // AwareWindowAt calls this within its own trap, so traps must nest.
  X11::BeginErrorTrap();
  const X11::TWindowProperty aware =
      X11::ReadWindowProperty(window, AtomNamed("XdndAware"), XA_ATOM, 1, false);
  X11::EndErrorTrap();
  // Xlib delivers 32-bit property items as longs, which take 8 bytes on 64-bit systems, hence the
  // size of a long here.
  if (aware.mFormat != 32 || aware.mBytes.size() < sizeof(long)) return 0;
  long version = 0;
  std::memcpy(&version, aware.mBytes.data(), sizeof(long));
  return version;
}

}  // namespace

void InstallOutsideFileDrags() { SetOutsideFileDragCreator(&MakeOutsideFileDrag); }

std::string FileUriList(const TStringList& paths) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string list;
  for (const TString& path : paths) {
    list += "file://";
    const TPathBytes bytes(path);
    for (const char* c = bytes.CStr(); *c; ++c) {
      const auto byte = static_cast<unsigned char>(*c);
      if (IsUnreservedByte(byte)) {
        list += char(byte);
      } else {
        list += '%';
        list += kHex[byte >> 4];
        list += kHex[byte & 15];
      }
    }
    list += "\r\n";
  }
  return list;
}

TX11DragSource::TX11DragSource(unsigned long sourceWindow, const TStringList& paths)
    : mSource(sourceWindow), mUriList(FileUriList(paths)) {
  // The event filter is a static function and finds the object through this pointer, so it is set
  // before the filter is installed.
  gCurrentSource = this;
  X11::AddEventFilter(&TX11DragSource::FilterEvent);
  if (Display* display = SourceDisplay()) {
    X11::BeginErrorTrap();
    XSetSelectionOwner(display, AtomNamed("XdndSelection"), mSource, CurrentTime);
    X11::EndErrorTrap();
  }
}

TX11DragSource::~TX11DragSource() {
  // After a drop the target must not be told that the drag left, as it may still be reading the
  // files.
  if (!mDropped) Leave();
  X11::RemoveEventFilter(&TX11DragSource::FilterEvent);
  if (gCurrentSource == this) gCurrentSource = nullptr;
  if (Display* display = SourceDisplay()) {
    X11::BeginErrorTrap();
    // Ownership is given up only if the source window still has it; another program may have taken
    // the selection since.
    if (XGetSelectionOwner(display, AtomNamed("XdndSelection")) == mSource) {
      XSetSelectionOwner(display, AtomNamed("XdndSelection"), None, CurrentTime);
    }
    X11::EndErrorTrap();
    XFlush(display);
  }
}

unsigned long TX11DragSource::AwareWindowAt(int x, int y) const {
  Display* display = SourceDisplay();
  if (!display) return 0;
  const Window root = DefaultRootWindow(display);
  Window window = root;
  X11::BeginErrorTrap();
  // Down the windows at the point: a manager's frame holds the aware client.
  for (int depth = 0; depth < 16; ++depth) {
    int childX = 0;
    int childY = 0;
    Window child = None;
    // Each step asks for the child of the current window that contains the point, so the search
    // goes from the root through a frame to the client and stops at the first window of version 3
    // or later.
    if (!XTranslateCoordinates(display, root, window, x, y, &childX, &childY, &child) ||
        child == None) {
      break;
    }
    window = child;
    if (AwareVersion(window) >= 3) break;
  }
  X11::EndErrorTrap();
  // The search may also have ended at the innermost window or the depth limit, so the version is
  // checked once more. The bare root is no target.
  if (window == root || AwareVersion(window) < 3) return 0;
  // The instance's own windows take the toolkit's drag instead.
  return TX11WindowImpl::ImplOfHandle(window) ? 0 : window;
}

void TX11DragSource::Move(int x, int y) {
  const unsigned long target = AwareWindowAt(x, y);
  // The target knows where the pointer rests (a release's step moves nothing).
  if (target && target == mTarget && x == mX && y == mY) return;
  mX = x;
  mY = y;
  if (target != mTarget) {
    // Leaving also clears the wait for a status, so the new target gets its first position at once
    // instead of waiting for an answer the old one owed.
    Leave();
    mTarget = target;
    if (!mTarget) return;
    const long version = std::min(kXdndSourceVersion, AwareVersion(mTarget));
    // The version goes in the top byte: 5 gives 0x05000000. The clear lowest bit says that the
    // types fit in this message, of which there is one.
    Send("XdndEnter", version << 24, long(AtomNamed("text/uri-list")), 0, 0);
  }
  if (!mTarget) return;
  if (mAwaitingStatus) {
    // Moves made while waiting are merged: only the newest point is kept in mX and mY, and
    // HandleEvent sends it when the status arrives.
    mPositionPending = true;
  } else {
    SendPosition();
  }
}

bool TX11DragSource::Drop() {
  if (!mTarget || !mAccepted) {
    Leave();
    return false;
  }
  // mTarget is kept after the drop, because HandleEvent matches the finishing message against it.
  mDropped = true;
  Send("XdndDrop", 0, CurrentTime, 0, 0);
  return true;
}

void TX11DragSource::SendPosition() {
  mAwaitingStatus = true;
  mPositionPending = false;
  // x fills the high 16 bits and y the low ones: (300, 200) becomes 0x012C00C8. The mask stops a
  // negative y from overwriting x.
  Send("XdndPosition", 0, (long(mX) << 16) | (mY & 0xFFFF), CurrentTime,
       long(AtomNamed("XdndActionCopy")));
}

void TX11DragSource::Leave() {
  if (mTarget) Send("XdndLeave", 0, 0, 0, 0);
  mTarget = 0;
  mAccepted = false;
  mAwaitingStatus = false;
  mPositionPending = false;
}

void TX11DragSource::Send(const char* type, long l1, long l2, long l3, long l4) {
  Display* display = SourceDisplay();
  if (!display || !mTarget) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = mTarget;
  event.xclient.message_type = AtomNamed(type);
  event.xclient.format = 32;
  // Every message names the source window first, which is where the target sends its replies.
  event.xclient.data.l[0] = long(mSource);
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  X11::BeginErrorTrap();
  XSendEvent(display, mTarget, False, NoEventMask, &event);
  X11::EndErrorTrap();
  XFlush(display);
}

bool TX11DragSource::FilterEvent(void* event) {
  if (!gCurrentSource || !gCurrentSource->HandleEvent(event)) return false;
  // The finished source is deleted here, once its HandleEvent has returned, so that no member
  // function is still running on it.
  if (gDroppedSource && gDroppedSource->IsFinished()) ForgetDroppedSource();
  return true;
}

bool TX11DragSource::HandleEvent(const void* data) {
  const XEvent& event = *static_cast<const XEvent*>(data);
  if (event.type == SelectionRequest) {
    const XSelectionRequestEvent& request = event.xselectionrequest;
    if (request.selection != AtomNamed("XdndSelection") || request.owner != mSource) return false;
    Display* display = SourceDisplay();
    // Clients before ICCCM 2 name no property.
    const Atom property = request.property != None ? request.property : request.target;
    // None tells the requestor that the conversion was refused, which happens for every type but
    // the URI list. The request counts as handled either way.
    Atom answered = None;
    X11::BeginErrorTrap();
    if (request.target == AtomNamed("text/uri-list")) {
      XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(mUriList.data()),
                      int(mUriList.size()));
      answered = property;
    }
    X11::NotifySelectionRequestor(&request, answered);
    X11::EndErrorTrap();
    XFlush(display);
    return true;
  }
  if (event.type != ClientMessage || event.xclient.window != mSource) return false;
  const XClientMessageEvent& message = event.xclient;
  // Late replies from a window the drag has left are ignored. The test for 0 keeps a message
  // naming no window from matching the state without a target.
  if (static_cast<unsigned long>(message.data.l[0]) != mTarget || !mTarget) return false;
  if (message.message_type == AtomNamed("XdndStatus")) {
    mAccepted = (message.data.l[1] & 1) != 0;
    mAwaitingStatus = false;
    // A position held back by Move goes out now, but none may follow the drop message.
    if (mPositionPending && !mDropped) SendPosition();
    return true;
  }
  if (message.message_type == AtomNamed("XdndFinished")) {
    // Only a flag is set; FilterEvent then destroys the source if it is the dropped one.
    mFinished = true;
    return true;
  }
  return false;
}

}  // namespace velmora
