// Searching and replacing in the multi-line text field.

#include <algorithm>

#include "gui/views/BaseViewsPrefs.h"
#include "gui/widgets/FindAndReplacePanel.h"
#include "gui/widgets/MultilineTextField.h"

namespace velmora {

namespace {

// Without a preferences instance the search ignores case; FindsWholeWords falls back the same way,
// to matches inside words.
bool FindsCaseSensitive() {
  const TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  return prefs && prefs->mFindAndReplaceCaseSensitive.Value();
}

bool FindsWholeWords() {
  const TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  return prefs && prefs->mFindAndReplaceMatchWholeWord.Value();
}

bool IsFindSeparatorChar(char16_t c) { return IsWordSeparatorChar(c) || IsAnyPunctuationChar(c); }

}  // namespace

// Looks only at the characters on either side; that the word really stands at index is the
// caller's business. The ends of the text count as boundaries. In "a cat." the word "cat" at 2 has
// a blank before it and "." at 5, so it passes; in "concat" at 3 the "n" before it rejects it.
bool TMultilineTextField::IsWholeWordAt(const TString& text, const TString& word, int32_t index) {
  if (index > 0 && !IsFindSeparatorChar(text.CharAt(index - 1))) return false;
  const int32_t after = index + word.Length();
  return after >= text.Length() || IsFindSeparatorChar(text.CharAt(after));
}

int32_t TMultilineTextField::FindIn(const TString& text, int32_t from, bool backwards) const {
  const TString& pattern = mFindText.Value();
  const bool caseSensitive = FindsCaseSensitive();
  const bool wholeWords = FindsWholeWords();
  // A negative start ends the search, which covers an empty text searched backwards (from is -1)
  // and a step back from a match at 0.
  while (from >= 0) {
    const int32_t found = caseSensitive ? text.Find(pattern, from, backwards)
                                        : text.FindNoCase(pattern, from, backwards);
    if (found < 0) return -1;
    if (!wholeWords || IsWholeWordAt(text, pattern, found)) return found;
    // Moves one character, not a whole pattern length, so that a match overlapping the rejected
    // one is still tried.
    from = backwards ? found - 1 : found + 1;
  }
  return -1;
}

// Each paragraph once, the selection start's first: forwards from its
// start, backwards from its end; there only matches beyond the selection
// start count.
bool TMultilineTextField::FindMatch(bool backwards) {
  const TString pattern = mFindText.Value();
  const int32_t count = ParagraphCount();
  if (!pattern.IsEmpty() && count > 0) {
    const TTextPosition start = ClampPosition(SelectionStart());
    for (int32_t i = 0; i < count; ++i) {
      // Wraps around the paragraphs. With 4 of them and the start in 1, forwards visits 1, 2, 3, 0
      // and backwards 1, 0, 3, 2; adding count keeps the sum from going negative before the
      // remainder.
      const int32_t e = (start.mParagraph + (backwards ? count - i : i)) % count;
      const TString text = mpParagraphs->Paragraph(e)->Text();
      const int32_t step = backwards ? -1 : 1;
      for (int32_t f = FindIn(text, backwards ? text.Length() - 1 : 0, backwards); f >= 0;
           f = FindIn(text, f + step, backwards)) {
        // The comparisons include equality so that a repeated search leaves the match it selected
        // last: with that one at 4, forwards accepts 5 or later, backwards 3 or earlier.
        if (e == start.mParagraph && (backwards ? f >= start.mChar : f <= start.mChar)) continue;
        // The cursor goes to the front of the match and the anchor behind it, so the scrolling
        // below aims at its first character.
        mTextCursor = TTextPosition{e, f};
        mSelectionAnchor = TTextPosition{e, f + pattern.Length()};
        ScrollToCursor(true);
        Invalidate();
        return true;
      }
    }
  }
  // Also reached with an empty pattern or no paragraphs. A selection survives only if it equals
  // the pattern exactly, whatever the case preference says.
  if (SelectedText() != pattern) ClearSelection();
  return false;
}

bool TMultilineTextField::FindNext() { return FindMatch(false); }

bool TMultilineTextField::FindPrevious() { return FindMatch(true); }

TString TMultilineTextField::SelectionOrWordText() const {
  TTextPosition start = SelectionStart();
  TTextPosition end = SelectionEnd();
  if (!HasSelection()) WordRangeAt(mTextCursor, start, end);
  return TextBetween(start, end);
}

bool TMultilineTextField::FindFromSelection(bool backwards) {
  // Must come before the search, which reads its pattern from mFindText; the text stays there for
  // later FindNext and FindPrevious calls.
  mFindText.SetValue(SelectionOrWordText());
  return FindMatch(backwards);
}

bool TMultilineTextField::FindNextFromSelection() { return FindFromSelection(false); }

bool TMultilineTextField::FindPreviousFromSelection() { return FindFromSelection(true); }

bool TMultilineTextField::IsSelectionAMatch() const {
  const TString selected = SelectedText();
  const TString& pattern = mFindText.Value();
  // Also keeps an empty find text from counting as matched by an empty selection.
  if (selected.IsEmpty()) return false;
  if (FindsCaseSensitive() ? selected != pattern : !selected.EqualsNoCase(pattern)) return false;
  if (!FindsWholeWords()) return true;
  const TTextPosition start = ClampPosition(SelectionStart());
  return IsWholeWordAt(mpParagraphs->Paragraph(start.mParagraph)->Text(), selected, start.mChar);
}

// Replaces only when the selection already matches, so a first call may merely select a match and
// the next one replace it. The result tells whether another match was found, not whether anything
// was replaced.
bool TMultilineTextField::ReplaceAndFindNext() {
  if (!IsSelectionAMatch()) return FindNext();
  const TTextEditUndoScope scope(u"Replace Text", mpParagraphStrings.Get());
  ReplaceSelection(mReplaceText.Value(), false);
  return FindNext();
}

void TMultilineTextField::ReplaceAll() {
  const TString pattern = mFindText.Value();
  const TString replacement = mReplaceText.Value();
  // Leaves before the undo scope opens, so a replacement without effect names no step. The
  // comparison is exact: changing "Cat" to "cat" goes ahead.
  if (replacement == pattern || pattern.IsEmpty()) return;
  const TTextEditUndoScope scope(u"Replace All", mpParagraphStrings.Get());
  const bool caseSensitive = FindsCaseSensitive();
  const bool wholeWords = FindsWholeWords();
  for (int32_t i = 0; i < ParagraphCount(); ++i) {
    TParagraph* paragraph = mpParagraphs->Paragraph(i);
    TString text = paragraph->Text();
    int32_t at = 0;
    bool changed = false;
    while (at < text.Length()) {
      const int32_t found = caseSensitive ? text.Find(pattern, at) : text.FindNoCase(pattern, at);
      if (found < 0) break;
      if (wholeWords && !IsWholeWordAt(text, pattern, found)) {
        at = found + 1;
        continue;
      }
      text.RemoveRange(found, found + pattern.Length());
      text.Insert(found, replacement);
      // Continues behind the inserted text, so a replacement containing the pattern is not
      // searched again. Replacing "a" by "aa" in "aba" gives "aaba" with at 2, then "aabaa" with
      // at 5, and ends.
      at = found + replacement.Length();
      changed = true;
    }
    // One write per changed paragraph, however many matches it had. The paragraph does not report
    // this edit back to the field, hence the clamping and repainting below.
    if (changed) paragraph->SetText(text);
  }
  // Shortened paragraphs may have left them behind the text's end.
  mTextCursor = ClampPosition(mTextCursor);
  mSelectionAnchor = ClampPosition(mSelectionAnchor);
  mTopLine = ClampPosition(mTopLine);
  // The top line's number is worked out anew from the clamped position, since the new texts may
  // wrap into a different number of lines.
  ScrollToLine(TopLine());
  Invalidate();
}

void TMultilineTextField::ShowFindAndReplacePanel() {
  if (mpFindAndReplacePanel) return;
  mpFindAndReplacePanel = new TFindAndReplacePanel(this);
  AddChild(mpFindAndReplacePanel);
  if (HasSize()) OnResized();
  Invalidate();
}

void TMultilineTextField::HideFindAndReplacePanel() {
  if (!mpFindAndReplacePanel) return;
  // Holds the panel until the function ends, as the member is cleared before the panel is removed
  // and the field laid out again.
  const TPtr<TFindAndReplacePanel> panel = mpFindAndReplacePanel;
  mpFindAndReplacePanel = nullptr;
  RemoveChild(panel.Get());
  if (HasSize()) OnResized();
  Invalidate();
  // A read-only field does not take the focus back.
  if (!mReadOnly && !HasKeyboardFocus()) GrabKeyboardFocus(this);
}

bool TMultilineTextField::IsFindAndReplacePanelEditing() const {
  return mpFindAndReplacePanel && mpFindAndReplacePanel->IsEditing();
}

}  // namespace velmora
