/*
 * Drives a small note application through the life of its documents: creating, loading, saving,
 * asking about changes, remembering recent files and starting up. The fixture answers dialogs and
 * message boxes from queued lists and records what the application did. Each test queues its
 * answers before the call that needs them, then compares the records with exact lists, so order
 * and wording both count. The Take functions hand over what gathered since their last call,
 * whereas the dialog list keeps growing through a test. Most tests call Start first; those about
 * the start-up itself set the scene before it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "NoteApplication.h"
#include "foundation/files/Directory.h"
#include "scripting/engine/ScriptingTestSupport.h"
#include "support/LogLines.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using Lines = std::vector<std::string>;
using VelmoraTest::ReadFileText;
using VelmoraTest::Text;
using VelmoraTest::Utf8;
using VelmoraTest::WriteFileText;

// The log's "Application" lines since the mark.
Lines ApplicationLogSince(size_t mark) {
  // Finding the prefix at position 0 means the line starts with it. It is 13 characters long, so
  // "Application: Init..." becomes "Init...".
  Lines lines;
  for (const std::string& line : VelmoraTest::LogLinesSince(mark)) {
    if (line.rfind("Application: ", 0) == 0) lines.push_back(line.substr(13));
  }
  return lines;
}

// Copies the list out front to back, so a comparison checks the order of the entries as well as
// their text.
Lines ListValues(const TObservableList<TObservableBaseType<TString>>& list) {
  Lines values;
  for (int i = 0; i < list.Count(); ++i) values.push_back(Utf8(list.Value(i)));
  return values;
}

using ApplicationDocumentsTest = NoteApplicationTest;

TEST_F(ApplicationDocumentsTest, NewDocumentsTellTheUserAndSendTheEventsInOrder) {
  Start();
  // Clears what the start-up recorded, so that the two "create" entries expected below belong to
  // this test's two calls.
  mpApp->mCalls.clear();
  const size_t mark = VelmoraTest::LogSize();
  // No document yet: nothing to release.
  EXPECT_TRUE(mpApp->NewDocumentWithoutTemplate());
  EXPECT_EQ(TakeEvents(), (Lines{"created"}));
  mpApp->Note()->mText = Text("draft");
  // With the modified mark gone, replacing the draft raises no question; the empty box list at the
  // end depends on it. The text itself stays, so an empty text later proves that the document was
  // replaced.
  mpApp->Note()->ClearModified();
  EXPECT_TRUE(mpApp->NewDocument());
  EXPECT_EQ(TakeEvents(), (Lines{"releases", "created"}));
  EXPECT_EQ(TakeMessages(), (Lines{"0: Creating a new note...", "0: A new note was created.",
                                   "0: Creating a new note...", "0: A new note was created."}));
  EXPECT_EQ(ApplicationLogSince(mark),
            (Lines{"Creating a new document...", "A new document was created.",
                   "Creating a new document...", "A new document was created."}));
  // The frames stood still while the document was replaced.
  EXPECT_EQ(mpApp->mCalls, (Lines{"create, suspended 1", "create, suspended 1"}));
  // Each suspension seen during a creation has been matched by a release.
  EXPECT_EQ(TApplication::FrameSuspensionCount(), 0);
  EXPECT_TRUE(mpApp->Note()->mText.Value().IsEmpty());
  EXPECT_FALSE(mpApp->Note()->IsModified());
  EXPECT_FALSE(mpApp->Note()->CanUndo());
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(ApplicationDocumentsTest, NewDocumentsStartFromTheTemplateWhenThereIsOne) {
  Start();
  const std::string templatePath = Utf8(mpApp->TemplateDocumentPath());
  // The file name is appended directly, so the folder's path has to end in a separator.
  EXPECT_EQ(templatePath, Utf8(TDirectory::UserPreferences().Path()) + "TemplateDocument.xnote");
  WriteNote(templatePath, "letterhead");
  ASSERT_TRUE(mpApp->NewDocument());
  EXPECT_EQ(Utf8(mpApp->Note()->mText.Value()), "letterhead");
  // A new document: saving it asks for a name.
  EXPECT_TRUE(mpApp->Note()->FileName().IsEmpty());
  EXPECT_FALSE(mpApp->Note()->IsModified());
  EXPECT_EQ(TakeMessages(),
            (Lines{"0: Loading the template note...", "0: Successfully loaded template Note."}));
  EXPECT_EQ(TakeEvents(), (Lines{"created"}));

  // A template that can't be read: the error, and still a document.
  WriteFileText(templatePath, "<Other/>");
  // Without a document the next call has nothing to release, which is why "created" stands alone
  // in the events below.
  mpApp->SetDocument(nullptr);
  // The result tells whether the template was loaded, not whether there is a document: it is false
  // here, yet Note() is set.
  EXPECT_FALSE(mpApp->NewDocument());
  ASSERT_NE(mpApp->Note(), nullptr);
  const Lines messages = TakeMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].rfind("2: Failed to load a template document:\n\n'", 0), 0u) << messages[1];
  EXPECT_EQ(TakeEvents(), (Lines{"created"}));

  // A template gone between the look and the load: a plain new document.
  std::filesystem::remove(templatePath);
  // Called directly, since NewDocument would look for the template first and take the plain way.
  // The result is again false although a new document is there.
  EXPECT_FALSE(mpApp->NewDocumentFromTemplate());
  EXPECT_EQ(TakeMessages(),
            (Lines{"0: Loading the template note...", "0: Creating a new note..."}));
  EXPECT_EQ(TakeEvents(), (Lines{"releases", "created"}));
}

// Loading from a path, one row per outcome, each from a document that is
// there or not and an application that releases it first or not.
TEST_F(ApplicationDocumentsTest, LoadsReportTheOutcomeAndAlwaysLeaveADocument) {
  Start();
  WriteNote(Path("a.xnote"), "alpha");
  WriteFileText(Path("broken.xnote"), "<Other/>");
  // The events alone don't tell which document is left. A missing file over a document gives just
  // "releases" both when "old" is kept and when it was released first and an empty one took its
  // place; mText tells the two apart.
  const struct {
    const char* mFile;
    bool mWithDocument;
    bool mReleasesFirst;
    bool mLoaded;
    Lines mMessages;
    Lines mEvents;
    // The document afterwards: "alpha" loaded, "old" kept, "" a new one.
    const char* mText;
  } rows[] = {
      {"a.xnote",
       true,
       false,
       true,
       {"0: Loading 'a.xnote'...", "0: Successfully loaded 'a.xnote'."},
       {"releases", "created"},
       "alpha"},
      {"missing.xnote",
       true,
       false,
       false,
       {"0: Loading 'missing.xnote'...", "0: Loading of 'missing.xnote' failed."},
       {"releases"},
       "old"},
      {"missing.xnote",
       false,
       false,
       false,
       {"0: Loading 'missing.xnote'...", "0: Loading of 'missing.xnote' failed."},
       {"created"},
       ""},
      {"missing.xnote",
       true,
       true,
       false,
       {"0: Releasing the old note...", "0: Loading 'missing.xnote'...",
        "0: Loading of 'missing.xnote' failed."},
       {"releases"},
       ""},
      {"broken.xnote",
       false,
       false,
       false,
       {"0: Loading 'broken.xnote'...", "2: Failed to load a document:"},
       {"created"},
       ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.mFile) +
                 (row.mWithDocument ? " over a document" : " without one") +
                 (row.mReleasesFirst ? ", released first" : ""));
    // Each row starts from no document, so nothing carries over from the row before.
    mpApp->SetDocument(nullptr);
    if (row.mWithDocument) {
      const TPtr<TNoteDocument> old(new TNoteDocument());
      old->mText = Text("old");
      mpApp->SetDocument(old.Get());
    }
    mpApp->mReleasesBeforeLoading = row.mReleasesFirst;
    // Throws away what setting up the row recorded, leaving only the load's own messages and
    // events.
    TakeMessages();
    TakeEvents();
    EXPECT_EQ(mpApp->LoadDocumentFromFile(Text(Path(row.mFile)), true), row.mLoaded);
    Lines messages = TakeMessages();
    // The exception's own text follows the error's heading.
    for (std::string& message : messages) message = message.substr(0, message.find("\n\n'"));
    EXPECT_EQ(messages, row.mMessages);
    EXPECT_EQ(TakeEvents(), row.mEvents);
    ASSERT_NE(mpApp->Note(), nullptr);
    EXPECT_EQ(Utf8(mpApp->Note()->mText.Value()), row.mText);
  }
  // Only the load that worked entered the lists.
  EXPECT_EQ(ListValues(Prefs().mRecentLoadedFiles), (Lines{Path("a.xnote")}));
  EXPECT_EQ(ListValues(Prefs().mRecentFiles), (Lines{Path("a.xnote")}));
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(ApplicationDocumentsTest, RecentListsKeepTenNewestFirstWhateverTheCase) {
  Start();
  // Added in the order s1 to s10, so s10 is at the front and the list of loaded files is exactly
  // full.
  for (int i = 1; i <= 10; ++i)
    mpApp->AddRecentLoadedFile(Text("/songs/s" + std::to_string(i) + ".xnote"));
  // Saved files share the common list but not the loaded one. The common list was full, so s1
  // drops out of it here, while the loaded list still ends in s1.
  mpApp->AddRecentSavedFile(Text("/songs/saved.xnote"));
  // A path differing in case moves to the front and takes the new case.
  mpApp->AddRecentLoadedFile(Text("/SONGS/S5.xnote"));
  Lines loaded = ListValues(Prefs().mRecentLoadedFiles);
  ASSERT_EQ(loaded.size(), 10u);
  EXPECT_EQ(loaded.front(), "/SONGS/S5.xnote");
  EXPECT_EQ(loaded[1], "/songs/s10.xnote");
  EXPECT_EQ(loaded.back(), "/songs/s1.xnote");
  // The eleventh drops the oldest of each list it enters.
  mpApp->AddRecentLoadedFile(Text("/songs/s11.xnote"));
  loaded = ListValues(Prefs().mRecentLoadedFiles);
  ASSERT_EQ(loaded.size(), 10u);
  EXPECT_EQ(loaded.front(), "/songs/s11.xnote");
  EXPECT_EQ(loaded.back(), "/songs/s2.xnote");
  // Traced through: saved pushes out s1, S5 only moves to the front, and s11 pushes out s2. That
  // leaves s11, S5, saved, s10 to s6, s4 and s3, ten in all.
  const Lines all = ListValues(Prefs().mRecentFiles);
  ASSERT_EQ(all.size(), 10u);
  EXPECT_EQ(all[0], "/songs/s11.xnote");
  EXPECT_EQ(all[1], "/SONGS/S5.xnote");
  EXPECT_EQ(all[2], "/songs/saved.xnote");
  EXPECT_EQ(ListValues(Prefs().mRecentSavedFiles), (Lines{"/songs/saved.xnote"}));
  // One rebuild for each addition, the move to the front included: 10 + 1 + 1 + 1.
  EXPECT_EQ(mpApp->mMenuRebuilds, 13);
}

TEST_F(ApplicationDocumentsTest, TheStartUpPrunesRecentFilesWithoutRebuildingTheMenu) {
  // The lists are filled before Start, because it is the start-up that prunes them.
  WriteNote(Path("kept.xnote"), "kept");
  Prefs().mRecentFiles.Append(Text(Path("gone.xnote")));
  Prefs().mRecentFiles.Append(Text(Path("kept.xnote")));
  Prefs().mRecentLoadedFiles.Append(Text(Path("gone.xnote")));
  Prefs().mRecentSavedFiles.Append(Text(mFolder));  // a folder is no file
  Start();
  EXPECT_EQ(ListValues(Prefs().mRecentFiles), (Lines{Path("kept.xnote")}));
  EXPECT_TRUE(ListValues(Prefs().mRecentLoadedFiles).empty());
  EXPECT_TRUE(ListValues(Prefs().mRecentSavedFiles).empty());
  EXPECT_EQ(mpApp->mMenuRebuilds, 0);
  // Once initialised a prune that removes something rebuilds it.
  std::filesystem::remove(Path("kept.xnote"));
  mpApp->PruneRecentFiles();
  EXPECT_EQ(mpApp->mMenuRebuilds, 1);
  // Nothing is left to remove, so the count stays at 1.
  mpApp->PruneRecentFiles();
  EXPECT_EQ(mpApp->mMenuRebuilds, 1);
}

TEST_F(ApplicationDocumentsTest, SavingNamesTheFileAndAFailedSaveChangesNothing) {
  Start();
  mpApp->NewDocumentWithoutTemplate();
  TakeMessages();
  TakeEvents();
  // Untitled: the save dialog; cancelling it returns false.
  EXPECT_FALSE(mpApp->Save());
  // A dialog is recorded as title, folder, proposed name and wildcard. The two in the middle are
  // empty, as the note has no name and no file is remembered yet.
  EXPECT_EQ(sDialogs, (Lines{"Save current Note as |  |  | *.xnote"}));
  EXPECT_TRUE(TakeEvents().empty());

  sDialogAnswers = {Path("first.xnote")};
  mpApp->Note()->mText = Text("one");
  // Set before the first save that reaches a file, so the log compared below covers all three
  // attempts.
  const size_t mark = VelmoraTest::LogSize();
  EXPECT_TRUE(mpApp->Save());
  EXPECT_EQ(ReadNote(Path("first.xnote")), "one");
  EXPECT_EQ(TakeEvents(), (Lines{"prepare saving", "finish saving"}));
  EXPECT_EQ(TakeMessages(),
            (Lines{"0: Saving 'first.xnote'...", "0: 'first.xnote' was successfully saved."}));
  EXPECT_EQ(ListValues(Prefs().mRecentSavedFiles), (Lines{Path("first.xnote")}));

  // Titled: straight to the file; a failure leaves the lists.
  mpApp->mFailSaves = true;
  EXPECT_FALSE(mpApp->Save());
  // "finish saving" is missing: it is sent only after a save that worked.
  EXPECT_EQ(TakeEvents(), (Lines{"prepare saving"}));
  // Save As proposes the file's own name and folder.
  sDialogAnswers = {Path("second.xnote")};
  EXPECT_FALSE(mpApp->SaveAs());
  EXPECT_EQ(sDialogs.back(), "Save current Note as | " + mFolder + " | first.xnote | *.xnote");
  EXPECT_EQ(TakeMessages(),
            (Lines{"0: Saving 'first.xnote'...", "0: 'first.xnote' could not be saved!",
                   "0: Saving 'second.xnote'...", "0: 'second.xnote' could not be saved!"}));
  EXPECT_EQ(ApplicationLogSince(mark),
            (Lines{"Saving 'first.xnote'...", "'first.xnote' was successfully saved.",
                   "Saving 'first.xnote'...", "'first.xnote' could not be saved!",
                   "Saving 'second.xnote'...", "'second.xnote' could not be saved!."}));
  // Neither the failed second save of first.xnote nor the failed Save As has touched the lists.
  EXPECT_EQ(ListValues(Prefs().mRecentSavedFiles), (Lines{Path("first.xnote")}));
  EXPECT_EQ(ListValues(Prefs().mRecentFiles), (Lines{Path("first.xnote")}));
  EXPECT_FALSE(std::filesystem::exists(Path("second.xnote")));
}

TEST_F(ApplicationDocumentsTest, UnsavedChangesAreAskedAboutUnlessSwitchedOff) {
  Start();
  // The extension in the question comes from the wildcard: "*.xml" makes it 'Untitled.xml'.
  mpApp->mWildcard = Text("*.xml");
  mpApp->NewDocumentWithoutTemplate();
  mpApp->Note()->mText = Text("changed");
  mpApp->Note()->SetModified();
  const char* question =
      "0 Save changes? [Yes;No;Cancel]: Do you want to save the changes to 'Untitled.xml'?";
  // Cancel (or no answer) keeps the document; No drops the changes.
  sBoxAnswers = {"Cancel"};
  EXPECT_FALSE(mpApp->NewDocumentWithoutTemplate());
  EXPECT_EQ(Utf8(mpApp->Note()->mText.Value()), "changed");
  sBoxAnswers = {"No"};
  // True means the caller may go on. The changes aren't saved, and the document still counts as
  // modified, so the next call asks the same question again.
  EXPECT_TRUE(mpApp->AskSaveChangesIfEnabled());
  // Yes saves: untitled, through the dialog, whose cancel answers false.
  sBoxAnswers = {"Yes"};
  EXPECT_FALSE(mpApp->AskSaveChanges());
  EXPECT_EQ(TakeBoxes(), (Lines{question, question, question}));
  // Only the Yes opened a save dialog; Cancel and No did not.
  EXPECT_EQ(sDialogs.size(), 1u);

  // A file that went away is offered to be saved again.
  mpApp->mWildcard = Text("*.xnote");
  WriteNote(Path("gone.xnote"), "");
  // With false as its second argument the load goes ahead over the changed note without a
  // question: the only box recorded afterwards is the one about the missing file.
  ASSERT_TRUE(mpApp->LoadDocumentFromFile(Text(Path("gone.xnote")), false));
  std::filesystem::remove(Path("gone.xnote"));
  sBoxAnswers = {"No"};
  EXPECT_TRUE(mpApp->AskSaveChangesIfEnabled());
  EXPECT_EQ(
      TakeBoxes(),
      (Lines{"0 Save document? [Yes;No;Cancel]: The file no longer exists. Do you want to save '" +
             Path("gone.xnote") + "' again?"}));

  // Switched off, nothing asks before a new document or a load.
  Prefs().mWarnAboutUnsavedDocumentChanges = false;
  // Marked before each of the two calls, because the first one replaces the note with an
  // unmodified one. Without the second mark the load would have nothing to ask about.
  mpApp->Note()->SetModified();
  EXPECT_TRUE(mpApp->NewDocumentWithoutTemplate());
  mpApp->Note()->SetModified();
  WriteNote(Path("other.xnote"), "other");
  EXPECT_TRUE(mpApp->LoadDocumentFromFile(Text(Path("other.xnote")), true));
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(ApplicationDocumentsTest, TheTemplateIsOverwrittenOnlyOnYesAndKeepsTheDocumentAsItWas) {
  Start();
  WriteNote(Path("song.xnote"), "song");
  ASSERT_TRUE(mpApp->LoadDocumentFromFile(Text(Path("song.xnote")), false));
  // Text and mark are changed after loading, so the test can tell the note in memory from
  // song.xnote and see whether saving a template clears the mark.
  mpApp->Note()->mText = Text("new template");
  mpApp->Note()->SetModified();
  const std::string templatePath = Utf8(mpApp->TemplateDocumentPath());
  WriteNote(templatePath, "old template");
  const std::string box =
      "0 Overwrite File [Yes;No]: The file already exists. Would you like to overwrite it?";
  // "Cancel" is not among the box's buttons; any answer tried here other than Yes leaves the old
  // template alone.
  for (const char* answer : {"No", "Cancel"}) {
    sBoxAnswers = {answer};
    EXPECT_FALSE(mpApp->SaveAsTemplate());
    EXPECT_EQ(ReadNote(templatePath), "old template");
    EXPECT_EQ(TakeBoxes(), (Lines{box}));
  }
  sBoxAnswers = {"Yes"};
  // Loading the song may already have rebuilt the menu, so only the difference is checked.
  const int rebuilds = mpApp->mMenuRebuilds;
  TakeMessages();
  EXPECT_TRUE(mpApp->SaveAsTemplate());
  EXPECT_EQ(ReadNote(templatePath), "new template");
  EXPECT_EQ(TakeMessages(), (Lines{"0: Saving a new template note..."}));
  EXPECT_EQ(mpApp->mMenuRebuilds, rebuilds + 1);
  // Still the song, still modified.
  EXPECT_EQ(Utf8(mpApp->Note()->FileName()), Path("song.xnote"));
  EXPECT_TRUE(mpApp->Note()->IsModified());
}

TEST_F(ApplicationDocumentsTest, ADocumentFromTheCrashBackupsHasNoFileName) {
  Start();
  // The folder may not exist yet, and the backup can't be written without it.
  ASSERT_TRUE(TApplication::CrashBackupFolder().Create(true));
  const std::string backup =
      Utf8(TApplication::CrashBackupFolder().Path()) + "song_1_2_2024__3_4_crash.xnote";
  WriteNote(backup, "rescued");
  ASSERT_TRUE(mpApp->LoadDocumentFromFile(Text(backup), false));
  EXPECT_EQ(Utf8(mpApp->Note()->mText.Value()), "rescued");
  EXPECT_TRUE(mpApp->Note()->FileName().IsEmpty());
  // Saving asks for a new place; the backup stays as it was.
  EXPECT_FALSE(mpApp->Save());
  ASSERT_EQ(sDialogs.size(), 1u);
  EXPECT_EQ(sDialogs[0].rfind("Save current Note as | ", 0), 0u);
  EXPECT_EQ(ReadNote(backup), "rescued");
}

TEST_F(ApplicationDocumentsTest, UserChosenLoadsStartInTheLastFolderAndCancelChangesNothing) {
  Start();
  WriteNote(Path("a.xnote"), "alpha");
  // The dialogs below start in the folder of this entry; nothing has been loaded yet.
  mpApp->AddRecentLoadedFile(Text(Path("a.xnote")));
  mpApp->NewDocumentWithoutTemplate();
  TakeEvents();
  // Cancelled for want of an answer; the empty events show that the current note was not released.
  EXPECT_FALSE(mpApp->LoadDocumentChosenByUser(true));
  EXPECT_TRUE(TakeEvents().empty());
  sDialogAnswers = {Path("a.xnote")};
  EXPECT_TRUE(mpApp->LoadDocumentChosenByUser(true));
  EXPECT_EQ(Utf8(mpApp->Note()->mText.Value()), "alpha");
  EXPECT_EQ(sDialogs, (Lines{"Open a new Note | " + mFolder + " |  | *.xnote",
                             "Open a new Note | " + mFolder + " |  | *.xnote"}));
}

TEST_F(ApplicationDocumentsTest, LoadsAskedForBeforeTheStartUpWaitAndTheLaterWins) {
  WriteNote(Path("first.xnote"), "first");
  WriteNote(Path("second.xnote"), "second");
  // Both requests come before the start-up and are only remembered. The second call returns true
  // although nothing is loaded yet, as the missing note shows.
  mpApp->RequestLoadDocument(Text(Path("first.xnote")));
  EXPECT_TRUE(mpApp->LoadDocumentFromFile(Text(Path("second.xnote")), true));
  EXPECT_EQ(mpApp->Note(), nullptr);
  TStringList arguments;
  arguments.Append(Text("/usr/bin/notes"));
  arguments.Append(Text(Path("first.xnote")));
  ASSERT_TRUE(mpApp->InitializeApplication(arguments));
  // The waiting request takes the place of the file named on the command line: first.xnote went
  // in, second.xnote comes out, and the program's own path stays in front.
  EXPECT_EQ(mpApp->mArguments, (Lines{"/usr/bin/notes", Path("second.xnote")}));
  EXPECT_EQ(Utf8(mpApp->Note()->mText.Value()), "second");

  // Afterwards requests are commands of the GUI role.
  mpApp->RequestLoadDocument(Text(Path("first.xnote")));
  // The request is only posted; the note changes once the commands are processed.
  EXPECT_EQ(Utf8(mpApp->Note()->mText.Value()), "second");
  VelmoraTest::ProcessCommands();
  EXPECT_EQ(Utf8(mpApp->Note()->mText.Value()), "first");
  TStringList dropped;
  dropped.Append(Text(Path("notes.txt")));
  dropped.Append(Text(Path("second.xnote")));
  // One file of the right kind is enough: notes.txt doesn't fit the wildcard and is passed over.
  // An empty list is refused.
  EXPECT_TRUE(mpApp->CanOpenFiles(dropped));
  mpApp->OpenFiles(dropped);
  VelmoraTest::ProcessCommands();
  EXPECT_EQ(Utf8(mpApp->Note()->mText.Value()), "second");
  EXPECT_FALSE(mpApp->CanOpenFiles(TStringList()));
}

TEST_F(ApplicationDocumentsTest, CommandsRunOnlyInAnInitialisedApplication) {
  // Posted before Start, so the command is processed but creates nothing.
  TApplication::PostNewDocument();
  VelmoraTest::ProcessCommands();
  EXPECT_EQ(mpApp->Note(), nullptr);
  Start();
  TApplication::PostNewDocumentWithoutTemplate();
  VelmoraTest::ProcessCommands();
  ASSERT_NE(mpApp->Note(), nullptr);
  // The open dialog of a posted load; cancelled.
  TApplication::PostLoadDocument();
  VelmoraTest::ProcessCommands();
  // The one dialog is the open dialog; creating the note before it needed none.
  EXPECT_EQ(sDialogs.size(), 1u);
}

TEST_F(ApplicationDocumentsTest, DebugArgumentsAreTakenOutWhateverTheirCase) {
  TStringList arguments;
  // The whole word has to match, with either prefix: "--DEBUG" and "/Debug" are taken out, while
  // "--debugger" only begins like one and stays.
  for (const char* argument : {"/usr/bin/notes", "--DEBUG", "--debugger", "/Debug"}) {
    arguments.Append(Text(argument));
  }
  // Makes the application's own initialising fail, so the test can tell ready from initialised:
  // the first holds even after the failure, the second doesn't.
  mpApp->mInitializes = false;
  const size_t mark = VelmoraTest::LogSize();
  EXPECT_FALSE(mpApp->InitializeApplication(arguments));
  EXPECT_TRUE(mpApp->IsDebugMode());
  EXPECT_TRUE(mpApp->IsReady());
  EXPECT_FALSE(mpApp->IsInitialized());
  EXPECT_EQ(mpApp->mArguments, (Lines{"/usr/bin/notes", "--debugger"}));
  EXPECT_EQ(ApplicationLogSince(mark),
            (Lines{"Loading the preferences...", "Init...", "Init FAILED"}));
}

}  // namespace

}  // namespace velmora
