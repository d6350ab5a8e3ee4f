/*
 * Tests the engine that runs Lua text and files: its output, errors, strict globals, library
 * folders, nested calls and watchdog. The fixture installs listeners and a message box hook that
 * write to the shared gRecord, which is cleared before each test. Run returns a script's error
 * text and Output what it printed. Where seconds must pass, a fake clock replaces waiting. Calls
 * made in another role deliver their reports only once ProcessCommands runs, so such tests check
 * the record before and after it.
 */
#include "scripting/engine/ScriptingEngine.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/files/Directory.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SharedLibraries.h"
#include "foundation/text/Exceptions.h"
#include "scripting/engine/LuaBinding.h"
#include "scripting/engine/LuaJitLibrary.h"
#include "scripting/engine/ScriptingTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using VelmoraTest::ProcessCommands;
using VelmoraTest::RunInRole;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// What reached the listeners, and the boxes asked.
struct TScriptingRecord {
  std::vector<std::string> mOutput;
  std::vector<std::string> mErrors;
  std::vector<std::string> mBoxCaptions;
  // The fake clock's value at each box, index for index with mBoxCaptions.
  std::vector<uint64_t> mBoxTimes;
  std::vector<const char*> mAnswers;  // given in turn, then "No"
};
TScriptingRecord gRecord;

// A clock that moves on by 5 ms at every reading.
uint64_t gFakeNow = 0;
// Each reading moves the time, so an endless script passes 10000 ms after about 2000 readings
// without any real wait.
uint64_t FakeClock() { return gFakeNow += 5; }

void RecordOutput(void*, const TString& text) { gRecord.mOutput.push_back(Utf8(text)); }
void RecordError(void*, const TString& text) { gRecord.mErrors.push_back(Utf8(text)); }

// Takes the place of the message box, recording the question and answering by position. The index
// is taken after the push, so the first box reads mAnswers[0]; with two answers given, a third box
// gets "No".
TString AnswerBox(TMessageKind, const TString&, const TString& caption, const TStringList&,
                  const TString&) {
  gRecord.mBoxCaptions.push_back(Utf8(caption));
  gRecord.mBoxTimes.push_back(gFakeNow);
  const size_t index = gRecord.mBoxCaptions.size() - 1;
  return Text(index < gRecord.mAnswers.size() ? gRecord.mAnswers[index] : "No");
}

// Lets a script print the folder it runs in.
TString CurrentFolder() { return TDirectory::Current().Path(); }

class ScriptingEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Commands left by earlier tests run before the record is cleared and the listeners are added,
    // so they cannot show up in this test.
    ProcessCommands();
    gRecord = TScriptingRecord();
    AddScriptingEngineOutputListener(&RecordOutput, nullptr);
    AddScriptingEngineErrorListener(&RecordError, nullptr);
    SetMessageBoxHook(&AnswerBox);
    mEngine = new TScriptingEngine();
    // Only this engine gets the test module; one that a test makes for itself has to register its
    // own.
    TLuaModule(mEngine->LuaState(), "test").Function("CurrentFolder", &CurrentFolder);
  }
  void TearDown() override {
    // The engine is released first, while the hook and the listeners are still in place for
    // anything it may report.
    mEngine.Reset();
    SetMessageBoxHook(nullptr);
    RemoveScriptingEngineOutputListener(&RecordOutput, nullptr);
    RemoveScriptingEngineErrorListener(&RecordError, nullptr);
  }

  // The error text, "" on success.
  std::string Run(const std::string& code) {
    TString output;
    TString error;
    const bool success = mEngine->ProtectedCall(Text(code), output, error);
    // The flag and the text must agree: an empty error on success, some text on failure.
    EXPECT_EQ(success, error.IsEmpty()) << code;
    return Utf8(error);
  }
  std::string Output(const std::string& code) {
    TString output;
    TString error;
    EXPECT_TRUE(mEngine->ProtectedCall(Text(code), output, error)) << Utf8(error);
    return Utf8(output);
  }

  TPtr<TScriptingEngine> mEngine;
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(ScriptingEngineTest, OpensTheClassicLibrariesOnly) {
  EXPECT_EQ(TScriptingEngine::FromLuaState(mEngine->LuaState()), mEngine.Get());
  // These three are LuaJIT's additions to the classic libraries, and type gives nil for a global
  // that is not set.
  EXPECT_EQ(Output("print(type(bit), type(jit), type(ffi))"), "nil\tnil\tnil");
  EXPECT_EQ(Output("print(type(package.loaded), type(table.insert), type(io.open), type(os.time), "
                   "type(string.format), type(math.floor), type(debug.traceback))"),
            "table\tfunction\tfunction\tfunction\tfunction\tfunction\tfunction");
}

TEST_F(ScriptingEngineTest, PrintMakesTheLastOutputAndForwardsIt) {
  // Arguments are joined by tabs. An empty print leaves empty output and forwards nothing, while
  // other output reaches the listener with a newline that LastOutput does not have. A number from
  // __tostring is accepted as text, so 12 prints as "12".
  const struct {
    const char* mCode;
    const char* mOutput;
    bool mForwarded;
  } cases[] = {
      {"print(1, nil, 'x')", "1\tnil\tx", true},
      {"print()", "", false},
      {"print(setmetatable({}, {__tostring = function() return 12 end}))", "12", true},
      {"print('\xC3\xA9t\xC3\xA9')", "\xC3\xA9t\xC3\xA9", true},
  };
  for (const auto& entry : cases) {
    gRecord.mOutput.clear();
    EXPECT_EQ(Output(entry.mCode), entry.mOutput) << entry.mCode;
    EXPECT_EQ(Utf8(mEngine->LastOutput()), entry.mOutput);
    const std::vector<std::string> forwarded =
        entry.mForwarded ? std::vector<std::string>{std::string(entry.mOutput) + "\n"}
                         : std::vector<std::string>{};
    EXPECT_EQ(gRecord.mOutput, forwarded) << entry.mCode;
  }
  // Unlike a number, a table returned by __tostring is refused.
  EXPECT_TRUE(Contains(Run("print(setmetatable({}, {__tostring = function() return {} end}))"),
                       "'tostring' must return a string to 'print'"));
  EXPECT_TRUE(
      Contains(Run("print(1, setmetatable({}, {__tostring = function() error('no text') end}))"),
               "no text"));
}

struct TPrintedThing {
  int Size() const { return 1; }
};
TPrintedThing MakePrintedThing() { return TPrintedThing(); }

TEST_F(ScriptingEngineTest, PrintNamesBoundValuesThatTostringRefuses) {
  TLuaModule(mEngine->LuaState(), "test")
      .Function("MakePrintedThing", &MakePrintedThing)
      .Class(TLuaClass<TPrintedThing>("PrintedThing").Method("Size", &TPrintedThing::Size));
  // The script replaces the global tostring with one that fails. Bound values must still print, as
  // an address with the class name, while a plain string goes through the replacement, as the last
  // check shows.
  const std::string output = Output(
      "thing = test.MakePrintedThing(); tostring = function() error('refused') end; print(thing, "
      "test.PrintedThing)");
  // Searching backwards from position 0 can match only at the start, so this checks the prefix.
  EXPECT_EQ(output.rfind("userdata: 0x", 0), 0u) << output;
  EXPECT_TRUE(Contains(output, " (PrintedThing object)\tuserdata: 0x")) << output;
  // The class itself, unlike an object of it, prints with an address of sixteen zeros.
  EXPECT_TRUE(Contains(output, "\tuserdata: 0x0000000000000000 (PrintedThing class)")) << output;
  EXPECT_TRUE(std::regex_search(
      output, std::regex("^userdata: 0x[0-9A-F]{16} \\(PrintedThing object\\)\t")))
      << output;
  EXPECT_TRUE(Contains(Run("print('plain')"), "refused"));
}

TEST_F(ScriptingEngineTest, ErrorsAreReportedAndLeaveTheEngineUsable) {
  // An error value of nil or a table has no text, so a fixed message takes its place. The last two
  // cases remove debug and error from the globals, and reporting must work without them.
  const struct {
    const char* mCode;
    const char* mExpected;
  } cases[] = {
      {"x = = 1", "unexpected symbol near '='"},
      {"local t = nil; return t.field", "attempt to index local 't'"},
      {"error('plain failure')", "plain failure"},
      {"error()", "Unknown Lua interpreter error occurred!"},
      {"error({})", "Unknown Lua interpreter error occurred!"},
      {"debug = nil; error('without traceback')", "without traceback"},
      {"error = nil; local x = nil; x()", "attempt to call local 'x'"},
  };
  // Comes before the loop, because one of the cases sets debug to nil and the engine is the same
  // throughout.
  EXPECT_TRUE(Contains(Run("local function f() error('deep') end f()"), "stack traceback"));
  for (const auto& entry : cases) {
    gRecord.mErrors.clear();
    const std::string error = Run(entry.mCode);
    EXPECT_TRUE(Contains(error, entry.mExpected)) << entry.mCode << ": " << error;
    EXPECT_EQ(Utf8(mEngine->LastError()), error);
    // The listener gets the text with a newline added, while LastError keeps it without.
    EXPECT_EQ(gRecord.mErrors, std::vector<std::string>{error + "\n"}) << entry.mCode;
    EXPECT_EQ(Output("print('still here')"), "still here") << entry.mCode;
  }
  // Errors are logged under their topic.
  ASSERT_NE(TLog::Instance(), nullptr);
  const std::string log = VelmoraTest::ReadFileText(Utf8(TLog::Instance()->FileName()));
  EXPECT_TRUE(Contains(log, "ScriptingEngine"));
  EXPECT_TRUE(Contains(log, "plain failure"));
}

TEST_F(ScriptingEngineTest, PanicsBecomeReadableExceptions) {
  lua_State* state = mEngine->LuaState();
  // On a thread of its own: with no catch-all above it, an error outside
  // any protected call reaches the panic handler.
  std::string called;
  std::string empty;
  // The thread is joined before its results are read, so the strings and the state are never used
  // by two threads at once.
  std::thread([&] {
    called = VelmoraTest::ThrownText([&] {
      lua_pushnil(state);
      lua_call(state, 0, 0);
    });
    empty = VelmoraTest::ThrownText([&] {
      lua_pushnil(state);
      lua_error(state);
    });
  }).join();
  EXPECT_TRUE(Contains(called, "attempt to call a nil value")) << called;
  // The error value was nil, so there is no message to pass on and the fixed text is used, which
  // LastError must hold too.
  EXPECT_EQ(empty, "An unknown LUA interpreter error occurred!");
  EXPECT_EQ(Utf8(mEngine->LastError()), "An unknown LUA interpreter error occurred!");
  // The unprotected errors may have left values on the Lua stack, so it is emptied before the
  // engine runs again.
  lua_settop(state, 0);
  EXPECT_EQ(Output("print('alive')"), "alive");
}

// Gives null for every request, so creating the Lua state fails at its first allocation.
void* RefusingAllocator(void*, void*, size_t, size_t) { return nullptr; }

TEST(ScriptingEngineCreationTest, ARefusingAllocatorGivesAClearError) {
  EXPECT_EQ(VelmoraTest::ThrownText([] {
              TPtr<TScriptingEngine> engine(new TScriptingEngine({&RefusingAllocator, nullptr}));
            }),
            "Failed to create a new Lua interpreter. Probably you are running out of memory?");
}

// Without LuaJIT no interpreter is made, with the library's name in the
// error; engines made before go on, and with the library back new ones
// are made again.
TEST_F(ScriptingEngineTest, AMissingLuaLibraryIsNamedWhenAnInterpreterIsWanted) {
  {
    const TScopedLibraryRefusal refusal(kLuaJitLibrary);
    EXPECT_EQ(VelmoraTest::ThrownText([] { TPtr<TScriptingEngine> engine(new TScriptingEngine()); }),
              "Scripting is not available: it needs libluajit-5.1.so.2, which could not be loaded: "
              "libluajit-5.1.so.2: cannot open shared object file");
    EXPECT_FALSE(LuaJitIsLoaded());
    EXPECT_EQ(Output("print('still here')"), "still here");
  }
  EXPECT_TRUE(LuaJitIsLoaded());
  mEngine = new TScriptingEngine();
  EXPECT_EQ(Output("print('again')"), "again");
}

TEST_F(ScriptingEngineTest, StrictModeGuardsGlobalsInsideFunctions) {
  mEngine->ApplyStrictMode();
  // Applying strict mode again must not change how it behaves.
  mEngine->ApplyStrictMode();
  // The cases build on each other in one engine. Setting x in the main chunk declares it, so f may
  // read it. The write to y inside g fails and leaves y undeclared, until global('y') allows the
  // same write in g2. With error and debug replaced or removed by the script, the check on w must
  // still raise its message.
  const struct {
    const char* mCode;
    const char* mError;  // "" for none
  } cases[] = {
      {"x = 1", ""},
      {"function f() return x end; assert(f() == 1)", ""},
      {"function g() y = 2 end; g()", "assign to undeclared variable 'y'"},
      {"function h() return z end; h()", "variable 'z' is not declared"},
      {"global('y'); function g2() y = 3 end; g2(); assert(y == 3)", ""},
      {"error = function() end; debug = nil; function g3() w = 1 end; g3()",
       "assign to undeclared variable 'w'"},
      {"return undeclaredInMain", "variable 'undeclaredInMain' is not declared"},
  };
  // Native code may still make globals, with no script running.
  TLuaModule(mEngine->LuaState(), "madeByNativeCode");
  // Reads the global through the C API, which must not raise the undeclared variable error here.
  lua_getglobal(mEngine->LuaState(), "madeByNativeCode");
  EXPECT_TRUE(lua_istable(mEngine->LuaState(), -1));
  lua_pop(mEngine->LuaState(), 1);
  for (const auto& entry : cases) {
    const std::string error = Run(entry.mCode);
    if (*entry.mError) {
      EXPECT_TRUE(Contains(error, entry.mError)) << entry.mCode << ": " << error;
    } else {
      EXPECT_EQ(error, "") << entry.mCode;
    }
  }
}

TEST_F(ScriptingEngineTest, LibraryFoldersFollowTheDefaults) {
  // The defaults are read from a plain state when the test runs, so a search path set in the
  // environment appears on both sides of the comparison.
  lua_State* plain = luaL_newstate();
  luaL_openlibs(plain);
  const std::string defaults = VelmoraTest::EvalLua(plain, "package.path");
  const std::string nativeDefaults = VelmoraTest::EvalLua(plain, "package.cpath");
  lua_close(plain);
  TDirectory user = TDirectory::UserPreferences();
  user.Descend(Text("Scripts")).Descend(Text("Libraries"));
  TDirectory resources = TDirectory::Resources();
  resources.Descend(Text("Scripts")).Descend(Text("Libraries"));
  // The user's folder comes before the resources, and both come after the defaults.
  EXPECT_EQ(Output("print(package.path)"),
            defaults + ";" + Utf8(user.Path()) + "?.lua;" + Utf8(resources.Path()) + "?.lua");
  EXPECT_EQ(Output("print(package.cpath)"),
            nativeDefaults + ";" + Utf8(user.Path()) + "?.so;" + Utf8(resources.Path()) + "?.so");
}

TEST_F(ScriptingEngineTest, LibraryFoldersWithOddNamesAreSearchedInOrder) {
  const std::string root = VelmoraTest::CurrentTestFolder();
  // In package.path a semicolon separates entries and a question mark stands for the module name,
  // so folder names that contain them would be misread if they were simply joined on. The
  // apostrophe tests quoting as well.
  const std::string user = root + "it's; user";
  const std::string resources = root + "res?ources";
  for (const std::string& folder : {user, resources}) {
    TDirectory(Text(folder)).Create(true);
  }
  ASSERT_TRUE(VelmoraTest::WriteFileText(user + "/shared.lua", "return 'user'"));
  ASSERT_TRUE(VelmoraTest::WriteFileText(resources + "/shared.lua", "return 'resources'"));
  ASSERT_TRUE(VelmoraTest::WriteFileText(resources + "/only.lua", "return 'only'"));
  ExtendLuaPackagePaths(mEngine->LuaState(), Text(user), Text(resources));
  // Both folders have shared.lua and the user's wins; only.lua shows that the second folder is
  // still searched.
  EXPECT_EQ(Output("print(require('shared'), require('only'))"), "user\tonly");
  EXPECT_TRUE(Contains(Run("require('missing')"), "module 'missing' not found"));
}

TEST_F(ScriptingEngineTest, ExecuteScriptLoadsTheGivenPathInEveryRole) {
  const std::string folder = VelmoraTest::CurrentTestFolder();
  // The first line starts with # and must be skipped, since it is not Lua.
  ASSERT_TRUE(VelmoraTest::WriteFileText(folder + "job.lua",
                                         "#!/usr/bin/lua\nprint(test.CurrentFolder())"));
  ASSERT_TRUE(VelmoraTest::WriteFileText(folder + "broken.lua", "\nerror('broken here')"));
  ASSERT_TRUE(VelmoraTest::WriteFileText(folder + "silent.lua", "error()"));
  const TString before = TDirectory::Current().Path();
  TString output;
  TString error;
  // GUI calls switch into the script's folder and back.
  EXPECT_TRUE(mEngine->ExecuteScript(Text(folder + "job.lua"), output, error)) << Utf8(error);
  EXPECT_EQ(Utf8(output), folder);
  EXPECT_EQ(TDirectory::Current().Path(), before);
  // Other roles stay where they are, and still run the file of the path.
  RunInRole(kThreadRoleFile, [&] {
    EXPECT_TRUE(mEngine->ExecuteScript(Text(folder + "job.lua"), output, error)) << Utf8(error);
  });
  EXPECT_EQ(output, before);
  EXPECT_FALSE(mEngine->ExecuteScript(Text(folder + "broken.lua"), output, error));
  EXPECT_TRUE(Contains(Utf8(error), "broken.lua:2: broken here")) << Utf8(error);
  EXPECT_FALSE(mEngine->ExecuteScript(Text(folder + "silent.lua"), output, error));
  // The fallback for a script file is worded differently from the one for plain code.
  EXPECT_EQ(Utf8(error), "Unknown Lua interpreter script error occurred!");
  EXPECT_FALSE(mEngine->ExecuteScript(Text(folder + "absent.lua"), output, error));
  EXPECT_TRUE(Contains(Utf8(error), "cannot open")) << Utf8(error);
  // The path is kept from the last call even though that file could not be opened.
  EXPECT_EQ(Utf8(mEngine->ScriptPath()), folder + "absent.lua");
}

// Calls back into the engine from inside a script.
TScriptingEngine* gNestingEngine = nullptr;
// Filled by CallBackIn while the outer script is still running, and read by the test once it has
// ended.
struct TNestedObservation {
  std::string mInnerFolder;
  bool mHookAfterInner = false;
  int mDepthInside = 0;
};
TNestedObservation gNested;
// Runs a second call inside the first, then looks at the engine before the outer script goes on.
// At that point the inner call has ended, so the depth is back at 1 and the outer call's hook must
// still be set.
void CallBackIn() {
  TString output;
  TString error;
  gNestingEngine->ProtectedCall(Text("print(test.CurrentFolder())"), output, error);
  gNested.mInnerFolder = Utf8(output);
  gNested.mHookAfterInner = lua_gethook(gNestingEngine->LuaState()) != nullptr;
  gNested.mDepthInside = gNestingEngine->CallDepth();
}

TEST_F(ScriptingEngineTest, NestedCallsKeepTheOuterFolderAndWatchdog) {
  const std::string folder = VelmoraTest::CurrentTestFolder();
  ASSERT_TRUE(VelmoraTest::WriteFileText(folder + "outer.lua", "test.CallBackIn()"));
  // Uses the module name from SetUp again, which must add to that module, as the inner call still
  // needs CurrentFolder.
  TLuaModule(mEngine->LuaState(), "test").Function("CallBackIn", &CallBackIn);
  gNestingEngine = mEngine.Get();
  gNested = TNestedObservation();
  const TString before = TDirectory::Current().Path();
  TString output;
  TString error;
  EXPECT_TRUE(mEngine->ExecuteScript(Text(folder + "outer.lua"), output, error)) << Utf8(error);
  EXPECT_EQ(gNested.mInnerFolder, folder);
  EXPECT_TRUE(gNested.mHookAfterInner);
  EXPECT_EQ(gNested.mDepthInside, 1);
  EXPECT_EQ(mEngine->CallDepth(), 0);
  // Once the outermost call has ended, no watchdog hook may remain on the state.
  EXPECT_EQ(lua_gethook(mEngine->LuaState()), nullptr);
  EXPECT_EQ(TDirectory::Current().Path(), before);
}

TEST_F(ScriptingEngineTest, TheWatchdogAsksAboutABlockedGuiCall) {
  mEngine->SetClock(&FakeClock);
  // "No" lets the script go on until the next question, and "Yes" ends it.
  gRecord.mAnswers = {"No", "Yes"};
  // The fake time is not reset between tests, so the checks measure from this value.
  const uint64_t start = gFakeNow;
  const std::string error = Run("while true do end");
  EXPECT_TRUE(Contains(error, "Script execution terminated by user.")) << error;
  ASSERT_EQ(gRecord.mBoxCaptions,
            (std::vector<std::string>{"Script not responding", "Script not responding"}));
  // Asked a little after 10 s, and again a little after 10 s from the answer.
  EXPECT_GT(gRecord.mBoxTimes[0] - start, 10000u);
  // The margin of 100 ms allows for about 20 readings of the clock between the limit and the
  // question.
  EXPECT_LT(gRecord.mBoxTimes[0] - start, 10100u);
  EXPECT_GT(gRecord.mBoxTimes[1] - gRecord.mBoxTimes[0], 10000u);
  EXPECT_LT(gRecord.mBoxTimes[1] - gRecord.mBoxTimes[0], 10100u);
  EXPECT_EQ(Output("print('usable')"), "usable");
}

TEST_F(ScriptingEngineTest, SuppressedQuestionsLeaveTheScriptRunning) {
  mEngine->SetClock(&FakeClock);
  // The limit lies beyond three spans of 10 s, so questions would have fallen due well before the
  // call is stopped.
  mEngine->SetCallTimeLimit(35000);
  // The lambda keeps dialogs suppressed for the length of the run only.
  const std::string error = [&] {
    TScopedSuppressDialogs suppressed;
    return Run("while true do end");
  }();
  EXPECT_TRUE(Contains(error, "took longer than 35000 ms")) << error;
  EXPECT_TRUE(gRecord.mBoxCaptions.empty());
}

TEST_F(ScriptingEngineTest, TimeLimitsStopCallsOfOtherRolesUnasked) {
  mEngine->SetClock(&FakeClock);
  // Here too the limit passes the 10 s mark, yet a call in another role must end without a box.
  mEngine->SetCallTimeLimit(25000);
  std::string error;
  RunInRole(kThreadRoleAudio, [&] { error = Run("print('from audio'); while true do end"); });
  EXPECT_TRUE(Contains(error, "Script execution took longer than 25000 ms and was stopped."))
      << error;
  EXPECT_TRUE(gRecord.mBoxCaptions.empty());
  EXPECT_EQ(lua_gethook(mEngine->LuaState()), nullptr);
  // Output and error arrive on the GUI thread as commands.
  EXPECT_TRUE(gRecord.mOutput.empty());
  EXPECT_TRUE(gRecord.mErrors.empty());
  ProcessCommands();
  EXPECT_EQ(gRecord.mOutput, std::vector<std::string>{"from audio\n"});
  EXPECT_EQ(gRecord.mErrors, std::vector<std::string>{error + "\n"});
}

TEST(ScriptingEngineInfoTest, MissingPartsHaveStandInTexts) {
  TString name;
  TString author;
  TString error;
  lua_State* plain = luaL_newstate();
  // A state that no engine owns gives null, but the texts are still filled in.
  EXPECT_EQ(GetScriptingEngineInfo(plain, &name, &author, &error), nullptr);
  EXPECT_EQ(Utf8(name) + "|" + Utf8(author) + "|" + Utf8(error),
            "[Unknown Script]|[Unknown Author]|[Unknown Error]");
  lua_close(plain);
  TPtr<TScriptingEngine> engine(new TScriptingEngine());
  engine->SetAuthor(Text("someone"));
  EXPECT_EQ(GetScriptingEngineInfo(engine->LuaState(), &name, &author, nullptr), engine.Get());
  EXPECT_EQ(Utf8(name) + "|" + Utf8(author), "[Unknown Script]|someone");
}

TEST(ScriptingApiVersionTest, OneTemporaryEngineAnswersMinusOne) {
  // With -2 in the cache the first question makes an engine and keeps its answer. The second is
  // answered from the cache, so the count of engines rises by just one. Another value, such as 7,
  // is returned as it is.
  SetScriptingApiVersionCache(-2);
  const int64_t made = TScriptingEngine::CreatedCount();
  EXPECT_EQ(ScriptingApiVersion(), -1);
  EXPECT_EQ(ScriptingApiVersion(), -1);
  EXPECT_EQ(TScriptingEngine::CreatedCount(), made + 1);
  SetScriptingApiVersionCache(7);
  EXPECT_EQ(ScriptingApiVersion(), 7);
  // The cache outlives the test, so it is put back to the value that makes the next question ask
  // an engine.
  SetScriptingApiVersionCache(-2);
}

}  // namespace

}  // namespace velmora
