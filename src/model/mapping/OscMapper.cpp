/*
 * Connects OSC input to a Lua actions script, and keeps the list of known messages and a status
 * log. The engine is created at the first call that needs it; the script's available_messages then
 * fills the front of the full list, with the built-in messages behind it. A received message
 * passes through ProcessMessage, which offers it to the script's process_message if it is still
 * unhandled and then logs one line. Without an engine, the built-in list and the log keep working.
 */
#include "model/mapping/OscMapper.h"

#include <osc/OscReceivedElements.h>

#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "model/mapping/MappingScriptCall.h"
#include "model/mapping/MidiMapper.h"
#include "scripting/engine/ScriptingEngine.h"

namespace velmora {

namespace {

const char* const kOscTopic = "Osc";
const char16_t* const kOscActionsScript = u"GlobalOscActions.lua";

void ShowOscScriptError(const char16_t* text) { ShowErrorMessage(TString(text), ProductCaption()); }

const char16_t* const kInvalidValues =
    u"Failed to initialize the internal OSC actions script (available_messages contains invalid "
    u"values). OSC mappings may not be available. Please try reinstalling the application.";

// Reads the string field of the table on top; false when it is no string.
bool ReadStringField(lua_State* state, const char* field, TString& value) {
  lua_getfield(state, -1, field);
  // The exact type test turns numbers away; lua_isstring would accept them, and name = 5 would
  // pass as "5".
  const bool isString = lua_type(state, -1) == LUA_TSTRING;
  if (isString) {
    value = TString(lua_tostring(state, -1));
  }
  // Popped in both cases, so the caller's table is back on top for the next field.
  lua_pop(state, 1);
  return isString;
}

// Runs inside lua_cpcall: the messages of the table "available_messages"
// returned, appended until the first invalid one.
int ReadAvailableMessages(lua_State* state) {
  // lua_cpcall passes its pointer as a light userdata, the function's one argument, hence index 1.
  auto* messages = static_cast<TList<TOscMapper::TActionInfo>*>(lua_touserdata(state, 1));
  PushRawGlobal(state, "available_messages");
  lua_call(state, 0, 1);
  if (!lua_istable(state, -1)) {
    ShowOscScriptError(
        u"Failed to initialize the internal OSC actions script (available_messages return nil). "
        u"OSC actions may not be available. Please try reinstalling the application.");
    // A plain return counts as success for lua_cpcall, so ReadScriptMessages shows no second box
    // after this one.
    return 0;
  }
  lua_pushnil(state);
  // lua_next takes the key on top and pushes the next key and value. The body must therefore leave
  // the stack with the key on top and the entry popped.
  while (lua_next(state, -2) != 0) {
    if (!lua_istable(state, -1)) {
      // Does not return: control jumps to the lua_cpcall in ReadScriptMessages, which reports it.
      // It is raised before `info` is built, so the jump skips no destructor of it.
      return luaL_error(state, "available_messages: an entry is not a table");
    }
    TOscMapper::TActionInfo info;
    if (!ReadStringField(state, "name", info.mName)) {
      ShowOscScriptError(kInvalidValues);
      return 0;
    }
    // Arguments are optional: a missing or non-table field leaves mArguments empty and the entry
    // is still accepted, unlike a bad name or description.
    lua_getfield(state, -1, "arguments");
    if (lua_istable(state, -1)) {
      lua_pushnil(state);
      while (lua_next(state, -2) != 0) {
        if (lua_type(state, -1) != LUA_TSTRING) {
          ShowOscScriptError(
              u"Failed to initialize the internal OSC actions script (available_messages contains "
              u"an invalid argument). OSC mappings may not be available. Please try reinstalling "
              u"the application.");
          return 0;
        }
        info.mArguments.Append(TString(lua_tostring(state, -1)));
        lua_pop(state, 1);
      }
    }
    // Removes the "arguments" value, table or not, so that the entry is on top again for
    // "description".
    lua_pop(state, 1);
    if (!ReadStringField(state, "description", info.mDescription)) {
      ShowOscScriptError(kInvalidValues);
      return 0;
    }
    messages->Append(info);
    lua_pop(state, 1);
  }
  return 0;
}

// One entry of the arguments table: {tag = ..., value = ...}.
void PushArgument(lua_State* state, const osc::ReceivedMessageArgument& argument) {
  lua_createtable(state, 0, 2);
  // The tag becomes a one-letter string: an int32 of 5 arrives in the script as {tag = "i", value
  // = 5}.
  const char tag[2] = {argument.TypeTag(), 0};
  lua_pushstring(state, tag);
  lua_setfield(state, -2, "tag");
  // The tag selects the matching accessor, so the unchecked variants need no type test of their
  // own.
  switch (argument.TypeTag()) {
    case 'i': lua_pushnumber(state, argument.AsInt32Unchecked()); break;
    // A double holds integers exactly up to 2^53; larger ones are rounded.
    case 'h': lua_pushnumber(state, double(argument.AsInt64Unchecked())); break;
    case 'f': lua_pushnumber(state, argument.AsFloatUnchecked()); break;
    case 'd': lua_pushnumber(state, argument.AsDoubleUnchecked()); break;
    // Plain char may be signed or unsigned depending on the platform; the cast makes byte 0xFF
    // arrive as -1 on each.
    case 'c': lua_pushnumber(state, static_cast<signed char>(argument.AsCharUnchecked())); break;
    case 'm': lua_pushnumber(state, argument.AsMidiMessageUnchecked()); break;
    case 't': lua_pushnumber(state, double(argument.AsTimeTagUnchecked())); break;
    case 's': lua_pushstring(state, argument.AsStringUnchecked()); break;
    case 'S': lua_pushstring(state, argument.AsSymbolUnchecked()); break;
    case 'b': {
      const void* data = nullptr;
      osc::osc_bundle_element_size_t size = 0;
      argument.AsBlobUnchecked(data, size);
      // Pushed with its length, because a blob may contain zero bytes that would end a C string.
      lua_pushlstring(state, static_cast<const char*>(data), size_t(size));
      break;
    }
    case 'T': lua_pushboolean(state, 1); break;
    case 'F': lua_pushboolean(state, 0); break;
    // Storing nil creates no field, so for other tags the script finds the tag but no value.
    default: lua_pushnil(state); break;
  }
  lua_setfield(state, -2, "value");
}

}  // namespace

TOscMapper::TOscMapper(TDocumentNode* song) : mServerRunning(false), mSong(song) {
  UpdateElementName();
}

TOscMapper::~TOscMapper() = default;

const TList<TOscMapper::TActionInfo>& TOscMapper::AllMessages() {
  LoadActionsScriptOnce();
  return mAllMessages;
}

const TList<TOscMapper::TActionInfo>& TOscMapper::ScriptMessages() {
  LoadActionsScriptOnce();
  return mScriptMessages;
}

TScriptingEngine* TOscMapper::ScriptingEngine() {
  LoadActionsScriptOnce();
  return mpScriptingEngine.Get();
}

void TOscMapper::LoadActionsScriptOnce() {
  if (!mActionsScriptLoaded) {
    // Set before loading, so a failed load is not tried again and its error box does not return
    // with each call.
    mActionsScriptLoaded = true;
    LoadActionsScript();
  }
}

void TOscMapper::LoadActionsScript() {
  LoadScriptEngine();
  if (mpScriptingEngine) {
    ReadScriptMessages();
  }
  // Runs even when loading failed, so that the built-in messages are listed without a script.
  RebuildAllMessages();
}

void TOscMapper::LoadScriptEngine() {
  try {
    mpScriptingEngine = new TScriptingEngine();
  } catch (const TReadableException& exception) {
    // The assignment did not take place, so the engine stays null and callers treat scripting as
    // unavailable.
    TLog::Log(kOscTopic, "%s", exception.Message().CString());
    return;
  }
  mpScriptingEngine->ApplyStrictMode();
  const TString fileName(kOscActionsScript);
  const TString path = FindMappingScript(fileName);
  if (path.IsEmpty()) {
    // Dropping the engine is how "no script" is recorded: the other methods test the pointer, not
    // a flag.
    mpScriptingEngine.Reset();
    TLog::Log(kOscTopic, "No global OSC actions found...");
    return;
  }
  TLog::Log(kOscTopic, "Loading OSC actions from file '%s'...", path.CString());
  TString output;
  TString error;
  if (mpScriptingEngine->ExecuteScript(path, output, error)) {
    return;
  }
  mpScriptingEngine.Reset();
  if (IsInUserPreferences(path)) {
    ShowUserMappingScriptError(u"OSC", path, fileName, error);
  } else {
    ShowErrorMessage(
        TString::Format(TString(u"Failed to initialize OSC actions. OSC mappings will not be "
                                u"available. Please try reinstalling the application.\n\n%s"),
                        error),
        ProductCaption());
  }
}

void TOscMapper::ReadScriptMessages() {
  TScriptingEngineCallScope scope(mpScriptingEngine.Get());
  lua_State* state = mpScriptingEngine->LuaState();
  // The protected call catches Lua errors raised while the list is read. Messages appended before
  // the error stay in mScriptMessages, and the engine stays usable for process_message.
  if (lua_cpcall(state, &ReadAvailableMessages, &mScriptMessages) != 0) {
    TScriptingEngine::TakeErrorMessage(state);
    if (!HasScriptingErrorListeners()) {
      ShowErrorMessage(
          TString::Format(TString(u"Failed to initialize the internal OSC actions script. OSC "
                                  u"mapping actions may not be available. Please try "
                                  u"reinstalling the application.\n\n%s"),
                          mpScriptingEngine->LastError()),
          ProductCaption());
    }
  }
}

void TOscMapper::SetBuiltInMessages(const TList<TActionInfo>& messages) {
  mBuiltInMessages = messages;
  RebuildAllMessages();
}

void TOscMapper::RebuildAllMessages() {
  // Built anew from both sources, so repeated calls add no duplicates. Before the script is loaded
  // this gives the built-in messages alone; LoadActionsScript rebuilds the list later.
  mAllMessages = mpScriptingEngine ? mScriptMessages : TList<TActionInfo>();
  mAllMessages.AppendList(mBuiltInMessages);
}

void TOscMapper::AddStatus(TStatusType type, const TString& text) {
  mStatusChanged.NotifyBeforeChange();
  mStatusLog.Append(TStatusLine{type, text});
  mStatusChanged.NotifyAfterChange();
}

bool TOscMapper::OfferToScript(const TString& address, const osc::ReceivedMessage& message) {
  const TMappingScriptCall call(mSong.Get(), this, mpScriptingEngine.Get());
  lua_State* state = call.State();
  // Still outside lua_pcall, hence the raw lookup: a missing process_message becomes nil here, and
  // the call below then fails as an ordinary script error.
  PushRawGlobal(state, "process_message");
  lua_pushstring(state, address.CString());
  lua_createtable(state, int(message.ArgumentCount()), 0);
  int index = 1;
  for (auto argument = message.ArgumentsBegin(); argument != message.ArgumentsEnd(); ++argument) {
    PushArgument(state, *argument);
    // Pops the entry into the next place of the array; Lua arrays start at 1.
    lua_rawseti(state, -2, index++);
  }
  bool handled = false;
  if (lua_pcall(state, 2, 1, 0) != 0) {
    TScriptingEngine::TakeErrorMessage(state);
  } else if (!lua_isboolean(state, -1)) {
    lua_pop(state, 1);
    // Puts a message where the result was, so TakeErrorMessage finds the stack as it is after a
    // failed lua_pcall.
    lua_pushstring(state, "process_message: the result is not a boolean");
    TScriptingEngine::TakeErrorMessage(state);
  } else {
    handled = lua_toboolean(state, -1) != 0;
  }
  return handled;
}

void TOscMapper::ProcessMessage(const TString& address, const osc::ReceivedMessage& message,
                                bool handled) {
  // The order of the tests matters: ScriptingEngine() loads Lua, which a message already handled
  // must not cause.
  if (!handled && ScriptingEngine()) {
    handled = OfferToScript(address, message);
  }
  const int count = int(message.ArgumentCount());
  // Two arguments give the address followed by " with 2 arguments"; none gives the bare address.
  const TString line =
      count == 0 ? address
                 : address + TString(u" with ") + IntToString(count) + TString(u" arguments");
  AddStatus(handled ? kHandledMessage : kUnhandledMessage, line);
}

}  // namespace velmora
