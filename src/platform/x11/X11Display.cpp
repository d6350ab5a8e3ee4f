/*
 * Shares a single X server connection among all users in the process and offers the window,
 * property, screen and image calls that run over it. AcquireDisplay() opens the connection for the
 * first user and ReleaseDisplay() drops it after the last, so calls must come in pairs. The other
 * functions ask HasDisplay() or NativeDisplay() first and give an empty, zero or null answer when
 * the connection is missing or lost. Images are created here, drawn into by the caller and copied
 * to a window with Put(), through shared memory where that works and over the socket otherwise.
 */
#include "platform/x11/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "foundation/system/Log.h"
#include "platform/ShellGuiTimer.h"

namespace velmora {

namespace X11 {

namespace {

struct TConnection {
  Display* mpDisplay = nullptr;
  int mUsers = 0;
  bool mLost = false;
  bool mSharedMemory = false;
  XErrorHandler mpPreviousHandler = nullptr;
  // Counts the connections opened so far and, unlike the other fields, survives ReleaseDisplay().
  int mGeneration = 0;
  bool mTrapping = false;
  // The first error code seen while trapping, or 0.
  int mTrappedError = 0;
};

TConnection& Connection() {
  static TConnection sConnection;
  return sConnection;
}

// Errors of our display are logged; those of the host's connections go to
// the handler that was there before ours.
int LogX11Error(Display* display, XErrorEvent* event) {
  TConnection& connection = Connection();
  // Xlib has one error handler per process, so errors of foreign connections arrive here too.
  if (display != connection.mpDisplay && connection.mpPreviousHandler) {
    return connection.mpPreviousHandler(display, event);
  }
  if (connection.mTrapping) {
    // Later errors are often consequences of the first, so only the first is kept.
    if (!connection.mTrappedError) connection.mTrappedError = event->error_code;
    return 0;
  }
  char text[256] = {};
  XGetErrorText(display, event->error_code, text, sizeof(text));
  TLog::Log("GraphPort", "X11 error: %s (request %d.%d)", text, event->request_code,
            event->minor_code);
  return 0;
}

// libX11 ends the process after an I/O error unless this returns by a long
// jump; marking the connection lost and returning from the exit handler
// keeps the host alive.
void MarkConnectionLost(Display* /*display*/, void* /*data*/) { Connection().mLost = true; }

}  // namespace

// Only the first user opens a connection; the others just raise the count. A lost connection still
// counts as open here, so it is replaced only after its users have all released it. On failure
// `error` holds the display name that was tried, or says that none is set.
bool AcquireDisplay(std::string& error) {
  const TScopedGuiRoleLock lock;
  TConnection& connection = Connection();
  if (connection.mpDisplay) {
    ++connection.mUsers;
    return true;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    const char* name = std::getenv("DISPLAY");
    error = name && *name ? name : "DISPLAY is not set";
    return false;
  }
  connection.mpDisplay = display;
  // Lets a holder of windows, atoms or images notice that they stem from an earlier connection.
  ++connection.mGeneration;
  connection.mUsers = 1;
  connection.mLost = false;
  connection.mpPreviousHandler = XSetErrorHandler(&LogX11Error);
  XSetIOErrorExitHandler(display, &MarkConnectionLost, nullptr);
  int major = 0;
  int minor = 0;
  Bool pixmaps = False;
  // Says only that the server knows the extension. TImage::Create() still has to attach a segment,
  // and falls back to heap pixels if it cannot.
  connection.mSharedMemory = XShmQueryVersion(display, &major, &minor, &pixmaps) == True;
  return true;
}

void ReleaseDisplay() {
  const TScopedGuiRoleLock lock;
  TConnection& connection = Connection();
  // The display is tested before the count is lowered, so a release without a connection leaves
  // the count at zero.
  if (!connection.mpDisplay || --connection.mUsers > 0) {
    return;
  }
  XSetErrorHandler(connection.mpPreviousHandler);
  // Closing sends requests and waits for the server, which a dead connection cannot answer.
  if (!connection.mLost) {
    XCloseDisplay(connection.mpDisplay);
  }
  const int generation = connection.mGeneration;
  // Puts the fields back to their defaults, so the next AcquireDisplay() starts afresh; the
  // generation is carried over to keep it rising.
  connection = TConnection();
  connection.mGeneration = generation;
}

bool HasDisplay() { return Connection().mpDisplay && !Connection().mLost; }
bool IsConnectionLost() { return Connection().mLost; }

void SetConnectionLostForTesting(bool lost) { Connection().mLost = lost; }

// -1 also stands for a lost connection, so an event loop stops polling a dead descriptor.
int ConnectionDescriptor() { return HasDisplay() ? ConnectionNumber(Connection().mpDisplay) : -1; }

bool HasSharedMemory() { return HasDisplay() && Connection().mSharedMemory; }

int ConnectionGeneration() { return Connection().mGeneration; }

unsigned long AtomNamed(const char* name) {
  auto* display = static_cast<Display*>(NativeDisplay());
  // False makes the server create the atom if it does not exist yet, so with a display the name
  // gets an atom either way.
  return display ? XInternAtom(display, name, False) : None;
}

// `data` must point to the XSelectionRequestEvent being answered; its fields are echoed so that
// the requestor can match the reply. A `property` of None tells it that the conversion was
// refused. The data itself must already be stored in the property, as the requestor may read it on
// receiving this.
void NotifySelectionRequestor(const void* data, unsigned long property) {
  auto* display = static_cast<Display*>(NativeDisplay());
  if (!display) return;
  const XSelectionRequestEvent& request = *static_cast<const XSelectionRequestEvent*>(data);
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = property;
  reply.xselection.time = request.time;
  XSendEvent(display, request.requestor, False, NoEventMask, &reply);
}

unsigned long FocusedWindow() {
  auto* display = static_cast<Display*>(NativeDisplay());
  if (!display) return 0;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  // PointerRoot is a marker, not a window: the focus follows the pointer. It is reported as 0,
  // like no focus at all.
  return focus == PointerRoot ? 0 : focus;
}

// Returns 0 for a direct child of the root as well, so climbing by repeated calls ends at the
// top-level window.
unsigned long ParentWindow(unsigned long window) {
  auto* display = static_cast<Display*>(NativeDisplay());
  if (!display || !window) return 0;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // The window may belong to another client and vanish at any moment; the trap keeps the resulting
  // error out of the log.
  BeginErrorTrap();
  const bool known = XQueryTree(display, window, &root, &parent, &children, &count);
  EndErrorTrap();
  if (children) XFree(children);
  return known && parent != root ? parent : 0;
}

// `longs` limits the read in units of four bytes, so 1024 allows 4096 bytes of property data. With
// `take` the server deletes the property, but only if the read reached its end. If the stored type
// differs from `type`, mType shows the actual one and no bytes come back.
TWindowProperty ReadWindowProperty(unsigned long window, unsigned long property, unsigned long type,
                                   long longs, bool take) {
  TWindowProperty result;
  auto* display = static_cast<Display*>(NativeDisplay());
  if (!display) return result;
  Atom actualType = None;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, longs, take ? True : False, type,
                         &actualType, &result.mFormat, &count, &after, &data) == Success &&
      data) {
    result.mBytes.assign(
        reinterpret_cast<const char*>(data),
        count * (result.mFormat == 32 ? sizeof(long) : static_cast<size_t>(result.mFormat / 8)));
  }
  result.mType = actualType;
  if (data) XFree(data);
  return result;
}

namespace {

std::vector<TEventFilter>& EventFilters() {
  static std::vector<TEventFilter> sFilters;
  return sFilters;
}

}  // namespace

void AddEventFilter(TEventFilter filter) {
  std::vector<TEventFilter>& filters = EventFilters();
  // Adding a filter twice keeps one entry, so a single removal is enough.
  if (std::find(filters.begin(), filters.end(), filter) == filters.end()) {
    filters.push_back(filter);
  }
}

void RemoveEventFilter(TEventFilter filter) { std::erase(EventFilters(), filter); }

// Filters run in the order they were added, and the first to return true keeps the event from the
// rest. Because of the copy, a filter removed during the walk may still be called in it, and one
// added waits for the next event.
bool FilterEvent(void* event) {
  // A filter may remove filters: walk a copy.
  const std::vector<TEventFilter> filters = EventFilters();
  for (const TEventFilter filter : filters) {
    if (filter(event)) return true;
  }
  return false;
}

void* NativeDisplay() { return HasDisplay() ? Connection().mpDisplay : nullptr; }

// The sync flushes out errors of earlier requests, so they are logged and not blamed on the
// trapped ones. There is one flag and one error slot, so traps cannot be nested.
void BeginErrorTrap() {
  TConnection& connection = Connection();
  if (connection.mpDisplay && !connection.mLost) XSync(connection.mpDisplay, False);
  connection.mTrapping = true;
  connection.mTrappedError = 0;
}

int EndErrorTrap() {
  TConnection& connection = Connection();
  // Errors arrive asynchronously; without this sync those of the trapped requests could come in
  // after the trap has closed.
  if (connection.mpDisplay && !connection.mLost) XSync(connection.mpDisplay, False);
  connection.mTrapping = false;
  return connection.mTrappedError;
}

// Knows just two layouts: 8 bits per channel in 32, and 5-6-5 in 16. Other depths give the default
// format.
TDisplayFormat DisplayFormat() {
  TDisplayFormat format;
  if (!HasDisplay()) {
    return format;
  }
  Display* display = Connection().mpDisplay;
  const int screen = DefaultScreen(display);
  const Visual* visual = DefaultVisual(display, screen);
  const int depth = DefaultDepth(display, screen);
  if (depth == 24 || depth == 32) {
    format = TDisplayFormat{32, 0xFF0000u, 0x00FF00u, 0x0000FFu};
  } else if (depth == 16) {
    format = TDisplayFormat{16, 0xF800u, 0x07E0u, 0x001Fu};
  }
  // Depth alone does not fix the channel order. A visual with red and blue swapped has the same
  // depth but different masks, and falls back to the default format too.
  if (format.mBitsPerPixel &&
      (visual->red_mask != format.mRedMask || visual->green_mask != format.mGreenMask ||
       visual->blue_mask != format.mBlueMask)) {
    format = TDisplayFormat();
  }
  return format;
}

std::string ResourceManagerText() {
  auto* display = static_cast<Display*>(NativeDisplay());
  if (!display) {
    return {};
  }
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  // The limit is 65536 units of four bytes, so up to 256 KiB of text are read.
  if (XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, 1 << 16,
                         False, XA_STRING, &type, &format, &count, &after, &data) == Success &&
      data && format == 8) {
    text.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data) XFree(data);
  return text;
}

TScreenRect ScreenRect() {
  if (!HasDisplay()) {
    return {};
  }
  Display* display = Connection().mpDisplay;
  const int screen = DefaultScreen(display);
  return TScreenRect{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
}

// Falls back to the full screen when no usable work area is published.
TScreenRect DesktopWorkArea() {
  if (!HasDisplay()) {
    return {};
  }
  Display* display = Connection().mpDisplay;
  // True looks the atom up without creating it: if nobody has ever named it, no window manager can
  // have set the property.
  const Atom workArea = XInternAtom(display, "_NET_WORKAREA", True);
  TScreenRect area = ScreenRect();
  if (workArea == None) {
    return area;
  }
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The property lists x, y, width and height for each desktop in turn; four values are those of
  // the first.
  if (XGetWindowProperty(display, DefaultRootWindow(display), workArea, 0, 4, False, XA_CARDINAL,
                         &type, &format, &count, &after, &data) == Success &&
      data && format == 32 && count >= 4) {
    const long* values = reinterpret_cast<const long*>(data);
    area = TScreenRect{static_cast<int>(values[0]), static_cast<int>(values[1]),
                       static_cast<int>(values[2]), static_cast<int>(values[3])};
  }
  if (data) XFree(data);
  return area;
}

// An empty result means that monitors could not be told apart, so callers need a fallback such as
// ScreenRect().
std::vector<TScreenRect> MonitorRects() {
  std::vector<TScreenRect> rects;
  if (!HasDisplay()) {
    return rects;
  }
  Display* display = Connection().mpDisplay;
  int eventBase = 0;
  int errorBase = 0;
  if (!XRRQueryExtension(display, &eventBase, &errorBase)) {
    return rects;
  }
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
  for (int index = 0; index < count; ++index) {
    rects.push_back(TScreenRect{monitors[index].x, monitors[index].y, monitors[index].width,
                                monitors[index].height});
  }
  if (monitors) XRRFreeMonitors(monitors);
  return rects;
}

// Tries a shared segment first if asked to, and on a failed step cleans up and goes on to heap
// pixels. Callers therefore cannot assume that a non-null image is shared. The caller owns the
// result.
TImage* TImage::Create(int width, int height, int bitsPerPixel, bool sharedMemory) {
  if (!HasDisplay() || width <= 0 || height <= 0) {
    return nullptr;
  }
  Display* display = Connection().mpDisplay;
  const int screen = DefaultScreen(display);
  Visual* visual = DefaultVisual(display, screen);
  const int depth = DefaultDepth(display, screen);
  // The pixel size must suit the screen's depth, as Put() converts nothing: 32 bits go with depth
  // 24 or 32, and 16 with depth 16.
  if ((bitsPerPixel == 32 && depth != 24 && depth != 32) || (bitsPerPixel == 16 && depth != 16)) {
    return nullptr;
  }
  auto* image = new TImage();
  image->mWidth = width;
  image->mHeight = height;
  if (sharedMemory && HasSharedMemory()) {
    auto* segment = new XShmSegmentInfo();
    XImage* ximage =
        XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, segment,
                        static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (ximage) {
      segment->shmid = shmget(IPC_PRIVATE, static_cast<size_t>(ximage->bytes_per_line) * height,
                              IPC_CREAT | 0600);
      // shmat() reports failure as address -1, not null, so a failed shmget() is mapped to the
      // same value and one test covers both.
      segment->shmaddr = segment->shmid >= 0 ? static_cast<char*>(shmat(segment->shmid, nullptr, 0))
                                             : reinterpret_cast<char*>(-1);
      if (segment->shmaddr != reinterpret_cast<char*>(-1)) {
        ximage->data = segment->shmaddr;
        segment->readOnly = False;
        const bool attached = XShmAttach(display, segment) == True;
        // Lets the server work through the attach before the segment is marked for removal.
        XSync(display, False);
        // Removed now, freed when the last process detaches.
        shmctl(segment->shmid, IPC_RMID, nullptr);
        if (attached) {
          image->mpImage = ximage;
          image->mpSegment = segment;
          image->mpPixels = reinterpret_cast<uint8_t*>(ximage->data);
          image->mPitch = ximage->bytes_per_line;
          image->mShared = true;
          return image;
        }
        shmdt(segment->shmaddr);
      } else if (segment->shmid >= 0) {
        shmctl(segment->shmid, IPC_RMID, nullptr);
      }
      // The address is already unmapped here, or was never valid, so the image must not keep it.
      ximage->data = nullptr;
      XDestroyImage(ximage);
    }
    delete segment;
  }
  // Rows are rounded up to four bytes, matching the 32-bit padding passed to XCreateImage. Five
  // pixels of 16 bits take 10 bytes and get a pitch of (10 + 3) / 4 * 4 = 12.
  const int pitch = (width * (bitsPerPixel / 8) + 3) / 4 * 4;
  char* pixels = static_cast<char*>(std::calloc(static_cast<size_t>(pitch) * height, 1));
  XImage* ximage =
      pixels ? XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, pixels,
                            static_cast<unsigned>(width), static_cast<unsigned>(height), 32, pitch)
             : nullptr;
  if (!ximage) {
    // `pixels` still belongs to us here, or is null, which free() accepts. Once the image exists,
    // it owns them.
    std::free(pixels);
    delete image;
    return nullptr;
  }
  image->mpImage = ximage;
  image->mpPixels = reinterpret_cast<uint8_t*>(pixels);
  image->mPitch = pitch;
  return image;
}

// Serves whatever depth the screen has, which Create() does not. The pixel layout is Xlib's
// choice, so fill the image with SetPixel().
TImage* TImage::CreateForDisplay(int width, int height) {
  if (!HasDisplay() || width <= 0 || height <= 0) {
    return nullptr;
  }
  Display* display = Connection().mpDisplay;
  const int screen = DefaultScreen(display);
  // Made without pixels first: a pitch of 0 lets Xlib work out bytes_per_line, which the
  // allocation below needs.
  XImage* ximage = XCreateImage(
      display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
      ZPixmap, 0, nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (!ximage) {
    return nullptr;
  }
  ximage->data = static_cast<char*>(
      std::calloc(static_cast<size_t>(ximage->bytes_per_line) * static_cast<size_t>(height), 1));
  if (!ximage->data) {
    XDestroyImage(ximage);
    return nullptr;
  }
  auto* image = new TImage();
  image->mpImage = ximage;
  image->mpPixels = reinterpret_cast<uint8_t*>(ximage->data);
  image->mPitch = ximage->bytes_per_line;
  image->mWidth = width;
  image->mHeight = height;
  return image;
}

namespace {

// An 8-bit channel value placed in a visual's mask.
unsigned long ChannelBits(uint8_t value, unsigned long mask) {
  // An empty mask has no lowest set bit, and the search for it below would not end.
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  int bits = 0;
  while ((mask >> (shift + bits)) & 1) ++bits;
  // Narrow channels lose their low bits, wide ones get zeros below. For mask 0xF800 the shift is
  // 11 and the width 5, so 255 becomes 255 >> 3 = 31 and lands as 0xF800.
  const unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8)
                                         : static_cast<unsigned long>(value) >> (8 - bits);
  return (scaled << shift) & mask;
}

}  // namespace

// XPutPixel takes care of the image's depth and byte order. The position must lie inside the
// image.
void TImage::SetPixel(int x, int y, uint8_t red, uint8_t green, uint8_t blue) {
  XImage* ximage = static_cast<XImage*>(mpImage);
  XPutPixel(ximage, x, y,
            ChannelBits(red, ximage->red_mask) | ChannelBits(green, ximage->green_mask) |
                ChannelBits(blue, ximage->blue_mask));
}

TImage::~TImage() {
  XImage* ximage = static_cast<XImage*>(mpImage);
  auto* segment = static_cast<XShmSegmentInfo*>(mpSegment);
  // The server lets go first, then our mapping ends. With the connection gone the detach is
  // skipped, but the memory is still unmapped.
  if (segment) {
    if (HasDisplay()) {
      XShmDetach(Connection().mpDisplay, segment);
      XSync(Connection().mpDisplay, False);
    }
    shmdt(segment->shmaddr);
    delete segment;
    ximage->data = nullptr;
  }
  if (ximage) {
    // XDestroyImage frees heap pixels with free().
    XDestroyImage(ximage);
  }
}

// The rectangles are in image coordinates and the offset moves them in the window: one at (10, 20)
// with offset (100, 0) appears at (110, 20). Shared transfer happens only if the caller allows it
// and the image really is shared. The result is false when nothing could be drawn or the
// connection was lost on the way.
bool TImage::Put(unsigned long window, const TScreenRect* rects, int count, bool sharedTransfer,
                 int offsetX, int offsetY) {
  if (!HasDisplay() || count <= 0) {
    return false;
  }
  Display* display = Connection().mpDisplay;
  XImage* ximage = static_cast<XImage*>(mpImage);
  GC gc = XCreateGC(display, window, 0, nullptr);
  for (int index = 0; index < count; ++index) {
    const TScreenRect& r = rects[index];
    if (sharedTransfer && mShared) {
      // The closing False asks for no completion event; the sync after the loop does the waiting
      // for all rectangles at once.
      XShmPutImage(display, window, gc, ximage, r.mX, r.mY, r.mX + offsetX, r.mY + offsetY,
                   static_cast<unsigned>(r.mWidth), static_cast<unsigned>(r.mHeight), False);
    } else {
      XPutImage(display, window, gc, ximage, r.mX, r.mY, r.mX + offsetX, r.mY + offsetY,
                static_cast<unsigned>(r.mWidth), static_cast<unsigned>(r.mHeight));
    }
  }
  XFreeGC(display, gc);
  // One wait per presentation: afterwards no lock draws into pixels the
  // server still reads.
  XSync(display, False);
  return !IsConnectionLost();
}

}  // namespace X11

}  // namespace velmora
