/*
 * Checks that a registry of key bindings survives being written as XML and read back, using files
 * in the running test's own folder. The fixture registers the same two Global bindings for each
 * test that needs them. Tests that read a file load it first and register afterwards, since the
 * file's keys are to win over the registered defaults. A key translator must exist meanwhile,
 * because keys are stored by names that depend on the keyboard layout. The remaining tests cover
 * the stylesheet: how it is copied beside the user's file, and what it makes of a written file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "document/DocumentTestSupport.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/keybindings/KeyboardTestSupport.h"
#include "gui/keybindings/KeyboardTranslator.h"
#include "support/TestEnvironment.h"

namespace velmora {
namespace {

using VelmoraTest::CurrentTestFolder;
using VelmoraTest::ReadFileText;
using VelmoraTest::TFakeLayout;
using VelmoraTest::Utf8;
using VelmoraTest::WriteFileText;

// Serves just as a type whose scope the Global category is registered for.
struct TFileTestView {};
// Does nothing when called. Its address gives the bindings a handler that is set, which they need
// to outlast RemoveInvalidBindings.
void KeyBindingsFileTestHandler(bool, bool) {}

// A registry written to and read from files of the test's own folder.
class KeyBindingsFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterKeyBindingClasses(); }
  void SetUp() override {
    // The translator is made anew for each test, so name tables built for one layout do not reach
    // the next test.
    TKeyboardTranslator::Create(false);
    mFolder = CurrentTestFolder();
  }
  void TearDown() override { TKeyboardTranslator::Destroy(); }

  // Works on an empty registry as well as on a loaded one. On a loaded one the keys given here are
  // mere defaults: a binding the file already holds keeps its key. The closing cleanup then drops
  // what the file named but nobody registered.
  static void Register(TKeyboardBindings& bindings) {
    bindings.AddCategory(u"Global", KeyBindingScopeOf<TFileTestView>());
    // On the usual layout code 36 with Control is written as "Control + Z", and code 41 with
    // Control as "Control + Comma".
    bindings.AddBindingVA(u"Global", u"Document", u"Undo", &KeyBindingsFileTestHandler,
                          TKeyboardKey(36, kKeyModifierControl), true);
    bindings.AddBindingVA(u"Global", u"Document", u"Preferences...", &KeyBindingsFileTestHandler,
                          TKeyboardKey(41, kKeyModifierControl), false);
    bindings.RemoveInvalidBindings();
  }
  // Joins without a separator, so the folder's name has to end in one.
  std::string Path(const char* name) const { return mFolder + name; }
  static TString Text(const std::string& text) { return TString(text.c_str()); }
  // The XML without the line breaks and indents between elements.
  static std::string WithoutLayout(const std::string& xml) {
    std::string flat;
    // Set by a line break and cleared by the first character that is neither a break nor a space.
    // So the indent before an element goes, while the spaces inside "Control + K" stay.
    bool inIndent = false;
    for (const char c : xml) {
      if (c == '\n') {
        inIndent = true;
      } else if (!(inIndent && c == ' ')) {
        inIndent = false;
        flat += c;
      }
    }
    return flat;
  }

  std::string mFolder;
};

TEST_F(KeyBindingsFileTest, TheFileNamesCategoriesTopicsBindingsAndKeys) {
  TKeyboardBindings bindings;
  Register(bindings);
  bindings.Document().SetXmlStyleSheet(TString(u"KeyBindings.xslt"));
  bindings.Document().SaveToFile(Text(Path("KeyBindings.xml")));
  const std::string xml = ReadFileText(Path("KeyBindings.xml"));
  const char* const parts[] = {
      "<?xml-stylesheet type=\"text/xsl\" href=\"KeyBindings.xslt\"?>",
      "<KeyboardBindings doc_version=\"0\">",
      "<Categories>",
      "<Category>",
      "<Identifier>Global</Identifier>",
      "<KeyBindings>",
      "<KeyBinding>",
      "<Topic>Document</Topic>",
      "<Binding>Undo</Binding>",
      "<Key>Control + Z</Key>",
      "<Key>Control + Comma</Key>",
  };
  // Each part is searched from where the previous one was found, so the order of the elements is
  // checked along with their presence. After a miss the position stays, and the later parts are
  // still judged.
  size_t at = 0;
  for (const char* part : parts) {
    const size_t found = xml.find(part, at);
    EXPECT_NE(found, std::string::npos) << part << "\n" << xml;
    at = found == std::string::npos ? at : found;
  }
}

TEST_F(KeyBindingsFileTest, AUsersFileMergesWithTheRegistrations) {
  // The file holds one case for each outcome below: names in another case with a changed key, an
  // emptied key, a binding nobody registers and a category nobody registers.
  WriteFileText(Path("KeyBindings.xml"),
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<KeyboardBindings doc_version=\"0\"><Categories>"
                "<Category><Identifier>global</Identifier><KeyBindings>"
                "<KeyBinding><Topic>document</Topic><Binding>undo</Binding>"
                "<Key>Control + K</Key></KeyBinding>"
                "<KeyBinding><Topic>Document</Topic><Binding>Preferences...</Binding>"
                "<Key></Key></KeyBinding>"
                "<KeyBinding><Topic>Document</Topic><Binding>Gone</Binding>"
                "<Key>Alt + Tab</Key></KeyBinding>"
                "</KeyBindings></Category>"
                "<Category><Identifier>Unknown</Identifier><KeyBindings/></Category>"
                "</Categories></KeyboardBindings>\n");
  TKeyboardBindings bindings;
  bindings.Document().LoadFromFile(Text(Path("KeyBindings.xml")));
  Register(bindings);
  ASSERT_EQ(bindings.CategoryCount(), 1);
  // "Control + K" reads as code 21 with modifier 2, and the registered code 36 does not replace
  // it.
  EXPECT_EQ(bindings.KeyOfBinding(u"Global", u"Document", u"Undo"), TKeyboardKey(21, 2));
  // An empty Key element is the user's choice of no key, not a missing value, so the default of
  // code 41 does not come back. Code -1 stands for no key.
  EXPECT_EQ(bindings.KeyOfBinding(u"Global", u"Document", u"Preferences..."), TKeyboardKey(-1, 0));
  EXPECT_FALSE(bindings.HasBinding(u"Global", u"Document", u"Gone"));

  bindings.Document().SaveToFile(Text(Path("Written.xml")));
  const std::string xml = WithoutLayout(ReadFileText(Path("Written.xml")));
  // The registration renewed the texts, so the file's "document" and "undo" are written in the
  // registered spelling, still with the user's key.
  EXPECT_NE(xml.find("<Topic>Document</Topic><Binding>Undo</Binding><Key>Control + K</Key>"),
            std::string::npos)
      << xml;
  // No key is written as none, and stays none.
  EXPECT_EQ(xml.find("Control + Comma"), std::string::npos) << xml;
  TKeyboardBindings again;
  again.Document().LoadFromFile(Text(Path("Written.xml")));
  Register(again);
  EXPECT_EQ(again.KeyOfBinding(u"Global", u"Document", u"Preferences..."), TKeyboardKey(-1, 0));
  EXPECT_EQ(xml.find("Unknown"), std::string::npos);
}

TEST_F(KeyBindingsFileTest, LettersWrittenOnOneLayoutReadOnAnother) {
  {
    // The layout is meant for this block only. The name tables are rebuilt once it is in place and
    // again after the block, as they keep the names of the layout they were built from.
    const TFakeLayout german = TFakeLayout::German();
    TKeyboardTranslator::Instance()->BuildKeyNameTables();
    TKeyboardBindings bindings;
    Register(bindings);
    // Undo's default follows the layout's Z, as the Global table makes it.
    bindings.CategoryAt(0)->BindingByName(u"Undo")->SetKey(TKeyboardKey(35, kKeyModifierControl));
    bindings.Document().SaveToFile(Text(Path("German.xml")));
  }
  // Code 35 carries Z on the German layout. The file keeps the letter, not the code.
  EXPECT_NE(ReadFileText(Path("German.xml")).find("<Key>Control + Z</Key>"), std::string::npos);
  TKeyboardTranslator::Instance()->BuildKeyNameTables();
  TKeyboardBindings bindings;
  bindings.Document().LoadFromFile(Text(Path("German.xml")));
  Register(bindings);
  // The letter is looked up on the layout in use while loading, so the key saved from code 35
  // comes back as code 36.
  EXPECT_EQ(bindings.KeyOfBinding(u"Global", u"Document", u"Undo"), TKeyboardKey(36, 2));
}

TEST(KeyBindingsStyleSheetTest, IsCopiedOnceAndNeverOverwritten) {
  const std::string folder = CurrentTestFolder();
  const TDirectory resources(TString((folder + "resources/").c_str()));
  const TDirectory preferences(TString((folder + "preferences/").c_str()));
  ASSERT_TRUE(resources.Create(true));
  ASSERT_TRUE(preferences.Create(true));
  // There is no stylesheet below the resources yet, so the call has nothing to provide and returns
  // false. An unset resources directory ends the same way.
  EXPECT_FALSE(ProvideKeyBindingsStyleSheet(resources, preferences));
  EXPECT_FALSE(ProvideKeyBindingsStyleSheet(TDirectory(), preferences));

  // Descend changes the directory it is called on, so it works on a copy and `resources` still
  // names the parent.
  TDirectory styleSheets(resources);
  styleSheets.Descend(TString(u"Stylesheets"));
  ASSERT_TRUE(styleSheets.Create(true));
  ASSERT_TRUE(WriteFileText(folder + "resources/Stylesheets/KeyBindings.xslt", "ours"));
  EXPECT_TRUE(ProvideKeyBindingsStyleSheet(resources, preferences));
  EXPECT_EQ(ReadFileText(folder + "preferences/KeyBindings.xslt"), "ours");

  ASSERT_TRUE(WriteFileText(folder + "preferences/KeyBindings.xslt", "the user's"));
  // True tells that a stylesheet is in place, whether this call copied it or found one there.
  EXPECT_TRUE(ProvideKeyBindingsStyleSheet(resources, preferences));
  EXPECT_EQ(ReadFileText(folder + "preferences/KeyBindings.xslt"), "the user's");
}

// The stylesheet of the module's resources turns a written file into one
// table row per binding.
TEST_F(KeyBindingsFileTest, TheStyleSheetShowsOneRowPerBinding) {
  // The shell returns a status other than 0 when the tool is not installed. The test is then
  // skipped, not failed.
  if (std::system("command -v xsltproc >/dev/null") != 0) {
    GTEST_SKIP() << "xsltproc is missing";
  }
  TKeyboardBindings bindings;
  Register(bindings);
  // A second category, with a name full of markup characters, shows that the text is escaped in
  // the XML and again in the HTML.
  bindings.AddCategory(u"Disk Browser", KeyBindingScopeOf<KeyBindingsFileTest>());
  bindings.AddBindingVA(u"Disk Browser", u"Navigation", u"Parent <Folder> & more",
                        &KeyBindingsFileTestHandler, TKeyboardKey(103, 0), false);
  bindings.Document().SaveToFile(Text(Path("KeyBindings.xml")));
  const std::string html = Path("KeyBindings.html");
  const std::string command = std::string("xsltproc -o '") + html + "' '" +
                              VELMORA_KEYBINDINGS_STYLESHEET + "' '" + Path("KeyBindings.xml") +
                              "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string text = ReadFileText(html);
  size_t rows = 0;
  // Searching on from one past the last hit counts each row once. Two bindings from Register and
  // the one added here make three.
  for (size_t at = text.find("class=\"binding\""); at != std::string::npos;
       at = text.find("class=\"binding\"", at + 1)) {
    ++rows;
  }
  EXPECT_EQ(rows, 3u) << text;
  // The raw HTML is searched, hence the escaped form of the name. "Back" is how code 103 without
  // modifiers is shown.
  for (const char* shown : {"Disk Browser", "Navigation", "Parent &lt;Folder&gt; &amp; more",
                            "Back", "Control + Z", "Preferences..."}) {
    EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
  }
}

}  // namespace
}  // namespace velmora
