#pragma once

#include <cstdint>

#include "foundation/system/Colour.h"
#include "gui/views/ToolkitWidgets.h"
#include "gui/widgets/MultilineTextField.h"

namespace velmora {

// A read-only multi-line text: a read-only multi-line field on a list of
// lines of its own, with the field's selection and copy. Message boxes,
// notifications and tooltips show their texts in it. GUI role.
class TMultilineTextView : public TReadOnlyTextView {
 public:
  // The lines that wrap the text; the view is 120 x 108 until sized.
  explicit TMultilineTextView(const TStringList& lines = TStringList());
  ~TMultilineTextView() override;

  void SetLines(const TStringList& lines);
  // Sized to the text wrapped at most at the width.
  void SetTextAndFit(const TString& text, int32_t maximumWidth);
  // Undoable as "Clear Text".
  void ClearText();
  void ClearSelection();
  void SelectAll();
  // The selection to the clipboard's text slot; nothing without one.
  void CopySelection();
  // Drawn in this colour on no background of its own.
  void SetTextColor(const TColor& color);
  void SetFont(int32_t fontRole);
  void SetContentDrawMode(int32_t style);
  TMultilineTextField& Field() const { return *mpField; }
  const TParagraphStrings& Lines() const { return mLines; }

  void OnResized() override;

  // ---- as the message boxes' text
  void SelectAllText() override { SelectAll(); }
  void CopySelectedText() override { CopySelection(); }
  void ClearTextSelection() override { ClearSelection(); }

 private:
  TParagraphStrings mLines;
  TPtr<TMultilineTextField> mpField;
};

}  // namespace velmora
