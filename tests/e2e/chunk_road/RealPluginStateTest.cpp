/*
 * Opens real VST libraries in the test process and checks that their state survives songs,
 * instrument files and program files. TRealPluginHost turns the short identifiers given to
 * MakeDevice into library paths, so devices get live plug-ins while the fixture stands. A test
 * usually changes a device, puts it into a track chain or an instrument, saves, and compares what
 * a load brings back, both as stored bytes and as values asked from the plug-in. Stored bytes are
 * read after a save or StoreStateFromPlugin, since that is when the device fetches them.
 */
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "files/ZippedDocumentTestSupport.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "hosting/vst/VstPlug.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/devices/presets/PresetLibraries.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

namespace {

const std::string kEqualizer = "/usr/lib/vst/3BandEQ-vst.so";
const std::string kLimiter = "/usr/lib/vst/lsp-plugins/limiter-stereo.so";

// What a foreign library keeps for good (the LSP plug-ins leak a little per
// instance, this build's module through the libraries it links) is not
// ours to report.
struct TForeignLeaksIgnored {
#if defined(__SANITIZE_ADDRESS__)
  // Leak checking ignores what this thread allocates while the object lives. Without the address
  // sanitizer the struct is empty.
  __lsan::ScopedDisabler mDisabler;
#endif
};

// Plug-ins by identifier: the real libraries, opened in this process.
class TRealPluginHost : public VelmoraTest::TFakePluginHost {
 public:
  TPtr<TAudioPlugin> CreatePluginInstance(int architecture, const TString& identifier,
                                          int sampleRate, int blockSize) override {
    const auto found = mPaths.find(Utf8(identifier));
    // An unknown identifier or another architecture gives an empty pointer, just as a failed Load
    // does below; the tests see it as a device whose Plugin() is null.
    if (architecture != kPluginArchitectureVst || found == mPaths.end()) {
      return TPtr<TAudioPlugin>();
    }
    TPtr<TVstPlug> plug(new TVstPlug());
    if (!plug->Load(Text(found->second), TString(), nullptr, 1, sampleRate, blockSize)) {
      return TPtr<TAudioPlugin>();
    }
    return plug;
  }

  std::map<std::string, std::string> mPaths = {
      {"equalizer", kEqualizer}, {"limiter", kLimiter}, {"plexa", VELMORA_PLUGIN_MODULE}};
};

// A missing device gives an empty result instead of a crash, and the checks for empty bytes then
// report it.
std::vector<uint8_t> StateBytes(const TAudioPluginDevice* device) {
  if (!device) {
    return {};
  }
  const TDocumentByteBag& bag = device->ParameterChunk();
  return std::vector<uint8_t>(bag.Data(), bag.Data() + bag.Size());
}

std::vector<std::string> PresetNames(const TAudioPluginDevice& device) {
  std::vector<std::string> names;
  for (const TFilterDevice::TPresetInfo& info : device.LibraryPresets()) {
    names.push_back(Utf8(info.mName));
  }
  return names;
}

// The device's parameter of the plug-in's named one (the device's own
// switch comes first); -1 when there is none.
int DeviceParameterOf(const TAudioPluginDevice& device, const char* name) {
  // Needs a device with a live plug-in, so the tests assert Plugin() before they call this.
  for (int i = 0; i < device.Plugin()->NumParameters(); ++i) {
    if (device.Plugin()->ParameterName(i).mName == Text(name)) {
      return i + 1;
    }
  }
  return -1;
}

TPtr<TAudioPluginDevice> MakeDevice(const char* identifier) {
  // The identifier doubles as the display texts and must be a key of the host's mPaths for a
  // plug-in to be made.
  return TPtr<TAudioPluginDevice>(new TAudioPluginDevice(kPluginArchitectureVst, Text(identifier),
                                                         Text(identifier), Text(identifier), true));
}

bool HavePlugins() {
  // This only tells whether the files exist. A library may still refuse to load, so the tests
  // assert Plugin() as well.
  return access(kEqualizer.c_str(), F_OK) == 0 && access(kLimiter.c_str(), F_OK) == 0 &&
         access(VELMORA_PLUGIN_MODULE, F_OK) == 0;
}

class RealPluginStateTest : public ZippedDocumentTest {
 protected:
  // Instrument 1 receives the plug-ins, while instrument 0 stays free to supply phrases.
  RealPluginStateTest() { mpSong->SetNumberOfInstruments(2); }

  bool SaveSong(const std::string& name) {
    return Handler().SaveSongFile(TDirectory(Text(mFolder)), Text(name));
  }
  bool LoadSong(const std::string& name) {
    return Handler().LoadSongFile(TDirectory(Text(mFolder)), Text(name));
  }

  // Declared before the host so that it is built first and destroyed last, which covers everything
  // the host allocates in between.
  TForeignLeaksIgnored mForeignLeaks;
  TRealPluginHost mHost;
};

}  // namespace

TEST_F(RealPluginStateTest, RealPluginsBecomeDevicesWithTheirProgramsAsPresets) {
  if (!HavePlugins()) {
    GTEST_SKIP() << "the Debian plug-ins or the module are missing";
  }
  struct TRow {
    const char* mIdentifier;
    int mParameters;
    int mChunkType;
    std::vector<std::string> mFirstPresets;
    size_t mPresetCount;
  };
  // A parameter count of -1 means that the count is not checked, and an empty preset list means
  // that only the number of presets is.
  const std::vector<TRow> rows = {
      {"equalizer", 6, TAudioPluginDevice::kParameterBag, {"Default"}, 1},
      {"limiter", 27, TAudioPluginDevice::kChunk, {Utf8(DefaultPresetName())}, 1},
      {"plexa", -1, TAudioPluginDevice::kChunk, {}, 128},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.mIdentifier);
    const TPtr<TAudioPluginDevice> pDevice = MakeDevice(row.mIdentifier);
    ASSERT_NE(pDevice->Plugin(), nullptr);
    if (row.mParameters >= 0) {
      EXPECT_EQ(pDevice->Plugin()->NumParameters(), row.mParameters);
    }
    const std::vector<std::string> names = PresetNames(*pDevice);
    EXPECT_EQ(names.size(), row.mPresetCount);
    // Stops at the shorter list, so missing presets fail the size check above instead of being
    // read past the end.
    for (size_t i = 0; i < row.mFirstPresets.size() && i < names.size(); ++i) {
      EXPECT_EQ(names[i], row.mFirstPresets[i]);
    }
    pDevice->StoreStateFromPlugin();
    EXPECT_EQ(pDevice->ParameterChunkType().Value(), row.mChunkType);
    EXPECT_FALSE(StateBytes(pDevice.Get()).empty());
  }
}

// Places one plug-in on each of two tracks and one in an instrument, saves and loads the song, and
// then sends the instrument alone through its own file.
TEST_F(RealPluginStateTest, SongsAndInstrumentsCarryTheStateOfRealPlugins) {
  if (!HavePlugins()) {
    GTEST_SKIP() << "the Debian plug-ins or the module are missing";
  }
  mpSong->SetNumberOfTracks(2, 1);
  const TPtr<TAudioPluginDevice> pEqualizer = MakeDevice("equalizer");
  ASSERT_NE(pEqualizer->Plugin(), nullptr);
  const int master = DeviceParameterOf(*pEqualizer, "Master");
  ASSERT_GT(master, 0);
  pEqualizer->Parameter(master)->SetValue(0.75f);
  mpSong->SequencerTrack(0)->TrackDeviceChain()->AppendDevice(pEqualizer.Get());
  const TPtr<TAudioPluginDevice> pLimiter = MakeDevice("limiter");
  ASSERT_NE(pLimiter->Plugin(), nullptr);
  pLimiter->Parameter(3)->SetValue(0.25f);
  mpSong->SequencerTrack(1)->TrackDeviceChain()->AppendDevice(pLimiter.Get());
  const TPtr<TAudioPluginDevice> pPlexa = MakeDevice("plexa");
  ASSERT_NE(pPlexa->Plugin(), nullptr);
  Instrument(1).PluginGenerator().AssignPlugin(pPlexa.Get());

  ASSERT_TRUE(SaveSong("Real.xvms"));
  // Taken after the save, so these are the bytes that went into the file.
  const std::vector<std::vector<uint8_t>> saved = {
      StateBytes(pEqualizer.Get()), StateBytes(pLimiter.Get()), StateBytes(pPlexa.Get())};
  for (const std::vector<uint8_t>& bytes : saved) {
    ASSERT_FALSE(bytes.empty());
  }
  EXPECT_EQ(pEqualizer->ParameterChunkType().Value(), TAudioPluginDevice::kParameterBag);
  EXPECT_EQ(pLimiter->ParameterChunkType().Value(), TAudioPluginDevice::kChunk);

  ASSERT_TRUE(LoadSong("Real.xvms"));
  TVelmoraSong* pLoaded = Handler().LoadedSong();
  ASSERT_NE(pLoaded, nullptr);
  // Index 1 is where the appended plug-in sits in each track's chain. A device of another class
  // turns into null through the dynamic_cast and is caught in the loop.
  const std::vector<TAudioPluginDevice*> loaded = {
      dynamic_cast<TAudioPluginDevice*>(pLoaded->SequencerTrack(0)->TrackDeviceChain()->Device(1)),
      dynamic_cast<TAudioPluginDevice*>(pLoaded->SequencerTrack(1)->TrackDeviceChain()->Device(1)),
      static_cast<TVelmoraInstrument&>(*pLoaded->Instrument(1)).PluginGenerator().PluginDevice()};
  for (size_t i = 0; i < loaded.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(loaded[i], nullptr);
    ASSERT_NE(loaded[i]->Plugin(), nullptr);
    EXPECT_EQ(StateBytes(loaded[i]), saved[i]);
  }
  // The device's index is one above the plug-in's, hence the minus one; in the same way the
  // limiter's device parameter 3 is its own parameter 2.
  EXPECT_FLOAT_EQ(loaded[0]->Plugin()->GetParameterValue(master - 1), 0.75f);
  // Compared with what the first plug-in reports, not with 0.25, because a plug-in may round the
  // value it is given.
  EXPECT_FLOAT_EQ(loaded[1]->Plugin()->GetParameterValue(2),
                  pLimiter->Plugin()->GetParameterValue(2));

  // The instrument alone, through its own file, into the loaded song.
  pLoaded->SetSelectedInstrumentIndex(1);
  ASSERT_TRUE(Handler().SaveInstrument(TDirectory(Text(mFolder)), Text("Real.xvmi")));
  TVelmoraInstrument& instrument = static_cast<TVelmoraInstrument&>(*pLoaded->Instrument(1));
  // Saving asked the plug-in for its state again.
  const std::vector<uint8_t> instrumentState =
      StateBytes(instrument.PluginGenerator().PluginDevice());
  ASSERT_FALSE(instrumentState.empty());
  // With the slot emptied first, a device found there after the load can only have come from the
  // file.
  instrument.PluginGenerator().ReleasePlugin();
  ASSERT_EQ(instrument.PluginGenerator().PluginDevice(), nullptr);
  ASSERT_TRUE(Handler().LoadZippedInstrument(TDirectory(Text(mFolder)), Text("Real.xvmi")));
  // The instrument is fetched from the song again, since the load may have put another object in
  // its place.
  const TAudioPluginDevice* pReloaded =
      static_cast<TVelmoraInstrument&>(*pLoaded->Instrument(1)).PluginGenerator().PluginDevice();
  ASSERT_NE(pReloaded, nullptr);
  ASSERT_NE(pReloaded->Plugin(), nullptr);
  EXPECT_EQ(StateBytes(pReloaded), instrumentState);
}

TEST_F(RealPluginStateTest, TheModulesPhraseProgramComesBackWithTheSong) {
  if (!HavePlugins()) {
    GTEST_SKIP() << "the Debian plug-ins or the module are missing";
  }
  // The module's programs are its instrument's phrases: it gets two.
  Instrument(0).PhraseGenerator().InsertPhrase(0);
  Instrument(0).PhraseGenerator().InsertPhrase(1);
  mpSong->SetSelectedInstrumentIndex(0);
  ASSERT_TRUE(Handler().SaveInstrument(TDirectory(Text(mFolder)), Text("Phrases.xvmi")));
  const std::vector<uint8_t> phrases = VelmoraTest::ReadFileBytes(mFolder + "Phrases.xvmi");
  ASSERT_FALSE(phrases.empty());
  const TPtr<TAudioPluginDevice> pPlexa = MakeDevice("plexa");
  ASSERT_NE(pPlexa->Plugin(), nullptr);
  // The module's state is an instrument file, so the saved bytes can be handed to it unchanged;
  // this is what gives it the two phrases.
  pPlexa->Plugin()->SetChunk(phrases.data(), int(phrases.size()));
  ASSERT_EQ(Utf8(pPlexa->Plugin()->ProgramName(2)), "Phrase 02");
  Instrument(1).PluginGenerator().AssignPlugin(pPlexa.Get());
  // Setting the program on the device must also switch the plug-in, which the next line makes sure
  // of before anything is saved.
  pPlexa->ProgramObservable() = 2;
  ASSERT_EQ(pPlexa->Plugin()->CurrentProgram(), 2);

  ASSERT_TRUE(SaveSong("Program.xvms"));
  ASSERT_TRUE(LoadSong("Program.xvms"));
  TVelmoraSong* pLoaded = Handler().LoadedSong();
  ASSERT_NE(pLoaded, nullptr);
  TAudioPluginDevice* pDevice =
      static_cast<TVelmoraInstrument&>(*pLoaded->Instrument(1)).PluginGenerator().PluginDevice();
  ASSERT_NE(pDevice, nullptr);
  ASSERT_NE(pDevice->Plugin(), nullptr);
  // The live plug-in and the device's own record are checked apart, since either could come back
  // without the other.
  EXPECT_EQ(pDevice->Plugin()->CurrentProgram(), 2);
  EXPECT_EQ(pDevice->ProgramObservable().Value(), 2);
}

TEST_F(RealPluginStateTest, AProgramFileWithAnUpperCaseExtensionIsImported) {
  if (!HavePlugins()) {
    GTEST_SKIP() << "the Debian plug-ins or the module are missing";
  }
  const TPtr<TAudioPluginDevice> pSource = MakeDevice("equalizer");
  ASSERT_NE(pSource->Plugin(), nullptr);
  const int master = DeviceParameterOf(*pSource, "Master");
  ASSERT_GT(master, 0);
  pSource->Parameter(master)->SetValue(0.75f);
  const std::string path = mFolder + "Master.FXP";
  pSource->Plugin()->SaveProgram(Text(path));

  const TPtr<TAudioPluginDevice> pDevice = MakeDevice("equalizer");
  ASSERT_NE(pDevice->Plugin(), nullptr);
  // A new plug-in must not already stand at 0.75, or the import below would prove nothing.
  ASSERT_NE(pDevice->Plugin()->GetParameterValue(master - 1), 0.75f);
  VelmoraTest::TDialogScript dialogs;
  // Answers the file chooser that ImportPreset opens.
  dialogs.mChosenPaths = {path};
  EXPECT_TRUE(pDevice->ImportPreset());
  // An exact comparison works because 0.75 is a half plus a quarter, which a float holds without
  // rounding.
  EXPECT_EQ(pDevice->Plugin()->GetParameterValue(master - 1), 0.75f);
  EXPECT_FLOAT_EQ(pDevice->Parameter(master)->Value(), 0.75f);
}

}  // namespace velmora
