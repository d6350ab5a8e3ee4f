#pragma once

#include "editors/plugin_views/PlexaStatusPresenter.h"
#include "gui/views/View.h"

namespace velmora {

class TDynamicRowLayoutView;
class TSurface;

// The status line under the editor: once it has a size it presents the
// instance's messages, information on the line (font role 2, shortened to
// fit), warnings and errors in boxes. A message shown inside a long GUI
// operation is painted into the window at once. GUI role.
class TPlexaStatusView : public TView {
 public:
  TPlexaStatusView();
  ~TPlexaStatusView() override;

  TPlexaStatusPresenter& Presenter() const;
  const TString& Message() const { return Presenter().Message(); }
  // Where the text goes.
  TView& TextArea() const { return *mpTextArea; }

  // The line painted into the window now, outside the frame loop; nothing
  // until the view was drawn once, or while it is hidden.
  void PaintNow();
  // The window rectangle of the last draw; empty before the first.
  const TRect& LastDrawnRect() const { return mLastDrawnRect; }

  void Draw(TSurface& surface) override;
  void Refresh() override;
  void OnResized() override;

 private:
  class TViewPresenter;
  // The line's text in the text area of a surface whose origin is `origin`.
  void DrawLine(TSurface& surface, const TPoint& origin) const;

  TPtr<TViewPresenter> mpPresenter;
  TPtr<TView> mpTextArea;
  TPtr<TDynamicRowLayoutView> mpBackground;
  TRect mLastDrawnRect;
  TPtr<TSurface> mpOffscreenSurface;
};

}  // namespace velmora
