#pragma once

#include <cstdint>

#include "foundation/threads/Singleton.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/ViewWindow.h"

namespace velmora {

class TMouseEventHandler;
class TMultilineTextView;
class TToolTipWindow;

// A tooltip's content: the view's tooltip text wrapped at a third of the
// monitor (at most 420 pixels) and, for a control bound to a key, a line
// with the key, its modifier icons and where it works. GUI role.
class TToolTipMainFrameView : public TMainFrameView {
 public:
  static constexpr int32_t kMostWrapWidth = 420;
  static constexpr int32_t kKeyLineHeight = 14;

  explicit TToolTipMainFrameView(TToolTipWindow* window);
  ~TToolTipMainFrameView() override;

  TMultilineTextView* TextView() const { return mpTextView.Get(); }
  const TString& Text() const { return mText; }
  // The width the text wraps at near the point: a third of its monitor.
  static int32_t WrapWidthAt(const TPoint& screenPoint);

  void Draw(TSurface& surface) override;

 private:
  void DrawKeyLine(TSurface& surface) const;

  TPtr<TMultilineTextView> mpTextView;
  TString mText;
  TWeakPtr<TToolTipWindow> mWindow;
};

// The one tooltip window of an instance: a borderless window next to the
// mouse pointer that never takes the keyboard. A new one closes the one
// shown before; a view that dies leaves it empty until it is closed.
// GUI role.
class TToolTipWindow : public TGloballyAccessible<TToolTipWindow>, public TViewWindow {
 public:
  explicit TToolTipWindow(TView* view);
  ~TToolTipWindow() override;

  // The current tooltip window while it has its native window, else null.
  static TToolTipWindow* Shown();

  const TString& Text() const { return mText; }
  // Null once the view died.
  TView* View() const { return mView.Get(); }
  bool IsBuilding() const { return mBuilding; }
  void Retarget(TView* view);
  // Sized to the content and put beside the pointer.
  void Place();

 private:
  // A new content for the view; true when the window changed its size.
  bool InstallContent();

  TWeakPtr<TView> mView;
  TString mText;
  bool mBuilding = true;
};

// The mouse handler's tooltip hooks: shows, re-targets and closes the
// tooltip as the mouse rests and moves. Installed by the widgets' start.
void UpdateToolTipFor(TMouseEventHandler& handler, bool eventDriven);
void CloseShownToolTip();

}  // namespace velmora
