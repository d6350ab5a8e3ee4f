/*
 * Exercises a tool bundle from both sides: Lua chunks add and remove menu entries, key bindings,
 * MIDI mappings, import hooks and timers, and C++ then reads the resulting records and invokes
 * them. The base fixture writes and loads a bundle, its Run and Eval execute chunks in the tool's
 * interpreter, and mScope collects message boxes and rebuild requests. Later tests put the tool on
 * a clock held in a global and feed it idle and application events. Some keep a record while
 * dropping the tool, to check that calls on it then do nothing.
 */
#include "scripting/tools/LuaScriptingTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "document/undo/ActionRecord.h"
#include "foundation/application/ApplicationEvents.h"
#include "foundation/text/Exceptions.h"
#include "scripting/engine/MidiActionMessage.h"
#include "scripting/engine/ScriptingEngine.h"
#include "scripting/engine/ScriptingTestSupport.h"
#include "scripting/tools/ScriptingTool.h"
#include "scripting/tools/ToolTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::TManifestText;
using VelmoraTest::Utf8;

// Every chunk starts with the tool at hand.
const std::string kPrelude = "local T = _G['velmora plexa'].tool() ";

// Starts each test with a tool whose main script is empty. Chunks run one by one in the same
// interpreter, so what one sets as a global, such as a counter or a function, is there for the
// next, while a local ends with its chunk.
class LuaScriptingToolTest : public ::testing::Test {
 protected:
  void SetUp() override { Load(""); }

  void Load(const std::string& mainScript) {
    // Lets go of the previous tool before its bundle in the same folder is overwritten.
    mTool = nullptr;
    const std::string bundle =
        VelmoraTest::WriteTool(VelmoraTest::CurrentTestFolder(), TManifestText(), mainScript);
    mTool = new TScriptingTool(Text(bundle));
    // On failure the first recorded box explains why. The fatal assertion leaves this helper, but
    // a test that called it goes on.
    ASSERT_TRUE(mTool->Load()) << (mScope.Boxes().empty() ? "" : mScope.Boxes()[0]);
    mScope.ClearRequests();
  }
  // Looks the Lua tool up on each call, because a load or reload can replace it; a reference kept
  // across either may dangle.
  TLuaScriptingTool& Lua() const { return *mTool->LuaTool(); }
  lua_State* State() const { return Lua().Engine()->LuaState(); }

  // "" on success, else the error's first line.
  std::string Run(const std::string& code) const {
    const std::string message = VelmoraTest::RunLua(State(), kPrelude + code);
    // Without a line break find gives npos, and substr then returns the whole message.
    return message.substr(0, message.find('\n'));
  }
  // The prelude is a statement and EvalLua takes an expression, so both are wrapped in a function
  // that is called at once. A failure comes back as text starting with 'error: '.
  std::string Eval(const std::string& expression) const {
    return VelmoraTest::EvalLua(State(),
                                "(function() " + kPrelude + " return " + expression + " end)()");
  }

  struct TCallCase {
    const char* mCode;
    const char* mError;  // "" for success
  };
  // Runs the chunks in order, each with its expected error.
  void Expect(const std::vector<TCallCase>& cases) const {
    // Rows may need what an earlier row added or removed, so the order of a table matters.
    for (const TCallCase& call : cases) {
      const std::string error = Run(call.mCode);
      if (*call.mError == 0) {
        EXPECT_EQ(error, "") << call.mCode;
      } else {
        // A part of the message is enough, which lets repeated rows give just a few words of it.
        EXPECT_NE(error.find(call.mError), std::string::npos) << call.mCode << ": " << error;
      }
    }
  }

  // Declared before mTool and so destroyed after it, which keeps the scope available while the
  // tool goes away.
  VelmoraTest::TToolTestScope mScope;
  TPtr<TScriptingTool> mTool;
};

TEST_F(LuaScriptingToolTest, TheToolAndItsClass) {
  EXPECT_EQ(Eval("T.bundle_path"), Utf8(mTool->BundlePath()));
  EXPECT_EQ(Eval("_G['velmora plexa'].ScriptingTool.__STRICT('preferences')"), "false");
  EXPECT_EQ(Eval("_G['velmora plexa'].ScriptingTool.__STRICT('bundle_path')"), "true");
  EXPECT_EQ(Eval("T.preferences"), "nil");
  // Reading an observable is expected to raise an error here, as its class is not registered with
  // the interpreter. Assigning nil to preferences is accepted.
  Expect({
      {"local x = T.app_became_active_observable", "Trying to use unregistered class"},
      {"local x = T.app_resigned_active_observable", "Trying to use unregistered class"},
      {"local x = T.app_idle_observable", "Trying to use unregistered class"},
      {"local x = T.app_release_document_observable", "Trying to use unregistered class"},
      {"local x = T.app_new_document_observable", "Trying to use unregistered class"},
      {"local x = T.app_saved_document_observable", "Trying to use unregistered class"},
      {"T.preferences = nil", ""},
  });
}

TEST_F(LuaScriptingToolTest, MenuEntries) {
  // A menu name needs at least two non-empty parts between colons. Leading dashes and blanks
  // around the name don't count when names are compared: '--- Main Menu:Tools:Foo' finds the entry
  // and '-- Main Menu:Tools:Foo' is a duplicate, while the shorter 'Main Menu:Tools:Fo' finds
  // nothing.
  Expect({
      {"T:add_menu_entry{name='Main Menu:Tools:My Tool', invoke=function() end}", ""},
      {"T:add_menu_entry{name=':Tools:X', invoke=function() end}",
       "invalid key binding entry: menu entries must have the form "
       "'menu:optional_sub_menu:name'. leading, trailing or doubled commas are also not allowed."},
      {"T:add_menu_entry{name='Tools:X:', invoke=function() end}", "must have the form"},
      {"T:add_menu_entry{name='Tools::X', invoke=function() end}", "must have the form"},
      {"T:add_menu_entry{name='X', invoke=function() end}", "must have the form"},
      {"T:add_menu_entry{name='A:B'}",
       "invalid menu entry: each entry needs a valid 'name' (string), and 'invoke' (function) "
       "field."},
      {"T:add_menu_entry{name=5, invoke=function() end}", "each entry needs a valid 'name'"},
      {"T:add_menu_entry{name='A:B', invoke=function() end, selected=1}",
       "invalid menu entry: 'active' or 'selected' should be functions or should not be "
       "specified."},
      {"T:add_menu_entry{name='A:B', invoke=function() end, active=true}",
       "'active' or 'selected'"},
      {"T:add_menu_entry{name='Main Menu:Tools:Foo', invoke=function() end,"
       " active=function() return true end, selected=function() return false end}",
       ""},
      {"assert(T:has_menu_entry('--- Main Menu:Tools:Foo'))", ""},
      {"assert(T:has_menu_entry('Main Menu:Tools:Foo   '))", ""},
      {"assert(not T:has_menu_entry('Main Menu:Tools:Fo'))", ""},
      {"T:add_menu_entry{name='-- Main Menu:Tools:Foo', invoke=function() end}",
       "invalid menu entry: entry '-- Main Menu:Tools:Foo' was already added."},
      {"T:remove_menu_entry('Main Menu:Tools:Nothing')",
       "invalid menu entry: entry 'Main Menu:Tools:Nothing' was not added and thus can not be "
       "removed."},
  });
  // Two adds in the table succeed, My Tool and Foo; the refused ones leave no entry behind.
  ASSERT_EQ(mTool->MenuEntryCount(), 2);
  EXPECT_EQ(Utf8(mTool->MenuEntryAt(1)->Name()), "Main Menu:Tools:Foo");
  // Lua, not C++, turns the escapes into a tab and a line break. Name keeps the text as given,
  // while the normalized name loses the dashes and the line break and has two spaces in place of
  // the tab.
  EXPECT_EQ(Run("T:add_menu_entry{name='--- Main Menu:\\tTools:Sep\\n', invoke=function() end}"),
            "");
  EXPECT_TRUE(mTool->MenuEntryAt(2)->IsSeparator());
  EXPECT_EQ(Utf8(mTool->MenuEntryAt(2)->NormalizedName()), "Main Menu:  Tools:Sep");
  EXPECT_EQ(Run("T:remove_menu_entry('  Main Menu:Tools:My Tool')"), "");
  // My Tool was at position 0, so Foo moves from 1 to 0 and the separator from 2 to 1. The index
  // stored in an entry has to follow its place in the list.
  ASSERT_EQ(mTool->MenuEntryCount(), 2);
  // Later entries move up.
  EXPECT_EQ(mTool->MenuEntryAt(0)->Index(), 0);
  EXPECT_EQ(mTool->MenuEntryAt(1)->Index(), 1);
  EXPECT_EQ(Utf8(mTool->MenuEntryAt(1)->Name()), "--- Main Menu:\tTools:Sep\n");
}

TEST_F(LuaScriptingToolTest, KeyBindingsAndMidiMappings) {
  // A key binding name has exactly three non-empty parts, so 'Global:Do It' with two and
  // 'Global:Tools:Sub:Do It' with four are refused. Lookup is case-sensitive: 'Do it' doesn't find
  // 'Do It'. A MIDI mapping name needs at least one colon.
  Expect({
      {"T:add_keybinding{name='Global:Tools:Do It', invoke=function() end}", ""},
      {"T:add_keybinding{name='Global:Do It', invoke=function() end}",
       "invalid key binding entry: name should have the form 'scope:topic:name'. leading, trailing "
       "or doubled commas are also not allowed."},
      {"T:add_keybinding{name='Global:Tools:Sub:Do It', invoke=function() end}",
       "should have the form 'scope:topic:name'"},
      {"T:add_keybinding{name='Global::Do It', invoke=function() end}", "should have the form"},
      {"T:add_keybinding{name='Global:Tools:Do It'}",
       "invalid key binding entry: a key binding needs a valid 'name' (string), and 'invoke' "
       "(function) field"},
      {"T:add_keybinding{name='Global:Tools:Do It', invoke=function() end}",
       "invalid key binding entry: entry 'Global:Tools:Do It' was already added."},
      {"assert(T:has_keybinding('Global:Tools:Do It'))", ""},
      {"assert(not T:has_keybinding('Global:Tools:Do it'))", ""},
      {"T:remove_keybinding('Global:Tools:Gone')",
       "invalid key binding: entry 'Global:Tools:Gone' was not added and thus can not be removed."},
      {"T:add_midi_mapping{name='Tool:Play', invoke=function() end}", ""},
      {"T:add_midi_mapping{name='Tool:Play'}",
       "invalid midi mapping entry: a midi mapping binding needs a valid 'name' (string), and "
       "'invoke' (function) field"},
      {"T:add_midi_mapping{name='Play', invoke=function() end}",
       "invalid midi mapping entry: entry names should at least specify one group, using ':' "
       "characters to separate. use the tools name as group if you can't come up with something "
       "useful."},
      {"T:add_midi_mapping{name='Play', invoke=function() end}",
       "should at least specify one group"},
  });
  // The removal takes effect before the add in the same chunk fails, and nothing rolls it back.
  // That is why the count is 0 and the next removal of Tool:Play is refused.
  EXPECT_EQ(Run("T:remove_midi_mapping('Tool:Play') "
                "T:add_midi_mapping{name='Solo', invoke=function() end}"),
            "invalid midi mapping entry: entry names should at least specify one group, using ':' "
            "characters to separate. use the tools name as group if you can't come up with "
            "something useful.");
  EXPECT_EQ(mTool->MidiMappingCount(), 0);
  EXPECT_EQ(Run("T:remove_midi_mapping('Tool:Play')"),
            "invalid midi mapping: entry 'Tool:Play' was not added and thus can not be removed.");
  EXPECT_EQ(Run("T:add_midi_mapping{name='Solo:One', invoke=function() end}"), "");
  EXPECT_EQ(Run("T:add_midi_mapping{name='Solo:One', invoke=function() end}"),
            "invalid midi mapping entry: entry 'Solo:One' was already added.");
  const TScriptingTool::TKeyBinding& binding = *mTool->KeyBindingAt(0);
  EXPECT_EQ(Utf8(binding.Scope()), "Global");
  EXPECT_EQ(Utf8(binding.Topic()), "Tools");
  EXPECT_EQ(Utf8(binding.KeyName()), "Do It");
}

TEST_F(LuaScriptingToolTest, FileImportHooks) {
  // The order of the extensions is part of a hook's identity when it is added: {'abc', 'xyz'} and
  // {'xyz', 'abc'} are both accepted for 'song', and a repeat of the first is refused.
  Expect({
      {"T:add_file_import_hook{category='song', extensions={}, invoke=function() end}",
       "invalid file import hook 'extensions' entry: expected a table with at least one string."},
      {"T:add_file_import_hook{category='song', extensions={'abc', 5}, invoke=function() end}",
       "invalid file import hook 'extensions' entry: expected a table of strings."},
      {"T:add_file_import_hook{category='song', extensions='abc', invoke=function() end}",
       "invalid file import hook entry: a file import hook needs a valid 'category' (string), "
       "'extensions' (table of strings), and 'invoke' (function) field"},
      {"T:add_file_import_hook{category='song', extensions={'abc', 'xyz'}, invoke=function() end}",
       ""},
      {"T:add_file_import_hook{category='song', extensions={'xyz', 'abc'}, invoke=function() end}",
       ""},
      {"T:add_file_import_hook{category='song', extensions={'abc', 'xyz'}, invoke=function() end}",
       "invalid file import hook: an entry with category 'song' was already added."},
      {"assert(T:has_file_import_hook('song', {'xyz', 'abc'}))", ""},
      {"assert(not T:has_file_import_hook('song', {'abc'}))", ""},
      {"T:remove_file_import_hook('sample', {'abc', 'xyz'})",
       "invalid file import hook: an entry with category 'sample' and the given extensions was not "
       "added, and thus can not be removed."},
      {"T:remove_file_import_hook('song', {'abc', 'xyz'})", ""},
  });
  // Removing {'abc', 'xyz'} leaves the hook that lists 'xyz' first, and it moves up to index 0.
  ASSERT_EQ(mTool->FileImportHookCount(), 1);
  const TScriptingTool::TFileImportHook& hook = *mTool->FileImportHookAt(0);
  EXPECT_EQ(Utf8(hook.Category()), "song");
  EXPECT_EQ(hook.Index(), 0);
  ASSERT_EQ(hook.Extensions().Count(), 2);
  EXPECT_EQ(Utf8(hook.Extensions()[0]), "xyz");
}

TEST_F(LuaScriptingToolTest, Timers) {
  // 0/0 is NaN, and NaN <= 0 is false, so a refusal can't rest on that comparison; the check has
  // to ask whether the interval is above 0. A timer is identified by its function: the same tick
  // with another interval is a duplicate. tick is a global so that later chunks can name the same
  // function.
  Expect({
      {"T:add_timer(function() end, 0)", "invalid timer interval. timer interval must be > 0"},
      {"T:add_timer(function() end, -10)", "invalid timer interval. timer interval must be > 0"},
      {"T:add_timer(function() end, 0/0)", "invalid timer interval. timer interval must be > 0"},
      {"T:add_timer(42, 10)",
       "The given notifier argument is not a function or object/function table."},
      {"tick = function() end T:add_timer(tick, 10)", ""},
      {"T:add_timer(tick, 20)", "The given timer function was already registered."},
      {"assert(T:has_timer(tick))", ""},
      {"T:remove_timer(tick)", ""},
      {"assert(not T:has_timer(tick))", ""},
      {"T:remove_timer(tick)", "The given timer function was not registered."},
  });
  EXPECT_EQ(Lua().TimerCount(), 0);
}

TEST_F(LuaScriptingToolTest, ATimerRemovedInItsOwnCallSkipsNoOther) {
  // first is declared before it is assigned so that the function can refer to itself. The first
  // pass runs a, b and c although a removes itself on the way, and the second runs b and c, which
  // gives 'abcbc'. Stepping the index on after the removal would pass over b.
  ASSERT_EQ(Run("fired = '' "
                "local first; first = function() fired = fired .. 'a' T:remove_timer(first) end "
                "T:add_timer(first, 0.001) "
                "T:add_timer(function() fired = fired .. 'b' end, 0.001) "
                "T:add_timer(function() fired = fired .. 'c' end, 0.001)"),
            "");
  Lua().ProcessTimers();
  Lua().ProcessTimers();
  EXPECT_EQ(Eval("fired"), "abcbc");
  EXPECT_EQ(Lua().TimerCount(), 2);
}

TEST_F(LuaScriptingToolTest, RebuildsAreAskedForOnlyOnceLoaded) {
  Load(
      "local T = _G['velmora plexa'].tool()\n"
      "T:add_menu_entry{name='Main Menu:Tools:A', invoke=function() end}\n"
      "T:add_menu_entry{name='Main Menu:Tools:B', invoke=function() end}\n"
      "T:remove_menu_entry('Main Menu:Tools:B')\n"
      "T:add_keybinding{name='Global:Tools:A', invoke=function() end}\n"
      "T:add_midi_mapping{name='Tools:A', invoke=function() end}\n"
      "T:add_file_import_hook{category='song', extensions={'a'}, invoke=function() end}\n");
  EXPECT_EQ(mScope.Requests(), std::vector<std::string>{});
  EXPECT_EQ(mTool->MenuEntryCount(), 1);
  ASSERT_EQ(Run("T:add_menu_entry{name='Main Menu:Tools:C', invoke=function() end} "
                "T:remove_menu_entry('Main Menu:Tools:A') "
                "T:add_keybinding{name='Global:Tools:C', invoke=function() end} "
                "T:remove_keybinding('Global:Tools:A') "
                "T:add_midi_mapping{name='Tools:C', invoke=function() end} "
                "T:remove_midi_mapping('Tools:A') "
                "T:add_file_import_hook{category='song', extensions={'c'}, invoke=function() end} "
                "T:remove_file_import_hook('song', {'a'}) "
                "T:add_timer(function() end, 10)"),
            "");
  // One request for each of the eight menu, key, MIDI and hook calls, in call order; add_timer,
  // the ninth call, asks for nothing.
  EXPECT_EQ(mScope.Requests(), (std::vector<std::string>{"menu", "menu", "keys", "keys", "midi",
                                                         "midi", "hooks", "hooks"}));
  // A failed add leaves the lists and the application alone.
  mScope.ClearRequests();
  // C is still there from the chunk before, so this add is a duplicate. A was removed, which
  // leaves C as the one entry counted next.
  EXPECT_NE(Run("T:add_menu_entry{name='Main Menu:Tools:C', invoke=function() end}"), "");
  EXPECT_EQ(mTool->MenuEntryCount(), 1);
  EXPECT_EQ(mScope.Requests(), std::vector<std::string>{});
}

TEST_F(LuaScriptingToolTest, ADeadToolReleasesItsScriptsWhileTheEngineLives) {
  // guard is a userdata whose __gc sets collected. Once the chunk's locals are gone, it is held by
  // the two functions given to the tool, so a collection can finalise it only after the tool has
  // let go of both. kept holds the script's view of the tool beyond the tool's life.
  ASSERT_EQ(Run("collected = false kept = T "
                "local guard = newproxy(true) "
                "getmetatable(guard).__gc = function() collected = true end "
                "T:add_menu_entry{name='A:B', invoke=function() return guard end} "
                "T:add_timer(function() return guard end, 10)"),
            "");
  // Extra references keep the interpreter and the menu record alive, so both can still be examined
  // after the tool is gone.
  const TPtr<TScriptingEngine> engine(Lua().Engine());
  const TPtr<TScriptingTool::TMenuEntry> record(mTool->MenuEntryAt(0));
  mTool = nullptr;
  EXPECT_EQ(record->Tool(), nullptr);
  lua_gc(engine->LuaState(), LUA_GCCOLLECT, 0);
  EXPECT_EQ(VelmoraTest::EvalLua(engine->LuaState(), "collected"), "true");
  // The object kept by the script is still a Lua value but resolves to nothing, so a method call
  // raises a Lua error. Asking for the tool again fails with a message of its own.
  const std::string dead = VelmoraTest::RunLua(engine->LuaState(), "kept:has_timer(print)");
  EXPECT_NE(dead.find("trying to access a nil object of type 'class LuaScriptingTool'. the object "
                      "is not or no longer available."),
            std::string::npos)
      << dead;
  const std::string internal =
      VelmoraTest::RunLua(engine->LuaState(), "_G['velmora plexa'].tool()");
  EXPECT_NE(
      internal.find("internal error, please report: failed to resolve the internal tool ref."),
      std::string::npos)
      << internal;
}

// ---- MIDI mappings

// A document that records the names of its undo steps, or refuses them.
class TNamingDocument : public TDocumentRoot {
 public:
  // Reached when an invocation names its undo step. Throwing from here stands in for a failure in
  // native code, as opposed to an error raised by the script.
  void SetUndoActionName(const TString& name, bool merge, float) override {
    if (mRefuse) {
      throw TReadableException(Text("no undo today"));
    }
    mNames.push_back(Utf8(name) + (merge ? " (merged)" : ""));
  }
  std::vector<std::string> mNames;
  bool mRefuse = false;
};

TMidiActionMessage Message(int kind, int value, bool boolean) {
  TMidiActionMessage message;
  message.mKind = kind;
  message.mIntValue = value;
  message.mBooleanValue = boolean;
  // 0.25 and 0.75 are exact in binary floating point, so a script prints them without rounding
  // digits.
  message.mMinScaling = 0.25f;
  message.mMaxScaling = 0.75f;
  return message;
}

TEST_F(LuaScriptingToolTest, MidiMessagesAsScriptsSeeThem) {
  // The function stores the messages it gets, because a script may hold one longer than the call
  // that delivered it.
  ASSERT_EQ(Run("kept = {} "
                "T:add_midi_mapping{name='Test:Keep', invoke=function(m) kept[#kept + 1] = m end}"),
            "");
  struct TCase {
    const char* mName;
    TMidiActionMessage mMessage;
    const char* mSeen;  // trigger, switch, relative, absolute, int, boolean
  } cases[] = {
      {"gate on", Message(TMidiActionMessage::kAbsoluteValue, 127, true),
       "true true false true 127 true"},
      {"gate off", Message(TMidiActionMessage::kAbsoluteValue, 0, false),
       "false true false true 0 false"},
      {"trigger", Message(TMidiActionMessage::kTrigger, -1, false),
       "true false false false -1 false"},
      {"absolute 64", Message(TMidiActionMessage::kAbsoluteValue, 64, false),
       "false true false true 64 false"},
      {"absolute 65", Message(TMidiActionMessage::kAbsoluteValue, 65, true),
       "true true false true 65 true"},
      {"relative -3", Message(TMidiActionMessage::kRelativeValue, -3, false),
       "true true true false -3 false"},
  };
  // In the absolute rows is_trigger agrees with the boolean, so 64 with false is no trigger and 65
  // with true is one. A relative message is a trigger despite its false boolean, and is_switch is
  // false for the trigger kind alone.
  for (const TCase& test : cases) {
    ToolMidiMappingInvoke(*mTool->MidiMappingAt(0), test.mMessage);
  }
  // The checks come after all six calls and a full collection, which would expose messages that
  // share one storage or end with their call.
  lua_gc(State(), LUA_GCCOLLECT, 0);
  int index = 0;
  for (const TCase& test : cases) {
    // Lua arrays start at 1, hence the increment before use. table.concat takes numbers but no
    // booleans, which is why the flags go through tostring and int_value does not.
    const std::string m = "kept[" + std::to_string(++index) + "]";
    EXPECT_EQ(
        Eval("table.concat({tostring(" + m + ":is_trigger()), tostring(" + m +
             ":is_switch()), tostring(" + m + ":is_rel_value()), tostring(" + m +
             ":is_abs_value()), " + m + ".int_value, tostring(" + m + ".boolean_value)}, ' ')"),
        test.mSeen)
        << test.mName;
  }
  EXPECT_EQ(Eval("kept[1].value_min_scaling .. ' ' .. kept[1].value_max_scaling"), "0.25 0.75");
  // Scripts receive messages but can't construct one, so calling the class has to fail.
  EXPECT_NE(Run("_G['velmora plexa'].MidiMessage()"), "");
}

TEST_F(LuaScriptingToolTest, AFailingMappingIsDisabledAlone) {
  ASSERT_EQ(
      Run("calls = 0 "
          "T:add_midi_mapping{name='Test:Fail', invoke=function() error('mapping broke') end} "
          "T:add_midi_mapping{name='Test:Count', invoke=function() calls = calls + 1 end}"),
      "");
  const TMidiActionMessage message = Message(TMidiActionMessage::kTrigger, -1, false);
  // The failing mapping is called twice but shows one box, as its first failure disables it; the
  // counting one runs both times.
  for (int i = 0; i < 2; ++i) {
    ToolMidiMappingInvoke(*mTool->MidiMappingAt(0), message);
    ToolMidiMappingInvoke(*mTool->MidiMappingAt(1), message);
  }
  EXPECT_EQ(Eval("calls"), "2");
  EXPECT_FALSE(Lua().IsMidiMappingEnabled(0));
  EXPECT_TRUE(Lua().IsMidiMappingEnabled(1));
  ASSERT_EQ(mScope.Boxes().size(), 1u);
  const std::string& box = mScope.Boxes()[0];
  EXPECT_EQ(box.rfind("Scripting Tool Error: '" + Utf8(mTool->BundlePath()) +
                          "' failed to execute in one of its midi mapping functions. The MIDI "
                          "mapping will be disabled to prevent further errors.\n\nPlease contact "
                          "the author (Ann Author) for assistance...\n\n",
                      0),
            0u)
      << box;
  EXPECT_NE(box.find("mapping broke"), std::string::npos);
  // Adding it again brings it back.
  EXPECT_EQ(Run("T:remove_midi_mapping('Test:Fail') "
                "T:add_midi_mapping{name='Test:Fail', invoke=function() calls = calls + 10 end}"),
            "");
  // After the removal Test:Count is at position 0 and the new Test:Fail at 1. Its function adds 10
  // to the 2 already counted, which gives 12.
  ToolMidiMappingInvoke(*mTool->MidiMappingAt(1), message);
  EXPECT_EQ(Eval("calls"), "12");
}

TEST_F(LuaScriptingToolTest, MappingsNameTheUndoStepAndSurviveNativeFailures) {
  ASSERT_EQ(
      Run("calls = 0 "
          "T:add_midi_mapping{name='Group:Sub:Do It', invoke=function() calls = calls + 1 end} "
          "T:add_midi_mapping{name='Group:', invoke=function() calls = calls + 1 end}"),
      "");
  const TPtr<TNamingDocument> document(new TNamingDocument());
  mScope.SetDocument(document.Get());
  const TMidiActionMessage message = Message(TMidiActionMessage::kTrigger, -1, false);
  ToolMidiMappingInvoke(*mTool->MidiMappingAt(0), message);
  ToolMidiMappingInvoke(*mTool->MidiMappingAt(1), message);
  // The undo name is the part after the last colon. 'Group:' has nothing there, so the full name
  // is used.
  EXPECT_EQ(document->mNames, (std::vector<std::string>{"Do It", "Group:"}));
  // A native failure keeps the mapping and is always shown.
  document->mRefuse = true;
  // Kept in a variable so that adding and removing are given the same listener.
  const TScriptingEngineListener ignore = [](void*, const TString&) {};
  AddScriptingEngineErrorListener(ignore, nullptr);
  // The undo step is named before the script runs, so the refusal stops the call and the counter
  // stays at 2. The listener does not take this failure: a box still appears, and the mapping
  // stays enabled.
  ToolMidiMappingInvoke(*mTool->MidiMappingAt(0), message);
  RemoveScriptingEngineErrorListener(ignore, nullptr);
  EXPECT_TRUE(Lua().IsMidiMappingEnabled(0));
  ASSERT_EQ(mScope.Boxes().size(), 1u);
  EXPECT_EQ(mScope.Boxes()[0], "Scripting Tool Error: '" + Utf8(mTool->BundlePath()) +
                                   "' failed to execute in one of its midi mapping functions.\n\n"
                                   "Please contact the author (Ann Author) for assistance...\n\n"
                                   "no undo today");
  // The scope outlives the local document, so it is told to let go of it first.
  mScope.SetDocument(nullptr);
  EXPECT_EQ(Eval("calls"), "2");
}

TEST_F(LuaScriptingToolTest, MappingsOfAGoneToolDoNothing) {
  ASSERT_EQ(Run("T:add_midi_mapping{name='Test:Gone', invoke=function() end}"), "");
  // This reference lets the record outlive the tool; invoking it must then end quietly, with no
  // box.
  const TPtr<TScriptingTool::TMidiMapping> record(mTool->MidiMappingAt(0));
  mTool = nullptr;
  ToolMidiMappingInvoke(*record, Message(TMidiActionMessage::kTrigger, -1, false));
  EXPECT_TRUE(mScope.Boxes().empty());
}

// ---- calls of menu entries, key bindings and import hooks

TEST_F(LuaScriptingToolTest, MenuEntryStatesFollowWhatTheirFunctionsAnswer) {
  // A missing function means enabled. Of the answers, no value, false and 0 mean disabled, while a
  // table or a string means enabled, even 'no'. 0.5 disables and 1.5 enables, so a number counts
  // as if its fraction were cut off first.
  struct TCase {
    const char* mActive;  // the body of the active function, or "" for none
    bool mEnabled;
  } const cases[] = {
      {"", true},
      {"return 0", false},
      {"return", false},
      {"return {}", true},
      {"return 1.5", true},
      {"return 0.5", false},
      {"return 'no'", true},
      {"return false", false},
      {"return true", true},
  };
  int index = 0;
  for (const TCase& test : cases) {
    const std::string name = "Main Menu:Tools:Case " + std::to_string(index);
    const std::string active =
        *test.mActive ? std::string(", active=function() ") + test.mActive + " end" : "";
    ASSERT_EQ(Run("T:add_menu_entry{name='" + name + "', invoke=function() end" + active + "}"),
              "");
    EXPECT_EQ(ToolMenuEntryIsEnabled(*mTool->MenuEntryAt(index)), test.mEnabled) << test.mActive;
    // Without a selected function an entry is not selected, the opposite of the default for
    // active.
    EXPECT_FALSE(ToolMenuEntryIsSelected(*mTool->MenuEntryAt(index)));
    ++index;
  }
  ASSERT_EQ(Run("T:add_menu_entry{name='Main Menu:Tools:Checked', invoke=function() end, "
                "selected=function() return true end}"),
            "");
  EXPECT_TRUE(ToolMenuEntryIsSelected(*mTool->MenuEntryAt(index)));
  EXPECT_TRUE(mScope.Boxes().empty());
}

TEST_F(LuaScriptingToolTest, AFailingStateFunctionIsReportedOnceAndDropped) {
  ASSERT_EQ(Run("asked, chosen = 0, 0 "
                "T:add_menu_entry{name='Main Menu:Tools:Broken', "
                "  invoke=function() chosen = chosen + 1 end, "
                "  active=function() asked = asked + 1 error('active broke') end, "
                "  selected=function() error('selected broke') end}"),
            "");
  const TScriptingTool::TMenuEntry& entry = *mTool->MenuEntryAt(0);
  // The first round calls both broken functions, and each failing call answers true. After that
  // the functions are dropped and the defaults apply: enabled stays true and selected becomes
  // false. asked therefore stops at 1, and three rounds give two boxes.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(ToolMenuEntryIsEnabled(entry));
    EXPECT_EQ(ToolMenuEntryIsSelected(entry), i == 0);  // the failing call answers true
  }
  // Losing its state functions doesn't stop the entry from being invoked.
  ToolMenuEntryInvoke(entry);
  EXPECT_EQ(Eval("asked .. ' ' .. chosen"), "1 1");
  ASSERT_EQ(mScope.Boxes().size(), 2u);
  EXPECT_EQ(mScope.Boxes()[0].rfind("Scripting Tool Error: '" + Utf8(mTool->BundlePath()) +
                                        "' failed to execute.\n\nPlease contact the author (Ann "
                                        "Author) for assistance...\n\n",
                                    0),
            0u);
  EXPECT_NE(mScope.Boxes()[0].find("active broke"), std::string::npos);
  EXPECT_NE(mScope.Boxes()[1].find("selected broke"), std::string::npos);
}

TEST_F(LuaScriptingToolTest, ChoosingAnEntryNamesTheUndoStepAndRunsOnlyWhileActive) {
  ASSERT_EQ(
      Run("allowed, chosen = false, 0 "
          "T:add_menu_entry{name='--- Main Menu:Tools:Sub:Do It', "
          "  invoke=function() chosen = chosen + 1 end, active=function() return allowed end} "
          "T:add_menu_entry{name='Main Menu:Tools:Fails', invoke=function() error('no') end}"),
      "");
  const TPtr<TNamingDocument> document(new TNamingDocument());
  mScope.SetDocument(document.Get());
  // active answers false here, so the function doesn't run and no undo name is recorded; the
  // single 'Do It' comes from the second call. The dashes and the parts before the last colon are
  // left out of that name.
  ToolMenuEntryInvoke(*mTool->MenuEntryAt(0));
  EXPECT_EQ(Eval("chosen"), "0");
  ASSERT_EQ(Run("allowed = true"), "");
  ToolMenuEntryInvoke(*mTool->MenuEntryAt(0));
  EXPECT_EQ(Eval("chosen"), "1");
  EXPECT_EQ(document->mNames, (std::vector<std::string>{"Do It"}));
  for (int i = 0; i < 2; ++i) {
    ToolMenuEntryInvoke(*mTool->MenuEntryAt(1));
  }
  // Invoke functions are never dropped: each failure is shown.
  ASSERT_EQ(mScope.Boxes().size(), 2u);
  EXPECT_NE(mScope.Boxes()[1].find("failed to execute in one of its menu entry functions."),
            std::string::npos);
  EXPECT_TRUE(ToolMenuEntryIsEnabled(*mTool->MenuEntryAt(1)));
  mScope.SetDocument(nullptr);
}

TEST_F(LuaScriptingToolTest, KeyBindingsRunOnPressesWithTheRepeatFlag) {
  ASSERT_EQ(Run("seen = '' "
                "T:add_keybinding{name='Global:Tools:Do It', "
                "  invoke=function(repeated) seen = seen .. tostring(repeated) .. ' ' end} "
                "T:add_keybinding{name='Global:Tools:Fails', invoke=function() error('key') end}"),
            "");
  const TPtr<TNamingDocument> document(new TNamingDocument());
  mScope.SetDocument(document.Get());
  TScriptingTool::TKeyBinding& binding = *mTool->KeyBindingAt(0);
  // The second argument reaches the script as repeated. With the first argument true the function
  // isn't called, so four calls give three values and three undo names.
  binding.InvokeFromKey(false, false);
  binding.InvokeFromKey(false, true);
  binding.InvokeFromKey(false, true);
  binding.InvokeFromKey(true, false);
  EXPECT_EQ(Eval("seen"), "false true true ");
  EXPECT_EQ(document->mNames, (std::vector<std::string>(3, "Do It")));
  mTool->KeyBindingAt(1)->InvokeFromKey(false, false);
  ASSERT_EQ(mScope.Boxes().size(), 1u);
  EXPECT_NE(mScope.Boxes()[0].find("failed to execute in one of its key binding functions."),
            std::string::npos);
  mScope.SetDocument(nullptr);
}

TEST_F(LuaScriptingToolTest, OnlyABooleanTrueCountsAsAnImportedFile) {
  struct TCase {
    const char* mBody;
    bool mHandled;
    bool mBox;
  } const cases[] = {
      {"return true", true, false},   {"return 1", false, false},
      {"return 'yes'", false, false}, {"return", false, false},
      {"return false", false, false}, {"error('import broke')", false, true},
  };
  const TPtr<TNamingDocument> document(new TNamingDocument());
  mScope.SetDocument(document.Get());
  ASSERT_EQ(Run("seen = ''"), "");
  int index = 0;
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mBody);
    mScope.ClearBoxes();
    document->mNames.clear();
    // The extension differs per case (x0, x1 and so on), since a second hook with category 'song'
    // and the same list would be refused.
    const std::string extension = "x" + std::to_string(index);
    ASSERT_EQ(Run("T:add_file_import_hook{category='song', extensions={'" + extension +
                  "'}, invoke=function(path) seen = path " + test.mBody + " end}"),
              "");
    // 1 and 'yes' are true in a Lua condition but don't report the file as handled. The undo name,
    // made from the category, is set even when the hook doesn't take the file.
    EXPECT_EQ(ToolFileImportHookInvoke(*mTool->FileImportHookAt(index), Text("/a/b.song")),
              test.mHandled);
    EXPECT_EQ(Eval("seen"), "/a/b.song");
    EXPECT_EQ(document->mNames, (std::vector<std::string>{"Import song"}));
    EXPECT_EQ(mScope.Boxes().size(), test.mBox ? 1u : 0u);
    ++index;
  }
  // Boxes are cleared at the start of a case, so the one left here belongs to the last case, the
  // error.
  EXPECT_NE(mScope.Boxes()[0].find("failed to execute in one of its file import hooks."),
            std::string::npos);
  // A native failure is shown even when error listeners take the Lua ones.
  mScope.ClearBoxes();
  const TScriptingEngineListener ignore = [](void*, const TString&) {};
  AddScriptingEngineErrorListener(ignore, nullptr);
  // Hook 5 is the one that raises an error; with a listener in place its failure shows no box.
  EXPECT_FALSE(ToolFileImportHookInvoke(*mTool->FileImportHookAt(5), Text("/a/b.song")));
  EXPECT_TRUE(mScope.Boxes().empty());
  document->mRefuse = true;
  // Hook 0 returned true before. Now the refused undo name fails the import, which gives false and
  // a box although the listener is still registered.
  EXPECT_FALSE(ToolFileImportHookInvoke(*mTool->FileImportHookAt(0), Text("/a/b.song")));
  RemoveScriptingEngineErrorListener(ignore, nullptr);
  ASSERT_EQ(mScope.Boxes().size(), 1u);
  EXPECT_NE(mScope.Boxes()[0].find("no undo today"), std::string::npos);
  mScope.SetDocument(nullptr);
}

TEST_F(LuaScriptingToolTest, TheRecordsOfAGoneToolDoNothing) {
  ASSERT_EQ(Run("T:add_menu_entry{name='Main Menu:Tools:A', invoke=function() end} "
                "T:add_keybinding{name='Global:Tools:B', invoke=function() end} "
                "T:add_file_import_hook{category='song', extensions={'x'}, "
                "  invoke=function() return true end}"),
            "");
  const TPtr<TScriptingTool::TMenuEntry> entry(mTool->MenuEntryAt(0));
  const TPtr<TScriptingTool::TKeyBinding> binding(mTool->KeyBindingAt(0));
  const TPtr<TScriptingTool::TFileImportHook> hook(mTool->FileImportHookAt(0));
  // Shows that the hook answers true while the tool lives, so the false below comes from the
  // missing tool.
  EXPECT_TRUE(ToolFileImportHookInvoke(*hook, Text("/x.x")));
  mTool = nullptr;
  // An entry without an active function counts as enabled while its tool lives, and as disabled
  // once the tool is gone.
  EXPECT_FALSE(ToolMenuEntryIsEnabled(*entry));
  EXPECT_FALSE(ToolMenuEntryIsSelected(*entry));
  ToolMenuEntryInvoke(*entry);
  binding->InvokeFromKey(false, false);
  EXPECT_FALSE(ToolFileImportHookInvoke(*hook, Text("/x.x")));
  EXPECT_TRUE(mScope.Boxes().empty());
}

// ---- timers, idle time and application notifications

uint64_t gNowMs = 0;
// A global, like the clock and gReloading, because the lambdas installed in the tool host capture
// nothing.
bool gModal = false;
TScriptingTool* gReloading = nullptr;

// Runs a function on every after-change notification of a bang.
class TBangWatcher : public TObserver {
 public:
  TBangWatcher(TObservable& bang, std::function<void()> onBang)
      : TObserver(kThreadRoleGui), mOnBang(std::move(onBang)) {
    // Direct delivery runs onBang inside the notification, so a test can look at the state of that
    // moment, and an exception from onBang goes back up to the sender.
    bang.AddObserver(this, &TBangWatcher::Notified, kDeliverDirect);
  }
  // Detaches in the destructor's body, while mOnBang still exists, so that no bang can reach a
  // destroyed function.
  ~TBangWatcher() override { DetachAll(); }

 private:
  void Notified(TObservable*, TNotificationKind kind) {
    if (kind == kNotifyAfterChange) mOnBang();
  }
  std::function<void()> mOnBang;
};

// The tool lives on a clock of the test, with idle events every 10 ms.
class ToolIdleTest : public LuaScriptingToolTest {
 protected:
  void SetUp() override {
    gNowMs = 1000;
    gModal = false;
    // Clock and modal check are installed before the base SetUp loads the tool, so a time read
    // during the load already comes from gNowMs.
    ScriptingToolHost().mpClock = [] { return gNowMs; };
    ScriptingToolHost().mpHasModalWindow = [] { return gModal; };
    LuaScriptingToolTest::SetUp();
  }
  void Idle() const { mTool->HandleApplicationEvent(*TPtr<TGuiIdleEvent>(new TGuiIdleEvent())); }
  void IdleFor(int milliseconds) const {
    // The clock moves before each event, and the number of events rounds up: 300 ms give 30, 90 ms
    // give 9, and 95 ms would give 10.
    for (int elapsed = 0; elapsed < milliseconds; elapsed += 10) {
      gNowMs += 10;
      Idle();
    }
  }
};

TEST_F(ToolIdleTest, TimersFireOncePerIdleEventWhenDueAndNeverCatchUp) {
  // A timer fires up to 5 ms early: the 100 ms one stays quiet after 94 ms and fires after 95. The
  // 3 ms one is therefore due at each idle event, even 1 ms after the last.
  ASSERT_EQ(Run("slow, fast = 0, 0 "
                "T:add_timer(function() slow = slow + 1 end, 100) "
                "T:add_timer(function() fast = fast + 1 end, 3)"),
            "");
  gNowMs += 94;
  Idle();
  EXPECT_EQ(Eval("slow .. ' ' .. fast"), "0 1");
  gNowMs += 1;
  Idle();
  EXPECT_EQ(Eval("slow .. ' ' .. fast"), "1 2");
  // 30 events add 30 to fast, from 2 to 32. slow fires after each further 100 ms and goes from 1
  // to 4.
  IdleFor(300);
  EXPECT_EQ(Eval("slow .. ' ' .. fast"), "4 32");
  // Nothing while a modal window is open; afterwards the slow one fires once.
  gModal = true;
  IdleFor(2000);
  EXPECT_EQ(Eval("slow .. ' ' .. fast"), "4 32");
  gModal = false;
  // The slow timer is long overdue after 2000 ms of modal time, but makes up for none of the
  // missed calls. Nine events add one to slow, from 4 to 5, and nine to fast, from 32 to 41.
  IdleFor(90);
  EXPECT_EQ(Eval("slow .. ' ' .. fast"), "5 41");
}

TEST_F(ToolIdleTest, AFailingTimerIsSilencedButStaysRegistered) {
  ASSERT_EQ(Run("tick = function() error('tick broke') end T:add_timer(tick, 3)"), "");
  // Each of these five idle events would run the 3 ms timer, but its first failure silences it, so
  // one box appears.
  IdleFor(50);
  EXPECT_EQ(mScope.Boxes().size(), 1u);
  EXPECT_EQ(Eval("tostring(T:has_timer(tick))"), "true");
}

// Out of memory while a timer's failure is reported, or inside an idle
// observer: the idle event that met it fails, and the tool's timers and
// idle bangs go on from the next one.
TEST_F(ToolIdleTest, AThrowInTheIdleWorkSilencesNoTimerForGood) {
  struct TOutOfMemoryOnce {
    // The context is the case's throws counter: the first report throws and later ones just count.
    static void Report(void* context, const TString&) {
      if ((*static_cast<int*>(context))++ == 0) throw std::bad_alloc();
    }
  };
  struct TCase {
    const char* mName;
    // Makes the next idle event throw once.
    const char* mTimer;
    bool mObserverThrows;
  };
  const TCase cases[] = {
      {"a timer's error report", "T:add_timer(function() error('tick broke') end, 3)", false},
      {"an idle observer", "", true},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    Load("");
    ASSERT_EQ(
        Run(std::string("fast = 0 T:add_timer(function() fast = fast + 1 end, 3) ") + test.mTimer),
        "");
    int throws = 0;
    int bangs = 0;
    // In the second case the watcher throws out of its first bang. bangs is raised before the
    // throw, so that bang is counted too.
    const TPtr<TBangWatcher> watcher(new TBangWatcher(Lua().AppIdleObservable(), [&] {
      ++bangs;
      if (test.mObserverThrows && throws++ == 0) throw std::bad_alloc();
    }));
    AddScriptingEngineErrorListener(&TOutOfMemoryOnce::Report, &throws);
    gNowMs += 100;
    EXPECT_THROW(Idle(), std::bad_alloc);
    // Removed with the same function and context it was added with, before throws goes out of
    // scope.
    RemoveScriptingEngineErrorListener(&TOutOfMemoryOnce::Report, &throws);
    EXPECT_EQ(throws, 1);
    // How far the failed event got is left open, so both counts are taken as a base and not
    // checked themselves.
    const int firedBefore = std::stoi(Eval("fast"));
    const int bangsBefore = bangs;
    IdleFor(300);
    // 300 ms bring 30 idle events and, at one bang per 60 ms, 5 bangs. A busy flag left set by the
    // exception would show here as 0.
    EXPECT_EQ(std::stoi(Eval("fast")) - firedBefore, 30);
    EXPECT_EQ(bangs - bangsBefore, 5);
  }
}

TEST_F(ToolIdleTest, TheIdleBangComesAboutEverySixtyMillisecondsAndIsNotReentered) {
  ASSERT_EQ(Run("fast = 0 T:add_timer(function() fast = fast + 1 end, 3)"), "");
  int bangs = 0;
  // An observer that runs a modal loop: idle events arrive meanwhile.
  const TPtr<TBangWatcher> watcher(new TBangWatcher(Lua().AppIdleObservable(), [&] {
    ++bangs;
    // This idle event arrives inside the bang and must run neither the timer nor another bang, or
    // the watcher could call itself without end. The totals therefore match the 30 outer events
    // and 5 bangs.
    Idle();
  }));
  IdleFor(300);
  EXPECT_EQ(bangs, 5);
  EXPECT_EQ(Eval("fast"), "30");
  gModal = true;
  // A modal window holds back the idle bang as well as the timers.
  IdleFor(300);
  EXPECT_EQ(bangs, 5);
}

TEST_F(ToolIdleTest, NotificationsFireInsideAnUndoManeuver) {
  const TPtr<TNamingDocument> document(new TNamingDocument());
  mScope.SetDocument(document.Get());
  std::vector<std::string> fired;
  // Makes a watcher that records the name with '+' if an undo maneuver is open at the moment of
  // the bang and '-' if not. name is captured by value because the bang comes after watch has
  // returned.
  auto watch = [&](TObservable& bang, const char* name) {
    return TPtr<TBangWatcher>(new TBangWatcher(bang, [&fired, &document, name] {
      fired.push_back(std::string(name) + (document->IsManeuverOpen() ? "+" : "-"));
    }));
  };
  const TPtr<TBangWatcher> watchers[] = {
      watch(Lua().AppBecameActiveObservable(), "active"),
      watch(Lua().AppResignedActiveObservable(), "resigned"),
      watch(Lua().AppNewDocumentObservable(), "new"),
      watch(Lua().AppReleaseDocumentObservable(), "release"),
      watch(Lua().AppSavedDocumentObservable(), "saved"),
  };
  // Six events meet five watchers: the event before saving is also answered with true but fires
  // none of these bangs.
  const TPtr<TApplicationEvent> events[] = {
      new TAppActivatedEvent(),
      new TAppDeactivatedEvent(),
      new TAppCreatedNewDocumentEvent(),
      new TAppReleasesDocumentEvent(),
      new TAppFinishSavingDocumentEvent(),
      new TAppPrepareSavingDocumentEvent(),
  };
  for (const TPtr<TApplicationEvent>& event : events) {
    EXPECT_TRUE(mTool->HandleApplicationEvent(*event));
  }
  EXPECT_EQ(fired,
            (std::vector<std::string>{"active+", "resigned+", "new+", "release+", "saved+"}));
  // The maneuver opened around a bang has to be closed again afterwards.
  EXPECT_FALSE(document->IsManeuverOpen());
  mScope.SetDocument(nullptr);
}

TEST_F(ToolIdleTest, ActivationReloadsAChangedToolBeforeTheBangOfTheToolNowHeld) {
  // Both versions of the script set this flag, so the rest of the text is what differs at the
  // second activation.
  Load("_AUTO_RELOAD_DEBUG = true");
  gReloading = mTool.Get();
  // Ignores the path it is given and reloads this test's tool, which the lambda can reach through
  // the global without a capture.
  ScriptingToolHost().mpReloadTool = [](const TString&) { gReloading->Reload(); };
  int oldBangs = 0;
  const TPtr<TBangWatcher> watcher(
      new TBangWatcher(Lua().AppBecameActiveObservable(), [&] { ++oldBangs; }));
  const TLuaScriptingTool* before = &Lua();
  const TPtr<TApplicationEvent> activated(new TAppActivatedEvent());
  mTool->HandleApplicationEvent(*activated);
  EXPECT_EQ(oldBangs, 1);  // unchanged: no reload
  // The bundle path is joined without a separator, so it must already end in one.
  VelmoraTest::WriteFileText(Utf8(mTool->BundlePath()) + "main.lua",
                             "_AUTO_RELOAD_DEBUG = true -- and a longer script");
  // The watcher hangs on the observable of the first Lua tool. The changed script makes the reload
  // come before the bang, so the old observable isn't notified again and oldBangs stays 1.
  mTool->HandleApplicationEvent(*activated);
  EXPECT_NE(&Lua(), before);
  EXPECT_EQ(oldBangs, 1);
  gReloading = nullptr;
}

}  // namespace

}  // namespace velmora
