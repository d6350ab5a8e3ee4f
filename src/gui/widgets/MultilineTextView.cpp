/*
 * Shows read-only text through a multi-line field, its child view, which does the real work: calls
 * for text, selection, colour and font go straight to it. The view keeps the line list the field
 * is built on and holds the field at its own size.
 */
#include "gui/widgets/MultilineTextView.h"

#include "gui/views/BackgroundView.h"

namespace velmora {

namespace {

constexpr int32_t kInitialWidth = 120;
constexpr int32_t kInitialHeight = 108;

}  // namespace

TMultilineTextView::TMultilineTextView(const TStringList& lines) {
  for (const TString& line : lines) mLines.Append(line);
  mpField = new TMultilineTextField(mLines);
  mpField->SetReadOnly(true);
  mpField->SetContentDrawMode(kBackgroundBodyCaption);
  AddChild(mpField);
  // Set after mpField exists, because OnResized passes the size on to the field.
  SetSize(kInitialWidth, kInitialHeight);
}

TMultilineTextView::~TMultilineTextView() = default;

void TMultilineTextView::OnResized() { mpField->SetSize(Width(), Height()); }

void TMultilineTextView::SetLines(const TStringList& lines) { mpField->SetLines(lines); }

void TMultilineTextView::SetTextAndFit(const TString& text, int32_t maximumWidth) {
  // The field wraps the text and finds its size first; the view then takes that size over.
  mpField->SetTextAndFitSize(text, maximumWidth);
  SetSize(mpField->Width(), mpField->Height());
}

void TMultilineTextView::ClearText() { mpField->ClearText(); }

void TMultilineTextView::ClearSelection() { mpField->ClearSelection(); }

void TMultilineTextView::SelectAll() { mpField->SelectAll(); }

void TMultilineTextView::CopySelection() { mpField->CopySelection(); }

void TMultilineTextView::SetTextColor(const TColor& color) { mpField->SetTextColor(color); }

void TMultilineTextView::SetFont(int32_t fontRole) { mpField->SetFont(fontRole); }

void TMultilineTextView::SetContentDrawMode(int32_t style) { mpField->SetContentDrawMode(style); }

}  // namespace velmora
