/*
 * Tests how the scripting tool application finds tools below a user and a resource folder, loads,
 * upgrades or disables them, and puts their key bindings, menu entries, MIDI mappings and import
 * hooks into the application's lists. Tools are written to disk as small Lua bundles, then
 * scanned, and the resulting lists, message boxes and log lines are compared. Registrations only
 * post a rebuild, so tests call ProcessCommands to let it happen or call the rebuild methods
 * directly. Posted rebuilds take effect only once the application is marked as initialised.
 */
#include "plugin_shell/framework/ScriptingToolApplication.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gui/keybindings/KeyboardBindings.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/windows/Window.h"
#include "plugin_shell/framework/ApplicationPreferences.h"
#include "plugin_shell/framework/ToolMenuEntries.h"
#include "scripting/engine/ScriptingEngine.h"
#include "scripting/engine/ScriptingTestSupport.h"
#include "scripting/tools/LuaScriptingTool.h"
#include "scripting/tools/ScriptingTool.h"
#include "scripting/tools/ScriptingToolManifest.h"
#include "scripting/tools/ToolTestSupport.h"
#include "support/LogLines.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::TManifestText;
using VelmoraTest::Utf8;

// A rebuild is posted only if none of its kind is pending. One script run here registers ten
// mappings and ten hooks, yet each pending count stays at 1 until the commands are processed.
TEST(ScriptingToolApplicationTest, ManyRegistrationsInOneCallCauseOneRebuildOfEachKind) {
  VelmoraTest::TToolTestScope scope;
  TPtr<TScriptingToolApplication> application(new TScriptingToolApplication());
  const std::string bundle =
      VelmoraTest::WriteTool(VelmoraTest::CurrentTestFolder(), VelmoraTest::TManifestText());
  {
    // The tool lives only in this block, so the counts below also cover anything its release asks
    // for.
    const TPtr<TScriptingTool> tool(new TScriptingTool(VelmoraTest::Text(bundle)));
    ASSERT_TRUE(tool->Load());
    EXPECT_EQ(VelmoraTest::RunLua(tool->LuaTool()->Engine()->LuaState(),
                                  "local T = _G['velmora plexa'].tool() "
                                  "for i = 1, 10 do "
                                  "  T:add_midi_mapping{name='Tool:' .. i, invoke=function() end} "
                                  "  T:add_file_import_hook{category='song', extensions={'x' .. i},"
                                  "                         invoke=function() end} "
                                  "end"),
              "");
    EXPECT_EQ(tool->MidiMappingCount(), 10);
  }
  EXPECT_EQ(TScriptingToolApplication::PendingMidiMappingRebuilds(), 1);
  EXPECT_EQ(TScriptingToolApplication::PendingFileImportHookRebuilds(), 1);
  VelmoraTest::ProcessCommands();
  EXPECT_EQ(TScriptingToolApplication::PendingMidiMappingRebuilds(), 0);
  EXPECT_EQ(TScriptingToolApplication::PendingFileImportHookRebuilds(), 0);
  // Once run, the next change asks again.
  TScriptingToolApplication::PostRebuildMidiMappings();
  EXPECT_EQ(TScriptingToolApplication::PendingMidiMappingRebuilds(), 1);
  // The posted rebuild outlives the application: processing it must cope with there being none and
  // still bring the count back to 0.
  application = nullptr;
  VelmoraTest::ProcessCommands();
  EXPECT_EQ(TScriptingToolApplication::PendingMidiMappingRebuilds(), 0);
}

// Counts the after-change notifications of a bang.
class TToolBangCounter : public TObserver {
 public:
  // Delivery is direct, so the counts are up to date as soon as a rebuild returns, without
  // processing commands.
  explicit TToolBangCounter(TObservable& bang) : TObserver(kThreadRoleGui) {
    bang.AddObserver(this, &TToolBangCounter::Count, kDeliverDirect);
  }
  // Detaches before the counter is gone, so that a later bang does not call into a dead object.
  ~TToolBangCounter() override { DetachAll(); }
  int mBefore = 0;
  int mAfter = 0;

 private:
  void Count(TObservable*, TNotificationKind kind) {
    mBefore += kind == kNotifyBeforeChange ? 1 : 0;
    mAfter += kind == kNotifyAfterChange ? 1 : 0;
  }
};

// An application with the GUI preferences, tools written into folders of
// the test and, on request, a main window with its key bindings.
class ScriptingToolApplicationFixture : public ::testing::Test {
 protected:
  // The classes and preferences are set up before the application, and before OpenMainWindow makes
  // a window with bindings.
  void SetUp() override {
    mRoot = VelmoraTest::CurrentTestFolder();
    RegisterKeyBindingClasses();
    TGraphPortPrefs::Create(false);
    mApplication = new TScriptingToolApplication();
  }
  // The application goes first, since its destructor takes the tools' bindings out of the window's
  // bindings, which must still exist then. The preference files are deleted last, after everything
  // that might write them.
  void TearDown() override {
    mApplication = nullptr;
    mWindow = nullptr;
    TApplicationPreferences::Destroy();
    TGraphPortPrefs::Destroy();
    // The table is shared by the whole process, so an entry added by one test would block upgrades
    // in the next.
    ScriptingApiChangeTable().clear();
    // What a shut-down saved must not reach the next test's start-up.
    std::filesystem::remove(Utf8(TApplicationPreferences::FilePath()));
    std::filesystem::remove(Utf8(TKeyboardBindings::FilePath()));
  }

  // "Scripts/Tools" below the named base folder of the test.
  std::string ToolFolder(const std::string& base) const { return mRoot + base + "/Scripts/Tools/"; }
  TDirectory Base(const std::string& base) const { return TDirectory(Text(mRoot + base)); }
  // Tools with the default "3.5" load as they are in these tests, while "2.5" sends them through
  // the upgrade check.
  static TManifestText Manifest(const std::string& id, const std::string& apiVersion = "3.5") {
    TManifestText manifest;
    manifest.mId = id;
    manifest.mApiVersion = apiVersion;
    return manifest;
  }
  std::vector<std::string> ToolIds() const {
    std::vector<std::string> ids;
    for (const TPtr<TScriptingTool>& tool : mApplication->Tools()) {
      ids.push_back(Utf8(tool->Id()));
    }
    return ids;
  }
  static std::vector<std::string> DisabledIds() {
    std::vector<std::string> ids;
    const auto& list = TGraphPortPrefs::Instance()->mDisabledScriptingTools;
    for (int i = 0; i < list.Count(); ++i) {
      ids.push_back(Utf8(list.Value(i)));
    }
    return ids;
  }
  // Call this before rebuilding key bindings, so that they have somewhere to go. The window is
  // also held by mWindow, so the returned reference stays valid after the application is released.
  // The cast throws if the window has bindings of another class.
  TKeyboardBindings& OpenMainWindow() {
    mWindow = new TWindow(nullptr, kMainWindowKind);
    mApplication->SetMainWindow(mWindow.Get());
    return dynamic_cast<TKeyboardBindings&>(*mWindow->KeyBindings());
  }

  // Made once: each call empties the folder.
  std::string mRoot;
  // Outlives the application's hold of it.
  TPtr<TWindow> mWindow;
  // The scope and the GUI thread role are declared before the application and so exist before it
  // and outlast it.
  VelmoraTest::TToolTestScope mScope;
  TScopedThreadRole mGui{kThreadRoleGui};
  TPtr<TScriptingToolApplication> mApplication;
};

// Looks for the text anywhere in a line, so whatever the log puts around a message does not
// matter.
bool HasToolLogLine(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Covers each outcome of one scan: loaded, found twice, unreadable, disabled beforehand, upgraded
// and not upgradable. The user folder is searched before the resources, so com.r.tool comes last
// although "r" sorts before "u".
TEST_F(ScriptingToolApplicationFixture, TheScanLoadsUpgradesAndDisablesInFolderOrder) {
  const std::string user = ToolFolder("user");
  const std::string resources = ToolFolder("resources");
  for (const char* id : {"com.a.tool", "com.c.tool", "com.d.tool"}) {
    VelmoraTest::WriteTool(user, Manifest(id));
  }
  // Plain folders are searched where they sort; ordinal order puts upper case first.
  VelmoraTest::WriteTool(user + "com.b/", Manifest("com.b.tool"));
  // "Z" sorts before "c", so org.z.tool, two plain folders down, is loaded ahead of com.a.tool.
  VelmoraTest::WriteTool(user + "Zed/deeper/", Manifest("org.z.tool"));
  // The manifest is broken XML: the tool is skipped, without a box and without being added to the
  // disabled list.
  VelmoraTest::WriteBundle(user, "com.e.tool", {{"manifest.xml", "<no"}, {"main.lua", ""}});
  VelmoraTest::WriteTool(user, Manifest("com.u.tool", "2.5"));
  VelmoraTest::WriteTool(user, Manifest("com.v.tool", "2.5"), "-- fine");
  // The script uses old_call, which the change table lists below, so this tool cannot be upgraded
  // and is disabled. The two before it have the same API version but no such token.
  VelmoraTest::WriteTool(user, Manifest("com.x.tool", "2.5"), "x:old_call()");
  VelmoraTest::WriteTool(resources, Manifest("com.a.tool"));
  VelmoraTest::WriteTool(resources, Manifest("com.r.tool"));
  ScriptingApiChangeTable()[2].Append(Text("old_call"));
  // Disabled in advance, so this tool is not even started, and it stays first in the disabled list
  // when com.x.tool is appended.
  TGraphPortPrefs::Instance()->mDisabledScriptingTools.Append(Text("com.d.tool"));

  const size_t mark = VelmoraTest::LogSize();
  mApplication->ScanToolsBelow(Base("user"), Base("resources"));
  const std::vector<std::string> log = VelmoraTest::LogLinesSince(mark);

  EXPECT_EQ(ToolIds(),
            (std::vector<std::string>{"org.z.tool", "com.a.tool", "com.b.tool", "com.c.tool",
                                      "com.u.tool", "com.v.tool", "com.r.tool"}));
  // A result of 0 from rfind with position 0 means "starts with". The copy in the user folder was
  // found first and wins over the one in the resources.
  EXPECT_EQ(Utf8(mApplication->Tools()[1]->BundlePath()).rfind(user, 0), 0u);
  EXPECT_EQ(DisabledIds(), (std::vector<std::string>{"com.d.tool", "com.x.tool"}));
  // One box names all upgraded tools and one all disabled tools, rather than a box for each. Only
  // the beginning of each text is compared.
  ASSERT_EQ(mScope.Boxes().size(), 2u);
  EXPECT_EQ(mScope.Boxes()[0].rfind("Auto-upgraded Tools: The following tools have been "
                                    "automatically upgraded, so that they can run in the current "
                                    "version of Velmora Plexa:\n\ncom.u.tool, com.v.tool\n\n",
                                    0),
            0u)
      << mScope.Boxes()[0];
  EXPECT_EQ(mScope.Boxes()[1].rfind("Incompatible Scripting Tools: The following tools have been "
                                    "disabled, because they are not compatible with this version "
                                    "of Velmora Plexa:\n\ncom.x.tool\n\n",
                                    0),
            0u)
      << mScope.Boxes()[1];
  EXPECT_TRUE(HasToolLogLine(log,
                             "A script with the ID 'com.a.tool' is already loaded. Ignoring the "
                             "tool..."));
  EXPECT_TRUE(HasToolLogLine(log,
                             "Script with the ID 'com.u.tool' was automatically upgraded to the "
                             "latest API version"));
  EXPECT_TRUE(
      HasToolLogLine(log,
                     "Script with the ID 'com.x.tool' is NOT compatible and can't be "
                     "auto-upgraded because of token(s) 'old_call'. Disabling the tool..."));
  for (const char* skipped : {"com.d.tool", "com.e.tool"}) {
    EXPECT_FALSE(HasToolLogLine(log, "Initializing Scripting Tool: '" + user + skipped)) << skipped;
  }
}

// Three kinds of link are tried: to a bundle, to a plain folder holding a bundle, and from the
// tools folder back to itself. The first two must be followed, the third must not send the search
// round in circles.
TEST_F(ScriptingToolApplicationFixture, LinkedFoldersAreSearchedOnceAndLinkedBundlesLoad) {
  const std::string tools = ToolFolder("user");
  VelmoraTest::WriteTool(tools, Manifest("com.a.tool"));
  const std::string linked = VelmoraTest::WriteTool(mRoot + "elsewhere/", Manifest("com.l.tool"));
  VelmoraTest::WriteTool(mRoot + "shared/", Manifest("com.s.tool"));
  namespace fs = std::filesystem;
  // The bundle path ends in a slash, so parent_path only strips that slash and the link points at
  // the bundle itself.
  fs::create_directory_symlink(fs::path(linked).parent_path(), tools + "com.l.tool.xvmx");
  fs::create_directory_symlink(mRoot + "shared", tools + "shared");
  fs::create_directory_symlink(tools, tools + "loop");

  const size_t mark = VelmoraTest::LogSize();
  // No "none" folder was made; a missing base folder simply adds no tools.
  mApplication->ScanToolsBelow(Base("user"), Base("none"));

  EXPECT_EQ(ToolIds(), (std::vector<std::string>{"com.a.tool", "com.l.tool", "com.s.tool"}));
  // A folder searched twice would not change the list of IDs, as duplicates are ignored, but it
  // would leave this line in the log.
  EXPECT_FALSE(HasToolLogLine(VelmoraTest::LogLinesSince(mark), "is already loaded"));
}

// Here the upgrade mark is written but the tool still fails to start. It ends up in neither the
// loaded nor the disabled list, so only the manifest, the box and the log tell what happened.
TEST_F(ScriptingToolApplicationFixture, WithTheProductsVersionANewerToolIsMarkedButNotDisabled) {
  SetScriptingApiVersionCache(-1);
  const std::string bundle =
      VelmoraTest::WriteTool(ToolFolder("user"), Manifest("com.n.tool", "3"));
  const size_t mark = VelmoraTest::LogSize();
  mApplication->ScanToolsBelow(Base("user"), Base("none"));
  EXPECT_TRUE(mApplication->Tools().empty());
  EXPECT_TRUE(DisabledIds().empty());
  TScriptingToolManifestInfo info;
  // Read back from the bundle on disk, which shows that the mark was saved and not just set in
  // memory.
  ASSERT_TRUE(ReadScriptingToolManifestInfo(Text(bundle), info));
  EXPECT_TRUE(info.mAutoUpgraded);
  ASSERT_FALSE(mScope.Boxes().empty());
  EXPECT_NE(mScope.Boxes()[0].find("was written for a more recent version"), std::string::npos)
      << mScope.Boxes()[0];
  EXPECT_TRUE(
      HasToolLogLine(VelmoraTest::LogLinesSince(mark),
                     "Script with the ID 'com.n.tool' was automatically upgraded to the latest "
                     "API version but failed to initialize"));
}

// Goes through the real start-up instead of ScanToolsBelow, so the tool has to lie in the user's
// preferences folder and not in the test's own.
TEST_F(ScriptingToolApplicationFixture, ToolsOfTheUsersConfigurationFolderLoadAtStart) {
  TDirectory folder = TDirectory::UserPreferences();
  folder.Descend(Text("Scripts")).Descend(Text("Tools"));
  VelmoraTest::WriteTool(Utf8(folder.Path()), Manifest("com.start.tool"),
                         "local T = _G['velmora plexa'].tool()\n"
                         "T:add_keybinding{name='Global:Tools:Start', invoke=function() end}\n"
                         "T:add_file_import_hook{category='song', extensions={'x'}, "
                         "  invoke=function() return true end}\n");
  TKeyboardBindings& bindings = OpenMainWindow();
  TStringList arguments;
  arguments.Append(Text("program"));
  EXPECT_TRUE(mApplication->InitializeApplication(arguments));
  // Removed straight after the start-up, before any check, because TearDown does not clean this
  // folder. The loaded tool no longer needs its files for what follows.
  std::filesystem::remove_all(Utf8(folder.Path()));
  EXPECT_EQ(ToolIds(), (std::vector<std::string>{"com.start.tool"}));
  // Runs the rebuilds still posted by the start-up before the lists are read.
  VelmoraTest::ProcessCommands();
  EXPECT_EQ(mApplication->FileImportHooks().size(), 1u);
  // The name "Global:Tools:Start" is split at the colons into category, topic and binding, and the
  // binding gets the "∿" mark of a tool's entry.
  EXPECT_TRUE(bindings.HasBinding(Text("Global"), Text("Tools"), Text("∿ Start")));

  // Shutdown alone must empty the lists and let go of the window; the test's own hold keeps the
  // window alive.
  mApplication->Shutdown();
  EXPECT_EQ(mApplication->MainWindow(), nullptr);
  EXPECT_TRUE(mApplication->Tools().empty());
  EXPECT_TRUE(mApplication->FileImportHooks().empty());
  EXPECT_TRUE(mApplication->KeyBindingNames().empty());
}

// Writes a menu as one line: entries are parted by spaces, "|" marks a separator above an entry,
// and children follow in brackets. A menu A with child B, then C below a separator, reads "A[B]
// |C".
std::string ToolMenuText(const TMenuEntry::TEntries& entries) {
  std::string text;
  for (const TPtr<TMenuEntry>& entry : entries) {
    if (!text.empty()) text += " ";
    if (entry->mSeparatorAbove) text += "|";
    text += Utf8(entry->mCaption);
    if (entry->HasChildren()) text += "[" + ToolMenuText(entry->Children()) + "]";
  }
  return text;
}

// The part of a name that matches the requested menu is dropped and the rest becomes submenus:
// "Main Menu:Tools:My Tool:Sub:Run" gives My Tool, Sub, Run. A leading "---" asks for a separator,
// and the Sample Editor entry is left out.
TEST_F(ScriptingToolApplicationFixture, ToolEntriesJoinTheMenuOfTheirPath) {
  VelmoraTest::WriteTool(
      ToolFolder("user"), Manifest("com.m.tool"),
      "local T = _G['velmora plexa'].tool()\n"
      "allowed, ran = true, 0\n"
      "T:add_menu_entry{name='Main Menu:Tools:My Tool:Sub:Run', "
      "  invoke=function() ran = ran + 1 end, "
      "  active=function() return allowed end, "
      "  selected=function() return ran > 0 end}\n"
      "T:add_menu_entry{name='--- Main Menu:Tools:Other', invoke=function() end}\n"
      "T:add_menu_entry{name='Sample Editor:Elsewhere', invoke=function() end}\n");
  mApplication->ScanToolsBelow(Base("user"), Base("none"));
  TMenuEntry::TEntries entries;
  mApplication->BuildToolsMenu(entries, Text("Main Menu:Tools"));
  EXPECT_EQ(ToolMenuText(entries), "∿ My Tool[∿ Sub[∿ Run]] |∿ Other");

  // Follows My Tool and Sub down to Run. The entry belongs to the tree in entries, so the
  // reference holds for the rest of the test.
  TMenuEntry& run = *entries[0]->Children()[0]->Children()[0];
  lua_State* state = mApplication->Tools()[0]->LuaTool()->Engine()->LuaState();
  EXPECT_TRUE(run.IsEnabled());
  EXPECT_FALSE(run.IsChecked());
  run.Invoke();
  // The checked state comes from calling the script's function again, not from a value kept when
  // the menu was built: ran is now 1.
  EXPECT_TRUE(run.IsChecked());
  ASSERT_EQ(VelmoraTest::RunLua(state, "allowed = false"), "");
  EXPECT_FALSE(run.IsEnabled());
  // Invoking a disabled entry must not reach the script, so ran stays at 1.
  run.Invoke();
  EXPECT_EQ(VelmoraTest::EvalLua(state, "ran"), "1");
  // Once the tools are released the entries do nothing.
  mApplication->ReleaseTools();
  // The entry outlives the Lua engine its functions came from and must not call into it. The state
  // pointer above is not to be used from here on either.
  EXPECT_FALSE(run.IsEnabled());
  TMenuEntry::TEntries none;
  mApplication->BuildToolsMenu(none, Text("Main Menu:Tools"));
  EXPECT_TRUE(none.IsEmpty());
}

// The user's key is stored on a binding that the script recreates on each load. The test assigns a
// key, changes the script so that the name differs only in case, reloads, and expects the key on
// the renamed binding.
TEST_F(ScriptingToolApplicationFixture, KeyBindingsKeepTheUsersKeyThroughAReload) {
  TKeyboardBindings& bindings = OpenMainWindow();
  const std::string bundle = VelmoraTest::WriteTool(
      ToolFolder("user"), Manifest("com.k.tool"),
      "local T = _G['velmora plexa'].tool()\n"
      "pressed = ''\n"
      "T:add_keybinding{name='Global:Tools:Do It', "
      "  invoke=function(repeated) pressed = pressed .. tostring(repeated) end}\n"
      "T:add_midi_mapping{name='Tools:Map', invoke=function() end}\n");
  mApplication->ScanToolsBelow(Base("user"), Base("none"));
  // Set by hand, since this test scans a folder without going through InitializeApplication.
  mApplication->SetInitialized(true);
  mApplication->RebuildKeybindings();
  ASSERT_NE(bindings.CategoryByName(Text("Global")), nullptr);
  const TString name = Text("∿ Do It");
  ASSERT_TRUE(bindings.HasBinding(Text("Global"), Text("Tools"), name));
  TKeyBinding& binding = *bindings.CategoryByName(Text("Global"))->BindingByName(name);
  EXPECT_TRUE(binding.mAutoRepeat);
  EXPECT_EQ(binding.mKey.KeyCode(), kKeyCodeNone);
  binding.mHandler(false, false);
  binding.mHandler(false, true);
  // The second argument is passed to the script as "repeated", giving "false" and then "true".
  // With the first argument true the script is not called, so this third call adds nothing.
  binding.mHandler(true, false);
  lua_State* state = mApplication->Tools()[0]->LuaTool()->Engine()->LuaState();
  EXPECT_EQ(VelmoraTest::EvalLua(state, "pressed"), "falsetrue");
  // Stands for a key chosen by the user; the script itself gave none.
  binding.mKey.Assign(TKeyboardKey(20, 1));

  // The new script names the binding in other letters and adds an import hook.
  VelmoraTest::WriteFileText(bundle + "main.lua",
                             "local T = _G['velmora plexa'].tool()\n"
                             "T:add_keybinding{name='global:tools:DO IT', invoke=function() end}\n"
                             "T:add_file_import_hook{category='song', extensions={'x'}, "
                             "  invoke=function() return true end}\n");
  std::string upper = bundle;
  // The cast to unsigned char is needed because toupper is undefined for negative char values,
  // which bytes outside ASCII can have.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Fills Actions with the one MIDI mapping of the old script. The new script has none, so the
  // count tells below whether a reload took place.
  mApplication->RebuildScriptingHooks();
  // The path starts with the bundle's text but leads out of it once the ".." parts are resolved,
  // so comparing the beginnings alone would reload the wrong tool.
  mApplication->ReloadTool(Text(bundle + "nowhere/../../other.lua"));  // outside every tool
  EXPECT_EQ(mApplication->Actions().size(), 1u);                       // nothing was rebuilt
  // The file need not exist: a path inside the bundle is enough to find the tool, and upper and
  // lower case are not told apart.
  mApplication->ReloadTool(Text(upper + "sub/file.lua"));
  // Names match ignoring case; the binding takes the new text.
  ASSERT_TRUE(bindings.HasBinding(Text("global"), Text("tools"), Text("∿ DO IT")));
  EXPECT_EQ(Utf8(bindings.CategoryByName(Text("Global"))->BindingByName(name)->mBinding),
            "∿ DO IT");
  // The key assigned before the reload has moved to the binding with the new spelling.
  EXPECT_EQ(bindings.KeyOfBinding(Text("global"), Text("tools"), Text("∿ DO IT")),
            TKeyboardKey(20, 1));
  EXPECT_TRUE(mApplication->Actions().empty());
  ASSERT_EQ(mApplication->FileImportHooks().size(), 1u);
  // Calls through to the Lua function, whose true comes back as the result.
  EXPECT_TRUE(mApplication->FileImportHooks()[0].mImport(Text("/a.x")));

  // Released, the tools and everything they added are gone.
  mApplication->ReleaseTools();
  EXPECT_TRUE(mApplication->Tools().empty());
  EXPECT_FALSE(bindings.HasBinding(Text("global"), Text("tools"), Text("∿ DO IT")));
  EXPECT_TRUE(mApplication->FileImportHooks().empty());
  EXPECT_TRUE(mApplication->KeyBindingNames().empty());
}

// Unlike the test above, nothing calls ReleaseTools here: the destructor has to remove the
// bindings by itself, or their handlers would refer to a tool that is gone.
TEST_F(ScriptingToolApplicationFixture, NoBindingOfAToolOutlivesTheApplication) {
  TKeyboardBindings& bindings = OpenMainWindow();
  VelmoraTest::WriteTool(ToolFolder("user"), Manifest("com.o.tool"),
                         "local T = _G['velmora plexa'].tool()\n"
                         "T:add_keybinding{name='Global:Tools:Stay', invoke=function() end}\n");
  mApplication->ScanToolsBelow(Base("user"), Base("none"));
  mApplication->RebuildKeybindings();
  ASSERT_TRUE(bindings.HasBinding(Text("Global"), Text("Tools"), Text("∿ Stay")));
  mApplication = nullptr;
  // Still valid to ask, because mWindow keeps the window and its bindings.
  EXPECT_FALSE(bindings.HasBinding(Text("Global"), Text("Tools"), Text("∿ Stay")));
}

// Observers get one notification before and one after each rebuild, so they can let go of the old
// list and read the new one.
TEST_F(ScriptingToolApplicationFixture, ActionsAndImportHooksAreRebuiltBetweenTheirBangs) {
  VelmoraTest::WriteTool(ToolFolder("user"), Manifest("com.h.tool"),
                         "local T = _G['velmora plexa'].tool()\n"
                         "T:add_midi_mapping{name='Tools:One', invoke=function() end}\n"
                         "T:add_midi_mapping{name='Tools:Two', invoke=function() end}\n"
                         "T:add_file_import_hook{category='sample', extensions={'a', 'b'}, "
                         "  invoke=function() return true end}\n");
  mApplication->ScanToolsBelow(Base("user"), Base("none"));
  // The counters are locals and detach at the end of the test, before TearDown releases the
  // application they observe.
  TToolBangCounter actions(mApplication->MidiMappingsChangedObservable());
  TToolBangCounter hooks(mApplication->FileImportHooksChangedObservable());
  // Before the start-up completed the posted rebuilds do nothing.
  TScriptingToolApplication::PostRebuildMidiMappings();
  TScriptingToolApplication::PostRebuildFileImportHooks();
  VelmoraTest::ProcessCommands();
  // The posted commands have run but changed nothing, although the scanned tool already has its
  // mappings and hook.
  EXPECT_EQ(actions.mAfter + hooks.mAfter, 0);
  EXPECT_TRUE(mApplication->FileImportHooks().empty());

  mApplication->SetInitialized(true);
  TScriptingToolApplication::PostRebuildMidiMappings();
  TScriptingToolApplication::PostRebuildFileImportHooks();
  VelmoraTest::ProcessCommands();
  EXPECT_EQ(actions.mBefore, 1);
  EXPECT_EQ(actions.mAfter, 1);
  EXPECT_EQ(hooks.mBefore, 1);
  EXPECT_EQ(hooks.mAfter, 1);
  ASSERT_EQ(mApplication->Actions().size(), 2u);
  // Actions keep the order in which the script registered them.
  EXPECT_EQ(Utf8(mApplication->Actions()[1].mName), "Tools:Two");
  // The file handler reads the same list.
  const auto& read = TScriptingFileImportHooks::Instance()->FileImportHooks();
  // This is a reference to the live list, not a copy, so the same variable shows the emptied list
  // at the end.
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(Utf8(read[0].mCategory), "sample");
  EXPECT_EQ(read[0].mExtensions.Count(), 2);
  EXPECT_TRUE(read[0].mImport(Text("/s.a")));

  mApplication->RebuildScriptingHooks();
  // The direct call rebuilds both kinds before it returns; no commands need processing.
  EXPECT_EQ(actions.mAfter, 2);
  EXPECT_EQ(hooks.mAfter, 2);
  mApplication->ReleaseTools();
  // Releasing the tools is announced like a rebuild, so observers learn that the actions are gone.
  EXPECT_EQ(actions.mAfter, 3);
  EXPECT_TRUE(mApplication->Actions().empty());
  EXPECT_TRUE(read.empty());
}

}  // namespace

}  // namespace velmora
