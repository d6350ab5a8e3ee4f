#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/system/FileDialogs.h"
#include "gui/keybindings/pages/KeyboardPageTestSupport.h"
#include "gui/keybindings/pages/KeyboardLearnField.h"
#include "gui/skins/pages/ConfigsPageFactories.h"
#include "gui/support/ScriptedMessages.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/TextField.h"
#include "gui/views/TextView.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "support/StandInOpener.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using KeyboardPageTest::RowTexts;
using KeyboardPageTest::TScopedKeyboardPrefs;
using KeyboardPageTest::TTestKeyApplication;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

constexpr int32_t kShift = kKeyModifierShift;
constexpr int32_t kCtrl = kKeyModifierControl;
constexpr int32_t kAlt = kKeyModifierAlt;

// The file dialogs answer what the test put here and note how they were
// asked.
struct TKeyDialogScript {
  // Notes title, first filter and start folder in one string, so a test can compare a whole
  // sequence of dialogs at once. An empty answer stands for a cancelled dialog.
  static TString Open(const TStringList& filters, const TDirectory& start, const TString& title) {
    sCalls.push_back("open " + Utf8(title) + " " + Utf8(filters[0]) + " " + Utf8(start.Path()));
    return Text(sAnswer);
  }
  static TString Save(const TStringList& filters, const TDirectory& start, const TString& name,
                      const TString& title) {
    sCalls.push_back("save " + Utf8(title) + " " + Utf8(filters[0]) + " " + Utf8(start.Path()) +
                     " " + Utf8(name));
    return Text(sAnswer);
  }
  // Static because the hooks are plain functions without an object. The values outlive a test, so
  // the fixture's constructor clears them.
  static inline std::string sAnswer;
  static inline std::vector<std::string> sCalls;
};

// The page in the controls' window, which is the main window with the
// stand-in application's bindings.
class KeyboardConfigsViewTest : public ControlsTest::ControlsFixture {
 protected:
  // Hides the base fixture's function of the same name, which the test framework would otherwise
  // run; hence the explicit call before the registration.
  static void SetUpTestSuite() {
    ControlsFixture::SetUpTestSuite();
    RegisterKeyBindingClasses();
  }
  // The dialogs in place are saved here, before the body replaces them.
  KeyboardConfigsViewTest() : mSavedDialogs(InstalledFileDialogHooks()) {
    // High enough for the page's 470 pixels, so the controls lie inside the window when a test
    // clicks at their positions.
    mpWindow->Impl()->SetClientSize(TSurfaceSize{340, 480});
    mpFrame->SetSize(340, 480);
    sMainWindow = mpWindow.Get();
    mSavedWindowHooks = WindowApplicationHooks();
    // The lambda captures nothing and so reads the window from the static member, which must be
    // set while the hook is in place.
    WindowApplicationHooks().mpMainWindow = [] { return sMainWindow; };
    mpApp = std::make_unique<TTestKeyApplication>(*mpWindow);
    TFileDialogHooks hooks;
    hooks.mpOpenFile = &TKeyDialogScript::Open;
    hooks.mpSaveFile = &TKeyDialogScript::Save;
    InstallFileDialogHooks(hooks);
    // Calls and answer left by an earlier test would otherwise show up in this one.
    TKeyDialogScript::sCalls.clear();
    TKeyDialogScript::sAnswer.clear();
  }
  ~KeyboardConfigsViewTest() override {
    // The page leaves the window and is released while the application and its bindings still
    // exist. Only then do the application and the window hooks go, the reverse of the order in
    // which they were set up. A test that made no page skips the removal.
    if (mpPage) mpFrame->RemoveChild(mpPage.Get());
    mpPage.Reset();
    InstallFileDialogHooks(mSavedDialogs);
    mpApp.reset();
    WindowApplicationHooks() = mSavedWindowHooks;
    sMainWindow = nullptr;
  }

  // Shows the page at the size it chose for itself, so the layout test measures the page's own
  // numbers. The fixture keeps it in mpPage, which the other helpers use without a check.
  TKeyboardConfigsView& MakePage() {
    mpPage = new TKeyboardConfigsView();
    Place(mpPage, TRect{0, 0, mpPage->Width(), mpPage->Height()});
    return *mpPage;
  }
  TKeyboardBindingListView& List() const { return mpPage->BindingList(); }
  // The reference points into the current registry and does not survive a confirmed reset or a
  // load.
  TKeyBinding& Binding(const char16_t* category, const char16_t* topic, const char16_t* name) {
    return mpApp->Binding(category, topic, name);
  }
  // Unfolds the tree shown and selects the binding's row.
  void Select(const TKeyBinding& binding) {
    // Folded children have no row, so the loop could not find a binding inside a closed topic.
    List().ExpandAll();
    for (int32_t row = 0; row < List().ItemCount(); ++row) {
      const auto* node =
          dynamic_cast<const TKeyboardBindingListView::TBindingNode*>(List().NodeAtRow(row));
      // Compares addresses, not names: "Edit" / "Undo" exists in both Automation and Phrase
      // Editor. Category and topic rows are no binding nodes and give null from the cast.
      if (node && &node->Binding() == &binding) {
        List().SelectIndex(row);
        // The list shows fewer than ten rows of 13 pixels, so a row far down needs scrolling
        // before a test can click it.
        List().ScrollIntoView(row);
        return;
      }
    }
    // Marks the test as failed but lets it run on with the selection it had.
    ADD_FAILURE() << "no row for " << Utf8(binding.mBinding.Value());
  }
  // Sets the page's new key directly, as if it had been learnt. The learn field and the conflict
  // box follow the value, so no keyboard focus is needed. Assigning an equal key changes nothing
  // and leaves the box as it is.
  void Learn(const TKeyboardKey& key) { mpPage->NewKey().Assign(key); }
  std::string Conflict() const { return Utf8(mpPage->ConflictBox().Caption()); }
  std::string KeyText(const TKeyBinding& binding) const {
    return Utf8(binding.mKey.DisplayText(true));
  }
  // Presses and releases at the centre; the view has to be visible in the window at that point.
  void Click(const TView& view) {
    const TRect rect = view.AbsoluteRect();
    const int32_t x = rect.mX + rect.mWidth / 2;
    const int32_t y = rect.mY + rect.mHeight / 2;
    Mouse(x, y, kMouseLeftDown);
    Mouse(x, y, kMouseLeftUp);
  }
  // The rectangle relative to the page.
  TRect PageRect(const TView& view) const {
    const TRect rect = view.AbsoluteRect();
    const TPoint origin = mpPage->AbsoluteOrigin();
    return TRect{rect.mX - origin.mX, rect.mY - origin.mY, rect.mWidth, rect.mHeight};
  }

  // Static so that the hook's lambda can reach it.
  static inline TWindow* sMainWindow = nullptr;
  // Declared first and so destroyed last of these members, after the page and the application have
  // been released.
  TScopedKeyboardPrefs mPrefs;
  ControlsTest::TScopedFonts mFonts;
  ViewTest::TScriptedMessages mMessages;
  TWindowApplicationHooks mSavedWindowHooks;
  TFileDialogHooks mSavedDialogs;
  std::unique_ptr<TTestKeyApplication> mpApp;
  TPtr<TKeyboardConfigsView> mpPage;
};

TEST_F(KeyboardConfigsViewTest, ThePageOpensOnAllCategoriesWithNothingSelected) {
  TKeyboardConfigsView& page = MakePage();
  EXPECT_EQ(Utf8(page.Title()), "Keyboard Preferences");
  EXPECT_EQ(Utf8(page.SidebarName()), "Keys");
  ASSERT_NE(page.Icon(), nullptr);
  EXPECT_TRUE(page.Icon()->Path().EndsWith(TString(u"Icons/PrefsKeyboard.bmp")));
  // Both temporary icons live until the end of the expression, so their addresses cannot match by
  // one reusing the other's memory.
  EXPECT_NE(page.Icon().Get(), page.Icon().Get()) << "a new icon each call";
  EXPECT_EQ(page.CategoryMenuIndex(), 0);
  EXPECT_EQ(page.CategoryMenu().Names()[0], TString(u"All"));
  EXPECT_TRUE(List().ShowsAllCategories());
  EXPECT_EQ(RowTexts(List()), (std::vector<std::string>{"Global", "Automation", "Disk Browser",
                                                         "Phrase Editor"}));
  EXPECT_TRUE(List().NodeAtRow(0)->IsFolded());
  // Row 0 is selected, but it is the "Global" category row. It counts neither as a selected
  // binding nor as a selected category, so the key fields stay empty.
  EXPECT_EQ(List().SelectedIndex(), 0);
  EXPECT_EQ(page.SelectedBinding(), nullptr);
  EXPECT_EQ(page.SelectedCategory(), nullptr);
  EXPECT_EQ(page.NewKey().KeyCode(), kKeyCodeNone);
  EXPECT_EQ(page.CurrentKeyText().FullText(), TString());
  EXPECT_EQ(page.LearnField().Text(), TString());
  EXPECT_EQ(Conflict(), "");
}

TEST_F(KeyboardConfigsViewTest, OneCategoryShowsItsTopicsInRegistryOrderAndNamesNaturally) {
  TKeyboardConfigsView& page = MakePage();
  // "Global", "Automation", "Disk Browser", "Phrase Editor".
  page.SetCategoryMenuIndex(4);
  // Entry 0 of the menu is "All", so entry 4 is the fourth category.
  EXPECT_EQ(Utf8(page.ShownCategory()), "Phrase Editor");
  EXPECT_EQ(page.CategoryMenuIndex(), 4);
  EXPECT_EQ(RowTexts(List()), (std::vector<std::string>{"Navigation", "Edit", "Apply", "Zoom In"}));
  List().ExpandAll();
  // Two spaces stand for one level. Topics keep the order of the registry ("Navigation" before
  // "Edit"), while names sort with their numbers read as numbers, so "Slot 2" comes before "Slot
  // 10". Bindings without a topic follow as rows of their own.
  EXPECT_EQ(RowTexts(List()),
            (std::vector<std::string>{"Navigation", "  Slot 2", "  Slot 10", "Edit", "  Copy",
                                      "  Undo", "Apply", "Zoom In"}));
  page.SetCategoryMenuIndex(1);
  EXPECT_EQ(RowTexts(List()), (std::vector<std::string>{"Window", "Transport", "Panic"}));
  page.SetCategoryMenuIndex(0);
  EXPECT_TRUE(List().ShowsAllCategories());
  EXPECT_EQ(page.ShownCategory(), TString());
}

TEST_F(KeyboardConfigsViewTest, TheSearchFiltersNamesTopicsAndCategoriesButNeverKeys) {
  MakePage();
  // A hit brings its category and topic along, already unfolded. The case is ignored, as "undo"
  // finds "Undo".
  List().SetSearchText(TString(u"undo"));
  EXPECT_EQ(RowTexts(List()), (std::vector<std::string>{"Automation", "  Edit", "    Undo",
                                                         "Phrase Editor", "  Edit", "    Undo"}));
  // A hit on a topic's name keeps the bindings below it, although "Slot 2" does not contain the
  // text.
  List().SetSearchText(TString(u"navig"));
  EXPECT_EQ(RowTexts(List()), (std::vector<std::string>{"Phrase Editor", "  Navigation",
                                                         "    Slot 2", "    Slot 10"}));
  // Undo's key reads "Ctrl+Z" and Delete's "Del": neither text is searched.
  List().SetSearchText(TString(u"Ctrl"));
  EXPECT_EQ(List().ItemCount(), 0);
  List().SetSearchText(TString(u"Disk"));
  EXPECT_EQ(RowTexts(List())[0], "Disk Browser");
}

TEST_F(KeyboardConfigsViewTest, TheConflictBoxNamesWhatTheLearntKeyClashesWith) {
  TKeyboardConfigsView& page = MakePage();
  // Apply has no key by default, so none of the conflicts below can come from the selected binding
  // itself.
  Select(Binding(u"Phrase Editor", u"", u"Apply"));
  ASSERT_EQ(page.SelectedBinding(), &Binding(u"Phrase Editor", u"", u"Apply"));
  ASSERT_EQ(Utf8(page.SelectedCategory()->mIdentifier.Value()), "Phrase Editor");
  struct TCase {
    const char* mWhat;
    // Note input decides whether the piano and pattern keys are taken: plain Z clashes with it on
    // and is free with it off. The numpad digits are free either way.
    bool mNoteInput;
    TKeyboardKey mKey;
    const char* mConflict;
  } const cases[] = {
      {"plain Z plays a note", true, TKeyboardKey(kKeyCodeZ, 0),
       "Already assigned to:\n'Computer Keyboard Piano'"},
      {"main-block 2", true, TKeyboardKey(kKeyCodeDigit0 + 2, 0),
       "Already assigned to:\n'Pattern Input'"},
      {"numpad 2 plays no note", true, TKeyboardKey(kKeyCodeNumpad0 + 2, 0), "No conflicts"},
      {"Alt+Tab", true, TKeyboardKey(kKeyCodeTab, kAlt),
       "Key is not assignable. It's used by the OS."},
      {"Shift+Left", true, TKeyboardKey(kKeyCodeLeft, kShift),
       "Key is not assignable.\nIt's globally used for selections."},
      {"a key of the category's", true, TKeyboardKey(kKeyCodeZ, kCtrl),
       "Already assigned to:\nPhrase Editor:Edit:Undo"},
      {"a key of a binding without a topic", true, TKeyboardKey(kKeyCodeEquals, kCtrl),
       "Already assigned to:\nPhrase Editor:Zoom In."},
      {"a Global key", true, TKeyboardKey(kKeyCodeComma, kCtrl),
       "Already assigned to:\nGlobal:Window:Preferences"},
      {"another category's key", true, TKeyboardKey(kKeyCodeDelete, 0), "No conflicts"},
      {"plain Z without note input", false, TKeyboardKey(kKeyCodeZ, 0), "No conflicts"},
      {"main-block 2 without note input", false, TKeyboardKey(kKeyCodeDigit0 + 2, 0),
       "No conflicts"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    mpApp->Bindings().SetNoteInputEnabled(c.mNoteInput);
    // Turning note input on or off does not refresh the box by itself. Emptying the key first
    // makes the next line a real change, which runs the check again.
    Learn(TKeyboardKey(kKeyCodeNone, 0));
    Learn(c.mKey);
    EXPECT_EQ(Conflict(), c.mConflict);
    // The learn field shows the key even when it cannot be assigned.
    EXPECT_EQ(page.LearnField().Text(), c.mKey.DisplayText(true));
  }
}

TEST_F(KeyboardConfigsViewTest, SelectingRowsTakesTheirKeysAndCategoryRowsEmptyThem) {
  TKeyboardConfigsView& page = MakePage();
  const TKeyBinding& undo = Binding(u"Phrase Editor", u"Edit", u"Undo");
  Select(undo);
  EXPECT_EQ(page.NewKey(), undo.mKey);
  EXPECT_EQ(Utf8(page.CurrentKeyText().FullText()), KeyText(undo));
  EXPECT_EQ(Utf8(page.LearnField().Text()), KeyText(undo));
  EXPECT_EQ(Conflict(), "No conflicts") << "the check skips the binding itself";
  // A binding of the same key leaves the box as it was.
  page.ConflictBox().SetCaption(TString(u"kept"));
  Select(Binding(u"Automation", u"Edit", u"Undo"));
  EXPECT_EQ(Conflict(), "kept");
  // A binding without a key empties the new key: no conflicts.
  Select(Binding(u"Phrase Editor", u"", u"Apply"));
  EXPECT_EQ(Conflict(), "No conflicts");

  Select(undo);
  // Moves up to the parent, the "Edit" topic row, which has no key of its own.
  List().SelectIndex(List().RowOfNode(List().SelectedNode()->Parent()));
  EXPECT_EQ(page.SelectedBinding(), nullptr);
  EXPECT_EQ(page.CurrentKeyText().FullText(), TString());
  EXPECT_EQ(page.LearnField().Text(), TString());
  // Nothing to assign or clear on a topic row.
  Learn(TKeyboardKey(kKeyCodeF1 + 8, 0));
  const int menus = mpApp->mMenuRebuilds;
  page.OnAssignClicked();
  page.OnClearClicked();
  EXPECT_EQ(mpApp->mMenuRebuilds, menus);
  EXPECT_EQ(undo.mKey, TKeyboardKey(kKeyCodeZ, kCtrl));
}

TEST_F(KeyboardConfigsViewTest, AssignMovesTheKeyFromItsHolderAndRefusesReservedKeys) {
  TKeyboardConfigsView& page = MakePage();
  TKeyBinding& zoom = Binding(u"Phrase Editor", u"", u"Zoom In");
  TKeyBinding& undo = Binding(u"Phrase Editor", u"Edit", u"Undo");
  Select(zoom);
  // Refused: a piano key, a reserved key, a selection key.
  for (const TKeyboardKey& key : {TKeyboardKey(kKeyCodeA + 16, 0), TKeyboardKey(kKeyCodeEscape, kCtrl),
                                  TKeyboardKey(kKeyCodeHome, kShift)}) {
    Learn(key);
    // Read before the button is pressed, because the warning must repeat exactly the text that the
    // box showed.
    const std::string conflict = Conflict();
    page.OnAssignClicked();
    EXPECT_EQ(mMessages.Take(), (std::vector<std::string>{
                                    "warning: Failed to assign because of the following "
                                    "conflict:\n" + conflict}));
    EXPECT_EQ(zoom.mKey, TKeyboardKey(kKeyCodeEquals, kCtrl));
  }
  // Counted from after the refusals: moving the key, assigning an empty key and clearing add one
  // rebuild each, which gives the 3 at the end of the test.
  const int menus = mpApp->mMenuRebuilds;
  Learn(TKeyboardKey(kKeyCodeZ, kCtrl));
  EXPECT_EQ(Conflict(), "Already assigned to:\nPhrase Editor:Edit:Undo");
  page.OnAssignClicked();
  EXPECT_EQ(zoom.mKey, TKeyboardKey(kKeyCodeZ, kCtrl));
  // The key moves instead of being shared: within the category Undo loses Ctrl+Z when Zoom In gets
  // it, and the box is checked again afterwards.
  EXPECT_EQ(undo.mKey.KeyCode(), kKeyCodeNone);
  EXPECT_EQ(Conflict(), "No conflicts");
  EXPECT_EQ(mpApp->mMenuRebuilds, menus + 1);
  EXPECT_EQ(Utf8(page.CurrentKeyText().FullText()), KeyText(zoom));
  // The other categories keep their Ctrl+Z.
  EXPECT_EQ(Binding(u"Automation", u"Edit", u"Undo").mKey, TKeyboardKey(kKeyCodeZ, kCtrl));
  EXPECT_TRUE(mMessages.Take().empty());

  // An empty new key empties the binding; "Clear" does the same.
  Learn(TKeyboardKey(kKeyCodeNone, 0));
  page.OnAssignClicked();
  EXPECT_FALSE(zoom.HasKey());
  TKeyBinding& copy = Binding(u"Phrase Editor", u"Edit", u"Copy");
  Select(copy);
  page.OnClearClicked();
  EXPECT_FALSE(copy.HasKey());
  // Clearing leaves the box blank, unlike an empty new key, which reads "No conflicts".
  EXPECT_EQ(Conflict(), "");
  EXPECT_EQ(page.CurrentKeyText().FullText(), TString());
  EXPECT_EQ(mpApp->mMenuRebuilds, menus + 3);
}

TEST_F(KeyboardConfigsViewTest, AGlobalBindingTakesItsKeyFromEveryOtherCategory) {
  TKeyboardConfigsView& page = MakePage();
  TKeyBinding& play = Binding(u"Global", u"Transport", u"Play");
  Select(play);
  // Ctrl+Z is held by Undo in two categories. A Global binding clashes with both, so one
  // assignment empties both, while a binding of a single category took it from its own category
  // alone.
  Learn(TKeyboardKey(kKeyCodeZ, kCtrl));
  page.OnAssignClicked();
  EXPECT_EQ(play.mKey, TKeyboardKey(kKeyCodeZ, kCtrl));
  EXPECT_FALSE(Binding(u"Phrase Editor", u"Edit", u"Undo").HasKey());
  EXPECT_FALSE(Binding(u"Automation", u"Edit", u"Undo").HasKey());
}

TEST_F(KeyboardConfigsViewTest, SaveThenLoadBringsTheAssignedKeysBack) {
  TKeyboardConfigsView& page = MakePage();
  const std::string folder = VelmoraTest::CurrentTestFolder();
  const std::string home = Utf8(TDirectory::UserHome().Path());
  // Valid until the confirmed reset below; from there on the binding is looked up anew.
  TKeyBinding& apply = Binding(u"Phrase Editor", u"", u"Apply");
  Select(apply);
  Learn(TKeyboardKey(kKeyCodeF1 + 8, kAlt));
  page.OnAssignClicked();

  // Cancelled dialogs change nothing.
  page.OnSaveClicked();
  page.OnLoadClicked();
  EXPECT_FALSE(std::filesystem::exists(folder + "Mine.xml"));
  EXPECT_EQ(TKeyDialogScript::sCalls,
            (std::vector<std::string>{"save Save current key bindings *.xml " + home +
                                          " KeyBindings",
                                      "open Import key bindings *.xml " + home}));
  TKeyDialogScript::sAnswer = folder + "Mine.xml";
  page.OnSaveClicked();
  ASSERT_TRUE(std::filesystem::exists(folder + "Mine.xml"));

  // No answer is scripted yet, so the question counts as declined and the assigned key has to
  // stay.
  page.OnResetClicked();
  EXPECT_EQ(mMessages.Take(),
            (std::vector<std::string>{"info: Confirm Reset Key Bindings: Are you sure that "
                                      "you want to reset all key bindings?"}));
  EXPECT_EQ(Binding(u"Phrase Editor", u"", u"Apply").mKey, TKeyboardKey(kKeyCodeF1 + 8, kAlt))
      << "No changes nothing";
  mMessages.mAnswers = {"Yes"};
  page.OnResetClicked();
  // Apply has no key by default, so an empty key proves the reset. The old reference must not be
  // used here.
  EXPECT_FALSE(Binding(u"Phrase Editor", u"", u"Apply").HasKey()) << "back at its default";
  EXPECT_EQ(page.SelectedBinding(), nullptr) << "the old registry is gone";

  // The dialog still answers with the saved file, so the keys written before the reset come back
  // from disk.
  page.OnLoadClicked();
  EXPECT_EQ(Binding(u"Phrase Editor", u"", u"Apply").mKey, TKeyboardKey(kKeyCodeF1 + 8, kAlt));
  // The tree shows the loaded bindings.
  Select(Binding(u"Phrase Editor", u"", u"Apply"));
  // Holds only if the tree was rebuilt: its nodes must refer to the bindings of the registry that
  // was just loaded.
  EXPECT_EQ(page.SelectedBinding(), &Binding(u"Phrase Editor", u"", u"Apply"));
}

TEST_F(KeyboardConfigsViewTest, AFailedImportRestoresTheDefaultsAndTheOldSelectionIsGone) {
  TKeyboardConfigsView& page = MakePage();
  TKeyBinding& undo = Binding(u"Phrase Editor", u"Edit", u"Undo");
  Select(undo);
  // F3 replaces the default first. Otherwise a failed import that changed nothing would look the
  // same as one that brought the defaults back.
  Learn(TKeyboardKey(kKeyCodeF1 + 2, 0));
  page.OnAssignClicked();
  const std::string broken = VelmoraTest::CurrentTestFolder() + "Broken.xml";
  // The elements are never closed, so this is not well-formed XML and cannot be read.
  VelmoraTest::WriteFileText(broken, "<KeyBindingsDocument><Categories>");
  TKeyDialogScript::sAnswer = broken;
  page.OnLoadClicked();
  const std::vector<std::string> messages = mMessages.Take();
  ASSERT_EQ(messages.size(), 1u);
  // Finding the prefix at position 0 means that the message starts with it; the rest of the text
  // is left open.
  EXPECT_EQ(messages[0].rfind("warning: ", 0), 0u);
  EXPECT_EQ(Binding(u"Phrase Editor", u"Edit", u"Undo").mKey, TKeyboardKey(kKeyCodeZ, kCtrl));
  // The first row is a category again although Undo was selected inside an unfolded tree.
  EXPECT_EQ(RowTexts(List())[0], "Global") << "the tree rebuilt, folded";
  EXPECT_EQ(page.SelectedBinding(), nullptr);
  // Assign and Clear touch no binding of the old registry.
  Learn(TKeyboardKey(kKeyCodeF1 + 3, 0));
  page.OnClearClicked();
  page.OnAssignClicked();
  EXPECT_EQ(Binding(u"Phrase Editor", u"Edit", u"Undo").mKey, TKeyboardKey(kKeyCodeZ, kCtrl));
}

TEST_F(KeyboardConfigsViewTest, PrintWritesTheFileAndOpensItOrShowsWhyNot) {
  // Has to be set before the page is made: the page has a print button only when the document
  // names a style sheet. The button takes its room from the category menu, which is then 160 wide
  // instead of 210.
  mpApp->Bindings().Document().SetXmlStyleSheet(TString(u"KeyBindings.xslt"));
  TKeyboardConfigsView& page = MakePage();
  ASSERT_NE(page.PrintButton(), nullptr);
  EXPECT_EQ(PageRect(page.CategoryMenu()).mWidth, 160);
  const std::string path = Utf8(TKeyboardBindings::FilePath());
  // Removes what may be there already, so the file read below is the one that printing wrote.
  std::filesystem::remove_all(path);
  VelmoraTest::TStandInOpener opener(VelmoraTest::CurrentTestFolder("opener"));
  page.OnPrintClicked();
  EXPECT_EQ(opener.NextArguments(), path + "|");
  EXPECT_NE(VelmoraTest::ReadFileText(path).find("KeyBindings.xslt"), std::string::npos);
  EXPECT_TRUE(mMessages.Take().empty());

  // A folder in the file's place: the error shows, nothing is opened.
  std::filesystem::remove_all(path);
  // A file cannot be written where a folder has its name, which forces the error without touching
  // any permissions.
  std::filesystem::create_directories(path);
  page.OnPrintClicked();
  const std::vector<std::string> messages = mMessages.Take();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("error: ", 0), 0u);
  // A folder left at this path could make later writes of the bindings fail.
  std::filesystem::remove_all(path);
}

TEST_F(KeyboardConfigsViewTest, TheLayoutKeepsItsSizesAndEndsAt470) {
  // Without a style sheet there is no print button, which gives the wide category menu measured
  // below.
  mpApp->Bindings().Document().SetXmlStyleSheet(TString());
  TKeyboardConfigsView& page = MakePage();
  EXPECT_EQ(page.PrintButton(), nullptr);
  const TRect menu = PageRect(page.CategoryMenu());
  EXPECT_EQ(menu.mWidth, 210);
  EXPECT_EQ(menu.mHeight, 18);
  for (TButton* button :
       {&page.LoadButton(), &page.SaveButton(), &page.ResetButton(), &page.ClearButton()}) {
    EXPECT_EQ(button->Width(), 40);
    EXPECT_EQ(button->Height(), 18);
  }
  // The menu and three buttons fill the row: 210 + 3 * 40 = 330, the width that the rows below
  // share.
  EXPECT_EQ(PageRect(page.ResetButton()).mX + 40, menu.mX + 330);
  EXPECT_EQ(page.ListFrame().Width(), 330);
  EXPECT_EQ(page.ListFrame().Height(), 130);
  EXPECT_EQ(List().Position(), (TPoint{3, 3}));
  // The frame leaves 3 pixels on each side: 330 - 6 = 324 here and 130 - 6 = 124 for the height.
  EXPECT_EQ(List().Width(), 324);
  EXPECT_EQ(List().Height(), 124);
  EXPECT_TRUE(List().IsSearchFieldShown());
  EXPECT_EQ(List().RowHeight(), 13);
  EXPECT_EQ(PageRect(page.ClearButton()).mX + 40, menu.mX + 330);
  // The key's text ends where the Clear button starts, without a gap or an overlap. The learn
  // field and the Assign button below meet in the same way.
  EXPECT_EQ(PageRect(page.CurrentKeyText()).mX + page.CurrentKeyText().Width(),
            PageRect(page.ClearButton()).mX);
  EXPECT_EQ(page.LearnField().Width() + page.AssignButton().Width(), 330);
  EXPECT_EQ(PageRect(page.AssignButton()).mX, PageRect(page.LearnField()).mX + page.LearnField().Width());
  EXPECT_EQ(page.LearnField().Height(), 18);
  EXPECT_EQ(page.ConflictBox().Width(), 268);
  EXPECT_EQ(page.ConflictBox().Height(), 32);
  for (TValueBox<int>* box :
       {&page.KeyRepeatBox(), &page.LeftClickRepeatBox(), &page.RightClickRepeatBox()}) {
    EXPECT_EQ(box->Width(), 62);
    EXPECT_EQ(box->Height(), 18);
  }
  // The last group checked ends exactly at the page's height, so nothing is left empty or cut off
  // below it.
  EXPECT_EQ(page.Group(3).Position().mY + page.Group(3).Height(), 470);
  // The tool tip belongs to the view around the switch, so it also shows over the label. The right
  // modifiers switch carries its own.
  EXPECT_EQ(Utf8(page.CapsLockSwitch().Parent()->ToolTipText()),
            "Try enabling this option if your Caps Lock key requires two presses to work or if it "
            "enters two Note Offs instead of one.");
  EXPECT_EQ(Utf8(page.RightModifiersSwitch().ToolTipText()),
            "Set whether the right Control/Shift/Alt buttons should be used as mappable keys or "
            "modifiers.");
  EXPECT_EQ(Utf8(page.WheelAccelerationSwitch().Parent()->ToolTipText()),
            "Enable this option to handle mouse wheel operations more sensitively.");
  EXPECT_EQ(page.Height(), 470);
  EXPECT_LT(page.Group(0).Position().mY, page.Group(1).Position().mY);
}

TEST_F(KeyboardConfigsViewTest, EachOptionWritesItsPreferenceAtOnce) {
  TKeyboardConfigsView& page = MakePage();
  TGraphPortPrefs& graphics = *TGraphPortPrefs::Instance();
  TBaseViewsPrefs& views = *TBaseViewsPrefs::Instance();
  Click(page.CapsLockSwitch());
  EXPECT_TRUE(graphics.mCapsLockKeyWorkaround.Value());
  // This switch has a button for each state, so both directions are clicked, and the preference
  // must follow each time.
  Click(page.RightModifiersSwitch().OnButton());
  EXPECT_TRUE(graphics.mUseRightSideModifiersAsMappableKeys.Value());
  Click(page.RightModifiersSwitch().OffButton());
  EXPECT_FALSE(graphics.mUseRightSideModifiersAsMappableKeys.Value());
  // Wheel acceleration starts switched on, so one click turns it off.
  Click(page.WheelAccelerationSwitch());
  EXPECT_FALSE(graphics.mApplyMouseWheelAcceleration.Value());

  // Typed numbers are held inside the box's range before they reach the preference: 600 becomes
  // 500 and 2 becomes 5, while 33 and 77 pass unchanged.
  struct TCase {
    TValueBox<int>* mBox;
    TObservableBaseType<int>* mValue;
    const char16_t* mTyped;
    int mExpected;
  } const cases[] = {
      {&page.KeyRepeatBox(), &views.mKeyboardRepeatRate, u"600", 500},
      {&page.KeyRepeatBox(), &views.mKeyboardRepeatRate, u"2", 5},
      {&page.LeftClickRepeatBox(), &views.mLeftMouseButtonRepeatRate, u"33", 33},
      {&page.RightClickRepeatBox(), &views.mRightMouseButtonRepeatRate, u"77", 77},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf8(TString(c.mTyped)));
    // The text field exists only while typing, so it is fetched after this call. Ending the edit
    // is what hands over the number.
    c.mBox->Dragger().BeginTyping();
    ASSERT_NE(c.mBox->Dragger().TextField(), nullptr);
    c.mBox->Dragger().TextField()->SetText(TString(c.mTyped));
    c.mBox->Dragger().TextField()->EndEditing();
    EXPECT_EQ(c.mValue->Value(), c.mExpected);
  }
}

TEST_F(KeyboardConfigsViewTest, ARebuildOfTheBindingsElsewhereRebuildsTheTree) {
  TKeyboardConfigsView& page = MakePage();
  page.SetCategoryMenuIndex(3);
  EXPECT_EQ(RowTexts(List()), (std::vector<std::string>{"Edit"}));
  // The page shows this category already. Its "Edit" topic must still be there after the addition,
  // next to the new "Tools".
  mpApp->Bindings().AddCategory(u"Disk Browser", KeyBindingScopeOf<KeyboardPageTest::TBrowserScope>());
  mpApp->Bindings().AddBindingVA(u"Disk Browser", u"Tools", u"Reveal",
                                 &KeyboardPageTest::Handler<20>, TKeyboardKey(kKeyCodeF1, kAlt),
                                 true);
  // The binding has already been added at this point, so unchanged rows show that the page waits
  // for the second notice instead of reading a registry that is still being changed.
  mpApp->mBang.NotifyBeforeChange();
  EXPECT_EQ(RowTexts(List()), (std::vector<std::string>{"Edit"})) << "only after the change";
  mpApp->mBang.NotifyAfterChange();
  EXPECT_EQ(RowTexts(List()), (std::vector<std::string>{"Edit", "Tools"}));
}

TEST_F(KeyboardConfigsViewTest, TheLearnFieldTakesKeysOnlyWhileEditing) {
  TKeyboardConfigsView& page = MakePage();
  Select(Binding(u"Phrase Editor", u"", u"Apply"));
  TKeyboardLearnField& field = page.LearnField();
  // The field declines the key while it is not editing, so the event stays free for others and the
  // new key stays empty.
  EXPECT_FALSE(field.OnKeyboardEvent(TKeyboardKey(kKeyCodeF1, 0), 0, false));
  EXPECT_EQ(page.NewKey().KeyCode(), kKeyCodeNone);
  // A double click on a binding row starts learning.
  const TRect row = List().RowRect(List().SelectedIndex());
  // A double click arrives as a press, a release and then the double click in place of the second
  // press. The offsets land inside the row, which is 13 pixels high.
  Mouse(row.mX + 40, row.mY + 4, kMouseLeftDown);
  Mouse(row.mX + 40, row.mY + 4, kMouseLeftUp);
  Mouse(row.mX + 40, row.mY + 4, kMouseLeftDoubleClick);
  ASSERT_TRUE(field.IsEditing());

  struct TStep {
    const char* mWhat;
    TKeyboardKey mKey;
    // 0 for a key going down, 1 for one let go.
    int32_t mReleased;
    bool mRepeat;
    // The steps build on each other: the repeated F7 is ignored, so Shift+F5 from the step before
    // is still expected. Shift alone empties the key. Letting go of A after Control teaches a
    // plain A, because the release is read with the modifiers held at that moment.
    TKeyboardKey mNewKey;
  } const steps[] = {
      {"Shift alone", TKeyboardKey(kKeyCodeLShift, kShift), 0, false, TKeyboardKey(-1, 0)},
      {"Shift+F5", TKeyboardKey(kKeyCodeF1 + 4, kShift), 0, false,
       TKeyboardKey(kKeyCodeF1 + 4, kShift)},
      {"a repeat", TKeyboardKey(kKeyCodeF1 + 6, 0), 0, true, TKeyboardKey(kKeyCodeF1 + 4, kShift)},
      {"Return", TKeyboardKey(kKeyCodeReturn, 0), 0, false, TKeyboardKey(kKeyCodeReturn, 0)},
      {"Control+A", TKeyboardKey(kKeyCodeA, kCtrl), 0, false, TKeyboardKey(kKeyCodeA, kCtrl)},
      {"A let go after Control", TKeyboardKey(kKeyCodeA, 0), 1, false, TKeyboardKey(kKeyCodeA, 0)},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.mWhat);
    // Sent to the window's frame, not to the field, so the test also shows that the field has the
    // keyboard focus. Return would end other text fields but is learnt here.
    EXPECT_TRUE(mpFrame->OnKeyboardEvent(step.mKey, step.mReleased, step.mRepeat));
    EXPECT_EQ(page.NewKey(), step.mNewKey);
    EXPECT_TRUE(field.IsEditing()) << "keys never end the learning";
  }
  EXPECT_EQ(Utf8(field.Text()), Utf8(TKeyboardKey(kKeyCodeA, 0).DisplayText(true)));

  // The right Control alone: a key of its own only with the option on.
  Learn(TKeyboardKey(kKeyCodeF1, 0));
  mpFrame->OnKeyboardEvent(TKeyboardKey(kKeyCodeRControl, kCtrl), 0, false);
  EXPECT_EQ(page.NewKey(), TKeyboardKey(kKeyCodeF1, 0));
  // With the option on the same key arrives without the Control modifier and is learnt as a key of
  // its own.
  TGraphPortPrefs::Instance()->mUseRightSideModifiersAsMappableKeys = true;
  mpFrame->OnKeyboardEvent(TKeyboardKey(kKeyCodeRControl, 0), 0, false);
  EXPECT_EQ(page.NewKey(), TKeyboardKey(kKeyCodeRControl, 0));
}

TEST_F(KeyboardConfigsViewTest, ActivatingABindingRowLearnsActivatingACategoryRowFolds) {
  TKeyboardConfigsView& page = MakePage();
  // Return on the folded "Global" row unfolds it, a double click folds it.
  GrabKeyboardFocus(&List());
  EXPECT_TRUE(mpFrame->OnKeyboardEvent(TKeyboardKey(kKeyCodeReturn, 0), 0, false));
  EXPECT_FALSE(List().NodeAtRow(0)->IsFolded());
  const TRect global = List().RowRect(0);
  Mouse(global.mX + 40, global.mY + 4, kMouseLeftDown);
  Mouse(global.mX + 40, global.mY + 4, kMouseLeftUp);
  // The press and release before only select the row; the double click is what folds it again.
  Mouse(global.mX + 40, global.mY + 4, kMouseLeftDoubleClick);
  EXPECT_TRUE(List().NodeAtRow(0)->IsFolded());
  EXPECT_FALSE(page.LearnField().IsEditing());

  // Return on a binding row hands the keys to the learn field.
  Select(Binding(u"Global", u"", u"Panic"));
  GrabKeyboardFocus(&List());
  EXPECT_TRUE(mpFrame->OnKeyboardEvent(TKeyboardKey(kKeyCodeReturn, 0), 0, false));
  EXPECT_TRUE(page.LearnField().IsEditing());
  EXPECT_EQ(page.NewKey(), Binding(u"Global", u"", u"Panic").mKey) << "Return only activated";
  // Its release, pressed before the learning began, teaches nothing.
  EXPECT_TRUE(mpFrame->OnKeyboardEvent(TKeyboardKey(kKeyCodeReturn, 0), 1, false));
  EXPECT_EQ(page.NewKey(), Binding(u"Global", u"", u"Panic").mKey);
}

TEST_F(KeyboardConfigsViewTest, AnIdlePassAllocatesAndRedrawsNothing) {
  TKeyboardConfigsView& page = MakePage();
  // Checked once for the fresh page and once more after the tree was rebuilt and a binding with a
  // key selected, when the key texts and the conflict box are filled. Neither state may cause work
  // while nothing changes.
  ExpectIdleRefreshPass();
  page.SetCategoryMenuIndex(4);
  Select(Binding(u"Phrase Editor", u"", u"Zoom In"));
  ExpectIdleRefreshPass();
}

}  // namespace

}  // namespace velmora
