/*
 * Shows the application's cursor shapes on X11 and reads or moves the pointer. The constructor
 * decodes the skin's pictures without needing a display; SetCursor then asks NativeCursor for the
 * X cursor, which is built once per id and cached, and defines it on the instance's windows.
 * HoldDisplay takes the shared display connection on first need and has to succeed before
 * TheDisplay is used for drawing or pointer calls. mCurrent and mDefinedOn remember what was last
 * requested and where, so that repeated requests cost no X traffic.
 */
#include "gui/platform/x11/CursorImpl.h"

#include <string>

#include "foundation/files/Directory.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/InstanceGlobals.h"
#include "gui/platform/surface/UiScale.h"
#include "gui/platform/windows/Window.h"
#include "platform/x11/X11Display.h"

// Last: the X headers define common words as macros.
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>

namespace velmora {

namespace {

// The position in this table is the cursor id, so the order must match the ids of TCursor; the
// same index also selects the entries of mImages, mHasImage and mNative.
constexpr const char* kCursorFiles[TCursor::kCursorCount] = {
    "Default.cur",
    "Drag.cur",
    "CanDrag.cur",
    "CanDrop.cur",
    "CanCopy.cur",
    "CanCreateAlias.cur",
    "CanClone.cur",
    "CannotDrop.cur",
    "Busy.cur",
    "Empty.cur",
    "EditText.cur",
    "ValueChooser.cur",
    "Pencil.cur",
    "PlaceMarker.cur",
    "Crosshair.cur",
    "Move.cur",
    "ResizeVertical.cur",
    "ResizeHorizontal.cur",
    "ResizeEdgeVertical.cur",
    "ResizeEdgeHorizontal.cur",
    "ResizeEdgeDiagonalLeft.cur",
    "ResizeEdgeDiagonalRight.cur",
    "ZoomVertical.cur",
    "ZoomHorizontal.cur",
    "Zoom.cur",
    "ExtendLeft.cur",
    "ExtendRight.cur",
    "ExtendTop.cur",
    "ExtendBottom.cur",
    "ExtendLeftAlias.cur",
    "ExtendRightAlias.cur",
    "ExtendTopAlias.cur",
    "ExtendBottomAlias.cur",
    "Play.cur",
};

Display* TheDisplay() { return static_cast<Display*>(X11::NativeDisplay()); }

// The native windows of the calling instance's windows.
std::vector<unsigned long> InstanceWindows() {
  std::vector<unsigned long> handles;
  const int32_t instance = CurrentInstanceIndex();
  for (TWindow* window : TWindow::Windows()) {
    if (window->InstanceIndex() == instance && window->HasHandle()) {
      if (void* handle = window->Impl()->NativeHandle()) {
        // The pointer carries an X window id, not an address, so it is converted back and never
        // dereferenced.
        handles.push_back(reinterpret_cast<unsigned long>(handle));
      }
    }
  }
  return handles;
}

// The pointer's root position and the state of buttons and modifiers.
void QueryPointer(int& rootX, int& rootY, unsigned int& mask) {
  Display* display = TheDisplay();
  Window root = 0;
  Window child = 0;
  int x = 0;
  int y = 0;
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask);
}

}  // namespace

TString TCursorImpl::CursorFolder() {
  TDirectory folder = TDirectory::Resources();
  folder.Descend("Skin").Descend("Cursors");
  return folder.Path();
}

// An id outside the table, which has no file, gives an empty name.
const char* TCursorImpl::CursorFileName(int32_t cursorId) {
  return cursorId >= 0 && cursorId < kCursorCount ? kCursorFiles[cursorId] : "";
}

void TCursorImpl::CreateInstance() {
  if (TCursor::Instance()) return;
  // Covers only the constructor below: if a cursor file makes it throw, the slot is reset to null
  // on the way out.
  TScopeExit clearOnFailure([] { SetGlobalSlot(TCursor::Slot(), nullptr); });
  TCursor* cursor = new TCursorImpl();
  clearOnFailure.Dismiss();
  // The slot holds an untyped pointer that the destroyer casts back to TSingletonBase, so
  // everything stored there must be converted to that base first. Storing the TCursorImpl pointer
  // directly could give the destroyer a wrong address.
  SetGlobalSlot(TCursor::Slot(), static_cast<TSingletonBase*>(cursor));
  SetGlobalSlotCreator(TCursor::Slot(), [] {
    return static_cast<void*>(static_cast<TSingletonBase*>(new TCursorImpl()));
  });
  SetGlobalSlotDestroyer(TCursor::Slot(),
                         [](void* object) { delete static_cast<TSingletonBase*>(object); });
  SetBusyCursorHooks(&PushBusyCursor, &RestoreCursor);
}

// When there is no instance, or it is of another class, the cast yields null and the delete does
// nothing.
void TCursorImpl::DestroyInstance() { delete dynamic_cast<TCursorImpl*>(TCursor::Instance()); }

TCursorImpl::TCursorImpl() {
  const TString folder = CursorFolder();
  for (int32_t id = 0; id < kCursorCount; ++id) {
    const TString path = folder + TString(kCursorFiles[id]);
    // A missing file is tolerated and its id later shows the arrow; only a file that is present
    // but unreadable stops the construction.
    if (!FileExists(path)) continue;
    if (!ReadCursorFile(path, mImages[id])) {
      throw TReadableException(TString::Format(
          "Failed to load the resource file: '%s'!\n\nPlease try reinstalling the application.",
          path));
    }
    mHasImage[id] = true;
  }
}

TCursorImpl::~TCursorImpl() {
  // The X cursors have to be freed while the connection is still held, so this comes before the
  // display is released.
  ReleaseNativeCursors();
  if (mHoldsDisplay) X11::ReleaseDisplay();
}

void TCursorImpl::ReleaseNativeCursors() {
  Display* display = TheDisplay();
  if (!display) return;
  for (unsigned long& cursor : mNative) {
    if (cursor) XFreeCursor(display, cursor);
    // The ids are zeroed so that a freed cursor is not used or freed again; NativeCursor would
    // build a new one.
    cursor = 0;
  }
  if (mHidden) XFreeCursor(display, mHidden);
  mHidden = 0;
}

bool TCursorImpl::HoldDisplay() const {
  // A failed attempt is not remembered, so each later call tries again. After a success the hold
  // is kept until the destructor, which gives it back exactly once.
  if (!mHoldsDisplay) {
    std::string error;
    mHoldsDisplay = X11::AcquireDisplay(error);
  }
  return mHoldsDisplay && X11::HasDisplay();
}

bool TCursorImpl::HasSkinImage(int32_t cursorId) const {
  return cursorId >= 0 && cursorId < kCursorCount && mHasImage[cursorId];
}

// The id is not checked and must be in range. An id whose file was missing returns an empty
// picture of size 0 by 0.
const TCursorImage& TCursorImpl::SkinImage(int32_t cursorId) const { return mImages[cursorId]; }

unsigned long TCursorImpl::NativeCursor(int32_t cursorId) {
  if (!HoldDisplay()) return 0;
  Display* display = TheDisplay();
  // The hidden cursor is handled before the range check because it has no entry in the tables. It
  // is a single fully transparent pixel.
  if (cursorId == kHiddenCursor) {
    if (!mHidden) {
      XcursorImage* blank = XcursorImageCreate(1, 1);
      blank->xhot = blank->yhot = 0;
      blank->pixels[0] = 0;
      mHidden = XcursorImageLoadCursor(display, blank);
      XcursorImageDestroy(blank);
    }
    return mHidden;
  }
  if (cursorId < 0 || cursorId >= kCursorCount) return 0;
  unsigned long& native = mNative[cursorId];
  if (native) return native;
  if (!mHasImage[cursorId]) {
    // The arrow is cached in the id's own slot, so each missing picture gets a separate font
    // cursor and can be freed like the others.
    native = XCreateFontCursor(display, XC_left_ptr);
    return native;
  }
  const TCursorImage& source = mImages[cursorId];
  // At 200 % each pixel of the skin's cursor is a block of the screen's.
  const int factor = UiScale();
  const int width = source.mWidth * factor;
  XcursorImage* image = XcursorImageCreate(width, source.mHeight * factor);
  image->xhot = static_cast<XcursorDim>(source.mHotSpotX * factor);
  image->yhot = static_cast<XcursorDim>(source.mHotSpotY * factor);
  for (size_t index = 0; index < image->width * image->height; ++index) {
    // At factor 2 a 32-pixel picture is 64 wide; index 130 is column 2 of row 2, which halves to
    // source pixel (1, 1).
    const int x = static_cast<int>(index % static_cast<size_t>(width)) / factor;
    const int y = static_cast<int>(index / static_cast<size_t>(width)) / factor;
    // Xcursor takes premultiplied pixels.
    const uint32_t pixel = source.mPixels[static_cast<size_t>(y * source.mWidth + x)];
    const uint32_t alpha = pixel >> 24;
    // Adding 127 rounds to the nearest value: channel 200 at alpha 128 gives (25600 + 127) / 255 =
    // 100.
    const auto scale = [alpha](uint32_t channel) { return (channel * alpha + 127) / 255; };
    image->pixels[index] = (alpha << 24) | (scale((pixel >> 16) & 0xFF) << 16) |
                           (scale((pixel >> 8) & 0xFF) << 8) | scale(pixel & 0xFF);
  }
  native = XcursorImageLoadCursor(display, image);
  XcursorImageDestroy(image);
  return native;
}

void TCursorImpl::SetCursor(int32_t cursorId) {
  if (cursorId != kHiddenCursor && (cursorId < 0 || cursorId >= kCursorCount)) return;
  const std::vector<unsigned long> windows = InstanceWindows();
  // The window list is compared as well as the id, since a window added since the last call would
  // still lack the shape.
  if (cursorId == mCurrent && windows == mDefinedOn) return;
  mCurrent = cursorId;
  mDefinedOn = windows;
  const unsigned long native = NativeCursor(cursorId);
  if (!native) return;
  Display* display = TheDisplay();
  for (const unsigned long window : windows) {
    XDefineCursor(display, window, native);
  }
  ++mDefinitions;
  // Xlib only queues the definitions; without the flush the shape might not change until some
  // later request.
  XFlush(display);
}

void TCursorImpl::DefineOn(unsigned long window) {
  const unsigned long native = NativeCursor(mCurrent);
  if (!native || !window) return;
  XDefineCursor(TheDisplay(), window, native);
  // Recording the window lets the next SetCursor of the same shape find an unchanged list and skip
  // the work, provided the order matches that of InstanceWindows.
  mDefinedOn.push_back(window);
}

TPoint TCursorImpl::MousePosition() const {
  TPoint position;
  unsigned int mask = 0;
  // Without a display the position stays at its default. X reports device pixels, which are
  // converted to logical ones on return.
  if (HoldDisplay()) QueryPointer(position.mX, position.mY, mask);
  return LogicalPoint(position);
}

void TCursorImpl::SetMousePosition(const TPoint& position) {
  if (!HoldDisplay()) return;
  Display* display = TheDisplay();
  // With no source window and the root as destination, the coordinates are absolute on the screen.
  XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, DevicePixels(position.mX),
               DevicePixels(position.mY));
  XFlush(display);
}

bool TCursorImpl::IsButtonDown(TMouseButton button) const {
  if (!HoldDisplay()) return false;
  TPoint position;
  unsigned int mask = 0;
  QueryPointer(position.mX, position.mY, mask);
  // The state holds logical buttons: the pointer mapping is applied.
  switch (button) {
    case kMouseButtonLeft: return mask & Button1Mask;
    // X numbers the middle button 2 and the right button 3.
    case kMouseButtonRight: return mask & Button3Mask;
    case kMouseButtonMiddle: return mask & Button2Mask;
  }
  return false;
}

}  // namespace velmora
