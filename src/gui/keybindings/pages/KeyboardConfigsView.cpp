/*
 * Builds the keyboard preferences page and runs the cycle of selecting a binding, learning a key,
 * checking it and assigning it. The list reports a selection through UpdateSelection, which
 * remembers the binding and its category and copies the binding's key into mNewKey. The learn
 * field works on that same mNewKey, and CheckConflicts observes it to caption the conflict box.
 * Assign and clear write to the selected binding and then go through KeyChanged, so that menus,
 * rows and selection catch up. Load, save and reset are handed to application hooks, while the
 * option controls are tied straight to the preference values.
 */
#include "gui/keybindings/pages/KeyboardConfigsView.h"

#include "foundation/files/Directory.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/FileDialogs.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/Exceptions.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/keybindings/pages/KeyboardBindingListView.h"
#include "gui/keybindings/pages/KeyboardLearnField.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/skins/pages/ConfigsPageFactories.h"
#include "gui/views/AlignerRack.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/Button.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"

namespace velmora {

namespace {

constexpr int32_t kRowHeight = 18;
constexpr int32_t kPageWidth = 330;
constexpr int32_t kSmallButtonWidth = 40;
constexpr int32_t kPrintGap = 10;
// "Assign" needs more than 40 pixels in the skin's font; the learn field
// gives them up.
constexpr int32_t kAssignButtonWidth = 48;
constexpr int32_t kListInset = 3;
constexpr int32_t kListFrameHeight = 130;
constexpr int32_t kConflictBoxWidth = 268;
constexpr int32_t kConflictBoxHeight = 32;
constexpr int32_t kOptionLabelWidth = 140;
constexpr int32_t kModifierSwitchWidth = 220;
constexpr int32_t kSwitchIndent = 22;
constexpr int32_t kRateBoxWidth = 62;
constexpr int32_t kMinimumRate = 5;
constexpr int32_t kMaximumRate = 500;

const char16_t kNoConflicts[] = u"No conflicts";
const char16_t kAssignedTo[] = u"Already assigned to:\n%s";

// Stands for "no key": it clears a binding, and it resets the new key when nothing is selected.
TKeyboardKey EmptyKey() { return TKeyboardKey(kKeyCodeNone, kKeyModifierNone); }

TString Expanded(const char16_t* text) { return ExpandProductMacros(TString(text)); }

TStringList XmlFilter() {
  TStringList filters;
  filters.Append(TString(u"*.xml"));
  return filters;
}

TPtr<TView> NewLabel(const char16_t* text) { return TPtr<TView>(new TTextView(Expanded(text))); }

TPtr<TView> NewSpacer(int32_t width) {
  const TPtr<TView> spacer(new TView());
  spacer->SetSize(width, kRowHeight);
  return spacer;
}

// The label, 140 wide, before the view.
TPtr<TView> LabelledOption(const char16_t* label, const TPtr<TView>& view) {
  return TViewPair::WithLabel(Expanded(label), view, kOptionLabelWidth);
}

TPtr<TValueBox<int>> NewRateBox(TValue<int>& value) {
  // The box is bound to the preference itself, so an edit needs no later apply step. The range
  // keeps the rate between 5 and 500.
  TPtr<TValueBox<int>> box(new TValueBox<int>(value, TRange<int>{kMinimumRate, kMaximumRate}));
  box->SetSize(kRateBoxWidth, kRowHeight);
  return box;
}

// The label, the box and "ms".
TPtr<TView> RateRow(const char16_t* label, const TPtr<TValueBox<int>>& box) {
  return LabelledOption(label, TViewPair::WithTrailingLabel(box, TString(u"ms"), -1));
}

// The switch inside a captioned switch pair.
TPtr<TSwitchButton<bool>> SwitchOf(const TPtr<TView>& pair) {
  // The captioned pair arrives as a plain view, so its type is tested to reach the switch inside.
  // Any other view gives a null pointer.
  auto* captioned = dynamic_cast<TSwitchButtonViewPair<bool>*>(pair.Get());
  return captioned ? TPtr<TSwitchButton<bool>>(&captioned->Switch()) : TPtr<TSwitchButton<bool>>();
}

const TKeyboardBindings* Bindings() { return MainWindowKeyboardBindings(); }

// A text button of 40 x 18; pairs and the button row place it.
TPtr<TButton> NewPageButton(const char16_t* caption, const TButton::THandler& handler) {
  const TPtr<TButton> button(new TButton());
  button->SetSize(kSmallButtonWidth, kRowHeight);
  // A button held down must not run its handler repeatedly: the handlers open dialogs or change
  // bindings.
  button->SetAutoRepeat(false);
  button->SetCaption(Expanded(caption));
  button->SetClickedCallback(handler);
  return button;
}

// The category holding a binding: its nearest ancestor that is no list.
const TKeyboardCategory* CategoryOf(const TKeyBinding& binding) {
  return dynamic_cast<const TKeyboardCategory*>(binding.ParentSkippingLists());
}

void RebuildMenus() {
  // The application may leave the hook unset; the menus then stay as they are.
  if (const auto rebuild = KeyBindingsApplicationHooks().mpRebuildMenu) rebuild();
}

}  // namespace

TKeyboardConfigsView::TKeyboardConfigsView() {
  const TPtr<TRackView> page = NewConfigsPageSpacedColumnRack();
  mpGroups[0] = NewBindingsGroup();
  mpGroups[1] = NewGlobalOptionsGroup();
  mpGroups[2] = NewKeyRepeatGroup();
  mpGroups[3] = NewMouseGroup();
  // The array order is the order on the page from top to bottom, and the sizing below relies on
  // index 3 being the last group.
  for (const TPtr<TRackView>& group : mpGroups) page->AddChild(group);
  AddChild(page);
  TRackView& mouse = *mpGroups[3];
  // Read after the rack has placed the groups: the last one takes the height that is left. If it
  // starts at 380, it becomes 470 - 380 = 90 high.
  mouse.SetSize(mouse.Width(), kPageHeight - mouse.Position().mY);
  page->SetSize(page->Width(), kPageHeight);
  SetSize(page->Width(), kPageHeight);
  // Observing starts before the first selection is made, so the key which that selection puts into
  // mNewKey is checked like any later one.
  mNewKey.AddObserver(this, &TKeyboardConfigsView::CheckConflicts);
  // Index 0 shows all categories. This fills the tree for the first time and selects its first
  // row, so it has to come after the groups exist.
  SetCategoryMenuIndex(0);
}

TKeyboardConfigsView::~TKeyboardConfigsView() = default;

TPtr<TRecolorableBitmap> TKeyboardConfigsView::Icon() const {
  return LoadSkinBitmap<TRecolorableBitmap>(TString(u"Icons/PrefsKeyboard.bmp"));
}

// ---- the groups

TPtr<TRackView> TKeyboardConfigsView::NewBindingsGroup() {
  const TPtr<TRackView> group = NewConfigsPageColumnRack();
  AddSpacer(*group, TSurfaceSize{4, 4});

  const TKeyboardBindings* bindings = Bindings();
  // Printing means showing the bindings' XML file in a browser, which takes a style sheet. Without
  // one, or without bindings, the button is not made and mpPrintButton stays null.
  const bool printable = bindings && !bindings->Document().XmlStyleSheet().IsEmpty();
  const TPtr<TRackView> buttons(new TRowRack());
  buttons->SetMargin(0);
  buttons->SetSpacing(0, 0);
  mpLoadButton = NewPageButton(u"Load", [this] { OnLoadClicked(); });
  mpSaveButton = NewPageButton(u"Save", [this] { OnSaveClicked(); });
  mpResetButton = NewPageButton(u"Reset", [this] { OnResetClicked(); });
  for (const TPtr<TButton>& button : {mpLoadButton, mpSaveButton, mpResetButton}) {
    buttons->AddChild(button);
  }
  if (printable) {
    AddSpacer(*buttons, TSurfaceSize{kPrintGap, kRowHeight});
    mpPrintButton = NewPageButton(u"Print", [this] { OnPrintClicked(); });
    buttons->AddChild(mpPrintButton);
  }
  // The menu keeps no index of its own: it reads the place through CategoryMenuIndex and passes a
  // choice to SetCategoryMenuIndex.
  mpCategoryMenu = new TPopUpMenu(new TLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TKeyboardConfigsView::CategoryMenuIndex),
      TLinkedSetter<int>(this, &TKeyboardConfigsView::SetCategoryMenuIndex)));
  TStringList entries;
  // "All" takes entry 0, so each category sits one place further down than in the sorted names.
  // The index conversions below depend on this shift.
  entries.Append(Expanded(u"All"));
  if (bindings) entries.AppendList(SortedKeyBindingCategoryNames(*bindings));
  mpCategoryMenu->SetEntries(entries);
  mpCategoryMenu->SetSeparatorAfterFirst(true);
  // The menu gets what the buttons leave, so they must all be in the rack by now. Three buttons
  // take 120 and leave 210; with the gap and "Print" they take 170 and leave 160.
  mpCategoryMenu->SetSize(kPageWidth - buttons->Width(), kRowHeight);
  group->AddChild(TPtr<TView>(new TViewPair(mpCategoryMenu, buttons, 0)));

  mpListFrame = new TBackgroundView(kBackgroundFramedBackPanel);
  mpListFrame->SetSize(kPageWidth, kListFrameHeight);
  mpBindingList = new TKeyboardBindingListView(this);
  mpBindingList->ShowSearchField();
  mpBindingList->SetPosition(kListInset, kListInset);
  // Inset by 3 on each side, the list is 324 by 124 inside the frame of 330 by 130.
  mpBindingList->SetSize(kPageWidth - 2 * kListInset, kListFrameHeight - 2 * kListInset);
  mpListFrame->AddChild(mpBindingList);
  group->AddChild(mpListFrame);

  // The label beside the key, not above it: the row it saves lets the
  // right-side modifiers' texts stand on two rows.
  const TPtr<TView> currentLabel = NewLabel(u"Current assignment:");
  mpCurrentKeyText = new TTextView();
  // The text fills the space between the label and the button: a label 110 wide leaves 330 - 110 -
  // 40 = 180.
  mpCurrentKeyText->SetSize(kPageWidth - currentLabel->Width() - kSmallButtonWidth, kRowHeight);
  mpClearButton = NewPageButton(u"Clear", [this] { OnClearClicked(); });
  group->AddChild(TPtr<TView>(new TViewPair(
      currentLabel, TPtr<TView>(new TViewPair(mpCurrentKeyText, mpClearButton, 0)), 0)));

  group->AddChild(NewLabel(u"New assignment:"));
  // The field is given the page's own key object, so a learnt key reaches CheckConflicts through
  // the observer without further wiring.
  mpLearnField = new TKeyboardLearnField(mNewKey, mNewKeyText);
  mpLearnField->SetSize(kPageWidth - kAssignButtonWidth, kRowHeight);
  mpAssignButton = NewPageButton(u"Assign", [this] { OnAssignClicked(); });
  // Replaces the usual width of 40. The learn field was made narrower by the same 48, so the two
  // still fill 330.
  mpAssignButton->SetSize(kAssignButtonWidth, kRowHeight);
  group->AddChild(TPtr<TView>(new TViewPair(mpLearnField, mpAssignButton, 0)));
  // Lets the list start learning when a binding row is activated.
  mpBindingList->SetLearnField(mpLearnField);

  mpConflictBox = new TBackgroundView(kBackgroundBodyPanel);
  mpConflictBox->SetStyle(kBackgroundStrongCaption);
  mpConflictBox->SetSize(kConflictBoxWidth, kConflictBoxHeight);
  // The column widens its children; the box keeps its width in the middle.
  const TPtr<TAlignerRack> conflictRow(new THorizontalAligner(kAlignerCentred));
  conflictRow->SetMargins(0, 0, 0, 0);
  conflictRow->AddChild(mpConflictBox);
  group->AddChild(conflictRow);
  return group;
}

TPtr<TRackView> TKeyboardConfigsView::NewGlobalOptionsGroup() {
  const TPtr<TRackView> group = NewConfigsPageColumnRack();
  group->AddChild(NewConfigsPageCaption(Expanded(u"Global Keyboard Options")));
  TGraphPortPrefs* prefs = TGraphPortPrefs::Instance();
  // Without the preferences the group holds its caption alone and both switch pointers stay null,
  // so CapsLockSwitch() and RightModifiersSwitch() must not be called.
  if (!prefs) return group;
  const TPtr<TView> capsLock = NewCaptionedSwitch(
      prefs->mCapsLockKeyWorkaround, TString(u"Double Caps Lock workaround"),
      TString(u"Try enabling this option if your Caps Lock key requires two presses to work or "
              u"if it enters two Note Offs instead of one."));
  mpCapsLockSwitch = SwitchOf(capsLock);
  group->AddChild(capsLock);
  mpRightModifiersSwitch =
      new TSwitchButton<bool>(prefs->mUseRightSideModifiersAsMappableKeys, kSwitchSideBySide);
  mpRightModifiersSwitch->SetTexts(TString(u"Assignable keys"), TString(u"Modifiers only"));
  mpRightModifiersSwitch->SetSize(kModifierSwitchWidth, kRowHeight);
  mpRightModifiersSwitch->SetToolTip(Expanded(u"Set whether the right Control/Shift/Alt buttons "
                                              u"should be used as mappable keys or modifiers."));
  // Label and switch texts do not fit one row of 330 pixels: the label
  // stands above the switch.
  group->AddChild(NewLabel(u"Use right-side modifiers as"));
  group->AddChild(TPtr<TView>(new TViewPair(NewSpacer(kSwitchIndent), mpRightModifiersSwitch, 0)));
  return group;
}

TPtr<TRackView> TKeyboardConfigsView::NewKeyRepeatGroup() {
  const TPtr<TRackView> group = NewConfigsPageColumnRack();
  group->AddChild(NewConfigsPageCaption(Expanded(u"Keyboard Repeat Rate")));
  TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  // As above, the box is missing without the preferences, and KeyRepeatBox() has nothing to
  // return.
  if (!prefs) return group;
  mpKeyRepeatBox = NewRateBox(prefs->mKeyboardRepeatRate);
  group->AddChild(RateRow(u"Repeat rate", mpKeyRepeatBox));
  return group;
}

TPtr<TRackView> TKeyboardConfigsView::NewMouseGroup() {
  const TPtr<TRackView> group = NewConfigsPageColumnRack();
  group->AddChild(NewConfigsPageCaption(Expanded(u"Mouse Wheel / Click Repeat Rates")));
  // The wheel switch and the click rates come from two preference objects, tested separately: one
  // part can appear without the other.
  if (TGraphPortPrefs* graphics = TGraphPortPrefs::Instance()) {
    const TPtr<TView> wheel = NewCaptionedSwitch(
        graphics->mApplyMouseWheelAcceleration, TString(u"Enable mouse wheel acceleration"),
        TString(u"Enable this option to handle mouse wheel operations more sensitively."));
    mpWheelAccelerationSwitch = SwitchOf(wheel);
    group->AddChild(wheel);
  }
  if (TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance()) {
    mpLeftClickRepeatBox = NewRateBox(prefs->mLeftMouseButtonRepeatRate);
    group->AddChild(RateRow(u"Left click repeat rate", mpLeftClickRepeatBox));
    mpRightClickRepeatBox = NewRateBox(prefs->mRightMouseButtonRepeatRate);
    group->AddChild(RateRow(u"Right click repeat rate", mpRightClickRepeatBox));
  }
  return group;
}

// ---- category and selection

int TKeyboardConfigsView::CategoryMenuIndex() const {
  // Returns the index kept by RefreshCategoryMenuIndex, so the menu can ask often without the
  // names being sorted each time.
  return Bindings() ? mCategoryMenuIndex : -1;
}

void TKeyboardConfigsView::RefreshCategoryMenuIndex() {
  const TKeyboardBindings* bindings = Bindings();
  if (!bindings || mShownCategory.IsEmpty()) {
    mCategoryMenuIndex = 0;
    return;
  }
  // The category is remembered by name because its place can move. With the names Global, Mixer,
  // Pattern, "Mixer" has index 1 and menu place 2; once "Disk" is sorted in before it, the place
  // becomes 3.
  const int index = SortedKeyBindingCategoryNames(*bindings).IndexOf(mShownCategory);
  // A missing name must stay -1: adding one to it would give 0, which means "All".
  mCategoryMenuIndex = index < 0 ? -1 : index + 1;
}

void TKeyboardConfigsView::SetCategoryMenuIndex(int index) {
  // A negative index counts as "All" too.
  if (index <= 0) {
    mShownCategory.Clear();
    if (mpBindingList) mpBindingList->ShowAllCategories();
  } else if (const TKeyboardBindings* bindings = Bindings()) {
    const TStringList names = SortedKeyBindingCategoryNames(*bindings);
    // Menu index 3 stands for names[2]. An index past the last name changes neither the remembered
    // category nor the list.
    if (index - 1 < names.Count()) {
      // Set before the list is told, because its rebuild calls back into UpdateSelection, which
      // works out the menu's place from this name.
      mShownCategory = names[index - 1];
      if (mpBindingList) mpBindingList->ShowCategory(index - 1);
    }
  }
  // The list returns early when it already shows what is asked for, and then doesn't report back,
  // so the refresh is made here as well.
  UpdateSelection();
}

void TKeyboardConfigsView::UpdateSelection() {
  // Every rebuild of the tree ends here, so the menu's place follows the
  // names without a list made at each poll.
  RefreshCategoryMenuIndex();
  if (!mpBindingList) return;
  // Both are stored before mNewKey is assigned below, since that can trigger CheckConflicts, which
  // reads them. They are weak pointers, so each handler fetches them anew and tests for null.
  mSelectedBinding = mpBindingList->SelectedBinding();
  mSelectedCategory = mpBindingList->SelectedCategory();
  if (const TKeyBinding* binding = mSelectedBinding.Get()) {
    // The new key starts out as the binding's present one, so pressing "Assign" without learning a
    // key keeps it.
    mNewKey.Assign(binding->mKey);
    if (mpCurrentKeyText) mpCurrentKeyText->SetText(binding->mKey.DisplayText(true));
  } else {
    mNewKey.Assign(EmptyKey());
    if (mpCurrentKeyText) mpCurrentKeyText->SetText(TString());
  }
}

// ---- conflicts

TString TKeyboardConfigsView::ConflictText() const {
  const TKeyBinding* binding = mSelectedBinding.Get();
  const TKeyboardCategory* category = mSelectedCategory.Get();
  const TKeyboardBindings* bindings = Bindings();
  if (!binding || !category || !bindings) return TString();
  // The first reason found is the one shown: another binding, then note input, then the system's
  // keys, then the selection keys. Only the first of these can be resolved by assigning;
  // OnAssignClicked refuses the other three.
  if (const TKeyBinding* other =
          bindings->FindConflict(binding, category->mIdentifier.Value(), mNewKey)) {
    const TKeyboardCategory* holder = CategoryOf(*other);
    // The parts are joined by colons: category "Global", topic "Transport" and binding "Play" give
    // "Global:Transport:Play". Without a topic it is "Global:Play" and a full stop.
    const TString prefix = holder ? holder->mIdentifier.Value() + TString(u":") : TString();
    if (!other->mTopic.Value().IsEmpty()) {
      return TString::Format(TString(kAssignedTo), prefix + other->mTopic.Value() + TString(u":") +
                                                       other->mBinding.Value());
    }
    return TString::Format(TString(u"Already assigned to:\n%s."),
                           prefix + other->mBinding.Value());
  }
  // Piano keys are taken only while note input is enabled. Among them, a digit outside the numeric
  // keypad is reported as pattern input, the rest as the keyboard piano.
  if (mNewKey.IsPianoKey() && bindings->IsNoteInputEnabled()) {
    return Expanded(mNewKey.IsDigitKey() && !mNewKey.IsNumpadKey()
                        ? u"Already assigned to:\n'Pattern Input'"
                        : u"Already assigned to:\n'Computer Keyboard Piano'");
  }
  if (mNewKey.IsReservedKey()) return Expanded(u"Key is not assignable. It's used by the OS.");
  if (mNewKey.IsSelectionKey()) {
    return Expanded(u"Key is not assignable.\nIt's globally used for selections.");
  }
  return Expanded(kNoConflicts);
}

void TKeyboardConfigsView::CheckConflicts(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange || !mpConflictBox) return;
  // Without a selected binding there is nothing to compare the key with, and the caption stays as
  // it is.
  if (!mSelectedBinding.Get() || !mSelectedCategory.Get()) return;
  mpConflictBox->SetCaption(ConflictText());
}

// ---- assign and clear

void TKeyboardConfigsView::KeyChanged() {
  RebuildMenus();
  // Repainting is enough: the list reads each key from its binding when it draws the row, so the
  // tree needn't be rebuilt and the selection is kept.
  mpBindingList->Invalidate();
  UpdateSelection();
}

void TKeyboardConfigsView::OnAssignClicked() {
  TKeyBinding* binding = mSelectedBinding.Get();
  const TKeyboardCategory* category = mSelectedCategory.Get();
  const TKeyboardBindings* bindings = Bindings();
  if (!binding || !category || !bindings) return;
  // These are the conflicts that can't be solved by taking the key from another binding. The tests
  // must match those in ConflictText, whose text in the conflict box is quoted as the reason.
  if ((bindings->IsNoteInputEnabled() && mNewKey.IsPianoKey()) || mNewKey.IsReservedKey() ||
      mNewKey.IsSelectionKey()) {
    ShowMessage(TString::Format(
                    TString(u"Failed to assign because of the following conflict:\n%s"),
                    mpConflictBox->Caption()),
                kWarningMessage);
    return;
  }
  const TString scope = category->mIdentifier.Value();
  // Each pass takes the key from one other binding, without asking the user, and searches again:
  // two holders mean two passes. The loop ends because a binding with an emptied key no longer
  // matches.
  while (TKeyBinding* other = bindings->FindConflict(binding, scope, mNewKey)) {
    other->SetKey(EmptyKey());
    mpConflictBox->SetCaption(Expanded(kNoConflicts));
  }
  // The learnt character goes too: SetKey compares code and modifiers only.
  binding->mKey.Assign(mNewKey);
  KeyChanged();
}

void TKeyboardConfigsView::OnClearClicked() {
  TKeyBinding* binding = mSelectedBinding.Get();
  if (!binding) return;
  // Clearing needs only the binding; unlike assigning, it makes no search for conflicts and so
  // does without the category.
  binding->SetKey(EmptyKey());
  KeyChanged();
  // After the check of the emptied new key: nothing is left to check.
  mpConflictBox->SetCaption(TString());
}

// ---- the bindings as a whole

void TKeyboardConfigsView::OnLoadClicked() {
  const TString path = OpenFileDialog(XmlFilter(), TDirectory::UserHome(),
                                      Expanded(u"Import key bindings"));
  // An empty path means that no file was chosen, and the bindings stay untouched.
  if (path.IsEmpty()) return;
  if (const auto import = KeyBindingsApplicationHooks().mpImportKeyBindings) import(path);
  // The list also rebuilds on the application's notification, but that hook is optional. This call
  // makes sure the tree and the selection leave the replaced bindings in either case.
  mpBindingList->RebuildTree();
}

void TKeyboardConfigsView::OnSaveClicked() {
  const TString path = SaveFileDialog(XmlFilter(), TDirectory::UserHome(), TString(u"KeyBindings"),
                                      Expanded(u"Save current key bindings"));
  if (path.IsEmpty()) return;
  // The application does the writing, and without its hook nothing is saved. Exporting leaves the
  // bindings alone, so no refresh follows.
  if (const auto exportTo = KeyBindingsApplicationHooks().mpExportKeyBindings) exportTo(path);
}

void TKeyboardConfigsView::OnResetClicked() {
  // Only the answer 1 goes on to the reset; any other result leaves the bindings as they are.
  if (AskYesNo(Expanded(u"Are you sure that you want to reset all key bindings?"),
               Expanded(u"Confirm Reset Key Bindings")) != 1) {
    return;
  }
  if (const auto reset = KeyBindingsApplicationHooks().mpRestoreDefaultKeyBindings) reset();
  // As after an import, the tree is read again without relying on a notification.
  mpBindingList->RebuildTree();
}

void TKeyboardConfigsView::OnPrintClicked() {
  const TKeyboardBindings* bindings = Bindings();
  if (!bindings) return;
  const TString path = TKeyboardBindings::FilePath();
  try {
    // The browser reads the file from disk, so the present bindings are written first, to the
    // registry's own path and not to one the user picks.
    bindings->Document().SaveToFile(path);
    if (!OpenUrl(path)) {
      // Thrown only to reach the handler below, so a browser that doesn't open is reported in the
      // same way as a readable exception from saving. Exceptions of other types pass through.
      throw TReadableException(
          TString::Format(TString(u"Failed to open '%s' in the web browser."), path));
    }
  } catch (const TReadableException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
  }
}

}  // namespace velmora
