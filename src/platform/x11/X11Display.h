#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// The process's one X11 connection for GUI-role code, opened on first need
// and closed with its last user. Calls take the GUI-role lock. X errors are
// logged under "GraphPort" and never end the process; a lost connection
// only stops presenting.
namespace X11 {

// A rectangle of the screen.
struct TScreenRect {
  int mX = 0;
  int mY = 0;
  int mWidth = 0;
  int mHeight = 0;
  bool operator==(const TScreenRect& other) const = default;
};

// The display's pixel layout: 32 bits with 8-bit channels at depth 24, 565
// at depth 16, else 0 bits (callers fall back to 5-5-5).
struct TDisplayFormat {
  int mBitsPerPixel = 0;
  uint32_t mRedMask = 0;
  uint32_t mGreenMask = 0;
  uint32_t mBlueMask = 0;
};

// True with the connection held; false with the reason when no display
// can be opened.
bool AcquireDisplay(std::string& error);
void ReleaseDisplay();
bool HasDisplay();
// The connection was lost since it opened.
bool IsConnectionLost();
// Tests: the connection counts as lost while set, though it still works.
void SetConnectionLostForTesting(bool lost);
// The connection's descriptor for a frame loop's wait; -1 without one.
int ConnectionDescriptor();
TDisplayFormat DisplayFormat();
bool HasSharedMemory();
// The connection itself (a Display*) for the platform windows, cursors and
// keyboard; null without a display.
void* NativeDisplay();
// Counts the connections opened, so users can tell a new one from the old.
int ConnectionGeneration();

// Records the code of the first X error of our connection between Begin
// and End instead of only logging it, after a round trip; 0 when none
// came. Traps do not nest.
void BeginErrorTrap();
int EndErrorTrap();

// Modules of their own (the clipboard, drag and drop, the host glue) see
// every event of the connection (an XEvent*) before the windows; a filter
// answers true for an event it took. GUI role.
using TEventFilter = bool (*)(void* event);
void AddEventFilter(TEventFilter filter);
void RemoveEventFilter(TEventFilter filter);
// True when a filter took the event.
bool FilterEvent(void* event);

// The atom of the name, made when missing; 0 without a display.
unsigned long AtomNamed(const char* name);

// Tells the requestor of a selection (the XSelectionRequestEvent*) that
// its answer is in the property, or that it was refused for 0. Errors are
// the caller's to trap.
void NotifySelectionRequestor(const void* request, unsigned long property);

// The native window that has the focus, 0 for none and without a display.
unsigned long FocusedWindow();

// The window's parent, 0 for a child of the root and for a window gone
// (its error trapped).
unsigned long ParentWindow(unsigned long window);

// A window's property as read: its type (0 when missing), its format and
// its bytes (32-bit items as longs).
struct TWindowProperty {
  unsigned long mType = 0;
  int mFormat = 0;
  std::string mBytes;
};
// At most `longs` 32-bit units of the property of the type (0 for any);
// `take` deletes it after reading. Errors are the caller's to trap.
TWindowProperty ReadWindowProperty(unsigned long window, unsigned long property, unsigned long type,
                                   long longs, bool take);

// The root window's resource-manager text as the server holds it now
// (what xrdb loaded); empty without a display or resources.
std::string ResourceManagerText();

// Screen geometry; empty rectangles without a display.
TScreenRect ScreenRect();
// The root's _NET_WORKAREA, else the screen.
TScreenRect DesktopWorkArea();
// The XRandR monitors, empty when there are none.
std::vector<TScreenRect> MonitorRects();

// An image in the display's format over shared memory (or heap memory
// without it), put into windows by rectangles.
class TImage {
 public:
  // Null when the display is gone or the memory cannot be had.
  static TImage* Create(int width, int height, int bitsPerPixel, bool sharedMemory);
  // In the display's own depth, whatever it is, on the heap: filled pixel
  // by pixel (SetPixel) where surfaces have another format.
  static TImage* CreateForDisplay(int width, int height);
  ~TImage();
  TImage(const TImage&) = delete;
  TImage& operator=(const TImage&) = delete;

  uint8_t* Pixels() const { return mpPixels; }
  int Pitch() const { return mPitch; }
  bool IsShared() const { return mShared; }
  void SetPixel(int x, int y, uint8_t red, uint8_t green, uint8_t blue);
  // Copies the rectangles of the image to the window (an X Window id),
  // moved by the offset, then waits once for the server to have read them.
  // False when nothing could be sent.
  bool Put(unsigned long window, const TScreenRect* rects, int count, bool sharedTransfer,
           int offsetX = 0, int offsetY = 0);

 private:
  TImage() = default;

  void* mpImage = nullptr;
  void* mpSegment = nullptr;
  uint8_t* mpPixels = nullptr;
  int mPitch = 0;
  int mWidth = 0;
  int mHeight = 0;
  bool mShared = false;
};

}  // namespace X11

}  // namespace velmora
