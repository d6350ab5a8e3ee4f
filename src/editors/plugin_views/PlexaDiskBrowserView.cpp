/*
 * Implements a disk browser with three categories, which keep separate folders, list options,
 * search texts and save names. An invisible directory tree holds the current folder and passes
 * each non-empty selection on to the file list. Category() picks the entry in arrays of weak
 * pointers to the host's preferences; setters write these preferences, and the observer methods
 * carry the change to the list. OpenFiles either moves the tree to a folder or hands files to
 * LoadPaths, which loads them and picks the editor page to show. Saving and prehearing go through
 * the file handler, and do nothing without one.
 */
#include "editors/plugin_views/PlexaDiskBrowserView.h"

#include "editors/browser/BrowserToolbars.h"
#include "editors/browser/DirectoryListView.h"
#include "editors/browser/FileListView.h"
#include "editors/plugin_views/PlexaEditorFrameView.h"
#include "files/DocumentArchives.h"
#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "files/PreviewCommands.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "foundation/files/File.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemServices.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextField.h"
#include "gui/widgets/SwitchButton.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleSplitMap.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerEngineAccess.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

const char* const TPlexaDiskBrowserView::kFileCategoryNames[kCategoryCount] = {"Instrument",
                                                                              "Sample", "Other"};

namespace {

// Indexed by category when the switch is built, so the order must follow the category values.
constexpr const char16_t* kCategoryCaptions[TPlexaDiskBrowserView::kCategoryCount] = {
    u"Instr.", u"Samples", u"Other"};
// The note column the prehear sample sounds on, on the track after the
// sequencer's.
constexpr int32_t kPrehearNoteColumn = 11;

TPtr<TLengthPolicy> BrowserFixed(int32_t length) {
  return TPtr<TLengthPolicy>(new TFixedLength(length));
}
TPtr<TLengthPolicy> BrowserGrowing(int32_t least) {
  return TPtr<TLengthPolicy>(new TDynamicLength(least, -1));
}

TPtr<TView> Spacer(int32_t size) {
  // Fixed in both directions, so the same helper serves as a gap in rows and in columns.
  TPtr<TView> spacer(new TView());
  spacer->SetLengths(BrowserFixed(size), BrowserFixed(size));
  return spacer;
}

TPlayerPrefs* PlayerPrefs() { return TPlayerPrefs::Instance(); }

TVelmoraInstrument* SelectedInstrument() {
  TVelmoraSong* song = CurrentSong();
  TSongInstrument* instrument = song ? song->SelectedInstrument() : nullptr;
  // The cast is unchecked and relies on the song's instruments being of this type. Without a song
  // or a selection the result is null, so callers have to test it.
  return static_cast<TVelmoraInstrument*>(instrument);
}

// The first file kind whose load wildcards match the path; -1 for none.
int32_t FileKindOfPath(const TString& path) {
  // The order of the kinds matters: a path that matches the wildcards of two kinds gets the lower
  // number.
  for (int32_t kind = 0; kind < kFileKindCount; ++kind) {
    if (MatchesFileExtensionFilter(path, FileKindLoadWildcards(TFileKind(kind)))) return kind;
  }
  return -1;
}

// Switches prehearing off while it lives, unless told to keep it.
class TScopedPrehearSwitch {
 public:
  explicit TScopedPrehearSwitch(bool keep) {
    TPlayerPrefs* prefs = PlayerPrefs();
    // mpPrefs stays null in this case, which tells the destructor to leave the preference alone.
    if (!prefs || keep) return;
    mpPrefs = prefs;
    // The old value is read before it is overwritten, so that the destructor can put it back. If
    // prehearing was on, switching it off also reaches OnPrehearSampleFilesChanged, which stops a
    // sample that is being preheard.
    mPrevious = prefs->mPrehearSampleFiles.Value();
    prefs->mPrehearSampleFiles = false;
  }
  ~TScopedPrehearSwitch() {
    if (mpPrefs) mpPrefs->mPrehearSampleFiles = mPrevious;
  }
  // A copy would restore the preference a second time, perhaps while the original still needs it
  // off.
  TScopedPrehearSwitch(const TScopedPrehearSwitch&) = delete;
  TScopedPrehearSwitch& operator=(const TScopedPrehearSwitch&) = delete;

 private:
  TPlayerPrefs* mpPrefs = nullptr;
  bool mPrevious = false;
};

}  // namespace

TPlexaDiskBrowserView::TPlexaDiskBrowserView()
    : mpMainColumn(new TDynamicColumnLayoutView()),
      mpCategoryRow(new TDynamicRowLayoutView()),
      mpSaveColumn(new TDynamicColumnLayoutView()) {
  // Set first, because Category() selects the preference entries, the save name and the wildcards
  // used below.
  mCategory.SetEnumValue(kCategoryInstrument);
  BindPreferences(true);
  // The editor's panel behind the rows of switches and fields.
  mpMainColumn->SetBackgroundStyle(kBackgroundBlendedPanel);

  mpFileList = new TFileListView(this);
  mpFileList->SetRowHeight(kRowHeight);
  mpFileList->SetListingMode(TFileListRootNode::kFilesAndFolders);
  mpFileList->SearchTextObservable().AddObserver(this,
                                                 &TPlexaDiskBrowserView::OnSearchTextChanged);

  // Bound once held: its rebuild keeps itself alive by a reference.
  mpDirectoryList = new TDirectoryListView(this, TPtr<TNodeListPreset>());
  mpDirectoryList->SetRowHeight(kRowHeight);
  // The callback captures a plain pointer, which relies on this view holding both lists. An empty
  // folder is not passed on, so the file list stays where it was.
  TFileListView* list = mpFileList.Get();
  mpDirectoryList->AddDirectorySelectedCallback([list](const TDirectory& folder) {
    if (!folder.IsEmpty()) list->SetDirectory(folder);
  });
  // The callback above is already registered, so a folder selected by this preset can reach the
  // file list.
  mpDirectoryList->SetPreset(TPtr<TNodeListPreset>(mLastBrowsed[Category()].Get()));
  // The tree is not shown but still does the work: the address bar, folder changes and category
  // switches go through it, and the file list follows.
  mpDirectoryList->SetVisible(false);
  AddChild(mpDirectoryList);

  // The category switch: a press keeps the folder on screen.
  mpCategorySwitch = new TSwitchButtonField<int>(
      *new TLinkedViewValue<int>(
          this, TLinkedGetter<int>(this, &TPlexaDiskBrowserView::Category),
          TLinkedSetter<int>(this, &TPlexaDiskBrowserView::OnCategoryButtonPressed)),
      kCategoryCount, false);
  for (int32_t category = 0; category < kCategoryCount; ++category) {
    mpCategorySwitch->SetButtonCaption(category,
                                       ExpandProductMacros(TString(kCategoryCaptions[category])));
  }
  mpCategorySwitch->SetLengths(BrowserGrowing(3 * 12), BrowserFixed(18));
  mpCategoryRow->AddChild(mpCategorySwitch);
  mpCategoryRow->SetLengths(BrowserGrowing(0), BrowserFixed(18));
  mpMainColumn->AddChild(mpCategoryRow);
  mpMainColumn->AddChild(Spacer(4));

  // The toolbar row.
  const TPtr<TDynamicRowLayoutView> toolRow(new TDynamicRowLayoutView());
  const TPtr<TFileListToolbarView> toolbar(new TFileListToolbarView(this));
  toolbar->SetLengths(BrowserFixed(toolbar->ToolbarWidth()), BrowserFixed(18));
  toolRow->AddChild(toolbar);
  toolRow->AddChild(Spacer(2));
  const TPtr<TDirectoryListAddressBarView> address(
      new TDirectoryListAddressBarView(mpDirectoryList.Get()));
  address->SetLengths(BrowserGrowing(0), BrowserFixed(18));
  toolRow->AddChild(address);
  toolRow->AddChild(Spacer(4));
  mpUpwardsButton = new TButton();
  const TPtr<TRecolorableBitmap> upwards = LoadKeyedSkinIcon(TString(u"Icons/Browser_Upwards.bmp"));
  mpUpwardsButton->SetBitmaps(upwards, upwards, true);
  mpUpwardsButton->SetLengths(BrowserFixed(18), BrowserFixed(18));
  mpUpwardsButton->SetClickedCallback([this] { OnUpwardsButton(); });
  toolRow->AddChild(mpUpwardsButton);
  toolRow->SetLengths(BrowserGrowing(0), BrowserFixed(18));
  mpMainColumn->AddChild(toolRow);
  mpMainColumn->AddChild(Spacer(2));

  // The list in a framed margin.
  const TPtr<TDynamicRowLayoutView> listFrame(new TDynamicRowLayoutView());
  listFrame->SetMargin(3);
  listFrame->SetBackgroundStyle(kBackgroundFramedBackPanel);
  mpFileList->SetLengths(BrowserGrowing(0), BrowserGrowing(0));
  listFrame->AddChild(mpFileList);
  listFrame->SetLengths(BrowserGrowing(0), BrowserGrowing(0));
  mpMainColumn->AddChild(listFrame);

  // The save row.
  mpSaveColumn->AddChild(Spacer(4));
  const TPtr<TDynamicRowLayoutView> saveRow(new TDynamicRowLayoutView());
  // The field stores no text of its own. It reads and writes the current category's entry in
  // mSaveNames, so another name appears after a category switch.
  mpSaveField = new TTextField(
      *new TLinkedViewValue<TString>(
          this, TLinkedGetter<TString>(this, &TPlexaDiskBrowserView::SaveFileName),
          TLinkedSetter<TString>(this, &TPlexaDiskBrowserView::SetSaveFileName)),
      2);
  mpSaveField->SetLengths(BrowserGrowing(0), BrowserFixed(18));
  saveRow->AddChild(mpSaveField);
  mpSaveButton = new TButton();
  mpSaveButton->SetCaption(ExpandProductMacros(TString(u"Save")));
  mpSaveButton->SetLengths(BrowserFixed(kSaveButtonWidth), BrowserFixed(18));
  mpSaveButton->SetClickedCallback([this] { OnSaveButton(); });
  // The button is disabled while the name is empty; OnSaveButton still tests the name itself.
  mpSaveButton->SetEnabledCallback([this] { return !SaveFileName().IsEmpty(); });
  mpSaveButton->SetToolTip(ExpandProductMacros(
      TString(u"Enter a filename, then click to save the current category's (instrument or "
              u"sample) file.")));
  saveRow->AddChild(mpSaveButton);
  saveRow->SetLengths(BrowserGrowing(0), BrowserFixed(18));
  mpSaveColumn->AddChild(saveRow);
  // Measured after the spacer and the row were added, as the column's height is fixed to what they
  // need.
  mpSaveColumn->SetLengths(BrowserGrowing(0), BrowserFixed(mpSaveColumn->MinimumSize().mHeight));
  // Nothing can be saved in the other category, see OnSaveButton. FinishCategorySwitch repeats
  // this choice on a change.
  mpSaveColumn->SetVisible(Category() != kCategoryOther);
  mpMainColumn->AddChild(mpSaveColumn);
  AddChild(mpMainColumn);

  // The list is filled once the preferences are bound and the views are in place, since it depends
  // on the category's options.
  RefreshFileList(true);
  ApplySearchFieldOption();

  if (TPlayerPrefs* prefs = PlayerPrefs()) {
    prefs->mPrehearSampleFiles.AddObserver(this,
                                           &TPlexaDiskBrowserView::OnPrehearSampleFilesChanged);
  }
}

TPlexaDiskBrowserView::~TPlexaDiskBrowserView() = default;

TView& TPlexaDiskBrowserView::SaveColumn() const { return *mpSaveColumn; }
TFileListView* TPlexaDiskBrowserView::FileListView() const { return mpFileList.Get(); }
TDirectoryListView* TPlexaDiskBrowserView::DirectoryListView() const {
  return mpDirectoryList.Get();
}

void TPlexaDiskBrowserView::OnResized() { mpMainColumn->SetSize(Width(), Height()); }

// ---- preferences

void TPlexaDiskBrowserView::BindPreferences(bool observe) {
  // Asks the host for its current preference objects, so a later call also picks up ones that have
  // been replaced.
  const TPlexaDiskBrowserPrefs prefs = PlexaViewsHost().DiskBrowserPrefs();
  using THandler = void (TPlexaDiskBrowserView::*)(TObservable*, TNotificationKind);
  // A weak pointer that moves to a new element observes it.
  const auto bind = [this, observe](auto& weak, auto& element, THandler handler) {
    // Binding the same element again returns here, so repeated calls do not register the handler
    // twice.
    if (weak.Get() == &element) return;
    weak = &element;
    if (observe && handler) element.AddObserver(this, handler);
  };
  for (int32_t i = 0; i < kCategoryCount; ++i) {
    mLastBrowsed[i] = prefs.mpLastBrowsedDirectories->At(i);
    bind(mSortOptions[i], (*prefs.mpSortOptions)[i], &TPlexaDiskBrowserView::OnListOptionChanged);
    bind(mShowAll[i], (*prefs.mpShowAllOptions)[i], &TPlexaDiskBrowserView::OnListOptionChanged);
    bind(mShowSearchField[i], (*prefs.mpShowSearchFieldOptions)[i],
         &TPlexaDiskBrowserView::OnSearchFieldOptionChanged);
    bind(mShowSize[i], (*prefs.mpShowSize)[i], &TPlexaDiskBrowserView::OnColumnOptionChanged);
    bind(mShowDate[i], (*prefs.mpShowModificationDate)[i],
         &TPlexaDiskBrowserView::OnColumnOptionChanged);
    // Bound without a handler: the text is read when ApplySearchFieldOption needs it, and later
    // changes to the preference do not alter the field by themselves.
    bind(mSearchStrings[i], (*prefs.mpSearchFieldStrings)[i], nullptr);
  }
}

void TPlexaDiskBrowserView::AttachPreferences() {
  BindPreferences(true);
  // If SetPreset reports false, the tree is refreshed explicitly, so that attaching brings it up
  // to date in either case.
  if (!mpDirectoryList->SetPreset(TPtr<TNodeListPreset>(mLastBrowsed[Category()].Get()))) {
    mpDirectoryList->RefreshTree();
  }
}

void TPlexaDiskBrowserView::OnSearchTextChanged(TObservable* /*sender*/,
                                                TNotificationKind kind) {
  // ApplySearchFieldOption sets mStoringSearchText while it fills the field from the preference.
  // Without the test that text would be written straight back to where it came from.
  if (kind != kNotifyAfterChange || mStoringSearchText) return;
  if (TObservableBaseType<TString>* text = mSearchStrings[Category()].Get()) {
    *text = mpFileList->SearchText();
  }
}

void TPlexaDiskBrowserView::OnListOptionChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  const int32_t i = Category();
  // Options of categories that are not on screen are ignored here; their values take effect when
  // FinishCategorySwitch refreshes the list.
  if (sender == mSortOptions[i].Get() || sender == mShowAll[i].Get()) RefreshFileList(true);
}

void TPlexaDiskBrowserView::OnSearchFieldOptionChanged(TObservable* sender,
                                                       TNotificationKind kind) {
  if (kind != kNotifyAfterChange || sender != mShowSearchField[Category()].Get()) return;
  if (mShowSearchField[Category()]->Value()) {
    ApplySearchFieldOption();
  } else {
    // The text is stored before the field is hidden, so that ApplySearchFieldOption can put it
    // back when the field is shown again.
    if (TObservableBaseType<TString>* text = mSearchStrings[Category()].Get()) {
      *text = mpFileList->SearchText();
    }
    mpFileList->HideSearchField();
  }
}

void TPlexaDiskBrowserView::OnColumnOptionChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  const int32_t i = Category();
  // Size and date only change how the rows look, so a repaint is enough and the folder is not read
  // again.
  if (sender == mShowSize[i].Get() || sender == mShowDate[i].Get()) mpFileList->Invalidate();
}

void TPlexaDiskBrowserView::OnPrehearSampleFilesChanged(TObservable* /*sender*/,
                                                        TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  TPlayerPrefs* prefs = PlayerPrefs();
  TFileHandler* handler = TFileHandler::Instance();
  // Switching the preference on starts nothing; switching it off ends a prehearing that is still
  // under way.
  if (prefs && !prefs->mPrehearSampleFiles.Value() && handler && handler->IsPrehearingSample()) {
    handler->AbortSamplePrehearing();
  }
}

void TPlexaDiskBrowserView::ApplySearchFieldOption() {
  const int32_t i = Category();
  const TObservableBaseType<bool>* shown = mShowSearchField[i].Get();
  if (shown && shown->Value()) {
    const TObservableBaseType<TString>* text = mSearchStrings[i].Get();
    // The flag covers just the assignment of the text, so that later typing is stored again. The
    // text is set before the field is shown, and a missing preference gives an empty one.
    mStoringSearchText = true;
    mpFileList->SetSearchText(text ? text->Value() : TString());
    mStoringSearchText = false;
    mpFileList->ShowSearchField();
  } else {
    mpFileList->HideSearchField();
  }
}

void TPlexaDiskBrowserView::SetSearchFieldShown(bool shown) {
  // With a preference bound, only its value is written and OnSearchFieldOptionChanged does the
  // showing or hiding. The base class is the way out when there is none.
  if (TObservableBaseType<bool>* value = mShowSearchField[Category()].Get()) {
    *value = shown;
  } else {
    TDiskBrowserView::SetSearchFieldShown(shown);
  }
}

// ---- categories

void TPlexaDiskBrowserView::SetCategory(int32_t category) {
  if (category == Category() || category < 0 || category >= kCategoryCount) return;
  // The search text has to be stored before mCategory changes, because Category() would then name
  // the new category's entry.
  if (TObservableBaseType<TString>* text = mSearchStrings[Category()].Get()) {
    *text = mpFileList->SearchText();
  }
  mCategory.SetEnumValue(TFileCategory(category));
  FinishCategorySwitch();
  // Each category returns to its own last folder.
  mpDirectoryList->SetPreset(TPtr<TNodeListPreset>(mLastBrowsed[category].Get()));
}

void TPlexaDiskBrowserView::OnCategoryButtonPressed(int32_t category) {
  if (category == Category() || category < 0 || category >= kCategoryCount) return;
  if (TObservableBaseType<TString>* text = mSearchStrings[Category()].Get()) {
    *text = mpFileList->SearchText();
  }
  // Taken and held before the switch, as it is still needed after the new category's preset has
  // come in. This is the difference from SetCategory, which goes to the new category's own last
  // folder.
  const TPtr<TNodeListPreset> shown(mpDirectoryList->CurrentPreset());
  mCategory.SetEnumValue(TFileCategory(category));
  FinishCategorySwitch();
  // The new category takes the folder on screen.
  mpDirectoryList->SetPresetKeepingState(TPtr<TNodeListPreset>(mLastBrowsed[category].Get()),
                                         *shown);
}

void TPlexaDiskBrowserView::FinishCategorySwitch() {
  // Replaced before the refresh, because CreateFileNode uses the chooser to make the nodes of the
  // new listing.
  mNodeChooser = TVelmoraFileNodeChooser();
  RefreshFileList(true);
  ApplySearchFieldOption();
  mpSaveColumn->SetVisible(Category() != kCategoryOther);
  Invalidate();
}

TString TPlexaDiskBrowserView::SaveFileName() const { return mSaveNames[Category()]; }

void TPlexaDiskBrowserView::SetSaveFileName(const TString& name) { mSaveNames[Category()] = name; }

TString TPlexaDiskBrowserView::SaveWildcard() const {
  switch (Category()) {
    case kCategoryInstrument: return FileKindSaveWildcard(kFileKindInstrument);
    case kCategorySample: return FileKindSaveWildcard(kFileKindSample);
    default: return TString();
  }
}

TStringList TPlexaDiskBrowserView::LoadWildcards() const {
  switch (Category()) {
    case kCategoryInstrument: return FileKindLoadWildcards(kFileKindInstrument);
    case kCategorySample: return FileKindLoadWildcards(kFileKindSample);
    default: return AllLoadWildcards();
  }
}

TStringList TPlexaDiskBrowserView::ExtraFileFilters() const {
  // Keeps the order of the full list and drops repeats: with a as the category's own and a, b, b,
  // c overall, the result is b, c. In the other category the own list is already the full one, so
  // nothing remains.
  const TStringList own = LoadWildcards();
  TStringList others;
  for (const TString& wildcard : AllLoadWildcards()) {
    if (own.IndexOf(wildcard) < 0 && others.IndexOf(wildcard) < 0) others.Append(wildcard);
  }
  return others;
}

TDirectory TPlexaDiskBrowserView::LibraryDirectory() const {
  return PlexaViewsHost().DefaultDirectoryPreset(Category());
}

TDirectory TPlexaDiskBrowserView::UserLibraryDirectory() const {
  return PlexaViewsHost().DefaultLastBrowsedDirectory(Category());
}

TPtr<TNodeListPreset> TPlexaDiskBrowserView::FolderPreset(int32_t index) {
  const TPlexaDiskBrowserPrefs prefs = PlexaViewsHost().DiskBrowserPrefs();
  TPlexaDiskBrowserPrefs::TPresetList* presets = prefs.mpDirectoryPresets->At(Category());
  // A missing list or an index outside it gives a null pointer, which the caller has to expect.
  if (!presets || index < 0 || index >= presets->NodeCount()) return TPtr<TNodeListPreset>();
  return TPtr<TNodeListPreset>(presets->At(index));
}

TDiskBrowserView::TSortOption TPlexaDiskBrowserView::SortOption() const {
  const auto* option = mSortOptions[Category()].Get();
  // Without a bound preference the list sorts alphabetically. The switches for size, date and all
  // files read as off in that case, and their setters do nothing.
  return option ? TSortOption(option->Value()) : kSortAlphabetic;
}

void TPlexaDiskBrowserView::SetSortOption(TSortOption option) {
  // The new order reaches the list through OnListOptionChanged, which refreshes it.
  if (auto* value = mSortOptions[Category()].Get()) value->SetValue(int(option));
}

bool TPlexaDiskBrowserView::ShowSize() const {
  const auto* value = mShowSize[Category()].Get();
  return value && value->Value();
}

void TPlexaDiskBrowserView::SetShowSize(bool show) {
  if (auto* value = mShowSize[Category()].Get()) *value = show;
}

bool TPlexaDiskBrowserView::ShowModificationDate() const {
  const auto* value = mShowDate[Category()].Get();
  return value && value->Value();
}

void TPlexaDiskBrowserView::SetShowModificationDate(bool show) {
  if (auto* value = mShowDate[Category()].Get()) *value = show;
}

bool TPlexaDiskBrowserView::ShowAllFiles() const {
  const auto* value = mShowAll[Category()].Get();
  return value && value->Value();
}

void TPlexaDiskBrowserView::SetShowAllFiles(bool show) {
  if (auto* value = mShowAll[Category()].Get()) *value = show;
}

bool TPlexaDiskBrowserView::PrehearEnabled() const {
  const TPlayerPrefs* prefs = PlayerPrefs();
  return prefs && prefs->mPrehearSampleFiles.Value();
}

void TPlexaDiskBrowserView::SetPrehearEnabled(bool enabled) {
  if (TPlayerPrefs* prefs = PlayerPrefs()) prefs->mPrehearSampleFiles = enabled;
}

TPtr<TFileListViewNode> TPlexaDiskBrowserView::CreateFileNode(const TString& folder,
                                                              const TPtr<TFileProperties>& entry) {
  return mNodeChooser.Make(folder, entry);
}

bool TPlexaDiskBrowserView::LeavesKeysToBindings(const TKeyboardKey& /*key*/,
                                                 int32_t /*released*/, bool /*repeat*/) {
  // The answer is the same for any key, pressed, released or repeated.
  return true;
}

bool TPlexaDiskBrowserView::WantsFocusOnClick(int32_t x, int32_t y, int32_t flags) const {
  // A click that SwallowsFocusClick accepts must also count as wanting the focus, so both tests
  // are joined here.
  return TDiskBrowserView::WantsFocusOnClick(x, y, flags) || SwallowsFocusClick(x, y, flags);
}

bool TPlexaDiskBrowserView::SwallowsFocusClick(int32_t /*x*/, int32_t /*y*/,
                                               int32_t flags) const {
  return IsFocusLockExemptClick(flags);
}

// ---- files

void TPlexaDiskBrowserView::OnUpwardsButton() {
  TDirectory folder = mpFileList->Directory();
  // At a root there is no parent to go to.
  if (folder.Depth() < 1) return;
  folder.ToParent();
  TStringList paths;
  paths.Append(folder.Path());
  // Sent through OpenFiles as a single folder path, so that the folder just left ends up selected
  // in its parent's list.
  OpenFiles(paths, false, false);
}

void TPlexaDiskBrowserView::OpenFiles(const TStringList& paths, bool controlDecides,
                                      bool importDialog) {
  if (paths.Count() == 1 && DirectoryExists(paths[0])) {
    // Copied before the tree is rebuilt, because the rebuild can move the file list to the new
    // folder.
    const TDirectory former = mpFileList->Directory();
    // The ".." row's path normalises to the parent.
    const TDirectory target(paths[0]);
    const TPtr<TNodeListPreset> preset(new TNodeListPreset(nullptr, target.Path()));
    mpDirectoryList->Rebuild(*preset);
    if (target.IsParentOf(former)) {
      const TString& path = former.Path();
      // A folder's path ends with a separator, which is cut off to get at the name:
      // "/Music/Drums/" becomes "/Music/Drums" and then "Drums".
      mpFileList->SelectFileByName(ExtractFileName(path.SubString(0, path.Length() - 1)));
      mpFileList->CancelFileSelected();
    }
    return;
  }
  // The Control key replaces the caller's choice when controlDecides is set. The import dialog is
  // still limited to a single path, so loading several files does not ask for each one.
  if (controlDecides) importDialog = (CurrentModifierMask() & kKeyModifierControl) != 0;
  LoadPaths(paths, paths.Count() == 1 && importDialog);
}

void TPlexaDiskBrowserView::LoadPaths(const TStringList& paths, bool importDialog) {
  TFileHandler* handler = TFileHandler::Instance();
  if (!handler) return;
  const TBusyCursor busy;
  const TPlayerPrefs* prefs = PlayerPrefs();
  // Prehearing stays on for just one case, a single sample file while the preference is on. For
  // other loads the scoped switch turns it off until this method returns, also on an early end of
  // the loop.
  const bool keepPrehear = paths.Count() == 1 && prefs && prefs->mPrehearSampleFiles.Value() &&
                           MatchesFileExtensionFilter(paths[0], FileKindLoadWildcards(kFileKindSample));
  const TScopedPrehearSwitch prehear(keepPrehear);

  TVelmoraInstrument* instrument = SelectedInstrument();
  // Remembered before the loop, because loading an instrument can change the selected instrument
  // or its state; the value is put back after such a load.
  const bool phraseEditorVisible = instrument && instrument->PhraseEditorVisible().Value();
  bool drumKit = false;
  const TVelmoraSongViewsPrefs* songViewsPrefs = TVelmoraSongViewsPrefs::Instance();
  const bool multiSample = songViewsPrefs && songViewsPrefs->mpWavImportPrefs &&
                           songViewsPrefs->mpWavImportPrefs->mMultiSampleInstruments.Value();
  for (int i = 0; i < paths.Count(); ++i) {
    const TString& path = paths[i];
    // Folders in a mixed selection are skipped, not opened.
    if (DirectoryExists(path)) continue;
    // Checked between files, so Escape ends the loop but files loaded so far remain.
    if (IsProgramKeyDown(kEscapeKeyCode)) {
      ShowMessage(ExpandProductMacros(TString(u"Import was canceled.")), kInfoMessage);
      break;
    }
    TLoadOptions options;
    options.mMode = importDialog ? kLoadAskingOptions : kLoadWithStoredOptions;
    const TString name = ExtractFileName(path);
    // A file that fails to load is passed over and the loop goes on with the next one.
    if (!handler->Load(ExtractDirectory(path), name, kFileKindDetect, options)) continue;
    const int32_t kind = FileKindOfPath(path);
    // Fetched again after each load, as the pointer from before may no longer be the selected
    // instrument.
    instrument = SelectedInstrument();
    if (kind == kFileKindInstrument) {
      mSaveNames[kCategoryInstrument] = ExtractFileNameWithoutExtension(name);
    } else if (kind == kFileKindSample) {
      mSaveNames[kCategorySample] = ExtractFileNameWithoutExtension(name);
      // Makes an empty slot after the selected sample and selects it, ready for the next file.
      // With three samples this happens after the first and the second, but not after the third,
      // which would leave a slot without a file.
      if (i + 1 < paths.Count() && multiSample && instrument) {
        TInstrumentSampleGenerator& samples = instrument->SampleGenerator();
        const int32_t index = samples.SelectedSampleIndex() + 1;
        samples.InsertSample(index, true, false, 0);
        samples.SetSelectedSampleIndex(index);
        drumKit = true;
      }
    }
    // drumKit stays set for the rest of the loop, so the map is generated anew after each further
    // load and includes the last sample, for which no slot was inserted.
    if (drumKit && instrument && prefs) {
      instrument->SampleGenerator().SplitMap().GenerateDrumkitMap(
          prefs->mGenerateDrumKitStartNote.Value(), prefs->mGenerateDrumKitWhiteKeysOnly.Value(),
          prefs->mGenerateDrumKitFirstOctaveTranspose.Value());
    }
    if (kind == kFileKindInstrument && instrument) {
      instrument->PhraseEditorVisible() = phraseEditorVisible;
    }
    // An open phrase editor stays in view, and the page behind it is not switched.
    if (!(instrument && instrument->PhraseEditorVisible().Value())) ShowLoadedKind(kind, drumKit);
    // After an instrument or a multi-sample file the rest of the selection is not loaded.
    if (kind == kFileKindInstrument || kind == kFileKindMultiSample) break;
  }
}

void TPlexaDiskBrowserView::ShowLoadedKind(int32_t kind, bool drumKit) {
  TPlexaEditorFrameView* frame = TPlexaEditorFrameView::Current();
  // Handled before the frame is tested, because a phrase is shown through the instrument and needs
  // no frame.
  if (kind == kFileKindPhrase) {
    if (TVelmoraInstrument* instrument = SelectedInstrument()) {
      instrument->PhraseEditorVisible() = true;
    }
    return;
  }
  if (!frame) return;
  switch (kind) {
    case kFileKindMultiSample: frame->ShowKeyzones(); break;
    case kFileKindDeviceChain: frame->ShowEffects(); break;
    case kFileKindModulationSet: frame->ShowModulation(); break;
    case kFileKindSample:
      // One sample leads to its waveform, several to the key zones they were spread over.
      if (drumKit) {
        frame->ShowKeyzones();
      } else {
        frame->ShowWaveform();
      }
      break;
    default: break;
  }
}

void TPlexaDiskBrowserView::PrehearFile(const TDirectory& folder, const TString& name,
                                        bool force) {
  TFileHandler* handler = TFileHandler::Instance();
  // force overrides the preference, but not the test that the name is a prehearable audio file.
  if (!handler || !(PrehearEnabled() || force) || !IsPrehearableAudioFile(name)) return;
  if (!handler->PrehearSampleFile(folder, name)) {
    ShowMessage(TString::Format(TString(u"Failed to read the file '%s' for pre-listening!"), name),
                kInfoMessage);
  }
}

void TPlexaDiskBrowserView::StopPrehearing() {
  TFileHandler* handler = TFileHandler::Instance();
  if (handler && handler->IsPrehearingSample()) handler->AbortSamplePrehearing();
}

void TPlexaDiskBrowserView::ReleaseIdlePrehearSample() {
  const TPlayerEngineAccess* engine = TPlayerEngineAccess::Instance();
  const TFileHandler* handler = TFileHandler::Instance();
  TVelmoraSong* song = CurrentSong();
  // The sample's data is freed only while the engine stands still and no prehearing is under way,
  // so that it is not taken from a playing note.
  if (!engine || engine->IsRunning() || !handler || handler->IsPrehearingSample() || !song) return;
  const TFileHandlerPlayer* player = FileHandlerPlayer();
  // The prehear note sounds on the track after the sequencer's, and with tracks counted from 0 the
  // track count is that track's index.
  if (player && player->IsNoteColumnActive(song->SequencerTrackCount(), kPrehearNoteColumn)) return;
  auto* prehear = static_cast<TVelmoraInstrument*>(song->PrehearInstrument());
  TSample* sample = prehear && prehear->SampleGenerator().SampleCount() > 0
                        ? prehear->SampleGenerator().Sample(0)
                        : nullptr;
  if (sample && sample->HasSampleData()) sample->ClearSampleData();
}

void TPlexaDiskBrowserView::OnSaveButton() {
  const TString name = SaveFileName();
  if (name.IsEmpty()) {
    ShowInfoMessage(ExpandProductMacros(TString(u"Please enter a filename.")),
                    ExpandProductMacros(TString(u"Invalid Filename")));
    return;
  }
  if (!IsValidFileName(name)) {
    ShowInfoMessage(
        ExpandProductMacros(TString(u"The filename must not contain the letters '/\\|*?<>:\"'\n"
                                    u"Please enter a new filename.")),
        ExpandProductMacros(TString(u"Invalid Filename")));
    return;
  }
  TFileHandler* handler = TFileHandler::Instance();
  const int32_t category = Category();
  if (!handler || category == kCategoryOther) return;
  const TDirectory folder = CurrentDirectory();
  TString target;
  if (category == kCategorySample) {
    // An empty path means there is no sample data to save, so the user is told before any question
    // about overwriting.
    target = handler->SampleSavePath(folder, name);
    if (target.IsEmpty()) {
      ShowInfoMessage(
          ExpandProductMacros(TString(u"The selected sample is empty. There is nothing to save...")),
          ExpandProductMacros(TString(u"Nothing to save")));
      return;
    }
  } else {
    target = ZippedDocumentTarget(folder, name, kFileKindInstrument);
  }
  // The target path serves this test and the question; the handler gets folder and name and forms
  // its own path. Any answer but 1 leaves the existing file alone.
  if (FileExists(target) &&
      AskYesNo(ExpandProductMacros(TString::Format(
                   TString(u"The file '%s' already exists. Would you like to overwrite it?"),
                   ExtractFileName(target))),
               ExpandProductMacros(TString(u"Overwrite File"))) != 1) {
    return;
  }
  if (category == kCategorySample) {
    handler->SaveSample(folder, name);
  } else {
    handler->SaveInstrument(folder, name);
  }
  // Reads the folder again, so that a newly saved file appears in the list.
  mpFileList->RefreshList();
}

}  // namespace velmora
