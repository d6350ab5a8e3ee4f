#pragma once

#include <cstdint>

#include "foundation/memory/List.h"
#include "foundation/text/String.h"
#include "gui/views/DragContent.h"
#include "gui/views/View.h"

namespace velmora {

class TSurface;
class TWindow;

// Files dragged by their full paths; files are moved, never copied.
class TFileDragContent : public TDragContent {
 public:
  TFileDragContent(TView* source, const TList<TString>& files, const TDragImages& images);

  TList<TString> Files() const { return mFiles; }
  bool CanCopy() const override { return false; }

 private:
  TList<TString> mFiles;
};

// Files dropped from another program onto the window: whether a view
// under the client point takes them as a file drag; with `drop` it gets
// them. GUI role.
bool ViewTakesDroppedFiles(TWindow& window, const TPoint& at, const TStringList& paths, bool drop);

// A text in a selection bar: the plain image of a drag.
class TDefaultDragImage : public TView {
 public:
  // Sized to the text in the standard font, plus 8, by 16.
  explicit TDefaultDragImage(const TString& text);

  const TString& Text() const { return mText; }
  void Draw(TSurface& surface) override;

 private:
  TString mText;
};

// A snapshot of another view, drawn with its dark pixels faded out. The
// snapshot holds at most 1.5 times the work area each way; without a
// surface the view draws nothing.
class TCaptureView : public TView {
 public:
  explicit TCaptureView(TView* view);
  ~TCaptureView() override;

  void SetBlendFactor(float factor);
  float BlendFactor() const { return mBlendFactor; }
  TSurface* Snapshot() const { return mpSnapshot.Get(); }
  TView* CapturedView() const { return mpCapturedView.Get(); }
  void Draw(TSurface& surface) override;

 private:
  void Capture(TView* view);
  // The surface's memory is gone.
  void DropSnapshot();

  TPtr<TSurface> mpSnapshot;
  TPtr<TView> mpCapturedView;
  float mBlendFactor = 2.0f;
};

}  // namespace velmora
