/*
 * These tests drive the models of the two script devices, the audio one and the meta one, through
 * registration, loading, saving, reloading and failure. A test usually hands the host a Lua script
 * under an identifier, makes a device load it, and then reads back the status text, the parameter
 * list, the engine and the boxes shown. The device finds its script through the host, so the
 * script has to be added before the device is loaded; an identifier without a script is itself a
 * tested case. Globals of the running script are read straight from the engine's Lua state, which
 * exists only after a successful load.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "devices/scripting/AudioScriptDspDevice.h"
#include "devices/scripting/AudioScriptTestSupport.h"
#include "devices/support/NativeDevicesScope.h"
#include "document/DocumentTestSupport.h"
#include "document/xml/NodeRegistry.h"
#include "foundation/text/Exceptions.h"
#include "model/devices/FilterDeviceContainer.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using AudioScriptTest::AddScript;
using AudioScriptTest::Global;
using AudioScriptTest::LoadedDevice;
using AudioScriptTest::LoadedMetaDevice;
using AudioScriptTest::ParameterLines;
using AudioScriptTest::RewriteScript;
using AudioScriptTest::RunChunk;
using VelmoraTest::SavedXml;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// The registry's start hook with the script host, and every box shown.
class AudioScriptDevices : public ::testing::Test {
 protected:
  // Dereferences the instance without a check, so it may be used only while the classes are
  // registered: between finalizing and registering again the instance is null.
  TAudioScriptDeviceHost& Host() { return *TAudioScriptDeviceHost::Instance(); }

  TNativeDevicesScope mScope;
  VelmoraTest::TDialogScript mDialogs;
};

// A script parameter as documents store it.
TPtr<TAudioScriptDeviceParameter> StoredParameter(const char* name, float value) {
  // Only the identifier and the value are filled in. Name, range and default stay as the
  // constructor leaves them, which is why such a parameter prints as "(N/A) 0..1 0 0.7" further
  // down until a script declares it.
  TPtr<TAudioScriptDeviceParameter> pParameter(new TAudioScriptDeviceParameter());
  pParameter->mIdentifier = Text(name);
  pParameter->SetValue(value);
  return pParameter;
}

// Saves the document and reads it into a new one.
TPtr<TScriptDeviceDocument> SavedAndRead(TScriptDeviceDocument& document) {
  // The trip goes through a real file and ends in a second document, so the caller still holds the
  // first one and can compare the two.
  const std::string path = VelmoraTest::CurrentTestFolder("document-") + "devices.xml";
  document.SaveToFile(Text(path));
  TPtr<TScriptDeviceDocument> pRead(new TScriptDeviceDocument());
  pRead->LoadFromFile(Text(path));
  return pRead;
}

// Covers what registration adds: node classes that can be created by name, DSP devices for both
// models, and view creators. It also checks that nothing of this shows up among the native
// records.
TEST_F(AudioScriptDevices, TheStartHookRegistersClassesAndCreatorsButNoRecord) {
  for (const char* name :
       {"TAudioScriptDevice", "TAudioScriptMetaDevice", "TAudioScriptDeviceParameter"}) {
    EXPECT_TRUE(IsDocumentNodeClassRegistered(Text(name))) << name;
  }
  // A device created by name has no script yet. Its names therefore fall back to the type's own,
  // and its status is empty rather than an error.
  const TPtr<TDocumentNode> pNode(CreateDocumentNodeByName(Text("TAudioScriptDevice")));
  auto* pDevice = dynamic_cast<TAudioScriptDevice*>(pNode.Get());
  ASSERT_NE(nullptr, pDevice);
  EXPECT_EQ("AudioScriptDevice", Utf8(pDevice->DeviceTypeName()));
  EXPECT_EQ("AudioScriptDevice", Utf8(pDevice->BaseDisplayName()));
  EXPECT_EQ("", Utf8(pDevice->Status()));
  const TPtr<TDocumentNode> pMetaNode(CreateDocumentNodeByName(Text("TAudioScriptMetaDevice")));
  auto* pMeta = dynamic_cast<TAudioScriptMetaDevice*>(pMetaNode.Get());
  ASSERT_NE(nullptr, pMeta);
  EXPECT_EQ("AudioScriptMetaDevice", Utf8(pMeta->DeviceTypeName()));
  EXPECT_EQ("*CM>None", Utf8(pMeta->BaseShortName()));
  const TPtr<TDocumentNode> pParameterNode(
      CreateDocumentNodeByName(Text("TAudioScriptDeviceParameter")));
  EXPECT_NE(nullptr, dynamic_cast<TAudioScriptDeviceParameter*>(pParameterNode.Get()));

  // The factory is given only the model and the place in the chain, so the casts show that it
  // tells the audio model from the meta model by itself.
  const TPtr<TDspDevice> pDsp(TPlayerDspDeviceFactory::Instance()->CreateDspDevice(
      pDevice, TPlayerDspDeviceFactory::kChainDevice));
  EXPECT_NE(nullptr, dynamic_cast<TAudioScriptDspDevice*>(pDsp.Get()));
  const TPtr<TDspDevice> pMetaDsp(TPlayerDspDeviceFactory::Instance()->CreateDspDevice(
      pMeta, TPlayerDspDeviceFactory::kChainDevice));
  EXPECT_NE(nullptr, dynamic_cast<TAudioScriptMetaDspDevice*>(pMetaDsp.Get()));
  for (const char* name : {"TAudioScriptDevice", "TAudioScriptMetaDevice"}) {
    const TFilterDeviceViewFactory::TCreator* pCreator =
        TFilterDeviceViewFactory::Instance()->CreatorOf(Text(name));
    ASSERT_NE(nullptr, pCreator) << name;
    // A creator is registered under both names but returns no view. The audio device is passed for
    // the meta name as well, since the argument makes no difference to the expected null.
    EXPECT_EQ(nullptr, (*pCreator)(pDevice)) << name;
  }
  for (const std::string& line : VelmoraTest::NativeRecordLines()) {
    EXPECT_EQ(std::string::npos, line.find("AudioScript")) << line;
  }
  EXPECT_TRUE(Host().Scripts().IsEmpty());
  EXPECT_FALSE(Host().IsScriptEditingEnabled());

  // The host lives exactly as long as the registration: finalizing removes the instance and
  // registering makes one again. Registering last also leaves the fixture in the state it started
  // with.
  FinalizeTrackDeviceDocumentClasses();
  EXPECT_EQ(nullptr, TAudioScriptDeviceHost::Instance());
  RegisterTrackDeviceDocumentClasses();
  EXPECT_NE(nullptr, TAudioScriptDeviceHost::Instance());
}

// No script is known: documents keep what they hold, say nothing and
// report the missing script.
TEST_F(AudioScriptDevices, AnUnknownScriptLoadsSilentlyAndSavesBackEqual) {
  TScriptDeviceDocument document;
  TPtr<TAudioScriptDevice> pDevice = LoadedDevice("com.test.gain");
  // With no script to supply a name, the display name is set by hand. It has to survive the file,
  // because nothing else could restore it on reading.
  pDevice->mDisplayName = Text("Gain");
  pDevice->ScriptParameters().Append(StoredParameter("gain", 0.7f).Get());
  pDevice->ScriptParameters().Append(StoredParameter("mix", 0.25f).Get());
  document.mpDevices->Append(pDevice.Get());
  TPtr<TAudioScriptMetaDevice> pMeta = LoadedMetaDevice("com.test.meta");
  pMeta->ScriptParameters().Append(StoredParameter("depth", 0.5f).Get());
  document.mpDevices->Append(pMeta.Get());

  const TPtr<TScriptDeviceDocument> pRead = SavedAndRead(document);

  EXPECT_EQ(std::vector<std::string>(), mDialogs.mShown);
  ASSERT_EQ(2, pRead->mpDevices->NodeCount());
  auto* pReadDevice = dynamic_cast<TAudioScriptDevice*>(pRead->mpDevices->At(0));
  auto* pReadMeta = dynamic_cast<TAudioScriptMetaDevice*>(pRead->mpDevices->At(1));
  ASSERT_NE(nullptr, pReadDevice);
  ASSERT_NE(nullptr, pReadMeta);
  EXPECT_EQ("com.test.gain", Utf8(pReadDevice->mIdentifier.Value()));
  EXPECT_EQ("Gain", Utf8(pReadDevice->BaseDisplayName()));
  EXPECT_EQ("com.test.gain", Utf8(pReadDevice->DeviceTypeName()));
  // The columns are name, range, default and value. With no declaration to go by, the name, range
  // and default are the constructor's, while 0.7 and 0.25 come from the file.
  EXPECT_EQ("(N/A) 0..1 0 0.7\n(N/A) 0..1 0 0.25\n",
            ParameterLines(pReadDevice->ScriptParameters()));
  // Two script parameters and one that the device has itself make three. Lookup goes by the stored
  // identifier, so "mix" is found although its line prints "(N/A)".
  EXPECT_EQ(3, pReadDevice->ParameterCount());
  EXPECT_NE(nullptr, pReadDevice->ParameterByName(Text("mix")));
  EXPECT_EQ("(N/A) 0..1 0 0.5\n", ParameterLines(pReadMeta->ScriptParameters()));
  for (TFilterDevice* pEach :
       {static_cast<TFilterDevice*>(pReadDevice), static_cast<TFilterDevice*>(pReadMeta)}) {
    // The status is reached through the concrete class, as the loop holds both devices only as
    // filter devices. Reading the observable also checks that it carries the same text as the
    // status.
    const auto* pStatus =
        pEach == pReadDevice ? &pReadDevice->StatusObservable() : &pReadMeta->StatusObservable();
    EXPECT_EQ("*Compile Error!*", Utf8(pStatus->Value()));
  }
  EXPECT_EQ(nullptr, pReadDevice->ScriptingEngine().Get());
  const std::string saved = SavedXml(document);
  // Equal XML means that a document can pass through an installation lacking the script without
  // losing identifiers, names or values.
  EXPECT_EQ(saved, SavedXml(*pRead));
  for (const char* element :
       {"<Identifier>com.test.gain</Identifier>", "<DisplayName>Gain</DisplayName>", "<Parameters>",
        "<Identifier>gain</Identifier>", "<DestParameter>"}) {
    EXPECT_NE(std::string::npos, saved.find(element)) << element;
  }
}

// What a device script finds in its globals.
TEST_F(AudioScriptDevices, TheSandboxKeepsTheHarmlessGlobalsOnly) {
  // The main chunk runs while the device loads, so the result waits in the global "sandbox"
  // afterwards. It holds the type of each listed name in list order, then the outcome of a string
  // method call.
  AddScript("com.test.sandbox", R"(
local names = {"io", "string", "require", "debug", "os", "jit", "pcall", "loadstring",
               "math", "table", "print", "setmetatable", "pairs", "rawget"}
local seen = {}
for _, name in ipairs(names) do seen[#seen + 1] = type(_G[name]) end
sandbox = table.concat(seen, " ") .. " " .. ("a"):upper()
)");
  TPtr<TAudioScriptDevice> pDevice = LoadedDevice("com.test.sandbox");
  ASSERT_NE(nullptr, pDevice->ScriptingEngine().Get());
  lua_State* state = pDevice->ScriptingEngine()->LuaState();
  // The first eight names, from io to loadstring, are nil; math and table are tables; the last
  // four are functions. The string table is hidden as a global, yet the final "A" shows that
  // methods called on a string value still work.
  EXPECT_EQ("nil nil nil nil nil nil nil nil table table function function function function A",
            Global(state, "sandbox"));
  // The registry stays out of reach: no way leads to the taken libraries.
  EXPECT_NE("", RunChunk(state, "return debug.getregistry()._LOADED.os.execute"));
  // The product table is looked up through _G by a name computed in C++, so the check follows that
  // name if it changes.
  EXPECT_EQ("", RunChunk(state, "assert(type(_G['" + Utf8(AudioScriptProductTableName()) +
                                    "'].AudioDevice) == 'table')"));
  EXPECT_EQ("Up and running...", Utf8(pDevice->Status()));
}

// The string library's C functions, which no time limit can stop, refuse
// huge results and patterns whose backtracking could run for seconds;
// ordinary uses pass.
TEST_F(AudioScriptDevices, TheSandboxBoundsTheStringLibrarysCCalls) {
  // The script's content is of no interest; it only has to load, so that there is an engine with
  // the sandboxed library to run chunks in.
  AddScript("com.test.strings", "loaded = true");
  TPtr<TAudioScriptDevice> pDevice = LoadedDevice("com.test.strings");
  ASSERT_NE(nullptr, pDevice->ScriptingEngine().Get());
  lua_State* state = pDevice->ScriptingEngine()->LuaState();
  struct TCase {
    const char* mChunk;
    const char* mError;  // the start of the message after the place; empty: passes
  };
  // Refusals of size go by the whole result, separators included: 1000 times "x" with 999
  // separators of 2000 bytes makes 1,999,000 bytes, although the count is small. The last row
  // would make 100,000 times 100, or 10,000,000 bytes. Refusals of cost concern several open-ended
  // quantifiers over a long subject; a single one, as in '%S+' over 9000 bytes, passes.
  const TCase cases[] = {
      {"assert(('ab'):rep(3, ',') == 'ab,ab,ab')", ""},
      {"local s = ('x'):rep(2^31)", "string.rep: a result of 2147483648 bytes is refused"},
      {"local s = ('x'):rep(1000, ('y'):rep(2000))", "string.rep: a result of"},
      {"assert(('key=value'):match('(%w+)=(%w+)') == 'key')", ""},
      {"assert(('a-b'):find('-', 1, true) == 2)", ""},
      // Sets, classes and "?" are one item each; ranges are no quantifiers.
      {"assert(('x'):rep(5000):find('[a-z][A-Z]?[0-9]') == nil)", ""},
      {"assert(('1'):rep(500):match('^%d+%.?%d*$'))", ""},
      {"local n = 0 for w in ('ab '):rep(3000):gmatch('%S+') do n = n + 1 end assert(n == 3000)",
       ""},
      {"local s, n = ('aaa'):gsub('a', 'bb') assert(s == 'bbbbbb' and n == 3)", ""},
      {"local s = ('a'):rep(40):find(('a*'):rep(20) .. 'b')",
       "string.find: the pattern is too costly"},
      {"local s = ('a'):rep(5000):match('^(a-)(a-)(a-)b')",
       "string.match: the pattern is too costly"},
      {"for w in ('a'):rep(100000):gmatch('(a*)(a*)b') do end",
       "string.gmatch: the pattern is too costly"},
      {"local s = ('a'):rep(100000):gsub('a', ('b'):rep(100))", "string.gsub: a result of"},
  };
  const auto start = std::chrono::steady_clock::now();
  for (const TCase& c : cases) {
    const std::string error = RunChunk(state, c.mChunk);
    if (*c.mError == 0) {
      EXPECT_EQ("", error) << c.mChunk;
    } else {
      // Lua puts the place before the message, and these chunks are one line long. Searching for
      // ":1: " together with the text therefore pins the message to its beginning.
      EXPECT_NE(std::string::npos, error.find(std::string(":1: ") + c.mError))
          << c.mChunk << ": " << error;
    }
  }
  // The bound covers all rows together. It catches a refusal that comes only after the costly work
  // has been done, which the message check alone would let through.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// Parameters declared in __init appear in the order of the calls, and their values start at the
// declared defaults.
TEST_F(AudioScriptDevices, AddParameterDeclaresParametersInInit) {
  AddScript("com.test.filter", R"(
function __init(device)
  device:add_parameter("cutoff", 20, 20000, 1000)
  device:add_parameter("resonance", 0, 1, 0.5)
end
)");
  AddScript("com.test.none", "x = 1");
  TPtr<TAudioScriptDevice> pDevice = LoadedDevice("com.test.filter");
  EXPECT_EQ("Up and running...", Utf8(pDevice->Status()));
  EXPECT_EQ("cutoff 20..20000 1000 1000\nresonance 0..1 0.5 0.5\n",
            ParameterLines(pDevice->ScriptParameters()));
  // The count includes the device's own parameter, while the list of script parameters and the
  // declarations hold just the two from the script. Lookup by name gives the very object in the
  // list, not a copy.
  ASSERT_EQ(3, pDevice->ParameterCount());
  EXPECT_EQ(pDevice->ScriptParameters().At(0), pDevice->ParameterByName(Text("cutoff")));
  EXPECT_STREQ("cutoff", pDevice->ScriptParameters().At(0)->Utf8DisplayName());
  EXPECT_EQ(0, pDevice->ScriptParameters().At(0)->AppliesImmediately());
  EXPECT_EQ(2, pDevice->DeviceImpl()->DeclaredParameters().Count());

  // The same script serves both kinds of device. The difference is that parameters of the meta
  // device apply immediately and those of the audio device do not.
  TPtr<TAudioScriptMetaDevice> pMeta = LoadedMetaDevice("com.test.filter");
  ASSERT_EQ(2, pMeta->ScriptParameters().NodeCount());
  EXPECT_EQ(1, pMeta->ScriptParameters().At(0)->AppliesImmediately());

  // A script without __init is valid: it loads, runs and simply has no parameters.
  TPtr<TAudioScriptDevice> pPlain = LoadedDevice("com.test.none");
  EXPECT_EQ("Up and running...", Utf8(pPlain->Status()));
  EXPECT_EQ(0, pPlain->ScriptParameters().NodeCount());
  EXPECT_EQ(std::vector<std::string>(), mDialogs.mShown);
}

// Each failing load shows its box, keeps no engine and no parameter.
TEST_F(AudioScriptDevices, FailingLoadsShowTheirBoxes) {
  // The title depends on both the device and the stage of the failure. A script that does not
  // compile gives "Audio Script Error" for the audio device and "Audio Scripting Tool Error" for
  // the meta device; when __init fails, the two titles are the other way round.
  const struct {
    bool mMeta;
    const char* mScript;
    const char* mTitle;
    const char* mError;
  } cases[] = {
      {false, "function (", "Audio Script Error", "'<name>' expected"},
      {true, "function (", "Audio Scripting Tool Error", "'<name>' expected"},
      {false,
       "function __init(d) d:add_parameter('gain', 0, 1, 0) d:add_parameter('gain', 0, 1, 0) end",
       "Audio Scripting Tool Error",
       "parameter names must be unique. a parameter with the name 'gain' was already added."},
      {true,
       "function __init(d) d:add_parameter('gain', 0, 1, 0) d:add_parameter('gain', 0, 1, 0) end",
       "Audio Script Error",
       "parameter names must be unique. a parameter with the name 'gain' was already added."},
      {false, "function __init(d) d:add_parameter('gain', 0, 1) end", "Audio Scripting Tool Error",
       "no matching overload"},
      {false, "function __init(d) error('init failed') end", "Audio Scripting Tool Error",
       "init failed"},
  };
  int index = 0;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mScript);
    // A fresh identifier for each row keeps the scripts apart in the host, so no row can pick up
    // the script of an earlier one.
    const std::string identifier = "com.test.fail" + std::to_string(index++);
    const TAudioScriptDeviceHost::TScriptInfo info = AddScript(identifier, row.mScript);
    // The boxes are cleared before the load, so the count of one below belongs to this row alone.
    mDialogs.mShown.clear();
    TPtr<TFilterDevice> pDevice;
    // Status, engine and parameters are read through the concrete class. Both branches then hand
    // the device on as a filter device for the lookup they share.
    if (row.mMeta) {
      TPtr<TAudioScriptMetaDevice> pMeta = LoadedMetaDevice(identifier);
      EXPECT_EQ("*Compile Error!*", Utf8(pMeta->Status()));
      EXPECT_EQ(nullptr, pMeta->ScriptingEngine().Get());
      EXPECT_EQ(0, pMeta->ScriptParameters().NodeCount());
      pDevice = pMeta.Get();
    } else {
      TPtr<TAudioScriptDevice> pAudio = LoadedDevice(identifier);
      EXPECT_EQ("*Compile Error!*", Utf8(pAudio->Status()));
      EXPECT_EQ(nullptr, pAudio->ScriptingEngine().Get());
      EXPECT_EQ(0, pAudio->ScriptParameters().NodeCount());
      pDevice = pAudio.Get();
    }
    // In the rows with a duplicate name, the first add_parameter call was accepted before the
    // second failed. Finding no "gain" shows that a partly finished __init leaves nothing behind.
    EXPECT_EQ(nullptr, pDevice->ParameterByName(Text("gain")));
    ASSERT_EQ(1u, mDialogs.mShown.size());
    const std::string& box = mDialogs.mShown[0];
    // The head names the bundle path and the author, both of which come from the script's info.
    // The Lua error is searched for only behind the head, so text in the path cannot satisfy the
    // check.
    const std::string head = std::string(row.mTitle) + ": Audio script plugin '" +
                             Utf8(info.mBundlePath) +
                             "' failed to load.\n\nPlease contact the author (Tester) for "
                             "assistance...\n\n";
    EXPECT_EQ(head, box.substr(0, head.size()));
    EXPECT_NE(std::string::npos, box.find(row.mError, head.size())) << box;
  }
}

// A device built directly from a script's info throws when the script fails, whereas the loads by
// identifier above end in a status text and a device without an engine. The message gives the
// script's display name.
TEST_F(AudioScriptDevices, AConstructorGivenAFailingScriptThrows) {
  const TAudioScriptDeviceHost::TScriptInfo info = AddScript("com.test.broken", "function (");
  try {
    TPtr<TAudioScriptDevice> pDevice(new TAudioScriptDevice(info));
    FAIL() << "made a device of a broken script";
  } catch (const TReadableException& exception) {
    EXPECT_EQ("Failed to initialize the script plugin 'Test com.test.broken'.",
              Utf8(exception.Message()));
  }
  // With a working script the same kind of constructor takes its identity from the info: the
  // identifier becomes the type name, and the script's name becomes the display name.
  const TAudioScriptDeviceHost::TScriptInfo good = AddScript("com.test.good", "x = 1");
  TPtr<TAudioScriptMetaDevice> pMeta(new TAudioScriptMetaDevice(good));
  EXPECT_EQ("Up and running...", Utf8(pMeta->Status()));
  EXPECT_EQ("com.test.good", Utf8(pMeta->DeviceTypeName()));
  EXPECT_EQ("Test com.test.good", Utf8(pMeta->BaseDisplayName()));
}

// __process_input exists after the main chunk and is removed in __init, yet it counts as a
// function. __process_audio is defined only inside __init and does not count. The lookup thus lies
// between the two, and scripts must define their callbacks at the top level.
TEST_F(AudioScriptDevices, FunctionsAreLookedUpOnceAfterTheMainScript) {
  AddScript("com.test.lookup", R"(
function __process_input(name, value) end
function __init(device)
  function __process_audio(l, r, n) end
  __process_input = nil
end
)");
  TPtr<TAudioScriptDevice> pDevice = LoadedDevice("com.test.lookup");
  const TLuaAudioDeviceScript& script = *pDevice->Script();
  EXPECT_TRUE(script.IsFunction(TLuaDeviceScript::kProcessInput));
  EXPECT_FALSE(script.IsFunction(TLuaDeviceScript::kProcess));
  EXPECT_FALSE(script.IsFunction(TLuaDeviceScript::kFlushAudio));
  EXPECT_TRUE(script.IsFunction(TLuaDeviceScript::kInit));
}

// Parameters can only be declared while the device loads the script.
TEST_F(AudioScriptDevices, AddParameterRefusesOtherThreads) {
  // The script keeps the device object in a global, so that a later call can reach add_parameter
  // when loading is over.
  AddScript("com.test.later", R"(
function __init(device) kept = device end
function later() kept:add_parameter("late", 0, 1, 0) end
)");
  TPtr<TAudioScriptDevice> pDevice = LoadedDevice("com.test.later");
  lua_State* state = pDevice->ScriptingEngine()->LuaState();
  std::string error;
  // The lambda writes to a local of the test, which is read right after, so this relies on the
  // call returning only when the chunk has finished.
  VelmoraTest::RunInRole(kThreadRoleAudio, [&] { error = RunChunk(state, "later()"); });
  EXPECT_NE(std::string::npos,
            error.find("sorry. parameters can only be added in the device's '__init' function."))
      << error;
  EXPECT_EQ(0, pDevice->ScriptParameters().NodeCount());
}

// A successful reload replaces the engine and the declarations but carries values over by name. A
// failed one drops the engine and leaves the parameters alone.
TEST_F(AudioScriptDevices, ReloadKeepsTheValuesOfParametersDeclaredAgain) {
  const TAudioScriptDeviceHost::TScriptInfo info = AddScript("com.test.reload", R"(
function __init(device)
  device:add_parameter("gain", 0, 1, 0.5)
  device:add_parameter("old", 0, 1, 0.5)
end
)");
  TPtr<TAudioScriptDevice> pDevice = LoadedDevice("com.test.reload");
  // 0.7 differs from the old default 0.5 and from the new default 1, so the value after the reload
  // tells whether it was kept or reset.
  pDevice->ParameterByName(Text("gain"))->SetValue(0.7f);
  // Records the kinds of notification in the order they arrive. Attaching the observer already
  // yields the first entry, kNotifyAttached, before any reload.
  struct TReloadCounter : public TGuiObject {
    void Heard(TObservable*, TNotificationKind kind) { mKinds.push_back(kind); }
    std::vector<int> mKinds;
  };
  TPtr<TReloadCounter> pCounter(new TReloadCounter());
  pDevice->ScriptReloadedObservable().AddObserver(pCounter.Get(), &TReloadCounter::Heard);
  // Kept for comparing addresses only; the reload may release the engine, so it must not be
  // dereferenced.
  const TScriptingEngine* pFormerEngine = pDevice->ScriptingEngine().Get();
  RewriteScript(info, R"(
function __init(device)
  device:add_parameter("gain", 0, 2, 1)
  device:add_parameter("mix", 0, 1, 0.25)
end
)");

  pDevice->ReloadScript();

  // "gain" has taken the new range 0..2 and default 1 but keeps 0.7. "mix" is new and starts at
  // its default, and "old" is gone because the new script does not declare it.
  EXPECT_EQ("gain 0..2 1 0.7\nmix 0..1 0.25 0.25\n", ParameterLines(pDevice->ScriptParameters()));
  EXPECT_EQ(nullptr, pDevice->ParameterByName(Text("old")));
  EXPECT_EQ(3, pDevice->ParameterCount());
  EXPECT_NE(pFormerEngine, pDevice->ScriptingEngine().Get());
  EXPECT_EQ("Up and running...", Utf8(pDevice->Status()));
  EXPECT_EQ((std::vector<int>{kNotifyAttached, kNotifyBeforeChange, kNotifyAfterChange}),
            pCounter->mKinds);

  // A reload that fails keeps what the device had.
  pDevice->ParameterByName(Text("mix"))->SetValue(0.9f);
  RewriteScript(info, "function (");
  pDevice->ReloadScript();
  // The value 0.9 set after the first reload is still there, so parameters stay usable while the
  // script is broken, although status and engine show the failure.
  EXPECT_EQ("gain 0..2 1 0.7\nmix 0..1 0.25 0.9\n", ParameterLines(pDevice->ScriptParameters()));
  EXPECT_EQ(3, pDevice->ParameterCount());
  EXPECT_EQ("*Compile Error!*", Utf8(pDevice->Status()));
  EXPECT_EQ(nullptr, pDevice->ScriptingEngine().Get());
  // The one box comes from the failed reload; the successful one before it showed none.
  EXPECT_EQ(1u, mDialogs.mShown.size());
}

// Stored parameters take the declaration of their name; the others stay
// as documents made them.
TEST_F(AudioScriptDevices, LoadingGivesStoredParametersTheirDeclarations) {
  // The script declares "cutoff" but not "drive", so one document shows both outcomes side by
  // side.
  AddScript("com.test.declared", R"(
function __init(device)
  device:add_parameter("cutoff", 20, 20000, 1000)
end
)");
  TScriptDeviceDocument document;
  TPtr<TAudioScriptDevice> pDevice = LoadedDevice("com.test.declared");
  // 5000 lies far outside 0..1, the range a stored parameter has before its declaration arrives. A
  // value limited to that range while reading would show up in the line expected below.
  pDevice->ParameterByName(Text("cutoff"))->SetValue(5000.0f);
  pDevice->ScriptParameters().Append(StoredParameter("drive", 0.3f).Get());
  document.mpDevices->Append(pDevice.Get());

  const TPtr<TScriptDeviceDocument> pRead = SavedAndRead(document);

  auto* pReadDevice = dynamic_cast<TAudioScriptDevice*>(pRead->mpDevices->At(0));
  ASSERT_NE(nullptr, pReadDevice);
  // The stored "cutoff" gets name, range and default from the script and keeps its value. "drive"
  // is not dropped for lack of a declaration and still counts among the device's three parameters.
  EXPECT_EQ("cutoff 20..20000 1000 5000\n(N/A) 0..1 0 0.3\n",
            ParameterLines(pReadDevice->ScriptParameters()));
  EXPECT_EQ(3, pReadDevice->ParameterCount());
  EXPECT_EQ("Up and running...", Utf8(pReadDevice->Status()));
}

// The device's script is unknown to the host, so the short name must come from the link alone and
// follow it whenever it changes.
TEST_F(AudioScriptDevices, TheMetaShortNameNamesTheDestination) {
  TFilterDeviceContainer chain;
  TPtr<TTestDevice> pTarget(new TTestDevice());
  chain.AppendDevice(pTarget.Get());
  TPtr<TAudioScriptMetaDevice> pMeta = LoadedMetaDevice("com.test.unknown");
  chain.AppendDevice(pMeta.Get());
  EXPECT_EQ("*CM>None", Utf8(pMeta->BaseShortName()));
  // The link picks its destination by three numbers. Track -1 resolves to the chain the meta
  // device sits in, effect 0 is the target appended first, and parameter 1 is that target's
  // parameter at index 1.
  TMetaDeviceLink& link = pMeta->Link(0);
  link.TrackParameter().SetValue(-1.0f);
  link.EffectParameter().SetValue(0.0f);
  link.ParameterParameter().SetValue(1.0f);
  ASSERT_EQ(pTarget->Parameter(1), link.DestinationParameter());
  EXPECT_EQ("*CM>" + Utf8(pTarget->Parameter(1)->DisplayName()), Utf8(pMeta->BaseShortName()));
  // A parameter index of -1 means no destination, which brings the name back to "None".
  link.ParameterParameter().SetValue(-1.0f);
  EXPECT_EQ("*CM>None", Utf8(pMeta->BaseShortName()));
}

}  // namespace

}  // namespace velmora
