/*
 * Runs the modal dialog for choosing a folder, opening files or naming a file to save, and hands
 * back the chosen paths. The static hooks at the end all go through RunFileDialog, which builds
 * the dialog, runs it and reads SelectedPaths. Inside, the lists and the drives toolbar talk to a
 * small parent view that turns their calls into changes of the dialog's observed values. Changes
 * of folder, file type or sort order come back through one observer, which refills the views. Two
 * function-local statics carry the confirmed folders and the listing options from one dialog to
 * the next.
 */
#include "editors/browser/OpenFileDialog.h"

#include <algorithm>
#include <map>

#include "editors/browser/BrowserToolbars.h"
#include "editors/browser/DirectoryListView.h"
#include "editors/browser/FileListView.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "gui/views/AlignerRack.h"
#include "gui/views/Button.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/TextField.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"

namespace velmora {

namespace {

constexpr int32_t kRowHeight = 14;
constexpr int32_t kButtonWidth = 80;
constexpr int32_t kButtonHeight = 22;
constexpr int32_t kFieldWidth = 200;
constexpr int32_t kFieldHeight = 18;
constexpr int32_t kLabelWidth = 80;
constexpr int32_t kColumnWidth = 380;
constexpr int32_t kCaptionButtons = 1;

// Ordinal order: "*.a;*.b;" and "*.b;*.a;" (or other letter case) are
// separate entries.
std::map<std::u16string, TString>& RememberedFolders() {
  // Built on the first call, so use from other static initialisers does not depend on their order.
  // OkAction fills it and RememberedDialogFolder reads it.
  static std::map<std::u16string, TString> sFolders;
  return sFolders;
}

// The key depends on the type list alone, not on the mode. Folder choosers pass an empty list, so
// they all share one entry.
std::u16string FolderKey(const TStringList& fileTypes) {
  const TString key = JoinWithSemicolons(fileTypes);
  // The length is passed along, so the copy does not rely on a terminating zero.
  return std::u16string(key.Chars(), size_t(key.Length()));
}

// The constructor copies this listing, and the parent view's setters write each change straight
// back. A dialog closed with Cancel therefore still passes on its sort order and columns.
TOpenFileDialogListing& LastListing() {
  static TOpenFileDialogListing sListing;
  return sListing;
}

// The wildcard without its last "*": "*.xvmi" gives ".xvmi".
TString ExtensionOfType(const TString& type) {
  // The search runs backwards from the last character. For "*.xvmi" star is 0, so an empty head
  // joins ".xvmi"; for "*.tar.*" star is 6 and "*.tar." remains. A type without a star comes back
  // unchanged.
  const int star = type.FindChar(u'*', type.Length() - 1, true);
  if (star < 0) return type;
  return type.SubString(0, star) + type.SubString(star + 1);
}

// An empty list, the answer of a cancelled dialog, becomes an empty path.
TString FirstPathOf(const TStringList& paths) { return paths.IsEmpty() ? TString() : paths[0]; }

// The modifiers must match exactly, so Control+Tab is not taken here and the key handlers pass it
// on.
bool IsPlainOrShiftTab(const TKeyboardKey& key) {
  return key.KeyCode() == kKeyCodeTab &&
         (key.Modifiers() == kKeyModifierNone || key.Modifiers() == kKeyModifierShift);
}

// Builds, runs and reads the dialog; without a display the answer is the
// cancelled one at once.
TStringList RunFileDialog(TOpenFileDialog::TMode mode, const TStringList& fileTypes,
                          const TDirectory& startFolder, const TString& defaultFileName,
                          const TString& title, bool allowMultipleSelection) {
  // This reference keeps the object alive after its window is closed, because the result is read
  // only then.
  TPtr<TOpenFileDialog> dialog;
  try {
    dialog = new TOpenFileDialog(mode, fileTypes, startFolder, defaultFileName, title,
                                 allowMultipleSelection);
  } catch (const TReadableException&) {
    // The window could not be made (its failure is logged).
  }
  if (!dialog) return TStringList();
  // Running the modal loop needs a window, so a dialog without one is closed and answered as
  // cancelled.
  if (!dialog->HasHandle()) {
    CloseDialogWindow(*dialog);
    return TStringList();
  }
  dialog->RunModalKeepingUndoState();
  // The close comes before SelectedPaths, so a question about overwriting is asked after the
  // dialog has been closed. Answering no ends in an empty result and does not bring the dialog
  // back.
  CloseDialogWindow(*dialog);
  return dialog->SelectedPaths();
}

}  // namespace

// Forwards the dialog's value changes; the dialog outlives its
// subscriptions.
class TOpenFileDialog::TDialogStateObserver : public TObserver {
 public:
  explicit TDialogStateObserver(TOpenFileDialog* dialog)
      : TObserver(kThreadRoleGui), mpDialog(dialog) {}
  // Every kind of notification is passed on; the dialog's own handlers pick out the one they act
  // on.
  void DirectoryChanged(TObservable* sender, TNotificationKind kind) {
    mpDialog->OnDirectoryChanged(sender, kind);
  }
  void ListingChanged(TObservable* sender, TNotificationKind kind) {
    mpDialog->OnListingChanged(sender, kind);
  }

 private:
  TOpenFileDialog* mpDialog;
};

// Empty when no dialog with these types has been confirmed yet; the constructor then falls back to
// the user's home folder.
TString RememberedDialogFolder(const TStringList& fileTypes) {
  const auto found = RememberedFolders().find(FolderKey(fileTypes));
  return found == RememberedFolders().end() ? TString() : found->second;
}

// Since OkAction keeps only the first folder per type list, clearing is what lets a new one be
// recorded.
void ClearRememberedDialogFolders() { RememberedFolders().clear(); }

TOpenFileDialogListing LastOpenFileDialogListing() { return LastListing(); }

// Affects dialogs built afterwards; an open one works on the values it copied in its constructor.
void SetLastOpenFileDialogListing(const TOpenFileDialogListing& listing) {
  LastListing() = listing;
}

// ---- the dialog's browser

TOpenFileFileListParentView::TOpenFileFileListParentView(TOpenFileDialog* dialog)
    : mpDialog(dialog) {}

TOpenFileFileListParentView::~TOpenFileFileListParentView() = default;

// Null once the dialog is gone, and also while BuildContent has not yet made the list. The drives
// toolbar receives this parent before that point, so callers must test the result.
TFileListView* TOpenFileFileListParentView::FileListView() const {
  const TOpenFileDialog* dialog = mpDialog.Get();
  return dialog ? dialog->mpFileListView.Get() : nullptr;
}

TDirectoryListView* TOpenFileFileListParentView::DirectoryListView() const {
  const TOpenFileDialog* dialog = mpDialog.Get();
  return dialog ? dialog->mpDirectoryListView.Get() : nullptr;
}

// Only a single path is acted on: a folder is entered, a file confirms the dialog. A call with
// several paths does nothing.
void TOpenFileFileListParentView::LoadFiles(const TStringList& paths, bool /*optionsFromControl*/,
                                            bool /*withOptions*/) {
  TOpenFileDialog* dialog = mpDialog.Get();
  if (dialog && paths.Count() == 1) dialog->EnterOrTake(paths[0]);
}

// The list reports after a pause, so the file is looked up again before its name is taken.
// Anything that is not an existing file leaves the current name alone. The path is joined without
// a separator, so the folder's path has to end in one.
void TOpenFileFileListParentView::FileSelected(const TDirectory& folder, const TString& name,
                                               bool /*explicitly*/) {
  TOpenFileDialog* dialog = mpDialog.Get();
  if (dialog && FileExists(folder.Path() + name)) dialog->mFileName = name;
}

TStringList TOpenFileFileListParentView::FileFilters() const {
  const TOpenFileDialog* dialog = mpDialog.Get();
  return dialog ? dialog->ShownFilters() : TStringList();
}

// Entry 0 of the type menu is "Show all files"; BuildContent fixes that order.
bool TOpenFileFileListParentView::ShowAllFiles() const {
  const TOpenFileDialog* dialog = mpDialog.Get();
  return dialog && dialog->mFileTypeIndex.Value() == 0;
}

void TOpenFileFileListParentView::ContentsRescanned() {
  if (TFileListView* list = FileListView()) {
    list->Refresh();
  } else if (TDirectoryListView* tree = DirectoryListView()) {
    tree->RefreshTree();
  }
}

TDiskBrowserView::TSortOption TOpenFileFileListParentView::SortOption() const {
  const TOpenFileDialog* dialog = mpDialog.Get();
  return dialog ? TSortOption(dialog->mSortOption.Value()) : kSortAlphabetic;
}

// The assignment to the dialog's value notifies the observer, which leads to UpdateListing and a
// newly sorted list. The remembered listing is set first, so it already agrees when that happens.
void TOpenFileFileListParentView::SetSortOption(TSortOption option) {
  TOpenFileDialog* dialog = mpDialog.Get();
  if (!dialog) return;
  LastListing().mSortOption = option;
  dialog->mSortOption = int(option);
}

bool TOpenFileFileListParentView::ShowSize() const {
  const TOpenFileDialog* dialog = mpDialog.Get();
  return dialog && dialog->mShowSize;
}

// No observer is attached to this flag, so unlike the sort order it does not make the dialog list
// the folder again.
void TOpenFileFileListParentView::SetShowSize(bool show) {
  if (TOpenFileDialog* dialog = mpDialog.Get()) {
    dialog->mShowSize = show;
    LastListing().mShowSize = show;
  }
}

bool TOpenFileFileListParentView::ShowModificationDate() const {
  const TOpenFileDialog* dialog = mpDialog.Get();
  return dialog && dialog->mShowModificationDate;
}

void TOpenFileFileListParentView::SetShowModificationDate(bool show) {
  if (TOpenFileDialog* dialog = mpDialog.Get()) {
    dialog->mShowModificationDate = show;
    LastListing().mShowModificationDate = show;
  }
}

// Setting the value is enough to navigate: the observer refills the tree or the file list. An
// empty folder is ignored, so the dialog keeps the one it has.
void TOpenFileFileListParentView::BrowseTo(const TDirectory& folder) {
  if (TOpenFileDialog* dialog = mpDialog.Get(); dialog && !folder.IsEmpty()) {
    dialog->mDirectory = folder;
  }
}

// ---- the dialog

TOpenFileDialog::TOpenFileDialog(TMode mode, const TStringList& fileTypes,
                                 const TDirectory& startFolder, const TString& defaultFileName,
                                 const TString& title, bool allowMultipleSelection)
    : TDialog(nullptr, kModalDialogKind, kCaptionButtons, true),
      mMode(mode),
      mAllowMultipleSelection(allowMultipleSelection),
      mFileTypes(fileTypes) {
  // All values are set before the observer is attached below, so this setup triggers no refills of
  // views that do not exist yet.
  const TOpenFileDialogListing listing = LastListing();
  mSortOption = listing.mSortOption;
  mShowSize = listing.mShowSize;
  mShowModificationDate = listing.mShowModificationDate;

  // The caller's folder wins over the remembered one. The existence test comes last and applies to
  // either, so a start folder that has been deleted leads to the home folder, not to the
  // remembered one.
  TDirectory folder = startFolder;
  if (folder.IsEmpty()) folder = TDirectory(RememberedDialogFolder(mFileTypes));
  mDirectory = !folder.IsEmpty() && folder.Exists() ? folder : TDirectory::UserHome();
  mFileName = MakeValidFileName(defaultFileName);

  const TPtr<TDialogStateObserver> observer(new TDialogStateObserver(this));
  mpStateObserver = observer.Get();
  mDirectory.AddObserver(observer.Get(), &TDialogStateObserver::DirectoryChanged, kDeliverDirect);
  mFileTypeIndex.AddObserver(observer.Get(), &TDialogStateObserver::ListingChanged,
                             kDeliverDirect);
  mSortOption.AddObserver(observer.Get(), &TDialogStateObserver::ListingChanged, kDeliverDirect);

  // Has to exist before BuildContent, which passes it to the toolbar, the tree and the file list
  // as they are made.
  mpParentView = new TOpenFileFileListParentView(this);
  BuildContent(title);

  // Needs the views from BuildContent, since the view to focus is one of them.
  GrabKeyboardFocus(DefaultFocusView());
  SetButtonHandlers([this] { OkAction(); }, 0, [this] { CancelAction(); }, 0);
}

TOpenFileDialog::~TOpenFileDialog() {
  // The observer goes before the values it hears.
  mpStateObserver->DetachAll();
}

// Both the tree and the file list are made in each mode, but only the one that fits the mode is
// put into the window. The name field and the type menu exist only outside folder mode.
void TOpenFileDialog::BuildContent(const TString& title) {
  const TPtr<TUniformedColumnRack> main(new TUniformedColumnRack());
  main->SetMargin(8);
  if (mMode != kChooseFolder) {
    const TPtr<TRowRack> folderRow(new TRowRack());
    folderRow->SetMargin(0);
    const TPtr<TTextView> folderLine(new TTextView(mDirectory, 2));
    folderLine->SetSize(kColumnWidth, kFieldHeight);
    folderRow->AddChild(TViewPair::WithLabel(TString(), folderLine, 30));
    main->AddChild(folderRow);
  }

  const TPtr<TRowRack> browserRow(new TRowRack());
  browserRow->SetMargin(0);
  const TPtr<TColumnRack> locations(new TColumnRack());
  locations->SetMargin(2);
  mpDrivesToolbar = new TDrivesToolbarView(mpParentView.Get());
  mpDrivesToolbar->SetSize(TDrivesToolbarView::kButtonLength, kListHeight);
  locations->AddChild(mpDrivesToolbar);
  browserRow->AddChild(locations);

  const TPtr<TUniformedColumnRack> right(new TUniformedColumnRack());
  right->SetMargin(2);
  right->SetSpacing(0, 4);
  const TPtr<TColumnRack> listFrame(new TColumnRack());
  listFrame->SetBackgroundStyle(kBackgroundFramedBackPanel);
  listFrame->SetMargin(2);

  // RebuildTree fills this preset, and CanAccept and SelectedPaths read the selected node from it,
  // so it must be there before the first rebuild.
  mpDirectoryPreset = new TNodeListPreset();
  mpDirectoryListView = new TDirectoryListView(mpParentView.Get(), mpDirectoryPreset);
  mpDirectoryListView->SetRowHeight(kRowHeight);
  mpDirectoryListView->SetKeyHandlerOwner(this, &TOpenFileDialog::ListKeyHandler);
  mpDirectoryListView->DisableBrowserEntries();
  mpDirectoryListView->SetSize(kListWidth, kListHeight);
  // The folder was set before the observer was attached, so the first filling has to be asked for
  // here.
  RebuildTree();

  mpFileListView = new TFileListView(mpParentView.Get());
  // Sub-folders get rows too, which is what lets a double click or Return walk down into them.
  mpFileListView->SetListingMode(TFileListRootNode::kFilesAndFolders);
  mpFileListView->SetRowHeight(kRowHeight);
  mpFileListView->SetKeyHandlerOwner(this, &TOpenFileDialog::ListKeyHandler);
  mpFileListView->SetDirectory(mDirectory.Value());
  mpFileListView->DisableLoadEntries();
  mpFileListView->SetMultiSelection(mAllowMultipleSelection);
  mpFileListView->SetSize(kListWidth, kListHeight);
  UpdateListing();

  if (mMode == kChooseFolder) {
    listFrame->AddChild(mpDirectoryListView);
  } else {
    listFrame->AddChild(mpFileListView);
  }
  right->AddChild(listFrame);

  if (mMode == kChooseFolder) {
    const TPtr<THorizontalAligner> buttons = NewHorizontalAligner(0);
    buttons->SetSize(kColumnWidth, kButtonHeight);
    mpOkButton = AddTextButton(*buttons, TPoint{}, TSurfaceSize{kButtonWidth, kButtonHeight},
                               ExpandProductMacros(u"OK"), [this] { OkAction(); },
                               TButton::THandler());
    AddTextButton(*buttons, TPoint{}, TSurfaceSize{kButtonWidth, kButtonHeight},
                  ExpandProductMacros(u"Cancel"), [this] { CancelAction(); },
                  TButton::THandler());
    right->AddChild(buttons);
  } else {
    const TPtr<THorizontalAligner> bottom(new THorizontalAligner(kAlignerJustified));
    bottom->SetMargins(0, 0, 0, 0);
    bottom->SetSize(kColumnWidth, 2 * kButtonHeight);
    const TPtr<TUniformedColumnRack> fields(new TUniformedColumnRack());
    fields->SetMargin(0);
    fields->SetSpacing(0, 4);
    mpFileNameField = new TTextField(mFileName, kBackgroundFramedBackPanel);
    mpFileNameField->SetSize(kFieldWidth, kFieldHeight);
    // With live updates the typed text reaches mFileName during editing, and CanAccept, which
    // enables the OK button, reads it there.
    mpFileNameField->SetLiveUpdate(true);
    mpFileNameField->SetKeyHandler(this, &TOpenFileDialog::NameFieldKeyHandler);
    fields->AddChild(TViewPair::WithLabel(TString(u"Filename:"), mpFileNameField, kLabelWidth));
    // The order is a contract: 0 shows everything, 1 all given types, and from 2 on one type each.
    // With two types the menu has four entries, and entry 3 stands for mFileTypes[1]. ShownFilters
    // and ShowAllFiles rely on these positions.
    TStringList entries;
    entries.Append(ExpandProductMacros(u"Show all files"));
    entries.Append(ExpandProductMacros(u"Show all supported files"));
    for (const TString& type : mFileTypes) entries.Append(type);
    mpFileTypePopUp = new TPopUpMenu(&mFileTypeIndex);
    mpFileTypePopUp->SetEntries(entries);
    mpFileTypePopUp->SetSize(kFieldWidth, kFieldHeight);
    const TString typesLabel =
        ExpandProductMacros(mMode == kOpenFiles ? u"Filetypes:" : u"Save as type");
    fields->AddChild(TViewPair::WithLabel(typesLabel, mpFileTypePopUp, kLabelWidth));
    bottom->AddChild(fields);

    const TPtr<TUniformedColumnRack> buttons(new TUniformedColumnRack());
    buttons->SetMargin(0);
    buttons->SetSpacing(0, 0);
    mpOkButton = AddTextButton(*buttons, TPoint{}, TSurfaceSize{kButtonWidth, kButtonHeight},
                               ExpandProductMacros(u"OK"), [this] { OkAction(); },
                               TButton::THandler());
    mpOkButton->SetEnabledCallback([this] { return CanAccept(); });
    AddTextButton(*buttons, TPoint{}, TSurfaceSize{kButtonWidth, kButtonHeight},
                  ExpandProductMacros(u"Cancel"), [this] { CancelAction(); },
                  TButton::THandler());
    bottom->AddChild(buttons);
    right->AddChild(bottom);
  }
  browserRow->AddChild(right);
  main->AddChild(browserRow);

  ContentView()->AddChild(main);
  // Comes after all content is added, because the window's size is worked out from the finished
  // rack.
  const TSurfaceSize windowSize = SetupFrame(title, main->Size());
  SetupWindow(windowSize, false);
}

TFocusRootView* TOpenFileDialog::DefaultFocusView() {
  if (mMode == kChooseFolder) return mpDirectoryListView.Get();
  if (mMode == kOpenFiles) return mpFileListView.Get();
  return mpFileNameField.Get();
}

// Outside folder mode a file name is required, even when several rows are selected.
bool TOpenFileDialog::CanAccept() const {
  if (mMode == kChooseFolder) {
    return mpDirectoryPreset && !mpDirectoryPreset->SelectedNodeName().IsEmpty();
  }
  return !mFileName.Value().IsEmpty();
}

void TOpenFileDialog::OkAction() {
  // Return and double clicks arrive here without passing the OK button, so its enabled state alone
  // would not hold them back.
  if (!CanAccept()) return;
  // The first confirmation for these types is kept; later ones do not
  // move it.
  RememberedFolders().emplace(FolderKey(mFileTypes), mDirectory.Value().Path());
  mCanceled = false;
  RequestClose();
}

void TOpenFileDialog::CancelAction() {
  // The cleared name and the flag both make SelectedPaths come out empty in the file modes; folder
  // mode depends on the flag.
  mFileName = TString();
  mCanceled = true;
  RequestClose();
}

// Acts only once the new value is in place, since both branches read mDirectory again.
void TOpenFileDialog::OnDirectoryChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  if (mMode == kChooseFolder) {
    RebuildTree();
  } else if (mpFileListView) {
    mpFileListView->SetDirectory(mDirectory.Value());
  }
}

void TOpenFileDialog::OnListingChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateListing();
}

// Entries 0 and 1 both give the full type list; what tells them apart is the show-all flag that
// UpdateListing passes beside it. An index beyond the types falls back to the full list as well.
TStringList TOpenFileDialog::ShownFilters() const {
  const int index = mFileTypeIndex.Value();
  if (index >= 2 && index - 2 < mFileTypes.Count()) {
    TStringList one;
    one.Append(mFileTypes[index - 2]);
    return one;
  }
  return mFileTypes;
}

void TOpenFileDialog::UpdateListing() {
  if (!mpFileListView) return;
  mpFileListView->SetListing(ShownFilters(), TStringList(), mFileTypeIndex.Value() == 0,
                             TDiskBrowserSortOption(mSortOption.Value()), true);
}

// Builds only the chain of folders leading to the current one, as a fresh tree that replaces the
// previous one.
void TOpenFileDialog::RebuildTree() {
  if (!mpDirectoryListView) return;
  const TDirectory& folder = mDirectory.Value();
  const TDirectory home = TDirectory::UserHome();
  TStringList components;
  // Strictly below home the path is split relative to it, so home can serve as the root. Home
  // itself and folders elsewhere are split without a base.
  if (IsInsideDirectory(folder, home) && !IsSameDirectory(folder, home)) {
    TString base = home.Path();
    // The base goes in without its trailing slash: "/home/user/" becomes "/home/user". A lone "/"
    // is kept, as cutting it would leave nothing.
    if (base.Length() > 1 && base.EndsWithChar(u'/')) base = base.SubString(0, base.Length() - 1);
    SplitPathComponents(folder, components, base);
  } else {
    SplitPathComponents(folder, components);
  }
  // Without components there is no root to build, so the old tree and selection stay.
  if (components.IsEmpty()) return;
  TString rootName = components[0];
  // The root's name has to end in a slash: "/home/user" gains one, while "/" already has it.
  if (!rootName.EndsWithChar(u'/')) rootName += u"/";
  const TPtr<TNodeListViewNode> root(new TNodeListViewNode(rootName));
  root->SetFolded(false);
  TNodeListViewNode* parent = root.Get();
  // Each component becomes the child of the one before, so three components give a chain three
  // levels deep. The raw parent pointer outlives the local reference, which relies on AddChild
  // keeping the node.
  for (int i = 1; i < components.Count(); ++i) {
    TPtr<TNodeListViewNode> node(new TNodeListViewNode(components[i]));
    node->SetFolded(false);
    parent->AddChild(node.Get());
    parent = node.Get();
  }
  mpDirectoryPreset->SetTree(root.Get());
  // The selection is the full path, which folder mode later returns as its result. The current
  // folder can thus be confirmed without a click.
  mpDirectoryPreset->SetSelectedNodeName(folder.Path());
  mpDirectoryListView->Rebuild(*mpDirectoryPreset);
}

// Returns false, changing nothing, when the path is neither a folder nor a file, for example
// because it has been deleted since it was listed.
bool TOpenFileDialog::EnterOrTake(const TString& path) {
  const TPtr<TOpenFileDialog> keep(this);
  // Confirming can close the dialog, so a reference is held until this method has returned.
  if (DirectoryExists(path)) {
    mDirectory = TDirectory(path);
    // When opening, the old name belonged to the folder just left and must not be confirmed in the
    // new one. When saving, the typed name is kept, so a user can enter it first and then look for
    // a folder.
    if (mMode == kOpenFiles) mFileName = TString();
    return true;
  }
  if (FileExists(path)) {
    // Only the bare name is kept, and SelectedPaths joins it to mDirectory, so the path must lie
    // in the current folder.
    mFileName = ExtractFileName(path);
    OkAction();
    return true;
  }
  return false;
}

void TOpenFileDialog::ReturnInList() {
  if (!mpFileListView || !mpFileListView->HasSelection()) return;
  const int32_t row = mpFileListView->SelectedIndex();
  // Looks only at the row from SelectedIndex. If it is a file while several rows are selected, it
  // merely confirms the dialog, and SelectedPaths then collects all of the rows.
  EnterOrTake(mDirectory.Value().Path() + mpFileListView->NodeAtRow(row)->Name());
}

void TOpenFileDialog::FocusList() {
  if (mMode == kChooseFolder) {
    GrabKeyboardFocus(mpDirectoryListView.Get());
  } else {
    GrabKeyboardFocus(mpFileListView.Get());
  }
}

// Receives the dialog as the untyped owner given to SetKeyHandlerOwner. True means the key is used
// up; false leaves it to the list, as with the arrow keys.
bool TOpenFileDialog::ListKeyHandler(void* object, const TKeyboardKey& key, int32_t released,
                                     bool repeat) {
  auto* dialog = static_cast<TOpenFileDialog*>(object);
  const bool tab = IsPlainOrShiftTab(key);
  const bool escape = IsPlainOrControlKey(key, kKeyCodeEscape);
  const bool enter = IsPlainOrControlKey(key, kKeyCodeReturn);
  if (!tab && !escape && !enter) return false;
  // Releases and repeats of these keys are swallowed without acting, so holding Return down does
  // not walk through several folders or confirm by accident.
  if (released || repeat) return true;
  // The actions below may close the dialog, so it is held until the handler is done.
  const TPtr<TOpenFileDialog> keep(dialog);
  if (tab) {
    // Folder mode has no name field; there Tab is used up without effect.
    if (dialog->mMode != kChooseFolder) GrabKeyboardFocus(dialog->mpFileNameField.Get());
  } else if (escape) {
    dialog->CancelAction();
  } else if (dialog->mMode == kChooseFolder) {
    dialog->OkAction();
  } else {
    dialog->ReturnInList();
  }
  return true;
}

// The counterpart of ListKeyHandler for the name field: Tab leads back to the list, and Return
// with an empty name is used up but does nothing.
bool TOpenFileDialog::NameFieldKeyHandler(void* object, const TKeyboardKey& key,
                                          int32_t released, bool repeat) {
  auto* dialog = static_cast<TOpenFileDialog*>(object);
  const bool tab = IsPlainOrShiftTab(key);
  const bool escape = IsPlainOrControlKey(key, kKeyCodeEscape);
  const bool enter = IsPlainOrControlKey(key, kKeyCodeReturn);
  if (!tab && !escape && !enter) return false;
  if (released || repeat) return true;
  const TPtr<TOpenFileDialog> keep(dialog);
  if (tab) {
    dialog->FocusList();
  } else if (escape) {
    dialog->CancelAction();
  } else if (!dialog->mFileName.Value().IsEmpty()) {
    // Ends the edit first, so that OkAction works on the finished text.
    dialog->mpFileNameField->EndEditing();
    dialog->OkAction();
  }
  return true;
}

// Meant to be called once after the dialog has closed, since in save mode each call may ask the
// user about overwriting.
TStringList TOpenFileDialog::SelectedPaths() {
  TStringList paths;
  if (mCanceled) return paths;
  const TString folder = mDirectory.Value().Path();
  if (mMode == kChooseFolder) {
    // The selected node counts, not mDirectory, and its name is already a full path.
    paths.Append(mpDirectoryPreset->SelectedNodeName());
  } else if (mMode == kOpenFiles) {
    if (mAllowMultipleSelection && mpFileListView->HasMultipleSelection()) {
      TList<int32_t> rows = mpFileListView->SelectedIndexes();
      // Puts the paths in the order of the rows, not of the clicks: rows selected as 7, 2, 5 are
      // returned as 2, 5, 7.
      std::sort(rows.begin(), rows.end());
      for (const int32_t row : rows) paths.Append(folder + mpFileListView->NodeAtRow(row)->Name());
    } else if (!mFileName.Value().IsEmpty()) {
      paths.Append(folder + mFileName.Value());
    }
  } else if (mMode == kSaveFile && !mFileName.Value().IsEmpty()) {
    // With the types "*.xvmi" and "*.mid", "song" becomes "song.xvmi", while "song.MID" stays,
    // because an ending from any type is accepted in any letter case. Without types the name is
    // used as typed.
    TString path = folder + mFileName.Value();
    const bool complete = std::any_of(mFileTypes.begin(), mFileTypes.end(), [&](const TString& t) {
      return path.EndsWithNoCase(ExtensionOfType(t));
    });
    if (!complete && !mFileTypes.IsEmpty()) path += ExtensionOfType(mFileTypes[0]);
    // Tested after the extension is added, so typing "song" asks about an existing "song.xvmi".
    if (FileExists(path)) {
      const int answer = AskYesNo(
          ExpandProductMacros(u"The file already exists.\nWould you like to overwrite it?"),
          ExpandProductMacros(u"Overwrite Existing File?"));
      if (answer == 0) return paths;
    }
    paths.Append(path);
  }
  return paths;
}

// ---- hooks

TDirectory TOpenFileDialog::BrowseForFolderHook(const TDirectory& startFolder,
                                                const TString& title) {
  const TString path =
      FirstPathOf(RunFileDialog(kChooseFolder, TStringList(), startFolder, TString(), title, false));
  // An empty TDirectory tells the caller that nothing was chosen.
  return path.IsEmpty() ? TDirectory() : TDirectory(path);
}

TString TOpenFileDialog::OpenFileHook(const TStringList& fileTypes, const TDirectory& startFolder,
                                      const TString& title) {
  return FirstPathOf(RunFileDialog(kOpenFiles, fileTypes, startFolder, TString(), title, false));
}

TStringList TOpenFileDialog::OpenMultipleFilesHook(const TStringList& fileTypes,
                                                   const TDirectory& startFolder,
                                                   const TString& title) {
  // The only hook that allows several rows to be selected; the others reduce the result to its
  // first path.
  return RunFileDialog(kOpenFiles, fileTypes, startFolder, TString(), title, true);
}

TString TOpenFileDialog::SaveFileHook(const TStringList& fileTypes, const TDirectory& startFolder,
                                      const TString& defaultFileName, const TString& title) {
  return FirstPathOf(
      RunFileDialog(kSaveFile, fileTypes, startFolder, defaultFileName, title, false));
}

}  // namespace velmora
