/*
 * Shows one piece of text, taken from a linked string, a linked folder or the view's own copy, and
 * shortens it to the view's width. The fitted text is not stored: drawing and the tooltip each
 * call DisplayText, which starts from FullText. A new text or font role recomputes the tooltip and
 * then invalidates, and a change of a linked value does the same through OnLinkedValueChanged.
 */
#include "gui/views/TextView.h"

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BackgroundView.h"

namespace velmora {

namespace {

constexpr int kTextViewPadding = 8;
constexpr int kTextViewLineHeight = 18;

}  // namespace

TTextView::TTextView(const TString& text, int32_t colorMode, int32_t alignment, TFontRole role)
    : mColorMode(colorMode), mAlignment(alignment), mText(text), mFontRole(role) {
  if (text.IsEmpty()) return;
  // A single line gets the fixed height and only several lines are measured. A one-line text 100
  // wide gives 108 by 18; two lines measured 30 high give a height of 38.
  const int height =
      text.CountLines() > 1 ? TextHeightInRole(text, role) + kTextViewPadding : kTextViewLineHeight;
  SetSize(TextWidthInRole(text, role) + kTextViewPadding, height);
}

TTextView::TTextView(TValue<TString>& string, int32_t colorMode, int32_t alignment)
    : mColorMode(colorMode),
      mAlignment(alignment),
      mLinkedString(&string),
      mFontRole(TFontRole::kStandard),
      mCustomColor(0, 0, 0) {
  string.AddObserver(this, &TTextView::OnLinkedValueChanged);
  SetSize(60, kTextViewLineHeight);
}

TTextView::TTextView(TObservableBaseType<TDirectory>& folder, int32_t colorMode)
    : mColorMode(colorMode),
      mAlignment(0),
      mLinkedFolder(&folder),
      mFontRole(TFontRole::kStandard),
      mCustomColor(0, 0, 0) {
  folder.AddObserver(this, &TTextView::OnLinkedValueChanged);
}

TString TTextView::FullText() const {
  if (const auto* string = mLinkedString.Get()) return string->Value();
  if (const auto* folder = mLinkedFolder.Get()) return folder->Value().Path();
  return mText;
}

TString TTextView::DisplayText() const {
  const TString text = FullText();
  if (!HasSize()) return text;
  // A folder's path skips the split into lines and is cut in the middle, so that both its ends
  // stay readable.
  if (!mLinkedFolder) {
    if (!text.Contains(TString(u"\n"))) return FitTextToWidth(text, Width(), mFontRole);
    // Each line fits on its own: the whole text would be measured as one.
    TString fitted;
    const TStringList lines = text.Split(u'\n');
    for (int i = 0; i < lines.Count(); ++i) {
      if (i > 0) fitted += TString(u"\n");
      fitted += FitTextToWidth(lines[i], Width(), mFontRole);
    }
    return fitted;
  }
  return FitTextMiddleToWidth(text, Width(), mFontRole);
}

void TTextView::SetText(const TString& text) {
  if (auto* string = mLinkedString.Get()) {
    // The own text stays untouched here, and the tooltip and repaint are left to
    // OnLinkedValueChanged.
    string->SetValue(text);
  } else if (auto* folder = mLinkedFolder.Get()) {
    folder->SetValue(TDirectory(text));
  } else if (text != mText) {
    mText = text;
    UpdateToolTip();
    Invalidate();
  }
}

void TTextView::SetColorMode(int32_t mode) {
  if (mode == mColorMode) return;
  mColorMode = mode;
  UpdateToolTip();
  Invalidate();
}

void TTextView::SetAlignment(int32_t alignment) {
  // Alignment plays no part in the fitting, so the tooltip can stay as it is.
  if (alignment == mAlignment) return;
  mAlignment = alignment;
  Invalidate();
}

void TTextView::SetFontRole(TFontRole role) {
  if (role == mFontRole) return;
  mFontRole = role;
  UpdateToolTip();
  Invalidate();
}

void TTextView::SetCustomColor(const TColor& color) {
  if (color == mCustomColor) return;
  mCustomColor = color;
  Invalidate();
}

void TTextView::Draw(TSurface& surface) {
  TColor color;
  switch (mColorMode) {
    case kTextColorMain: color = MainThemeColor(TSkinColors::kMainFont); break;
    case kTextColorBody: color = MainThemeColor(TSkinColors::kBodyFont); break;
    case kTextColorStrongBody: color = MainThemeColor(TSkinColors::kStrongBodyFont); break;
    case kTextColorDimmedBody: color = BodyMeanColor(); break;
    case kTextColorCustom: color = mCustomColor; break;
    default: return;
  }
  DrawSkinText(surface, AbsoluteRect(), DisplayText(), mAlignment, color, mFontRole);
}

void TTextView::OnLinkedValueChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // Other kinds are ignored, so the text is read again only once the new value is in place.
  if (kind != kNotifyAfterChange) return;
  UpdateToolTip();
  Invalidate();
}

void TTextView::UpdateToolTip() {
  const TString full = FullText();
  // An empty tooltip is set when the text fits, which clears one left from a narrower width.
  SetToolTip(DisplayText() != full ? full : TString());
}

TPtr<TTextView> AddTextView(TView* parent, const TPoint& position, const TSurfaceSize& size,
                            const TString& text, int32_t colorMode, int32_t alignment,
                            TFontRole role) {
  TPtr<TTextView> view(new TTextView());
  // The size comes before the text so that the tooltip is worked out for the final width. The
  // parent comes last: until then the view has no main frame and its invalidations do nothing.
  // With a null parent the view is returned unattached.
  view->SetPositionPoint(position);
  view->SetSizeFromSize(size);
  view->SetText(text);
  view->SetColorMode(colorMode);
  view->SetAlignment(alignment);
  view->SetFontRole(role);
  if (parent) parent->AddChild(view);
  return view;
}

}  // namespace velmora
