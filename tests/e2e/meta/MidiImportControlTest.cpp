// A MIDI file with controllers loaded through the file handler: the song's
// track gets a real "*Instr. MIDI Control" device with the controller in
// its first free slot and the automation of that slot's value.

#include <gtest/gtest.h>

#include "devices/registry/VelmoraTrackDspsFactory.h"
#include "devices/registry/meta/MidiControlDevice.h"
#include "files/FileHandlerTestSupport.h"
#include "files/FileKinds.h"
#include "files/MidiFileBytes.h"
#include "model/devices/Envelope.h"
#include "model/devices/FilterDeviceViewFactory.h"
#include "model/song/Pattern.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternTrackAutomation.h"
#include "model/song/SequencerTrack.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Makes the device classes known before a file is loaded, so that the import can create the real
// control device.
class MidiImportControl : public FileHandlerTest {
 protected:
  MidiImportControl() {
    TFilterDeviceViewFactory::Create();
    RegisterTrackDeviceDocumentClasses();
    TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  }
  ~MidiImportControl() override {
    // Released before the document classes are finalized, which the base class would be too late
    // for.
    mpSong = nullptr;
    FinalizeTrackDeviceDocumentClasses();
    TFilterDeviceViewFactory::Destroy();
  }
};

TEST_F(MidiImportControl, ControllersBecomeSlotsOfTheRealDevice) {
  // The times are deltas at 96 ticks per quarter note: controller 7 is 127 at the start and 0
  // after 48 ticks, half a beat later. The note follows at that same tick.
  VelmoraTest::WriteFileBytes(mFolder + "Swell.mid",
                              VelmoraTest::MidiFileOfTracks(96, {VelmoraTest::TMidiBytes()
                                                                     .Program(0, 0, 4)
                                                                     .Control(0, 0, 7, 127)
                                                                     .Control(48, 0, 7, 0)
                                                                     .NoteOn(0, 0, 60, 100)}));
  ASSERT_TRUE(Handler().Load(TDirectory(Text(mFolder)), Text("Swell.mid"), kFileKindSong, {}));
  TVelmoraSong* song = Handler().LoadedSong();
  ASSERT_NE(song, nullptr);
  const TFilterDeviceContainer& chain = *song->SequencerTrack(0)->TrackDeviceChain();
  // One device besides the imported one, which comes last at index 1.
  ASSERT_EQ(chain.DeviceCount(), 2);
  auto* device = dynamic_cast<TMidiControlDevice*>(chain.Device(1));
  ASSERT_NE(device, nullptr);
  // Index 2 is the first free slot, as the two before it are already in use.
  EXPECT_EQ(device->ControllerType(2).Value(), TMidiControlDevice::kController);
  EXPECT_EQ(device->ControllerNumber(2).Value(), 7);
  EXPECT_EQ(Utf8(device->ControllerName(2).Value()), "Volume");
  EXPECT_EQ(device->VisiblePages().Value(), 1);
  // The envelope is looked up by device index 1 and parameter index 3, the value of slot 2.
  const TPatternTrackEnvelope* envelope =
      song->PatternPool()->PatternTrack(0, 0)->Automation().FindEnvelope(1, 3);
  ASSERT_NE(envelope, nullptr);
  ASSERT_EQ(envelope->Envelope().PointCount(), 2);
  EXPECT_EQ(envelope->Envelope().Point(0).mTime, 0);
  // Controller values are scaled to 0 to 1, so 127 becomes 1.
  EXPECT_EQ(envelope->Envelope().Point(0).mValue, 1.0f);
  // The 48 ticks become two steps of 256, which makes a whole beat 1024 units.
  EXPECT_EQ(envelope->Envelope().Point(1).mTime, 2 * 256);
  EXPECT_EQ(envelope->Envelope().Point(1).mValue, 0.0f);
}

}  // namespace

}  // namespace velmora
