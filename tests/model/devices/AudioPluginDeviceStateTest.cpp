/*
 * Checks how plug-in state travels between a fake plug-in, its device and the document around
 * them. Saving takes the state from the plug-in into the device's ParameterChunk, either as the
 * plug-in's own chunk or as a bag of program names and values; loading and ApplyStateToPlugin
 * bring it back. ReadLegacyChunk does the same from older binary layouts. BagBytes writes bags
 * without help from the device, and the starting values differ by program and parameter, so a
 * value that lands in the wrong place shows.
 */
#include <algorithm>
#include <cstring>

#include "foundation/system/SystemServices.h"
#include "hosting/support/FakeAudioPluginEditor.h"
#include "model/devices/AudioPluginDeviceTestSupport.h"
#include "support/ChunkBytes.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using VelmoraTest::TChunkBytes;

// The value a test plug-in starts with for a program and a parameter.
float V(int program, int parameter) { return 0.1f * float(program) + 0.01f * float(parameter); }

// One program of a bag as the test writes it.
struct TBagProgram {
  // Plain ASCII only: each char is widened to one UTF-16 unit as it stands.
  std::string mName;
  std::vector<float> mValues;
};

// A parameter bag built field by field, in this machine's byte order or
// the other one.
std::vector<uint8_t> BagBytes(const std::vector<TBagProgram>& programs, int parameterCount,
                              bool swapped = false) {
  std::vector<uint8_t> bytes;
  const auto append = [&](auto value) {
    uint8_t field[sizeof(value)];
    std::memcpy(field, &value, sizeof(value));
    if (swapped) {
      std::reverse(field, field + sizeof(value));
    }
    bytes.insert(bytes.end(), field, field + sizeof(value));
  };
  // The header is three 32-bit integers: a 1, the program count at byte 4 and the parameter count
  // at byte 8. Tests below patch the counts at these offsets.
  append(int32_t(1));
  append(int32_t(programs.size()));
  append(int32_t(parameterCount));
  for (const TBagProgram& program : programs) {
    // The length counts UTF-16 units, not bytes, and no terminator follows: Mine is a 4 and then 8
    // bytes.
    append(int32_t(program.mName.size()));
    for (char c : program.mName) {
      append(char16_t(c));
    }
    for (float value : program.mValues) {
      append(value);
    }
  }
  return bytes;
}

std::vector<uint8_t> BytesOf(const TDocumentByteBag& bag) {
  return std::vector<uint8_t>(bag.Data(), bag.Data() + bag.Size());
}

class PluginDeviceStateTest : public PluginDeviceTest {
 protected:
  // A device in a document, its plug-in's values set per program to
  // 0.1 * program + 0.01 * parameter.
  TPtr<TPluginDeviceDocument> MakeDocument(const TFakePluginSetup& setup) {
    // The pointer MakeDevice returns is released at the end of this statement, so the document has
    // to hold the device by then.
    TPtr<TPluginDeviceDocument> pDocument(new TPluginDeviceDocument(MakeDevice("p", setup).Get()));
    VelmoraTest::TFakeAudioPlugin& plugin = FakeOf(*pDocument->mpDevice);
    // Writes past the plug-in's interface, so the device learns of the values only through the
    // refresh below. A plug-in without programs still has one row of values.
    for (size_t p = 0; p < plugin.mValues.size(); ++p) {
      for (size_t j = 0; j < plugin.mValues[p].size(); ++j) {
        plugin.mValues[p][j] = V(int(p), int(j));
      }
    }
    // As after the plug-in asked the host to update its display.
    plugin.RefreshParameterCache();
    return pDocument;
  }

  static void SetBag(TAudioPluginDevice& device, const std::vector<uint8_t>& bytes) {
    device.ParameterChunkType().SetEnumValue(TAudioPluginDevice::kParameterBag);
    device.ParameterChunk().SetData(bytes.data(), int(bytes.size()));
  }
};

TEST_F(PluginDeviceStateTest, SavingStoresEveryProgramInTheBag) {
  {
    SCOPED_TRACE("no programs");
    TPtr<TPluginDeviceDocument> pDocument = MakeDocument(PlainPluginSetup(3, 0));
    VelmoraTest::SavedXml(*pDocument);
    const TAudioPluginDevice& device = *pDocument->mpDevice;
    EXPECT_EQ(TAudioPluginDevice::kParameterBag,
              const_cast<TAudioPluginDevice&>(device).ParameterChunkType().Value());
    // A plug-in without programs is stored as one program called Default. The header takes 12
    // bytes, the name's length 4, its seven letters 14 and the three floats 12, which makes 42.
    const std::vector<uint8_t> expected = BagBytes({{"Default", {V(0, 0), V(0, 1), V(0, 2)}}}, 3);
    EXPECT_EQ(size_t(12 + 4 + 2 * 7 + 12), expected.size());
    EXPECT_EQ(expected, BytesOf(device.ParameterChunk()));
  }
  {
    SCOPED_TRACE("four programs, the third current");
    TPtr<TPluginDeviceDocument> pDocument = MakeDocument(PlainPluginSetup(2, 4));
    TAudioPluginDevice& device = *pDocument->mpDevice;
    VelmoraTest::TFakeAudioPlugin& plugin = FakeOf(device);
    device.ProgramObservable() = 2;
    // An edit not stored in the program yet: only the live values have it.
    plugin.mValues[2][1] = 0.9f;
    plugin.mParameterWrites.clear();
    VelmoraTest::SavedXml(*pDocument);
    EXPECT_EQ(BagBytes({{"Program 0", {V(0, 0), V(0, 1)}},
                        {"Program 1", {V(1, 0), V(1, 1)}},
                        {"Program 2", {V(2, 0), 0.9f}},
                        {"Program 3", {V(3, 0), V(3, 1)}}},
                       2),
              BytesOf(device.ParameterChunk()));
    // Collecting the programs must not disturb the one in use. The save ends on program 2 and puts
    // its unsaved edit back, which is why parameters 0 and 1 are each written once.
    EXPECT_EQ(2, plugin.CurrentProgram());
    EXPECT_EQ((std::vector<float>{V(2, 0), 0.9f}), plugin.mValues[2]);
    EXPECT_EQ((std::vector<int>{0, 1}), plugin.mParameterWrites);
    EXPECT_EQ(2, device.ProgramObservable().Value());
    EXPECT_TRUE(device.IsActive());
  }
}

TEST_F(PluginDeviceStateTest, TheEditorOpensOverTheMainWindowAtThePositionASaveKeeps) {
  TPtr<TPluginDeviceDocument> pDocument = MakeDocument(PlainPluginSetup(1, 0));
  TAudioPluginDevice& device = *pDocument->mpDevice;
  VelmoraTest::TFakeAudioPlugin& plugin = FakeOf(device);
  // Without an editor object there is nothing to show.
  device.ShowEditor(true);
  EXPECT_FALSE(device.IsEditorOpen());

  TPtr<VelmoraTest::TFakeEditor> pEditor(new VelmoraTest::TFakeEditor(&plugin));
  plugin.mpEditorObject = pEditor.Get();
  int mainWindow = 0;
  void* const previousMainWindow = MainWindowHandle();
  SetMainWindowHandle(&mainWindow);
  device.EditorWindowPositionObservable().SetValue({40, 50});
  device.ShowEditor(true);
  EXPECT_TRUE(device.IsEditorOpen());
  EXPECT_EQ(&mainWindow, pEditor->mParent);
  // The editor works on the device's own observable and not on a copy, so a position it leaves
  // there is what the document saves.
  EXPECT_EQ(&device.EditorWindowPositionObservable(), pEditor->PositionObservable());
  EXPECT_EQ((TPluginWindowPosition{40, 50}), pEditor->WindowPosition());
  device.ShowEditor(true);
  EXPECT_EQ(std::vector<std::string>{"open"}, pEditor->mCalls);

  // The window has been moved from 40, 50; closing the editor and saving have to carry the new
  // place into the document.
  pEditor->mWindow = {123, 456};
  device.ShowEditor(false);
  EXPECT_FALSE(device.IsEditorOpen());
  TPtr<TPluginDeviceDocument> pRead = SavedAndLoaded(*pDocument);
  EXPECT_EQ((TPluginWindowPosition{123, 456}),
            pRead->mpDevice->EditorWindowPositionObservable().Value());
  // The handle is global and holds the address of a local, so the earlier one has to go back
  // before the test ends.
  SetMainWindowHandle(previousMainWindow);
  // pEditor was declared after pDocument and is destroyed first, so the plug-in must let go of its
  // raw pointer now.
  plugin.mpEditorObject = nullptr;
}

TEST_F(PluginDeviceStateTest, ChunkAndBagSurviveASaveAndReload) {
  TFakePluginSetup chunked = PlainPluginSetup(2, 3);
  chunked.mUsesChunks = true;
  // A zero byte and bytes above 0x7f are included because text handling along the way would damage
  // those first.
  chunked.mChunk = {0x00, 0xff, 0x10, 0x7f, 0x80, 0x01};
  struct TCase {
    const char* mName;
    TFakePluginSetup mSetup;
  };
  for (const TCase& test : {TCase{"chunk", chunked}, TCase{"bag", PlainPluginSetup(2, 3)}}) {
    SCOPED_TRACE(test.mName);
    TPtr<TPluginDeviceDocument> pDocument = MakeDocument(test.mSetup);
    pDocument->mpDevice->ProgramObservable() = 1;
    TPtr<TPluginDeviceDocument> pRead = SavedAndLoaded(*pDocument);
    // Read after the save above, since saving is what fills this chunk.
    const std::vector<uint8_t> saved = BytesOf(pDocument->mpDevice->ParameterChunk());
    EXPECT_EQ(saved, BytesOf(pRead->mpDevice->ParameterChunk()));
    VelmoraTest::TFakeAudioPlugin& plugin = FakeOf(*pRead->mpDevice);
    EXPECT_EQ(1, plugin.CurrentProgram());
    if (test.mSetup.mUsesChunks) {
      EXPECT_EQ(test.mSetup.mChunk, plugin.mChunkSet);
      EXPECT_EQ(1, plugin.mChunkSetCalls);
    } else {
      EXPECT_EQ((std::vector<float>{V(1, 0), V(1, 1)}), plugin.mValues[1]);
      EXPECT_EQ((std::vector<float>{V(2, 0), V(2, 1)}), plugin.mValues[2]);
      // The device's parameter 0 is not one of the plug-in's, so the plug-in's parameter 1 is the
      // device's parameter 2.
      EXPECT_FLOAT_EQ(V(1, 1), pRead->mpDevice->Parameter(2)->Value());
    }
    // However many programs are written, one begin and one end enclose the whole load.
    EXPECT_EQ(1, plugin.mBeginSetProgramCalls);
    EXPECT_EQ(1, plugin.mEndSetProgramCalls);
    EXPECT_EQ(saved, BytesOf(SavedAndLoaded(*pRead)->mpDevice->ParameterChunk()));

    // Without the plug-in the stored bytes pass through a save untouched.
    mHost.mSetups.clear();
    // The host can no longer make the plug-in, so this load gives a device without one. pDocument
    // keeps its own and still saves normally.
    TPtr<TPluginDeviceDocument> pMissing = SavedAndLoaded(*pDocument);
    EXPECT_EQ(nullptr, pMissing->mpDevice->Plugin());
    EXPECT_EQ(saved, BytesOf(SavedAndLoaded(*pMissing)->mpDevice->ParameterChunk()));
  }
}

TEST_F(PluginDeviceStateTest, ApplyingABagWritesTheProgramsThePluginHas) {
  const std::vector<uint8_t> one = BagBytes({{"Mine", {0.9f, 0.8f}}}, 2);
  std::vector<uint8_t> overlong = one;
  // The low byte of the parameter count on a little-endian machine. The bag is 32 bytes long and
  // three values would need 36.
  overlong[8] = 3;  // three values per program, two stored
  std::vector<uint8_t> negative = one;
  // All bits set make the program count -1.
  std::memset(&negative[4], 0xff, 4);
  struct TCase {
    const char* mName;
    int mPrograms;
    int mActiveProgram;
    std::vector<uint8_t> mBag;
    // Per program of the plug-in, its values after the apply.
    std::vector<std::vector<float>> mValues;
    std::vector<std::string> mProgramNames;
  };
  // A sound bag is applied as far as both sides reach: programs and values the plug-in lacks are
  // dropped, and programs the bag lacks keep theirs, as program 2 keeps 0.2 and 0.21. A bag whose
  // counts do not match its bytes leaves the plug-in as it was. One stored program is a case of
  // its own: in a plug-in with sixteen it goes to the active program, 5, and not to program 0.
  const TCase cases[] = {
      {"one stored into sixteen: the active one only", 16, 5, one, {}, {}},
      {"one stored into one: renamed and written", 1, 0, one, {{0.9f, 0.8f}}, {"Mine"}},
      {"other byte order",
       3,
       0,
       BagBytes({{"A", {0.5f, 0.6f}}, {"B", {0.7f, 0.75f}}}, 2, true),
       {{0.5f, 0.6f}, {0.7f, 0.75f}, {V(2, 0), V(2, 1)}},
       {"A", "B", "Program 2"}},
      {"beyond the programs and values",
       1,
       0,
       BagBytes({{"A", {0.5f, 0.6f, 0.7f}}, {"B", {0.4f, 0.3f, 0.2f}}}, 3),
       {{0.5f, 0.6f}},
       {"A"}},
      {"counts beyond the bytes", 2, 0, overlong, {{V(0, 0), V(0, 1)}, {V(1, 0), V(1, 1)}}, {}},
      {"negative count", 2, 0, negative, {{V(0, 0), V(0, 1)}, {V(1, 0), V(1, 1)}}, {}},
      {"cut short",
       2,
       0,
       std::vector<uint8_t>(one.begin(), one.end() - 1),
       {{V(0, 0), V(0, 1)}, {V(1, 0), V(1, 1)}},
       {}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TPtr<TPluginDeviceDocument> pDocument = MakeDocument(PlainPluginSetup(2, test.mPrograms));
    TAudioPluginDevice& device = *pDocument->mpDevice;
    VelmoraTest::TFakeAudioPlugin& plugin = FakeOf(device);
    device.ProgramObservable() = test.mActiveProgram;
    SetBag(device, test.mBag);
    device.ApplyStateToPlugin();
    // Applying only reads the bag, so the stored bytes stay as they were, even those that could
    // not be applied.
    EXPECT_EQ(test.mBag, BytesOf(device.ParameterChunk()));
    EXPECT_EQ(test.mActiveProgram, plugin.CurrentProgram());
    // The table leaves this case empty, so the expected values are computed. Only program 5 takes
    // the values, and it keeps its own name although the bag says Mine.
    if (test.mPrograms == 16) {
      for (int p = 0; p < 16; ++p) {
        const std::vector<float> expected =
            p == 5 ? std::vector<float>{0.9f, 0.8f} : std::vector<float>{V(p, 0), V(p, 1)};
        EXPECT_EQ(expected, plugin.mValues[size_t(p)]) << p;
      }
      EXPECT_EQ("Program 5", plugin.mSetup.mPrograms[5]);
      continue;
    }
    EXPECT_EQ(test.mValues, plugin.mValues);
    for (size_t p = 0; p < test.mProgramNames.size(); ++p) {
      EXPECT_EQ(test.mProgramNames[p], plugin.mSetup.mPrograms[p]);
    }
    // The device mirrors the active program's values.
    EXPECT_FLOAT_EQ(plugin.mValues[0][1], device.Parameter(2)->Value());
  }
}

TEST_F(PluginDeviceStateTest, APluginWithoutChunkOrStoredValuesTakesTheDevicesValues) {
  TLogCapture log;
  TPtr<TPluginDeviceDocument> pDocument = MakeDocument(PlainPluginSetup(2, 0));
  TAudioPluginDevice& device = *pDocument->mpDevice;
  // The device claims a chunk while the plug-in supports none and no bytes are stored, which
  // leaves the device's own parameters as the last source.
  device.ParameterChunkType().SetEnumValue(TAudioPluginDevice::kChunk);
  device.Parameter(1)->SetValue(0.4f);
  device.Parameter(2)->SetValue(0.6f);
  VelmoraTest::TFakeAudioPlugin& plugin = FakeOf(device);
  // Set behind the device's back, so 0.4 and 0.6 can only come from ApplyStateToPlugin.
  plugin.mValues[0] = {0.0f, 0.0f};
  device.ApplyStateToPlugin();
  EXPECT_EQ((std::vector<float>{0.4f, 0.6f}), plugin.mValues[0]);
  EXPECT_EQ(0, plugin.mChunkSetCalls);
  EXPECT_NE(std::string::npos,
            log.Written().find("Failed to load settings for 'Fake' (Chunk data not supported)!! "));
}

TEST_F(PluginDeviceStateTest, OlderChunksReachTheDeviceAndThePlugin) {
  // Each older layout opens with a zero, before the tag or, in the oldest, before the identifier.
  const auto head = [] { return TChunkBytes().Int(0); };
  struct TCase {
    const char* mName;
    TChunkBytes mBytes;
    int mPluginParameters;
    bool mActiveBefore;
    // What the device holds afterwards.
    bool mActive;
    int mActiveProgram;
    std::vector<uint8_t> mChunk;
    std::vector<std::vector<float>> mStoredValues;
    // The plug-in's values of its program 0, and its chunk.
    std::vector<float> mPluginValues;
    std::vector<uint8_t> mPluginChunk;
    const char* mLogged;
    const char* mError;
  };
  const char* kMismatch = "Parametercount of 'Fake' does not match the document version...";
  // Layouts 02 and 01 carry a byte for the active state before the identifier 7; 00 and the oldest
  // have none and end active. A name's length includes its closing zero, so Old is stored with 4.
  // When 02 brings three values for a plug-in with two, the first two are applied. The 00 and
  // oldest layouts with a wrong count only store the values and log the mismatch. The last two
  // cases promise 8 and 99 bytes but hold one.
  const TCase cases[] = {
      {"02 with a chunk",
       head()
           .Tag("ChunkedVst02")
           .Byte(0)
           .Int(7)
           .Int(0)
           .Byte(1)
           .Int(1)
           .Int(3)
           .Byte(9)
           .Byte(8)
           .Byte(7),
       2,
       true,
       false,
       1,
       {9, 8, 7},
       {},
       {V(0, 0), V(0, 1)},
       {},
       "",
       ""},
      {"02 with programs",
       head()
           .Tag("ChunkedVst02")
           .Byte(1)
           .Int(7)
           .Int(0)
           .Byte(0)
           .Int(0)
           .Int(1)
           .Int(4)
           .Byte('O')
           .Byte('l')
           .Byte('d')
           .Byte(0)
           .Int(3)
           .Float(0.5f)
           .Float(0.25f)
           .Float(0.75f),
       2,
       false,
       true,
       0,
       {},
       {{0.5f, 0.25f, 0.75f}},
       {0.5f, 0.25f},
       {},
       "",
       ""},
      {"01 inactive",
       head().Tag("ChunkedVst01").Byte(0).Int(7).Int(2).Int(0).Float(0.3f).Float(0.4f).Int(0),
       2,
       true,
       false,
       0,
       {},
       {{0.3f, 0.4f}},
       {0.3f, 0.4f},
       {},
       "",
       ""},
      {"00 always ends active",
       head()
           .Tag("ChunkedVst00")
           .Int(7)
           .Int(2)
           .Int(2)
           .Float(0.3f)
           .Float(0.4f)
           .Int(0)
           .Byte(5)
           .Byte(6),
       2,
       false,
       true,
       0,
       {5, 6},
       {},
       {V(0, 0), V(0, 1)},
       {5, 6},
       "",
       ""},
      {"00 count mismatch",
       head().Tag("ChunkedVst00").Int(7).Int(1).Int(0).Float(0.3f).Int(0),
       2,
       true,
       true,
       0,
       {},
       {{0.3f}},
       {V(0, 0), V(0, 1)},
       {},
       kMismatch,
       ""},
      {"oldest",
       head().Int(7).Int(2).Float(0.6f).Float(0.7f).Int(0),
       2,
       false,
       true,
       0,
       {},
       {{0.6f, 0.7f}},
       {0.6f, 0.7f},
       {},
       "",
       ""},
      {"oldest count mismatch",
       head().Int(7).Int(3).Float(0.6f).Float(0.7f).Float(0.8f).Int(0),
       2,
       true,
       true,
       0,
       {},
       {{0.6f, 0.7f, 0.8f}},
       {V(0, 0), V(0, 1)},
       {},
       kMismatch,
       ""},
      {"chunk shorter than its size",
       head().Tag("ChunkedVst01").Byte(1).Int(7).Int(0).Int(8).Int(0).Byte(1),
       2,
       true,
       false,
       0,
       {},
       {},
       {V(0, 0), V(0, 1)},
       {},
       "",
       "Unexpected end of file!"},
      {"02 chunk shorter than its size",
       head().Tag("ChunkedVst02").Byte(1).Int(7).Int(0).Byte(1).Int(0).Int(99).Byte(1),
       2,
       true,
       false,
       0,
       {},
       {},
       {V(0, 0), V(0, 1)},
       {},
       "",
       "Unexpected end of file!"},
  };
  const std::string folder = VelmoraTest::CurrentTestFolder();
  int number = 0;
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TLogCapture log;
    TPtr<TPluginDeviceDocument> pDocument =
        MakeDocument(PlainPluginSetup(test.mPluginParameters, 2));
    TAudioPluginDevice& device = *pDocument->mpDevice;
    device.SetIsActive(test.mActiveBefore);
    const std::string path = folder + std::to_string(number++) + ".bin";
    ASSERT_TRUE(VelmoraTest::WriteFileBytes(path, test.mBytes.mBytes));
    TFile file(VelmoraTest::Text(path));
    ASSERT_TRUE(file.Open(TFile::kRead));
    EXPECT_EQ(test.mError, VelmoraTest::ThrownText([&] { device.ReadLegacyChunk(file); }));
    file.Close();
    VelmoraTest::TFakeAudioPlugin& plugin = FakeOf(device);
    // Checked for failing files too: a read that throws must not have touched the plug-in's values
    // or chunk.
    EXPECT_EQ(test.mPluginValues, plugin.mValues[0]);
    EXPECT_EQ(test.mPluginChunk, plugin.mChunkSet);
    if (*test.mLogged) {
      EXPECT_NE(std::string::npos, log.Written().find(test.mLogged));
    }
    // What the device holds after a thrown error is left open, so the table's remaining columns
    // are not compared.
    if (*test.mError) {
      continue;
    }
    EXPECT_EQ(test.mActive, device.IsActive());
    EXPECT_EQ(test.mActiveProgram, device.ProgramObservable().Value());
    EXPECT_EQ(test.mChunk, BytesOf(device.ParameterChunk()));
    std::vector<std::vector<float>> stored;
    for (int i = 0; i < device.ParameterValues().Count(); ++i) {
      stored.emplace_back();
      for (int j = 0; j < device.ParameterValues()[i].Count(); ++j) {
        stored.back().push_back(device.ParameterValues()[i].Value(j));
      }
    }
    EXPECT_EQ(test.mStoredValues, stored);
  }
}

// One plug-in needs ten seconds after it went off before its state comes.
// That pause is for the plug-in in the device, never for what the file
// names: a file can't make a load wait.
TEST_F(PluginDeviceStateTest, OlderChunksPauseOnlyForTheSlowPluginItself) {
  constexpr int32_t kSlow = 0x73516964;
  const auto head = [] { return TChunkBytes().Int(0); };
  // Builds the smallest file of each generation: no parameters, no programs and no chunk, so the
  // identifier is the only thing that varies.
  const auto chunk = [&](const std::string& generation, int32_t identifier) {
    if (generation == "02") {
      return head().Tag("ChunkedVst02").Byte(1).Int(identifier).Int(0).Byte(0).Int(0).Int(0);
    }
    if (generation == "01") {
      return head().Tag("ChunkedVst01").Byte(1).Int(identifier).Int(0).Int(0).Int(0);
    }
    return head().Int(identifier).Int(0).Int(0);
  };
  struct TCase {
    int32_t mFileIdentifier;
    int32_t mPluginIdentifier;
    double mPaused;
  };
  // Both identifiers have to be the slow one for the pause of 10000 milliseconds; a match on one
  // side alone gives none.
  const TCase cases[] = {{kSlow, kSlow, 10000.0}, {kSlow, 7, 0.0}, {7, kSlow, 0.0}};
  const std::string folder = VelmoraTest::CurrentTestFolder();
  int number = 0;
  for (const std::string generation : {"02", "01", "oldest"}) {
    for (const TCase& test : cases) {
      SCOPED_TRACE(generation + " " + std::to_string(test.mFileIdentifier) + " " +
                   std::to_string(test.mPluginIdentifier));
      TFakePluginSetup setup = PlainPluginSetup(0, 1);
      setup.mUniqueId = test.mPluginIdentifier;
      TPtr<TPluginDeviceDocument> pDocument = MakeDocument(setup);
      const std::string path = folder + "slow" + std::to_string(number++) + ".bin";
      ASSERT_TRUE(
          VelmoraTest::WriteFileBytes(path, chunk(generation, test.mFileIdentifier).mBytes));
      TFile file(VelmoraTest::Text(path));
      ASSERT_TRUE(file.Open(TFile::kRead));
      // The exact comparison below relies on sNow standing still unless something pauses.
      const double before = sNow;
      EXPECT_EQ("", VelmoraTest::ThrownText([&] { pDocument->mpDevice->ReadLegacyChunk(file); }));
      EXPECT_EQ(test.mPaused, sNow - before);
      EXPECT_TRUE(pDocument->mpDevice->IsActive());
    }
  }
}

}  // namespace

}  // namespace velmora
