#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/application/ApplicationEvents.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/views/ViewWindow.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"

namespace velmora {

namespace ViewsXvfbTest {

// The user in front of a modal dialog: at each frame of the dialog's
// modal loop, once the dialog shows and has the keyboard, the next of the
// steps runs. A dialog still open after the frame limit is closed, so that
// a failing test ends.
class TDialogUser : public TApplicationEventListener {
 public:
  using TStep = std::function<void(TViewWindow& dialog)>;

  TDialogUser(TWindow& main, std::vector<TStep> steps) : mMain(main), mSteps(std::move(steps)) {}

  bool HandleApplicationEvent(const TApplicationEvent& event) override {
    if (!IsEventOf<TBeginOfNewFrameEvent>(event)) return true;
    auto* dialog = dynamic_cast<TViewWindow*>(mMain.InnermostModalChild());
    if (!dialog || !dialog->IsVisible()) return true;
    if (++mFrames > kFrameLimit) {
      mTimedOut = true;
      dialog->RequestClose();
      return true;
    }
    mpSeen = dialog;
    mSeenKind = dialog->WindowKind();
    const bool ready = dialog->HasSystemFocus() && dialog->MainFrameView() &&
                       dialog->MainFrameView()->Size() == dialog->ClientSize();
    if (ready && mNext < mSteps.size()) mSteps[mNext++](*dialog);
    return true;
  }

  // The steps the dialog did not wait for (the release of the key that
  // closed it), so that no key stays down for the next test.
  size_t FinishSteps() {
    const size_t taken = mNext;
    while (mNext < mSteps.size()) mSteps[mNext++](static_cast<TViewWindow&>(mMain));
    return taken;
  }

  static constexpr int kFrameLimit = 600;
  TWindow& mMain;
  std::vector<TStep> mSteps;
  size_t mNext = 0;
  int mFrames = 0;
  bool mTimedOut = false;
  TWeakPtr<TViewWindow> mpSeen;
  TWindowKind mSeenKind = kMainWindowKind;
};

using TSteps = std::vector<TDialogUser::TStep>;

// The dialog drawn anew and written as "views-screenshots/<name>.png".
inline TSteps ShotSteps(const std::string& name) {
  return {[name](TViewWindow& dialog) { WindowScreenshot(dialog, name); }};
}
// Press and release of the X key code, a frame each, so that the
// keyboard's poll sees both.
inline TSteps StrokeSteps(X11Test::TX11Fixture& x, int code) {
  return {[&x, code](TViewWindow&) { x.Key(code, true); },
          [&x, code](TViewWindow&) { x.Key(code, false); }};
}
// The pointer moved over the view the function finds, pressed and
// released, a frame each.
inline TSteps ClickSteps(X11Test::TX11Fixture& x, std::function<TView*(TViewWindow&)> find) {
  return {
      [&x, find](TViewWindow& dialog) {
        TView* view = find(dialog);
        EXPECT_NE(view, nullptr);
        if (!view) return;
        const TRect rect = view->AbsoluteRect();
        x.MovePointerInto(&dialog, TPoint{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2});
      },
      [&x](TViewWindow&) { x.Button(1, true); }, [&x](TViewWindow&) { x.Button(1, false); }};
}
inline TSteps Join(std::initializer_list<TSteps> parts) {
  TSteps steps;
  for (const TSteps& part : parts) steps.insert(steps.end(), part.begin(), part.end());
  return steps;
}

}  // namespace ViewsXvfbTest

}  // namespace velmora
