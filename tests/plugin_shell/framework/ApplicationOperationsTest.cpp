/*
 * Checks the application's operations around its main window: start-up and shut-down, quitting,
 * key bindings, undo steps for posted commands, dropped files, focus and full screen. The windows
 * and the graph port are test doubles that write what happens to them into logs, so that the tests
 * can compare the order of effects. The fixture sets up the platform and the window creator before
 * it makes the application and a main window, and takes them down again in its destructor. Posted
 * commands run when a test processes them, and message boxes are answered from a queue and
 * collected afterwards, so a test has to clear what it leaves in either.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "NoteApplication.h"
#include "document/undo/UndoChain.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemServices.h"
#include "foundation/threads/FoundationInstance.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/keybindings/KeyboardTranslator.h"
#include "gui/platform/windows/WindowTestSupport.h"
#include "gui/platform/x11/MessageLoop.h"
#include "gui/widgets/DragImages.h"
#include "plugin_shell/framework/ApplicationPreferences.h"
#include "scripting/engine/ScriptingTestSupport.h"
#include "support/LogLines.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using Lines = std::vector<std::string>;
using VelmoraTest::Text;
using VelmoraTest::Utf8;
using WindowTest::TTestWindow;
using WindowTest::TTestWindowImpl;
using WindowTest::TTestWindowPlatform;
using WindowTest::TWindowLog;

// A platform window that tells how it was shown and has the frame, the
// maximised state and the native handle the tests give it.
class TPlacedWindowImpl : public TTestWindowImpl {
 public:
  explicit TPlacedWindowImpl(TWindowLog& log) : mLog(log) {}
  // None once the window is destroyed, as on the X server.
  void* NativeHandle() const override {
    // The object's own address serves as the handle: it is not null and differs between windows
    // that exist at the same time. The cast is needed because the method is const while the handle
    // is a plain void pointer.
    return HasHandle() ? const_cast<TPlacedWindowImpl*>(this) : nullptr;
  }
  void Show(bool maximized, bool activate) override {
    TTestWindowImpl::Show(maximized, activate);
    // Builds one line for each call, such as "third shown maximised activated"; the focus test
    // compares these lines whole.
    mLog.push_back(mName + " shown" + (maximized ? " maximised" : "") +
                   (activate ? " activated" : ""));
  }
  TPoint FramePosition() const override { return mFramePosition; }
  TSurfaceSize FrameSize() const override { return mFrameSize; }

  // Refers to the fixture's log, which therefore has to outlive the window.
  TWindowLog& mLog;
  // Empty until NewWindow fills it in, which happens after the window has been constructed.
  std::string mName;
  TPoint mFramePosition{0, 0};
  TSurfaceSize mFrameSize{100, 80};
};

// The creator below is a plain function that gets nothing but the window, so the log reaches it
// through this global. It must be set before the first window is made, since the creator
// dereferences it unchecked.
TWindowLog* gShowLog = nullptr;
TWindowImpl* MakePlacedWindowImpl(TWindow&) { return new TPlacedWindowImpl(*gShowLog); }

// A graph port that switches modes at once and writes its release into
// the log, among the shut-down's lines.
class TModeGraphPort : public TTestWindowPlatform {
 public:
  using TTestWindowPlatform::TTestWindowPlatform;
  TGraphPortMode Mode() const override { return mMode; }
  void SetMode(TGraphPortMode mode) override { mMode = mode; }
  TWindow* MainWindow() const override { return mpMainWindow; }
  void ReleaseDevice() override { TLog::Log("Graph port", "released"); }

  // Open to the tests, which set the starting mode directly instead of going through a switch.
  TGraphPortMode mMode = TGraphPortMode::kWindowed;
};

// Writes the bangs' notifications next to the builds they bracket.
class TBangRecorder : public TObserver {
 public:
  TBangRecorder(TObservable& bang, std::string name, std::vector<std::string>& lines)
      : TObserver(kThreadRoleGui), mName(std::move(name)), mLines(lines) {
    // Direct delivery writes the line at the moment of the notification. The recorder shares its
    // list with the application's builds, so a delayed delivery would lose the order that the
    // tests compare.
    bang.AddObserver(this, &TBangRecorder::Record, kDeliverDirect);
  }
  // The bangs belong to the application, which outlives the recorder in the tests, so the recorder
  // has to stop observing before its name and its reference are gone.
  ~TBangRecorder() override { DetachAll(); }

 private:
  void Record(TObservable*, TNotificationKind kind) {
    if (kind == kNotifyBeforeChange) mLines.push_back(mName + " before");
    if (kind == kNotifyAfterChange) mLines.push_back(mName + " after");
  }
  std::string mName;
  std::vector<std::string>& mLines;
};

// A document with two values whose changes are undoable.
class TTwoValueDocument : public TDocumentRoot {
 public:
  // Both members carry the undoable flag, since the batch test reads from their values which
  // changes went into which step.
  TTwoValueDocument() {
    AddMember(&mFirst, u"First", kMemberWritten | kMemberUndoable);
    AddMember(&mSecond, u"Second", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  TObservableBaseType<int> mFirst{0};
  TObservableBaseType<int> mSecond{0};
};

// The lines of the topics since the mark, as "topic: text".
Lines LogLinesOf(size_t mark, const std::vector<std::string>& topics) {
  // The outer loop runs over the log and the inner one over the topics, so lines of different
  // topics keep their real order. The shut-down test relies on this to place the graph port's
  // release among the other steps.
  Lines lines;
  for (const std::string& line : VelmoraTest::LogLinesSince(mark)) {
    for (const std::string& topic : topics) {
      if (line.rfind(topic + ": ", 0) == 0) lines.push_back(line);
    }
  }
  return lines;
}

// The note application on a platform of test windows with a main window
// of its own; the application is made after the platform, so that the
// windows' hooks reach it.
class ApplicationOperationsTest : public NoteApplicationTest {
 protected:
  ApplicationOperationsTest() {
    RegisterKeyBindingClasses();
    TKeyboardTranslator::Create(false);
    mpPlatform = std::make_unique<TModeGraphPort>(mLog);
    gShowLog = &mLog;
    SetWindowImplCreator(&MakePlacedWindowImpl);
    // Lets go of the base fixture's application first. Assigning the new one directly would
    // construct it while the old one still existed.
    mpApp = nullptr;
    mpApp = new TNoteApplication();
    mpMain = NewWindow("main", nullptr, kMainWindowKind);
  }
  // The application and the main window go before the platform they run on, and the log's global
  // is cleared once the windows are gone. The quit request is reset because it would otherwise
  // still stand for the next test.
  ~ApplicationOperationsTest() override {
    mpApp = nullptr;
    mpMain = nullptr;
    mpPlatform.reset();
    gShowLog = nullptr;
    TKeyboardTranslator::Destroy();
    ResetQuitRequestForTesting();
  }

  TPtr<TTestWindow> NewWindow(const std::string& name, TWindow* parent, TWindowKind kind) {
    // The platform window behind it comes from the creator set in the constructor, which is why
    // Placed may be used on it at once.
    TPtr<TTestWindow> window(new TTestWindow(mLog, name, parent, kind));
    Placed(*window).mName = name;
    return window;
  }
  static TPlacedWindowImpl& Placed(TWindow& window) {
    // An unchecked cast: it holds only for windows whose platform part was made by
    // MakePlacedWindowImpl.
    return *static_cast<TPlacedWindowImpl*>(window.Impl());
  }
  // Makes it the application's and the graph port's main window.
  void SetMain(TWindow* window) {
    // Setting a main window also loads its key bindings and builds the menu, so tests that compare
    // builds either expect those lines or clear them first. The graph port keeps a plain pointer
    // and has to be told separately.
    mpApp->SetMainWindow(window);
    mpPlatform->mpMainWindow = window;
  }
  TKeyboardBindings& Bindings() const { return *mpApp->MainWindowBindings(); }
  TKeyboardKey QuitKey() const {
    // Looks the key up by names instead of keeping a pointer to the binding, so it stays valid
    // after the bindings have been rebuilt or read again.
    return Bindings().KeyOfBinding(Text("Global"), Text("Notes"), Text("Quit"));
  }
  static bool KeyBindingFileExists() { return FileExists(TKeyboardBindings::FilePath()); }

  // Puts the test's thread into the GUI role for as long as the fixture lives. As the first member
  // here it is constructed before the others and destroyed after them.
  TScopedThreadRole mGui{kThreadRoleGui};
  // Declared before the platform and the window, which refer to it, so that it is destroyed after
  // them.
  TWindowLog mLog;
  std::unique_ptr<TModeGraphPort> mpPlatform;
  TPtr<TTestWindow> mpMain;
};

TEST_F(ApplicationOperationsTest, TheStartUpLoadsThePreferencesAndWarnsAboutAnUnwritableFolder) {
  // Nobody, not even the super-user, makes files in /proc.
  TApplication::CheckConfigurationFolder(TDirectory(Text("/proc/self")));
  EXPECT_EQ(TakeMessages(),
            (Lines{"1: The configuration folder '/proc/self/' seems to have wrong permissions or "
                   "a wrong owner set.\n\nVelmora Plexa might not be able to update the existing "
                   "preferences or write new ones.\nPlease fix this before you start Velmora "
                   "Plexa the next time..."}));
  // A writable folder keeps no probe; a missing one is no reason to warn.
  TApplication::CheckConfigurationFolder(TDirectory(Text(mFolder)));
  TApplication::CheckConfigurationFolder(TDirectory(Text(mFolder + "missing")));
  EXPECT_TRUE(TakeMessages().empty());
  // The check of a writable folder may make a file to try it out, but it has to remove it again.
  EXPECT_TRUE(std::filesystem::is_empty(mFolder));

  // The preferences the start-up makes are the GUI's, loaded from their file.
  Prefs().mMaxFrameRate = 33;
  // Creating and destroying the preferences brings the 33 into their file. The 60 set afterwards
  // is only in memory, so finding 33 after the start-up proves that the file was read.
  TApplicationPreferences::Create(false);
  TApplicationPreferences::Destroy();
  Prefs().mMaxFrameRate = 60;
  const size_t mark = VelmoraTest::LogSize();
  Start();
  EXPECT_NE(TApplicationPreferences::Instance(), nullptr);
  EXPECT_EQ(Prefs().mMaxFrameRate.Value(), 33);
  EXPECT_EQ(LogLinesOf(mark, {"Application"}),
            (Lines{"Application: Loading the preferences...", "Application: Init...",
                   "Application: Init OK"}));
}

TEST_F(ApplicationOperationsTest, ShuttingDownReleasesEverythingInOrderAndSavesWhatItKeeps) {
  Start();
  SetMain(mpMain.Get());
  EXPECT_EQ(MainWindowHandle(), mpMain->Impl()->NativeHandle());
  mpApp->NewDocumentWithoutTemplate();
  // Drops the events of the start-up and the new document, so that only those of the shut-down are
  // compared.
  TakeEvents();
  Prefs().mMaxFrameRate = 42;
  const size_t mark = VelmoraTest::LogSize();
  mpApp->Shutdown();
  // Fixes the order: the window goes first, then the document, then the graph port with its
  // device, and the preferences are saved last.
  EXPECT_EQ(LogLinesOf(mark, {"Shut down", "Graph port"}),
            (Lines{"Shut down: Destroyed the Window", "Shut down: Destroyed the Document",
                   "Graph port: released", "Shut down: Destroyed the GraphPort",
                   "Shut down: Saving Preferences"}));
  EXPECT_EQ(TakeEvents(), (Lines{"releases"}));
  EXPECT_EQ(mpApp->MainWindow(), nullptr);
  EXPECT_EQ(MainWindowHandle(), nullptr);
  EXPECT_EQ(mpApp->Document(), nullptr);
  EXPECT_EQ(TApplicationPreferences::Instance(), nullptr);
  // The 42 was set only in memory, so it can be in the file only if the shut-down wrote it.
  EXPECT_NE(VelmoraTest::ReadFileText(Utf8(TApplicationPreferences::FilePath()))
                .find("<MaxFrameRate>42</MaxFrameRate>"),
            std::string::npos);
  EXPECT_TRUE(KeyBindingFileExists());
  // The message-box hook is gone: the box no longer reaches it.
  ShowWarningMessage(Text("after"), Text("Caption"));
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(ApplicationOperationsTest, TheSystemForgetsTheMainWindowWithItsReleaseUnlessReplaced) {
  // Only its address is used, as a handle that belongs to no test window.
  int other = 0;
  // The release may clear the system's handle only if it is still the one of the released window.
  // In the second case the window has lost its own handle before the release, so asking it then is
  // not enough to recognise the one to clear.
  const struct {
    const char* mName;
    bool mDestroyedFirst;
    void* mReplacement;
  } cases[] = {
      {"released alive", false, nullptr},
      {"destroyed before its release", true, nullptr},
      {"replaced by another handle", false, &other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    const TPtr<TTestWindow> main = NewWindow("main", nullptr, kMainWindowKind);
    SetMain(main.Get());
    if (c.mDestroyedFirst) main->Destroy();
    if (c.mReplacement) SetMainWindowHandle(c.mReplacement);
    mpApp->ReleaseMainWindow();
    EXPECT_EQ(MainWindowHandle(), c.mReplacement);
    SetMainWindowHandle(nullptr);
    // The window of this round is destroyed at the end of the block, so the graph port must not
    // keep its pointer.
    mpPlatform->mpMainWindow = nullptr;
  }
}

TEST_F(ApplicationOperationsTest, QuitEndsTheLoopUnlessSomethingRefuses) {
  Start();
  mpApp->NewDocumentWithoutTemplate();
  // The rows show the order in which Quit asks. Without a main window, or with a modal one, it
  // returns true and asks nobody, even though in the modal row the child and the application would
  // refuse. Otherwise the document comes first, then the children, then the application: when the
  // application refuses, the child is already closed, but no quit is requested.
  struct TCase {
    const char* mName;
    bool mMainWindow;
    bool mModal;
    const char* mSaveAnswer;  // the document is modified when given
    bool mChildAgrees;
    bool mCanQuit;
    bool mQuits;
    bool mChildClosed;
    bool mRequested;
  } cases[] = {
      {"no main window", false, false, nullptr, true, true, true, false, false},
      {"modal main window", true, true, "Cancel", false, false, true, false, false},
      {"save cancelled", true, false, "Cancel", true, true, false, false, false},
      {"child refuses", true, false, nullptr, false, true, false, false, false},
      {"application refuses", true, false, nullptr, true, false, false, true, false},
      {"saving declined", true, false, "No", true, true, true, true, true},
      {"nothing against it", true, false, nullptr, true, true, true, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    // The request is kept outside the application, so one granted in an earlier row would still
    // count here.
    ResetQuitRequestForTesting();
    const TPtr<TTestWindow> main = NewWindow("main", nullptr, kMainWindowKind);
    const TPtr<TTestWindow> child = NewWindow("child", main.Get(), kTopLevelWindowKind);
    child->mAgreesToClose = c.mChildAgrees;
    Placed(*main).mModal = c.mModal;
    SetMain(c.mMainWindow ? main.Get() : nullptr);
    // The rows share one document, so the modified state of the row before has to be taken back.
    mpApp->Document()->ClearModified();
    if (c.mSaveAnswer) {
      mpApp->Document()->SetModified();
      sBoxAnswers.push_back(c.mSaveAnswer);
    }
    mpApp->mCanQuit = c.mCanQuit;
    EXPECT_EQ(mpApp->Quit(true), c.mQuits);
    EXPECT_EQ(IsQuitRequested(), c.mRequested);
    // A modal main window only ends its run.
    EXPECT_FALSE(main->IsModal());
    EXPECT_EQ(main->IsVisible(), !c.mModal);
    EXPECT_EQ(child->HasHandle(), !c.mChildClosed);
    // The modal row has a modified document and an answer waiting, yet no box may appear, because
    // the question comes only after the check for a modal window.
    const bool asked = c.mSaveAnswer && c.mMainWindow && !c.mModal;
    EXPECT_EQ(TakeBoxes().size(), asked ? 1u : 0u);
    // The modal row leaves its "Cancel" unused, and it would answer the question of the row after
    // it.
    sBoxAnswers.clear();
    // The application and the graph port must let go of this round's window before its pointer
    // goes out of scope.
    SetMain(nullptr);
  }
  // Without the question a modified document is no reason to stay; the
  // main window's close asks the application with the question.
  SetMain(mpMain.Get());
  mpApp->Document()->SetModified();
  ResetQuitRequestForTesting();
  sBoxAnswers.push_back("Cancel");
  // The hook and the window's own close both lead to the question, which makes the two boxes
  // counted below.
  EXPECT_FALSE(WindowApplicationHooks().mpQuit());
  EXPECT_FALSE(mpMain->RequestClose());
  EXPECT_EQ(TakeBoxes().size(), 2u);
  EXPECT_FALSE(IsQuitRequested());
  // The document is still modified, so it is the argument alone that leaves the question out.
  EXPECT_TRUE(mpApp->Quit(false));
  EXPECT_TRUE(IsQuitRequested());
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(ApplicationOperationsTest, KeyBindingsLiveInTheirFileAcrossMainWindows) {
  // A reference to the application's own list, into which the recorders also write. Builds and
  // notifications thus share one sequence.
  std::vector<std::string>& builds = mpApp->mBuilds;
  const TBangRecorder keys(mpApp->KeyBindingBang(), "keys", builds);
  const TBangRecorder menu(mpApp->MenuBang(), "menu", builds);
  // Without a main window nothing is read or built.
  mpApp->LoadKeyBindings();
  mpApp->RestoreDefaultKeyBindings();
  EXPECT_TRUE(builds.empty());

  SetMain(mpMain.Get());
  // The key bindings are complete, with their closing notification, before the menu begins.
  EXPECT_EQ(builds, (Lines{"keys before", "build key bindings", "keys after", "menu before",
                           "build menu", "menu after"}));
  EXPECT_EQ(QuitKey(), TNoteApplication::DefaultQuitKey());
  // Building the defaults writes no file. The file first appears when the main window is released.
  EXPECT_FALSE(KeyBindingFileExists());
  // The user's key is saved with the window's release and read by the next.
  const TKeyboardKey userKey(33, 2);
  Bindings().CategoryByName(Text("Global"))->BindingByName(Text("Quit"))->mKey.Assign(userKey);
  mpApp->ReleaseMainWindow();
  EXPECT_EQ(mpApp->MainWindow(), nullptr);
  EXPECT_TRUE(KeyBindingFileExists());
  // A new window starts without the user's key, so finding it there shows that it came from the
  // file.
  const TPtr<TTestWindow> next = NewWindow("next", nullptr, kMainWindowKind);
  SetMain(next.Get());
  EXPECT_EQ(QuitKey(), userKey);
  // The defaults come back on request, note input kept.
  Bindings().SetNoteInputEnabled(true);
  builds.clear();
  mpApp->RestoreDefaultKeyBindings();
  EXPECT_EQ(QuitKey(), TNoteApplication::DefaultQuitKey());
  EXPECT_TRUE(Bindings().IsNoteInputEnabled());
  // The same six lines as after the first SetMain: a build with a notification before and after
  // it, for the keys and for the menu.
  EXPECT_EQ(builds.size(), 6u);
  EXPECT_TRUE(TakeBoxes().empty());

  // Bindings without a category are not written over the file.
  const std::string saved = VelmoraTest::ReadFileText(Utf8(TKeyboardBindings::FilePath()));
  // Leaves the window with bindings that have no category. Writing those at the release would
  // replace the user's saved keys with nothing.
  next->ResetKeyBindings();
  mpApp->ReleaseMainWindow();
  EXPECT_EQ(mpApp->MainWindow(), nullptr);
  EXPECT_EQ(VelmoraTest::ReadFileText(Utf8(TKeyboardBindings::FilePath())), saved);
}

TEST_F(ApplicationOperationsTest, TheKeyBindingHooksReachTheApplicationsOperations) {
  const TKeyBindingsApplicationHooks& hooks = KeyBindingsApplicationHooks();
  // Stops the test here if the hook is not set, because the next line calls through it.
  ASSERT_NE(hooks.mpKeyBindingBang, nullptr);
  EXPECT_EQ(hooks.mpKeyBindingBang(), &mpApp->KeyBindingBang());
  SetMain(mpMain.Get());
  std::vector<std::string>& builds = mpApp->mBuilds;
  // SetMain has just built the keys and the menu. With the list cleared, the single line below
  // shows that this hook rebuilds the menu alone.
  builds.clear();
  hooks.mpRebuildMenu();
  EXPECT_EQ(builds, (Lines{"build menu"}));
  // Exported with a user's key, restored, imported again.
  const TKeyboardKey userKey(33, 2);
  Bindings().CategoryByName(Text("Global"))->BindingByName(Text("Quit"))->mKey.Assign(userKey);
  const std::string file = Path("exported.xml");
  hooks.mpExportKeyBindings(Text(file));
  // The defaults have to be back before the import, or the user's key found afterwards could
  // simply have stayed in place.
  hooks.mpRestoreDefaultKeyBindings();
  EXPECT_EQ(QuitKey(), TNoteApplication::DefaultQuitKey());
  hooks.mpImportKeyBindings(Text(file));
  EXPECT_EQ(QuitKey(), userKey);
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(ApplicationOperationsTest, AnUnreadableKeyBindingFileWarnsOnceAndRestoresTheDefaults) {
  const struct {
    const char* mName;
    const char* mContent;
  } cases[] = {
      {"no XML", "Quit = Control + Q\n"},
      {"cut short", "<?xml version=\"1.0\"?>\n<KeyboardBindings doc_version=\"0\">\n<Categories"},
  };
  SetMain(mpMain.Get());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    // Moves the key away from its default, so that finding the default after the failed import
    // proves a restore and not just an untouched binding.
    Bindings()
        .CategoryByName(Text("Global"))
        ->BindingByName(Text("Quit"))
        ->mKey.Assign(TKeyboardKey(33, 2));
    const std::string file = Path("keys.xml");
    VelmoraTest::WriteFileText(file, c.mContent);
    mpApp->mBuilds.clear();
    mpApp->ImportKeyBindings(Text(file));
    const Lines boxes = TakeBoxes();
    // Has to stop the test when it fails, since the next line reads the first box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("1 Velmora Plexa [", 0), 0u) << boxes[0];
    EXPECT_EQ(QuitKey(), TNoteApplication::DefaultQuitKey());
    // One build of each: the failed read and the return to the defaults must not both rebuild.
    EXPECT_EQ(mpApp->mBuilds, (Lines{"build key bindings", "build menu"}));
  }
  // The user's own file is set aside before the release writes over it,
  // and note input stays on.
  const std::string own = Utf8(TKeyboardBindings::FilePath());
  const std::string broken = "<KeyboardBindings doc_version=\"0\"><Categories>";
  VelmoraTest::WriteFileText(own, broken);
  Bindings().SetNoteInputEnabled(true);
  mpApp->ImportKeyBindings(TKeyboardBindings::FilePath());
  EXPECT_EQ(TakeBoxes().size(), 1u);
  EXPECT_TRUE(Bindings().IsNoteInputEnabled());
  EXPECT_FALSE(KeyBindingFileExists());
  EXPECT_EQ(VelmoraTest::ReadFileText(own + ".bak"), broken);
  // Writes a new file under the old name. The copy set aside must come through this unchanged.
  mpApp->ReleaseMainWindow();
  EXPECT_TRUE(KeyBindingFileExists());
  EXPECT_EQ(VelmoraTest::ReadFileText(own + ".bak"), broken);
  // SetMain loads this file if it is there, so it is removed to let the next part begin with the
  // defaults.
  std::remove(own.c_str());
  std::remove((own + ".bak").c_str());
  SetMain(mpMain.Get());
  // A file that isn't there leaves the bindings and rebuilds them.
  mpApp->mBuilds.clear();
  mpApp->ImportKeyBindings(Text(Path("missing.xml")));
  EXPECT_EQ(mpApp->mBuilds, (Lines{"build key bindings", "build menu"}));
  EXPECT_TRUE(TakeBoxes().empty());
  // A write that fails only warns.
  mpApp->ExportKeyBindings(Text(mFolder + "no folder/keys.xml"));
  EXPECT_EQ(TakeBoxes().size(), 1u);
  EXPECT_EQ(QuitKey(), TNoteApplication::DefaultQuitKey());
}

TEST_F(ApplicationOperationsTest, ABatchOfGuiCommandsIsOneUndoStep) {
  const TPtr<TTwoValueDocument> document(new TTwoValueDocument());
  // The value is captured by reference and must live until the command has run, while the number
  // is copied because the parameter is gone by then.
  const auto postChange = [&](TObservableBaseType<int>& value, int to) {
    TApplication::PostGuiCommand(MakeCommand([&value, to] { value = to; }));
  };
  // Before the start-up has ended no step is opened.
  mpApp->SetDocument(document.Get());
  // This change becomes no undo step, so 5 is the value that the undos further down return to.
  postChange(document->mFirst, 5);
  VelmoraTest::ProcessCommands();
  EXPECT_FALSE(document->CanUndo());

  Start();
  mpApp->SetDocument(document.Get());
  // Two commands, one pass, one step: a single undo takes the first value from 1 back to 5 and the
  // second from 2 back to 0.
  postChange(document->mFirst, 1);
  postChange(document->mSecond, 2);
  VelmoraTest::ProcessCommands();
  EXPECT_FALSE(document->IsManeuverOpen());
  EXPECT_EQ(document->UndoChain()->Count(), 1);
  document->Undo();
  EXPECT_EQ(document->mFirst.Value(), 5);
  EXPECT_EQ(document->mSecond.Value(), 0);
  EXPECT_FALSE(document->CanUndo());

  // A step someone else opened stays theirs.
  document->BeginManeuver();
  postChange(document->mFirst, 3);
  VelmoraTest::ProcessCommands();
  EXPECT_TRUE(document->IsManeuverOpen());
  postChange(document->mSecond, 4);
  VelmoraTest::ProcessCommands();
  EXPECT_TRUE(document->IsManeuverOpen());
  document->EndManeuver();
  document->Undo();
  EXPECT_EQ(document->mFirst.Value(), 5);
  EXPECT_EQ(document->mSecond.Value(), 0);

  // A command that runs the GUI role's commands again, as a modal window's
  // frames do, keeps its step and closes it when its own batch ends.
  TApplication::PostGuiCommand(MakeCommand([&] {
    document->mFirst = 6;
    postChange(document->mSecond, 7);
    TThreadCommunicator::Instance()->ProcessCommands();
    document->mFirst = 8;
  }));
  VelmoraTest::ProcessCommands();
  EXPECT_FALSE(document->IsManeuverOpen());
  VelmoraTest::ProcessCommands();
  EXPECT_FALSE(document->IsManeuverOpen());
  EXPECT_EQ(document->mSecond.Value(), 7);
  document->Undo();
  EXPECT_EQ(document->mSecond.Value(), 0);
  EXPECT_EQ(document->mFirst.Value(), 8);
  document->Undo();
  EXPECT_EQ(document->mFirst.Value(), 5);

  // A batch that replaces the document leaves the new one's steps alone.
  const TPtr<TTwoValueDocument> replacement(new TTwoValueDocument());
  // The batch starts with one document and ends with another. Closing a step at the end must not
  // touch the step that the command itself opened on the new document.
  TApplication::PostGuiCommand(MakeCommand([&] {
    mpApp->SetDocument(replacement.Get());
    replacement->BeginManeuver();
  }));
  VelmoraTest::ProcessCommands();
  EXPECT_TRUE(replacement->IsManeuverOpen());
  replacement->EndManeuver();
  mpApp->SetDocument(nullptr);
}

TEST_F(ApplicationOperationsTest, DropsWaitForTheStartUpAndNeverReachAModalWindow) {
  WriteNote(Path("dropped.xnote"), "dropped");
  TStringList notes;
  notes.Append(Text(Path("dropped.xnote")));
  TStringList others;
  others.Append(Text(Path("dropped.txt")));
  SetMain(mpMain.Get());
  EXPECT_TRUE(mpApp->CanAcceptDrop(notes));
  EXPECT_FALSE(mpApp->CanAcceptDrop(others));
  // An empty list contains nothing that fails to match, so it needs a refusal of its own.
  EXPECT_FALSE(mpApp->CanAcceptDrop(TStringList()));
  {
    // While a modal dialog is open the main window takes no drop, whether the application is asked
    // directly or through the hook. Once the dialog is destroyed, the same files are accepted
    // again.
    const TPtr<TTestWindow> dialog = NewWindow("dialog", mpMain.Get(), kModalDialogKind);
    EXPECT_FALSE(mpApp->CanAcceptDrop(notes));
    EXPECT_FALSE(WindowApplicationHooks().mpCanAcceptDrop(notes));
    dialog->Destroy();
  }
  EXPECT_TRUE(WindowApplicationHooks().mpCanAcceptDrop(notes));
  // A view under the pointer that takes the files is asked first.
  EXPECT_EQ(WindowApplicationHooks().mpViewTakesDroppedFiles, &ViewTakesDroppedFiles);

  // A drop before the start-up waits through every pass until it can open.
  WindowApplicationHooks().mpPostProcessDroppedFiles(notes);
  // Several passes, because a drop that cannot be opened yet has to be carried from one pass to
  // the next without being lost or opened early.
  for (int pass = 0; pass < 3; ++pass) {
    VelmoraTest::ProcessCommands();
  }
  EXPECT_EQ(mpApp->Note(), nullptr);
  Start();
  for (int pass = 0; pass < 3; ++pass) {
    VelmoraTest::ProcessCommands();
  }
  // Exactly one load, although the drop went through several passes before and after the start-up.
  EXPECT_EQ(mpApp->mCalls, (Lines{"load dropped.xnote, suspended 1"}));
  EXPECT_EQ(Utf8(mpApp->Note()->mText.Value()), "dropped");

  // A path that matches no wildcard is not opened.
  mpApp->mCalls.clear();
  // Posts the path without asking CanAcceptDrop, so the wildcard has to be checked again when the
  // files are opened.
  mpApp->PostOpenFiles(others);
  VelmoraTest::ProcessCommands();
  VelmoraTest::ProcessCommands();
  EXPECT_TRUE(mpApp->mCalls.empty());
}

TEST_F(ApplicationOperationsTest, FocusCyclesThroughTheMainWindowAndItsMainKindChildren) {
  SetMain(mpMain.Get());
  mLog.clear();
  // With the main window alone there is nowhere to go, and it must not be shown again either.
  mpApp->FocusNextWindow();
  mpApp->FocusPreviousWindow();
  EXPECT_TRUE(mLog.empty());

  const TPtr<TTestWindow> second = NewWindow("second", mpMain.Get(), kMainWindowKind);
  const TPtr<TTestWindow> dialog = NewWindow("dialog", mpMain.Get(), kModelessDialogKind);
  const TPtr<TTestWindow> third = NewWindow("third", mpMain.Get(), kMainWindowKind);
  Placed(*third).mMaximized = true;
  // The cycle is main, second, third and back to main; the dialog is left out because of its kind.
  // When no window of the cycle has the focus, the count starts at the main window: next gives
  // second and previous gives third, and the dialog's row also goes to second. A maximised window
  // stays maximised when it is shown.
  struct {
    TTestWindow* mFocused;
    bool mNext;
    const char* mShown;
  } cases[] = {
      {nullptr, true, "second shown activated"},
      {nullptr, false, "third shown maximised activated"},
      {second.Get(), true, "third shown maximised activated"},
      {third.Get(), true, "main shown activated"},
      {mpMain.Get(), false, "third shown maximised activated"},
      {dialog.Get(), true, "second shown activated"},
  };
  for (const auto& c : cases) {
    for (TTestWindow* window : {mpMain.Get(), second.Get(), dialog.Get(), third.Get()}) {
      // Sets or clears the focus on each of the four windows, so nothing remains from the row
      // before, and the rows with a null pointer leave none focused.
      Placed(*window).mFocus = window == c.mFocused;
    }
    mLog.clear();
    if (c.mNext) {
      mpApp->FocusNextWindow();
    } else {
      mpApp->FocusPreviousWindow();
    }
    EXPECT_EQ(mLog, (TWindowLog{c.mShown}));
  }
}

TEST_F(ApplicationOperationsTest, FullScreenNeedsAResizableMainWindowAndRemembersItsCentre) {
  const TPtr<TTestWindow> dialog = NewWindow("dialog", nullptr, kModelessDialogKind);
  // A window of fixed size cannot enter full screen but may leave it. A dialog as the main window
  // can do neither, even when it is resizable, which the second row shows with full screen already
  // on.
  struct {
    const char* mName;
    TTestWindow* mMain;
    bool mResizable;
    TGraphPortMode mMode;
    bool mCan;
  } cases[] = {
      {"no main window", nullptr, true, TGraphPortMode::kWindowed, false},
      {"a dialog", dialog.Get(), true, TGraphPortMode::kFullscreen, false},
      {"resizable", mpMain.Get(), true, TGraphPortMode::kWindowed, true},
      {"fixed size", mpMain.Get(), false, TGraphPortMode::kWindowed, false},
      {"fixed size, full screen", mpMain.Get(), false, TGraphPortMode::kFullscreen, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    SetMain(c.mMain);
    Placed(*mpMain).mResizable = c.mResizable;
    Placed(*dialog).mResizable = c.mResizable;
    mpPlatform->mMode = c.mMode;
    EXPECT_EQ(mpApp->CanToggleFullscreen(), c.mCan);
  }

  SetMain(mpMain.Get());
  mpPlatform->mMode = TGraphPortMode::kWindowed;
  // The remembered point is the centre of the frame, with halves rounded down: -101 + 801 / 2 =
  // -101 + 400 = 299 across and 50 + 601 / 2 = 50 + 300 = 350 down.
  Placed(*mpMain).mFramePosition = TPoint{-101, 50};
  Placed(*mpMain).mFrameSize = TSurfaceSize{801, 601};
  mpApp->ToggleFullscreen();
  EXPECT_EQ(mpPlatform->mMode, TGraphPortMode::kFullscreen);
  EXPECT_FALSE(Prefs().mWindowedMode.Value());
  EXPECT_EQ(Prefs().mFullScreenMonitorMatchPos.Value(), (TPoint{299, 350}));
  // Leaving keeps the centre of the monitor it was entered on.
  Placed(*mpMain).mFramePosition = TPoint{2000, 0};
  mpApp->ToggleFullscreen();
  EXPECT_EQ(mpPlatform->mMode, TGraphPortMode::kWindowed);
  EXPECT_TRUE(Prefs().mWindowedMode.Value());
  EXPECT_EQ(Prefs().mFullScreenMonitorMatchPos.Value(), (TPoint{299, 350}));
}

}  // namespace

}  // namespace velmora
