/*
 * Asks for a name in a modal window, then creates a sub-folder or renames an entry on disk. Each
 * dialog's constructor calls Open, which builds the shared frame; confirming runs the subclass's
 * Confirm, which takes the edited name, requests the close and passes the name to
 * CreateNamedDirectory or RenameDirOrFile. These two do the disk work, have the browser rescan and
 * report a failure in a message. They need no window and accept a null browser, so they also work
 * once the browser is gone.
 */
#include "editors/browser/DirOrFileDialogs.h"

#include <algorithm>
#include <sys/stat.h>

#include "editors/browser/FileListBrowser.h"
#include "foundation/files/Directory.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/views/Button.h"
#include "gui/views/TextField.h"
#include "gui/views/TextView.h"

namespace velmora {

namespace {

constexpr int32_t kDialogPathMargin = 40;
constexpr int32_t kLeastDialogWidth = 200;
constexpr int32_t kNameDialogMargin = 8;
constexpr int32_t kNameButtonRowHeight = 38;
constexpr int32_t kNameDialogCloseButton = 1;

// A path 300 wide gives 340, one 100 wide gives 140 and is raised to 200, and one 700 wide is cut
// to the given most. That limit must not be below kLeastDialogWidth, as std::clamp requires
// ordered bounds.
int32_t DialogWidthOfPath(const TString& path, int32_t most) {
  const int32_t width = TextWidthInRole(path, TFontRole::kStandard) + kDialogPathMargin;
  return std::clamp(width, kLeastDialogWidth, most);
}

// Anything at the path, a dangling link too.
bool EntryExists(const TString& path) {
  // lstat looks at a link itself; stat would follow it and report a dangling one as missing.
  struct stat info;
  return lstat(TPathBytes(path).CStr(), &info) == 0;
}

// Joined to format strings before they are filled, so it must stay free of percent signs.
const char16_t* const kModifyHint =
    u"\n\nPlease make sure that you have permissions to modify the given directory.";

}  // namespace

int32_t NewDirectoryDialogWidth(const TString& parentFolder) {
  return DialogWidthOfPath(parentFolder, 600);
}

int32_t RenameDialogWidth(const TString& folder, const TString& name) {
  return DialogWidthOfPath(folder + name, 500);
}

int32_t RenameSelectionEnd(const TString& name) {
  if (ExtractFileExtension(name).IsEmpty()) {
    return 0;
  }
  return RemoveFileExtension(name).Length();
}

bool CreateNamedDirectory(TFileListBrowser* browser, const TString& parentFolder,
                          const TString& name) {
  if (name.IsEmpty()) {
    return true;
  }
  TDirectory folder(parentFolder);
  folder.Descend(name);
  if (folder.Exists()) {
    return true;
  }
  folder.Create(false);
  if (browser) {
    browser->Rescan();
  }
  // Success is read back from the disk, as the result of Create is not used.
  const bool created = folder.Exists();
  if (!created) {
    ShowErrorMessage(
        TString::Format(TString(u"Failed to create a new directory in '%s'.") + kModifyHint,
                        parentFolder),
        TString());
  }
  return created;
}

bool RenameDirOrFile(TFileListBrowser* browser, const TString& folder, const TString& oldName,
                     const TString& newName) {
  // An unchanged name has to leave here: the check below would find the entry itself at the target
  // and report a failure.
  if (newName.IsEmpty() || newName == oldName) {
    return true;
  }
  // Joined as they are, so the folder must end with its separator.
  const TString source = folder + oldName;
  const TString target = folder + newName;
  // Names differ only in case are still two names here: the target must
  // not be some other entry, which the move would replace.
  const bool moved = !EntryExists(target) && MoveFileOrDirectory(source, target);
  if (moved) {
    if (browser) {
      browser->Rescan();
    }
  } else {
    ShowErrorMessage(TString::Format(TString(u"Failed to rename '%s'.") + kModifyHint, source),
                     TString());
  }
  return moved;
}

// ---- the dialogs

TDirOrFileNameDialog::TDirOrFileNameDialog(TFileListBrowser* browser, const TString& name)
    : TDialog(nullptr, kModalDialogKind, kNameDialogCloseButton, true),
      mpBrowser(browser),
      mBrowserLife(dynamic_cast<TWeakReferenceable*>(browser)),
      mBrowserWatched(mBrowserLife.Get() != nullptr),
      mName(name) {}

// An empty weak pointer alone could mean a browser that is gone or one that could never be
// watched. The flag taken at construction tells them apart, and an unwatched browser is returned
// as it was given.
TFileListBrowser* TDirOrFileNameDialog::Browser() const {
  return !mBrowserWatched || mBrowserLife.Get() ? mpBrowser : nullptr;
}

TDirOrFileNameDialog::~TDirOrFileNameDialog() = default;

void TDirOrFileNameDialog::Open(const TString& caption, int32_t width, const TString& path,
                                int32_t pathWidth, const TString& okCaption, char16_t okKey,
                                char16_t cancelKey) {
  SetButtonHandlers([this] { Confirm(); }, okKey, [this] { Destroy(); }, cancelKey);
  const TSurfaceSize windowSize =
      SetupFrame(ExpandProductMacros(caption), TSurfaceSize{width, kContentHeight});
  TDialogBackgroundView* content = ContentView();

  TPtr<TTextView> pathView(new TTextView(FitTextMiddleToWidth(path, pathWidth, TFontRole::kStandard),
                                         kTextColorBody, 0, TFontRole::kStandard));
  pathView->SetPosition(kNameDialogMargin, kNameDialogMargin);
  // A pixel more: the view keeps a line only when it is narrower than the
  // view, and the fitted path may take the whole width.
  pathView->SetSize(width - kDialogPathMargin + 1, 14);
  content->AddChild(pathView);

  mpField = new TTextField(mName, kBackgroundFramedBackPanel);
  mpField->SetPosition(kNameDialogMargin, 26);
  mpField->SetSize(width - 2 * kNameDialogMargin, 18);
  mpField->SetKeyHandler(this, &TDirOrFileNameDialog::NameFieldKeyHandler);
  content->AddChild(TPtr<TView>(mpField.Get()));

  const TPtr<THorizontalAligner> buttons = NewHorizontalAligner(kNameDialogMargin);
  const TSurfaceSize buttonSize{80, 22};
  AddTextButton(*buttons, TPoint{}, buttonSize, okCaption, [this] { Ok(); }, TButton::THandler());
  AddTextButton(*buttons, TPoint{}, buttonSize, TString(u"Cancel"), [this] { Cancel(); },
                TButton::THandler());
  buttons->SetSize(windowSize.mWidth, kNameButtonRowHeight);
  // The row starts at 82 - 38 = 44, just where the field ends (26 + 18). A change to one of these
  // heights has to keep them in step.
  buttons->SetPosition(0, kContentHeight - kNameButtonRowHeight);
  content->AddChild(TPtr<TView>(buttons.Get()));

  SetupWindow(windowSize, false);
  mpField->BeginEditing();
}

TString TDirOrFileNameDialog::TakeNameAndClose() {
  // A click on the button took the focus, which committed the edit; Return
  // comes here while the field still edits.
  mpField->EndEditing();
  // Copied before the close is requested, so the result doesn't depend on what closing does to the
  // dialog.
  const TString name = mName.Value();
  RequestClose();
  return name;
}

// The object is the dialog that Open registered with the field. Releases and repeats of Return and
// Escape also give true but do nothing, so a held Return confirms once; other keys give false.
bool TDirOrFileNameDialog::NameFieldKeyHandler(void* object, const TKeyboardKey& key,
                                               int32_t released, bool repeat) {
  auto* dialog = static_cast<TDirOrFileNameDialog*>(object);
  const bool isReturn = IsPlainOrControlKey(key, kKeyCodeReturn);
  if (!isReturn && !IsPlainOrControlKey(key, kKeyCodeEscape)) {
    return false;
  }
  if (!released && !repeat) {
    // Ok and Cancel can end in the dialog's release while its own code is still running.
    const TPtr<TDirOrFileNameDialog> keep(dialog);
    if (isReturn) {
      dialog->Ok();
    } else {
      dialog->Cancel();
    }
  }
  return true;
}

TNewDirectoryDialog::TNewDirectoryDialog(TFileListBrowser* browser, const TString& parentFolder)
    : TDirOrFileNameDialog(browser, TString()), mParentFolder(parentFolder) {
  // The text gets the dialog's width less the margin: a path 300 wide has 300 in a 340 wide
  // dialog. At the 600 limit 560 remain, and longer paths are shortened in the middle.
  const int32_t width = NewDirectoryDialogWidth(parentFolder);
  Open(TString(u"Create a new directory"), width, parentFolder, width - kDialogPathMargin,
       TString(u"Create"), 0, 0);
}

void TNewDirectoryDialog::Confirm() {
  // Closing may drop the last other reference, yet the parent folder and Browser() are still
  // needed after it.
  const TPtr<TNewDirectoryDialog> keep(this);
  const TString name = TakeNameAndClose();
  CreateNamedDirectory(Browser(), mParentFolder, name);
}

TRenameDirOrFileDialog::TRenameDirOrFileDialog(TFileListBrowser* browser, const TString& folder,
                                               const TString& name)
    : TDirOrFileNameDialog(browser, name), mFolder(folder), mOldName(name) {
  const int32_t width = RenameDialogWidth(folder, name);
  Open(TString(u"Rename a file"), width, folder + name, width - 44, TString(u"Rename"), u'r',
       u'c');
  // Without an extension nothing is selected: the cursor waits at the end.
  const int32_t end = RenameSelectionEnd(name);
  // Must follow Open, which creates the field and starts the edit. "kick.wav" selects 0 to 4,
  // while "readme" gets 6 to 6, an empty selection behind the last letter.
  Field()->SetSelection(end > 0 ? 0 : name.Length(), end > 0 ? end : name.Length());
}

void TRenameDirOrFileDialog::Confirm() {
  const TPtr<TRenameDirOrFileDialog> keep(this);
  const TString name = TakeNameAndClose();
  // The old name is the one the dialog opened with, so confirming an untouched field changes
  // nothing on disk.
  RenameDirOrFile(Browser(), mFolder, mOldName, name);
}

}  // namespace velmora
