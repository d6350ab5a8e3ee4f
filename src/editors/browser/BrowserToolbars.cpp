/*
 * Builds the disk browser's toolbars: a column of location buttons, a row of switches, a row of
 * numbered folder presets and an address bar. Clicks and typed paths go straight to the browser or
 * the directory tree, reached through pointers that are tested for null before use. What is shown
 * comes back by different routes: the location column lists the locations anew on each rebuild,
 * the switches read through linked getters, the preset buttons are refreshed by UpdateButtons, and
 * the address bar follows the tree's selection callback. Handlers that still need their view after
 * calling the browser or tree hold a counted reference to it for the duration.
 */
#include "editors/browser/BrowserToolbars.h"

#include <algorithm>

#include "editors/browser/DirectoryListView.h"
#include "editors/browser/DiskBrowserView.h"
#include "foundation/files/Directory.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/ValueText.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextField.h"
#include "gui/widgets/SwitchButton.h"

namespace velmora {

namespace {

constexpr int32_t kLeastDrivesLength = 44;
// Height taken off the column for both arrows before the buttons are counted. The arrows
// themselves are placed by kArrowHeight, so the two constants have to change together.
constexpr int32_t kArrowsLength = 26;

// A skin icon keyed on black, null when its file is missing.
TPtr<TBitmap> ToolbarIcon(const TString& path) {
  return TPtr<TBitmap>(LoadKeyedSkinIcon(path).Get());
}

// Normal and pressed from one file, each its own bitmap.
void SetIconPair(TButtonField& field, int32_t index, const TString& path) {
  field.SetButtonBitmaps(index, ToolbarIcon(path), ToolbarIcon(path), true);
}

// Both states load the same file, so a pressed arrow has no picture of its own.
TPtr<TButton> NewArrowButton(const char16_t* path) {
  TPtr<TButton> button(new TButton());
  button->SetBitmaps(ToolbarIcon(TString(path)), ToolbarIcon(TString(path)), true);
  button->SetSize(TDrivesToolbarView::kButtonLength, TDrivesToolbarView::kArrowHeight);
  button->SetAutoRepeat(true);
  return button;
}

}  // namespace

// ---- locations

TDrivesToolbarView::TDrivesToolbarView(TDiskBrowserView* browser) : mBrowser(browser) {
  // Both arrows have to exist before the SetSize below, because RebuildButtons uses them without a
  // null test.
  mpUpButton = NewArrowButton(u"Icons/ArrowUp.bmp");
  mpUpButton->SetClickedCallback([this] { ScrollUp(); });
  mpDownButton = NewArrowButton(u"Icons/ArrowDown.bmp");
  mpDownButton->SetClickedCallback([this] { ScrollDown(); });
  AddChild(mpUpButton);
  AddChild(mpDownButton);
  // Builds the buttons.
  SetSize(kButtonLength, kLeastDrivesLength);
}

TDrivesToolbarView::~TDrivesToolbarView() = default;

// The order is a contract: Home is at 0, then the two optional libraries, then the drives.
// RebuildButtons picks icons and SwitchTo picks targets by these positions. Drives therefore start
// at 1, 2 or 3, depending on how many libraries are set.
TStringList TDrivesToolbarView::CurrentLocations() const {
  TStringList locations;
  locations.Append(u"Home");
  const TDiskBrowserView* browser = mBrowser.Get();
  if (browser && !browser->UserLibraryDirectory().IsEmpty()) locations.Append(u"User Library");
  if (browser && !browser->LibraryDirectory().IsEmpty()) locations.Append(u"Bundled Content");
  for (const TDirectory& drive : ListLogicalDrives()) {
    // The root alone would lose its only character to the cut.
    TString text = drive.Path();
    // A drive at "/mnt/" is listed as "/mnt". This text is the button's caption and also the path
    // that SwitchTo opens.
    if (text.Length() > 1 && text.EndsWith(u"/")) text = text.SubString(0, text.Length() - 1);
    locations.Append(text);
  }
  return locations;
}

// At this height RebuildButtons fits one button per location and needs no arrows.
int32_t TDrivesToolbarView::PreferredLength() const {
  return std::max(kLeastDrivesLength, kButtonLength * CurrentLocations().Count());
}

// Replaces the whole button field, on scrolling as well as on a new size. A view without area ends
// up with an empty location list, so SwitchTo turns down every index until the next full rebuild.
void TDrivesToolbarView::RebuildButtons() {
  mLocations = TStringList();
  if (Width() <= 0 || Height() <= 0) return;
  mLocations = CurrentLocations();
  if (mpButtonField) {
    RemoveChild(mpButtonField.Get());
    mpButtonField.Reset();
  }
  const int32_t count = mLocations.Count();
  const int32_t length = Height();
  // The first count assumes no arrows; if it falls short, the count is repeated with their height
  // removed. Supposing a kButtonLength of 20, a height of 100 and 7 locations: 100 / 20 gives 5,
  // fewer than 7, so the column scrolls and (100 - 26) / 20 leaves 3 buttons.
  int32_t shown = std::min(count, length / kButtonLength);
  mScrolling = shown < count;
  if (mScrolling) {
    // A column no taller than the arrows gets zero buttons, which keeps the division from ever
    // seeing a negative length.
    shown = length <= kArrowsLength ? 0 : std::min(count, (length - kArrowsLength) / kButtonLength);
  }
  mpButtonField = new TButtonField(shown, true);
  mpButtonField->SetSize(kButtonLength, kButtonLength * shown);
  // The field counts from its own first button, so the scroll offset is added at click time.
  // Reading it through this, not as a copy, also picks up the correction of mFirstShown further
  // down.
  mpButtonField->SetClickHandler([this](int32_t index) { SwitchTo(mFirstShown + index); });
  mpUpButton->SetVisible(mScrolling);
  mpDownButton->SetVisible(mScrolling);
  if (mScrolling) {
    mpUpButton->SetPosition(0, 0);
    mpButtonField->SetPosition(0, kArrowHeight);
    mpDownButton->SetPosition(0, kButtonLength * shown + kArrowHeight);
  } else {
    mpButtonField->SetPosition(0, 0);
  }
  // The list may have shrunk or the view grown since the last rebuild. With 3 shown from 4 on, 7
  // locations just fit; if one disappears, 4 + 3 exceeds 6 and the column returns to the top. This
  // keeps k below inside mLocations.
  if (mFirstShown + shown > count) mFirstShown = 0;
  const bool hasUserLibrary = mLocations.Contains(TString(u"User Library"));
  const bool hasLibrary = mLocations.Contains(TString(u"Bundled Content"));
  // The bundled content moves up to position 1 when there is no user library.
  const int32_t libraryIndex = hasUserLibrary ? 2 : 1;
  for (int32_t i = 0; i < shown; ++i) {
    const int32_t k = mFirstShown + i;
    if (k == 0) {
      SetIconPair(*mpButtonField, i, TString(u"Icons/Browser_Home.bmp"));
      mpButtonField->SetButtonToolTip(i, ExpandProductMacros(u"Switch to your home directory."));
    } else if (hasUserLibrary && k == 1) {
      SetIconPair(*mpButtonField, i, TString(u"Icons/Browser_UserLibrary.bmp"));
      mpButtonField->SetButtonToolTip(
          i, ExpandProductMacros(u"Switch to your user library directory."));
    } else if (hasLibrary && k == libraryIndex) {
      SetIconPair(*mpButtonField, i, TString(u"Icons/Browser_Library.bmp"));
      mpButtonField->SetButtonToolTip(
          i, ExpandProductMacros(u"Switch to $MProductString's bundled content directory."));
    } else {
      mpButtonField->SetButtonCaption(i, mLocations[k]);
      mpButtonField->SetButtonToolTip(
          i, ExpandProductMacros(TString::Format(u"Switch to drive '%s'.", mLocations[k])));
    }
  }
  AddChild(mpButtonField);
}

void TDrivesToolbarView::SwitchTo(int32_t index) {
  TDiskBrowserView* browser = mBrowser.Get();
  if (!browser || index < 0 || index >= mLocations.Count()) return;
  // Keeps this view, and the list that location refers into, alive while the browser reacts.
  const TPtr<TDrivesToolbarView> keep(this);
  const TString& location = mLocations[index];
  if (index == 0) {
    browser->BrowseTo(TDirectory::UserHome());
  } else if (location == u"User Library" && index == 1) {
    browser->BrowseTo(browser->UserLibraryDirectory());
  } else if (location == u"Bundled Content" && index <= 2) {
    // Position 1 or 2, depending on whether a user library precedes it.
    browser->BrowseTo(browser->LibraryDirectory());
  } else {
    browser->BrowseTo(TDirectory(location));
  }
}

void TDrivesToolbarView::ScrollUp() {
  if (!mScrolling || mFirstShown <= 0) return;
  --mFirstShown;
  RebuildButtons();
}

// Stops once the last location is in the bottom button: with 7 locations and 3 shown, the highest
// first index is 4.
void TDrivesToolbarView::ScrollDown() {
  const int32_t shown = mpButtonField ? mpButtonField->ButtonCount() : 0;
  if (!mScrolling || mFirstShown >= mLocations.Count() - shown) return;
  ++mFirstShown;
  RebuildButtons();
}

// Returns true even when the column has nothing to scroll; the same holds for the downward wheel.
bool TDrivesToolbarView::OnMouseWheelUp(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  ScrollUp();
  return true;
}

bool TDrivesToolbarView::OnMouseWheelDown(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  ScrollDown();
  return true;
}

// ---- file-list switches

namespace {

// A toolbar that outlives its browser shows its switches off and ignores
// them.
bool SearchShown(TFileListToolbarView* bar) {
  const TDiskBrowserView* browser = bar->Browser();
  return browser && browser->ShowSearchField();
}
void SwitchSearch(TFileListToolbarView* bar, const bool& on) {
  TDiskBrowserView* browser = bar->Browser();
  if (!browser) return;
  if (on) {
    browser->OpenSearchField();
  } else {
    browser->CloseSearchField();
  }
}
bool PrehearOn(TFileListToolbarView* bar) {
  const TDiskBrowserView* browser = bar->Browser();
  return browser && browser->PrehearEnabled();
}
void SwitchPrehear(TFileListToolbarView* bar, const bool& on) {
  if (TDiskBrowserView* browser = bar->Browser()) browser->SetPrehearEnabled(on);
}
bool AllFilesShown(TFileListToolbarView* bar) {
  const TDiskBrowserView* browser = bar->Browser();
  return browser && browser->ShowAllFiles();
}
void SwitchAllFiles(TFileListToolbarView* bar, const bool& on) {
  if (TDiskBrowserView* browser = bar->Browser()) browser->ChangeShowAllFiles(on);
}

// One switch of the row. The functions take the toolbar as an argument instead of capturing it, so
// a single constant table serves every toolbar instance.
struct TFileListSwitch {
  const char16_t* mpBitmap;
  const char16_t* mpPressedBitmap;
  const char16_t* mpToolTip;
  bool (*mpGetter)(TFileListToolbarView* bar);
  void (*mpSetter)(TFileListToolbarView* bar, const bool& on);
};

// Buttons are added in this order. A further switch needs just a row here with its getter and
// setter, since the constructor derives the buttons and the width from the table.
const TFileListSwitch kFileListSwitches[] = {
    {u"Icons/Browser_Search.bmp", u"Icons/Browser_Search.bmp", u"Show/hide the search field.",
     &SearchShown, &SwitchSearch},
    {u"Icons/Browser_PrehearOn.bmp", u"Icons/Browser_PrehearOff.bmp",
     u"Enable this option to preview samples when selecting them.", &PrehearOn, &SwitchPrehear},
    {u"Icons/Browser_ShowAllFiles.bmp", u"Icons/Browser_ShowAllFiles.bmp",
     u"Shows all files when enabled.", &AllFilesShown, &SwitchAllFiles},
};

}  // namespace

TFileListToolbarView::TFileListToolbarView(TDiskBrowserView* browser)
    : mpRack(new TRowRack()), mBrowser(browser) {
  mpRack->SetMargin(0);
  mpRack->SetSpacing(0, 0);
  for (const TFileListSwitch& entry : kFileListSwitches) {
    // The toolbar owns the links and polls them while shown.
    auto* value = new TLinkedViewValue<bool>(this, TLinkedGetter<bool>(this, entry.mpGetter),
                                             TLinkedSetter<bool>(this, entry.mpSetter));
    const TPtr<TSwitchButton<bool>> button(new TSwitchButton<bool>(*value, kSwitchIconRounded));
    button->SetSize(kSwitchSize, kSwitchSize);
    button->SetIcons(ToolbarIcon(TString(entry.mpPressedBitmap)),
                     ToolbarIcon(TString(entry.mpBitmap)), true);
    button->SetToolTip(ExpandProductMacros(TString(entry.mpToolTip)));
    mpRack->AddChild(button);
    mWidth += kSwitchSize;
  }
  AddChild(mpRack);
  SetSize(mWidth, kSwitchSize);
}

TFileListToolbarView::~TFileListToolbarView() = default;

void TFileListToolbarView::OnResized() { mpRack->SetSize(Width(), Height()); }

// ---- folder presets

TFolderPresetsToolbarView::TFolderPresetsToolbarView(TDiskBrowserView* browser,
                                                     TPresetList* presets,
                                                     const TString& activeStem,
                                                     const TString& inactiveStem)
    : TButtonField(presets ? presets->NodeCount() : 0, true),
      mBrowser(browser),
      mPresets(presets),
      mActiveStem(activeStem),
      mInactiveStem(inactiveStem) {
  // One remembered path per button, needed before UpdateButtons below, which compares and writes
  // them by index.
  for (int32_t i = 0; i < ButtonCount(); ++i) mBitmapPaths.Append(TString());
  SetClickHandler([this](int32_t index) {
    if (TDiskBrowserView* view = mBrowser.Get()) view->RecallFolderPreset(index);
  });
  SetRightClickHandler([this](int32_t index) {
    // The view is used again after the browser call, so it must survive it. Storing can turn an
    // unused slot into a stored one, hence the refresh of icon and tip.
    const TPtr<TFolderPresetsToolbarView> keep(this);
    if (TDiskBrowserView* view = mBrowser.Get()) view->StoreFolderPreset(index);
    UpdateButtons();
  });
  UpdateButtons();
}

TFolderPresetsToolbarView::~TFolderPresetsToolbarView() = default;

// The number of buttons stays as constructed. A longer list shows its first presets, a shorter one
// leaves the surplus buttons untouched, and null changes nothing on screen.
void TFolderPresetsToolbarView::SetPresets(TPresetList* presets) {
  mPresets = presets;
  UpdateButtons();
}

void TFolderPresetsToolbarView::UpdateButtons() {
  const TPresetList* presets = mPresets.Get();
  if (!presets) return;
  for (int32_t i = 0; i < ButtonCount() && i < presets->NodeCount(); ++i) {
    const TNodeListPreset* preset = presets->At(i);
    const bool stored = preset->Tree() != nullptr;
    // File numbers start at 1: button 0 with a stored tree uses the active stem followed by
    // "1.bmp".
    const TString path = (stored ? mActiveStem : mInactiveStem) + IntToString(i + 1) + u".bmp";
    // Bitmaps are loaded again only when the path differs, as when a slot goes from unused to
    // stored. The tip is set every time, because a new preset can change it while the icon stays.
    if (path != mBitmapPaths[i]) {
      mBitmapPaths[i] = path;
      SetIconPair(*this, i, path);
    }
    TString tip;
    if (!stored) {
      tip = ExpandProductMacros(
          u"No preset stored.\nStore a preset with a right mouse button click.");
    } else if (!preset->SelectedNodeName().IsEmpty()) {
      tip = preset->SelectedNodeName();
    } else {
      tip = preset->Tree()->Name();
    }
    SetButtonToolTip(i, tip);
  }
}

// ---- address bar

TDirectoryListAddressBarView::TDirectoryListAddressBarView(TDirectoryListView* tree)
    : mTree(tree) {
  // The field edits mShownPath itself: OnEditStateChanged reads the typed text from it, and
  // assigning to it changes what is shown.
  mpTextField = new TTextField(mShownPath, kBackgroundBodyCaption);
  mpTextField->SetEditStateCallback(
      TTextField::TEditStateCallback(this, &TDirectoryListAddressBarView::OnEditStateChanged));
  AddChild(mpTextField);
  SetSize(80, 18);
  if (tree) {
    // The tree keeps this callback and may outlive the bar, so it gets a weak pointer and does
    // nothing once the bar is gone.
    const TWeakPtr<TDirectoryListAddressBarView> self(this);
    tree->AddDirectorySelectedCallback([self](const TDirectory& folder) {
      if (TDirectoryListAddressBarView* bar = self.Get()) bar->mShownPath = folder.Path();
    });
    mShownPath = tree->SelectedDirectory().Path();
  }
}

TDirectoryListAddressBarView::~TDirectoryListAddressBarView() = default;

void TDirectoryListAddressBarView::OnResized() { mpTextField->SetSize(Width(), Height()); }

// Acts when editing has ended, not when it begins. An existing folder is handed to the tree as a
// preset without a stored tree; if the folder is empty or missing, or the rebuild fails, the bar
// returns to the tree's selected directory and an error is shown.
void TDirectoryListAddressBarView::OnEditStateChanged() {
  TDirectoryListView* tree = mTree.Get();
  if (mpTextField->IsEditing() || !tree) return;
  const TPtr<TDirectoryListAddressBarView> keep(this);
  TString typed = mShownPath.Value();
  // A path typed as "Samples\Drums" is looked up as "Samples/Drums".
  typed.ReplaceChar(u'\\', u'/');
  const TDirectory folder(typed);
  if (!folder.IsEmpty() && folder.Exists()) {
    const TPtr<TNodeListPreset> preset(new TNodeListPreset(nullptr, folder.Path()));
    if (tree->Rebuild(*preset)) return;
  }
  // Overwrites the typed text, so the message takes the rejected path from folder instead.
  mShownPath = tree->SelectedDirectory().Path();
  ShowErrorMessage(
      TString::Format(u"The directory '%s' is not accessible or does not exist", folder.Path()),
      TString());
}

}  // namespace velmora
