/*
 * Connects the keyboard to the current disk browser. One constant table pairs each command's
 * topic, name and default key with a plain function, stamped out from the templates below so that
 * every handler has the same signature. Registration walks the table in order, and handler lookup
 * uses TDiskBrowserCommand as the row index, so table and enum must stay in step. The handlers
 * look the browser up when the key arrives and keep no state of their own.
 */
#include "editors/browser/DiskBrowserKeyBindings.h"

#include "editors/browser/DiskBrowserView.h"
#include "foundation/system/SystemServices.h"
#include "gui/keybindings/KeyBindingRow.h"

namespace velmora {

namespace {

// The current browser's operation, on the key press only.
template <void (TDiskBrowserView::*Operation)()>
void OnBrowser(bool released, bool /*repeated*/) {
  // Asked anew on each press, so a binding never holds a pointer to a browser that may since have
  // closed. With no current browser the key does nothing.
  if (TDiskBrowserView* browser = TDiskBrowserView::Current(); browser && !released) {
    (browser->*Operation)();
  }
}

// The argument is a template parameter because a table row has no place for one: RecallPreset<0>
// and RecallPreset<1> are thus separate functions that a row can name.
template <void (TDiskBrowserView::*Operation)(int32_t), int32_t Argument>
void OnBrowserWith(bool released, bool /*repeated*/) {
  if (TDiskBrowserView* browser = TDiskBrowserView::Current(); browser && !released) {
    (browser->*Operation)(Argument);
  }
}

// Command is the number NavigateSelection switches on, not the TDiskBrowserCommand value. Home,
// for example, is kSelectFirstEntry (4) in the enum but passes 6 here.
template <int32_t Command>
void Navigate(bool released, bool repeated) {
  OnBrowserWith<&TDiskBrowserView::NavigateSelection, Command>(released, repeated);
}

// Counts from 0, while the names count from 1: "Recall Favorite 1" passes index 0.
template <int32_t Index>
void RecallPreset(bool released, bool repeated) {
  OnBrowserWith<&TDiskBrowserView::RecallFolderPreset, Index>(released, repeated);
}

template <int32_t Index>
void StorePreset(bool released, bool repeated) {
  OnBrowserWith<&TDiskBrowserView::StoreFolderPreset, Index>(released, repeated);
}

template <bool WithOptions>
void LoadSelected(bool released, bool /*repeated*/) {
  if (TDiskBrowserView* browser = TDiskBrowserView::Current(); browser && !released) {
    browser->LoadSelectedFiles(WithOptions);
  }
}

// Two rows, Tab and Shift+Tab, share this function, so DiskBrowserKeyHandler returns the same
// handler for both toggle commands.
void ToggleLists(bool released, bool repeated) {
  OnBrowser<&TDiskBrowserView::ToggleListFocus>(released, repeated);
}

constexpr int32_t kShift = kKeyModifierShift;
constexpr int32_t kControl = kKeyModifierControl;
// The digit keys 1 to 4 of the main block.
constexpr int32_t DigitCode(int32_t digit) { return 1 + digit; }

// Row 20's name ends in the file manager's name, added when the table runs.
constexpr const char16_t* kRevealPrefix = u"Show Selected File or Dir in ";

// Row order must equal the order of TDiskBrowserCommand. The last column is the auto-repeat flag,
// set only for the four rows that step by a line or a page.
const TKeyBindingRow kDiskBrowserKeys[] = {
    {u"Selection", u"Select Previous File", &Navigate<0>, kKeyCodeUp, 0, true},
    {u"Selection", u"Select Next File", &Navigate<1>, kKeyCodeDown, 0, true},
    {u"Selection", u"Collapse Folder", &Navigate<2>, kKeyCodeLeft, 0, false},
    {u"Selection", u"Expand Folder", &Navigate<3>, kKeyCodeRight, 0, false},
    {u"Selection", u"Select First Entry", &Navigate<6>, kKeyCodeHome, 0, false},
    {u"Selection", u"Select Last Entry", &Navigate<7>, kKeyCodeEnd, 0, false},
    {u"Selection", u"Select on Previous Page", &Navigate<4>, kKeyCodePrior, 0, true},
    {u"Selection", u"Select on Next Page", &Navigate<5>, kKeyCodeNext, 0, true},
    {u"Selection", u"Select All Files", &OnBrowser<&TDiskBrowserView::SelectAllFiles>,
     LetterKeyCode(u'A'), kControl, false},
    {u"Selection", u"Toggle Dir/File List", &ToggleLists, kKeyCodeTab, 0, false},
    {u"Selection", u"Toggle Dir/File List (2nd)", &ToggleLists, kKeyCodeTab, kShift, false},
    {u"Loading", u"Load Selected Files", &LoadSelected<false>, kKeyCodeReturn, 0, false},
    {u"Loading", u"Load Selected Files with Options", &LoadSelected<true>, kKeyCodeReturn, kShift,
     false},
    {u"Navigation", u"Select CurrentDir as Root",
     &OnBrowser<&TDiskBrowserView::SelectCurrentDirAsRoot>, kKeyCodeRight, kControl, false},
    {u"Navigation", u"Switch to Parent Root Directory",
     &OnBrowser<&TDiskBrowserView::SwitchToParentRoot>, kKeyCodeLeft, kControl, false},
    {u"Edit", u"Rescan Contents", &OnBrowser<&TDiskBrowserView::Rescan>, LetterKeyCode(u'U'),
     kControl, false},
    {u"Edit", u"Rename Selected File or Dir", &OnBrowser<&TDiskBrowserView::RenameSelected>,
     LetterKeyCode(u'R'), kControl, false},
    {u"Edit", u"Create a New Directory", &OnBrowser<&TDiskBrowserView::CreateNewDirectory>,
     LetterKeyCode(u'D'), kControl, false},
    {u"Edit", u"Delete the Selected File or Dir", &OnBrowser<&TDiskBrowserView::DeleteSelected>,
     kKeyCodeDelete, kControl, false},
    {u"Edit", kRevealPrefix, &OnBrowser<&TDiskBrowserView::RevealSelected>, LetterKeyCode(u'F'),
     kControl, false},
    {u"Favorites", u"Recall Favorite 1", &RecallPreset<0>, DigitCode(1), kControl, false},
    {u"Favorites", u"Recall Favorite 2", &RecallPreset<1>, DigitCode(2), kControl, false},
    {u"Favorites", u"Recall Favorite 3", &RecallPreset<2>, DigitCode(3), kControl, false},
    {u"Favorites", u"Recall Favorite 4", &RecallPreset<3>, DigitCode(4), kControl, false},
    {u"Favorites", u"Store Favorite 1", &StorePreset<0>, DigitCode(1), kShift | kControl, false},
    {u"Favorites", u"Store Favorite 2", &StorePreset<1>, DigitCode(2), kShift | kControl, false},
    {u"Favorites", u"Store Favorite 3", &StorePreset<2>, DigitCode(3), kShift | kControl, false},
    {u"Favorites", u"Store Favorite 4", &StorePreset<3>, DigitCode(4), kShift | kControl, false},
};
// Stops the build when a row or a command is added without its counterpart. It compares counts
// only, so two swapped rows still compile and would give each command the other's handler.
static_assert(sizeof(kDiskBrowserKeys) / sizeof(kDiskBrowserKeys[0]) == kDiskBrowserCommandCount);

}  // namespace

// The index is not range-checked: pass a real command, not kDiskBrowserCommandCount, which lies
// one past the last row.
TKeyBindingHandler::TFunction DiskBrowserKeyHandler(TDiskBrowserCommand command) {
  return kDiskBrowserKeys[command].mHandler;
}

void RegisterDiskBrowserKeyBindings(TKeyboardBindings& bindings, TKeyBindingScope browserClass) {
  const TString category(u"Disk Browser");
  bindings.AddCategory(category, browserClass);
  for (const TKeyBindingRow& row : kDiskBrowserKeys) {
    TString name(row.mName);
    // The table uses this same constant, so the test picks out that one row. The full name can't
    // be in the table because FileManagerName() is only known at run time.
    if (row.mName == kRevealPrefix) {
      name += FileManagerName();
    }
    bindings.AddBindingVA(category, TString(row.mTopic), name, row.mHandler,
                          TKeyboardKey(row.mKeyCode, row.mModifiers), row.mAutoRepeat);
  }
}

}  // namespace velmora
