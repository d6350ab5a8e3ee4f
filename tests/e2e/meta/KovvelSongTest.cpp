// A Kovvel as a new user sets it up: a Gainer inside it, its gain under
// the first macro; the song is saved, loaded back and played, and moving
// the macro changes the level by what the mapping gives.

#include <gtest/gtest.h>

#include "devices/modulation_character/GainerDevice.h"
#include "devices/modulation_character/ModulationCharacterDevices.h"
#include "devices/registry/VelmoraTrackDspsFactory.h"
#include "devices/registry/meta/KovvelDevice.h"
#include "devices/support/DspDeviceRig.h"
#include "dsp/library/CurveTables.h"
#include "files/FileHandlerTestSupport.h"
#include "model/devices/FilterDeviceViewFactory.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "model/song/SequencerTrack.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using VelmoraTest::Text;

// Registers the document classes and devices that a song file needs to be loaded with real
// devices, and undoes this in the destructor. The base class brings the song and the file handler.
class KovvelSong : public FileHandlerTest {
 protected:
  KovvelSong() {
    InitCurveLookupTables();
    TFilterDeviceViewFactory::Create();
    RegisterTrackDeviceDocumentClasses();
    ProvideModulationCharacterDevices();
    TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
    mpSong->SetNumberOfTracks(2, 1);
  }
  ~KovvelSong() override {
    // The song must go first. Left to the base class, it would be released only after the document
    // classes its devices use were finalized.
    mpSong = nullptr;
    FinalizeTrackDeviceDocumentClasses();
    TFilterDeviceViewFactory::Destroy();
  }
  TDirectory Folder() const { return TDirectory(Text(mFolder)); }

  // Finds the first Kovvel in track 0's chain by type, so callers need not know its index. Gives
  // null when there is none.
  static TKovvelDevice* KovvelIn(const TVelmoraSong& song) {
    const TFilterDeviceContainer& chain = *song.SequencerTrack(0)->TrackDeviceChain();
    for (int i = 0; i < chain.DeviceCount(); ++i) {
      if (auto* pKovvel = dynamic_cast<TKovvelDevice*>(chain.Device(i))) return pKovvel;
    }
    return nullptr;
  }
};

TEST_F(KovvelSong, ASavedKovvelLoadsAndItsFirstMacroMovesTheLevel) {
  {
    // The GUI role and the local device pointers end with this block; everything played later
    // comes from the loaded song instead.
    TScopedThreadRole gui(kThreadRoleGui);
    TPtr<TKovvelDevice> pKovvel(new TKovvelDevice());
    TPtr<TGainerDevice> pGainer(new TGainerDevice());
    pGainer->mSmoothParameterChanges = false;
    pKovvel->InnerChain().AppendDevice(pGainer.Get());
    TKovvelParameterMapping* pMapping = pKovvel->Macro(0).AddMapping(pGainer->mpVolume.Get());
    // Limits in the parameter's normalized range: the macro at 0 puts the volume at 0.2, and at
    // 100 it puts it at 0.6.
    pMapping->mMin = 0.2f;
    pMapping->mMax = 0.6f;
    pMapping->mScaling.SetEnumValue(TAudioTypes::kSignalScalingLinear);
    mpSong->SequencerTrack(0)->TrackDeviceChain()->AppendDevice(pKovvel.Get());
  }
  DeviceRig::DrainAudioRole();
  ASSERT_TRUE(Handler().SaveSongFile(Folder(), Text("Macro Gain")));
  // Saving took the bare name, while loading needs the extension that saving added.
  ASSERT_TRUE(Handler().Load(Folder(), Text("Macro Gain.xvms"), kFileKindDetect, {}));
  ASSERT_NE(Handler().LoadedSong(), nullptr);
  TKovvelDevice* pKovvel = KovvelIn(*Handler().LoadedSong());
  ASSERT_NE(pKovvel, nullptr);
  ASSERT_EQ(pKovvel->InnerChain().DeviceCount(), 1);
  auto* pGainer = dynamic_cast<TGainerDevice*>(pKovvel->InnerChain().Device(0));
  ASSERT_NE(pGainer, nullptr);
  ASSERT_EQ(pKovvel->Macro(0).MappingCount(), 1);

  DeviceRig::TFakeEngine engine;
  DeviceRig::TChainHarness chain(engine);
  // The audio side is built from the loaded Kovvel, which the handler's song has to keep alive
  // during the runs.
  TPtr<TDspDevice> pDsp = TPlayerDspDeviceFactory::Instance()->CreateDspDevice(
      pKovvel, TPlayerDspDeviceFactory::kChainDevice);
  ASSERT_NE(pDsp.Get(), nullptr);
  chain.Add(pDsp.Get());
  // The level a constant input leaves with, after the block settled.
  auto level = [&] {
    TBlock block(256, 0.25f);
    chain.Run(block);
    // The first run overwrote the block with its output, so the second needs fresh input. Only its
    // last sample counts: 0.125 out of 0.25 would be a level of 0.5.
    chain.Run(block = TBlock(256, 0.25f));
    return block.mLeft.back() / 0.25f;
  };
  SetFromGui(pKovvel->Macro(0), 0.0f);
  const float low = level();
  SetFromGui(pKovvel->Macro(0), 100.0f);
  const float high = level();
  const float lowGain = pGainer->mpVolume->FromNormalizedValue(0.2f);
  const float highGain = pGainer->mpVolume->FromNormalizedValue(0.6f);
  // Keeps the division below away from zero.
  ASSERT_GT(low, 0.0f);
  // Comparing ratios cancels any constant gain elsewhere in the chain.
  EXPECT_NEAR(high / low, highGain / lowGain, 1e-3f);
  // The macro, still at 100, has moved the inner parameter itself and not just the sound.
  EXPECT_NEAR(pGainer->mpVolume->NormalizedValue(), 0.6f, 1e-6f);
}

}  // namespace

}  // namespace velmora
