#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "foundation/memory/List.h"
#include "foundation/system/Colour.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/View.h"

namespace velmora {

class TRecolorableBitmap;
class TRecolorableBitmapView;
class TUniformedColumnRack;
enum class TFontRole : int;

// How an icon of the sidebar draws; the preferences dialog's is the one
// there is.
enum TSidebarStyle : int32_t { kSidebarStylePanel = 2 };

// One entry of the sidebar: an icon with its caption below, standing for
// one value of the chooser's int. A click picks it; the chosen one draws
// as a selection, the one under the mouse brighter. GUI role.
class TSidebarChooserIconView : public TView {
 public:
  TSidebarChooserIconView(TValue<int>* value, int32_t index, const TPtr<TRecolorableBitmap>& bitmap,
                          const TString& caption, int32_t style);
  ~TSidebarChooserIconView() override;

  int32_t Index() const { return mIndex; }
  bool IsChosen() const;
  bool IsIconHovered() const { return mHovered; }
  void SetCaptionFont(TFontRole role);
  TFontRole CaptionFont() const { return mCaptionFont; }
  TColor CaptionColor() const { return mCaptionColor; }
  // The icon's two recolour colours.
  TColor FirstRecolorColor() const { return mFirstColor; }
  TColor SecondRecolorColor() const { return mSecondColor; }
  TRecolorableBitmapView* BitmapView() const { return mpBitmapView.Get(); }

  void Draw(TSurface& surface) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseEnter(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseLeave(int32_t x, int32_t y, int32_t flags) override;
  void OnSkinChanged() override;

 private:
  void OnValueChanged(TObservable* sender, TNotificationKind kind);
  void Choose();
  void Recolor();

  TWeakPtr<TValue<int>> mValue;
  int32_t mIndex;
  TString mCaption;
  TPtr<TRecolorableBitmapView> mpBitmapView;
  TFontRole mCaptionFont;
  TColor mCaptionColor;
  TColor mFirstColor;
  TColor mSecondColor;
  bool mHovered = false;
  int32_t mStyle;
};

// The column of icons down the side of the preferences dialog, one per
// page, bound to the number of the page shown; the wheel steps through
// them. GUI role.
class TSidebarChooser : public TView {
 public:
  TSidebarChooser(TValue<int>* value, const TList<TPtr<TRecolorableBitmap>>& bitmaps,
                  const TList<TString>& names, int32_t style);
  ~TSidebarChooser() override;

  void SetIconSize(int32_t width, int32_t height);
  // Nothing for an index without an icon.
  void SetCaptionFont(int32_t index, TFontRole role);
  int32_t IconCount() const { return static_cast<int32_t>(mIcons.size()); }
  TSidebarChooserIconView* Icon(int32_t index) const { return mIcons[index]; }

  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;

 private:
  std::vector<TSidebarChooserIconView*> mIcons;
  TPtr<TUniformedColumnRack> mpRack;
  TWeakPtr<TValue<int>> mValue;
};

}  // namespace velmora
