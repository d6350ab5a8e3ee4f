/*
 * Checks the registry of key bindings in memory: registering, looking up, dispatching keys,
 * finding conflicts and cleaning up. A key is a pair of code and modifiers, with (-1, 0) for none.
 * HandleKey gets the scope of a view class, picks that class's category and runs the handlers
 * bound to the key. The handlers are mostly methods of a recorder in the fixture, whose notes a
 * test takes and compares after each key. Registering takes keys as given, and
 * RemoveInvalidBindings is the later, separate step that clears unsuitable keys and drops
 * unclaimed entries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/keybindings/KeyboardTranslator.h"

namespace velmora {
namespace {

using VelmoraTest::Utf8;

// Empty types whose identity alone counts: KeyBindingScopeOf turns each into a scope that a
// category can be registered for.
struct TEditorViewClass {};
struct TListViewClass {};

// Notes each call of one of its handlers.
class TBindingCalls {
 public:
  void First(bool released, bool repeated) { mCalls.push_back(Call("first", released, repeated)); }
  void Second(bool released, bool repeated) {
    mCalls.push_back(Call("second", released, repeated));
  }
  // Moving the list out leaves the recorder empty, so each case sees just its own calls.
  std::vector<std::string> Take() { return std::move(mCalls); }

 private:
  // Gives texts such as "first up" for a release or "second down repeat" for a repeated press.
  static std::string Call(const char* name, bool released, bool repeated) {
    return std::string(name) + (released ? " up" : " down") + (repeated ? " repeat" : "");
  }
  std::vector<std::string> mCalls;
};

// Holds the recorder and makes handlers for its two methods. The binding classes are registered
// once for the suite, the translator is created and destroyed around each test.
class KeyboardBindingsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterKeyBindingClasses(); }
  void SetUp() override { TKeyboardTranslator::Create(false); }
  void TearDown() override { TKeyboardTranslator::Destroy(); }

  // Each call builds a new handler from the same object and method. Such handlers compare equal,
  // which the searches by handler depend on.
  TKeyBindingHandler First() { return TKeyBindingHandler(&mCalls, &TBindingCalls::First); }
  TKeyBindingHandler Second() { return TKeyBindingHandler(&mCalls, &TBindingCalls::Second); }

  TBindingCalls mCalls;
};

TEST_F(KeyboardBindingsTest, CategoriesAreFoundByNameAndTakeTheNewestClass) {
  TKeyboardBindings bindings;
  bindings.AddCategory(u"Editor", KeyBindingScopeOf<TListViewClass>());
  // A known name makes no second category. The call returns the existing one and gives it the
  // newer class, so three calls leave two categories.
  TKeyboardCategory& again = bindings.AddCategory(u"Editor", KeyBindingScopeOf<TEditorViewClass>());
  bindings.AddCategory(u"Lists", KeyBindingScopeOf<TListViewClass>());
  EXPECT_EQ(bindings.CategoryCount(), 2);
  EXPECT_EQ(&again, bindings.CategoryAt(0));
  EXPECT_TRUE(bindings.HasCategoryForViewType(KeyBindingScopeOf<TEditorViewClass>()));
  EXPECT_FALSE(bindings.HasCategoryForViewType(KeyBindingScopeOf<TBindingCalls>()));
  // A null scope belongs to no category.
  EXPECT_FALSE(bindings.HasCategoryForViewType(nullptr));
}

TEST_F(KeyboardBindingsTest, KeysReachTheBindingsOfTheFocusedViewsCategory) {
  TKeyboardBindings bindings;
  bindings.AddCategory(u"Editor", KeyBindingScopeOf<TEditorViewClass>());
  bindings.AddCategory(u"Lists", KeyBindingScopeOf<TListViewClass>());
  // Key (12, 2) is bound in both categories, so the scope alone decides which handler runs.
  bindings.AddBinding(u"Editor", u"Edit", u"Once", First(), TKeyboardKey(12, 2), false);
  bindings.AddBinding(u"Editor", u"Edit", u"Held", Second(), TKeyboardKey(13, 0), true);
  bindings.AddBinding(u"Lists", u"Edit", u"Other", Second(), TKeyboardKey(12, 2), false);
  // These two bindings are there to stay silent: one is bound to a modifier key by itself, the
  // other has no key. Pressing exactly those keys must still run nothing.
  bindings.AddBinding(u"Editor", u"Edit", u"Modifier", First(), TKeyboardKey(106, 0), false);
  bindings.AddBinding(u"Editor", u"Edit", u"Unbound", First(), TKeyboardKey(-1, 0), false);
  const TKeyBindingScope editor = KeyBindingScopeOf<TEditorViewClass>();

  struct TCase {
    const char* mWhat;
    TKeyBindingScope mScope;
    TKeyboardKey mKey;
    bool mReleased, mRepeated;
    // An empty list also means that HandleKey has to return false.
    std::vector<std::string> mCalls;
  } const cases[] = {
      {"press", editor, TKeyboardKey(12, 2), false, false, {"first down"}},
      {"release", editor, TKeyboardKey(12, 2), true, false, {"first up"}},
      {"repeat of a binding without repeat", editor, TKeyboardKey(12, 2), false, true, {}},
      {"repeat of a repeating binding",
       editor,
       TKeyboardKey(13, 0),
       false,
       true,
       {"second down repeat"}},
      {"other modifiers", editor, TKeyboardKey(12, 0), false, false, {}},
      {"the other class's category",
       KeyBindingScopeOf<TListViewClass>(),
       TKeyboardKey(12, 2),
       false,
       false,
       {"second down"}},
      {"a class without category",
       KeyBindingScopeOf<TBindingCalls>(),
       TKeyboardKey(12, 2),
       false,
       false,
       {}},
      {"no class", nullptr, TKeyboardKey(12, 2), false, false, {}},
      {"a modifier key alone", editor, TKeyboardKey(106, 0), false, false, {}},
      {"no key", editor, TKeyboardKey(-1, 0), false, false, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    EXPECT_EQ(bindings.HandleKey(c.mScope, c.mKey, c.mReleased, c.mRepeated), !c.mCalls.empty());
    // Take empties the recorder too, so a call left over from one case cannot turn up in the next.
    EXPECT_EQ(mCalls.Take(), c.mCalls);
  }
}

TEST_F(KeyboardBindingsTest, TheKeyOfAHandlerIsTheFirstBindingsAndFollowsItsChanges) {
  TKeyboardBindings bindings;
  // Starts as a real key, so the check after the call proves that a search without a match writes
  // (-1, 0) and does not leave the argument alone.
  TKeyboardKey key(1, 1);
  bindings.KeyForHandler(key, First());
  EXPECT_EQ(key, TKeyboardKey(-1, 0));
  bindings.AddCategory(u"Editor", KeyBindingScopeOf<TEditorViewClass>());
  TKeyBinding& binding =
      bindings.AddBinding(u"Editor", u"Edit", u"One", First(), TKeyboardKey(12, 2), false);
  bindings.AddBinding(u"Editor", u"Edit", u"Two", First(), TKeyboardKey(13, 2), false);
  bindings.KeyForHandler(key, First());
  EXPECT_EQ(key, TKeyboardKey(12, 2));
  // The key is changed on the binding itself, with no word to the registry. The next search has to
  // read the key as it is now, not one noted at registration.
  binding.mKey.Assign(TKeyboardKey(20, 4));
  bindings.KeyForHandler(key, First());
  EXPECT_EQ(key, TKeyboardKey(20, 4));
  // An empty handler finds no binding, and the key found before is overwritten.
  bindings.KeyForHandler(key, TKeyBindingHandler());
  EXPECT_EQ(key, TKeyboardKey(-1, 0));
}

TEST_F(KeyboardBindingsTest, AUsersKeysReadBackAndOutliveTheRegistration) {
  // Declared outside the block so that the stored bytes outlive the registry that wrote them.
  TByteArray file;
  {
    TKeyboardBindings user;
    user.AddCategory(u"Editor", KeyBindingScopeOf<TEditorViewClass>());
    user.AddBinding(u"Editor", u"Edit", u"Moved", First(), TKeyboardKey(12, 4), false);
    TKeyBinding& changed =
        user.AddBinding(u"Editor", u"Edit", u"Changed", First(), TKeyboardKey(13, 0), false);
    user.AddBinding(u"Editor", u"Edit", u"Named", First(), TKeyboardKey(kKeyCodeF1 + 11, 3), false);
    // Changed after registering, as a user would do it: the file has to hold (94, 5) and not the
    // default (13, 0).
    changed.mKey.Assign(TKeyboardKey(94, 5));
    user.Document().SaveToMemory(file, true);
  }
  TKeyboardBindings bindings;
  bindings.Document().LoadFromMemory(file);
  ASSERT_EQ(bindings.CategoryCount(), 1);
  // A loaded category has the placeholder class until a registration supplies the real one, since
  // view classes do not come back from the file.
  EXPECT_EQ(bindings.CategoryAt(0)->mViewClass, KeyBindingScopeOf<TNullClass>());
  ASSERT_EQ(bindings.CategoryAt(0)->mKeyBindings.NodeCount(), 3);
  // Code 83 is kKeyCodeF1 + 11 as saved above, which puts kKeyCodeF1 at 72.
  EXPECT_EQ(bindings.CategoryAt(0)->BindingByName(u"Named")->mKey, TKeyboardKey(83, 3));
  // Handlers are not restored either, so a loaded binding can run nothing before it is registered
  // again.
  EXPECT_FALSE(bindings.CategoryAt(0)->BindingByName(u"Named")->mHandler.IsSet());

  bindings.AddCategory(u"Editor", KeyBindingScopeOf<TEditorViewClass>());
  // The names match the loaded "Edit" and "Moved" despite their case. Texts, handler and repeat
  // flag come from this call, while the key stays the user's (12, 4) and the (12, 0) given here is
  // ignored.
  bindings.AddBinding(u"Editor", u"EDIT", u"moved", Second(), TKeyboardKey(12, 0), true);
  bindings.AddBinding(u"Editor", u"Edit", u"Changed", Second(), TKeyboardKey(13, 0), false);
  bindings.AddBinding(u"Editor", u"Edit", u"New", Second(), TKeyboardKey(15, 0), false);
  const TKeyboardCategory& editor = *bindings.CategoryAt(0);
  EXPECT_EQ(editor.mViewClass, KeyBindingScopeOf<TEditorViewClass>());
  const TKeyBinding& moved = *editor.BindingByName(u"Moved");
  EXPECT_EQ(moved.mKey, TKeyboardKey(12, 4));
  EXPECT_EQ(Utf8(moved.mTopic), "EDIT");
  EXPECT_EQ(Utf8(moved.mBinding), "moved");
  EXPECT_TRUE(moved.mAutoRepeat);
  EXPECT_EQ(editor.BindingByName(u"Changed")->mKey, TKeyboardKey(94, 5));
  // The file knows nothing of "New", so here the default key is used.
  EXPECT_EQ(editor.BindingByName(u"New")->mKey, TKeyboardKey(15, 0));
  bindings.RemoveInvalidBindings();  // "Named" was not registered again
  // Of the four bindings "Moved", "Changed" and "New" remain.
  EXPECT_EQ(editor.mKeyBindings.NodeCount(), 3);
  // A repeated press gets through because the registration switched repeating on; the user's
  // registry had saved the binding without it.
  EXPECT_TRUE(
      bindings.HandleKey(KeyBindingScopeOf<TEditorViewClass>(), TKeyboardKey(12, 4), false, true));
  EXPECT_EQ(mCalls.Take(), (std::vector<std::string>{"second down repeat"}));
}

int gBindingsTestPlainCalls = 0;
void BindingsTestPlainHandler(bool released, bool) {
  if (!released) ++gBindingsTestPlainCalls;
}
// Does nothing. It gives the searches by function an address different from the plain handler's.
void BindingsTestOtherHandler(bool, bool) {}

TEST_F(KeyboardBindingsTest, LookupsIgnoreCaseAndMissOnDefinedValues) {
  TKeyboardBindings bindings;
  // Even a registry without categories answers with the defined "no key".
  EXPECT_EQ(bindings.KeyOfBinding(u"Global", u"Document", u"Undo"), TKeyboardKey(-1, 0));
  bindings.AddCategory(u"Global", KeyBindingScopeOf<TEditorViewClass>());
  bindings.AddBindingVA(u"Global", u"Document", u"Undo", &BindingsTestPlainHandler,
                        TKeyboardKey(36, 2), true);
  // The same name under another topic is a separate binding: category, topic and name together
  // identify one.
  bindings.AddBindingVA(u"Global", u"Other", u"Undo", &BindingsTestOtherHandler,
                        TKeyboardKey(35, 2), true);
  struct TCase {
    const char16_t* mCategory;
    const char16_t* mTopic;
    const char16_t* mName;
    TKeyboardKey mKey;
  } const cases[] = {
      {u"Global", u"Document", u"Undo", TKeyboardKey(36, 2)},
      {u"gLOBAL", u"document", u"UNDO", TKeyboardKey(36, 2)},
      {u"global", u"other", u"undo", TKeyboardKey(35, 2)},
      {u"Global", u"Document", u"Redo", TKeyboardKey(-1, 0)},
      {u"Global", u"Clipboard", u"Undo", TKeyboardKey(-1, 0)},
      {u"Missing", u"Document", u"Undo", TKeyboardKey(-1, 0)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf8(TString(c.mCategory)) + "/" + Utf8(TString(c.mTopic)) + "/" +
                 Utf8(TString(c.mName)));
    // The expected key also tells whether the binding exists: code -1 marks the rows that must not
    // be found.
    EXPECT_EQ(bindings.HasBinding(c.mCategory, c.mTopic, c.mName), c.mKey.KeyCode() != -1);
    EXPECT_EQ(bindings.KeyOfBinding(c.mCategory, c.mTopic, c.mName), c.mKey);
  }
  EXPECT_EQ(bindings.CategoryByName(u"GLOBAL"), bindings.CategoryAt(0));
  // Names are compared whole, so the beginning of one finds nothing.
  EXPECT_EQ(bindings.CategoryByName(u"Glob"), nullptr);
  EXPECT_EQ(bindings.KeyForHandlerFunction(&BindingsTestOtherHandler), TKeyboardKey(35, 2));
  EXPECT_EQ(bindings.KeyForHandlerFunction(nullptr), TKeyboardKey(-1, 0));
  EXPECT_EQ(Utf8(bindings.CategoryOfHandler(TKeyBindingHandler(&BindingsTestOtherHandler))),
            "Global");
  // A handler that is bound nowhere gives an empty name, not an error.
  EXPECT_EQ(Utf8(bindings.CategoryOfHandler(First())), "");
  // Removal ignores case as the lookups do, but the topic has to match: Undo under "Other" stays.
  // Removing the same binding again changes nothing.
  bindings.RemoveBinding(u"GLOBAL", u"DOCUMENT", u"undo");
  EXPECT_FALSE(bindings.HasBinding(u"Global", u"Document", u"Undo"));
  EXPECT_TRUE(bindings.HasBinding(u"Global", u"Other", u"Undo"));
  bindings.RemoveBinding(u"Global", u"Document", u"Undo");  // nothing left to remove
  EXPECT_EQ(bindings.CategoryAt(0)->mKeyBindings.NodeCount(), 1);
}

TEST_F(KeyboardBindingsTest, ARegistrationRenewsTextsHandlerAndFlagButNeverTheKey) {
  TKeyboardBindings bindings;
  bindings.AddCategory(u"Editor", KeyBindingScopeOf<TEditorViewClass>());
  // The reference is kept to show that the second registration changes this very binding and adds
  // no other.
  TKeyBinding& binding =
      bindings.AddBinding(u"Editor", u"edit", u"cut", First(), TKeyboardKey(12, 2), false);
  bindings.AddBinding(u"Editor", u"Edit", u"Cut", Second(), TKeyboardKey(13, 2), true);
  ASSERT_EQ(bindings.CategoryAt(0)->mKeyBindings.NodeCount(), 1);
  EXPECT_EQ(Utf8(binding.mTopic), "Edit");
  EXPECT_EQ(Utf8(binding.mBinding), "Cut");
  // The first registration's key stays, although the second one offers (13, 2).
  EXPECT_EQ(binding.mKey, TKeyboardKey(12, 2));
  EXPECT_TRUE(binding.mAutoRepeat);
  EXPECT_TRUE(binding.mHandler == Second());
  // A reserved default is taken as given: the cleanup clears it.
  TKeyBinding& reserved =
      bindings.AddBinding(u"Editor", u"Edit", u"Switch", First(), TKeyboardKey(92, 4), false);
  EXPECT_EQ(reserved.mKey, TKeyboardKey(92, 4));
  // A null function is the empty handler.
  EXPECT_FALSE(
      bindings.AddBindingVA(u"Editor", u"Edit", u"None", nullptr, TKeyboardKey(14, 0), true)
          .mHandler.IsSet());
  TStringList names = bindings.CategoryNames();
  bindings.AddCategory(u"Lists", KeyBindingScopeOf<TEditorViewClass>());
  // The list of names is a copy made at the time of the call, so the category added since is
  // missing until the names are fetched again.
  EXPECT_EQ(names.Count(), 1);
  names = bindings.CategoryNames();
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(Utf8(names[1]), "Lists");
  // The later of two categories of one class answers.
  EXPECT_EQ(bindings.CategoryForViewType(KeyBindingScopeOf<TEditorViewClass>()),
            bindings.CategoryAt(1));
  // A class that no category was registered for gives null.
  EXPECT_EQ(bindings.CategoryForViewType(KeyBindingScopeOf<TListViewClass>()), nullptr);
}

TEST_F(KeyboardBindingsTest, HandleKeyRunsEveryMatchOfOneCategory) {
  TKeyboardBindings bindings;
  bindings.AddCategory(u"Editor", KeyBindingScopeOf<TEditorViewClass>());
  bindings.AddCategory(u"Global", KeyBindingScopeOf<TListViewClass>());
  bindings.AddBinding(u"Editor", u"Move", u"Down", First(), TKeyboardKey(94, 0), true);
  // Shares its key with the binding before it but does not repeat. A plain press runs both in the
  // order they were added, a repeated press only the first.
  bindings.AddBinding(u"Editor", u"Move", u"Down too", Second(), TKeyboardKey(94, 0), false);
  bindings.AddBinding(u"Editor", u"Play", u"Piano", First(), TKeyboardKey(36, 0), false);
  // Bound to the same key in another category. It must not run for the editor's scope: Global is
  // no fallback within HandleKey.
  bindings.AddBinding(u"Global", u"Move", u"Global down", Second(), TKeyboardKey(94, 0), false);
  // With note input on, the cleanup would take plain piano keys away. HandleKey does not filter
  // them itself, so the binding on (36, 0) still runs here.
  bindings.SetNoteInputEnabled(true);
  const TKeyBindingScope editor = KeyBindingScopeOf<TEditorViewClass>();
  struct TCase {
    const char* mWhat;
    TKeyboardKey mKey;
    bool mReleased, mRepeated;
    std::vector<std::string> mCalls;
  } const cases[] = {
      {"both bindings of Down", TKeyboardKey(94, 0), false, false, {"first down", "second down"}},
      {"Shift with Down as Down", TKeyboardKey(94, 1), false, false, {"first down", "second down"}},
      {"Shift and Alt with Down as Down",
       TKeyboardKey(94, 5),
       false,
       false,
       {"first down", "second down"}},
      {"Control with Down is no selection key", TKeyboardKey(94, 2), false, false, {}},
      {"a repeat reaches the repeating one",
       TKeyboardKey(94, 0),
       false,
       true,
       {"first down repeat"}},
      {"releases are offered too", TKeyboardKey(94, 0), true, false, {"first up", "second up"}},
      {"LShift alone", TKeyboardKey(105, 1), false, false, {}},
      {"piano keys are the cleanup's", TKeyboardKey(36, 0), false, false, {"first down"}},
  };
  // For Down, code 94, Shift (1) and Alt (4) are disregarded: (94, 5) runs the same two bindings
  // as (94, 0). Control (2) still counts, so (94, 2) finds nothing.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    EXPECT_EQ(bindings.HandleKey(editor, c.mKey, c.mReleased, c.mRepeated), !c.mCalls.empty());
    EXPECT_EQ(mCalls.Take(), c.mCalls);
  }
}

TEST_F(KeyboardBindingsTest, ConflictsAreFoundInTheCategoryAndInGlobal) {
  TKeyboardBindings bindings;
  bindings.AddCategory(u"Disk Browser", KeyBindingScopeOf<TEditorViewClass>());
  bindings.AddCategory(u"Global", KeyBindingScopeOf<TListViewClass>());
  bindings.AddCategory(u"Lists", KeyBindingScopeOf<TBindingCalls>());
  // The browser's and the list's bindings share (12, 2) in separate categories, while Global has
  // (13, 2) to itself.
  TKeyBinding& browser =
      bindings.AddBinding(u"Disk Browser", u"T", u"B", First(), TKeyboardKey(12, 2), false);
  TKeyBinding& global =
      bindings.AddBinding(u"Global", u"T", u"G", First(), TKeyboardKey(13, 2), false);
  TKeyBinding& list =
      bindings.AddBinding(u"Lists", u"T", u"L", First(), TKeyboardKey(12, 2), false);
  struct TCase {
    const char* mWhat;
    // The binding the key is meant for, left out of the search so that it does not conflict with
    // itself.
    const TKeyBinding* mSkip;
    const char16_t* mCategory;
    TKeyboardKey mKey;
    const TKeyBinding* mConflict;
  } const cases[] = {
      {"no key", nullptr, u"Global", TKeyboardKey(-1, 0), nullptr},
      {"in its own category", nullptr, u"Disk Browser", TKeyboardKey(12, 2), &browser},
      {"itself is skipped", &browser, u"Disk Browser", TKeyboardKey(12, 2), nullptr},
      {"Global's key", nullptr, u"Lists", TKeyboardKey(13, 2), &global},
      {"other categories do not clash", &list, u"Lists", TKeyboardKey(12, 2), nullptr},
      {"a Global key clashes anywhere", nullptr, u"Global", TKeyboardKey(12, 2), &browser},
      {"only the exact name is everywhere", nullptr, u"global", TKeyboardKey(12, 2), nullptr},
      {"the character is not compared", nullptr, u"Global", TKeyboardKey(13, 2), &global},
  };
  // The search covers the named category and Global. For the exact name "Global" it covers all
  // categories, so (12, 2) finds the browser's binding, the first of the two that have it. Spelled
  // "global", the same key finds none.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    EXPECT_EQ(bindings.FindConflict(c.mSkip, c.mCategory, c.mKey), c.mConflict);
  }
}

TEST_F(KeyboardBindingsTest, TheCleanupSettlesEveryKeyOneWay) {
  // One binding a row: category, name, key; then whether it stays and with
  // which key.
  struct TRow {
    // The last key is the one expected after the cleanup. `none` there means that the binding
    // itself stays and has only lost its key.
    const char16_t* mCategory;
    const char16_t* mName;
    TKeyboardKey mKey;
    TKeyboardKey mAfter;
  };
  struct TCase {
    const char* mWhat;
    bool mNoteInput;
    std::vector<TRow> mRows;
  };
  const TKeyboardKey none(-1, 0);
  // The table shows who keeps a contested key. Among browser bindings the later one wins, within
  // Global the first one does, and Global beats the browser whichever was added first. Shift or
  // Alt costs the selection keys 94 and 100 their binding, while (100, 2) stays. Key (27, 0) is
  // lost only with note input on, and (27, 2) not even then.
  const std::vector<TCase> cases = {
      {"reserved keys",
       false,
       {{u"Global", u"A", TKeyboardKey(92, 4), none},
        {u"Global", u"B", TKeyboardKey(92, 5), none},
        {u"Global", u"C", TKeyboardKey(91, 4), none},
        {u"Global", u"D", TKeyboardKey(91, 2), none},
        {u"Global", u"E", TKeyboardKey(91, 1), TKeyboardKey(91, 1)}}},
      {"selection keys",
       false,
       {{u"Global", u"A", TKeyboardKey(94, 1), none},
        {u"Global", u"B", TKeyboardKey(100, 5), none},
        {u"Global", u"C", TKeyboardKey(100, 2), TKeyboardKey(100, 2)}}},
      {"piano keys with note input",
       true,
       {{u"Global", u"A", TKeyboardKey(27, 0), none},
        {u"Global", u"B", TKeyboardKey(27, 2), TKeyboardKey(27, 2)}}},
      {"piano keys without note input",
       false,
       {{u"Global", u"A", TKeyboardKey(27, 0), TKeyboardKey(27, 0)}}},
      {"two browser bindings: the earlier loses",
       false,
       {{u"Disk Browser", u"A", TKeyboardKey(12, 2), none},
        {u"Disk Browser", u"B", TKeyboardKey(12, 2), TKeyboardKey(12, 2)}}},
      {"browser before Global loses",
       false,
       {{u"Disk Browser", u"A", TKeyboardKey(12, 2), none},
        {u"Global", u"G", TKeyboardKey(12, 2), TKeyboardKey(12, 2)}}},
      {"browser after Global loses",
       false,
       {{u"Global", u"G", TKeyboardKey(12, 2), TKeyboardKey(12, 2)},
        {u"Disk Browser", u"A", TKeyboardKey(12, 2), none}}},
      {"within Global the first keeps it",
       false,
       {{u"Global", u"A", TKeyboardKey(12, 2), TKeyboardKey(12, 2)},
        {u"Global", u"B", TKeyboardKey(12, 2), none},
        {u"Global", u"C", TKeyboardKey(12, 2), none}}},
      {"other categories may share",
       false,
       {{u"Disk Browser", u"A", TKeyboardKey(12, 2), TKeyboardKey(12, 2)},
        {u"Lists", u"B", TKeyboardKey(12, 2), TKeyboardKey(12, 2)}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    TKeyboardBindings bindings;
    bindings.SetNoteInputEnabled(c.mNoteInput);
    // The pointers have to stay good while more bindings are added and through the cleanup. The
    // cleanup leaves the bindings in place because each has a handler and a category with a view
    // class.
    std::vector<TKeyBinding*> made;
    for (const TRow& row : c.mRows) {
      // Rows of one category repeat this call, which then just returns the category made earlier.
      bindings.AddCategory(row.mCategory, KeyBindingScopeOf<TEditorViewClass>());
      made.push_back(
          &bindings.AddBinding(row.mCategory, u"T", row.mName, First(), row.mKey, false));
    }
    bindings.RemoveInvalidBindings();
    // Bindings were noted in the order of the rows, so one index serves both lists.
    for (size_t i = 0; i < made.size(); ++i) {
      EXPECT_EQ(made[i]->mKey, c.mRows[i].mAfter) << i;
    }
  }
}

TEST_F(KeyboardBindingsTest, TheCleanupDropsWhatNoTableClaimed) {
  TKeyboardBindings bindings;
  bindings.AddCategory(u"Editor", KeyBindingScopeOf<TEditorViewClass>());
  // Registered with the same placeholder class that loaded categories have, so it counts as
  // unclaimed.
  bindings.AddCategory(u"Placeholder", KeyBindingScopeOf<TNullClass>());
  bindings.AddCategory(u"Tool", nullptr);
  bindings.AddBinding(u"Editor", u"Edit", u"Kept", Second(), TKeyboardKey(13, 0), false);
  // Its category is claimed and its key is fine; the missing handler alone makes the cleanup drop
  // it.
  bindings.AddBindingVA(u"Editor", u"Edit", u"No handler", nullptr, TKeyboardKey(12, 0), false);
  bindings.AddBinding(u"Tool", u"Edit", u"Lost", Second(), TKeyboardKey(14, 0), false);
  bindings.AddBinding(u"Unmade", u"Edit", u"Lost too", Second(), TKeyboardKey(15, 0), false);
  // Adding a binding to an unknown category creates that category, but without a view class.
  EXPECT_FALSE(bindings.CategoryByName(u"Unmade")->HasViewType());
  bindings.RemoveInvalidBindings();
  // Only the category with a real view class is left. "Lost" and "Lost too" go with their
  // categories although both have a handler and a key.
  ASSERT_EQ(bindings.CategoryCount(), 1);
  const TKeyboardCategory& editor = *bindings.CategoryAt(0);
  ASSERT_EQ(editor.mKeyBindings.NodeCount(), 1);
  EXPECT_EQ(Utf8(editor.mKeyBindings.At(0)->mBinding), "Kept");
}

TEST_F(KeyboardBindingsTest, WindowsGetTheirBindingsFromTheRegisteredMaker) {
  const TPtr<TWindowKeyBindings> bindings = NewWindowKeyBindings();
  // The maker returns the base type, so the cast is what shows which kind of registry a window
  // gets.
  ASSERT_NE(dynamic_cast<TKeyboardBindings*>(bindings.Get()), nullptr);
  EXPECT_FALSE(bindings->IsNoteInputEnabled());
  // Only the end of the path is compared, as the folder before it depends on the machine.
  EXPECT_TRUE(Utf8(TKeyboardBindings::FilePath()).ends_with("/KeyBindings.xml"));
}

}  // namespace
}  // namespace velmora
