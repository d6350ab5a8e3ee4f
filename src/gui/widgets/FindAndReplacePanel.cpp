/*
 * Builds and runs the search-and-replace bar of a multi-line text field: one row of buttons and
 * two text fields that edit the owner's find and replace texts in place. Button clicks and field
 * keys end in calls on the owning field, which is held weakly, so nothing is searched once it is
 * gone. Keys arrive through two static callbacks that differ only in the field index they pass on.
 * A resize decides which parts of the row still fit. The search options live in the shared view
 * preferences, not in the panel.
 */
#include "gui/widgets/FindAndReplacePanel.h"

#include <initializer_list>

#include "foundation/product/ProductMacros.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/Button.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextField.h"
#include "gui/widgets/MultilineTextField.h"

namespace velmora {

namespace {

constexpr int32_t kPanelButtonHeight = 18;
constexpr int32_t kTextButtonWidth = 40;
constexpr int32_t kTextFieldWidth = 60;
// The two bitmap buttons, three text buttons, margins and six gaps.
constexpr int32_t kFixedWidth = 176;
// The close and options buttons with their margins and gaps, and the find
// field's "Next".
constexpr int32_t kNarrowFixedWidth = 92;

TString PanelText(const char16_t* text) { return ExpandProductMacros(TString(text)); }

TPtr<TBitmap> IconBitmap(const char16_t* path) {
  return TPtr<TBitmap>(LoadSkinBitmap<TRecolorableBitmap>(TString(path)));
}

// The toggling entry of one find option.
TPtr<TMenuEntry> OptionEntry(const char16_t* caption, TObservableBaseType<bool>& option) {
  // The two callbacks keep this plain address, so the option must outlive the menu entry;
  // ShowOptionsMenu passes members of the preferences instance.
  TObservableBaseType<bool>* value = &option;
  TPtr<TMenuEntry> entry(new TMenuEntry([value] { value->SetValue(!value->Value()); }));
  entry->SetCaption(PanelText(caption));
  entry->SetCheckedCallback([value] { return value->Value(); });
  return entry;
}

}  // namespace

// The field must not be null: its find and replace texts are taken below without a test. Later
// uses go through weak pointers and allow for its end.
TFindAndReplacePanel::TFindAndReplacePanel(TMultilineTextField* field) : mpField(field) {
  SetCursor(0);
  mpRack = new TRowRack();
  mpRack->SetBackgroundStyle(kBackgroundBlendedPanel);
  mpRack->SetMargin(4);
  mpRack->SetSpacing(2, 2);
  const TSurfaceSize iconSize{18, kPanelButtonHeight};
  // Weak, because the panel owns the rack and the buttons: a strong pointer in a button's callback
  // would close a ring of references and keep the panel alive for good.
  const TWeakPtr<TFindAndReplacePanel> self(this);
  mpCloseButton = AddBitmapButton(*mpRack, TPoint{0, 0}, iconSize, IconBitmap(u"Icons/Exit.bmp"),
                                  IconBitmap(u"Icons/Exit.bmp"),
                                  [self] {
                                    if (TFindAndReplacePanel* panel = self.Get()) panel->Close();
                                  },
                                  {});
  mpOptionsButton =
      AddBitmapButton(*mpRack, TPoint{0, 0}, iconSize, IconBitmap(u"Icons/ArrowDown.bmp"),
                      IconBitmap(u"Icons/ArrowDown.bmp"),
                      [self] {
                        if (TFindAndReplacePanel* panel = self.Get()) panel->ShowOptionsMenu();
                      },
                      {});
  const TWeakPtr<TMultilineTextField> owner(field);
  // Turns a member function of the owner into a click callback. The weak pointer is copied into
  // the callback, and the function's bool result is dropped.
  auto onField = [owner](bool (TMultilineTextField::*action)()) {
    return [owner, action] {
      if (TMultilineTextField* target = owner.Get()) (target->*action)();
    };
  };
  auto makeTextField = [&](TObservableBaseType<TString>& value, const char16_t* placeholder,
                           TTextField::TKeyHandler handler) {
    TPtr<TTextField> text(new TTextField(value, kBackgroundFramedBackPanel));
    text->SetLiveUpdate(true);
    // The static handlers get this pointer back as void* and cast it to TFindAndReplacePanel, so
    // nothing else may be passed as the context.
    text->SetKeyHandler(this, handler);
    text->SetPlaceholderText(PanelText(placeholder));
    text->SetSize(kTextFieldWidth, kPanelButtonHeight);
    mpRack->AddChild(text);
    return text;
  };
  const TSurfaceSize buttonSize{kTextButtonWidth, kPanelButtonHeight};
  mpFindField = makeTextField(field->FindText(), u"Find what", &OnFindFieldKey);
  mpFindNextButton = AddTextButton(*mpRack, TPoint{0, 0}, buttonSize, PanelText(u"Next"),
                                   onField(&TMultilineTextField::FindNext), {});
  mpReplaceField = makeTextField(field->ReplaceText(), u"Replace with", &OnReplaceFieldKey);
  mpReplaceNextButton = AddTextButton(*mpRack, TPoint{0, 0}, buttonSize, PanelText(u"Next"),
                                      onField(&TMultilineTextField::ReplaceAndFindNext), {});
  mpReplaceAllButton = AddTextButton(*mpRack, TPoint{0, 0}, buttonSize, PanelText(u"All"),
                                     [owner] {
                                       if (TMultilineTextField* target = owner.Get())
                                         target->ReplaceAll();
                                     },
                                     {});
  AddChild(mpRack);
  // OnResized uses the rack, both text fields and the text buttons without null tests, so the size
  // is set only after all of them exist.
  SetSize(mpRack->Width(), mpRack->Height());
}

TFindAndReplacePanel::~TFindAndReplacePanel() = default;

bool TFindAndReplacePanel::IsEditing() const {
  return mpFindField->IsEditing() || mpReplaceField->IsEditing();
}

void TFindAndReplacePanel::EditFindText() { mpFindField->BeginEditing(); }

void TFindAndReplacePanel::EditReplaceText() { mpReplaceField->BeginEditing(); }

void TFindAndReplacePanel::Close() {
  // Keeps the panel alive until the call returns, even if the field lets go of it while hiding it.
  const TPtr<TFindAndReplacePanel> keep(this);
  if (TMultilineTextField* field = mpField.Get()) field->HideFindAndReplacePanel();
}

void TFindAndReplacePanel::ShowOptionsMenu() {
  TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  if (!prefs) return;
  TMenuEntry::TEntries entries;
  entries.Append(OptionEntry(u"Case Sensitive", prefs->mFindAndReplaceCaseSensitive));
  entries.Append(OptionEntry(u"Match Whole Word", prefs->mFindAndReplaceMatchWholeWord));
  // The menu opens one pixel in from the button's left edge and 18 down, which is the button's
  // height, so it hangs from the lower edge.
  const TPoint button = mpOptionsButton->AbsoluteOrigin();
  const TPtr<TContextMenu> menu(
      new TContextMenu(this, TString(), entries, TPoint{button.mX + 1, button.mY + 18}, false));
}

// Shares what the fixed parts leave equally between the two text fields. At width 296 each gets
// (296 - 176) / 2 = 60, the smallest allowed; at 295 the share rounds down to 59 and the replace
// half of the row is hidden.
void TFindAndReplacePanel::OnResized() {
  const int32_t width = Width();
  const int32_t share = (width - kFixedWidth) / 2;
  if (share < kTextFieldWidth) {
    // In the narrow layout the find field takes the rest alone: 203 at width 295, 40 at width 132.
    // Below 132 it goes too, together with its button, and only the close and options buttons
    // stay.
    const bool findShown = width - kNarrowFixedWidth >= kTextButtonWidth;
    if (findShown) mpFindField->SetSize(width - kNarrowFixedWidth, kPanelButtonHeight);
    mpFindField->SetVisible(findShown);
    mpFindNextButton->SetVisible(findShown);
    mpReplaceField->SetVisible(false);
    mpReplaceNextButton->SetVisible(false);
    mpReplaceAllButton->SetVisible(false);
  } else {
    for (TView* view : std::initializer_list<TView*>{
             mpFindField.Get(), mpFindNextButton.Get(), mpReplaceField.Get(),
             mpReplaceNextButton.Get(), mpReplaceAllButton.Get()}) {
      view->SetVisible(true);
    }
    mpFindField->SetSize(share, kPanelButtonHeight);
    mpReplaceField->SetSize(share, kPanelButtonHeight);
  }
  // Comes last, when the children already have their new sizes and visibility.
  mpRack->SetSize(width, Height());
}

bool TFindAndReplacePanel::OnFindFieldKey(void* panel, const TKeyboardKey& key, int32_t released,
                                          bool /*repeat*/) {
  return static_cast<TFindAndReplacePanel*>(panel)->HandleFieldKey(0, key, released);
}

bool TFindAndReplacePanel::OnReplaceFieldKey(void* panel, const TKeyboardKey& key, int32_t released,
                                             bool /*repeat*/) {
  return static_cast<TFindAndReplacePanel*>(panel)->HandleFieldKey(1, key, released);
}

// Index 0 is the find field, 1 the replace field; it matters for Return only. A result of false
// means the key was none of the panel's.
bool TFindAndReplacePanel::HandleFieldKey(int32_t index, const TKeyboardKey& key,
                                          int32_t released) {
  const int32_t code = key.KeyCode();
  const int32_t modifiers = key.Modifiers();
  const bool plain = modifiers == kKeyModifierNone;
  // With two fields, Tab and Shift+Tab lead to the same place, so both are taken and the direction
  // is not looked at again.
  const bool tab = code == kKeyCodeTab && (plain || modifiers == kKeyModifierShift);
  if (!((code == kKeyCodeReturn && plain) || tab || (code == kKeyCodeEscape && plain))) {
    return false;
  }
  // The press acts; the matching release is claimed as well, but does nothing.
  if (released) return true;
  // The calls below can end in the owner hiding this panel, so it is held until the return.
  const TPtr<TFindAndReplacePanel> keep(this);
  TMultilineTextField* field = mpField.Get();
  if (code == kKeyCodeReturn) {
    if (field && index == 0) field->FindNext();
    if (field && index == 1) field->ReplaceAndFindNext();
  } else if (tab) {
    if (mpFindField->IsEditing()) {
      EditReplaceText();
    } else {
      EditFindText();
    }
  } else {
    Close();
  }
  return true;
}

}  // namespace velmora
