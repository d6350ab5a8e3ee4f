/*
 * Receives XDND drags for one X11 window and hands the dropped files to the view under the pointer
 * or to the application. HandleEvent sorts X events into the handlers: an enter asks the source
 * for its URI list, and the answer arrives later in OnData, which fills mPaths and settles the
 * verdict. Positions that come before that answer are owed a status; later ones ask Takes again. A
 * drop requests the list a second time, and OnData then delivers the files and reports the end.
 * mSource tells whose drag is under way and mRequest which answer is awaited.
 */
#include "gui/platform/x11/DropTarget.h"

#include <strings.h>

#include <vector>

#include "document/undo/ActionRecord.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/threads/InstanceGlobals.h"
#include "gui/platform/surface/UiScale.h"
#include "gui/platform/windows/WindowServices.h"
#include "platform/x11/X11Display.h"

// Last: the X headers define common words as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velmora {

namespace {

constexpr long kXdndVersion = 5;

Display* TheDisplay() { return static_cast<Display*>(X11::NativeDisplay()); }

using X11::AtomNamed;

// The -1 for a character that is no hex digit lets the caller tell it from the digit 0.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a "file:" URI, empty for anything else.
std::string FileUriPath(const std::string& uri) {
  // The scheme is matched without regard to case, so "FILE:/a" counts as well.
  if (uri.size() < 5 || strncasecmp(uri.c_str(), "file:", 5) != 0) return {};
  std::string rest = uri.substr(5);
  if (rest.rfind("//", 0) == 0) {
    const size_t slash = rest.find('/', 2);
    if (slash == std::string::npos) return {};
    const std::string host = rest.substr(2, slash - 2);
    // Files of this machine only.
    if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0) return {};
    rest = rest.substr(slash);
  }
  if (rest.empty() || rest[0] != '/') return {};
  std::string path;
  for (size_t index = 0; index < rest.size(); ++index) {
    // An escape needs two more characters. "/a%20b" yields 2 and 0, thus byte 32, a space; a
    // cut-off "%4" or a malformed "%zz" stays in the path as it is written.
    const bool escape = rest[index] == '%' && index + 2 < rest.size();
    const int high = escape ? HexValue(rest[index + 1]) : -1;
    const int low = escape ? HexValue(rest[index + 2]) : -1;
    if (high >= 0 && low >= 0) {
      path += static_cast<char>(high * 16 + low);
      index += 2;
    } else {
      path += rest[index];
    }
  }
  return path;
}

}  // namespace

TStringList DroppedFilePaths(const std::string& uriList) {
  TStringList paths;
  size_t start = 0;
  // A last line without a newline ends at the text's size, and start then lies one past it, which
  // ends the loop.
  while (start < uriList.size()) {
    size_t end = uriList.find('\n', start);
    if (end == std::string::npos) end = uriList.size();
    std::string line = uriList.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::string path = FileUriPath(line);
    // An escape of "%00" decodes to a NUL, at which c_str() below would cut the path short and
    // name another file, so the entry is dropped whole.
    if (path.empty() || path.find('\0') != std::string::npos) continue;
    paths.Append(TString().FromMultiByte(path.c_str(), kStringEncodingSystem));
  }
  return paths;
}

TX11WindowImpl::TDragAndDropTarget::TDragAndDropTarget(TX11WindowImpl& window)
    : mInstanceIndex(CurrentInstanceIndex()), mWindowImpl(window), mWindow(&window.mWindow) {
  // Xlib reads format-32 property data as an array of long, even where a long has 64 bits, hence
  // this type.
  const long version = kXdndVersion;
  // Made just after a connection got lost, it waits for drops that never come.
  if (Display* display = TheDisplay()) {
    XChangeProperty(display, window.Handle(), AtomNamed("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
  }
}

TX11WindowImpl::TDragAndDropTarget::~TDragAndDropTarget() = default;

bool TX11WindowImpl::TDragAndDropTarget::HandleEvent(const void* data) {
  const XEvent& event = *static_cast<const XEvent*>(data);
  if (event.type == SelectionNotify) {
    if (event.xselection.selection != AtomNamed("XdndSelection")) return false;
    OnData(&event);
    return true;
  }
  if (event.type != ClientMessage || event.xclient.format != 32) return false;
  const Atom type = event.xclient.message_type;
  TScopedInstanceContext context(mInstanceIndex);
  if (type == AtomNamed("XdndEnter")) {
    OnEnter(&event);
  } else if (type == AtomNamed("XdndPosition")) {
    OnPosition(&event);
  } else if (type == AtomNamed("XdndLeave")) {
    // A leave from any other window must not clear the drag that is under way now.
    if (static_cast<unsigned long>(event.xclient.data.l[0]) == mSource) Reset();
  } else if (type == AtomNamed("XdndDrop")) {
    OnDrop(&event);
  } else {
    return false;
  }
  return true;
}

// Forgets the drag but leaves mAt as it was; the next position message overwrites it.
void TX11WindowImpl::TDragAndDropTarget::Reset() {
  mSource = 0;
  mAccepting = false;
  mOffersFiles = false;
  mStatusOwed = false;
  mRequest = TRequest::kNone;
  mPaths = TStringList();
  mToView = false;
  mApplicationTakes = false;
}

// Asks the view anew on each call, with false as the last argument to ask only; OnData passes true
// to deliver. The application's answer is the one stored at the enter. An empty list is refused
// whoever would take it.
bool TX11WindowImpl::TDragAndDropTarget::Takes() {
  const TWindowApplicationHooks& hooks = WindowApplicationHooks();
  mToView = false;
  if (mPaths.IsEmpty()) return false;
  TPtr<TWindow> window = mWindow.Get();
  if (window && hooks.mpViewTakesDroppedFiles &&
      hooks.mpViewTakesDroppedFiles(*window, mAt, mPaths, false)) {
    mToView = true;
    return true;
  }
  return mApplicationTakes;
}

void TX11WindowImpl::TDragAndDropTarget::OnEnter(const void* data) {
  const XClientMessageEvent& message = static_cast<const XEvent*>(data)->xclient;
  // The top byte of the second word is the version, the lowest bit tells of a longer type list:
  // 0x05000001 is version 5 with such a list. Another version returns before Reset and so leaves a
  // running drag alone.
  const long version = (message.data.l[1] >> 24) & 0xFF;
  if (version != kXdndVersion) return;
  Reset();
  mSource = static_cast<unsigned long>(message.data.l[0]);
  const Atom uriList = AtomNamed("text/uri-list");
  std::vector<Atom> types;
  if (message.data.l[1] & 1) {
    // More than three types: the source's list.
    X11::BeginErrorTrap();
    const X11::TWindowProperty list =
        X11::ReadWindowProperty(mSource, AtomNamed("XdndTypeList"), XA_ATOM, 256, false);
    X11::EndErrorTrap();
    // Format 32 is laid out as longs, so 24 bytes are three atoms where a long has 8. Any other
    // format leaves the types empty, and the drag counts as one without files.
    if (list.mFormat == 32) {
      const Atom* atoms = reinterpret_cast<const Atom*>(list.mBytes.data());
      types.assign(atoms, atoms + list.mBytes.size() / sizeof(Atom));
    }
  } else {
    for (int index = 2; index < 5; ++index)
      types.push_back(static_cast<Atom>(message.data.l[index]));
  }
  // Without a URI list nothing is requested: mPaths stays empty, and OnPosition answers with a
  // refusal at once.
  for (const Atom type : types) mOffersFiles |= type == uriList;
  // The verdict needs the list: it comes with the selection's answer.
  if (mOffersFiles) RequestFiles(CurrentTime, TRequest::kForEnter);
}

void TX11WindowImpl::TDragAndDropTarget::OnPosition(const void* data) {
  const XClientMessageEvent& message = static_cast<const XEvent*>(data)->xclient;
  if (!mSource || static_cast<unsigned long>(message.data.l[0]) != mSource) return;
  // The pointer on the screen, in the window.
  const int rootX = static_cast<int>((message.data.l[2] >> 16) & 0xFFFF);
  // One word carries both coordinates, x in the upper 16 bits: 0x03200258 is the point 800, 600.
  const int rootY = static_cast<int>(message.data.l[2] & 0xFFFF);
  Window child = 0;
  int x = 0;
  int y = 0;
  X11::BeginErrorTrap();
  if (XTranslateCoordinates(TheDisplay(), DefaultRootWindow(TheDisplay()), mWindowImpl.Handle(),
                            rootX, rootY, &x, &y, &child)) {
    mAt = LogicalPoint(TPoint{x, y});
  }
  X11::EndErrorTrap();
  // The verdict is unknown until the list arrives, so the status is put off. Several positions in
  // that time are settled by the one status OnData sends.
  if (mRequest == TRequest::kForEnter) {
    mStatusOwed = true;
  } else {
    mAccepting = Takes();
    SendStatus();
  }
}

void TX11WindowImpl::TDragAndDropTarget::OnDrop(const void* data) {
  const XClientMessageEvent& message = static_cast<const XEvent*>(data)->xclient;
  if (!mSource || static_cast<unsigned long>(message.data.l[0]) != mSource) return;
  // This is also false while the enter's answer is outstanding, so a drop that early is refused.
  // Finish then clears mSource, and the late answer finds no drag.
  if (!mAccepting) {
    Finish(false);
    return;
  }
  // The files are read again for the drop itself.
  RequestFiles(static_cast<unsigned long>(message.data.l[2]), TRequest::kForDrop);
}

void TX11WindowImpl::TDragAndDropTarget::RequestFiles(unsigned long time, TRequest request) {
  mRequest = request;
  XConvertSelection(TheDisplay(), AtomNamed("XdndSelection"), AtomNamed("text/uri-list"),
                    AtomNamed("XdndSelection"), mWindowImpl.Handle(), time);
  // The conversion request is only queued by Xlib; without the flush it could wait there until
  // some other call sends it.
  XFlush(TheDisplay());
}

void TX11WindowImpl::TDragAndDropTarget::OnData(const void* data) {
  const XSelectionEvent& selection = static_cast<const XEvent*>(data)->xselection;
  const TRequest request = mRequest;
  if (!mSource || request == TRequest::kNone) return;
  // Cleared before any hook runs, so that a second notification is not taken for the same answer.
  mRequest = TRequest::kNone;
  std::string text;
  // None means the source could not convert; the text stays empty, and the empty list leads to a
  // refusal.
  if (selection.property != None) {
    X11::TWindowProperty value = X11::ReadWindowProperty(mWindowImpl.Handle(), selection.property,
                                                         AnyPropertyType, 1 << 20, true);
    if (value.mFormat == 8) text = std::move(value.mBytes);
  }
  mPaths = DroppedFilePaths(text);
  if (request == TRequest::kForEnter) {
    // The application judges the files once a drag.
    const TWindowApplicationHooks& hooks = WindowApplicationHooks();
    // Both hooks must exist, since the delivery below calls the second one without a check when
    // the application is the taker.
    mApplicationTakes = hooks.mpCanAcceptDrop && hooks.mpPostProcessDroppedFiles &&
                        !mPaths.IsEmpty() && hooks.mpCanAcceptDrop(mPaths);
    mAccepting = Takes();
    if (mStatusOwed) SendStatus();
    return;
  }
  // The list was read again and may differ from the one judged at the enter; this call also sets
  // mToView afresh for the delivery.
  if (!Takes()) {
    Finish(false);
    return;
  }
  {
    const TUndoManeuverScope step(ApplicationDocument());
    const TWindowApplicationHooks& hooks = WindowApplicationHooks();
    TPtr<TWindow> window = mWindow.Get();
    if (mToView && window) {
      hooks.mpViewTakesDroppedFiles(*window, mAt, mPaths, true);
    } else {
      hooks.mpPostProcessDroppedFiles(mPaths);
    }
  }
  // Once told of the end, a source may discard the dragged data, so this goes out after the hooks
  // have returned.
  Finish(true);
}

void TX11WindowImpl::TDragAndDropTarget::SendStatus() {
  mStatusOwed = false;
  SendToSource("XdndStatus", mAccepting);
}

void TX11WindowImpl::TDragAndDropTarget::Finish(bool accepted) {
  // The message goes to mSource, which Reset sets to 0, so the order matters.
  SendToSource("XdndFinished", accepted);
  Reset();
}

void TX11WindowImpl::TDragAndDropTarget::SendToSource(const char* type, bool accepted) {
  const long copy = static_cast<long>(AtomNamed("XdndActionCopy"));
  // The words left at zero give the status an empty rectangle, which in XDND asks the source to
  // keep sending positions as the pointer moves.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = mSource;
  event.xclient.message_type = AtomNamed(type);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(mWindowImpl.Handle());
  event.xclient.data.l[1] = accepted ? 1 : 0;
  // The status names the action last, the end of the drop in the middle.
  event.xclient.data.l[type == std::string("XdndStatus") ? 4 : 2] = accepted ? copy : None;
  X11::BeginErrorTrap();
  // The source belongs to another client and can be gone by now; the trap catches the error that
  // sending to a dead window raises.
  XSendEvent(TheDisplay(), mSource, False, NoEventMask, &event);
  X11::EndErrorTrap();
}

}  // namespace velmora
