/*
 * Tests how the MIDI mapper reads its actions and limits from a Lua script in the user preferences
 * and calls that script for incoming notes and controllers. The fixture writes the script file,
 * builds a mapper and captures message boxes and script errors in global lists. The mapper does
 * not run the script until something asks for it, so a test must trigger that first use before it
 * looks at the boxes. The recording script appends its calls to a Lua global, which the tests read
 * back through the mapper's own interpreter.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "document/nodes/DocumentRoot.h"
#include "document/undo/UndoChain.h"
#include "foundation/files/Directory.h"
#include "foundation/system/Messages.h"
#include "model/mapping/MappingTestClasses.h"
#include "model/mapping/MidiMapper.h"
#include "scripting/engine/LuaBinding.h"
#include "scripting/engine/ScriptingEngine.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;

// These lists are global because the hook and the listener are plain functions with no fixture to
// write to; SetUp empties them for each test.
std::vector<std::string> gBoxes;
std::vector<std::string> gScriptErrors;

// Takes the place of the message box and returns at once, so no test waits for a button.
TString RecordBox(TMessageKind /*kind*/, const TString& text, const TString& /*caption*/,
                  const TStringList& /*buttons*/, const TString& /*icon*/) {
  gBoxes.push_back(Utf8(text));
  return TString();
}

void RecordScriptError(void* /*context*/, const TString& text) {
  gScriptErrors.push_back(Utf8(text));
}

// A song stand-in with an undo chain that owns a mapper.
class TActionsTestSong : public TDocumentRoot {
 public:
  TActionsTestSong() : mpMidiMapper(new TMidiMapper(this)) {
    AddChildNode(mpMidiMapper.Get(), MemberElementName(u"mpMidiMapper"),
                 kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  TPtr<TMidiMapper> mpMidiMapper;
};

// Each call adds the action name, the answers for trigger, switch, relative and absolute, the
// maximum scaling, the integer and the boolean, closed by a semicolon. The booleans pass through
// tostring because string.format in Lua 5.1 does not convert them itself. "Edit" returns before
// recording and needs edit_twice, which the undo test registers. The limits 10, 20 and 30 differ
// from the defaults 128, 64 and 32, so a test can tell which ones are in use.
const char* const kRecordingActions = R"(
calls = ""
function available_actions() return { "Zeta", "Alpha", "Edit" } end
function invoke_action(name, message)
  if name == "Edit" then edit_twice() return end
  calls = calls .. string.format("%s %s %s %s %s %s %d %s;", name,
    tostring(message:is_trigger()), tostring(message:is_switch()),
    tostring(message:is_rel_value()), tostring(message:is_abs_value()),
    tostring(message.value_max_scaling), message.int_value,
    tostring(message.boolean_value))
end
MAX_SEQUENCE_MAPPINGS = 10
MAX_TRACK_MAPPINGS = 20
MAX_SEND_TRACK_MAPPINGS = 30
)";

class MidiActions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterMappingTestClasses(); }
  void SetUp() override {
    gBoxes.clear();
    gScriptErrors.clear();
    // The test program suppresses boxes; these tests read them.
    EndSuppressDialogs();
    SetMessageBoxHook(&RecordBox);
    // TearDown has to pass the same function and context pair to remove this listener.
    AddScriptingEngineErrorListener(&RecordScriptError, nullptr);
    TDirectory folder = TDirectory::UserPreferences();
    folder.Descend(TString(u"Scripts"));
    // The folder has to exist before LoadMapper can write the script into it.
    folder.Create(true);
    // The file name is appended without a separator, so Path() must end with one.
    mScriptPath = Utf8(folder.Path()) + "GlobalMidiActions.lua";
  }
  void TearDown() override {
    // The script lies in a folder shared by the tests, so it is deleted to keep it out of the next
    // one. A failed removal, when a test wrote no script, is ignored.
    std::remove(mScriptPath.c_str());
    RemoveScriptingEngineErrorListener(&RecordScriptError, nullptr);
    SetMessageBoxHook(nullptr);
    BeginSuppressDialogs();
  }

  // Writes the script before creating the mapper, but the returned mapper has not run it yet. The
  // check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
  TPtr<TMidiMapper> LoadMapper(const std::string& script) {
    EXPECT_TRUE(VelmoraTest::WriteFileText(mScriptPath, script));
    return TPtr<TMidiMapper>(new TMidiMapper());
  }

  static std::vector<std::string> Names(TMidiMapper& mapper) {
    std::vector<std::string> names;
    for (const TString& name : mapper.ActionNames()) {
      names.push_back(Utf8(name));
    }
    return names;
  }

  // Asking for the engine loads the script, so this counts as a use of the mapper and needs a
  // script that loads. The text is copied before the pop because Lua guarantees the pointer just
  // while the value is on the stack. A missing global gives an empty string.
  static std::string Calls(TMidiMapper& mapper) {
    lua_State* state = mapper.ScriptingEngine()->LuaState();
    lua_getfield(state, LUA_GLOBALSINDEX, "calls");
    std::string calls = lua_tostring(state, -1) ? lua_tostring(state, -1) : "";
    lua_pop(state, 1);
    return calls;
  }

  // The modes are plain integers so that a case can pass 0 for the one its message does not use.
  // The maximum of 0.5 shows up as the scaling in the recorded calls, and prints without a
  // rounding tail because a float holds it exactly.
  static TPtr<TMidiMapping> Mapping(int noteMode, int controllerMode) {
    TPtr<TMidiMapping> pMapping(new TMidiMapping());
    pMapping->NoteModeObservable().SetEnumValue(TMidiMapping::TNoteMode(noteMode));
    pMapping->ControllerModeObservable().SetEnumValue(
        TMidiMapping::TControllerMode(controllerMode));
    pMapping->MaxObservable() = 0.5f;
    return pMapping;
  }

  std::string mScriptPath;
};

TEST_F(MidiActions, ReadsActionsInScriptOrderAndTheLimits) {
  TPtr<TMidiMapper> pMapper = LoadMapper(kRecordingActions);
  // "Zeta" stays ahead of "Alpha", which shows that the list is not sorted.
  EXPECT_EQ(Names(*pMapper), (std::vector<std::string>{"Zeta", "Alpha", "Edit"}));
  EXPECT_TRUE(pMapper->IsKnownAction(TString(u"Alpha")));
  EXPECT_FALSE(pMapper->IsKnownAction(TString(u"Beta")));
  EXPECT_EQ(pMapper->MaxSequenceMappings(), 10);
  EXPECT_EQ(pMapper->MaxTrackMappings(), 20);
  EXPECT_EQ(pMapper->MaxSendTrackMappings(), 30);
  EXPECT_TRUE(gBoxes.empty());
}

// A song whose mapper no one asks never makes an interpreter (nor loads
// the Lua library); each first use does, once, and runs as it always did.
TEST_F(MidiActions, TheScriptLoadsAtItsFirstUseNotWithTheMapper) {
  struct TCase {
    const char* mUse;
    std::function<void(TMidiMapper&)> mRun;
    const char* mCalls;  // what the script recorded
  };
  const TCase cases[] = {
      {"names", [](TMidiMapper& mapper) { mapper.ActionNames(); }, ""},
      {"known", [](TMidiMapper& mapper) { EXPECT_TRUE(mapper.IsKnownAction(TString(u"Zeta"))); },
       ""},
      {"limits", [](TMidiMapper& mapper) { EXPECT_EQ(mapper.MaxTrackMappings(), 20); }, ""},
      {"engine", [](TMidiMapper& mapper) { EXPECT_NE(mapper.ScriptingEngine(), nullptr); }, ""},
      {"action",
       [](TMidiMapper& mapper) {
         // The temporary mapping lives until the end of the full expression, so the pointer stays
         // valid during the call.
         mapper.InvokeNoteOnAction(TString(u"Alpha"), Mapping(TMidiMapping::kTrigger, 0).Get(), 1);
       },
       "Alpha true false false false 0.5 -1 false;"},
  };
  for (const TCase& test : cases) {
    // The counter runs on across mappers, so the checks compare with its value before this one was
    // made.
    const int64_t made = TScriptingEngine::CreatedCount();
    TPtr<TMidiMapper> pMapper = LoadMapper(kRecordingActions);
    EXPECT_EQ(TScriptingEngine::CreatedCount(), made) << test.mUse;
    test.mRun(*pMapper);
    EXPECT_EQ(TScriptingEngine::CreatedCount(), made + 1) << test.mUse;
    // Calls itself uses the engine, so it must follow the count check above; otherwise it could be
    // the one that created the interpreter.
    EXPECT_EQ(Calls(*pMapper), test.mCalls) << test.mUse;
    EXPECT_EQ(Names(*pMapper), (std::vector<std::string>{"Zeta", "Alpha", "Edit"})) << test.mUse;
    EXPECT_EQ(TScriptingEngine::CreatedCount(), made + 1) << test.mUse;
  }
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_TRUE(gScriptErrors.empty());
}

TEST_F(MidiActions, BadExportsKeepWhatWasReadAndSayWhy) {
  struct TCase {
    const char* mScript;
    std::vector<std::string> mNames;
    int mLimits[3];
    const char* mBox;  // part of the one box shown, or null for none
  };
  // Reading stops at the first bad entry: the 3 ends the list after "A" and "B", "C" is lost, and
  // the limits are still read. One missing limit sends all three back to 128, 64 and 32 without a
  // box. When available_actions is no function or returns no table, the limits stay at 0 instead
  // of the defaults.
  const TCase cases[] = {
      {"function available_actions() return { 'A', 'B', 3, 'C' } end\n"
       "MAX_SEQUENCE_MAPPINGS = 1 MAX_TRACK_MAPPINGS = 2 MAX_SEND_TRACK_MAPPINGS = 3",
       {"A", "B"},
       {1, 2, 3},
       "('actions' list contains an invalid value)"},
      {"function available_actions() return { 'A' } end\n"
       "MAX_SEQUENCE_MAPPINGS = 1 MAX_TRACK_MAPPINGS = 2",
       {"A"},
       {128, 64, 32},
       nullptr},
      {"available_actions = 5", {}, {0, 0, 0}, "Failed to initialize MIDI actions. MIDI mapping"},
      {"function available_actions() return 'A' end", {}, {0, 0, 0}, "must return a table"},
  };
  for (const TCase& test : cases) {
    gBoxes.clear();
    TPtr<TMidiMapper> pMapper = LoadMapper(test.mScript);
    // Names is the first use here and brings up the box, if there is one; the limits read next
    // must not add a second.
    EXPECT_EQ(Names(*pMapper), test.mNames) << test.mScript;
    EXPECT_EQ(pMapper->MaxSequenceMappings(), test.mLimits[0]) << test.mScript;
    EXPECT_EQ(pMapper->MaxTrackMappings(), test.mLimits[1]) << test.mScript;
    EXPECT_EQ(pMapper->MaxSendTrackMappings(), test.mLimits[2]) << test.mScript;
    if (test.mBox) {
      ASSERT_EQ(gBoxes.size(), 1u) << test.mScript;
      EXPECT_NE(gBoxes[0].find(test.mBox), std::string::npos) << gBoxes[0];
    } else {
      EXPECT_TRUE(gBoxes.empty()) << test.mScript;
    }
  }
}

TEST_F(MidiActions, AUserScriptWithASyntaxErrorNamesBothScriptsAndLeavesNoActions) {
  TPtr<TMidiMapper> pMapper = LoadMapper("function available_actions( return {} end");
  // The script is read at its first use, and only then says what is wrong.
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_TRUE(pMapper->ActionNames().IsEmpty());
  ASSERT_EQ(gBoxes.size(), 1u);
  const std::string& box = gBoxes[0];
  EXPECT_NE(box.find("Failed to initialize custom MIDI actions from the user preferences: '" +
                     mScriptPath + "'"),
            std::string::npos)
      << box;
  // The box also gives the path of the default script, next to that of the user's own.
  EXPECT_NE(box.find(Utf8(DefaultMappingScriptPath(TString(u"GlobalMidiActions.lua")))),
            std::string::npos)
      << box;
  EXPECT_NE(box.find("Script Error:\n"), std::string::npos);
  // A script that does not compile leaves the default limits, unlike one that loads but fails to
  // deliver its actions, where they are 0.
  EXPECT_EQ(pMapper->MaxSequenceMappings(), TMidiMapper::kDefaultMaxSequenceMappings);
}

TEST_F(MidiActions, TheShippedScriptLoadsCleanly) {
  // The shipped script is copied to the user folder, so it takes the same path through the mapper
  // as a user's script.
  const std::string script =
      VelmoraTest::ReadFileText(VELMORA_PLUGIN_RESOURCES "/Scripts/GlobalMidiActions.lua");
  ASSERT_FALSE(script.empty());
  TPtr<TMidiMapper> pMapper = LoadMapper(script);
  EXPECT_EQ(pMapper->MaxSequenceMappings(), 128);
  EXPECT_EQ(pMapper->MaxTrackMappings(), 64);
  EXPECT_EQ(pMapper->MaxSendTrackMappings(), 32);
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_TRUE(gScriptErrors.empty());
}

TEST_F(MidiActions, WithoutAScriptThereAreNoActionsAndNoBox) {
  // The mapper is created directly here because LoadMapper would write a file.
  std::remove(mScriptPath.c_str());
  TPtr<TMidiMapper> pMapper(new TMidiMapper());
  EXPECT_TRUE(pMapper->ActionNames().IsEmpty());
  EXPECT_TRUE(gBoxes.empty());
}

TEST_F(MidiActions, MessagesTellTheScriptHowTheMappingReadTheValue) {
  TPtr<TMidiMapper> pMapper = LoadMapper(kRecordingActions);
  struct TCase {
    int mNoteMode;
    int mControllerMode;
    char mMessage;  // 'n' note-on, 'f' note-off, 'c' controller
    int mValue;
    const char* mCall;
  };
  // A trigger carries no value, so its integer is -1. A gate turns a note-on of 10 into 127 and a
  // note-off into 0. The value mode passes 64 on unchanged. The relative mode subtracts 64: 70
  // becomes 6 and 60 becomes -4, and the boolean tells the direction. For the absolute readings
  // the boolean is false at 64 and true at 65.
  const TCase cases[] = {
      {TMidiMapping::kTrigger, 0, 'n', 100, "Alpha true false false false 0.5 -1 false;"},
      {TMidiMapping::kTrigger, 0, 'f', 0, "Alpha false false false false 0.5 -1 false;"},
      {TMidiMapping::kGate, 0, 'n', 10, "Alpha true true false true 0.5 127 true;"},
      {TMidiMapping::kGate, 0, 'f', 0, "Alpha false true false true 0.5 0 false;"},
      {TMidiMapping::kValue, 0, 'n', 64, "Alpha false true false true 0.5 64 false;"},
      {0, TMidiMapping::kRelativeBinOffset, 'c', 70, "Alpha true true true false 0.5 6 true;"},
      {0, TMidiMapping::kRelativeBinOffset, 'c', 60, "Alpha true true true false 0.5 -4 false;"},
      {0, TMidiMapping::kAbsolute7Bit, 'c', 65, "Alpha true true false true 0.5 65 true;"},
  };
  for (const TCase& test : cases) {
    // One mapper serves all the cases, so the record is emptied each time. Getting the engine
    // first matters: loading the script afterwards would run its own reset of calls.
    lua_State* state = pMapper->ScriptingEngine()->LuaState();
    lua_pushstring(state, "");
    lua_setfield(state, LUA_GLOBALSINDEX, "calls");
    TPtr<TMidiMapping> pMapping = Mapping(test.mNoteMode, test.mControllerMode);
    if (test.mMessage == 'n') {
      pMapper->InvokeNoteOnAction(TString(u"Alpha"), pMapping.Get(), test.mValue);
    } else if (test.mMessage == 'f') {
      pMapper->InvokeNoteOffAction(TString(u"Alpha"), pMapping.Get());
    } else {
      pMapper->InvokeControllerAction(TString(u"Alpha"), pMapping.Get(), test.mValue);
    }
    EXPECT_EQ(Calls(*pMapper), test.mCall);
  }
  EXPECT_TRUE(gScriptErrors.empty());
}

TEST_F(MidiActions, UnknownActionsDoNothingAndScriptErrorsAreReported) {
  // In Lua the later definition replaces the earlier one, so just "Alpha" and "Boom" are known
  // here. The local record keeps the first invoke_action reachable after its name is redefined.
  TPtr<TMidiMapper> pMapper =
      LoadMapper(std::string(kRecordingActions) +
                 "function available_actions() return { 'Alpha', 'Boom' } end\n"
                 "local record = invoke_action\n"
                 "function invoke_action(name, message)\n"
                 "  if name == 'Boom' then error('boom failed') end\n"
                 "  record(name, message)\n"
                 "end\n");
  TPtr<TMidiMapping> pMapping = Mapping(TMidiMapping::kTrigger, 0);
  // The script could handle "Zeta", but the name is not in its list, so the mapper does not call
  // it and reports nothing.
  pMapper->InvokeNoteOnAction(TString(u"Zeta"), pMapping.Get(), 1);
  EXPECT_EQ(Calls(*pMapper), "");
  EXPECT_TRUE(gScriptErrors.empty());
  pMapper->InvokeNoteOnAction(TString(u"Boom"), pMapping.Get(), 1);
  ASSERT_EQ(gScriptErrors.size(), 1u);
  EXPECT_NE(gScriptErrors[0].find("boom failed"), std::string::npos);
  // The engine stays usable.
  pMapper->InvokeNoteOnAction(TString(u"Alpha"), pMapping.Get(), 1);
  // "Boom" left no entry, because its error is raised before record is reached.
  EXPECT_EQ(Calls(*pMapper), "Alpha true false false false 0.5 -1 false;");
}

// The function bound into Lua takes no arguments, so it finds its song through this global. It
// must be set before the action runs.
TActionsTestSong* gEditedSong = nullptr;

void EditTwice() {
  for (int i = 0; i < 2; ++i) {
    gEditedSong->mpMidiMapper->ActionMappings().Append(new TMidiActionMappings());
  }
}

TEST_F(MidiActions, EveryEditOfOneActionIsOneUndoStep) {
  EXPECT_TRUE(VelmoraTest::WriteFileText(mScriptPath, kRecordingActions));
  TPtr<TActionsTestSong> pSong(new TActionsTestSong());
  gEditedSong = pSong.Get();
  TMidiMapper& mapper = *pSong->mpMidiMapper;
  // The engine call loads the script first; edit_twice then has to be registered before "Edit" is
  // invoked, as the script looks it up when it runs.
  TLuaModule(mapper.ScriptingEngine()->LuaState()).Function("edit_twice", &EditTwice);
  const int steps = pSong->UndoChain()->Count();
  TPtr<TMidiMapping> pMapping = Mapping(TMidiMapping::kTrigger, 0);
  mapper.InvokeNoteOnAction(TString(u"Edit"), pMapping.Get(), 1);
  EXPECT_EQ(mapper.ActionMappings().NodeCount(), 2);
  // The two appends made by the script add one step, so the single undo below takes both bindings
  // away.
  EXPECT_EQ(pSong->UndoChain()->Count(), steps + 1);
  ASSERT_TRUE(pSong->UndoChain()->Undo());
  EXPECT_EQ(mapper.ActionMappings().NodeCount(), 0);
  // The song is released at the end of the test, so the global must not keep pointing at it.
  gEditedSong = nullptr;
}

TEST_F(MidiActions, BoundMappingsRunTheirActionUntilTheyAreRemoved) {
  EXPECT_TRUE(VelmoraTest::WriteFileText(mScriptPath, kRecordingActions));
  TPtr<TActionsTestSong> pSong(new TActionsTestSong());
  TMidiMapper& mapper = *pSong->mpMidiMapper;
  TPtr<TMidiActionMappings> pBinding(new TMidiActionMappings());
  pBinding->Action() = TString(u"Zeta");
  mapper.ActionMappings().Append(pBinding.Get());
  TPtr<TMidiMapping> pMapping = Mapping(TMidiMapping::kGate, 0);
  pBinding->MidiMappings().Append(pMapping.Get());

  // Appending the mapping to a binding creates its invoker and fills the mapping's action with
  // handlers that lead to it.
  ASSERT_EQ(pBinding->Invokers().Count(), 1);
  TMidiMappingAction& action = pMapping->Action();
  EXPECT_EQ(action.mBindingKind, TMidiMappingAction::kBoundToScriptAction);
  EXPECT_EQ(action.mpInvoker, pBinding->Invokers()[0].Get());
  // The gate mode reports the velocity 90 as 127.
  action.mNoteOnHandler(90);
  // A renamed action is followed.
  pBinding->Action() = TString(u"Alpha");
  action.mNoteOffHandler();
  action.mControllerHandler(5);
  // The note-on ran under the old name and the next two calls under the new one. The controller
  // value 5 arrives unchanged, with both the trigger and the boolean false.
  EXPECT_EQ(Calls(mapper),
            "Zeta true true false true 0.5 127 true;"
            "Alpha false true false true 0.5 0 false;"
            "Alpha false true false true 0.5 5 false;");

  // pMapping still holds the mapping after it leaves the list, so the reference action stays valid
  // for the checks below.
  pBinding->MidiMappings().Erase(0);
  EXPECT_EQ(pBinding->Invokers().Count(), 0);
  EXPECT_EQ(action.mBindingKind, TMidiMappingAction::kUnbound);
  EXPECT_EQ(action.mpInvoker, nullptr);
  // The handlers must be cleared along with the invoker, or a later message could still reach an
  // invoker that is gone.
  EXPECT_FALSE(action.mNoteOnHandler.IsSet());
  EXPECT_FALSE(action.mNoteOffHandler.IsSet());
  EXPECT_FALSE(action.mControllerHandler.IsSet());
}

}  // namespace

}  // namespace velmora
