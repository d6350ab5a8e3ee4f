#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/system/SystemGlobals.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "plugin_shell/framework/Application.h"

namespace velmora {

// A document kind of the tests' own: a note with one text, kept as XML in
// ".xnote" files.
class TNoteDocument : public TDocumentRoot {
 public:
  TNoteDocument();
  TObservableBaseType<TString> mText;
};

// An application of notes. A missing file loads as a failure, a foreign
// one throws; saves fail on request. It writes down what the base asks of
// it, with the frame suspension seen at that moment.
class TNoteApplication : public TApplication {
 public:
  TNoteDocument* Note() const { return static_cast<TNoteDocument*>(Document()); }

  TString DocumentKindName() const override { return TString(u"Note"); }
  TString DocumentWildcard() const override { return mWildcard; }
  void BuildMenu() override {
    ++mMenuRebuilds;
    mBuilds.push_back("build menu");
  }
  bool CanQuit() override { return mCanQuit; }
  using TApplication::SaveCrashBackup;

  // The one default binding: "Global", "Notes", "Quit" on this key.
  static TKeyboardKey DefaultQuitKey() { return TKeyboardKey(20, 1); }

  TString mWildcard = TString(u"*.xnote");
  bool mReleasesBeforeLoading = false;
  bool mFailSaves = false;
  bool mInitializes = true;
  bool mCanQuit = true;
  int mMenuRebuilds = 0;
  std::vector<std::string> mCalls;
  // The menu and key-binding builds, with whatever a test adds.
  std::vector<std::string> mBuilds;
  // The start-up's arguments as Initialize saw them.
  std::vector<std::string> mArguments;
  // Called inside SaveDocument, before it writes.
  std::function<void()> mOnSave;

 protected:
  void CreateNewDocument() override;
  bool ReleasesDocumentBeforeLoading() const override { return mReleasesBeforeLoading; }
  bool LoadDocument(const TString& path) override;
  bool SaveDocument(const TString& path) override;
  // Opens the document an argument names, as a desktop program would.
  bool Initialize(const TStringList& arguments) override;
  // The default binding, in the main window's bindings.
  void BuildKeybindings() override;
};

// The application of the running test with the GUI preferences and an
// event queue, every message, box, dialog and event written down; the
// boxes and dialogs answer from queues (nothing queued: cancelled).
class NoteApplicationTest : public ::testing::Test {
 public:
  // Box answers ("Yes", "No", "Cancel") and dialog answers (paths).
  static std::deque<std::string> sBoxAnswers;
  static std::deque<std::string> sDialogAnswers;
  // "title | start folder | proposed name | filters" of each file dialog.
  static std::vector<std::string> sDialogs;

 protected:
  NoteApplicationTest();
  ~NoteApplicationTest() override;

  // A path in the test's own folder.
  std::string Path(const std::string& name) const { return mFolder + name; }
  // Writes a note file with the text.
  void WriteNote(const std::string& path, const std::string& text) const;
  std::string ReadNote(const std::string& path) const;
  // The events' names in the order sent; cleared by the call.
  std::vector<std::string> TakeEvents();
  std::vector<std::string> TakeMessages();
  std::vector<std::string> TakeBoxes();
  TGraphPortPrefs& Prefs() const { return *TGraphPortPrefs::Instance(); }
  // A started application (ready and initialised) as the program has it.
  void Start();

  std::string mFolder;
  TPtr<TNoteApplication> mpApp;

 private:
  class TEventRecorder;
  static TString Box(TMessageKind kind, const TString& text, const TString& caption,
                     const TStringList& buttons, const TString& icon);
  static void Present(void* owner, const TString& text, TMessageKind kind);

  std::vector<std::string> mMessages;
  std::vector<std::string> mBoxes;
  std::vector<std::string> mEvents;
  std::unique_ptr<TEventRecorder> mpEvents;
  bool mOwnsQueue = false;
  static NoteApplicationTest* sCurrent;
};

}  // namespace velmora
