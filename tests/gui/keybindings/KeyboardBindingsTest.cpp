#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/keybindings/KeyboardTranslator.h"

namespace velmora {
namespace {

using VelmoraTest::Utf8;

struct TEditorViewClass {};
struct TListViewClass {};

// Notes each call of one of its handlers.
class TBindingCalls {
 public:
  void First(bool released, bool repeated) { mCalls.push_back(Call("first", released, repeated)); }
  void Second(bool released, bool repeated) {
    mCalls.push_back(Call("second", released, repeated));
  }
  std::vector<std::string> Take() { return std::move(mCalls); }

 private:
  static std::string Call(const char* name, bool released, bool repeated) {
    return std::string(name) + (released ? " up" : " down") + (repeated ? " repeat" : "");
  }
  std::vector<std::string> mCalls;
};

class KeyboardBindingsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterKeyBindingClasses(); }
  void SetUp() override { TKeyboardTranslator::Create(false); }
  void TearDown() override { TKeyboardTranslator::Destroy(); }

  TKeyBindingHandler First() { return TKeyBindingHandler(&mCalls, &TBindingCalls::First); }
  TKeyBindingHandler Second() { return TKeyBindingHandler(&mCalls, &TBindingCalls::Second); }

  TBindingCalls mCalls;
};

TEST_F(KeyboardBindingsTest, CategoriesAreFoundByNameAndTakeTheNewestClass) {
  TKeyboardBindings bindings;
  bindings.AddCategory(u"Editor", KeyBindingScopeOf<TListViewClass>());
  TKeyboardCategory& again = bindings.AddCategory(u"Editor", KeyBindingScopeOf<TEditorViewClass>());
  bindings.AddCategory(u"Lists", KeyBindingScopeOf<TListViewClass>());
  EXPECT_EQ(bindings.CategoryCount(), 2);
  EXPECT_EQ(&again, bindings.CategoryAt(0));
  EXPECT_TRUE(bindings.HasCategoryForViewType(KeyBindingScopeOf<TEditorViewClass>()));
  EXPECT_FALSE(bindings.HasCategoryForViewType(KeyBindingScopeOf<TBindingCalls>()));
  EXPECT_FALSE(bindings.HasCategoryForViewType(nullptr));
}

TEST_F(KeyboardBindingsTest, KeysReachTheBindingsOfTheFocusedViewsCategory) {
  TKeyboardBindings bindings;
  bindings.AddCategory(u"Editor", KeyBindingScopeOf<TEditorViewClass>());
  bindings.AddCategory(u"Lists", KeyBindingScopeOf<TListViewClass>());
  bindings.AddBinding(u"Editor", u"Edit", u"Once", First(), TKeyboardKey(12, 2), false);
  bindings.AddBinding(u"Editor", u"Edit", u"Held", Second(), TKeyboardKey(13, 0), true);
  bindings.AddBinding(u"Lists", u"Edit", u"Other", Second(), TKeyboardKey(12, 2), false);
  bindings.AddBinding(u"Editor", u"Edit", u"Modifier", First(), TKeyboardKey(106, 0), false);
  bindings.AddBinding(u"Editor", u"Edit", u"Unbound", First(), TKeyboardKey(-1, 0), false);
  const TKeyBindingScope editor = KeyBindingScopeOf<TEditorViewClass>();

  struct TCase {
    const char* mWhat;
    TKeyBindingScope mScope;
    TKeyboardKey mKey;
    bool mReleased, mRepeated;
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
    EXPECT_EQ(mCalls.Take(), c.mCalls);
  }
}

TEST_F(KeyboardBindingsTest, NoteInputKeepsThePianoKeysAndCarriesOverAReset) {
  TKeyboardBindings bindings;
  bindings.AddCategory(u"Editor", KeyBindingScopeOf<TEditorViewClass>());
  bindings.AddBinding(u"Editor", u"Edit", u"Piano key", First(), TKeyboardKey(36, 0), false);
  bindings.AddBinding(u"Editor", u"Edit", u"Shifted", Second(), TKeyboardKey(36, 1), false);
  bindings.SetNoteInputEnabled(true);
  EXPECT_FALSE(
      bindings.HandleKey(KeyBindingScopeOf<TEditorViewClass>(), TKeyboardKey(36, 0), false, false));
  EXPECT_TRUE(
      bindings.HandleKey(KeyBindingScopeOf<TEditorViewClass>(), TKeyboardKey(36, 1), false, false));
  bindings.SetNoteInputEnabled(false);
  EXPECT_TRUE(
      bindings.HandleKey(KeyBindingScopeOf<TEditorViewClass>(), TKeyboardKey(36, 0), false, false));
  EXPECT_EQ(mCalls.Take(), (std::vector<std::string>{"second down", "first down"}));
}

TEST_F(KeyboardBindingsTest, TheKeyOfAHandlerIsTheFirstBindingsAndFollowsItsChanges) {
  TKeyboardBindings bindings;
  TKeyboardKey key(1, 1);
  bindings.KeyForHandler(key, First());
  EXPECT_EQ(key, TKeyboardKey(-1, 0));
  bindings.AddCategory(u"Editor", KeyBindingScopeOf<TEditorViewClass>());
  TKeyBinding& binding =
      bindings.AddBinding(u"Editor", u"Edit", u"One", First(), TKeyboardKey(12, 2), false);
  bindings.AddBinding(u"Editor", u"Edit", u"Two", First(), TKeyboardKey(13, 2), false);
  bindings.KeyForHandler(key, First());
  EXPECT_EQ(key, TKeyboardKey(12, 2));
  binding.mKey.Assign(TKeyboardKey(20, 4));
  bindings.KeyForHandler(key, First());
  EXPECT_EQ(key, TKeyboardKey(20, 4));
  bindings.KeyForHandler(key, TKeyBindingHandler());
  EXPECT_EQ(key, TKeyboardKey(-1, 0));
}

TEST_F(KeyboardBindingsTest, InvalidBindingsGoAndReservedKeysBindNothing) {
  TKeyboardBindings bindings;
  bindings.AddCategory(u"Editor", KeyBindingScopeOf<TEditorViewClass>());
  bindings.AddCategory(u"Placeholder", KeyBindingScopeOf<TNullClass>());
  bindings.AddBinding(u"Editor", u"Edit", u"Alt Tab", First(), TKeyboardKey(92, 4), false);
  bindings.AddBinding(u"Editor", u"Edit", u"No handler", TKeyBindingHandler(), TKeyboardKey(12, 0),
                      false);
  TKeyBinding& kept =
      bindings.AddBinding(u"Editor", u"Edit", u"Kept", Second(), TKeyboardKey(13, 0), false);
  bindings.AddBinding(u"No class", u"Edit", u"Lost", Second(), TKeyboardKey(14, 0), false);
  EXPECT_EQ(bindings.CategoryAt(0)->BindingByName(u"Alt Tab")->mKey, TKeyboardKey(-1, 0));
  // A reserved key that came in later, as from a file.
  kept.mKey.Assign(TKeyboardKey(91, 2));
  bindings.RemoveInvalidBindings();

  ASSERT_EQ(bindings.CategoryCount(), 1);
  const TKeyboardCategory& editor = *bindings.CategoryAt(0);
  ASSERT_EQ(editor.mBindings.NodeCount(), 2);
  EXPECT_EQ(Utf8(editor.mBindings.At(0)->mName), "Alt Tab");
  EXPECT_EQ(Utf8(editor.mBindings.At(1)->mName), "Kept");
  EXPECT_EQ(kept.mKey, TKeyboardKey(-1, 0));
  EXPECT_FALSE(
      bindings.HandleKey(KeyBindingScopeOf<TEditorViewClass>(), TKeyboardKey(91, 2), false, false));
}

TEST_F(KeyboardBindingsTest, AUsersKeysReadBackAndOutliveTheRegistration) {
  TByteArray file;
  {
    TKeyboardBindings user;
    user.AddCategory(u"Editor", KeyBindingScopeOf<TEditorViewClass>());
    user.AddBinding(u"Editor", u"Edit", u"Moved", First(), TKeyboardKey(12, 4), false);
    TKeyBinding& changed =
        user.AddBinding(u"Editor", u"Edit", u"Changed", First(), TKeyboardKey(13, 0), false);
    user.AddBinding(u"Editor", u"Edit", u"Named", First(), TKeyboardKey(kKeyCodeF1 + 11, 3), false);
    changed.mKey.Assign(TKeyboardKey(94, 5));
    user.Document().SaveToMemory(file, true);
  }
  TKeyboardBindings bindings;
  bindings.Document().LoadFromMemory(file);
  ASSERT_EQ(bindings.CategoryCount(), 1);
  EXPECT_EQ(bindings.CategoryAt(0)->mViewClass, KeyBindingScopeOf<TNullClass>());
  ASSERT_EQ(bindings.CategoryAt(0)->mBindings.NodeCount(), 3);
  EXPECT_EQ(bindings.CategoryAt(0)->BindingByName(u"Named")->mKey, TKeyboardKey(83, 3));
  EXPECT_FALSE(bindings.CategoryAt(0)->BindingByName(u"Named")->mHandler.IsSet());

  bindings.AddCategory(u"Editor", KeyBindingScopeOf<TEditorViewClass>());
  bindings.AddBinding(u"Editor", u"Moving", u"Moved", Second(), TKeyboardKey(12, 0), true);
  bindings.AddBinding(u"Editor", u"Edit", u"Changed", Second(), TKeyboardKey(13, 0), false);
  bindings.AddBinding(u"Editor", u"Edit", u"New", Second(), TKeyboardKey(15, 0), false);
  const TKeyboardCategory& editor = *bindings.CategoryAt(0);
  EXPECT_EQ(editor.mViewClass, KeyBindingScopeOf<TEditorViewClass>());
  const TKeyBinding& moved = *editor.BindingByName(u"Moved");
  EXPECT_EQ(moved.mKey, TKeyboardKey(12, 4));
  EXPECT_EQ(Utf8(moved.mTopic), "Moving");
  EXPECT_TRUE(moved.mAutoRepeat);
  EXPECT_EQ(editor.BindingByName(u"Changed")->mKey, TKeyboardKey(94, 5));
  EXPECT_EQ(editor.BindingByName(u"New")->mKey, TKeyboardKey(15, 0));
  bindings.RemoveInvalidBindings();  // "Named" was not registered again
  EXPECT_EQ(editor.mBindings.NodeCount(), 3);
  EXPECT_TRUE(
      bindings.HandleKey(KeyBindingScopeOf<TEditorViewClass>(), TKeyboardKey(12, 4), false, true));
  EXPECT_EQ(mCalls.Take(), (std::vector<std::string>{"second down repeat"}));
}

TEST_F(KeyboardBindingsTest, WindowsGetTheirBindingsFromTheRegisteredMaker) {
  const TPtr<TWindowKeyBindings> bindings = NewWindowKeyBindings();
  ASSERT_NE(dynamic_cast<TKeyboardBindings*>(bindings.Get()), nullptr);
  EXPECT_FALSE(bindings->IsNoteInputEnabled());
  EXPECT_TRUE(Utf8(TKeyboardBindings::FilePath()).ends_with("/KeyBindings.xml"));
}

}  // namespace
}  // namespace velmora
