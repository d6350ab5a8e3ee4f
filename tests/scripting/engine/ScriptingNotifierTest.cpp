/*
 * Runs Lua code through a TScriptingEngine and checks how notifiers built from Lua values behave:
 * which values are accepted, when two are equal, what a call returns, and how recursion or an
 * error switches one off. The fixture gives each test a new engine and sends message boxes into
 * gNotifierBoxes; tests define Lua globals with Run, fetch them with Global and pass them to
 * FromLuaValue. Further tests cover clients of a destroyed engine, document nodes that leave their
 * results on the Lua stack, and an engine that takes its memory from a reserve.
 */
#include "scripting/engine/ScriptingNotifier.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/system/Messages.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "scripting/engine/LuaBinding.h"
#include "scripting/engine/LuaDocumentNode.h"
#include "scripting/engine/LuaMemoryReserve.h"
#include "scripting/engine/ScriptingEngine.h"
#include "scripting/engine/ScriptingEngineClient.h"
#include "scripting/engine/ScriptingTestSupport.h"
#include "support/RealtimeProbe.h"
#include "support/TestEnvironment.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

std::vector<std::string> gNotifierBoxes;
TString RecordNotifierBox(TMessageKind, const TString& text, const TString& caption,
                          const TStringList&, const TString&) {
  gNotifierBoxes.push_back(Utf8(caption) + ": " + Utf8(text));
  return Text("OK");
}
void IgnoreScriptingError(void*, const TString&) {}

// Not owned. Trigger dereferences it without a check, so a test must set it, and keep the notifier
// alive, before a script calls test.Trigger.
TScriptingNotifier* gTriggered = nullptr;
void Trigger() { gTriggered->Invoke(); }

class ScriptingNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gNotifierBoxes.clear();
    SetMessageBoxHook(&RecordNotifierBox);
    mEngine = new TScriptingEngine();
    // Gives scripts a way back into C++: a notifier function that calls test.Trigger() can invoke
    // its own notifier again.
    TLuaModule(mEngine->LuaState(), "test").Function("Trigger", &Trigger);
  }
  void TearDown() override {
    // The engine goes first, so a box shown while it shuts down would still reach the recorder.
    mEngine.Reset();
    SetMessageBoxHook(nullptr);
  }

  void Run(const std::string& code) {
    TString output;
    TString error;
    // A fatal assertion leaves just this helper, so after a failed chunk the test goes on and
    // later expectations may fail as well.
    ASSERT_TRUE(mEngine->ProtectedCall(Text(code), output, error)) << Utf8(error);
  }
  TLuaObject Global(const char* name) {
    lua_State* state = mEngine->LuaState();
    lua_getglobal(state, name);
    // The object is made from the stack slot before the pop takes the value away. An undefined
    // global arrives as nil.
    TLuaObject value(state, -1);
    lua_pop(state, 1);
    return value;
  }

  TPtr<TScriptingEngine> mEngine;
};

TEST_F(ScriptingNotifierTest, FunctionsAndObjectMethodsInEitherOrder) {
  // f appends the name of its first argument, or 'none' if it got no argument. plain passes
  // nothing while both table orders pass object, which gives none,o,o.
  Run("calls = {}; object = {name = 'o'}; function f(self) calls[#calls + 1] = self and self.name "
      "or 'none' end;"
      "plain = f; pair = {object, f}; swapped = {f, object}");
  TPtr<TScriptingNotifier> plain = TScriptingNotifier::FromLuaValue(Global("plain"));
  TPtr<TScriptingNotifier> pair = TScriptingNotifier::FromLuaValue(Global("pair"));
  TPtr<TScriptingNotifier> swapped = TScriptingNotifier::FromLuaValue(Global("swapped"));
  EXPECT_TRUE(pair->Equals(*swapped));
  EXPECT_FALSE(pair->Equals(*plain));
  EXPECT_EQ(plain->Engine(), mEngine.Get());
  plain->Invoke();
  pair->Invoke();
  swapped->Invoke();
  EXPECT_EQ(VelmoraTest::EvalLua(mEngine->LuaState(), "table.concat(calls, ',')"), "none,o,o");

  // The same function in another interpreter is another notifier.
  TPtr<TScriptingEngine> other(new TScriptingEngine());
  TString output;
  TString error;
  ASSERT_TRUE(other->ProtectedCall(Text("function f() end"), output, error));
  lua_getglobal(other->LuaState(), "f");
  TLuaObject foreign(other->LuaState(), -1);
  lua_pop(other->LuaState(), 1);
  EXPECT_FALSE(TScriptingNotifier::FromLuaValue(foreign)->Equals(*plain));
}

TEST_F(ScriptingNotifierTest, BadValuesAreRefused) {
  // The element types decide which message appears: {t, 1} has an object but no function, {f, 3}
  // has a function but 3 is no object, and in {f} the second element is nil, which is no object
  // either.
  Run("function f() end; t = {}; noFunction = {t, 1}; noObject = {f, 3}; onlyFunction = {f}; "
      "number = 5");
  const struct {
    const char* mGlobal;
    const char* mError;
  } cases[] = {
      {"noFunction", "The given notifier method argument is not a function."},
      {"noObject", "The given notifier method object is not a table or class object."},
      {"onlyFunction", "The given notifier method object is not a table or class object."},
      {"number", "The given notifier argument is not a function or object/function table."},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(VelmoraTest::ThrownText<std::logic_error>([&] {
                // The text of a std::logic_error is carried over into a TReadableException; an
                // exception of another type passes this catch unchanged.
                try {
                  TScriptingNotifier::FromLuaValue(Global(entry.mGlobal));
                } catch (const std::logic_error& error) {
                  throw TReadableException(Text(error.what()));
                }
              }),
              entry.mError)
        << entry.mGlobal;
  }
}

TEST_F(ScriptingNotifierTest, FeedbackLoopsStopAtTheThirdNesting) {
  Run("runs = 0; function f() runs = runs + 1; test.Trigger() end");
  TPtr<TScriptingNotifier> notifier = TScriptingNotifier::FromLuaValue(Global("f"));
  gTriggered = notifier.Get();
  notifier->Invoke();
  // The first call sets runs to 1 and triggers the second, which sets it to 2 and triggers the
  // third. That one is refused before f runs, so runs stays 2.
  EXPECT_EQ(VelmoraTest::EvalLua(mEngine->LuaState(), "runs"), "2");
  EXPECT_FALSE(notifier->IsEnabled());
  EXPECT_TRUE(mEngine->LastError().IsEmpty() == false);
  EXPECT_NE(Utf8(mEngine->LastError())
                .find("notifier feedback loop detected. do not change values you are "
                      "listening to within your notifiers."),
            std::string::npos);
  EXPECT_EQ(mEngine->CallDepth(), 0);
}

TEST_F(ScriptingNotifierTest, AFailingNotifierIsDisabledAndShown) {
  Run("runs = 0; function f() runs = runs + 1; error('listener broke') end");
  TPtr<TScriptingNotifier> notifier = TScriptingNotifier::FromLuaValue(Global("f"));
  // The Lua error doesn't come out as a C++ exception; the caller gets an invalid object.
  EXPECT_FALSE(notifier->Invoke().IsValid());
  EXPECT_FALSE(notifier->IsEnabled());
  ASSERT_EQ(gNotifierBoxes.size(), 1u);
  // rfind with position 0 can match just at the start, so a result of 0 means that the box begins
  // with this text.
  EXPECT_EQ(gNotifierBoxes[0].rfind(
                "Scripting Tool Error: '[Unknown Script]' failed in one of its notifiers.\n"
                "The notifier will be disabled to prevent further errors.\n\n"
                "Please contact the author ([Unknown Author]) for assistance...\n\n",
                0),
            0u)
      << gNotifierBoxes[0];
  EXPECT_NE(gNotifierBoxes[0].find("listener broke"), std::string::npos);
  // Disabled for good: the function doesn't run again.
  notifier->Invoke();
  EXPECT_EQ(VelmoraTest::EvalLua(mEngine->LuaState(), "runs"), "1");

  // With an error listener the listener hears of it and no box shows.
  AddScriptingEngineErrorListener(&IgnoreScriptingError, nullptr);
  // A new notifier is needed: the first one is disabled, so calling it would show no box with or
  // without a listener.
  TScriptingNotifier::FromLuaValue(Global("f"))->Invoke();
  RemoveScriptingEngineErrorListener(&IgnoreScriptingError, nullptr);
  EXPECT_EQ(gNotifierBoxes.size(), 1u);
}

TEST_F(ScriptingNotifierTest, NotifiersReturnTheFirstResult) {
  Run("function f() return 'first', 'second' end");
  const TLuaObject result = TScriptingNotifier::FromLuaValue(Global("f"))->Invoke();
  result.Push();
  EXPECT_STREQ(lua_tostring(mEngine->LuaState(), -1), "first");
  lua_pop(mEngine->LuaState(), 1);
}

// Holds a reference; the first may destroy a second client when released.
class TTestClient : public TScriptingEngineClient {
 public:
  explicit TTestClient(lua_State* state) : TScriptingEngineClient(state) {
    lua_newtable(state);
    mReference = TLuaObject(state, -1);
    lua_pop(state, 1);
  }
  void ReleaseScriptReferences() override {
    ++mReleases;
    mReference.Reset();
    // Destroys another client while the engine is still releasing its clients. Clearing the
    // pointer keeps a second release from deleting it twice.
    delete mpVictim;
    mpVictim = nullptr;
  }
  TLuaObject mReference;
  TTestClient* mpVictim = nullptr;
  int mReleases = 0;
};

TEST(ScriptingEngineClientTest, DestroyingAnEngineReleasesItsClients) {
  TPtr<TScriptingEngine> engine(new TScriptingEngine());
  TPtr<TScriptingEngine> other(new TScriptingEngine());
  TTestClient first(engine->LuaState());
  // On the heap because first deletes it during the release; it must not be touched after the
  // engine is reset.
  auto* second = new TTestClient(engine->LuaState());
  TTestClient third(engine->LuaState());
  TTestClient stranger(other->LuaState());
  TTestClient detached(nullptr);
  first.mpVictim = second;
  EXPECT_EQ(first.Engine(), engine.Get());
  EXPECT_EQ(first.LuaState(), engine->LuaState());
  EXPECT_EQ(detached.Engine(), nullptr);
  engine.Reset();
  // third was created after the deleted client and still has to be released exactly once. These
  // clients outlive the engine, so their engine and state must read null.
  for (const TTestClient* client : {&first, &third}) {
    EXPECT_EQ(client->mReleases, 1);
    EXPECT_EQ(client->Engine(), nullptr);
    EXPECT_EQ(client->LuaState(), nullptr);
  }
  EXPECT_EQ(stranger.mReleases, 0);
  EXPECT_EQ(stranger.Engine(), other.Get());
}

// A node that scripts could save, with a type name or without.
class TTestScriptNode : public TLuaDocumentNodeImpl {
 public:
  explicit TTestScriptNode(bool typed) {
    if (typed) {
      SetRootElementName(Text("ScriptThing"));
    }
  }
};

TEST(LuaDocumentNodeTest, TypedNodesSaveAndLoadWithResultsOnTheStack) {
  lua_State* state = luaL_newstate();
  const std::string folder = VelmoraTest::CurrentTestFolder();
  TPtr<TTestScriptNode> node(new TTestScriptNode(true));
  // Reads one pair of results, the success flag below and the error text or nil on top, and pops
  // both. It has to run once after each save or load, or the stack would not be empty at the final
  // check.
  auto results = [&] {
    std::string text = lua_toboolean(state, -2) ? "true" : "false";
    text += lua_isnil(state, -1) ? std::string(" nil") : std::string(" ") + lua_tostring(state, -1);
    lua_pop(state, 2);
    return text;
  };
  EXPECT_EQ(node->SaveAs(Text(folder + "thing.xml"), state), 2);
  EXPECT_EQ(results(), "true nil");
  EXPECT_EQ(node->LoadFrom(Text(folder + "thing.xml"), state), 2);
  EXPECT_EQ(results(), "true nil");
  node->LoadFrom(Text(folder + "absent.xml"), state);
  EXPECT_EQ(results(), "false The XML file '" + folder + "absent.xml' does not exist!");

  TPtr<TTestScriptNode> untyped(new TTestScriptNode(false));
  try {
    untyped->SaveAs(Text(folder + "other.xml"), state);
    FAIL() << "saved an untyped node";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(),
                 "can not load/save a document node which have no type name set. please either use "
                 "'Document.create(\"TypeName\"){}' to create typed nodes, or inherit from "
                 "Document.DocumentNode.");
  }
  // Zero also shows that the refused save left nothing on the stack when it threw.
  EXPECT_EQ(lua_gettop(state), 0);
  lua_close(state);
}

TEST(LuaMemoryReserveTest, AudioCallsTakeNothingFromTheHeap) {
  // 4 << 20 is 4,194,304 bytes. The reserve is declared before the engine, so it is destroyed
  // after the engine that allocates from it.
  TLuaMemoryReserve reserve(4 << 20);
  TPtr<TScriptingEngine> engine(new TScriptingEngine(reserve.Allocator()));
  lua_State* state = engine->LuaState();
  TString output;
  TString error;
  ASSERT_TRUE(engine->ProtectedCall(
      Text("function step(x) local t = {x, x * 2, tostring(x)} return t[1] + t[2] end\n"
           "function grow() local t = {} for i = 1, 1e8 do t[i] = {i} end end"),
      output, error))
      << Utf8(error);
  const size_t inUse = reserve.BytesInUse();
  EXPECT_GT(inUse, 0u);
  auto call = [&](const char* function) {
    TScriptingEngineCallScope scope(engine.Get());
    lua_getglobal(state, function);
    lua_pushnumber(state, 3);
    const int status = lua_pcall(state, 1, 1, 0);
    // Drops the result or the error message, whichever the call left, so the next call starts with
    // an empty stack.
    lua_settop(state, 0);
    return status;
  };
  int stepStatus = -1;
  int growStatus = -1;
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(VelmoraTest::InstanceIndex());
    TScopedThreadRole role(kThreadRoleAudio);
    // A call outside the measured section, so that one-time work of a first call is not counted.
    call("step");
    probe.Begin();
    stepStatus = call("step");
    // grow keeps adding tables to t until the reserve is used up and the call ends with
    // LUA_ERRMEM. No heap allocation may be counted even on this path.
    growStatus = call("grow");
    probe.End();
  });
  EXPECT_EQ(stepStatus, 0);
  EXPECT_EQ(growStatus, LUA_ERRMEM);
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  // The engine lives on once the garbage is gone.
  lua_gc(state, LUA_GCCOLLECT, 0);
  // step(2) builds {2, 4, '2'} and adds the first two, which gives 6.
  EXPECT_TRUE(engine->ProtectedCall(Text("print(step(2))"), output, error)) << Utf8(error);
  EXPECT_EQ(Utf8(output), "6");
}

}  // namespace

}  // namespace velmora
