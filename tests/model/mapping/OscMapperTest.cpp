/*
 * Tests how the OSC mapper lists its messages, passes incoming ones to a Lua script and logs who
 * handled them. The fixture writes the script to the user preferences, creates a mapper with one
 * built-in message and collects message boxes and script errors in global lists. TOscMessage
 * encodes a real OSC packet and hands it to the mapper with a flag telling whether a built-in
 * message took it. The script is read at its first use, so boxes about a bad script appear then
 * and not when the mapper is created.
 */
#include <gtest/gtest.h>

#include <osc/OscOutboundPacketStream.h>
#include <osc/OscReceivedElements.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "foundation/files/Directory.h"
#include "foundation/system/Messages.h"
#include "model/mapping/OscMapper.h"
#include "scripting/engine/ScriptingEngine.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;

// Global because the box hook and the error listener are plain functions; SetUp empties both
// lists.
std::vector<std::string> gOscBoxes;
std::vector<std::string> gOscScriptErrors;

TString RecordOscBox(TMessageKind /*kind*/, const TString& text, const TString& /*caption*/,
                     const TStringList& /*buttons*/, const TString& /*icon*/) {
  gOscBoxes.push_back(Utf8(text));
  return TString();
}

void RecordOscScriptError(void* /*context*/, const TString& text) {
  gOscScriptErrors.push_back(Utf8(text));
}

// Handles "/x" and "/y", answers nil for "/nil", and writes each call's
// arguments into "calls".
const char* const kRecordingScript = R"(
calls = ""
function available_messages()
  return {
    { name = "/x", arguments = { "number", "number", "number" }, description = "Three" },
    { name = "/y", description = "None" },
  }
end
function process_message(address, arguments)
  local parts = {}
  for _, argument in ipairs(arguments) do
    parts[#parts + 1] = argument.tag .. "=" .. tostring(argument.value)
  end
  calls = calls .. address .. "(" .. table.concat(parts, ",") .. ");"
  if address == "/nil" then return nil end
  return address == "/x" or address == "/y"
end
)";

// Allows message boxes but redirects them into the list while a test runs; TearDown puts the
// suppression back and removes the hook, the listener and the script.
class OscMapper : public ::testing::Test {
 protected:
  void SetUp() override {
    gOscBoxes.clear();
    gOscScriptErrors.clear();
    EndSuppressDialogs();
    SetMessageBoxHook(&RecordOscBox);
    AddScriptingEngineErrorListener(&RecordOscScriptError, nullptr);
    TDirectory folder = TDirectory::UserPreferences();
    folder.Descend(TString(u"Scripts"));
    folder.Create(true);
    // Path() must end with a separator, since none is added here.
    mScriptPath = Utf8(folder.Path()) + "GlobalOscActions.lua";
  }
  void TearDown() override {
    std::remove(mScriptPath.c_str());
    RemoveScriptingEngineErrorListener(&RecordOscScriptError, nullptr);
    SetMessageBoxHook(nullptr);
    BeginSuppressDialogs();
  }

  // The built-in list is set before anything uses the script, and setting it does not load the
  // script. Its one entry has no arguments, so Names shows it as "/trigger/midi/0".
  TPtr<TOscMapper> LoadMapper(const std::string& script) {
    EXPECT_TRUE(VelmoraTest::WriteFileText(mScriptPath, script));
    TPtr<TOscMapper> pMapper(new TOscMapper());
    TList<TOscMapper::TActionInfo> builtIns;
    builtIns.Append(TOscMapper::TActionInfo{TString(u"/trigger/midi"), {}, TString(u"MIDI")});
    pMapper->SetBuiltInMessages(builtIns);
    return pMapper;
  }

  // Joins each name with its argument count: "/x" with three arguments becomes "/x/3". "/y"
  // declares no arguments in the script and gives "/y/0".
  static std::vector<std::string> Names(const TList<TOscMapper::TActionInfo>& messages) {
    std::vector<std::string> names;
    for (const TOscMapper::TActionInfo& info : messages) {
      names.push_back(Utf8(info.mName) + "/" + std::to_string(info.mArguments.Count()));
    }
    return names;
  }

  // Loads the script if that has not happened yet, and needs a mapper whose script loads, because
  // the engine is null otherwise. The string is copied before the pop, while Lua still guarantees
  // the pointer.
  static std::string Calls(TOscMapper& mapper) {
    lua_State* state = mapper.ScriptingEngine()->LuaState();
    lua_getfield(state, LUA_GLOBALSINDEX, "calls");
    std::string calls = lua_tostring(state, -1) ? lua_tostring(state, -1) : "";
    lua_pop(state, 1);
    return calls;
  }

  // The newest line is the last one. Its number is 1 for a handled message and 2 for an unhandled
  // one. The log must not be empty, or the index would be -1.
  static std::string LastStatus(const TOscMapper& mapper) {
    const TOscMapper::TStatusLine& line = mapper.StatusLog()[mapper.StatusLog().Count() - 1];
    return std::to_string(line.mFirst) + " " + Utf8(line.mSecond);
  }

  std::string mScriptPath;
};

// Builds one message and hands it to the mapper as the server would.
class TOscMessage {
 public:
  // Opens the message in the buffer; arguments are added with << until SendTo closes it.
  explicit TOscMessage(const char* address) : mStream(mBuffer, sizeof(mBuffer)) {
    mStream << osc::BeginMessage(address);
  }
  // The C++ type of the argument picks its OSC tag, so callers write osc::int32(7) or 1.0f on
  // purpose.
  template <typename T>
  TOscMessage& operator<<(const T& argument) {
    mStream << argument;
    return *this;
  }
  // The address must repeat the one given to the constructor, as it is passed separately from the
  // packet. Call this once per object, since it ends the message.
  void SendTo(TOscMapper& mapper, const char* address, bool handled) {
    mStream << osc::EndMessage;
    // The packet refers to mBuffer and does not copy it, so this object has to outlive the call.
    const osc::ReceivedPacket packet(mStream.Data(),
                                     osc::osc_bundle_element_size_t(mStream.Size()));
    mapper.ProcessMessage(TString(address), osc::ReceivedMessage(packet), handled);
  }

 private:
  // The whole encoded message has to fit in here; the stream throws when it runs out of room.
  char mBuffer[1024];
  osc::OutboundPacketStream mStream;
};

TEST_F(OscMapper, TheScriptsMessagesComeBeforeTheBuiltInOnes) {
  TPtr<TOscMapper> pMapper = LoadMapper(kRecordingScript);
  EXPECT_EQ(Names(pMapper->AllMessages()),
            (std::vector<std::string>{"/x/3", "/y/0", "/trigger/midi/0"}));
  EXPECT_TRUE(gOscBoxes.empty());
}

// A mapper no one asks never makes an interpreter (nor loads the Lua
// library); each first use does, once, and a message a built-in one
// handled is no use of the script.
TEST_F(OscMapper, TheScriptLoadsAtItsFirstUseNotWithTheMapper) {
  struct TCase {
    const char* mUse;
    std::function<void(TOscMapper&)> mRun;
    const char* mCalls;  // what the script recorded
  };
  const TCase cases[] = {
      {"all", [](TOscMapper& mapper) { mapper.AllMessages(); }, ""},
      {"script's", [](TOscMapper& mapper) { mapper.ScriptMessages(); }, ""},
      {"engine", [](TOscMapper& mapper) { EXPECT_NE(mapper.ScriptingEngine(), nullptr); }, ""},
      {"unhandled message",
       [](TOscMapper& mapper) {
         TOscMessage message("/y");
         message.SendTo(mapper, "/y", false);
         EXPECT_EQ(LastStatus(mapper), "1 /y");
       },
       "/y();"},
  };
  for (const TCase& test : cases) {
    const int64_t made = TScriptingEngine::CreatedCount();
    TPtr<TOscMapper> pMapper = LoadMapper(kRecordingScript);
    TOscMessage builtIn("/trigger/midi");
    // Sent before the first count check to prove that a message already handled by a built-in one
    // does not load the script.
    builtIn.SendTo(*pMapper, "/trigger/midi", true);
    EXPECT_EQ(TScriptingEngine::CreatedCount(), made) << test.mUse;
    test.mRun(*pMapper);
    EXPECT_EQ(TScriptingEngine::CreatedCount(), made + 1) << test.mUse;
    // Must come after the count check, because Calls asks for the engine itself.
    EXPECT_EQ(Calls(*pMapper), test.mCalls) << test.mUse;
    EXPECT_EQ(Names(pMapper->AllMessages()),
              (std::vector<std::string>{"/x/3", "/y/0", "/trigger/midi/0"}))
        << test.mUse;
    EXPECT_EQ(TScriptingEngine::CreatedCount(), made + 1) << test.mUse;
  }
  EXPECT_TRUE(gOscBoxes.empty());
  EXPECT_TRUE(gOscScriptErrors.empty());
}

TEST_F(OscMapper, StatusLinesTellWhoHandledTheMessage) {
  TPtr<TOscMapper> pMapper = LoadMapper(kRecordingScript);
  {
    TOscMessage message("/x");
    message << 1.0f << 2.0f << 3.0f;
    message.SendTo(*pMapper, "/x", false);
  }
  // The script answers true for "/x", hence the 1. The argument count is added just when there are
  // arguments, as the plain "1 /y" below shows.
  EXPECT_EQ(LastStatus(*pMapper), "1 /x with 3 arguments");
  {
    TOscMessage message("/other");
    message << osc::int32(7);
    message.SendTo(*pMapper, "/other", false);
  }
  // The script records "/other" too but answers false, so the line starts with 2.
  EXPECT_EQ(LastStatus(*pMapper), "2 /other with 1 arguments");
  {
    TOscMessage message("/y");
    message.SendTo(*pMapper, "/y", false);
  }
  EXPECT_EQ(LastStatus(*pMapper), "1 /y");
  // Handled by a built-in message: the script is not asked.
  const std::string calls = Calls(*pMapper);
  {
    TOscMessage message("/trigger/note_off");
    message << osc::int32(1) << osc::int32(2);
    message.SendTo(*pMapper, "/trigger/note_off", true);
  }
  EXPECT_EQ(LastStatus(*pMapper), "1 /trigger/note_off with 2 arguments");
  // An unchanged record shows that the script was not called for the message marked as handled.
  EXPECT_EQ(Calls(*pMapper), calls);
  EXPECT_TRUE(gOscScriptErrors.empty());
}

// The script must answer with a boolean. Nil is not taken as a quiet false: it reaches the error
// listeners, and the message is logged with 2.
TEST_F(OscMapper, ANilAnswerIsReportedAndLoggedAsUnhandled) {
  TPtr<TOscMapper> pMapper = LoadMapper(kRecordingScript);
  TOscMessage message("/nil");
  message.SendTo(*pMapper, "/nil", false);
  EXPECT_EQ(LastStatus(*pMapper), "2 /nil");
  ASSERT_EQ(gOscScriptErrors.size(), 1u);
  EXPECT_NE(gOscScriptErrors[0].find("not a boolean"), std::string::npos);
}

TEST_F(OscMapper, TheScriptGetsEachArgumentWithItsTagAndValue) {
  TPtr<TOscMapper> pMapper = LoadMapper(kRecordingScript);
  TOscMessage message("/args");
  const char blob[] = {'a', 'b'};
  // The character 'A' arrives as its code 65, and the MIDI message as one integer: 0x00903C7F is
  // 9452671. The blob's length is given as 2 because the array has no terminator. The nil argument
  // still reaches the script as a table with a tag, so ipairs does not stop at it.
  message << osc::int32(-5) << osc::int64(1) << 0.5f << 2.25 << 'A' << osc::MidiMessage(0x00903C7F)
          << "text" << osc::Symbol("sym") << osc::Blob(blob, 2) << true << false << osc::OscNil;
  message.SendTo(*pMapper, "/args", false);
  EXPECT_EQ(Calls(*pMapper),
            "/args(i=-5,h=1,f=0.5,d=2.25,c=65,m=9452671,s=text,S=sym,b=ab,T=true,F=false,N=nil);");
}

TEST_F(OscMapper, BadMessageListsKeepWhatWasRead) {
  struct TCase {
    const char* mEntries;
    std::vector<std::string> mNames;
    const char* mBox;  // part of the one box, or null
    bool mReported;    // an interpreter error went to the error listeners
  };
  // The first invalid entry ends the reading, so "/c" is lost although it is well formed. A number
  // is not accepted as a name or description, even though Lua could convert it. A bad argument
  // drops the message it belongs to. An entry that is no table raises an interpreter error, which
  // goes to the listeners and shows no box; "/a" is kept.
  const TCase cases[] = {
      {"{ name = '/a', description = 'A' }, { name = 5, description = 'B' }, "
       "{ name = '/c', description = 'C' }",
       {"/a/0"},
       "(available_messages contains invalid values)",
       false},
      {"{ name = '/a', description = 'A' }, { name = '/b', description = 7 }",
       {"/a/0"},
       "(available_messages contains invalid values)",
       false},
      {"{ name = '/a', arguments = { 'number', 3 }, description = 'A' }",
       {},
       "(available_messages contains an invalid argument)",
       false},
      {"{ name = '/a', description = 'A' }, 'not a table'", {"/a/0"}, nullptr, true},
  };
  for (const TCase& test : cases) {
    // Both lists are emptied for each case, since the checks below count the boxes and errors of
    // this mapper alone.
    gOscBoxes.clear();
    gOscScriptErrors.clear();
    TPtr<TOscMapper> pMapper =
        LoadMapper(std::string("function available_messages() return { ") + test.mEntries +
                   " } end\nfunction process_message() return false end\n");
    std::vector<std::string> expected = test.mNames;
    // The built-in message follows whatever could be read from the script.
    expected.push_back("/trigger/midi/0");
    EXPECT_EQ(Names(pMapper->AllMessages()), expected) << test.mEntries;
    if (test.mBox) {
      ASSERT_EQ(gOscBoxes.size(), 1u) << test.mEntries;
      EXPECT_NE(gOscBoxes[0].find(test.mBox), std::string::npos) << gOscBoxes[0];
    } else {
      EXPECT_TRUE(gOscBoxes.empty()) << test.mEntries;
    }
    EXPECT_EQ(!gOscScriptErrors.empty(), test.mReported) << test.mEntries;
  }

  gOscBoxes.clear();
  // No list at all is reported with a box of its own and still leaves the built-in message. The
  // temporary mapper lives until the names have been collected.
  EXPECT_EQ(Names(LoadMapper("function available_messages() return nil end")->AllMessages()),
            (std::vector<std::string>{"/trigger/midi/0"}));
  ASSERT_EQ(gOscBoxes.size(), 1u);
  EXPECT_NE(gOscBoxes[0].find("(available_messages return nil)"), std::string::npos);
}

TEST_F(OscMapper, AUserScriptWithASyntaxErrorLeavesTheBuiltInMessagesAlone) {
  TPtr<TOscMapper> pMapper = LoadMapper("function process_message( return true end");
  // The script is read at its first use, and only then says what is wrong.
  EXPECT_TRUE(gOscBoxes.empty());
  // This is the first use. It shows the box and returns null, so Calls cannot be used on this
  // mapper.
  EXPECT_EQ(pMapper->ScriptingEngine(), nullptr);
  ASSERT_EQ(gOscBoxes.size(), 1u);
  EXPECT_NE(gOscBoxes[0].find("Failed to initialize custom OSC actions from the user "
                              "preferences: '" +
                              mScriptPath + "'"),
            std::string::npos);
  EXPECT_EQ(Names(pMapper->AllMessages()), (std::vector<std::string>{"/trigger/midi/0"}));
  TOscMessage message("/x");
  message << 1.0f;
  message.SendTo(*pMapper, "/x", false);
  // With no script to ask, a message that no built-in one handled is logged with 2.
  EXPECT_EQ(LastStatus(*pMapper), "2 /x with 1 arguments");
}

TEST_F(OscMapper, TheShippedScriptLoadsCleanly) {
  const std::string script =
      VelmoraTest::ReadFileText(VELMORA_PLUGIN_RESOURCES "/Scripts/GlobalOscActions.lua");
  ASSERT_FALSE(script.empty());
  TPtr<TOscMapper> pMapper = LoadMapper(script);
  // A null engine would mean that the script failed to load.
  ASSERT_NE(pMapper->ScriptingEngine(), nullptr);
  EXPECT_TRUE(gOscBoxes.empty());
  EXPECT_TRUE(gOscScriptErrors.empty());
  // The shipped script has to answer false, not nil, for an address it does not know; nil would
  // show up as a script error below.
  TOscMessage message("/unknown");
  message.SendTo(*pMapper, "/unknown", false);
  EXPECT_EQ(LastStatus(*pMapper), "2 /unknown");
  EXPECT_TRUE(gOscScriptErrors.empty());
}

}  // namespace

}  // namespace velmora
