/*
 * Writes small tool bundles into the test's folder, loads them through TScriptingTool and checks
 * what follows: message boxes, script output, requests to the host, log text and files on disk.
 * The fixture's scope member records boxes and requests, while script output and errors reach
 * file-level vectors through engine listeners. Because the listeners and observers are reached
 * through plain functions, they share state through globals, which have to be reset or pointed at
 * the right object before the load or reload that uses them. Where one test runs a table of cases,
 * the bundles go to separate folders so that no case loads another's bundle.
 */
#include "scripting/tools/ScriptingTool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/files/Directory.h"
#include "foundation/system/Log.h"
#include "scripting/engine/LuaDocumentNode.h"
#include "scripting/engine/ScriptingEngine.h"
#include "scripting/tools/LuaScriptingTool.h"
#include "scripting/tools/ToolTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::TManifestText;
using VelmoraTest::Utf8;

// The listeners are plain functions registered with a null context, so what they hear has to be
// kept at file scope. SetUp empties both vectors, since they outlive a single test.
std::vector<std::string> gToolOutput;
std::vector<std::string> gToolErrors;
void RecordToolOutput(void*, const TString& text) { gToolOutput.push_back(Utf8(text)); }
void RecordToolError(void*, const TString& text) { gToolErrors.push_back(Utf8(text)); }

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// No error listener is registered here, because with one in place a failing main script shows no
// box, and the tests that count boxes would then find none.
class ScriptingToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gToolOutput.clear();
    gToolErrors.clear();
    AddScriptingEngineOutputListener(&RecordToolOutput, nullptr);
    mFolder = VelmoraTest::CurrentTestFolder();
  }
  void TearDown() override {
    RemoveScriptingEngineOutputListener(&RecordToolOutput, nullptr);
    // Only one test adds this listener. Removing it here rather than at the end of that test
    // covers an early return from an ASSERT, which would otherwise leave it to swallow the boxes
    // of later tests.
    RemoveScriptingEngineErrorListener(&RecordToolError, nullptr);
  }

  // Ignores what Load answers and hands the tool back even after a failure, so that a test can
  // still ask a rejected tool for its author, its Id and IsLoaded. The caller holds the tool, and
  // letting go of the pointer unloads it.
  TPtr<TScriptingTool> LoadTool(const std::string& bundle) {
    TPtr<TScriptingTool> tool(new TScriptingTool(Text(bundle)));
    tool->Load();
    return tool;
  }

  // As a member it is built before SetUp and destroyed after TearDown. Tools held by a test body
  // are gone by then, so their unloading still meets the recording host.
  VelmoraTest::TToolTestScope mScope;
  std::string mFolder;
};

// Each case changes the good manifest in one place, apart from the last, and names a part of the
// expected box. Parts are enough because the box is searched and not compared, so a case may quote
// just the telling words, such as 'Icon'. An Id with an empty middle part, "a..b", counts as three
// components and loads.
TEST_F(ScriptingToolTest, TheFirstFaultOfABundleIsShown) {
  struct TCase {
    const char* mName;
    void (*mChange)(TManifestText&);
    const char* mBox;  // "" when the tool loads
  } cases[] = {
      {"good", [](TManifestText&) {}, ""},
      {"no Author", [](TManifestText& m) { m.mAuthor = "<none>"; },
       "contains an invalid manifest. Expected an 'Author' field in the global manifest xml.\n\n"
       "Please remove this tool or contact the author for assistance..."},
      {"no ApiVersion", [](TManifestText& m) { m.mApiVersion = "0"; },
       "Expected 'ApiVersion' (number) (number) fields in the global manifest xml.\n\nPlease "
       "remove this tool or contact the author (Ann Author) for assistance..."},
      {"ApiVersion no number", [](TManifestText& m) { m.mApiVersion = "three"; },
       "Expected 'ApiVersion' (number) (number) fields"},
      {"no Id", [](TManifestText& m) { m.mId = "<none>"; },
       "Expected a 'Id' field in the global manifest xml."},
      {"one dot", [](TManifestText& m) { m.mId = "a.b"; },
       "Expected a 'Id' field value in the form 'abc.def.ghi' (3 alnum components, separated by "
       "a dot)."},
      {"three dots", [](TManifestText& m) { m.mId = "a.b.c.d"; }, "in the form 'abc.def.ghi'"},
      {"empty middle part", [](TManifestText& m) { m.mId = "a..b"; }, ""},
      {"Version -1", [](TManifestText& m) { m.mVersion = "-1"; },
       "Expected a 'Version' field > 0.0 in the global manifest xml."},
      {"no Name", [](TManifestText& m) { m.mName = ""; },
       "Expected a 'Name' field in the global manifest xml."},
      {"no Description", [](TManifestText& m) { m.mDescription = ""; },
       "Expected an 'Description' (string) field in the global manifest xml."},
      {"https", [](TManifestText& m) { m.mHomepage = "https://tools.test"; },
       "Expected an empty string or a http based URL as 'HomePage' in the global manifest xml."},
      {"http", [](TManifestText& m) { m.mHomepage = "http://tools.test"; }, ""},
      {"upper case PNG", [](TManifestText& m) { m.mIcon = "icon.PNG"; }, ""},
      {"JPEG icon", [](TManifestText& m) { m.mIcon = "icon.jpg"; },
       "Expected an empty icon string as 'Icon' or an existing PNG icon path, relative from the "
       "bundle path in the global manifest xml."},
      {"missing icon", [](TManifestText& m) { m.mIcon = "gone.png"; }, "'Icon'"},
      // The bundle's own icon, reached from outside it.
      {"icon outside", [](TManifestText& m) { m.mIcon = "../com.test.tool.xvmx/icon.PNG"; },
       "'Icon'"},
      {"platforms", [](TManifestText& m) { m.mPlatform = "Windows, Linux"; }, ""},
      {"lower case platform", [](TManifestText& m) { m.mPlatform = "windows"; },
       "Expected an empty string as 'Platform' or a list of 'Windows', 'Mac', 'Linux'."},
      // Later faults go unmentioned.
      {"several faults",
       [](TManifestText& m) {
         m.mAuthor = "";
         m.mVersion = "-1";
         m.mPlatform = "Amiga";
       },
       "Expected an 'Author' field"},
  };
  for (const TCase& test : cases) {
    TManifestText manifest;
    test.mChange(manifest);
    // The case name becomes a folder above the bundle, because the bundle's own folder name is
    // bound to the Id and can't be varied freely.
    const std::string folder = mFolder + test.mName + "/";
    // The folder is named after the Id so that a mismatch between the two can't be the reported
    // fault: the Id "a.b" goes to "one dot/a.b.xvmx/". Without an Id there is nothing to match, so
    // the usual name stands in.
    const std::string bundle =
        VelmoraTest::WriteBundle(folder, manifest.mId == "<none>" ? "com.test.tool" : manifest.mId,
                                 {{"manifest.xml", manifest.Xml()},
                                  {"main.lua", ""},
                                  {"icon.PNG", "png"},
                                  {"icon.jpg", "jpeg"}});
    mScope.ClearBoxes();
    const TPtr<TScriptingTool> tool = LoadTool(bundle);
    // An empty mBox starts with its terminating zero, so this expects a loaded tool exactly where
    // no box is named.
    EXPECT_EQ(tool->IsLoaded(), *test.mBox == 0) << test.mName;
    if (*test.mBox == 0) {
      // Indexing the empty list does no harm here, since the streamed message is evaluated only
      // when the expectation fails, and then there is at least one box.
      EXPECT_TRUE(mScope.Boxes().empty()) << test.mName << ": " << mScope.Boxes()[0];
      EXPECT_EQ(Utf8(tool->Author()), "Ann Author");
      EXPECT_EQ(tool->Version(), 1.0);
      continue;
    }
    // This has to be an ASSERT because the checks below index the first box. It ends the whole
    // test, so the cases after a failing one don't run.
    ASSERT_EQ(mScope.Boxes().size(), 1u) << test.mName;
    EXPECT_TRUE(Contains(mScope.Boxes()[0], "Scripting Tool Error: '" + bundle + "' contains"))
        << mScope.Boxes()[0];
    EXPECT_TRUE(Contains(mScope.Boxes()[0], test.mBox)) << test.mName << ": " << mScope.Boxes()[0];
  }
}

// File names have to match in case, and both files have to sit directly in the bundle. The last
// case has both files but a manifest that doesn't parse, which leads to a different message.
TEST_F(ScriptingToolTest, BundlesWithoutTheTwoFilesAreNoTools) {
  // The table keeps pointers into this string, so it must stay alive and unchanged until the loop
  // is done.
  const std::string noTool =
      "' does not look like a valid Scripting Tool.\n\nA scripting tool must be a bundle with the "
      "extension .xvmx and at least have two files in it:\n'manifest.xml' and 'main.lua' (!case "
      "sensitive!).\n\nPlease remove this tool or contact the author for assistance...";
  struct TCase {
    const char* mName;
    std::map<std::string, std::string> mFiles;
    const char* mBox;
  } cases[] = {
      {"no main script", {{"manifest.xml", TManifestText().Xml()}}, noTool.c_str()},
      {"capital main script",
       {{"manifest.xml", TManifestText().Xml()}, {"Main.lua", ""}},
       noTool.c_str()},
      {"main script in a sub-folder",
       {{"manifest.xml", TManifestText().Xml()}, {"lib/main.lua", ""}},
       noTool.c_str()},
      {"capital manifest",
       {{"Manifest.xml", TManifestText().Xml()}, {"main.lua", ""}},
       noTool.c_str()},
      {"broken manifest",
       {{"manifest.xml", "<VelmoraPlexaScriptingTool"}, {"main.lua", ""}},
       "' failed to load while parsing the tools 'manifest.xml'.\n\nPlease remove this tool or "
       "contact the author for assistance...\n\nFailed to parse the XML file"},
  };
  for (const TCase& test : cases) {
    const std::string bundle =
        VelmoraTest::WriteBundle(mFolder + test.mName + "/", "com.test.tool", test.mFiles);
    mScope.ClearBoxes();
    const TPtr<TScriptingTool> tool = LoadTool(bundle);
    EXPECT_FALSE(tool->IsLoaded()) << test.mName;
    // No manifest could be read in any of these cases, so the author stays at its fallback text.
    EXPECT_EQ(Utf8(tool->Author()), "Unknown author");
    ASSERT_EQ(mScope.Boxes().size(), 1u) << test.mName;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // It lets the broken manifest case leave out the parser details that follow.
    EXPECT_EQ(mScope.Boxes()[0].rfind("Scripting Tool Error: '" + bundle + test.mBox, 0), 0u)
        << mScope.Boxes()[0];
  }
}

// The scope sets the current version to 3.5. A tool loads when its whole number is the same and
// its fraction isn't higher: "3" and "3.2" pass, "3.6" and "4" are too recent, and "2.9" is too
// old although it is less than one below the current version.
TEST_F(ScriptingToolTest, OnlyToolsOfTheCurrentApiVersionLoad) {
  struct TCase {
    const char* mApiVersion;
    const char* mWrittenFor;  // "" when it loads
  } cases[] = {
      {"3", ""},
      {"3.2", ""},
      {"3.5", ""},
      {"3.6", "a more recent version"},
      {"4", "a more recent version"},
      {"2.9", "an older version"},
  };
  for (const TCase& test : cases) {
    TManifestText manifest;
    manifest.mApiVersion = test.mApiVersion;
    const std::string bundle = VelmoraTest::WriteTool(mFolder + test.mApiVersion + "/", manifest);
    mScope.ClearBoxes();
    const TPtr<TScriptingTool> tool = LoadTool(bundle);
    EXPECT_EQ(tool->IsLoaded(), *test.mWrittenFor == 0) << test.mApiVersion;
    if (*test.mWrittenFor == 0) {
      EXPECT_TRUE(mScope.Boxes().empty());
      continue;
    }
    ASSERT_EQ(mScope.Boxes().size(), 1u);
    // The whole box is compared, so the required version has to appear just as the manifest wrote
    // it: "4" must not turn into "4.0".
    EXPECT_EQ(mScope.Boxes()[0],
              "Scripting Tool Error: '" + bundle + "' was written for " + test.mWrittenFor +
                  " of Velmora Plexa.\n\nCurrent script API version is '3.5' but the tool "
                  "requires API version '" +
                  test.mApiVersion +
                  "'.\n\nPlease remove this tool or contact the author (Ann Author) for "
                  "assistance...");
  }
}

// The folder and the manifest's Id differ only in the case of one letter, which is enough to
// reject the tool.
TEST_F(ScriptingToolTest, TheFolderNameMustBeTheId) {
  TManifestText manifest;
  manifest.mId = "com.x.Tool";
  const std::string bundle = VelmoraTest::WriteBundle(
      mFolder, "com.x.tool", {{"manifest.xml", manifest.Xml()}, {"main.lua", ""}});
  const TPtr<TScriptingTool> tool = LoadTool(bundle);
  EXPECT_FALSE(tool->IsLoaded());
  // The rejected tool goes by its folder's name and not by the Id in its manifest.
  EXPECT_EQ(Utf8(tool->Id()), "com.x.tool");
  ASSERT_EQ(mScope.Boxes().size(), 1u);
  EXPECT_TRUE(Contains(mScope.Boxes()[0],
                       "' contains an invalid manifest. Expected the 'Id' of the tool to match the "
                       "xvmx folder name.\n\nPlease fix the tool 'Id' in the manifest or rename "
                       "the tools folder to 'com.x.Tool.xvmx'.\n\nIn case you are not the author "
                       "of the tool, contact the author (Ann Author) for assistance please..."))
      << mScope.Boxes()[0];
}

TEST_F(ScriptingToolTest, LoadingIsLogged) {
  const std::string bundle = VelmoraTest::WriteTool(mFolder, TManifestText());
  // The returned pointer is dropped at once, so the tool is already unloaded when the log is read.
  // The text comes from the log file itself, which means the line has to be written out by then.
  LoadTool(bundle);
  ASSERT_NE(TLog::Instance(), nullptr);
  const std::string log = VelmoraTest::ReadFileText(Utf8(TLog::Instance()->FileName()));
  EXPECT_TRUE(Contains(log, "ScriptingTools: Initializing Scripting Tool: '" + bundle + "'..."));
}

// The script's top level may create globals, as it does with known and SetLater, but a function
// that runs later may not. Calling SetLater therefore fails at its assignment to later.
TEST_F(ScriptingToolTest, TheMainScriptRunsStrictlyInAnEngineOfItsOwn) {
  const std::string bundle = VelmoraTest::WriteTool(
      mFolder, TManifestText(), "known = 1\nfunction SetLater() later = 2 end\nprint(known)\n");
  const TPtr<TScriptingTool> tool = LoadTool(bundle);
  ASSERT_TRUE(tool->IsLoaded());
  EXPECT_EQ(gToolOutput, std::vector<std::string>{"1\n"});
  TScriptingEngine* engine = tool->LuaTool()->Engine();
  EXPECT_EQ(Utf8(engine->Author()), "Ann Author");
  EXPECT_EQ(Utf8(engine->ScriptPath()), bundle + "main.lua");
  TString output;
  TString error;
  EXPECT_FALSE(engine->ProtectedCall(Text("SetLater()"), output, error));
  EXPECT_TRUE(Contains(Utf8(error), "assign to undeclared variable 'later'")) << Utf8(error);
  // The script doesn't set _AUTO_RELOAD_DEBUG, and without it auto-reload stays off.
  EXPECT_FALSE(tool->LuaTool()->IsAutoReloadEnabled());
}

// Loads the same bundle twice. The script parses but fails when run, because it indexes a nil
// local. Without an error listener the failure ends in a box, and with one it goes to the listener
// and no box appears.
TEST_F(ScriptingToolTest, AFailingMainScriptIsShownOnlyWithoutErrorListeners) {
  const std::string bundle =
      VelmoraTest::WriteTool(mFolder, TManifestText(), "local x = nil\nx.field = 1\n");
  TPtr<TScriptingTool> tool = LoadTool(bundle);
  EXPECT_FALSE(tool->IsLoaded());
  ASSERT_EQ(mScope.Boxes().size(), 1u);
  EXPECT_EQ(mScope.Boxes()[0].rfind("Scripting Tool Error: '" + bundle +
                                        "' failed to load.\n\nPlease remove this tool or contact "
                                        "the author (Ann Author) for assistance...\n\n",
                                    0),
            0u)
      << mScope.Boxes()[0];
  EXPECT_TRUE(Contains(mScope.Boxes()[0], "attempt to index local 'x'"));
  mScope.ClearBoxes();
  AddScriptingEngineErrorListener(&RecordToolError, nullptr);
  tool = LoadTool(bundle);
  EXPECT_FALSE(tool->IsLoaded());
  EXPECT_TRUE(mScope.Boxes().empty());
  // The listener was added after the first load, so the single entry belongs to the second.
  ASSERT_EQ(gToolErrors.size(), 1u);
  EXPECT_TRUE(Contains(gToolErrors[0], "attempt to index local 'x'"));
}

// The document query callback takes no arguments, so it finds the tool through this pointer. The
// test must set it before Load, since the callback uses it without a null check.
TScriptingTool* gToolUnderTest = nullptr;
int gNewDocumentNotices = 0;

class TNewDocumentObserver : public TObserver {
 public:
  TNewDocumentObserver() : TObserver(kThreadRoleGui) {}
  void Changed(TObservable*, TNotificationKind kind) {
    // Counts one kind of notification only, so that a bang which is also announced before the
    // change would still count once.
    if (kind == kNotifyAfterChange) {
      ++gNewDocumentNotices;
    }
  }
};

TNewDocumentObserver* gNewDocumentObserver = nullptr;

// Joins the tool's new-document bang when the tool first asks for the
// document, which it does right before it would fire.
void ObserveNewDocuments() {
  TLuaScriptingTool* luaTool = gToolUnderTest->LuaTool();
  // The document may be asked for before there is a Lua tool, and it may be asked for again later.
  // The second check keeps the observer from joining twice and being counted double.
  if (luaTool && !luaTool->AppNewDocumentObservable().HasObservers()) {
    luaTool->AppNewDocumentObservable().AddObserver(gNewDocumentObserver,
                                                    &TNewDocumentObserver::Changed);
  }
}

// Loads one tool without a document and one with a document. The observer must hear nothing in the
// first case and exactly one bang in the second.
TEST_F(ScriptingToolTest, AToolLoadedWithADocumentHearsOfIt) {
  const std::string bundle = VelmoraTest::WriteTool(mFolder, TManifestText());
  const TPtr<TNewDocumentObserver> observer(new TNewDocumentObserver());
  gNewDocumentObserver = observer.Get();
  gNewDocumentNotices = 0;
  const TPtr<TDocumentRoot> document(new TDocumentRoot());
  mScope.SetDocument(nullptr, &ObserveNewDocuments);
  TPtr<TScriptingTool> tool(new TScriptingTool(Text(bundle)));
  gToolUnderTest = tool.Get();
  ASSERT_TRUE(tool->Load());
  EXPECT_EQ(gNewDocumentNotices, 0);
  tool = new TScriptingTool(Text(bundle));
  // The assignment above releases the first tool, so the global has to move to the new one before
  // Load runs the callback again.
  gToolUnderTest = tool.Get();
  mScope.SetDocument(document.Get(), &ObserveNewDocuments);
  ASSERT_TRUE(tool->Load());
  EXPECT_EQ(gNewDocumentNotices, 1);
  tool->LuaTool()->AppNewDocumentObservable().RemoveObserverObject(observer.Get());
  // The default argument clears the callback along with the document, so a query made while the
  // tool is destroyed can't reach into it through ObserveNewDocuments.
  mScope.SetDocument(nullptr);
}

// A weak pointer turns null when the tool dies but doesn't keep it alive. A strong one would hold
// the old tool through the reload and spoil the check.
TWeakPtr<TLuaScriptingTool> gOldTool;
std::vector<bool> gOldToolAlive;
// Takes one sample for each piece of script output, which dates the old tool's end against what
// the new script prints.
void NoteOldToolAlive(void*, const TString&) { gOldToolAlive.push_back(!gOldTool.IsNull()); }

TEST_F(ScriptingToolTest, AReloadRunsTheNewScriptBesideTheOldTool) {
  gOldToolAlive.clear();
  const std::string bundle = VelmoraTest::WriteTool(mFolder, TManifestText(), "print('one')\n");
  const TPtr<TScriptingTool> tool = LoadTool(bundle);
  ASSERT_TRUE(tool->IsLoaded());
  gOldTool = tool->LuaTool();
  // Added after the first load, so "one" leaves no sample. The reload gives two: true while the
  // new main script prints "two", and false when its notifier prints "notified", since the old
  // tool is released in between.
  AddScriptingEngineOutputListener(&NoteOldToolAlive, nullptr);
  VelmoraTest::WriteFileText(
      bundle + "main.lua", "print('two')\n_AUTO_RELOAD_DEBUG = function() print('notified') end\n");
  tool->Reload();
  EXPECT_TRUE(tool->IsLoaded());
  RemoveScriptingEngineOutputListener(&NoteOldToolAlive, nullptr);
  EXPECT_TRUE(gOldTool.IsNull());
  EXPECT_EQ(gToolOutput, (std::vector<std::string>{"one\n", "two\n", "notified\n"}));
  // The old tool lived while the new script printed.
  EXPECT_EQ(gOldToolAlive, (std::vector<bool>{true, false}));
  EXPECT_TRUE(tool->LuaTool()->IsAutoReloadEnabled());
  // A broken script keeps the running tool.
  TLuaScriptingTool* running = tool->LuaTool();
  VelmoraTest::WriteFileText(bundle + "main.lua", "this is no Lua\n");
  tool->Reload();
  // The same address shows that the failed reload didn't replace the tool. Its auto-reload stays
  // on as well, so a corrected script can still be picked up.
  EXPECT_EQ(tool->LuaTool(), running);
  EXPECT_EQ(mScope.Boxes().size(), 1u);
  EXPECT_TRUE(running->IsAutoReloadEnabled());
}

// The notifier is a function that raises an error. The tool stays loaded all the same, but its
// auto-reload is switched off.
TEST_F(ScriptingToolTest, AFailingReloadNotifierIsSwitchedOff) {
  const std::string bundle = VelmoraTest::WriteTool(
      mFolder, TManifestText(), "_AUTO_RELOAD_DEBUG = function() error('not today') end\n");
  const TPtr<TScriptingTool> tool = LoadTool(bundle);
  tool->Reload();
  ASSERT_TRUE(tool->IsLoaded());
  EXPECT_FALSE(tool->LuaTool()->IsAutoReloadEnabled());
  // Boxes aren't cleared between the load and the reload, so this one is the total for both.
  ASSERT_EQ(mScope.Boxes().size(), 1u);
  EXPECT_EQ(mScope.Boxes()[0].rfind("Scripting Tool Error: '" + bundle +
                                        "' failed while executing the auto reload debug "
                                        "notifier: ",
                                    0),
            0u);
  EXPECT_TRUE(Contains(mScope.Boxes()[0], "not today"));
}

// Only growth directly in the bundle's folder or a newer main script asks for a reload. A removed
// file, a change in a sub-folder or a script without auto-reload doesn't.
TEST_F(ScriptingToolTest, AChangedBundleAsksForAReload) {
  // A fixed time in the past. A freshly written main.lua would carry the present time, and the
  // later stamp of 1700000100 would then be older instead of 100 seconds newer.
  const int64_t loadTime = 1700000000;
  struct TCase {
    const char* mName;
    bool mAutoReload;
    void (*mChange)(const std::string& bundle);
    bool mReload;
  } cases[] = {
      {"unchanged", true, [](const std::string&) {}, false},
      {"grown", true,
       [](const std::string& bundle) { VelmoraTest::WriteFileText(bundle + "more.lua", "x"); },
       true},
      {"newer main script", true,
       [](const std::string& bundle) { VelmoraTest::SetFileTime(bundle + "main.lua", 1700000100); },
       true},
      {"shrunk", true,
       [](const std::string& bundle) { std::filesystem::remove(bundle + "extra.lua"); }, false},
      {"grown in a sub-folder", true,
       [](const std::string& bundle) {
         // WriteBundle adds its extension, so the file lands in "lib.xvmx/more.lua" inside the
         // bundle. Any sub-folder will do for this case.
         VelmoraTest::WriteBundle(bundle, "lib", {{"more.lua", "x"}});
       },
       false},
      {"no auto-reload", false,
       [](const std::string& bundle) { VelmoraTest::WriteFileText(bundle + "more.lua", "x"); },
       false},
  };
  for (const TCase& test : cases) {
    // The value true is enough to switch auto-reload on; a function is needed only when the script
    // wants to be notified.
    const std::string bundle = VelmoraTest::WriteBundle(
        mFolder + test.mName + "/", "com.test.tool",
        {{"manifest.xml", TManifestText().Xml()},
         {"main.lua", test.mAutoReload ? "_AUTO_RELOAD_DEBUG = true\n" : ""},
         {"extra.lua", "-- helpers\n"}});
    // The time has to be set before the load, because the tool measures later changes against what
    // it found then.
    VelmoraTest::SetFileTime(bundle + "main.lua", loadTime);
    const TPtr<TScriptingTool> tool = LoadTool(bundle);
    ASSERT_TRUE(tool->IsLoaded());
    test.mChange(bundle);
    // Cleared after the load, so that requests posted by loading don't mix with those of the
    // check.
    mScope.ClearRequests();
    // The tool doesn't reload itself here. It asks the host to do so and passes the path of its
    // main script.
    tool->ReloadIfChanged();
    const std::vector<std::string> expected =
        test.mReload ? std::vector<std::string>{"reload:" + bundle + "main.lua"}
                     : std::vector<std::string>{};
    EXPECT_EQ(mScope.Requests(), expected) << test.mName;
  }
}

// Preferences as a script's document would hold them.
class TToolPrefs : public TLuaDocumentNodeImpl {
 public:
  TToolPrefs() {
    VELMORA_ADD_MEMBER(mCount, kMemberWritten);
    UpdateElementName();
    SetRootElementName(Text("ToolPrefs"));
  }
  // The starting value 1 differs from the 7, 9 and 11 used below, so an object that was never
  // loaded can be told apart.
  TObservableBaseType<int> mCount{1};
};

// A bundle outside the user's tools folder keeps its preferences in a folder of the same name
// inside it, while a bundle anywhere below that folder keeps them beside its own files.
TEST_F(ScriptingToolTest, PreferencesLoadWhenSetAndSaveAtReloadAndUnload) {
  TDirectory user = TDirectory::UserPreferences();
  TDirectory inside(user);
  inside.Descend(Text("Scripts")).Descend(Text("Tools"));
  struct TCase {
    std::string mBundleFolder;
    std::string mPreferences;
  } cases[] = {
      {mFolder, Utf8(inside.Path()) + "com.test.tool.xvmx/preferences.xml"},
      {Utf8(inside.Path()) + "Mine/",
       Utf8(inside.Path()) + "Mine/com.test.tool.xvmx/preferences.xml"},
  };
  for (const TCase& test : cases) {
    // Preferences left by an earlier run would otherwise be there already, and the check that
    // loading creates the folder would prove nothing.
    std::filesystem::remove_all(Utf8(inside.Path()) + "com.test.tool.xvmx");
    const std::string bundle = VelmoraTest::WriteTool(test.mBundleFolder, TManifestText());
    TPtr<TScriptingTool> tool = LoadTool(bundle);
    ASSERT_TRUE(tool->IsLoaded());
    EXPECT_EQ(Utf8(tool->LuaTool()->PreferencesFilePath()), test.mPreferences);
    // The folders are made on the way.
    EXPECT_TRUE(
        std::filesystem::is_directory(std::filesystem::path(test.mPreferences).parent_path()));
    // The file is written after the tool has loaded, so the 7 found below can only have been read
    // by SetPreferences.
    TToolPrefs stored;
    stored.mCount.SetValue(7);
    stored.SaveToFile(Text(test.mPreferences));
    const TPtr<TToolPrefs> prefs(new TToolPrefs());
    tool->LuaTool()->SetPreferences(prefs.Get());
    EXPECT_EQ(prefs->mCount.Value(), 7);
    prefs->mCount.SetValue(9);
    // The reload saves the old tool's preferences, so the 9 that existed only in memory must now
    // be in the file.
    tool->Reload();
    TToolPrefs reread;
    reread.LoadFromFile(Text(test.mPreferences));
    EXPECT_EQ(reread.mCount.Value(), 9);
    // The reloaded script has no preferences of its own yet.
    EXPECT_EQ(tool->LuaTool()->Preferences(), nullptr);
    // Setting the object again reads the 9 back from the file, so the 11 has to be assigned after
    // this call and not before.
    tool->LuaTool()->SetPreferences(prefs.Get());
    prefs->mCount.SetValue(11);
    // Releases the last pointer to the tool. Its unloading writes the 11.
    tool = nullptr;
    reread.LoadFromFile(Text(test.mPreferences));
    EXPECT_EQ(reread.mCount.Value(), 11);
  }
  EXPECT_TRUE(mScope.Boxes().empty());
}

// Neither unreadable nor unwritable preferences may show a box. The value stays at its starting 1
// after the truncated XML.
TEST_F(ScriptingToolTest, BrokenPreferencesAreIgnored) {
  const std::string bundle = VelmoraTest::WriteTool(mFolder, TManifestText());
  const TPtr<TScriptingTool> tool = LoadTool(bundle);
  const std::string path = Utf8(tool->LuaTool()->PreferencesFilePath());
  VelmoraTest::WriteFileText(path, "<ToolPrefs><Count>");
  const TPtr<TToolPrefs> prefs(new TToolPrefs());
  tool->LuaTool()->SetPreferences(prefs.Get());
  EXPECT_EQ(prefs->mCount.Value(), 1);
  // A preferences path that is a folder can't be written.
  std::filesystem::remove(path);
  // Putting a folder in the file's place makes the write fail whatever rights the user has.
  std::filesystem::create_directories(path);
  tool->LuaTool()->SavePreferences();
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_TRUE(mScope.Boxes().empty());
}

}  // namespace

}  // namespace velmora
