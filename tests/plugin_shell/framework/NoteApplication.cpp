/*
 * Provides a small note application and the fixture that tests of the application base run it in.
 * The application's overrides log their calls as strings before they act, and the fixture routes
 * message boxes, file dialogs, status messages and application events into lists. A box or dialog
 * writes down its request and then takes the next queued answer, so a test queues answers first,
 * triggers the action and compares the records afterwards. The hooks are in place before the
 * application is made and are removed only after it is released.
 */
#include "NoteApplication.h"

#include <filesystem>

#include "foundation/files/Directory.h"
#include "foundation/system/FileDialogs.h"
#include "foundation/system/Messages.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "plugin_shell/framework/ApplicationPreferences.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

TNoteDocument::TNoteDocument() {
  AddMember(&mText, u"Text", kMemberWritten);
  UpdateElementName();
}

void TNoteApplication::CreateNewDocument() {
  // Logged before the document is made, so the text shows the suspension the caller had set up,
  // for example "create, suspended 1".
  mCalls.push_back("create, suspended " + std::to_string(FrameSuspensionCount()));
  const TPtr<TNoteDocument> note(new TNoteDocument());
  SetDocument(note.Get());
}

bool TNoteApplication::LoadDocument(const TString& path) {
  mCalls.push_back("load " + Utf8(ExtractFileName(path)) + ", suspended " +
                   std::to_string(FrameSuspensionCount()));
  // A missing file returns before SetDocument is reached. If LoadFromFile throws, SetDocument is
  // skipped as well and the pointer lets go of the half-read note.
  if (!FileExists(path)) {
    return false;
  }
  const TPtr<TNoteDocument> note(new TNoteDocument());
  note->LoadFromFile(path);
  SetDocument(note.Get());
  return true;
}

bool TNoteApplication::SaveDocument(const TString& path) {
  mCalls.push_back("save " + Utf8(ExtractFileName(path)));
  // Runs ahead of the failure check, so it is called for failing saves too, and a callback that
  // sets mFailSaves makes this very save fail.
  if (mOnSave) {
    mOnSave();
  }
  if (mFailSaves || !Note()) {
    return false;
  }
  Note()->SaveToFile(path);
  return true;
}

bool TNoteApplication::Initialize(const TStringList& arguments) {
  for (const TString& argument : arguments) {
    mArguments.push_back(Utf8(argument));
  }
  // Argument 0 is the program's own path, as in Start, so a document is looked for at index 1.
  // Further arguments are only logged.
  if (arguments.Count() > 1 && MatchesFileExtensionFilter(arguments[1], DocumentWildcards())) {
    LoadDocumentFromFile(arguments[1], false);
  }
  // The test's choice decides the result, whether or not a document was opened above.
  return mInitializes;
}

namespace {

void QuitKeyHandler(bool, bool) {}

}  // namespace

void TNoteApplication::BuildKeybindings() {
  mBuilds.push_back("build key bindings");
  // Without main window bindings nothing is added, but the build has already been logged.
  if (TKeyboardBindings* bindings = MainWindowBindings()) {
    bindings->AddCategory(Text("Global"), KeyBindingScopeOf<TNoteApplication>());
    bindings->AddBinding(Text("Global"), Text("Notes"), Text("Quit"), &QuitKeyHandler,
                         DefaultQuitKey(), false);
  }
}

// ---- the fixture

std::deque<std::string> NoteApplicationTest::sBoxAnswers;
// Static, because the dialog hooks are free functions that get no fixture pointer. The constructor
// empties the queues, so unused answers do not reach the next test.
std::deque<std::string> NoteApplicationTest::sDialogAnswers;
std::vector<std::string> NoteApplicationTest::sDialogs;
// Box is called without an owner, unlike Present, and finds the running fixture through this
// pointer.
NoteApplicationTest* NoteApplicationTest::sCurrent = nullptr;

// Turns each event into a short name in the fixture's mEvents. It holds only a reference, so it
// must be gone before that list is.
class NoteApplicationTest::TEventRecorder : public TApplicationEventListener {
 public:
  explicit TEventRecorder(std::vector<std::string>& events) : mEvents(events) {}
  bool HandleApplicationEvent(const TApplicationEvent& event) override {
    if (IsEventOf<TAppReleasesDocumentEvent>(event)) {
      mEvents.push_back("releases");
    } else if (IsEventOf<TAppCreatedNewDocumentEvent>(event)) {
      mEvents.push_back("created");
    } else if (IsEventOf<TAppPrepareSavingDocumentEvent>(event)) {
      mEvents.push_back("prepare saving");
    } else if (IsEventOf<TAppFinishSavingDocumentEvent>(event)) {
      mEvents.push_back("finish saving");
    } else {
      // Other kinds are recorded rather than dropped, so an unexpected event shows up when a test
      // compares the whole list.
      mEvents.push_back("other");
    }
    return true;
  }

 private:
  std::vector<std::string>& mEvents;
};

namespace {

std::string JoinFilters(const TStringList& filters) {
  std::string joined;
  for (const TString& filter : filters) {
    // The separator goes in front of a filter once there is text before it: "*.a" and "*.b" give
    // "*.a;*.b", with none at the end.
    joined += (joined.empty() ? "" : ";") + Utf8(filter);
  }
  return joined;
}

// Answers are used up in the order queued; an empty queue gives an empty string, which counts as
// cancelling.
std::string NextAnswer(std::deque<std::string>& answers) {
  if (answers.empty()) {
    return std::string();
  }
  std::string answer = answers.front();
  answers.pop_front();
  return answer;
}

TString OpenDialog(const TStringList& filters, const TDirectory& startFolder,
                   const TString& title) {
  // An open dialog has no proposed name; its field stays blank so that both kinds of record have
  // the same four fields.
  NoteApplicationTest::sDialogs.push_back(Utf8(title) + " | " + Utf8(startFolder.Path()) +
                                          " |  | " + JoinFilters(filters));
  return Text(NextAnswer(NoteApplicationTest::sDialogAnswers));
}

TString SaveDialog(const TStringList& filters, const TDirectory& startFolder,
                   const TString& proposedName, const TString& title) {
  NoteApplicationTest::sDialogs.push_back(Utf8(title) + " | " + Utf8(startFolder.Path()) + " | " +
                                          Utf8(proposedName) + " | " + JoinFilters(filters));
  return Text(NextAnswer(NoteApplicationTest::sDialogAnswers));
}

// These files lie outside the test's own folder and would carry over from one test to the next.
// Removing a file that does not exist is no error.
void RemoveSharedFiles() {
  std::filesystem::remove_all(Utf8(TApplication::CrashBackupFolder().Path()));
  std::filesystem::remove(Utf8(TApplication::RecoveryRecordPath()));
  std::filesystem::remove(Utf8(TDirectory::UserPreferences().Path()) + "TemplateDocument.xnote");
  std::filesystem::remove(Utf8(TDirectory::UserPreferences().Path()) + "TemplateDocument.xml");
  std::filesystem::remove(Utf8(TApplicationPreferences::FilePath()));
  std::filesystem::remove(Utf8(TKeyboardBindings::FilePath()));
}

}  // namespace

NoteApplicationTest::NoteApplicationTest() : mFolder(VelmoraTest::CurrentTestFolder("notes")) {
  sCurrent = this;
  sBoxAnswers.clear();
  sDialogAnswers.clear();
  sDialogs.clear();
  // Done before the application exists, so it cannot pick up files that an aborted run left
  // behind.
  RemoveSharedFiles();
  TGraphPortPrefs::Create(false);
  // A queue that already exists is used as it is; the flag makes the destructor destroy only a
  // queue made here.
  if (!TApplicationEventQueue::Instance()) {
    TApplicationEventQueue::CreateInstance(false);
    mOwnsQueue = true;
  }
  mpEvents = std::make_unique<TEventRecorder>(mEvents);
  SetStatusViewMessagePresenter(this, &NoteApplicationTest::Present);
  SetMessageBoxHook(&NoteApplicationTest::Box);
  TFileDialogHooks dialogs;
  dialogs.mpOpenFile = &OpenDialog;
  dialogs.mpSaveFile = &SaveDialog;
  InstallFileDialogHooks(dialogs);
  // Made last, so that hooks, preferences and queue are ready when its constructor runs.
  mpApp = new TNoteApplication();
}

NoteApplicationTest::~NoteApplicationTest() {
  // Released first, while the hooks, the queue and the preferences its shut-down may use still
  // exist.
  mpApp = nullptr;
  InstallFileDialogHooks(TFileDialogHooks());
  SetMessageBoxHook(nullptr);
  ClearStatusViewMessagePresenter(this, &NoteApplicationTest::Present);
  mpEvents.reset();
  if (mOwnsQueue) {
    TApplicationEventQueue::DestroyInstance();
  }
  TApplicationPreferences::Destroy();
  TGraphPortPrefs::Destroy();
  // Comes after the preferences are destroyed, so files written during the teardown go too.
  RemoveSharedFiles();
  sCurrent = nullptr;
}

// Uses a document of its own and not mpApp, so preparing a file leaves no entry in mCalls.
void NoteApplicationTest::WriteNote(const std::string& path, const std::string& text) const {
  const TPtr<TNoteDocument> note(new TNoteDocument());
  note->mText = Text(text);
  note->SaveToFile(Text(path));
}

std::string NoteApplicationTest::ReadNote(const std::string& path) const {
  const TPtr<TNoteDocument> note(new TNoteDocument());
  note->LoadFromFile(Text(path));
  return Utf8(note->mText.Value());
}

std::vector<std::string> NoteApplicationTest::TakeEvents() { return std::exchange(mEvents, {}); }
std::vector<std::string> NoteApplicationTest::TakeMessages() {
  return std::exchange(mMessages, {});
}
std::vector<std::string> NoteApplicationTest::TakeBoxes() { return std::exchange(mBoxes, {}); }

void NoteApplicationTest::Start() {
  TStringList arguments;
  arguments.Append(Text("/usr/bin/notes"));
  // A failing ASSERT leaves only this function: the test goes on, with the records below not
  // cleared.
  ASSERT_TRUE(mpApp->InitializeApplication(arguments));
  TakeMessages();
  TakeEvents();
  // Boxes, dialogs and mBuilds keep their start-up entries; a test that compares those must allow
  // for them.
  mpApp->mCalls.clear();
  mpApp->mArguments.clear();
}

TString NoteApplicationTest::Box(TMessageKind kind, const TString& text, const TString& caption,
                                 const TStringList& buttons, const TString&) {
  // The buttons are joined by semicolons, giving records of the form "1 Caption [Yes;No]: text".
  sCurrent->mBoxes.push_back(std::to_string(kind) + " " + Utf8(caption) + " [" +
                             JoinFilters(buttons) + "]: " + Utf8(text));
  return Text(NextAnswer(sBoxAnswers));
}

void NoteApplicationTest::Present(void* owner, const TString& text, TMessageKind kind) {
  static_cast<NoteApplicationTest*>(owner)->mMessages.push_back(std::to_string(kind) + ": " +
                                                                Utf8(text));
}

}  // namespace velmora
