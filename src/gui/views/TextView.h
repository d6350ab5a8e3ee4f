#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "foundation/files/Directory.h"
#include "foundation/system/Colour.h"
#include "foundation/text/String.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/View.h"

namespace velmora {

enum class TFontRole : int;

// The theme colour a text view draws in; other numbers draw nothing.
enum TTextColorMode : int32_t {
  kTextColorMain = 0,
  kTextColorBody = 1,
  kTextColorStrongBody = 2,
  // The mean of the body's back and font colours.
  kTextColorDimmedBody = 3,
  kTextColorCustom = 4,
  kTextColorModeCount = 5
};

// One text: its own, an observable string's or an observable folder's path,
// shortened to the view's width. Once shortened, the full text is the
// tooltip.
class TTextView : public TView {
 public:
  // Sized to a non-empty text: its width + 8 by 18, or by its height + 8
  // for several lines.
  explicit TTextView(const TString& text = TString(), int32_t colorMode = kTextColorBody,
                     int32_t alignment = 0, TFontRole role = TFontRole(0));
  // Shows and edits the string (a linked one too); 60 x 18.
  TTextView(TValue<TString>& string, int32_t colorMode, int32_t alignment);
  // Shows the folder's path, cut in the middle; no size.
  TTextView(TObservableBaseType<TDirectory>& folder, int32_t colorMode);

  // The linked string's value, else the linked folder's path, else the own
  // text.
  TString FullText() const;
  // The full text fitted to the view's width (all of it without a size).
  TString DisplayText() const;
  void SetText(const TString& text);

  int32_t ColorMode() const { return mColorMode; }
  void SetColorMode(int32_t mode);
  int32_t Alignment() const { return mAlignment; }
  void SetAlignment(int32_t alignment);
  TFontRole FontRole() const { return mFontRole; }
  void SetFontRole(TFontRole role);
  TColor CustomColor() const { return mCustomColor; }
  void SetCustomColor(const TColor& color);

  void Draw(TSurface& surface) override;
  void OnResized() override { UpdateToolTip(); }

 private:
  void OnLinkedValueChanged(TObservable* sender, TNotificationKind kind);
  void UpdateToolTip();

  int32_t mColorMode;
  int32_t mAlignment;
  TWeakPtr<TValue<TString>> mLinkedString;
  TWeakPtr<TObservableBaseType<TDirectory>> mLinkedFolder;
  TString mText;
  TFontRole mFontRole;
  TColor mCustomColor{255, 255, 255};
};

// A text view placed, sized and set up, appended to the parent.
TPtr<TTextView> AddTextView(TView* parent, const TPoint& position, const TSurfaceSize& size,
                            const TString& text, int32_t colorMode = kTextColorBody,
                            int32_t alignment = 0, TFontRole role = TFontRole(0));

}  // namespace velmora
