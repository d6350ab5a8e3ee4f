/*
 * Checks the file dialog functions on two levels: the helpers that build filter strings, complete
 * save paths and split selections, and the dialog calls that use them. No real window opens: a
 * call ends at toolkit hooks, at TFakeSystemDialog in place of the system functions, or at
 * nothing. The fake keeps a copy of each file request and answers from its statics, and
 * AnsweringBox does the same for the overwrite question. These settings are shared by the process,
 * so the fixture resets them around a test, and a test sets the typed text and the answer before
 * it calls a dialog.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/system/FileDialogs.h"
#include "foundation/files/TestPaths.h"
#include "foundation/system/Messages.h"
#include "foundation/system/TestPluginInstance.h"

namespace velmora {

namespace {

// Keeps the order given. The tests depend on it, because a filter index refers to a position in
// this list and a missing extension may come from its first entry.
TStringList List(std::initializer_list<const char16_t*> texts) {
  TStringList list;
  for (const char16_t* text : texts) list.Append(TString(text));
  return list;
}

// Copies by length and not up to the first zero, so zeros inside the text would come through.
std::u16string Units(const TString& text) { return std::u16string(text.Chars(), size_t(text.Length())); }

// A literal with its zeros, without the terminator the compiler adds.
template <size_t N>
std::u16string Z(const char16_t (&text)[N]) {
  // The count carries embedded zeros into the string; without it the copy would stop at the first
  // one. For u"a\0" N is 3 (the letter, the written zero, the terminator), so the result has 2
  // units.
  return std::u16string(text, N - 1);
}

// Plain strings let EXPECT_EQ compare the list with a vector and print both sides when they
// differ.
std::vector<std::string> Strings(const TStringList& list) {
  std::vector<std::string> strings;
  for (const TString& text : list) strings.push_back(S(text));
  return strings;
}

// A system dialog of the test: records what it was asked and answers with
// the typed text and the chosen filter, or cancels.
struct TFakeSystemDialog {
  // Copies in call order, taken before the answer is filled in: they show what the dialog was
  // opened with, not what was typed.
  static inline std::vector<TSystemFileDialogRequest> sRequests;
  static inline std::u16string sTyped;
  // Counts from 1 like the filter entries: in a save dialog with *.wav and *.aif, 1 is *.wav, 2 is
  // *.aif and 3 is *.*.
  static inline int sChosenFilter = 1;
  static inline bool sCancel = false;

  static bool Run(TSystemFileDialogRequest& request) {
    // Has to come first: the lines below overwrite the file buffer and the filter index, and the
    // save test checks the proposed name and the initial index.
    sRequests.push_back(request);
    // A cancel leaves the request as it came in; only the return value tells the caller.
    if (sCancel) return false;
    request.mFileBuffer = sTyped;
    request.mFilterIndex = sChosenFilter;
    return true;
  }
  // Gives a fixed folder whatever it is asked. It neither records the call nor looks at sCancel,
  // so a cancelled folder choice can't be played with it.
  static TDirectory Folder(const TDirectory& start, const TString& title) { return TDirectory(TString(u"/chosen/")); }
};

std::vector<std::string> sQuestions;
std::string sAnswer;
// Takes the place of the message box: notes the question as caption, text and number of buttons,
// then returns sAnswer as the label of the pressed button.
TString AnsweringBox(TMessageKind kind, const TString& text, const TString& caption,
                     const TStringList& buttons, const TString& icon) {
  sQuestions.push_back(S(caption) + "|" + S(text) + "|" + std::to_string(buttons.Count()));
  return PathFromBytes(sAnswer.c_str());
}

class FileDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests append file names directly to this path, so it has to end with a slash.
    mFolder = CurrentTestFolder("dialogs-");
    TFakeSystemDialog::sRequests.clear();
    TFakeSystemDialog::sCancel = false;
    TFakeSystemDialog::sChosenFilter = 1;
    sQuestions.clear();
    // With the hook in place, an overwrite question nobody expected lands in sQuestions instead of
    // opening a box.
    SetMessageBoxHook(&AnsweringBox);
  }
  void TearDown() override {
    // Strings left in the statics would outlive the module and count as leaks.
    TFakeSystemDialog::sRequests.clear();
    // SetUp doesn't reset the typed text, so clearing it here also keeps it from answering the
    // next test.
    TFakeSystemDialog::sTyped.clear();
    SetMessageBoxHook(nullptr);
    SetSystemFileDialogs(nullptr, nullptr);
    // A default-constructed struct replaces whatever hooks the test installed, so the next test
    // starts without toolkit dialogs.
    InstallFileDialogHooks(TFileDialogHooks());
  }

  // As a member it is built before SetUp and destroyed after TearDown, so hooks are set and
  // removed while the instance exists.
  TTestPluginInstance mInstance;
  std::string mFolder;
};

// An entry is a label and a pattern, here the same text, each closed by a zero; one more zero ends
// the whole string. With two filters the open dialog starts with a combined entry, "*.wav; *.aif".
// With one filter that entry would only repeat it and is left out, and the save dialog has none in
// either case. An empty list still offers *.*.
TEST(FileDialogFilterTest, EntriesAreWrittenTwiceAndEndWithAllFiles) {
  const struct {
    TStringList mFilters;
    std::u16string mOpen;
    std::u16string mSave;
  } cases[] = {
      {List({u"*.wav", u"*.aif"}),
       Z(u"*.wav; *.aif\0*.wav; *.aif\0*.wav\0*.wav\0*.aif\0*.aif\0*.*\0*.*\0\0"),
       Z(u"*.wav\0*.wav\0*.aif\0*.aif\0*.*\0*.*\0\0")},
      {List({u"*.wav"}), Z(u"*.wav\0*.wav\0*.*\0*.*\0\0"),
       Z(u"*.wav\0*.wav\0*.*\0*.*\0\0")},
      {List({}), Z(u"*.*\0*.*\0\0"), Z(u"*.*\0*.*\0\0")},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(BuildOpenDialogFilter(test.mFilters), test.mOpen) << test.mFilters.Count();
    EXPECT_EQ(BuildSaveDialogFilter(test.mFilters), test.mSave) << test.mFilters.Count();
  }
}

// The index counts from 1 over the save filter, so with two filters 3 is the closing *.* and 0 is
// no choice. For take2.wav with index 2 the wanted extension is .aif; the path doesn't end with
// it, so it is appended, not swapped in, and gives take2.wav.aif. A fitting extension keeps the
// user's spelling.
TEST(FileDialogFilterTest, SavePathTakesTheChosenFiltersExtension) {
  const TStringList wavAndAif = List({u"*.wav", u"*.aif"});
  const struct {
    const char16_t* mPath;
    TStringList mFilters;
    int mFilterIndex;
    const char16_t* mResult;
  } cases[] = {
      {u"take2", wavAndAif, 2, u"take2.aif"},
      {u"take2.AIF", wavAndAif, 2, u"take2.AIF"},          // case does not matter
      {u"take2.wav", wavAndAif, 2, u"take2.wav.aif"},      // the chosen kind wins
      {u"take2.WAV", wavAndAif, 3, u"take2.WAV"},          // "*.*": any filter's extension
      {u"take2", wavAndAif, 3, u"take2.wav"},              // "*.*": else the first one's
      {u"take2", wavAndAif, 0, u"take2"},                  // no filter chosen
      {u"take2", List({}), 1, u"take2"},                   // "*.*" without filters
      {u"take2", List({u"*.*"}), 1, u"take2"},             // a pattern is no extension
      {u"archive", List({u"*.tar.gz"}), 1, u"archive.tar.gz"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(S(CompleteSavePath(TString(test.mPath), test.mFilters, test.mFilterIndex)), S(TString(test.mResult)))
        << S(TString(test.mPath)) << " " << test.mFilterIndex;
  }
}

// A buffer with a single part holds a complete path. With more parts the first is the folder and
// the others are names inside it.
TEST(FileDialogFilterTest, SelectionsAreOnePathOrAFolderWithNames) {
  EXPECT_EQ(Strings(SplitDialogSelection(Z(u"/a/b.wav\0\0"))),
            (std::vector<std::string>{"/a/b.wav"}));
  // The doubled slash is folded and one is put between folder and name, so /a//x and one.wav give
  // /a/x/one.wav.
  EXPECT_EQ(Strings(SplitDialogSelection(Z(u"/a//x\0one.wav\0two.aif\0\0"))),
            (std::vector<std::string>{"/a/x/one.wav", "/a/x/two.aif"}));
  EXPECT_TRUE(SplitDialogSelection(std::u16string()).IsEmpty());
}

// No dialog installed and a dialog the user cancels must look alike to the caller: an empty result
// in both cases.
TEST_F(FileDialogsTest, WithoutAnyDialogEveryAnswerIsACancel) {
  const TStringList filters = List({u"*.wav"});
  EXPECT_TRUE(BrowseForFolder(TDirectory(T(mFolder)), TString(u"Pick")).IsEmpty());
  EXPECT_TRUE(OpenFileDialog(filters, TDirectory(), TString()).IsEmpty());
  EXPECT_TRUE(OpenMultipleFilesDialog(filters, TDirectory(), TString()).IsEmpty());
  EXPECT_TRUE(SaveFileDialog(filters, TDirectory(), TString(u"a"), TString()).IsEmpty());

  SetSystemFileDialogs(&TFakeSystemDialog::Run, &TFakeSystemDialog::Folder);
  TFakeSystemDialog::sCancel = true;
  EXPECT_TRUE(OpenFileDialog(filters, TDirectory(), TString()).IsEmpty());
  EXPECT_TRUE(OpenMultipleFilesDialog(filters, TDirectory(), TString()).IsEmpty());
  EXPECT_TRUE(SaveFileDialog(filters, TDirectory(), TString(u"a"), TString()).IsEmpty());
  // One request for each call since the fake was installed; the calls before that had no dialog to
  // reach.
  EXPECT_EQ(TFakeSystemDialog::sRequests.size(), 3u);
}

// Follows one save from proposal to result. The colon in my:take is replaced by an underscore
// before the dialog opens. The fake then answers take2 with filter 2, and the missing extension
// comes from *.aif.
TEST_F(FileDialogsTest, SaveProposesAValidNameAndCompletesTheTypedOne) {
  SetSystemFileDialogs(&TFakeSystemDialog::Run, &TFakeSystemDialog::Folder);
  TFakeSystemDialog::sTyped = Units(T(mFolder + "take2"));
  TFakeSystemDialog::sChosenFilter = 2;
  const TStringList filters = List({u"*.wav", u"*.aif"});
  const TString path = SaveFileDialog(filters, TDirectory(T(mFolder)), TString(u"my:take"), TString(u"Save Sample"));
  EXPECT_EQ(S(path), mFolder + "take2.aif");

  ASSERT_EQ(TFakeSystemDialog::sRequests.size(), 1u);
  const TSystemFileDialogRequest& asked = TFakeSystemDialog::sRequests[0];
  EXPECT_EQ(asked.mKind, kSystemSaveDialog);
  EXPECT_EQ(asked.mFileBuffer, u"my_take");
  EXPECT_EQ(asked.mFilter, BuildSaveDialogFilter(filters));
  // The dialog opens on the first filter. The 2 set above is the fake's answer, written after the
  // request was recorded.
  EXPECT_EQ(asked.mFilterIndex, 1);
  EXPECT_EQ(S(asked.mTitle), "Save Sample");
  EXPECT_EQ(S(asked.mStartFolder.Path()), mFolder);
  EXPECT_TRUE(sQuestions.empty());  // nothing there to overwrite
}

// No and Cancel both give an empty path, the same as a cancelled dialog. The typed path already
// ends with the extension of filter 1, so it stays unchanged and the question concerns the file
// made here.
TEST_F(FileDialogsTest, AnExistingFileIsOverwrittenOnlyAfterYes) {
  SetSystemFileDialogs(&TFakeSystemDialog::Run, &TFakeSystemDialog::Folder);
  const std::string existing = mFolder + "song.wav";
  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // dialog call looks for it.
  std::ofstream(existing) << "RIFF";
  TFakeSystemDialog::sTyped = Units(T(existing));
  const struct {
    const char* mAnswer;
    std::string mResult;
  } cases[] = {{"Yes", existing}, {"No", ""}, {"Cancel", ""}};
  for (const auto& test : cases) {
    // Emptied for each case, so that the comparison below proves exactly one question per save.
    sQuestions.clear();
    sAnswer = test.mAnswer;
    EXPECT_EQ(S(SaveFileDialog(List({u"*.wav"}), TDirectory(), TString(u"song"), TString())), test.mResult)
        << test.mAnswer;
    EXPECT_EQ(sQuestions, (std::vector<std::string>{
                              "Overwrite Existing File?|The file already exists.\nWould you like to overwrite it?|3"}));
  }
}

TEST_F(FileDialogsTest, OpenDialogsOfferAllFiltersAndReturnTheChoice) {
  SetSystemFileDialogs(&TFakeSystemDialog::Run, &TFakeSystemDialog::Folder);
  const TStringList filters = List({u"*.wav", u"*.aif"});
  TFakeSystemDialog::sTyped = u"/samples/kick.wav";
  EXPECT_EQ(S(OpenFileDialog(filters, TDirectory(), TString(u"Open"))), "/samples/kick.wav");
  // The folder comes without a closing slash, and the list ends with one zero where the split test
  // uses two; both endings must be accepted.
  TFakeSystemDialog::sTyped = Z(u"/samples\0kick.wav\0snare.aif\0");
  EXPECT_EQ(Strings(OpenMultipleFilesDialog(filters, TDirectory(), TString())),
            (std::vector<std::string>{"/samples/kick.wav", "/samples/snare.aif"}));
  ASSERT_EQ(TFakeSystemDialog::sRequests.size(), 2u);
  EXPECT_EQ(TFakeSystemDialog::sRequests[0].mKind, kSystemOpenDialog);
  EXPECT_EQ(TFakeSystemDialog::sRequests[0].mFilter, BuildOpenDialogFilter(filters));
  EXPECT_EQ(TFakeSystemDialog::sRequests[1].mKind, kSystemOpenMultipleDialog);
  EXPECT_EQ(S(BrowseForFolder(TDirectory(), TString()).Path()), "/chosen/");
}

// Toolkit hooks go before the system dialogs, which are installed as well and must stay unasked.
// The save hook returns song without an extension; on the system route the *.wav filter would turn
// that into song.wav.
TEST_F(FileDialogsTest, InstalledDialogsAnswerUnchanged) {
  SetSystemFileDialogs(&TFakeSystemDialog::Run, &TFakeSystemDialog::Folder);
  const std::string existing = mFolder + "song";
  std::ofstream(existing) << "x";
  // The save hook captures nothing, and such a lambda can read a static but not an ordinary local.
  // The value is assigned separately because a static's initializer runs only once per process.
  static std::string sExisting;
  sExisting = existing;
  TFileDialogHooks hooks;
  hooks.mpBrowseForFolder = [](const TDirectory&, const TString&) { return TDirectory(TString(u"/toolkit/")); };
  hooks.mpOpenFile = [](const TStringList&, const TDirectory&, const TString&) { return TString(u"/toolkit/a"); };
  hooks.mpOpenMultipleFiles = [](const TStringList&, const TDirectory&, const TString&) {
    return List({u"/toolkit/a", u"/toolkit/b"});
  };
  hooks.mpSaveFile = [](const TStringList&, const TDirectory&, const TString&, const TString&) {
    return T(sExisting);
  };
  InstallFileDialogHooks(hooks);
  const TStringList filters = List({u"*.wav"});
  EXPECT_EQ(S(BrowseForFolder(TDirectory(), TString()).Path()), "/toolkit/");
  EXPECT_EQ(S(OpenFileDialog(filters, TDirectory(), TString())), "/toolkit/a");
  EXPECT_EQ(OpenMultipleFilesDialog(filters, TDirectory(), TString()).Count(), 2);
  // No extension added, no overwrite question.
  EXPECT_EQ(S(SaveFileDialog(filters, TDirectory(), TString(u"song"), TString())), existing);
  EXPECT_TRUE(sQuestions.empty());
  EXPECT_TRUE(TFakeSystemDialog::sRequests.empty());
}

// The child's exit code 0 says that the switch took effect there. The parent has its own copy of
// the state, so the last check still finds the dialogs on. _exit ends the child without running
// exit handlers or static destructors.
TEST(FileDialogSwitchTest, ToolkitDialogsAreOnUntilTheProcessTurnsThemOff) {
  EXPECT_TRUE(ToolkitFileDialogsEnabled());
  // Off for the rest of the process: try it in a child.
  EXPECT_EXIT(
      {
        DisableToolkitFileDialogs();
        _exit(ToolkitFileDialogsEnabled() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_TRUE(ToolkitFileDialogsEnabled());
}

}  // namespace
}  // namespace velmora
