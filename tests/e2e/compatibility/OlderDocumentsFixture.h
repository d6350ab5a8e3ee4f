#pragma once

#include "devices/compatibility/CompatibilityDevices.h"
#include "devices/compatibility/CompatibilityTestSupport.h"
#include "devices/registry/VelmoraTrackDspsFactory.h"
#include "files/FileHandlerTestSupport.h"
#include "model/devices/FilterDeviceViewFactory.h"
#include "model/song/SequencerTrack.h"
#include "support/TestText.h"

namespace velmora {

// The file handler's fixture with the built-in devices registered as a
// plug-in instance registers them, and the selected track's chain that
// older documents load into.
class OlderDocumentsTest : public FileHandlerTest {
 protected:
  OlderDocumentsTest() {
    VelmoraTest::InitFilterTables();
    TFilterDeviceViewFactory::Create();
    RegisterTrackDeviceDocumentClasses();
    ProvideCompatibilityDevices();
    TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
    mpSong->SetNumberOfTracks(2, 1);
  }
  ~OlderDocumentsTest() override {
    mpSong = nullptr;
    FinalizeTrackDeviceDocumentClasses();
    TFilterDeviceViewFactory::Destroy();
  }

  TFilterDeviceContainer& TrackChain() const {
    return *mpSong->SelectedTrack()->TrackDeviceChain();
  }
  TDirectory Folder() const { return TDirectory(VelmoraTest::Text(mFolder)); }

  // The chain's first device of the class, or null.
  template <typename TDevice>
  TDevice* Find() const {
    for (int i = 0; i < TrackChain().DeviceCount(); ++i) {
      if (auto* pDevice = dynamic_cast<TDevice*>(TrackChain().Device(i))) return pDevice;
    }
    return nullptr;
  }
};

}  // namespace velmora
