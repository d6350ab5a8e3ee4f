// The document operations of the application: new, load, save, the
// template document, the question about unsaved changes and the recent
// lists.

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/system/FileDialogs.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "plugin_shell/framework/Application.h"

namespace velmora {

namespace {

// Takes the application's document through its life: created, filled from a file or from the
// template, written back, replaced. The Post methods only queue a command, which later calls the
// matching method on the initialized application. Replacing a document follows a fixed order: the
// question about unsaved changes unless the caller turns it off, the release event for a document
// that exists, the creating or loading, then the event for the new document. Save and SaveAs meet
// in WriteDocumentTo. Successful loads and saves feed the recent lists in the preferences, and
// those lists give the file dialogs a start folder.
constexpr int kMaxRecentFiles = 10;

using TRecentFileList = TObservableList<TObservableBaseType<TString>>;

// The text goes in as an argument, not as the format, so a percent sign in a file name is printed
// as it is.
void LogApplication(const TString& text) { TLog::Log("Application", "%s", text.CString()); }

void Inform(const TString& text) { ShowMessage(text, kInfoMessage); }

// Progress goes to the log and to the user, in words of their own.
void Report(const TString& logText, const TString& infoText) {
  LogApplication(logText);
  Inform(infoText);
}

// Long operations show the busy cursor and hold the frames back.
class TSuspendingScope {
 private:
  // Members are destroyed in reverse order, so the frame suspension ends before the busy cursor
  // does.
  TBusyCursor mBusyCursor;
  TApplication::TScopedFrameSuspension mSuspension;
};

// Keeps the list newest first, with the path at index 0. A path already listed moves up instead of
// appearing twice.
void AddRecentFile(TRecentFileList& list, const TString& path) {
  int found = -1;
  for (int i = 0; i < list.Count(); ++i) {
    // The comparison ignores case, so "C:\A.x" and "c:\a.x" count as one file. The old entry is
    // removed, so the list takes on the newest spelling.
    if (list.Value(i).EqualsNoCase(path)) {
      found = i;
      break;
    }
  }
  // Removing the old entry already makes room, so the last one is dropped only for a new path.
  // With 10 entries, a known path at index 4 moves to 0 and a new path pushes out index 9; both
  // end at 10.
  if (found >= 0) {
    list.RemoveAt(found);
  } else if (list.Count() >= kMaxRecentFiles) {
    list.RemoveLast();
  }
  list.Insert(path, 0);
}

bool PruneRecentFileList(TRecentFileList& list) {
  bool removed = false;
  // Runs from the end because RemoveAt shifts the later entries down. Removing index 3 of 5 moves
  // the old index 4 to 3, which was already checked, and the loop goes on with 2.
  for (int i = list.Count() - 1; i >= 0; --i) {
    if (!FileExists(list.Value(i))) {
      list.RemoveAt(i);
      removed = true;
    }
  }
  return removed;
}

// The folder of the document's file, else of the newest file of the list.
TDirectory DialogStartFolder(const TDocumentRoot* document,
                             TRecentFileList TGraphPortPrefs::*recentFiles) {
  if (document && !document->FileName().IsEmpty()) {
    return ExtractDirectory(document->FileName());
  }
  const TGraphPortPrefs* prefs = TGraphPortPrefs::Instance();
  // The caller picks the loaded or the saved list through the member pointer. Index 0 is the
  // newest entry because AddRecentFile inserts there.
  if (prefs && (prefs->*recentFiles).Count() > 0) {
    return ExtractDirectory((prefs->*recentFiles).Value(0));
  }
  return TDirectory();
}

// A fresh document: nothing to undo, nothing to save.
void ClearHistoryAndChanges(TDocumentRoot& document) {
  document.ClearUndoHistory();
  // AskSaveChanges looks at this flag; left set, it would offer to save a document the user has
  // not touched.
  document.ClearModified();
  document.ClearModifiedSinceBackup();
}

class TApplicationCreateNewDocumentCommand : public TCommand {
 public:
  explicit TApplicationCreateNewDocumentCommand(bool withoutTemplate)
      : mWithoutTemplate(withoutTemplate) {}
  void Execute() override {
    // The application is looked up when the command runs, not when it is posted. If none is
    // initialized by then, the command does nothing.
    if (TApplication* application = TApplication::InitializedInstance()) {
      if (mWithoutTemplate) {
        application->NewDocumentWithoutTemplate();
      } else {
        application->NewDocument();
      }
    }
  }

 private:
  bool mWithoutTemplate;
};

class TApplicationLoadDocumentCommand : public TCommand {
 public:
  // An empty path lets the user choose the file.
  TApplicationLoadDocumentCommand(const TString& path, bool askToSave)
      : mPath(path), mAskToSave(askToSave) {}
  void Execute() override {
    if (TApplication* application = TApplication::InitializedInstance()) {
      if (mPath.IsEmpty()) {
        application->LoadDocumentChosenByUser(mAskToSave);
      } else {
        application->LoadDocumentFromFile(mPath, mAskToSave);
      }
    }
  }

 private:
  // Held by value, since the command runs after the caller's string may be gone.
  TString mPath;
  bool mAskToSave;
};

}  // namespace

// ---- requests

void TApplication::PostNewDocument() {
  PostGuiCommand(new TApplicationCreateNewDocumentCommand(false));
}

void TApplication::PostNewDocumentWithoutTemplate() {
  PostGuiCommand(new TApplicationCreateNewDocumentCommand(true));
}

void TApplication::PostLoadDocument() {
  // The empty path leads to LoadDocumentChosenByUser, and true makes it ask about unsaved changes
  // before the dialog opens.
  PostGuiCommand(new TApplicationLoadDocumentCommand(TString(), true));
}

void TApplication::RequestLoadDocument(const TString& path) {
  if (!mReady) {
    // Only one path is kept: a second request before the application is ready replaces the first.
    mPendingDocumentPath = path;
    return;
  }
  PostGuiCommand(new TApplicationLoadDocumentCommand(path, true));
}

bool TApplication::CanOpenFiles(const TStringList& paths) {
  const TStringList wildcards = DocumentWildcards();
  for (const TString& path : paths) {
    if (MatchesFileExtensionFilter(path, wildcards)) {
      return true;
    }
  }
  return false;
}

// Opens the first path that matches the document wildcard and ignores the rest. Without a match
// nothing happens, which CanOpenFiles tells beforehand.
void TApplication::OpenFiles(const TStringList& paths) {
  const TStringList wildcards = DocumentWildcards();
  for (const TString& path : paths) {
    if (MatchesFileExtensionFilter(path, wildcards)) {
      RequestLoadDocument(path);
      return;
    }
  }
}

// ---- the document kind

TStringList TApplication::DocumentWildcards() const {
  TStringList wildcards;
  wildcards.Append(DocumentWildcard());
  return wildcards;
}

TString TApplication::DocumentExtension() const {
  TString extension = DocumentWildcard();
  // Only the star goes and the dot stays: "*.abc" gives ".abc", ready to be appended to a bare
  // file name.
  return extension.ReplaceFirst(TString(u"*"), TString());
}

TString TApplication::TemplateDocumentPath() const {
  // The parts are joined without a separator, so the folder's path has to end with one.
  return TDirectory::UserPreferences().Path() + TString(u"TemplateDocument") + DocumentExtension();
}

bool TApplication::LoadTemplateDocument() { return LoadDocument(TemplateDocumentPath()); }

void TApplication::SendEvent(TApplicationEvent* event) {
  // Holds the event for the length of the call, so callers can pass a bare new expression even
  // when there is no queue.
  const TPtr<TApplicationEvent> held(event);
  if (TApplicationEventQueue* queue = TApplicationEventQueue::Instance()) {
    queue->SendEvent(held.Get());
  }
}

// Sets released to true only when an empty document has taken the old one's place. It stays false
// without a document, when the application keeps the old one during loading, and when a step
// throws.
void TApplication::ReleaseDocumentForReplacement(bool& released) {
  released = false;
  if (!HasDocument()) {
    return;
  }
  // Sent before the check below, so listeners let go of the old document even when it stays in
  // place until the load.
  SendEvent(new TAppReleasesDocumentEvent());
  if (!ReleasesDocumentBeforeLoading()) {
    return;
  }
  TString kind = DocumentKindName();
  Report(TString(u"Releasing the old document..."),
         TString::Format(u"Releasing the old %s...", kind.ToLower()));
  // Placed after the report above, so the user still sees the release announced but no info
  // messages from the steps that follow.
  TScopedSuppressInfoMessages quiet;
  CreateNewDocument();
  // What the old document posted to other roles must not reach the new one.
  if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
    communicator->WaitUntilAllProcessed(kThreadRoleGui);
    communicator->ProcessCommands();
  }
  released = true;
}

void TApplication::CreateNewDocumentAfterFailure() {
  // A load that failed while a document is still there leaves that document alone.
  if (HasDocument()) {
    return;
  }
  CreateNewDocument();
  SendEvent(new TAppCreatedNewDocumentEvent());
}

// ---- new documents

void TApplication::PlainNewDocument() {
  TSuspendingScope suspending;
  TString kind = DocumentKindName();
  kind.ToLower();
  Report(TString(u"Creating a new document..."), TString::Format(u"Creating a new %s...", kind));
  if (HasDocument()) {
    SendEvent(new TAppReleasesDocumentEvent());
  }
  CreateNewDocument();
  if (TDocumentRoot* document = Document()) {
    // Cleared before the event goes out, so listeners meet a document without history or changes.
    ClearHistoryAndChanges(*document);
  }
  SendEvent(new TAppCreatedNewDocumentEvent());
  Report(TString(u"A new document was created."), TString::Format(u"A new %s was created.", kind));
}

bool TApplication::NewDocumentWithoutTemplate() {
  try {
    if (!AskSaveChangesIfEnabled()) {
      return false;
    }
    PlainNewDocument();
    return true;
  } catch (const TReadableException& exception) {
    // Only readable exceptions end here as a message and false; others pass on to the caller.
    ShowMessage(TString::Format(u"Failed to create a new document:\n\n%s", exception.Message()),
                kErrorMessage);
    return false;
  }
}

bool TApplication::NewDocument() {
  // Checked before asking, because NewDocumentFromTemplate puts the question about unsaved changes
  // itself and the user would otherwise answer twice.
  if (FileExists(TemplateDocumentPath())) {
    return NewDocumentFromTemplate();
  }
  if (!AskSaveChangesIfEnabled()) {
    return false;
  }
  PlainNewDocument();
  return true;
}

bool TApplication::NewDocumentFromTemplate() {
  // Asked before the suspending scope begins, so the question does not appear under the busy
  // cursor with frames held back.
  if (!AskSaveChangesIfEnabled()) {
    return false;
  }
  TSuspendingScope suspending;
  const TString kind = DocumentKindName();
  TString lowerKind = kind;
  lowerKind.ToLower();
  try {
    bool released = false;
    ReleaseDocumentForReplacement(released);
    Report(TString(u"Loading the template document..."),
           TString::Format(u"Loading the template %s...", lowerKind));
    if (LoadTemplateDocument()) {
      Report(TString(u"Successfully loaded template document."),
             TString::Format(u"Successfully loaded template %s.", kind));
      if (TDocumentRoot* document = Document()) {
        // A new document: saving it asks for a name.
        document->FileNameObservable() = TString();
        ClearHistoryAndChanges(*document);
      }
      SendEvent(new TAppCreatedNewDocumentEvent());
      return true;
    }
    // Without an early release no empty document has been put in place yet, so one is created and
    // announced here. The result is still false, since the template did not load.
    if (!released) {
      Report(TString(u"Creating a new document..."),
             TString::Format(u"Creating a new %s...", lowerKind));
      CreateNewDocument();
      SendEvent(new TAppCreatedNewDocumentEvent());
    }
    return false;
  } catch (const TReadableException& exception) {
    CreateNewDocumentAfterFailure();
    ShowMessage(TString::Format(u"Failed to load a template document:\n\n%s", exception.Message()),
                kErrorMessage);
    return false;
  }
}

// ---- loading

bool TApplication::LoadDocumentChosenByUser(bool askToSave) {
  if (askToSave && !AskSaveChangesIfEnabled()) {
    return false;
  }
  const TDirectory startFolder =
      DialogStartFolder(Document(), &TGraphPortPrefs::mRecentLoadedFiles);
  const TString path = OpenFileDialog(DocumentWildcards(), startFolder,
                                      TString::Format(u"Open a new %s", DocumentKindName()));
  if (path.IsEmpty()) {
    return false;
  }
  // Passes false because the question, if wanted, was already put before the dialog.
  return LoadDocumentFromFile(path, false);
}

bool TApplication::LoadDocumentFromFile(const TString& path, bool askToSave) {
  if (!mReady) {
    mPendingDocumentPath = path;
    // True here means the path was accepted for later, not that the document is loaded.
    return true;
  }
  if (askToSave && !AskSaveChangesIfEnabled()) {
    return false;
  }
  TSuspendingScope suspending;
  const TString name = ExtractFileName(path);
  try {
    bool released = false;
    ReleaseDocumentForReplacement(released);
    Report(TString::Format(u"Loading '%s'.", name), TString::Format(u"Loading '%s'...", name));
    if (LoadDocument(path)) {
      const TString loaded = TString::Format(u"Successfully loaded '%s'.", name);
      Report(loaded, loaded);
      AddRecentLoadedFile(path);
      // Never saved over the backup it came from.
      if (path.StartsWith(CrashBackupFolder().Path()) && Document()) {
        // Without a name, the next Save goes to SaveAs and the user picks a new place.
        Document()->FileNameObservable() = TString();
      }
      SendEvent(new TAppCreatedNewDocumentEvent());
      return true;
    }
    Inform(TString::Format(u"Loading of '%s' failed.", name));
    CreateNewDocumentAfterFailure();
    return false;
  } catch (const TReadableException& exception) {
    CreateNewDocumentAfterFailure();
    ShowMessage(TString::Format(u"Failed to load a document:\n\n%s", exception.Message()),
                kErrorMessage);
    return false;
  }
}

// ---- saving

bool TApplication::Save() {
  const TDocumentRoot* document = Document();
  if (!document) {
    return false;
  }
  const TString path = document->FileName();
  // A document that was never named goes through the dialog, so false can also mean that the user
  // cancelled.
  return path.IsEmpty() ? SaveAs() : SaveToFile(path);
}

bool TApplication::SaveToFile(const TString& path) {
  TBusyCursor busyCursor;
  return WriteDocumentTo(path, false);
}

bool TApplication::WriteDocumentTo(const TString& path, bool afterSaveAs) {
  const TString name = ExtractFileName(path);
  const TString saving = TString::Format(u"Saving '%s'...", name);
  Report(saving, saving);
  // Sent before each attempt; the finish event follows only when the document was saved.
  SendEvent(new TAppPrepareSavingDocumentEvent());
  bool saved = false;
  try {
    saved = SaveDocument(path);
  } catch (const TReadableException& exception) {
    // The exception stops here and saved stays false, so the failure report below follows the
    // error box.
    ShowMessage(exception.Message(), kErrorMessage);
  }
  if (saved) {
    AddRecentSavedFile(path);
    SendEvent(new TAppFinishSavingDocumentEvent());
    const TString done = TString::Format(u"'%s' was successfully saved.", name);
    Report(done, done);
    return true;
  }
  const TString failed = TString::Format(u"'%s' could not be saved!", name);
  Report(afterSaveAs ? failed + TString(u".") : failed, failed);
  return false;
}

bool TApplication::SaveAs() {
  const TDocumentRoot* document = Document();
  const TString proposedName = document ? ExtractFileName(document->FileName()) : TString();
  const TDirectory startFolder = DialogStartFolder(document, &TGraphPortPrefs::mRecentSavedFiles);
  TStringList filters;
  filters.Append(DocumentWildcard());
  const TString path = SaveFileDialog(filters, startFolder, proposedName,
                                      TString::Format(u"Save current %s as", DocumentKindName()));
  if (path.IsEmpty()) {
    return false;
  }
  TBusyCursor busyCursor;
  return WriteDocumentTo(path, true);
}

bool TApplication::SaveAsTemplate() {
  TBusyCursor busyCursor;
  // SaveDocument may leave the template's path as the document's name, so the user's own name is
  // kept and put back.
  const TString fileName = Document() ? Document()->FileName() : TString();
  TString kind = DocumentKindName();
  Inform(TString::Format(u"Saving a new template %s...", kind.ToLower()));
  const bool saved = SaveTemplateDocument();
  if (TDocumentRoot* document = Document()) {
    document->FileNameObservable() = fileName;
  }
  RebuildMenu();
  return saved;
}

bool TApplication::SaveTemplateDocument() {
  TDocumentRoot* document = Document();
  if (!HasDocument() || !document) {
    return false;
  }
  const TString path = TemplateDocumentPath();
  // Only a plain Yes replaces the template.
  if (FileExists(path) &&
      AskYesNo(TString(u"The file already exists. Would you like to overwrite it?"),
               TString(u"Overwrite File")) != 1) {
    return false;
  }
  const TString fileName = document->FileName();
  const bool modified = document->IsModified();
  const bool saved = SaveDocument(path);
  // Writing the template does not save the user's own file. A document with unsaved changes stays
  // marked, so AskSaveChanges still asks about it.
  if (modified) {
    document->SetModified();
  }
  document->FileNameObservable() = fileName;
  return saved;
}

// ---- unsaved changes

bool TApplication::AskSaveChangesIfEnabled() {
  const TGraphPortPrefs* prefs = TGraphPortPrefs::Instance();
  // Without preferences the warning counts as switched on.
  const bool warn = !prefs || prefs->mWarnAboutUnsavedDocumentChanges.Value();
  return warn && HasDocument() ? AskSaveChanges() : true;
}

// True means the caller may go on and replace the document, false that it must stop.
bool TApplication::AskSaveChanges() {
  const TDocumentRoot* document = Document();
  if (!HasDocument() || !document) {
    return true;
  }
  const TString path = document->FileName();
  if (document->IsModified()) {
    TString shownName = path;
    if (shownName.IsEmpty()) {
      TString extension = DocumentWildcard();
      // An unnamed document with the wildcard "*.abc" is shown as "Untitled.abc".
      shownName = TString(u"Untitled.") + extension.ReplaceFirst(TString(u"*."), TString());
    }
    const int answer = AskYesNoCancel(
        TString(u"Do you want to save the changes to '") + shownName + TString(u"'?"),
        TString(u"Save changes?"));
    // 1 is Yes, 0 is No, and another answer cancels. No goes on without saving; Yes goes on only
    // if Save succeeds, so a cancelled or failed save also keeps the document.
    return answer == 1 ? Save() : answer == 0;
  }
  // An unchanged document whose file has vanished may be the last copy, so the user is asked here
  // too. Yes leads to SaveAs, which lets the user choose the place.
  if (!path.IsEmpty() && !FileExists(path)) {
    const int answer = AskYesNoCancel(
        TString(u"The file no longer exists. Do you want to save '") + path + TString(u"' again?"),
        TString(u"Save document?"));
    return answer == 1 ? SaveAs() : answer == 0;
  }
  return true;
}

// ---- recent files

void TApplication::AddRecentLoadedFile(const TString& path) {
  if (TGraphPortPrefs* prefs = TGraphPortPrefs::Instance()) {
    AddRecentFile(prefs->mRecentLoadedFiles, path);
    // Loads and saves share this list, while the separate ones keep the start folders for opening
    // and saving apart.
    AddRecentFile(prefs->mRecentFiles, path);
  }
  RebuildMenu();
}

void TApplication::AddRecentSavedFile(const TString& path) {
  if (TGraphPortPrefs* prefs = TGraphPortPrefs::Instance()) {
    AddRecentFile(prefs->mRecentSavedFiles, path);
    AddRecentFile(prefs->mRecentFiles, path);
  }
  RebuildMenu();
}

void TApplication::PruneRecentFiles() {
  TGraphPortPrefs* prefs = TGraphPortPrefs::Instance();
  if (!prefs) {
    return;
  }
  bool removed = PruneRecentFileList(prefs->mRecentFiles);
  // The call stands left of the || so that it always runs. The other way round, a removal in the
  // first list would skip pruning this one.
  removed = PruneRecentFileList(prefs->mRecentLoadedFiles) || removed;
  removed = PruneRecentFileList(prefs->mRecentSavedFiles) || removed;
  // The menu is rebuilt once for all three lists, and only if an entry went and the application is
  // initialized.
  if (removed && mInitialized) {
    RebuildMenu();
  }
}

}  // namespace velmora
