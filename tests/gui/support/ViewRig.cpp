/*
 * Builds the windows' surroundings in a fixed order, the event queue and then the platform, and
 * takes them down in reverse, windows first. Input made here goes through that queue, and what the
 * windows do gathers in one shared log that tests empty with TakeLog.
 */
#include "gui/support/ViewRig.h"

#include "gui/platform/surface/MemorySurface.h"

namespace velmora {

namespace ViewTest {

TViewRig::TViewRig() : mIndex(mInstance.Index()) {
  TApplicationEventQueue::CreateInstance(false);
  mpPlatform = std::make_unique<TTestWindowPlatform>(mLog);
}

TViewRig::~TViewRig() {
  mRoots.clear();
  mpPlatform.reset();
  TApplicationEventQueue::DestroyInstance();
}

TTestWindow* TViewRig::Make(const std::string& name, TWindow* parent, TWindowKind kind) {
  auto* window = new TTestWindow(mLog, name, parent, kind);
  if (!parent) mRoots.emplace_back(window);
  // Clears the whole log, so entries of earlier input that weren't taken yet are lost too.
  mLog.clear();
  return window;
}

void TViewRig::Send(TApplicationEvent* event) {
  TApplicationEventQueue::Instance()->SendEvent(event);
}

void TViewRig::Mouse(TMouseAction action, TWindow* window, bool autoRepeat,
                     const TPoint& position) {
  Send(new TMouseEvent(action, position, autoRepeat, window));
}

void TViewRig::Key(TWindow* window, int32_t released) {
  Send(new TKeyboardEvent(TKeyboardKey(11, kKeyModifierNone), released, false, window));
}

TMemorySurface* TViewRig::Draw(TWindow* window) {
  window->Redraw();
  TSurface* surface = window->Surface();
  return surface ? dynamic_cast<TMemorySurface*>(surface->DeviceSurface()) : nullptr;
}

TWindowLog TViewRig::TakeLog() {
  TWindowLog log;
  // Swapping hands over the entries and leaves the log empty for the next step.
  log.swap(mLog);
  return log;
}

}  // namespace ViewTest

}  // namespace velmora
