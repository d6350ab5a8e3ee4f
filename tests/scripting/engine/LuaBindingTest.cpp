/*
 * Checks how C++ functions, classes and pointers are bound to Lua. The fixture opens a new state
 * for each test and registers a module with free functions and three classes, one for each way of
 * holding an object: counted, copied and weak. Tests run Lua text through RunLua, which gives an
 * error text that is empty on success, and EvalLua, which gives a value as text. The native point,
 * the tool pointer and the destruction count outlive a single test, so a test sets those it
 * checks.
 */
#include "scripting/engine/LuaBinding.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "foundation/text/Exceptions.h"
#include "scripting/engine/ScriptingTestSupport.h"

namespace velmora {

namespace {

using VelmoraTest::EvalLua;
using VelmoraTest::RunLua;
using VelmoraTest::Text;

// Held counted.
class TBoundCounter : public TReferenceCountable {
 public:
  explicit TBoundCounter(double value = 0) : mValue(value) {}
  double Value() const { return mValue; }
  void SetValue(double value) { mValue = value; }
  TString Name() const { return Text("counter"); }
  double Add(double amount) { return mValue += amount; }
  // Bound under the same Lua name as the numeric Add, so the argument's type picks the overload:
  // 'abc' adds its length, 3.
  double AddText(const TString& amount) { return mValue += amount.Length(); }
  void FailReadable() { throw TReadableException(Text("file is broken")); }
  void FailStandard() { throw std::logic_error("bad things"); }

  static TPtr<TBoundCounter> Make(double value) {
    return TPtr<TBoundCounter>(new TBoundCounter(value));
  }
  // Shared by all counters, so a test must set it to zero before it counts.
  static inline int sDestroyed = 0;
  ~TBoundCounter() override { ++sDestroyed; }

 private:
  double mValue;
};

// Held as a copy Lua owns.
struct TBoundPoint {
  double mX = 0;
  double X() const { return mX; }
  void SetX(double x) { mX = x; }
};

// Held weakly.
class TBoundTool : public TWeakReferenceable {
 public:
  int Answer() const { return 42; }
};

// Never registered.
struct TUnboundThing {
  int mValue = 0;
};

// Stays on the C++ side while scripts get copies, which shows whether a script's write reaches it.
TBoundPoint gNativePoint;
TBoundTool* gTool = nullptr;

double Sum(double a, double b) { return a + b; }
TBoundPoint NativePoint() { return gNativePoint; }
// While gTool is null this gives an empty weak pointer, which Lua sees as nil.
TWeakPtr<TBoundTool> Tool() { return TWeakPtr<TBoundTool>(gTool); }
// Registering this function works; the error comes when a call has to hand its result to Lua.
TUnboundThing Unbound() { return TUnboundThing(); }
bool IsEven(int value) { return value % 2 == 0; }
TString Shout(const TString& text) { return text + Text("!"); }

class LuaBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mpState = luaL_newstate();
    luaL_openlibs(mpState);
    SetLuaMainThread(mpState);
    // The second Add must join the first as an overload, not replace it. The name property gets no
    // setter, which makes it read-only for scripts.
    TLuaModule(mpState, "test")
        .Function("Sum", &Sum)
        .Function("NativePoint", &NativePoint)
        .Function("GetTool", &Tool)
        .Function("Unbound", &Unbound)
        .Function("IsEven", &IsEven)
        .Function("Shout", &Shout)
        .Class(TLuaClass<TBoundCounter>("Counter")
                   .Method("Add", &TBoundCounter::Add)
                   .Method("Add", &TBoundCounter::AddText)
                   .Method("FailReadable", &TBoundCounter::FailReadable)
                   .Method("FailStandard", &TBoundCounter::FailStandard)
                   .Property("value", &TBoundCounter::Value, &TBoundCounter::SetValue)
                   .Property("name", &TBoundCounter::Name)
                   .Function("Make", &TBoundCounter::Make))
        .Class(TLuaClass<TBoundPoint>("Point").Property("x", &TBoundPoint::X, &TBoundPoint::SetX))
        .Class(TLuaClass<TBoundTool>("Tool").Method("Answer", &TBoundTool::Answer));
  }
  // Closing the state finalizes what Lua still holds, so counted objects kept only by Lua end
  // here.
  void TearDown() override { lua_close(mpState); }

  lua_State* mpState = nullptr;
};

TEST_F(LuaBindingTest, ModulesClassesMethodsAndPropertiesWork) {
  ASSERT_EQ(RunLua(mpState, "c = test.Counter.Make(2)"), "");
  // The cases share one counter and depend on their order: it starts at 2, Add(3) makes 5, and
  // Add('abc') makes 8.
  const struct {
    const char* mExpression;
    const char* mExpected;
  } cases[] = {
      {"test.Sum(1, 2.5)", "3.5"},
      {"test.IsEven(4)", "true"},
      {"test.Shout('h\xC3\xA9')", "h\xC3\xA9!"},
      {"c.value", "2"},
      {"c:Add(3)", "5"},
      {"c:Add('abc')", "8"},
      {"c.name", "counter"},
      {"(function() c.value = 10; return c.value end)()", "10"},
      {"test.NativePoint().x", "7"},
      {"c.unknown", "nil"},
  };
  gNativePoint.mX = 7;
  for (const auto& entry : cases) {
    EXPECT_EQ(EvalLua(mpState, entry.mExpression), entry.mExpected) << entry.mExpression;
  }
}

TEST_F(LuaBindingTest, BadUseRaisesClearErrors) {
  ASSERT_EQ(RunLua(mpState, "c = test.Counter.Make(1)"), "");
  // Sum needs exactly two numbers, so one argument, a wrong type and a third argument all fail to
  // match. Calling c.Add with a point as its self must fail the same way.
  const struct {
    const char* mCode;
    const char* mExpected;
  } cases[] = {
      {"test.Sum(1)", "no matching overload found for 'Sum'"},
      {"test.Sum(1, 'x')", "no matching overload found for 'Sum'"},
      {"test.Sum(1, 2, 3)", "no matching overload found for 'Sum'"},
      {"c:Add(true)", "no matching overload found for 'Add'"},
      {"c.Add(test.NativePoint(), 1)", "no matching overload found for 'Add'"},
      {"c.name = 'other'", "property 'name' is read-only"},
      {"test.Unbound()", "Trying to use unregistered class"},
      {"c:FailReadable()", "exception: 'file is broken'"},
      {"c:FailStandard()", "bad things"},
  };
  for (const auto& entry : cases) {
    const std::string message = RunLua(mpState, entry.mCode);
    EXPECT_NE(message.find(entry.mExpected), std::string::npos) << entry.mCode << ": " << message;
    // The error came through the traceback handler, and the state lives on.
    EXPECT_NE(message.find("stack traceback"), std::string::npos) << entry.mCode;
  }
  // No failed call may have changed the counter: it still holds 1, so adding 1 gives 2.
  EXPECT_EQ(EvalLua(mpState, "c:Add(1)"), "2");
}

TEST_F(LuaBindingTest, CountedObjectsLiveWhileLuaHoldsThem) {
  TBoundCounter::sDestroyed = 0;
  TPtr<TBoundCounter> counter(new TBoundCounter(1));
  // Puts the globals table on the stack, so that the setfield below, with the value on top and the
  // table at -2, makes a global.
  lua_pushvalue(mpState, LUA_GLOBALSINDEX);
  PushLuaValue(mpState, counter);
  lua_setfield(mpState, -2, "held");
  lua_pop(mpState, 1);
  // One reference is the local pointer's, the other is Lua's.
  EXPECT_EQ(counter->ReferenceCount(), 2);
  counter.Reset();
  // Lua now has the last reference, and the global still reaches it, so a full collection must not
  // destroy the counter.
  lua_gc(mpState, LUA_GCCOLLECT, 0);
  EXPECT_EQ(TBoundCounter::sDestroyed, 0);
  EXPECT_EQ(EvalLua(mpState, "held:Add(1)"), "2");
  ASSERT_EQ(RunLua(mpState, "held = nil"), "");
  lua_gc(mpState, LUA_GCCOLLECT, 0);
  EXPECT_EQ(TBoundCounter::sDestroyed, 1);
}

TEST_F(LuaBindingTest, CopiesBelongToLua) {
  gNativePoint.mX = 1;
  ASSERT_EQ(RunLua(mpState, "p = test.NativePoint(); p.x = 5"), "");
  EXPECT_EQ(gNativePoint.mX, 1);
  EXPECT_EQ(EvalLua(mpState, "p.x"), "5");
}

TEST_F(LuaBindingTest, DeadWeakObjectsFailEveryUse) {
  auto* tool = new TBoundTool;
  gTool = tool;
  // The variable t stays set after the tool is deleted, so the later call must notice the dead
  // object itself.
  ASSERT_EQ(RunLua(mpState, "t = test.GetTool()"), "");
  EXPECT_EQ(EvalLua(mpState, "t:Answer()"), "42");
  delete tool;
  gTool = nullptr;
  const std::string message = RunLua(mpState, "t:Answer()");
  EXPECT_NE(message.find("trying to access a nil object of type 'class BoundTool'. the object is "
                         "not or no longer available."),
            std::string::npos)
      << message;
  EXPECT_EQ(EvalLua(mpState, "test.GetTool()"), "nil");
}

TEST(LuaScriptTypeNameTest, StripsWrappersAndPrefixes) {
  // Names come with the class keyword or with the namespace. Wrappers are peeled off one after
  // another and the leading T or A is dropped, so an owner pointer to a counted pointer to
  // AAudioDevice ends as AudioDevice. TList is no wrapper: it stays, and its argument is converted
  // as well.
  const struct {
    const char* mNative;
    const char* mScript;
  } cases[] = {
      {"class TWeakPtr<class TLuaScriptingTool>", "class LuaScriptingTool"},
      {"class TScriptingHandle<class TSong>", "class Song"},
      {"class TScriptingViewHandle<class TPatternEditor>", "class PatternEditor"},
      {"class TScriptingAuxHandle<class TTrack>", "class Track"},
      {"class TScriptingAux2Handle<class TTrack>", "class Track"},
      {"class TPtr<class TObservable>", "class Observable"},
      {"class TOwnerPtr<class TPtr<class AAudioDevice> >", "class AudioDevice"},
      {"class TList<class TString>", "class List<class String>"},
      {"velmora::TWeakPtr<velmora::TLuaScriptingTool>", "class LuaScriptingTool"},
      {"velmora::TPtr<velmora::TObservable>", "class Observable"},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(LuaScriptTypeName(entry.mNative), entry.mScript) << entry.mNative;
  }
}

TEST_F(LuaBindingTest, HandlesReleaseTheirReferenceOnce) {
  // The table holds its values weakly, so watch[1] lasts only while something else refers to it.
  // It shows whether a TLuaObject still keeps the table alive.
  ASSERT_EQ(RunLua(mpState, "watch = setmetatable({}, {__mode = 'v'}); watch[1] = {}"), "");
  lua_getglobal(mpState, "watch");
  lua_rawgeti(mpState, -1, 1);
  TLuaObject original(mpState, -1);
  lua_pop(mpState, 2);
  EXPECT_EQ(original.Reference() == TLuaObject::kNoReference, false);
  {
    TLuaObject copy(original);
    EXPECT_NE(copy.Reference(), original.Reference());
    TLuaObject moved(std::move(copy));
    EXPECT_EQ(copy.Reference(), TLuaObject::kNoReference);
    original.Reset();
    // The second Reset must do nothing, as releasing a slot twice could hand it to two later
    // owners.
    original.Reset();
    lua_gc(mpState, LUA_GCCOLLECT, 0);
    EXPECT_EQ(EvalLua(mpState, "type(watch[1])"), "table");
    // Fresh references must not reuse the slot that `moved` still holds.
    ASSERT_EQ(RunLua(mpState, "other = {}"), "");
    lua_getglobal(mpState, "other");
    TLuaObject other(mpState, -1);
    lua_pop(mpState, 1);
    EXPECT_NE(other.Reference(), moved.Reference());
    EXPECT_FALSE(other.RawEquals(moved));
  }
  // With moved out of scope the last strong reference is gone, so this collection clears the weak
  // entry.
  lua_gc(mpState, LUA_GCCOLLECT, 0);
  EXPECT_EQ(EvalLua(mpState, "type(watch[1])"), "nil");
}

TEST_F(LuaBindingTest, FailedCallsLeaveTheTracedMessage) {
  ASSERT_EQ(RunLua(mpState, "function fails() error('went wrong') end"), "");
  lua_getglobal(mpState, "fails");
  TLuaObject function(mpState, -1);
  lua_pop(mpState, 1);
  const int top = lua_gettop(mpState);
  try {
    function.Call();
    FAIL() << "no error";
  } catch (const TLuaCallError& error) {
    EXPECT_EQ(error.State(), mpState);
    // The failed call leaves exactly one value, the message, above the earlier top, and the
    // catcher has to pop it.
    ASSERT_EQ(lua_gettop(mpState), top + 1);
    const std::string message = lua_tostring(mpState, -1);
    EXPECT_NE(message.find("went wrong"), std::string::npos);
    EXPECT_NE(message.find("stack traceback"), std::string::npos);
    lua_pop(mpState, 1);
  }
}

}  // namespace

}  // namespace velmora
