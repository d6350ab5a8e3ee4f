/*
 * Shows and edits a list of strings as word-wrapped text, one string to a paragraph.
 * TParagraphList mirrors the strings by index; each TParagraph caches where its wrapped lines
 * start. Cursor, selection anchor and top line are paragraph and character positions, so they
 * don't depend on the wrap width. Input handlers edit through the mirror under update locks, which
 * keep its observers from treating the field's own edits as outside changes. Layout sets the wrap
 * width and the visible line count before scrolling, hit testing and drawing can use them.
 */
#include "gui/widgets/MultilineTextField.h"

#include <algorithm>

#include "document/nodes/DocumentRoot.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/application/Clipboard.h"
#include "foundation/application/TimerDispatcher.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/SystemServices.h"
#include "gui/keybindings/KeyboardTranslator.h"
#include "gui/platform/fonts/Font.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/Skin.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/ScrollBar.h"
#include "gui/widgets/FindAndReplacePanel.h"

namespace velmora {

namespace {

// Key codes the field acts on that the key enum leaves unnamed.
enum TMultilineKeyCode : int32_t {
  kMultilineKeyF3 = 74,
  kMultilineKeyLeft = 95,
  kMultilineKeyRight = 96,
  kMultilineKeyPrior = 97,
  kMultilineKeyNext = 98,
};

// The blink is checked on a 50 ms timer with a strict comparison, so the caret changes phase on
// the first tick more than 400 ms after the last change or the last ShowCaret.
constexpr uint64_t kCaretBlinkMs = 400;
constexpr int32_t kCaretTimerMs = 50;
constexpr int32_t kWheelLines = 3;
// Pixels beyond the edge per line of automatic scrolling.
constexpr int32_t kAutoScrollPixelsPerLine = 28;

// Counts the white space at the start of the text but looks at no more than limit characters: four
// blanks with a limit of 2 give 2. Callers use the limit to stop at the cursor or at the amount to
// unindent.
int32_t LeadingWhiteSpace(const TString& text, int32_t limit) {
  const int32_t length = std::min(text.Length(), limit);
  int32_t count = 0;
  while (count < length && IsWhiteSpaceChar(text.CharAt(count))) ++count;
  return count;
}

TString Blanks(int32_t count) { return TString::Repeat(count, TString(u" ")); }

// Without a graph port the font is null. MeasureText then gives 0, DrawTextRun draws nothing and
// Wrap keeps each paragraph on one line.
TPtr<TFont> RoleFont(int32_t fontId) {
  const TGraphPort* port = TGraphPort::Instance();
  return TPtr<TFont>(port ? port->FontOfRole(static_cast<TFontRole>(fontId)) : nullptr);
}

}  // namespace

// ---- undo scope

TTextEditUndoScope::TTextEditUndoScope(const char16_t* name, const TParagraphStrings* strings) {
  // The document is found through the node that owns the strings. Strings without a parent, or a
  // parent without a root, leave the scope without effect, so the edit still runs but is neither
  // named nor grouped here.
  const TDocumentNode* parent = strings ? strings->ParentNode() : nullptr;
  TDocumentRoot* root = parent ? parent->DocumentRoot() : nullptr;
  if (!root) return;
  // Only a document other than the application's gets a step of its own, which lasts as long as
  // this scope object. For the application's document the scope just names the action.
  if (root != ApplicationDocument()) mStep.emplace(root);
  root->SetUndoActionName(ExpandProductMacros(TString(name)), false, 2000.0f);
}

TTextEditUndoScope::~TTextEditUndoScope() = default;

// ---- paragraph

TMultilineTextField::TParagraph::TParagraph(TMultilineTextField* field,
                                            TObservableBaseType<TString>* text, int32_t index)
    : TObserver(kThreadRoleGui), mpField(field), mpText(text), mIndex(index) {
  mLineStarts.Append(0);
  if (text) text->AddObserver(this, &TParagraph::OnTextChanged);
}

TMultilineTextField::TParagraph::~TParagraph() = default;

// A paragraph whose string is gone reads as empty, and SetText ignores writes to it.
TString TMultilineTextField::TParagraph::Text() const {
  const TObservableBaseType<TString>* text = mpText.Get();
  return text ? text->Value() : TString();
}

// The end is exclusive and equals the start of the next line. Blanks at a break therefore belong
// to the line before it, and no character falls between two lines.
int32_t TMultilineTextField::TParagraph::LineEnd(int32_t line) const {
  return line + 1 < LineCount() ? LineStart(line + 1) : Length();
}

TString TMultilineTextField::TParagraph::LineText(int32_t line) const {
  return Text().SubString(LineStart(line), LineEnd(line));
}

int32_t TMultilineTextField::TParagraph::LineOfChar(int32_t index) const {
  int32_t line = LineCount() - 1;
  while (line > 0 && LineStart(line) > index) --line;
  return line;
}

void TMultilineTextField::TParagraph::SetText(const TString& text) {
  TObservableBaseType<TString>* string = mpText.Get();
  if (!string) return;
  // While the lock is held, OnTextChanged still wraps the text anew but does not report to the
  // field. The caller of the edit sets the cursor itself, and a report would move it to the first
  // changed character. The scope exit lowers the count on every way out.
  ++mUpdateLock;
  const TScopeExit unlock([this] { --mUpdateLock; });
  string->SetValue(text);
}

void TMultilineTextField::TParagraph::Insert(int32_t index, const TString& text) {
  TString changed = Text();
  changed.Insert(std::clamp(index, 0, changed.Length()), text);
  SetText(changed);
}

void TMultilineTextField::TParagraph::Append(const TString& text) {
  if (text.IsEmpty()) return;
  SetText(Text() + text);
}

void TMultilineTextField::TParagraph::InsertChar(int32_t index, char16_t c) {
  TString changed = Text();
  changed.InsertChar(std::clamp(index, 0, changed.Length()), c);
  SetText(changed);
}

void TMultilineTextField::TParagraph::RemoveCharAt(int32_t index) {
  TString changed = Text();
  if (index < 0 || index >= changed.Length()) return;
  changed.RemoveCharAt(index);
  SetText(changed);
}

// Clamps both ends into the text and the second to no less than the first, so a reversed or
// outside range becomes empty. An empty range returns before SetText and causes no change
// notification.
void TMultilineTextField::TParagraph::RemoveRange(int32_t from, int32_t to) {
  TString changed = Text();
  const int32_t length = changed.Length();
  from = std::clamp(from, 0, length);
  to = std::clamp(to, from, length);
  if (from == to) return;
  changed.RemoveRange(from, to);
  SetText(changed);
}

void TMultilineTextField::TParagraph::SetWrap(int32_t width, const TPtr<TFont>& font) {
  // Wrapping measures the text over and over, so it is skipped when neither the width nor the font
  // has changed.
  if (width == mWrapWidth && font == mpFont) return;
  mWrapWidth = width;
  mpFont = font;
  Wrap();
}

// Rebuilds the line starts greedily: c is the start of the current line, e the end of the words
// known to fit, and d the end of the next word with the blanks after it. With characters 10 pixels
// wide and a width of 30, "ab cd" fits "ab " exactly, then finds 50 too wide, which gives the
// starts 0 and 3.
void TMultilineTextField::TParagraph::Wrap() {
  mLineStarts.ClearCount();
  const TString text = Text();
  const int32_t n = text.Length();
  const int32_t w = mWrapWidth;
  TFont* font = mpFont.Get();
  // A width of -1 means not wrapped. This case, empty text and a missing font still record one
  // line start, since callers count on at least one line.
  if (w == -1 || n == 0 || !font) {
    mLineStarts.Append(0);
    return;
  }
  auto width = [&](int32_t from, int32_t to) { return font->TextWidth(text.SubString(from, to)); };
  int32_t c = 0;
  while (c < n) {
    mLineStarts.Append(c);
    int32_t e = c;
    int32_t end = n;
    for (;;) {
      int32_t d = e;
      while (d < n && text.CharAt(d) != u' ') ++d;
      while (d < n && text.CharAt(d) == u' ') ++d;
      // The blanks after a word count in its width. Equality still fits, so a line may fill the
      // width exactly.
      if (width(c, d) > w) {
        if (e > c) {
          end = e;
        } else if (c + 1 < n && width(c, c + 1) < w) {
          // A word wider than the line: cut where a prefix stops being
          // narrower than the line.
          d = c + 2;
          while (d < n && width(c, d) < w) ++d;
          // Cuts inside the word, one character before the prefix that reached the width. With
          // characters 10 pixels wide and a width of 45, "abcdefgh" stops at d = 5 with 50 pixels,
          // so the line ends at 4 and the next one takes the other four characters.
          end = d - 1;
        } else {
          // Not even one character is narrower than the line, or just one is left and it is too
          // wide. The empty range is turned into a line of one character below, which keeps the
          // outer loop moving.
          end = c;
        }
        break;
      }
      if (d == n) {
        end = n;
        break;
      }
      e = d;
    }
    // Every line holds at least one character.
    c = end == c ? end + 1 : end;
  }
}

void TMultilineTextField::TParagraph::OnTextChanged(TObservable* /*sender*/,
                                                    TNotificationKind kind) {
  // The old text can be had only before the change, so it is kept here for the comparison that
  // follows the change.
  if (kind == kNotifyBeforeChange) {
    mPreviousText = Text();
    return;
  }
  if (kind != kNotifyAfterChange) return;
  // The line starts must match the new text before the field hears of the change, because
  // OnParagraphChanged scrolls by them.
  Wrap();
  if (mUpdateLock == 0) {
    if (TMultilineTextField* field = mpField.Get()) {
      const TString now = Text();
      // The place of an outside change is the first character that differs: "abcd" to "abXd" gives
      // 2. When one text begins with the other, it is the length of the shorter one, which is
      // still a valid position in the new text.
      const int32_t shorter = std::min(now.Length(), mPreviousText.Length());
      int32_t first = 0;
      while (first < shorter && now.CharAt(first) == mPreviousText.CharAt(first)) ++first;
      field->OnParagraphChanged(TTextPosition{mIndex, first});
    }
  }
  mPreviousText.Clear();
}

// ---- paragraph list

TMultilineTextField::TParagraphList::TParagraphList(TMultilineTextField* field,
                                                    TParagraphStrings* strings)
    : TObserver(kThreadRoleGui), mpField(field), mpStrings(strings) {
  if (!strings) return;
  mParagraphs.Reserve(strings->Count());
  // Each string gets its paragraph before the list observes additions, removals and swaps, so the
  // handlers start from a mirror with equal indices.
  for (int32_t i = 0; i < strings->Count(); ++i) mParagraphs.Append(MakeParagraph(i));
  strings->AddedObservable().AddObserver(this, &TParagraphList::OnAdded);
  strings->RemovedObservable().AddObserver(this, &TParagraphList::OnRemoved);
  strings->SwappedObservable().AddObserver(this, &TParagraphList::OnSwapped);
}

TMultilineTextField::TParagraphList::~TParagraphList() = default;

// Counts as empty once the strings are gone, even if paragraph objects remain. The field's methods
// test this count before they touch a paragraph.
int32_t TMultilineTextField::TParagraphList::ParagraphCount() const {
  return mpStrings.Get() ? mParagraphs.Count() : 0;
}

// Needs living strings and an index that already exists in them, because the paragraph binds to
// that very element. It takes on the current wrap width and font so that it matches its neighbours
// at once.
TPtr<TMultilineTextField::TParagraph> TMultilineTextField::TParagraphList::MakeParagraph(
    int32_t index) {
  TPtr<TParagraph> paragraph(new TParagraph(mpField.Get(), &(*mpStrings.Get())[index], index));
  paragraph->SetWrap(mWrapWidth, mpFont);
  return paragraph;
}

// A paragraph passes its own index on when it reports an outside change, so all indices from the
// place of an insertion or removal onwards must be brought up to date.
void TMultilineTextField::TParagraphList::Renumber(int32_t from) {
  for (int32_t i = std::max(from, 0); i < mParagraphs.Count(); ++i) mParagraphs[i]->SetIndex(i);
}

void TMultilineTextField::TParagraphList::AppendParagraph(const TString& text) {
  InsertParagraph(text, mParagraphs.Count());
}

void TMultilineTextField::TParagraphList::InsertParagraph(const TString& text, int32_t index) {
  TParagraphStrings* strings = mpStrings.Get();
  if (!strings) return;
  index = std::clamp(index, 0, mParagraphs.Count());
  // The insertion below notifies OnAdded too. Without the lock that handler would add a second
  // paragraph for the same string.
  ++mUpdateLock;
  const TScopeExit unlock([this] { --mUpdateLock; });
  // The string goes in first, since MakeParagraph binds to the element at this index.
  strings->Insert(text, index);
  mParagraphs.Insert(MakeParagraph(index), index);
  Renumber(index + 1);
}

void TMultilineTextField::TParagraphList::RemoveParagraph(int32_t index) {
  TParagraphStrings* strings = mpStrings.Get();
  if (!strings || index < 0 || index >= mParagraphs.Count()) return;
  ++mUpdateLock;
  const TScopeExit unlock([this] { --mUpdateLock; });
  // The paragraph leaves the mirror before the string it observes is removed. The lock keeps
  // OnRemoved from taking out another paragraph at the same index.
  mParagraphs.RemoveAt(index);
  Renumber(index);
  strings->RemoveAt(index);
}

// Removes from the end, so no paragraph has to be renumbered on the way. The loop also ends if the
// strings go away, because the count is then 0.
void TMultilineTextField::TParagraphList::RemoveAllParagraphs() {
  while (ParagraphCount() > 0) RemoveParagraph(mParagraphs.Count() - 1);
}

void TMultilineTextField::TParagraphList::SetWrap(int32_t width, const TPtr<TFont>& font) {
  if (width == mWrapWidth && font == mpFont) return;
  mWrapWidth = width;
  mpFont = font;
  for (const TPtr<TParagraph>& paragraph : mParagraphs) paragraph->SetWrap(width, font);
}

void TMultilineTextField::TParagraphList::OnAdded(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<const TObservableListElementEvent*>(sender);
  // Handles additions made elsewhere, such as an undo; the lock is held for the list's own
  // insertions, which mirror the string themselves.
  if (kind != kNotifyAfterChange || mUpdateLock > 0 || !event || !mpStrings.Get()) return;
  const int32_t index = std::clamp(event->Index(), 0, mParagraphs.Count());
  mParagraphs.Insert(MakeParagraph(index), index);
  Renumber(index + 1);
  if (TMultilineTextField* field = mpField.Get())
    field->OnParagraphChanged(TTextPosition{index, 0});
}

void TMultilineTextField::TParagraphList::OnRemoved(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<const TObservableListElementEvent*>(sender);
  if (kind != kNotifyAfterChange || mUpdateLock > 0 || !event) return;
  const int32_t index = event->Index();
  if (index < 0 || index >= mParagraphs.Count()) return;
  mParagraphs.RemoveAt(index);
  Renumber(index);
  TMultilineTextField* field = mpField.Get();
  if (!field) return;
  // A focused field first moves its cursor to the place of the removal. If the last paragraph
  // went, that position is not valid and is ignored, and the clamping below puts the cursor on
  // text that exists.
  field->OnParagraphChanged(TTextPosition{index, 0});
  field->mTextCursor = field->ClampPosition(field->mTextCursor);
  // The selection is given up, because its anchor may have lain in the removed paragraph.
  field->mSelectionAnchor = field->mTextCursor;
  // Scrolling to the current line looks redundant but applies the limit again: the text is shorter
  // now, and the top may lie past the last allowed line.
  field->ScrollToLine(field->TopLine());
}

void TMultilineTextField::TParagraphList::OnSwapped(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<const TObservablesSwappedObservable*>(sender);
  if (kind != kNotifyAfterChange || mUpdateLock > 0 || !event) return;
  const int32_t first = event->First();
  const int32_t second = event->Second();
  const int32_t count = mParagraphs.Count();
  if (first < 0 || second < 0 || first >= count || second >= count) return;
  // Each paragraph moves along with the string it observes, so its wrapped lines stay right and
  // just these two indices need to be set.
  std::swap(mParagraphs[first], mParagraphs[second]);
  mParagraphs[first]->SetIndex(first);
  mParagraphs[second]->SetIndex(second);
  if (TMultilineTextField* field = mpField.Get()) {
    field->OnParagraphChanged(TTextPosition{std::min(first, second), 0});
  }
}

// ---- the field

TMultilineTextField::TMultilineTextField(TParagraphStrings& strings)
    : mpParagraphStrings(&strings), mpFont(RoleFont(0)) {
  mCaretTimerStart = GuiClockNow();
  // The paragraph list comes before the scroll bar links and the field's own observers, since the
  // line counts and CheckPositions all read it.
  mpParagraphs = new TParagraphList(this, &strings);
  SetDrawOrder(0);
  SetLosesFocusOnOutsideClick(true);
  mpTextArea = new TBackgroundView(kBackgroundBodyPanel);
  mpTextArea->SetStyle(kBackgroundFramedBackPanel);
  AddChild(mpTextArea);
  // The scroll bar counts in wrapped lines, not pixels: it reads the top line as its position and
  // writes it through ScrollToLine, which applies the limits.
  auto* position =
      new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TMultilineTextField::TopLine),
                                TLinkedSetter<int>(this, &TMultilineTextField::ScrollToLine));
  auto* page = new TConstLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TMultilineTextField::VisibleLines));
  auto* range = new TConstLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TMultilineTextField::TotalLineCount));
  mpScrollBar = new TScrollBar(position, page, range, kScrollBarVertical, kBackgroundNone);
  mpScrollBar->SetAutoHide(true);
  mpScrollBar->AddVisibilityListener(
      TScrollBarBase::TListener(this, &TMultilineTextField::OnScrollBarVisibility));
  AddChild(mpScrollBar);
  // The field starts read-only, and an editor has to switch that off. The call needs the text area
  // to exist, as it sets the mouse cursor there too.
  SetReadOnly(true);
  mTextCursor = mSelectionAnchor = mTopLine = TTextPosition{};
  strings.AddedObservable().AddObserver(this, &TMultilineTextField::CheckPositions);
  strings.RemovedObservable().AddObserver(this, &TMultilineTextField::CheckPositions);
  strings.SwappedObservable().AddObserver(this, &TMultilineTextField::CheckPositions);
  strings.ChangedObservable().AddObserver(this, &TMultilineTextField::CheckPositions);
  SetSize(120, 108);
}

TMultilineTextField::~TMultilineTextField() = default;

TDocumentRoot* TMultilineTextField::BoundDocumentRoot() const {
  const TParagraphStrings* strings = mpParagraphStrings.Get();
  const TDocumentNode* parent = strings ? strings->ParentNode() : nullptr;
  return parent ? parent->DocumentRoot() : nullptr;
}

// ---- settings

void TMultilineTextField::SetReadOnly(bool readOnly) {
  mReadOnly = readOnly;
  if (readOnly) HideFindAndReplacePanel();
  const int32_t cursor = readOnly ? 0 : kEditCursor;
  SetCursor(cursor);
  mpTextArea->SetCursor(cursor);
}

void TMultilineTextField::SetVerticalScrollBarAutoHide(bool autoHide) {
  mpScrollBar->SetAutoHide(autoHide);
}

void TMultilineTextField::SetContentDrawMode(int32_t style) { mpTextArea->SetStyle(style); }

// Sets a colour of the field's own and takes the panel style off the text area. From then on
// LineTextColor no longer asks the area for its caption colour.
void TMultilineTextField::SetTextColor(const TColor& color) {
  mTextColor = color;
  mHasTextColor = true;
  mpTextArea->SetStyle(kBackgroundNone);
  Invalidate();
}

void TMultilineTextField::SetFont(int32_t fontId) {
  if (fontId == mFontId) return;
  mFontId = fontId;
  mpFont = RoleFont(fontId);
  if (HasSize()) OnResized();
}

void TMultilineTextField::SetFontObject(const TPtr<TFont>& font) {
  // No role id belongs to this font. With -1 stored, a later SetFont takes effect even for the id
  // that was in use before.
  mFontId = -1;
  mpFont = font;
  if (HasSize()) OnResized();
}

// Sizes the field to its text in up to two passes. The first uses the unwrapped lines, cut at the
// maximum width. When the maximum is reached, the text has been wrapped, and the second pass uses
// the widest wrapped line and the real number of lines.
void TMultilineTextField::SetTextAndFitSize(const TString& text, int32_t maximumWidth) {
  SetText(text);
  int32_t widest = 0;
  const TStringList lines = text.SplitLines();
  for (const TString& line : lines) widest = std::max(widest, MeasureText(line));
  const int32_t clipped = std::min(widest, maximumWidth);
  // These are the margins TextWidthForLayout takes off again, so the text gets just the measured
  // width. It is a function because the first SetSize can change whether the bar is active, and
  // the second must ask anew.
  auto margin = [&] { return mpScrollBar->IsInactive() ? 8 : 26; };
  SetSize(clipped + GutterWidth() + margin(), lines.Count() * kLineHeight + 4);
  // With a maximum of 200, a widest line of 150 is done here. One of 500 was cut to 200 and goes
  // on; if its widest wrapped line takes 180, the field shrinks to that.
  if (clipped != maximumWidth) return;
  widest = 0;
  for (int32_t i = 0; i < ParagraphCount(); ++i) {
    const TParagraph* paragraph = mpParagraphs->Paragraph(i);
    for (int32_t line = 0; line < paragraph->LineCount(); ++line) {
      widest = std::max(widest, MeasureText(paragraph->LineText(line)));
    }
  }
  SetSize(widest + GutterWidth() + margin(),
          std::max(TotalLineCount() * kLineHeight, kLineHeight) + 4);
}

// ---- text

void TMultilineTextField::SetText(const TString& text) { SetLines(text.SplitLines()); }

void TMultilineTextField::SetLines(const TStringList& lines) {
  // The positions go back to the start before the paragraphs are removed, so none of them points
  // into text that is on its way out.
  mTextCursor = mTopLine = mSelectionAnchor = TTextPosition{};
  mpParagraphs->RemoveAllParagraphs();
  for (const TString& line : lines) {
    // An empty line is added directly, so that it keeps a paragraph of its own. Other lines are
    // split once more, as a caller's list may hold strings with line breaks in them, and their
    // tabs become blanks.
    if (line.IsEmpty()) {
      mpParagraphs->AppendParagraph(TString());
      continue;
    }
    for (TString piece : line.SplitLines()) mpParagraphs->AppendParagraph(piece.TabsToSpaces(2));
  }
  if (HasSize()) ScrollToCursor(false);
  Invalidate();
}

// Joins the paragraphs with a line feed and no final one unless the range reaches into the next
// paragraph. For "abc" and "def", from character 1 of the first to character 2 of the second gives
// "bc", a line feed and "de". Both ends are clamped, and a reversed range gives an empty string.
TString TMultilineTextField::TextBetween(const TTextPosition& start,
                                         const TTextPosition& end) const {
  if (ParagraphCount() == 0) return TString();
  const TTextPosition s = ClampPosition(start);
  const TTextPosition e = ClampPosition(end);
  if (e <= s) return TString();
  if (s.mParagraph == e.mParagraph) {
    return mpParagraphs->Paragraph(s.mParagraph)->Text().SubString(s.mChar, e.mChar);
  }
  TString text = mpParagraphs->Paragraph(s.mParagraph)->Text().SubString(s.mChar);
  for (int32_t i = s.mParagraph + 1; i < e.mParagraph; ++i) {
    text.AppendChar(u'\n');
    text.Append(mpParagraphs->Paragraph(i)->Text());
  }
  text.AppendChar(u'\n');
  text.Append(mpParagraphs->Paragraph(e.mParagraph)->Text().SubString(0, e.mChar));
  return text;
}

bool TMultilineTextField::HasText() const {
  return !(ParagraphCount() == 1 && mpParagraphs->Paragraph(0)->Length() == 0);
}

TString TMultilineTextField::SelectedText() const {
  return HasSelection() ? TextBetween(SelectionStart(), SelectionEnd()) : TString();
}

void TMultilineTextField::SetSelection(const TTextPosition& anchor, const TTextPosition& cursor) {
  mSelectionAnchor = ClampPosition(anchor);
  mTextCursor = ClampPosition(cursor);
  Invalidate();
}

// ---- positions

bool TMultilineTextField::IsValidPosition(const TTextPosition& p) const {
  // Without paragraphs the start position is the one valid value. Otherwise a character index
  // equal to the length is valid too: it is the place after the last character.
  const int32_t count = ParagraphCount();
  if (count == 0) return p == TTextPosition{};
  return p.mParagraph >= 0 && p.mParagraph < count && p.mChar >= 0 &&
         p.mChar <= mpParagraphs->Paragraph(p.mParagraph)->Length();
}

TTextPosition TMultilineTextField::ClampPosition(const TTextPosition& p) const {
  const int32_t count = ParagraphCount();
  if (count == 0) return TTextPosition{};
  const int32_t paragraph = std::clamp(p.mParagraph, 0, count - 1);
  return TTextPosition{paragraph,
                       std::clamp(p.mChar, 0, mpParagraphs->Paragraph(paragraph)->Length())};
}

// An index past the last paragraph gives the end of the text, and EndOfParagraph gives the start
// of the text for a negative one. Stepping over either end of the text therefore stops there
// without a test in the callers.
TTextPosition TMultilineTextField::StartOfParagraph(int32_t index) const {
  if (index < 0) return TTextPosition{};
  if (index < ParagraphCount()) return TTextPosition{index, 0};
  return EndOfParagraph(ParagraphCount() - 1);
}

TTextPosition TMultilineTextField::EndOfParagraph(int32_t index) const {
  const int32_t count = ParagraphCount();
  if (index < 0 || count == 0) return TTextPosition{};
  const int32_t paragraph = std::min(index, count - 1);
  return TTextPosition{paragraph, mpParagraphs->Paragraph(paragraph)->Length()};
}

// The place after the last character is a stop of its own. In a paragraph of three characters the
// steps go 2, 3, and then character 0 of the next paragraph.
TTextPosition TMultilineTextField::NextPosition(const TTextPosition& p) const {
  const TTextPosition next{p.mParagraph, p.mChar + 1};
  return IsValidPosition(next) ? next : StartOfParagraph(p.mParagraph + 1);
}

TTextPosition TMultilineTextField::PreviousPosition(const TTextPosition& p) const {
  if (p.mChar > 0) return TTextPosition{p.mParagraph, p.mChar - 1};
  return EndOfParagraph(p.mParagraph - 1);
}

TTextPosition TMultilineTextField::NextWordPosition(const TTextPosition& p) const {
  if (p.mParagraph >= 0 && p.mParagraph < ParagraphCount()) {
    const TString text = mpParagraphs->Paragraph(p.mParagraph)->Text();
    if (p.mChar < text.Length()) {
      return TTextPosition{p.mParagraph, text.FindWordBoundary(p.mChar, false)};
    }
  }
  return StartOfParagraph(p.mParagraph + 1);
}

TTextPosition TMultilineTextField::PreviousWordPosition(const TTextPosition& p) const {
  if (p.mChar > 0 && p.mParagraph >= 0 && p.mParagraph < ParagraphCount()) {
    const TString text = mpParagraphs->Paragraph(p.mParagraph)->Text();
    return TTextPosition{p.mParagraph, std::max(text.FindWordBoundary(p.mChar, true), 0)};
  }
  return EndOfParagraph(p.mParagraph - 1);
}

void TMultilineTextField::WordRangeAt(const TTextPosition& at, TTextPosition& start,
                                      TTextPosition& end) const {
  const TTextPosition p = ClampPosition(at);
  // At the start of a paragraph the range is the line break before it, from the end of the
  // previous paragraph to this position. In the first paragraph both ends are the start of the
  // text, so the range is empty.
  if (p.mChar <= 0) {
    start = EndOfParagraph(p.mParagraph - 1);
    end = p;
    return;
  }
  const TString text = mpParagraphs->Paragraph(p.mParagraph)->Text();
  const int32_t length = text.Length();
  start = end = p;
  if (p.mChar >= length) return;
  const char16_t c = text.CharAt(p.mChar);
  bool (*inClass)(char16_t) = nullptr;
  // Widens over neighbours of the same class as the character at the position: in "foo bar",
  // position 5 gives 4 to 7. The underscore is kept out of the punctuation test so that it can
  // count as part of a word.
  if (c != u'_' && IsAnyPunctuationChar(c)) {
    inClass = &IsAnyPunctuationChar;
  } else if (IsWordChar(c)) {
    inClass = &IsWordChar;
  } else if (IsWhiteSpaceChar(c)) {
    inClass = &IsWhiteSpaceChar;
  } else {
    return;
  }
  while (start.mChar > 0 && inClass(text.CharAt(start.mChar - 1))) --start.mChar;
  while (end.mChar < length && inClass(text.CharAt(end.mChar))) ++end.mChar;
}

int32_t TMultilineTextField::LineOfPosition(const TTextPosition& p) const {
  if (ParagraphCount() == 0) return 0;
  const TTextPosition clamped = ClampPosition(p);
  return mpParagraphs->Paragraph(clamped.mParagraph)->LineOfChar(clamped.mChar);
}

// Counts wrapped lines from the start of the whole text, whereas LineOfPosition counts within the
// paragraph. If the first paragraph has 3 lines, the second line of the next one is number 4.
int32_t TMultilineTextField::VisualLineOf(const TTextPosition& p) const {
  const int32_t count = ParagraphCount();
  if (count == 0) return 0;
  const TTextPosition clamped = ClampPosition(p);
  int32_t line = 0;
  for (int32_t i = 0; i < clamped.mParagraph; ++i) line += mpParagraphs->Paragraph(i)->LineCount();
  return line + mpParagraphs->Paragraph(clamped.mParagraph)->LineOfChar(clamped.mChar);
}

int32_t TMultilineTextField::TotalLineCount() const {
  int32_t lines = 0;
  for (int32_t i = 0; i < ParagraphCount(); ++i) lines += mpParagraphs->Paragraph(i)->LineCount();
  return lines;
}

TTextPosition TMultilineTextField::PositionOfVisualLine(int32_t line) const {
  const int32_t count = ParagraphCount();
  for (int32_t i = 0; i < count; ++i) {
    const TParagraph* paragraph = mpParagraphs->Paragraph(i);
    if (line < paragraph->LineCount()) return TTextPosition{i, paragraph->LineStart(line)};
    line -= paragraph->LineCount();
  }
  if (count == 0) return TTextPosition{};
  const TParagraph* last = mpParagraphs->Paragraph(count - 1);
  return TTextPosition{count - 1, last->LineStart(last->LineCount() - 1)};
}

TTextPosition TMultilineTextField::LineStartOf(const TTextPosition& p) const {
  const TTextPosition clamped = ClampPosition(p);
  if (ParagraphCount() == 0) return clamped;
  const TParagraph* paragraph = mpParagraphs->Paragraph(clamped.mParagraph);
  return TTextPosition{clamped.mParagraph,
                       paragraph->LineStart(paragraph->LineOfChar(clamped.mChar))};
}

// Moves one wrapped line up, across paragraphs if needed. At the first line of the text it returns
// false and leaves the position alone. It does not clamp, so the paragraph must exist.
bool TMultilineTextField::StepLineBack(TTextPosition& lineStart) const {
  const TParagraph* paragraph = mpParagraphs->Paragraph(lineStart.mParagraph);
  const int32_t line = paragraph->LineOfChar(lineStart.mChar);
  if (line > 0) {
    lineStart.mChar = paragraph->LineStart(line - 1);
    return true;
  }
  if (lineStart.mParagraph == 0) return false;
  const TParagraph* previous = mpParagraphs->Paragraph(lineStart.mParagraph - 1);
  lineStart =
      TTextPosition{lineStart.mParagraph - 1, previous->LineStart(previous->LineCount() - 1)};
  return true;
}

// ---- geometry

int32_t TMultilineTextField::MeasureText(const TString& text) const {
  return mpFont && !text.IsEmpty() ? mpFont->TextWidth(text) : 0;
}

int32_t TMultilineTextField::DrawTextRun(TSurface& surface, const TPoint& at, const TString& text,
                                         const TColor& color) const {
  if (!mpFont || text.IsEmpty()) return 0;
  TPoint end;
  mpFont->DrawText(end, surface, at, text, color, 1.0f, TGlyphMaskMode::kIgnore, 1.0f);
  return MeasureText(text);
}

// Takes the longest prefix no wider than x. With characters 10 pixels wide, x = 25 gives 2, so a
// point on a character gives the place before it, and a point left of the text gives 0.
int32_t TMultilineTextField::CharIndexForX(int32_t x, const TString& lineText) const {
  int32_t n = lineText.Length();
  while (n >= 1 && MeasureText(lineText.SubString(0, n)) > x) --n;
  return n;
}

TTextPosition TMultilineTextField::PositionAtPoint(int32_t x, int32_t y) const {
  const int32_t count = ParagraphCount();
  // A wrap width of -1 means that there is no room for text, so there are no lines a point could
  // hit.
  if (count == 0 || mpParagraphs->WrapWidth() == -1) return TTextPosition{};
  int32_t row = (y - 2) / kLineHeight;
  if (row < 0) return mTopLine;
  const TTextPosition top = ClampPosition(mTopLine);
  int32_t paragraph = top.mParagraph;
  row += mpParagraphs->Paragraph(paragraph)->LineOfChar(top.mChar);
  while (row >= mpParagraphs->Paragraph(paragraph)->LineCount()) {
    row -= mpParagraphs->Paragraph(paragraph)->LineCount();
    if (++paragraph >= count) return EndOfParagraph(count - 1);
  }
  const TParagraph* target = mpParagraphs->Paragraph(paragraph);
  return TTextPosition{paragraph, target->LineStart(row) + CharIndexForX(x, target->LineText(row))};
}

TTextPosition TMultilineTextField::PositionAtAbsolute(int32_t x, int32_t y) const {
  const TPoint origin = AbsoluteOrigin();
  return PositionAtPoint(x - origin.mX - GutterWidth() - 4, y - origin.mY - 2);
}

TTextPosition TMultilineTextField::LineDown(const TTextPosition& at) const {
  const int32_t count = ParagraphCount();
  if (count == 0) return TTextPosition{};
  const TTextPosition p = ClampPosition(at);
  const TParagraph* paragraph = mpParagraphs->Paragraph(p.mParagraph);
  const int32_t line = paragraph->LineOfChar(p.mChar);
  // The horizontal place is measured in pixels, since characters differ in width and the same
  // column would jump sideways. It is measured anew at each step, so MoveDown over several lines
  // goes by the line it has just reached.
  const int32_t x = MeasureText(paragraph->Text().SubString(paragraph->LineStart(line), p.mChar));
  if (line + 1 < paragraph->LineCount()) {
    return TTextPosition{p.mParagraph, paragraph->LineStart(line + 1) +
                                           CharIndexForX(x, paragraph->LineText(line + 1))};
  }
  if (p.mParagraph + 1 >= count) return EndOfParagraph(count - 1);
  const TParagraph* next = mpParagraphs->Paragraph(p.mParagraph + 1);
  return TTextPosition{p.mParagraph + 1, CharIndexForX(x, next->LineText(0))};
}

TTextPosition TMultilineTextField::LineUp(const TTextPosition& at) const {
  if (ParagraphCount() == 0) return TTextPosition{};
  const TTextPosition p = ClampPosition(at);
  const TParagraph* paragraph = mpParagraphs->Paragraph(p.mParagraph);
  const int32_t line = paragraph->LineOfChar(p.mChar);
  const int32_t x = MeasureText(paragraph->Text().SubString(paragraph->LineStart(line), p.mChar));
  if (line > 0) {
    return TTextPosition{p.mParagraph, paragraph->LineStart(line - 1) +
                                           CharIndexForX(x, paragraph->LineText(line - 1))};
  }
  // On the first line the move goes to the start of the text, just as LineDown goes to the end on
  // the last line.
  if (p.mParagraph == 0) return TTextPosition{};
  const TParagraph* previous = mpParagraphs->Paragraph(p.mParagraph - 1);
  const int32_t last = previous->LineCount() - 1;
  return TTextPosition{p.mParagraph - 1,
                       previous->LineStart(last) + CharIndexForX(x, previous->LineText(last))};
}

TTextPosition TMultilineTextField::MoveDown(const TTextPosition& p, int32_t count) const {
  TTextPosition moved = p;
  for (int32_t i = 0; i < count; ++i) moved = LineDown(moved);
  return moved;
}

TTextPosition TMultilineTextField::MoveUp(const TTextPosition& p, int32_t count) const {
  TTextPosition moved = p;
  for (int32_t i = 0; i < count; ++i) moved = LineUp(moved);
  return moved;
}

void TMultilineTextField::ScrollToLine(int32_t line) {
  // The last allowed top line still fills the view: 50 lines with 10 visible allow 0 to 40. If all
  // lines fit, the limit is 0. The callers may overshoot freely.
  const int32_t last = std::max(TotalLineCount() - mVisibleLines, 0);
  const TTextPosition top = PositionOfVisualLine(std::clamp(line, 0, last));
  if (top == mTopLine) return;
  mTopLine = top;
  Invalidate();
}

// Moves the top line no further than needed to show the cursor's line, and then, if asked, gives
// the cursor some lines of context.
void TMultilineTextField::ScrollToCursor(bool centre) {
  if (ParagraphCount() == 0) {
    if (mTopLine != TTextPosition{}) {
      mTopLine = TTextPosition{};
      Invalidate();
    }
    return;
  }
  const TTextPosition lineStart = LineStartOf(mTextCursor);
  bool movedDown = false;
  if (lineStart < mTopLine) {
    mTopLine = lineStart;
    Invalidate();
  } else if (lineStart > mTopLine) {
    TTextPosition top = lineStart;
    for (int32_t i = 0; i < mVisibleLines - 1 && top > mTopLine; ++i) {
      if (!StepLineBack(top)) break;
    }
    if (top == mTopLine) return;
    mTopLine = top;
    movedDown = true;
    Invalidate();
  }
  if (centre && TotalLineCount() - mVisibleLines > 4) {
    ScrollToLine(CursorLine() - (movedDown ? (3 * mVisibleLines) / 4 : mVisibleLines / 4));
  }
}

// ---- selection, focus and caret

void TMultilineTextField::ClearSelection() {
  if (mSelectionAnchor == mTextCursor) return;
  mSelectionAnchor = mTextCursor;
  Invalidate();
}

void TMultilineTextField::SelectAll() {
  if (ParagraphCount() == 0) return;
  TTextPosition cursor = EndOfParagraph(ParagraphCount() - 1);
  TTextPosition anchor;
  // With a right-to-left keyboard layout the cursor end of the selection is at the start of the
  // text, so the two ends change places.
  if (IsRightToLeft()) std::swap(cursor, anchor);
  if (cursor == mTextCursor && anchor == mSelectionAnchor) return;
  mTextCursor = cursor;
  mSelectionAnchor = anchor;
  ScrollToCursor(false);
  Invalidate();
}

bool TMultilineTextField::HasKeyboardFocus() const { return velmora::HasKeyboardFocus(this); }

bool TMultilineTextField::IsRightToLeft() const { return IsRightToLeftKeyboardLayout(); }

bool TMultilineTextField::CaretLocation(int32_t& visibleLine, TString& lineText,
                                        int32_t& column) const {
  const int32_t count = ParagraphCount();
  if (count == 0 || mpParagraphs->WrapWidth() == -1) return false;
  const TTextPosition top = ClampPosition(mTopLine);
  const TTextPosition cursor = ClampPosition(mTextCursor);
  if (cursor < LineStartOf(top)) return false;
  int32_t paragraph = top.mParagraph;
  int32_t line = mpParagraphs->Paragraph(paragraph)->LineOfChar(top.mChar);
  for (int32_t k = 0; k < mVisibleLines && paragraph < count; ++k) {
    const TParagraph* current = mpParagraphs->Paragraph(paragraph);
    if (paragraph == cursor.mParagraph) {
      const int32_t from = current->LineStart(line);
      const int32_t to = current->LineEnd(line);
      // A cursor on a wrap break belongs to the lower line, as in LineOfChar, so the end of a line
      // does not count. The end of the paragraph has no lower line and is therefore accepted
      // separately.
      if ((from <= cursor.mChar && cursor.mChar < to) ||
          (cursor.mChar == to && to == current->Length())) {
        visibleLine = k;
        lineText = current->LineText(line);
        column = cursor.mChar - from;
        return true;
      }
    } else if (paragraph > cursor.mParagraph) {
      return false;
    }
    if (++line >= current->LineCount()) {
      ++paragraph;
      line = 0;
    }
  }
  return false;
}

// The point is relative to the field. A caret that is not in view gives the point 0, 0, which a
// caller cannot tell from a real position.
TPoint TMultilineTextField::CaretPoint() const {
  int32_t visibleLine = 0;
  int32_t column = 0;
  TString lineText;
  if (!CaretLocation(visibleLine, lineText, column)) return TPoint{0, 0};
  return TPoint{GutterWidth() + MeasureText(lineText.SubString(0, column)) + 4,
                visibleLine * kLineHeight + 2};
}

TPoint TMultilineTextField::ComposedTextPoint() const {
  const TPoint origin = AbsoluteOrigin();
  const TPoint caret = CaretPoint();
  return TPoint{origin.mX + caret.mX, origin.mY + caret.mY + kLineHeight};
}

// Restarts the blink interval, so the caret stays visible while keys keep coming. It redraws only
// if the caret was in its hidden phase.
void TMultilineTextField::ShowCaret() {
  mCaretTimerStart = GuiClockNow();
  if (mCaretVisible) return;
  mCaretVisible = true;
  Invalidate();
}

// ---- outside changes

void TMultilineTextField::OnParagraphChanged(const TTextPosition& p) {
  // Only the focused field follows an outside change, for example an undo, with its cursor. Others
  // keep their place, and CheckPositions clamps it if it no longer exists.
  if (!HasKeyboardFocus() || !IsValidPosition(p)) return;
  if (mTextCursor == p && mSelectionAnchor == p) return;
  mTextCursor = mSelectionAnchor = p;
  ScrollToCursor(false);
  Invalidate();
}

// Unlike the handlers of the paragraph list, this one has no lock and also runs amid the field's
// own edits. Those edits must therefore move the cursor to a place that survives before they
// remove text, or set it again after they are done, or it is clamped here in between.
void TMultilineTextField::CheckPositions(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  if (!IsValidPosition(mTextCursor) || !IsValidPosition(mTopLine) ||
      !IsValidPosition(mSelectionAnchor)) {
    mTextCursor = ClampPosition(mTextCursor);
    mTopLine = ClampPosition(mTopLine);
    mSelectionAnchor = ClampPosition(mSelectionAnchor);
  }
  Invalidate();
}

// An empty list has no paragraph to type into. This adds an empty string to the bound strings
// themselves, so it changes the model; it does nothing if the strings are gone.
void TMultilineTextField::EnsureParagraph() {
  if (ParagraphCount() == 0) mpParagraphs->AppendParagraph(TString());
}

void TMultilineTextField::ResetPositions() {
  if (mTextCursor == TTextPosition{} && mSelectionAnchor == TTextPosition{} &&
      mTopLine == TTextPosition{}) {
    return;
  }
  mTextCursor = mSelectionAnchor = mTopLine = TTextPosition{};
  Invalidate();
}

void TMultilineTextField::MoveToEnd() {
  const TTextPosition end = EndOfParagraph(ParagraphCount() - 1);
  if (mTextCursor == end && mSelectionAnchor == end) return;
  mTextCursor = mSelectionAnchor = end;
  Invalidate();
}

// ---- layout

int32_t TMultilineTextField::TextWidthForLayout() const {
  // A bar hidden for want of room takes none either.
  const bool barShown = mpScrollBar->IsVisible() && !mpScrollBar->IsInactive();
  // The margin is 8 pixels, and a shown bar adds the 18 that LayOut reserves for it: a field 200
  // wide without a gutter has 174 for text with the bar and 192 without.
  return Width() - GutterWidth() - (barShown ? 26 : 8);
}

void TMultilineTextField::OnResized() {
  LayOut();
  if (mLayingOut) return;
  // The bar hides itself when all fits, which changes the text width: one
  // more layout then, never a loop (between the two margins an unwrapped
  // text and a wrapped one would hide and show the bar by turns).
  mLayingOut = true;
  mBarFlipped = false;
  // Makes the bar compare the new line counts now rather than later. A change of its visibility
  // arrives in OnScrollBarVisibility, which sees mLayingOut and just notes the flip.
  mpScrollBar->PollLinks();
  if (mBarFlipped) LayOut();
  mLayingOut = false;
}

// Works in a fixed order: the panel takes its height from the bottom, the bar is placed, the text
// width follows from the bar, and the wrap from that width. Scrolling comes last because its limit
// needs the visible lines and the new line count.
void TMultilineTextField::LayOut() {
  const int32_t width = Width();
  const int32_t height = Height();
  mpTextArea->SetSize(width, height);
  int32_t area = height;
  if (TFindAndReplacePanel* panel = mpFindAndReplacePanel.Get()) {
    area = height - panel->Height();
    panel->SetPosition(0, area);
    panel->SetSize(width, panel->Height());
  }
  if (width <= 32 || area <= 32) {
    mpScrollBar->SetVisible(false);
  } else {
    mpScrollBar->SetVisible(true);
    mpScrollBar->SetPosition(width - 18, 2);
    mpScrollBar->SetSize(16, area - 4);
  }
  mVisibleLines = (area - 4) / kLineHeight;
  const int32_t textWidth = TextWidthForLayout();
  if (textWidth <= 0) {
    // A width of -1 marks the text as not laid out. Draw, CaretLocation and PositionAtPoint test
    // for it and do nothing.
    mpParagraphs->SetWrap(-1, mpFont);
    ScrollToLine(0);
  } else {
    mpParagraphs->SetWrap(textWidth, mpFont);
    // The top is kept as a character position, so this finds the line that character is on after
    // wrapping, and the view stays at the same text.
    ScrollToLine(TopLine());
  }
}

void TMultilineTextField::OnScrollBarVisibility() {
  if (mLayingOut) {
    mBarFlipped = true;
  } else if (HasSize()) {
    OnResized();
  }
}

// ---- drawing

TColor TMultilineTextField::LineTextColor() const {
  return mHasTextColor ? mTextColor : mpTextArea->CaptionColor();
}

TPoint TMultilineTextField::LineOrigin(int32_t visibleLine) const {
  const TPoint origin = AbsoluteOrigin();
  return TPoint{origin.mX + GutterWidth() + 4, origin.mY + visibleLine * kLineHeight + 2};
}

void TMultilineTextField::Draw(TSurface& surface) {
  const int32_t count = ParagraphCount();
  if (count == 0 || mpParagraphs->WrapWidth() == -1 || mVisibleLines < 1) return;
  const TTextPosition s = SelectionStart();
  const TTextPosition e = SelectionEnd();
  const bool focused = HasKeyboardFocus();
  const TTextPosition top = ClampPosition(mTopLine);
  int32_t j = top.mParagraph;
  int32_t line = mpParagraphs->Paragraph(j)->LineOfChar(top.mChar);
  for (int32_t k = 0; k < mVisibleLines && j < count; ++k) {
    const TParagraph* paragraph = mpParagraphs->Paragraph(j);
    const int32_t f = paragraph->LineStart(line);
    const int32_t h = paragraph->LineEnd(line);
    const TString text = paragraph->LineText(line);
    int32_t startColumn = -1;
    int32_t endColumn = -1;
    // True when the selection ends before this line or starts at or after its end. Just the first
    // and the last paragraph of the selection need a look at the characters.
    const bool outside = j > e.mParagraph || (j == e.mParagraph && f >= e.mChar) ||
                         j < s.mParagraph || (j == s.mParagraph && s.mChar >= h);
    if (!outside) {
      // Turns text positions into columns of this line. For a line of characters 10 to 20 and a
      // selection from 5 to 15 of the same paragraph, the columns are 0 and 5. If the selection
      // goes on in a later paragraph, the line is marked to its end.
      startColumn = (s.mParagraph < j || s.mChar < f) ? 0 : s.mChar - f;
      endColumn = std::min((j == e.mParagraph ? std::min(e.mChar, h) : h) - f, text.Length());
    }
    const TTextPosition lineStart{j, 0};
    if (paragraph->Length() == 0 && s < lineStart && e >= lineStart && mTextCursor != lineStart) {
      // An empty paragraph has no characters to mark. The value -2 asks DrawLine for a narrow bar
      // instead, so that a selection running across it shows no gap; -1 stands for no selection.
      startColumn = endColumn = -2;
    }
    int32_t caretColumn = -1;
    if (focused && j == mTextCursor.mParagraph) {
      const int32_t c = mTextCursor.mChar;
      // The same rule as in CaretLocation: at a wrap break the caret is drawn on the lower line,
      // and on the upper one just at the end of the paragraph.
      if ((f <= c && c < h) || (c == h && h == paragraph->Length())) caretColumn = c - f;
    }
    DrawLine(surface, k, j, text, startColumn, endColumn, caretColumn, mCaretVisible);
    if (++line >= paragraph->LineCount()) {
      ++j;
      line = 0;
    }
  }
}

void TMultilineTextField::DrawLine(TSurface& surface, int32_t visibleLine, int32_t /*paragraph*/,
                                   const TString& lineText, int32_t selectionStart,
                                   int32_t selectionEnd, int32_t caretColumn, bool caretPhase) {
  const TColor color = LineTextColor();
  const TPoint origin = LineOrigin(visibleLine);
  // Draws the line in three runs, before, in and after the selection, each starting where the
  // measured width of the previous one ended. The selection background must come before its text,
  // which it would cover otherwise.
  if (selectionStart < selectionEnd) {
    int32_t x = origin.mX;
    x += DrawTextRun(surface, origin, lineText.SubString(0, selectionStart), color);
    const TString selected = lineText.SubString(selectionStart, selectionEnd);
    const int32_t width = MeasureText(selected);
    surface.FillRect(TRect{x, origin.mY, width, kLineHeight}, SelectionBackColor(), 1.0f);
    DrawTextRun(surface, TPoint{x, origin.mY}, selected, SelectionTextColor());
    x += width;
    DrawTextRun(surface, TPoint{x, origin.mY}, lineText.SubString(selectionEnd), color);
  } else {
    DrawTextRun(surface, origin, lineText, color);
  }
  if (selectionStart == -2 && selectionEnd == -2) {
    surface.FillRect(TRect{origin.mX, origin.mY, 4, kLineHeight}, SelectionBackColor(), 1.0f);
  }
  if (caretColumn >= 0 && caretPhase) {
    if (const TSkin* skin = TSkin::Instance()) {
      skin->DrawCaret(
          surface, TPoint{origin.mX + MeasureText(lineText.SubString(0, caretColumn)), origin.mY},
          kLineHeight);
    }
  }
}

// ---- timer and focus

void TMultilineTextField::OnTimer() {
  if (!IsShownInTree() || !HasKeyboardFocus()) return;
  const uint64_t now = GuiClockNow();
  if (now - mCaretTimerStart > kCaretBlinkMs) {
    mCaretTimerStart = now;
    mCaretVisible = !mCaretVisible;
    const TPoint caret = CaretPoint();
    // Just the strip of the caret is redrawn, since this happens at every blink. It lies where
    // CaretPoint measures it, with the same offsets as in DrawLine.
    InvalidateRect(TRect{caret.mX, caret.mY, 2, kLineHeight});
  }
  // From here on the timer scrolls while the mouse is dragged beyond the field, which works just
  // as long as the field holds the capture.
  if (!HoldsMouseCapture(this)) return;
  const int32_t total = TotalLineCount();
  if (total <= mVisibleLines) return;
  const int32_t y = LastMousePoint().mY;
  const int32_t top = AbsoluteOrigin().mY;
  const int32_t bottom = top + Height();
  if (y < top) {
    // The further out the mouse, the faster the scrolling: 70 pixels above the field give 70 / 28
    // = 2 lines per tick, and 10 pixels still give 1. ScrollToLine stops at the ends.
    ScrollToLine(TopLine() - std::max(1, (top - y) / kAutoScrollPixelsPerLine));
  } else if (y > bottom) {
    ScrollToLine(TopLine() + std::max(1, (y - bottom) / kAutoScrollPixelsPerLine));
  }
}

void TMultilineTextField::OnFocusChanged(TFocusRootView* losing, TFocusRootView* gaining,
                                         bool focused) {
  if (losing == this && !focused) {
    // A key that moved the focus away sends its release elsewhere: its
    // step ends here.
    TDocumentRoot* root = BoundDocumentRoot();
    if (mKeyStepOpen && root && root->IsManeuverOpen()) root->EndManeuver();
    mKeyStepOpen = false;
    StopTimer();
    Invalidate();
  } else if (gaining == this && focused) {
    // Taking the focus can add an empty paragraph to the bound strings, so that there is a line
    // for the caret before the first key.
    EnsureParagraph();
    ShowCaret();
    StartMillisecondTimer(kCaretTimerMs);
    Invalidate();
  }
}

bool TMultilineTextField::WantsFocusOnClick(int32_t x, int32_t y, int32_t flags) const {
  return !mReadOnly && TFocusRootView::WantsFocusOnClick(x, y, flags);
}

bool TMultilineTextField::SwallowsFocusClick(int32_t x, int32_t y, int32_t /*flags*/) const {
  if (mReadOnly || IsOnChild(x, y)) return false;
  return HasSelection();
}

// ---- mouse

bool TMultilineTextField::IsOnChild(int32_t x, int32_t y) const {
  const TFindAndReplacePanel* panel = mpFindAndReplacePanel.Get();
  return (mpScrollBar->IsVisible() && !mpScrollBar->IsInactive() &&
          mpScrollBar->ContainsPoint(x, y)) ||
         (panel && panel->ContainsPoint(x, y));
}

bool TMultilineTextField::WantsMouseCapture(int32_t x, int32_t y, int32_t /*flags*/) {
  return !IsOnChild(x, y);
}

void TMultilineTextField::OnCaptureStarted(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  if (!mReadOnly && HasKeyboardFocus()) EnsureParagraph();
}

bool TMultilineTextField::OnMouseDown(int32_t x, int32_t y, int32_t flags) {
  if (IsOnChild(x, y)) return false;
  const TTextPosition p = PositionAtAbsolute(x, y);
  const bool shift = (flags & kMouseFlagShift) != 0;
  // With Shift the anchor stays and the selection grows to the new place; without it both ends
  // move there. A press that changes neither causes no redraw.
  if (p != mTextCursor || (!shift && p != mSelectionAnchor)) {
    mTextCursor = p;
    if (!shift) mSelectionAnchor = p;
    Invalidate();
  }
  return true;
}

bool TMultilineTextField::OnRightMouseDown(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  return true;
}

// Moves only the cursor. The anchor set by the mouse press stays, and that is what makes a drag
// select text.
void TMultilineTextField::MoveCursorToPoint(int32_t x, int32_t y) {
  const TTextPosition p = PositionAtAbsolute(x, y);
  if (p == mTextCursor) return;
  mTextCursor = p;
  Invalidate();
}

bool TMultilineTextField::OnMouseDrag(int32_t x, int32_t y, int32_t /*flags*/) {
  if (IsOnChild(x, y)) return false;
  MoveCursorToPoint(x, y);
  return true;
}

bool TMultilineTextField::OnMouseUp(int32_t x, int32_t y, int32_t flags) {
  if (IsOnChild(x, y)) return false;
  // While a button is held, the mouse handler sends repeated releases. Here they carry the cursor
  // along when the mouse rests outside and the timer scrolls the text under it, as no drag event
  // comes then. A real release leaves the cursor alone.
  if (HoldsMouseCapture(this) && IsRepeatedClick(flags)) MoveCursorToPoint(x, y);
  return true;
}

bool TMultilineTextField::OnRightMouseUp(int32_t x, int32_t y, int32_t flags) {
  // A held right button sends repeated releases too. The menu opens just on the real one.
  if (IsRepeatedClick(flags)) return false;
  ShowContextMenu(TPoint{x, y});
  return true;
}

bool TMultilineTextField::OnMouseDoubleClick(int32_t x, int32_t y, int32_t /*flags*/) {
  if (IsOnChild(x, y)) return false;
  const TTextPosition p = PositionAtAbsolute(x, y);
  TTextPosition anchor;
  TTextPosition cursor;
  // In a read-only field a double click selects the whole paragraph, otherwise the word or run of
  // like characters at the point.
  if (mReadOnly) {
    if (ParagraphCount() == 0) return true;
    anchor = TTextPosition{p.mParagraph, 0};
    cursor = EndOfParagraph(p.mParagraph);
  } else {
    WordRangeAt(p, anchor, cursor);
    if (IsRightToLeft()) std::swap(anchor, cursor);
  }
  if (anchor != mSelectionAnchor || cursor != mTextCursor) {
    mSelectionAnchor = anchor;
    mTextCursor = cursor;
    Invalidate();
  }
  return true;
}

bool TMultilineTextField::OnMouseWheelUp(int32_t /*x*/, int32_t /*y*/, int32_t flags) {
  // The event counts as handled even when there is nothing to scroll. Control turns the step of 3
  // lines into a whole view; ScrollToLine catches a step past the start.
  if (TotalLineCount() <= mVisibleLines || TopLine() <= 0) return true;
  ScrollToLine(TopLine() - ((flags & kMouseFlagControl) ? mVisibleLines : kWheelLines));
  return true;
}

bool TMultilineTextField::OnMouseWheelDown(int32_t /*x*/, int32_t /*y*/, int32_t flags) {
  const int32_t total = TotalLineCount();
  if (total <= mVisibleLines || TopLine() >= total - mVisibleLines) return true;
  ScrollToLine(TopLine() + ((flags & kMouseFlagControl) ? mVisibleLines : kWheelLines));
  return true;
}

// ---- named edits

void TMultilineTextField::ClearText() {
  const TTextEditUndoScope scope(u"Clear Text", mpParagraphStrings.Get());
  SetText(TString());
}

// Puts the first line at the cursor, makes a paragraph of each further one and adds the text from
// behind the cursor to the last. "1" and "2" at character 2 of "abcd" give "ab1" and "2cd". Needs
// at least one line and one paragraph, so callers run EnsureParagraph first.
void TMultilineTextField::InsertLines(const TStringList& lines, bool rightToLeft) {
  const TTextPosition at = ClampPosition(mTextCursor);
  TParagraph* paragraph = mpParagraphs->Paragraph(at.mParagraph);
  const TString text = paragraph->Text();
  const TString tail = text.SubString(at.mChar);
  paragraph->SetText(text.SubString(0, at.mChar) + lines[0]);
  for (int32_t i = 1; i < lines.Count(); ++i) {
    mpParagraphs->InsertParagraph(lines[i], at.mParagraph + i);
  }
  const int32_t last = at.mParagraph + lines.Count() - 1;
  // Taken before the tail is added, so it marks the end of the inserted text and not of the
  // paragraph. In the example above it is character 1 of the second paragraph.
  const TTextPosition end = EndOfParagraph(last);
  if (rightToLeft) {
    mTextCursor = at;
    mSelectionAnchor = end;
  } else {
    // The anchor is left where the caller's ClearSelection put it, at the insertion point, so the
    // inserted text ends up selected. The callers clear that selection if it is not wanted.
    mTextCursor = end;
  }
  mpParagraphs->Paragraph(last)->Append(tail);
}

void TMultilineTextField::ReplaceSelection(const TString& text, bool keepSelected) {
  const TTextEditUndoScope scope(u"Replace Selection", mpParagraphStrings.Get());
  DeleteSelection();
  const TStringList lines = text.SplitLines();
  ClearSelection();
  EnsureParagraph();
  if (ParagraphCount() == 0) return;
  InsertLines(lines, IsRightToLeft());
  ScrollToCursor(false);
  if (!keepSelected) ClearSelection();
  Invalidate();
}

void TMultilineTextField::DeleteSelection() {
  if (!HasSelection()) return;
  const TTextEditUndoScope scope(u"Delete Selection", mpParagraphStrings.Get());
  const TTextPosition start = SelectionStart();
  const TTextPosition end = SelectionEnd();
  // Both ends go to the start of the range first. That position outlasts the deletion, while the
  // old end would be clamped to some other place midway.
  mTextCursor = mSelectionAnchor = start;
  DeleteRange(start, end);
  mTopLine = ClampPosition(mTopLine);
  Invalidate();
}

void TMultilineTextField::CutSelection() {
  if (!HasSelection()) return;
  const TTextEditUndoScope scope(u"Cut Selection", mpParagraphStrings.Get());
  // The copy has to come first, since DeleteSelection leaves nothing selected to read.
  CopySelection();
  DeleteSelection();
}

void TMultilineTextField::DeleteCurrentParagraph() {
  const int32_t count = ParagraphCount();
  if (count == 0) return;
  const TTextEditUndoScope scope(u"Delete Current Paragraph", mpParagraphStrings.Get());
  const int32_t paragraph = ClampPosition(mTextCursor).mParagraph;
  const TTextPosition start{paragraph, 0};
  // Reaching to the start of the next paragraph takes the line break along, so the paragraph
  // itself goes. The last paragraph has no break after it; it is just emptied and stays.
  const TTextPosition end =
      paragraph + 1 < count ? TTextPosition{paragraph + 1, 0} : EndOfParagraph(paragraph);
  mTextCursor = mSelectionAnchor = start;
  DeleteRange(start, end);
  mTopLine = ClampPosition(mTopLine);
  Invalidate();
}

void TMultilineTextField::PasteText() {
  const TTextEditUndoScope scope(u"Paste Text", mpParagraphStrings.Get());
  DeleteSelection();
  const TClipboard* slot = TClipboard::TextSlot();
  if (!slot || !TClipboard::HasContent(slot)) return;
  // Tabs become blanks as in SetLines, which keeps the text free of tabs on both ways in.
  const TStringList lines = TClipboard::GetTextContent(slot).TabsToSpaces(2).SplitLines();
  ClearSelection();
  EnsureParagraph();
  if (ParagraphCount() == 0) return;
  InsertLines(lines, false);
  ScrollToCursor(false);
  ClearSelection();
  Invalidate();
}

void TMultilineTextField::IndentSelection(int32_t amount) {
  if (ParagraphCount() == 0 || amount == 0) return;
  const TTextEditUndoScope scope(u"Indent Selection", mpParagraphStrings.Get());
  // Remembers which end the cursor was on, so the selection keeps its direction after both ends
  // have been shifted.
  const bool cursorFirst = mTextCursor <= mSelectionAnchor;
  TTextPosition start = ClampPosition(SelectionStart());
  TTextPosition end = ClampPosition(SelectionEnd());
  for (int32_t j = start.mParagraph; j <= end.mParagraph; ++j) {
    TParagraph* paragraph = mpParagraphs->Paragraph(j);
    TString text = paragraph->Text();
    int32_t shift = 0;
    if (amount > 0) {
      text.Prepend(Blanks(2));
      shift = 2;
    } else {
      // Removes at most the asked number and never more than there is: -2 on a paragraph with one
      // leading blank removes 1, and an end at character 3 moves to 2.
      const int32_t removed = LeadingWhiteSpace(text, -amount);
      text.RemoveRange(0, removed);
      shift = -removed;
    }
    // Two separate tests, because the selection may start and end in the same paragraph, and then
    // both ends have to shift. An end that stood within the removed blanks stops at 0.
    if (j == start.mParagraph) start.mChar = std::max(start.mChar + shift, 0);
    if (j == end.mParagraph) end.mChar = std::max(end.mChar + shift, 0);
    paragraph->SetText(text);
  }
  mTextCursor = cursorFirst ? start : end;
  mSelectionAnchor = cursorFirst ? end : start;
  Invalidate();
}

void TMultilineTextField::DeleteRange(const TTextPosition& from, const TTextPosition& to) {
  if (ParagraphCount() == 0) return;
  const TTextPosition start = ClampPosition(from);
  const TTextPosition end = ClampPosition(to);
  if (end <= start) return;
  TParagraph* first = mpParagraphs->Paragraph(start.mParagraph);
  if (start.mParagraph == end.mParagraph) {
    first->RemoveRange(start.mChar, end.mChar);
    return;
  }
  // Read before anything changes, as the paragraph it comes from is about to be removed.
  const TString tail = mpParagraphs->Paragraph(end.mParagraph)->Text().SubString(end.mChar);
  // The first paragraph takes what is left on both sides. Deleting from character 2 of "abcd" to
  // character 1 of "ghij" two paragraphs below gives "abhij".
  first->SetText(first->Text().SubString(0, start.mChar) + tail);
  // Goes from the last paragraph back, so the indices still to be removed stay right. The first
  // one is kept, and it now holds the joined text.
  for (int32_t i = end.mParagraph; i > start.mParagraph; --i) mpParagraphs->RemoveParagraph(i);
  ScrollToLine(TopLine());
}

void TMultilineTextField::JoinParagraphs(int32_t first, int32_t second) {
  // A pair that does not exist is ignored. That is how the Delete key at the very end of the text
  // comes to do nothing.
  if (first < 0 || second < 0 || second >= ParagraphCount() || first >= ParagraphCount()) return;
  mpParagraphs->Paragraph(first)->Append(mpParagraphs->Paragraph(second)->Text());
  mpParagraphs->RemoveParagraph(second);
}

// ---- clipboard

void TMultilineTextField::CopySelection() {
  if (!HasSelection()) return;
  TClipboard::SetTextContent(TClipboard::TextSlot(), SelectedText());
}

void TMultilineTextField::CopyCurrentParagraph() {
  if (ParagraphCount() == 0) return;
  const int32_t paragraph = ClampPosition(mTextCursor).mParagraph;
  // Up to the start of the next paragraph the text includes the line feed, so pasting it gives a
  // whole line again. The last paragraph is copied without one, and if it is empty the clipboard
  // keeps its content.
  const TString text = TextBetween(TTextPosition{paragraph, 0}, StartOfParagraph(paragraph + 1));
  if (text.IsEmpty()) return;
  TClipboard::SetTextContent(TClipboard::TextSlot(), text);
}

// ---- keys

bool TMultilineTextField::OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) {
  if (!HasKeyboardFocus()) return false;
  TDocumentRoot* root = BoundDocumentRoot();
  if (root && root != ApplicationDocument()) {
    // A document of its own: each key gesture is one step of it.
    if (released) {
      // A step another gesture holds open is not this key's to end.
      if (mKeyStepOpen && root->IsManeuverOpen()) root->EndManeuver();
      mKeyStepOpen = false;
      return true;
    }
    // The press opens the step and the release closes it, so the repeats of a held key fall into
    // the same step. The mark records that this field opened it; a step that was already open is
    // left to its owner.
    if (!root->IsManeuverOpen()) {
      root->BeginManeuver();
      mKeyStepOpen = true;
    }
  } else if (released) {
    return true;
  }
  // A key may trigger actions that end the life of this field, so it is reached through a weak
  // pointer after the handlers have run.
  const TWeakPtr<TMultilineTextField> self(this);
  // The order matters: commands with Control come before typing, and the handlers stop at the
  // first one that takes the key.
  const bool handled = HandleCommandKeys(key, repeat) || HandleMovementKeys(key) ||
                       HandleTypingKeys(key) || HandleEditingKeys(key);
  if (handled) {
    if (TMultilineTextField* field = self.Get()) {
      field->ShowCaret();
      field->ScrollToCursor(false);
    }
  }
  // A focused field keeps each key for itself, even one that none of its handlers knew.
  return true;
}

void TMultilineTextField::OnSelectionOrParagraph(void (TMultilineTextField::*onSelection)(),
                                                 void (TMultilineTextField::*onParagraph)()) {
  if (HasSelection()) {
    (this->*onSelection)();
  } else if (HasText()) {
    (this->*onParagraph)();
  }
}

bool TMultilineTextField::HandleCommandKeys(const TKeyboardKey& key, bool repeat) {
  const int32_t modifiers = key.Modifiers();
  // Comes before the test for Control, which would turn the plain key and the one with Shift away.
  if (mFindAndReplaceEnabled && key.KeyCode() == kMultilineKeyF3) {
    if (modifiers == kKeyModifierNone) {
      FindNext();
      return true;
    }
    if (modifiers == kKeyModifierShift) {
      FindPrevious();
      return true;
    }
  }
  if ((modifiers & kKeyModifierControl) == 0) return false;
  const bool controlOnly = modifiers == kKeyModifierControl;
  const bool shiftControl = modifiers == (kKeyModifierControl | kKeyModifierShift);
  if (mFindAndReplaceEnabled && key.KeyCode() == kMultilineKeyF3) {
    if (controlOnly) FindNextFromSelection();
    if (shiftControl) FindPreviousFromSelection();
    return true;
  }
  TDocumentRoot* root = BoundDocumentRoot();
  // The letters listed here count as handled even if the exact modifiers do not fit or the key is
  // a repeat, so that they don't reach the later handlers. Select, copy, delete and cut ignore
  // repeats, whereas paste, undo and redo run again while the key is held.
  switch (ToLowerChar(key.CharCode())) {
    case u'a':
      if (controlOnly && !repeat) SelectAll();
      return true;
    case u'c':
      if (controlOnly && !repeat)
        OnSelectionOrParagraph(&TMultilineTextField::CopySelection,
                               &TMultilineTextField::CopyCurrentParagraph);
      return true;
    case u'd':
      if (controlOnly && !repeat) {
        OnSelectionOrParagraph(&TMultilineTextField::DeleteSelection,
                               &TMultilineTextField::DeleteCurrentParagraph);
      }
      return true;
    case u'e':
      if (!mFindAndReplaceEnabled) return false;
      if (controlOnly) mFindText.SetValue(SelectionOrWordText());
      return true;
    case u'f':
    case u'h':
      if (!mFindAndReplaceEnabled) return false;
      if (controlOnly) {
        // The panel has to be shown before the pointer is read on the next line, since it may not
        // exist until then.
        if (!IsFindAndReplacePanelEditing()) ShowFindAndReplacePanel();
        if (TFindAndReplacePanel* panel = mpFindAndReplacePanel.Get()) {
          if (ToLowerChar(key.CharCode()) == u'f') {
            panel->EditFindText();
          } else {
            panel->EditReplaceText();
          }
        }
      }
      return true;
    case u'g':
      if (!mFindAndReplaceEnabled) return false;
      if (controlOnly) FindNext();
      if (shiftControl) FindPrevious();
      return true;
    case u'v':
      if (controlOnly) PasteText();
      return true;
    case u'x':
      if (controlOnly && !repeat) {
        // Copying leaves the selection as it is, so the second call decides the same way as the
        // first: both take the selection, or both the current paragraph.
        OnSelectionOrParagraph(&TMultilineTextField::CopySelection,
                               &TMultilineTextField::CopyCurrentParagraph);
        OnSelectionOrParagraph(&TMultilineTextField::DeleteSelection,
                               &TMultilineTextField::DeleteCurrentParagraph);
      }
      return true;
    case u'z':
      if (controlOnly && root && root->CanUndo()) root->Undo();
      if (shiftControl && root && root->CanRedo()) root->Redo();
      return true;
    case u'y':
      if (root && root->CanRedo()) root->Redo();
      return true;
    default: return false;
  }
}

bool TMultilineTextField::HandleMovementKeys(const TKeyboardKey& key) {
  const int32_t code = key.KeyCode();
  if (ParagraphCount() == 0 || code < kKeyCodeUp || code > kKeyCodeEnd) return false;
  const int32_t modifiers = key.Modifiers();
  const bool control = (modifiers & kKeyModifierControl) != 0;
  const bool controlOnly = modifiers == kKeyModifierControl;
  const TTextPosition cursor = ClampPosition(mTextCursor);
  // A position that is never valid stands for no move. If a case leaves it so, the check after the
  // switch returns with cursor and selection untouched.
  TTextPosition p{-1, -1};
  switch (code) {
    case kKeyCodeUp:
      if (controlOnly) {
        if (CursorLine() >= TopLine() + mVisibleLines - 1) p = LineUp(cursor);
        ScrollToLine(TopLine() - 1);
      } else {
        p = LineUp(cursor);
      }
      break;
    case kKeyCodeDown:
      if (controlOnly) {
        if (TopLine() >= CursorLine()) p = LineDown(cursor);
        ScrollToLine(TopLine() + 1);
      } else {
        p = LineDown(cursor);
      }
      break;
    case kMultilineKeyLeft:
      // Without modifiers the key gives up the selection and goes to its near end, not one
      // character on from the cursor.
      if (modifiers == kKeyModifierNone && HasSelection()) {
        p = SelectionStart();
      } else {
        p = control ? PreviousWordPosition(cursor) : PreviousPosition(cursor);
      }
      break;
    case kMultilineKeyRight:
      if (modifiers == kKeyModifierNone && HasSelection()) {
        p = SelectionEnd();
      } else {
        p = control ? NextWordPosition(cursor) : NextPosition(cursor);
      }
      break;
    case kMultilineKeyPrior: p = MoveUp(cursor, mVisibleLines); break;
    case kMultilineKeyNext: p = MoveDown(cursor, mVisibleLines); break;
    case kKeyCodeHome:
      if (control) {
        ResetPositions();
        p = mTextCursor;
      } else {
        const TTextPosition lineStart = LineStartOf(cursor);
        const TParagraph* paragraph = mpParagraphs->Paragraph(lineStart.mParagraph);
        const TString text = paragraph->LineText(paragraph->LineOfChar(lineStart.mChar));
        p = TTextPosition{lineStart.mParagraph,
                          lineStart.mChar + LeadingWhiteSpace(text, text.Length())};
        // The first press goes to the first character that is no white space, a second one to the
        // start of the line. For "  abc" with the cursor at 4 the stops are 2, then 0, then 2
        // again.
        if (cursor == p) p = lineStart;
      }
      break;
    case kKeyCodeEnd:
      if (control) {
        MoveToEnd();
        p = mTextCursor;
      } else {
        const TParagraph* paragraph = mpParagraphs->Paragraph(cursor.mParagraph);
        const int32_t line = paragraph->LineOfChar(cursor.mChar);
        // On a wrapped line the end is one short of the next line's start, because that start
        // already belongs to the lower line. With line starts 0 and 6 the key goes to 5; on the
        // last line it goes behind the last character.
        p = line + 1 >= paragraph->LineCount()
                ? TTextPosition{cursor.mParagraph, paragraph->Length()}
                : TTextPosition{cursor.mParagraph, std::max(paragraph->LineStart(line + 1) - 1, 0)};
      }
      break;
    default: return false;
  }
  if (!IsValidPosition(p)) return true;
  if (p != mTextCursor) {
    mTextCursor = p;
    Invalidate();
  }
  // Without Shift the anchor follows, which ends the selection; with Shift it stays and the
  // selection grows or shrinks.
  if ((modifiers & kKeyModifierShift) == 0 && mSelectionAnchor != mTextCursor) {
    mSelectionAnchor = mTextCursor;
    Invalidate();
  }
  return true;
}

bool TMultilineTextField::HandleTypingKeys(const TKeyboardKey& key) {
  const int32_t modifiers = key.Modifiers();
  if (!key.IsCharacterKeyCode() || (modifiers & kKeyModifierControl) != 0) {
    if (key.KeyCode() != kKeyCodeTab) return false;
    // Over several paragraphs Tab shifts them all, and with Shift it shifts them back. Within one
    // paragraph it replaces the selection with blanks.
    if (mTextCursor.mParagraph != mSelectionAnchor.mParagraph) {
      IndentSelection((modifiers & kKeyModifierShift) != 0 ? -2 : 2);
      return true;
    }
    DeleteSelection();
    EnsureParagraph();
    if (ParagraphCount() == 0) return true;
    const TTextPosition at = ClampPosition(mTextCursor);
    // Fills up to the next even column: 1 blank at character 3, 2 blanks at character 4.
    const int32_t blanks = 2 - at.mChar % 2;
    mpParagraphs->Paragraph(at.mParagraph)->Insert(at.mChar, Blanks(blanks));
    mTextCursor = at;
    // With a right-to-left layout the cursor stays in front of what was typed.
    if (!IsRightToLeft()) mTextCursor.mChar += blanks;
    mSelectionAnchor = mTextCursor;
    Invalidate();
    return true;
  }
  const char16_t character = key.StoredCharacter();
  if (character == 0) return false;
  if (character == u'(' || character == u')') {
    const TString selected = SelectedText();
    // Typing a parenthesis over at least two selected characters puts a pair around them: "a+b"
    // becomes "(a+b)" and stays selected. Text already in a pair is replaced by the typed
    // character, as a shorter selection is.
    if (selected.Length() >= 2 && !(selected.StartsWithChar(u'(') && selected.EndsWithChar(u')'))) {
      ReplaceSelection(TString(u"(") + selected + u")", true);
      return false;
    }
  }
  DeleteSelection();
  EnsureParagraph();
  if (ParagraphCount() == 0) return true;
  const TTextPosition at = ClampPosition(mTextCursor);
  mpParagraphs->Paragraph(at.mParagraph)->InsertChar(at.mChar, character);
  mTextCursor = at;
  if (!IsRightToLeft()) ++mTextCursor.mChar;
  mSelectionAnchor = mTextCursor;
  Invalidate();
  return true;
}

bool TMultilineTextField::HandleEditingKeys(const TKeyboardKey& key) {
  switch (key.KeyCode()) {
    case kKeyCodeReturn:
    case kKeyCodeNumpadEnter: {
      int32_t indent = 0;
      if (ParagraphCount() > 0) {
        const TTextPosition at = ClampPosition(mTextCursor);
        // The indent is read before the selection is deleted, from the paragraph the cursor is in,
        // and counts only blanks in front of the cursor. A cursor inside the indent thus passes on
        // just the part before it.
        indent = LeadingWhiteSpace(mpParagraphs->Paragraph(at.mParagraph)->Text(), at.mChar);
      }
      DeleteSelection();
      EnsureParagraph();
      if (ParagraphCount() == 0) return true;
      const TTextPosition at = ClampPosition(mTextCursor);
      TParagraph* paragraph = mpParagraphs->Paragraph(at.mParagraph);
      const TString text = paragraph->Text();
      if (at.mChar == 0) {
        // At the start of a paragraph an empty one goes in above, and the text moves down
        // unchanged without an indent.
        mpParagraphs->InsertParagraph(TString(), at.mParagraph);
        mTextCursor = TTextPosition{at.mParagraph + 1, 0};
      } else if (at.mChar == text.Length()) {
        mpParagraphs->InsertParagraph(Blanks(indent), at.mParagraph + 1);
        mTextCursor = TTextPosition{at.mParagraph + 1, indent};
      } else {
        // The part before the cursor goes into a new paragraph above, and the existing one, now
        // one index further down, keeps the rest. "  abcd" split at character 4 gives "  ab" and "
        // cd", with the cursor at character 2 of the second.
        mpParagraphs->InsertParagraph(text.SubString(0, at.mChar), at.mParagraph);
        paragraph->SetText(Blanks(indent) + text.SubString(at.mChar));
        mTextCursor = TTextPosition{at.mParagraph + 1, indent};
      }
      mSelectionAnchor = mTextCursor;
      Invalidate();
      return true;
    }
    case kKeyCodeEscape:
      if (HasKeyboardFocus()) ReleaseKeyboardFocus(this);
      return true;
    case kKeyCodeDelete: {
      EnsureParagraph();
      if (HasSelection()) {
        DeleteSelection();
        return true;
      }
      if (ParagraphCount() == 0) return true;
      const TTextPosition at = ClampPosition(mTextCursor);
      TParagraph* paragraph = mpParagraphs->Paragraph(at.mParagraph);
      if (at.mChar < paragraph->Length()) {
        paragraph->RemoveCharAt(at.mChar);
        ClearSelection();
      } else {
        // At the end of a paragraph Delete pulls up the next one, and the cursor stays where the
        // two meet.
        JoinParagraphs(at.mParagraph, at.mParagraph + 1);
        mSelectionAnchor = mTextCursor;
      }
      Invalidate();
      return true;
    }
    case kKeyCodeBack: {
      EnsureParagraph();
      if (HasSelection()) {
        DeleteSelection();
        return true;
      }
      if (ParagraphCount() == 0) return true;
      const TTextPosition at = ClampPosition(mTextCursor);
      if (at.mChar >= 1) {
        // The cursor steps back before the character goes, as its old place may lie past the end
        // of the shortened text.
        mTextCursor = mSelectionAnchor = TTextPosition{at.mParagraph, at.mChar - 1};
        mpParagraphs->Paragraph(at.mParagraph)->RemoveCharAt(at.mChar - 1);
      } else if (at.mParagraph > 0) {
        // The end of the previous paragraph must be taken before the two are joined, when it is
        // still the seam. With "ab" and "cd" the cursor goes to character 2 of the later "abcd".
        mTextCursor = mSelectionAnchor = EndOfParagraph(at.mParagraph - 1);
        JoinParagraphs(at.mParagraph - 1, at.mParagraph);
      }
      Invalidate();
      return true;
    }
    default: return false;
  }
}

// ---- context menu

TMenuEntry::TEntries TMultilineTextField::ContextMenuEntries() {
  TMenuEntry::TEntries entries;
  // The entries hold the field weakly, so choosing one after the field is gone does nothing.
  const TWeakPtr<TMultilineTextField> self(this);
  auto add = [&](const char16_t* caption, char16_t letter, bool enabled, bool group,
                 void (TMultilineTextField::*action)()) {
    TPtr<TMenuEntry> entry(new TMenuEntry([self, action] {
      if (TMultilineTextField* field = self.Get()) (field->*action)();
    }));
    entry->SetCaption(ExpandProductMacros(TString(caption)));
    entry->SetShortcut(TKeyboardKey(KeyCodeTypingCharacter(letter), kKeyModifierControl));
    entry->SetEnabled(enabled);
    entry->mSeparatorAbove = group;
    entries.Append(entry);
  };
  const TClipboard* slot = TClipboard::TextSlot();
  // A read-only field offers just the two actions that leave the text alone.
  if (mReadOnly) {
    add(u"Copy", u'c', HasSelection(), false, &TMultilineTextField::CopySelection);
    add(u"Select All", u'a', HasText(), false, &TMultilineTextField::SelectAll);
    return entries;
  }
  add(u"Select All", u'a', HasText(), false, &TMultilineTextField::SelectAll);
  add(u"Cut", u'x', HasSelection(), true, &TMultilineTextField::CutSelection);
  add(u"Copy", u'c', HasSelection(), false, &TMultilineTextField::CopySelection);
  add(u"Paste", u'v', slot && TClipboard::HasContent(slot), false, &TMultilineTextField::PasteText);
  if (mFindAndReplaceEnabled) {
    add(u"Find & Replace...", u'f', !IsFindAndReplacePanelEditing(), true,
        &TMultilineTextField::ShowFindAndReplacePanel);
  }
  return entries;
}

void TMultilineTextField::ShowContextMenu(const TPoint& point) {
  const TPtr<TContextMenu> menu(
      new TContextMenu(this, TString(), ContextMenuEntries(), point, !mReadOnly));
}

}  // namespace velmora
