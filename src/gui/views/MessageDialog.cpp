/*
 * Builds and runs two modal dialogs: a message box answered with a button's caption, and a prompt
 * for one line of text. Both constructors lay out in the same order: measure the content, call
 * SetupFrame, fill the content view, then call SetupWindow with the size SetupFrame returned.
 * Clicks and keys end in a handler that stores mResult where the answer is not yet in place and
 * then asks the dialog to close. The Show functions hold the dialog in a TPtr over the modal run
 * and read the result after the window is closed.
 */
#include "gui/views/MessageDialog.h"

#include <algorithm>

#include "foundation/application/Clipboard.h"
#include "foundation/files/Directory.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/LockFile.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BitmapView.h"
#include "gui/views/Button.h"
#include "gui/views/RackView.h"
#include "gui/views/TextField.h"
#include "gui/views/ToolkitWidgets.h"

namespace velmora {

namespace {

constexpr int32_t kIconColumn = 64;
constexpr int32_t kIconGap = 8;
constexpr int32_t kMessageTextWidth = 400;
constexpr int32_t kButtonHeight = 22;
constexpr int32_t kButtonRowHeight = 38;
constexpr int32_t kDialogMargin = 8;
constexpr int32_t kCloseButtonOnly = 1;

// The modifiers are compared for equality, so Control with a further modifier does not match. The
// typed character is lowered first, so `letter` must be passed in lower case.
bool IsControlLetter(const TKeyboardKey& key, char16_t letter) {
  return key.Modifiers() == kKeyModifierControl && ToLowerChar(key.CharCode()) == letter;
}

// The message text while the widgets' multi-line view is not there: the
// whole text, selected as a whole.
class TPlainMessageTextView : public TReadOnlyTextView {
 public:
  explicit TPlainMessageTextView(const TString& text) : mText(text) {
    // The view is 8 wider than its text but at most 400, and at least 18 high because a measured
    // height under 14 counts as 14. A text 100 wide gives 108, one 600 wide gives 400.
    const int32_t width = TextWidthInRole(text, TFontRole::kStandard) + 8;
    const int32_t height = std::max(TextHeightInRole(text, TFontRole::kStandard), 14) + 4;
    SetSize(std::min(width, kMessageTextWidth), height);
  }

  void SelectAllText() override { mSelected = true; }
  void CopySelectedText() override {
    // Copying works only after SelectAllText. The key handler clears the selection after each
    // copy, so a second copy needs a new select-all.
    if (mSelected) TClipboard::SetTextContent(TClipboard::TextSlot(), mText);
  }
  void ClearTextSelection() override { mSelected = false; }
  void Draw(TSurface& surface) override {
    DrawSkinText(surface, AbsoluteRect(), mText, 0, MainThemeColor(TSkinColors::kBodyFont),
                 TFontRole::kStandard);
  }

 private:
  TString mText;
  bool mSelected = false;
};

TPtr<TReadOnlyTextView> NewMessageTextView(const TString& text) {
  const TToolkitWidgetMakers makers = ToolkitWidgetMakers();
  // The maker is an optional hook; while it is unset the plain view above stands in.
  if (makers.mpMultilineTextView) return makers.mpMultilineTextView(text);
  return TPtr<TReadOnlyTextView>(new TPlainMessageTextView(text));
}

// The icon's path relative to the skin folder, empty when its file is not
// there.
TString IconPathFor(const TString& iconPath, TMessageKind kind) {
  TString path = iconPath;
  if (path.IsEmpty()) {
    // Any kind other than kInfoMessage gets the alert icon.
    path = TString(kind == kInfoMessage ? u"Icons/Dialog_Standard" : u"Icons/Dialog_Alert") +
           TString(u".png");
  }
  // The check looks under the skin folder, but the relative path is what goes back, in the form
  // the caller hands to TBitmap.
  return FileExists(SkinPath(path)) ? path : TString();
}

void RunAndClose(TViewWindow& dialog) {
  dialog.RunModalKeepingUndoState();
  CloseDialogWindow(dialog);
}

}  // namespace

// ---- message box

TMessageDialog::TMessageDialog(TMessageKind kind, const TString& text, const TString& caption,
                               const TStringList& buttons, const TString& iconPath)
    : TDialog(nullptr, kModalDialogKind, kCloseButtonOnly, true) {
  const TPtr<TRowRack> row(new TRowRack());
  row->SetMargin(kDialogMargin);
  row->SetSpacing(kDialogMargin, 0);

  mpMessageView = NewMessageTextView(text);
  // Without the monitor hook the area is empty, mostHeight is 0 and the text keeps its full
  // height. With a work area 900 high the limit is 600, and a taller text is cut to that and made
  // 20 wider.
  const TRect workArea = ScreenGeometry().mpMonitorWorkAreaAt
                             ? ScreenGeometry().mpMonitorWorkAreaAt(TPoint{0, 0})
                             : TRect{};
  const int32_t mostHeight = workArea.mHeight * 2 / 3;
  if (mostHeight > 0 && mpMessageView->Height() > mostHeight) {
    mpMessageView->SetSize(mpMessageView->Width() + 20, mostHeight);
  }
  const int32_t minimumTextWidth = std::max(mpMessageView->Width() + 12, 100);
  // The height limit has to be applied before this call, which centres by the text's height, and
  // the icon sums have to follow it, since it decides whether mpIconView is set.
  AddIconAndText(iconPath, kind, *row);
  const int32_t iconColumn = mpIconView ? kIconColumn : 0;
  const int32_t gap = mpIconView ? kIconGap : 0;
  // A text view 300 wide needs 312, and with an icon 64 + 2 * 8 + 312 = 392.
  const int32_t rowWidth = std::max(row->Width(), iconColumn + 2 * gap + minimumTextWidth);
  row->SetSize(rowWidth, row->Height());

  // This stands as the answer until Press replaces it, so a box closed in another way reports
  // "Cancel".
  mResult = TString(u"Cancel");
  mButtons = buttons;
  SetKeyHandler(&TMessageDialog::MessageDialogKeyHandler);
  const TPtr<THorizontalAligner> buttonRow = NewHorizontalAligner(kDialogMargin);
  int32_t total = 2 * kDialogMargin;
  for (const TString& button : buttons) {
    const int32_t width = std::max(TextWidthInRole(button, TFontRole::kStandard) + 20, 80);
    // The click handler runs after the constructor has returned, so it captures its own copy of
    // the caption and not the reference into the caller's list.
    const TString answer = button;
    mButtonViews.Append(AddTextButton(
        *buttonRow, TPoint{}, TSurfaceSize{width, kButtonHeight}, button,
        [this, answer] { Press(answer, 0, false); }, TButton::THandler()));
    total += width;
  }
  // The button row moves up into the row's bottom margin of 8, which is why one margin is taken
  // off. A row 80 high gives a content height of 110, with the buttons from 72 to 110.
  const TSurfaceSize content{std::max(iconColumn + gap + total, rowWidth),
                             row->Height() + kButtonRowHeight - kDialogMargin};
  const TSurfaceSize windowSize = SetupFrame(caption, content);
  // The buttons spread over the content view, which a long title may widen.
  buttonRow->SetPosition(0, row->Height() - kDialogMargin);
  buttonRow->SetSize(std::max(content.mWidth, ContentView()->Width()), kButtonRowHeight);
  ContentView()->AddChild(TPtr<TView>(row.Get()));
  ContentView()->AddChild(TPtr<TView>(buttonRow.Get()));
  SetupWindow(windowSize, false);
}

TMessageDialog::~TMessageDialog() = default;

void TMessageDialog::AddIconAndText(const TString& iconPath, TMessageKind kind, TView& row) {
  const TString path = IconPathFor(iconPath, kind);
  if (!path.IsEmpty()) {
    try {
      const TPtr<TBitmap> bitmap(new TBitmap(path));
      bitmap->Load();
      mpIconView = new TBitmapView(bitmap);
      mpIconView->SetSize(kIconColumn, kIconColumn);
    } catch (const TReadableException&) {
      // A null icon view tells the constructor to leave out the icon column and its gap.
      mpIconView = nullptr;
    }
  }
  if (!mpIconView) {
    row.AddChild(TPtr<TView>(mpMessageView.Get()));
    return;
  }
  row.AddChild(TPtr<TView>(mpIconView.Get()));
  const int32_t textHeight = mpMessageView->Height();
  if (textHeight >= kIconColumn) {
    row.AddChild(TPtr<TView>(mpMessageView.Get()));
    return;
  }
  // A short text stands centred against the icon.
  const TPtr<TColumnRack> column(new TColumnRack());
  column->SetMargin(0);
  column->SetSpacing(0, 0);
  // A text 18 high gets a spacer of (64 - 18) / 2 = 23 above it.
  AddSpacer(*column, TSurfaceSize{mpMessageView->Width(), (kIconColumn - textHeight) / 2});
  column->AddChild(TPtr<TView>(mpMessageView.Get()));
  row.AddChild(TPtr<TView>(column.Get()));
}

void TMessageDialog::Press(const TString& caption, int32_t released, bool repeat) {
  // Key releases and repeats end here without an answer, though the key handler still reports them
  // as handled.
  if (released || repeat) return;
  mResult = caption;
  RequestClose();
}

bool TMessageDialog::MessageDialogKeyHandler(TDialog& dialog, const TKeyboardKey& key,
                                             int32_t released, bool repeat) {
  auto& box = static_cast<TMessageDialog&>(dialog);
  const TPtr<TMessageDialog> keep(&box);
  if (TReadOnlyTextView* text = box.mpMessageView.Get()) {
    // The two Control letters are tested before the captions' first letters; otherwise Control+C
    // would press a "Cancel" button instead of copying.
    if (IsControlLetter(key, u'c')) {
      if (!released) {
        text->CopySelectedText();
        text->ClearTextSelection();
      }
      return true;
    }
    if (IsControlLetter(key, u'a')) {
      if (!released) text->SelectAllText();
      return true;
    }
  }
  const char16_t typed = ToLowerChar(key.CharCode());
  if (typed != 0) {
    // The first caption in button order wins: with "Save" and "Skip", an s answers "Save". Empty
    // captions are passed over because they have no first letter.
    for (const TString& caption : box.mButtons) {
      if (!caption.IsEmpty() && ToLowerChar(caption.CharAt(0)) == typed) {
        box.Press(caption, released, repeat);
        return true;
      }
    }
  }
  // The order of the captions matters. With two buttons the first takes Return and Space and the
  // second takes Escape; a single button takes all three.
  const int32_t count = box.mButtons.Count();
  const bool isReturnOrSpace =
      IsPlainOrControlKey(key, kKeyCodeReturn) || IsPlainOrControlKey(key, kKeyCodeSpace);
  if (count == 1 && (IsPlainOrControlKey(key, kKeyCodeEscape) || isReturnOrSpace)) {
    box.Press(box.mButtons[0], released, repeat);
    return true;
  }
  if (count == 2 && IsPlainOrControlKey(key, kKeyCodeEscape)) {
    box.Press(box.mButtons[1], released, repeat);
    return true;
  }
  if (count == 2 && isReturnOrSpace) {
    box.Press(box.mButtons[0], released, repeat);
    return true;
  }
  // With three or more buttons, Return, Space and Escape get their meaning from the default
  // handler.
  return DefaultKeyHandler(dialog, key, released, repeat);
}

TString ShowMessageDialog(TMessageKind kind, const TString& text, const TString& caption,
                          const TStringList& buttons, const TString& iconPath) {
  TPtr<TMessageDialog> dialog;
  try {
    dialog = new TMessageDialog(kind, text, caption, buttons, iconPath);
  } catch (const TReadableException&) {
    // The window could not be made (its failure is logged).
  }
  if (!dialog || !dialog->HasHandle()) {
    // No display to show it on: the text is not lost, and the answer is
    // the one of a closed box.
    WriteStringToStdout(caption.IsEmpty() ? text : caption + u": " + text);
    // A dialog object can exist without a window, and it is still closed before its pointer goes.
    if (dialog) CloseDialogWindow(*dialog);
    return TString(u"Cancel");
  }
  RunAndClose(*dialog);
  return dialog->Result();
}

// ---- string prompt

TGetStringDialog::TGetStringDialog(TWindow* parent, const TString& title,
                                   const TString& initialText, bool numeric)
    : TDialog(parent, kModalDialogKind, kCloseButtonOnly, true), mValue(initialText) {
  SetButtonHandlers([this] { OnOk(); }, u'o', [this] { Destroy(); }, u'c');
  // A text 100 wide gives the minimum of 200, one 300 wide gives 340, and one 600 wide stops at
  // 500.
  const int32_t width =
      std::clamp(TextWidthInRole(initialText, TFontRole::kStandard) + 40, 200, 500);
  const TSurfaceSize content{width, 64};
  const TSurfaceSize windowSize = SetupFrame(title, content);

  mpField = new TTextField(mValue, kBackgroundFramedBackPanel);
  mpField->SetPosition(kDialogMargin, kDialogMargin);
  mpField->SetSize(width - 2 * kDialogMargin, 18);
  mpField->SetNumeric(numeric);
  // The handler gets this pointer back as void* and casts it to TGetStringDialog, so exactly that
  // type must be passed here.
  mpField->SetKeyHandler(this, &TGetStringDialog::StringDialogKeyHandler);
  ContentView()->AddChild(TPtr<TView>(mpField.Get()));

  const TPtr<THorizontalAligner> buttonRow = NewHorizontalAligner(kDialogMargin);
  AddTextButton(
      *buttonRow, TPoint{}, TSurfaceSize{80, kButtonHeight}, TString(u"OK"), [this] { OnOk(); },
      TButton::THandler());
  // Cancel leaves mResult untouched; it is still empty, which is the answer for a cancelled
  // prompt.
  AddTextButton(
      *buttonRow, TPoint{}, TSurfaceSize{80, kButtonHeight}, TString(u"Cancel"),
      [this] { Destroy(); }, TButton::THandler());
  buttonRow->SetSize(ContentView()->Width(), kButtonRowHeight);
  buttonRow->SetPosition(0, ContentView()->Height() - kButtonRowHeight);
  ContentView()->AddChild(TPtr<TView>(buttonRow.Get()));

  SetupWindow(windowSize, false);
  mpField->BeginEditing();
  mpField->SelectAll();
}

TGetStringDialog::~TGetStringDialog() = default;

void TGetStringDialog::OnOk() {
  const TPtr<TGetStringDialog> keep(this);
  // The OK key reaches here only once the field no longer edits; a click
  // took the focus, which committed the edit.
  mpField->EndEditing();
  // Read only after EndEditing, which brings the typed text into mValue.
  mResult = mValue.Value();
  RequestClose();
}

bool TGetStringDialog::StringDialogKeyHandler(void* object, const TKeyboardKey& key,
                                              int32_t released, bool repeat) {
  auto* dialog = static_cast<TGetStringDialog*>(object);
  // Keys with a modifier are left to others. Plain Return and Escape count as handled on release
  // and repeat too, but act only on the first press.
  if (key.Modifiers() != kKeyModifierNone) return false;
  const TPtr<TGetStringDialog> keep(dialog);
  if (key.KeyCode() == kKeyCodeReturn) {
    if (!released && !repeat) {
      dialog->mpField->EndEditing();
      dialog->mResult = dialog->mValue.Value();
      dialog->RequestClose();
    }
    return true;
  }
  if (key.KeyCode() == kKeyCodeEscape) {
    if (!released && !repeat) {
      // The edit ends before the value is emptied; in the other order the commit could put the
      // typed text back.
      dialog->mpField->EndEditing();
      dialog->mValue = TString();
      dialog->mResult = TString();
      dialog->RequestClose();
    }
    return true;
  }
  return false;
}

TString ShowGetStringDialog(TWindow* parent, const TString& title, const TString& initialText,
                            bool numeric) {
  const TPtr<TGetStringDialog> dialog(new TGetStringDialog(parent, title, initialText, numeric));
  RunAndClose(*dialog);
  // A confirmed empty text and a cancelled prompt look the same to the caller.
  return dialog->Result();
}

}  // namespace velmora
