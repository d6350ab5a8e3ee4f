/*
 * Checks that the delay, reverb and dynamics effects can be found, created and stored through the
 * program's registries. The fixture provides the device classes, and each test then calls
 * RegisterDevices before it looks anything up. From there the tests read the registered lines,
 * create devices by display name and by class name, pair each model with its audio device, and
 * send a whole chain through memory and back. A new effect needs an entry in each of these routes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <algorithm>
#include "devices/support/NativeDevicesScope.h"

#include "devices/time_dynamics/BusCompressorDevice.h"
#include "devices/time_dynamics/BusCompressorDspDevice.h"
#include "devices/time_dynamics/CompressorDevice.h"
#include "devices/time_dynamics/CompressorDspDevice.h"
#include "devices/time_dynamics/ConvolverDevice.h"
#include "devices/time_dynamics/ConvolverDspDevice.h"
#include "devices/time_dynamics/DelayDevice.h"
#include "devices/time_dynamics/DelayDspDevice.h"
#include "devices/time_dynamics/Gate2Device.h"
#include "devices/time_dynamics/Gate2DspDevice.h"
#include "devices/time_dynamics/MaximizerDevice.h"
#include "devices/time_dynamics/MaximizerDspDevice.h"
#include "devices/time_dynamics/MultitapDevice.h"
#include "devices/time_dynamics/MultitapDspDevice.h"
#include "devices/time_dynamics/Reverb3Device.h"
#include "devices/time_dynamics/Reverb3DspDevice.h"
#include "devices/time_dynamics/ReverbDevice.h"
#include "devices/time_dynamics/ReverbDspDevice.h"
#include "devices/time_dynamics/TimeDynamicsDevices.h"
#include "document/xml/NodeRegistry.h"
#include "dsp/library/CurveTables.h"
#include "model/devices/TrackFilterDeviceChain.h"

namespace velmora {

namespace {

using TStrings = std::vector<std::string>;
using VelmoraTest::Text;

// Does its work in the constructor so that it can be a fixture member and run before the members
// declared after it.
class TTimeDynamicsClasses {
 public:
  TTimeDynamicsClasses() {
    InitCurveLookupTables();
    ProvideTimeDynamicsDevices();
  }
};

class TimeDynamicsRows : public ::testing::Test {
 protected:
  // Members are constructed in the order they are declared, so the curve tables and device classes
  // are ready before mScope starts, and mScope is destroyed first. Swapping the two lines would
  // reverse that.
  TTimeDynamicsClasses mClasses;
  TNativeDevicesScope mScope;
};

TEST_F(TimeDynamicsRows, RegisterInTableOrderUnderTheirFamilies) {
  TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  const TStrings lines = VelmoraTest::NativeRecordLines();
  // Guards the fixed indices below. More lines may follow these five, but these must come first
  // and in this order. The name and the family can differ: "mpReverb 2" is filed under "mpReverb",
  // and "Multitap" under "Multitap Delay".
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ("Delay | Effects:Delay | Delay | Delay | 2 | TDelayDevice", lines[0]);
  EXPECT_EQ(
      "Multitap | Effects:Multitap Delay | Multitap Delay | Multitap Delay | 2 | "
      "TMultitapDevice",
      lines[1]);
  EXPECT_EQ("mpReverb 2 | Effects:mpReverb | mpReverb | mpReverb | 2 | TReverb3Device", lines[2]);
  EXPECT_EQ("Reverb | Effects:Reverb | Reverb | Reverb | 2 | TReverbDevice", lines[3]);
  EXPECT_EQ("Convolver | Effects:Convolver | Convolver | Convolver | 2 | TConvolverDevice",
            lines[4]);
}

// Made by name, loaded by class name, each gets its own audio side.
template <typename TModel, typename TDsp>
void ExpectMadeByNameAndClass(const char* name, const char* className) {
  // A failed ASSERT leaves only this helper, so the caller goes on to the next device; the trace
  // tells which one failed.
  SCOPED_TRACE(name);
  const TPlayerDspDeviceFactory& dsp = *TPlayerDspDeviceFactory::Instance();
  const TPtr<TFilterDevice> pByName = TFilterDeviceFactory::Instance()->CreateDevice(
      Text("Audio/Effects/Native"), Text(name), false);
  // dynamic_cast passes a null pointer through, so a name nobody registered and a device of the
  // wrong class both fail here.
  ASSERT_NE(nullptr, dynamic_cast<TModel*>(pByName.Get()));
  // Loading a document finds classes by their class name, a separate route from the display name
  // above, so a device could work in one and be missing in the other.
  const TPtr<TDocumentNode> pNode(CreateDocumentNodeByName(Text(className)));
  auto* pModel = dynamic_cast<TModel*>(pNode.Get());
  ASSERT_NE(nullptr, pModel);
  const TPtr<TDspDevice> pDsp = dsp.CreateDspDevice(pModel, TPlayerDspDeviceFactory::kChainDevice);
  auto* pSide = dynamic_cast<TDsp*>(pDsp.Get());
  ASSERT_NE(nullptr, pSide);
  // The audio device must refer to this very model and not to another one of the same class, or
  // parameter changes would not reach it.
  EXPECT_EQ(pModel, pSide->Device());
}

TEST_F(TimeDynamicsRows, EachDeviceIsMadeByNameLoadsByClassAndGetsItsAudioSide) {
  TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  ExpectMadeByNameAndClass<TReverb3Device, TReverb3DspDevice>("mpReverb 2", "TReverb3Device");
  ExpectMadeByNameAndClass<TReverbDevice, TReverbDspDevice>("Reverb", "TReverbDevice");
  ExpectMadeByNameAndClass<TConvolverDevice, TConvolverDspDevice>("Convolver", "TConvolverDevice");
  ExpectMadeByNameAndClass<TDelayDevice, TDelayDspDevice>("Delay", "TDelayDevice");
  ExpectMadeByNameAndClass<TBusCompressorDevice, TBusCompressorDspDevice>("Bus Compressor",
                                                                          "TBusCompressorDevice");
  ExpectMadeByNameAndClass<TCompressorDevice, TCompressorDspDevice>("Compressor",
                                                                    "TCompressorDevice");
  ExpectMadeByNameAndClass<TGate2Device, TGate2DspDevice>("Gate 2", "TGate2Device");
  ExpectMadeByNameAndClass<TMaximizerDevice, TMaximizerDspDevice>("Maximizer", "TMaximizerDevice");
  ExpectMadeByNameAndClass<TMultitapDevice, TMultitapDspDevice>("Multitap", "TMultitapDevice");
}

// Every parameter off its default, saved in a device chain and read back by
// class name: the values and their texts come back.
TEST_F(TimeDynamicsRows, DelaysRoundTripThroughASavedChain) {
  TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  struct TCase {
    const char* mName;
    const char* mParameter;
    float mValue;
    const char* mText;
  };
  // Rows of one device must stay together. A new device is appended whenever the name changes, so
  // a "Delay" row further down would create a second Delay. Some texts are converted values: a pan
  // of 0.25 is halfway from the centre to the left and reads "25 L", and a filter frequency of 0.5
  // gives (100^0.5 - 1) / 99 * 22050, about 2004.5 Hz, shown as "2.00 kHz".
  const TCase cases[] = {
      {"Delay", "L Delay", 250.0f, "250 ms"},
      {"Delay", "R Delay", 1999.0f, "1999 ms"},
      {"Delay", "L Feedb.", 0.5f, "50.000 %"},
      {"Delay", "R Feedb.", 0.0f, "0.000 %"},
      {"Delay", "Send", 0.0f, "-INF dB"},
      {"Delay", "Line Sync", 1.0f, "On"},
      {"Delay", "L Output Pan", 0.5f, "Center"},
      {"Delay", "R Output Pan", 0.25f, "25 L"},
      {"Delay", "Mute Dry", 1.0f, "On"},
      {"Delay", "L Sync Time", 7.0f, "7"},
      {"Delay", "R Sync Time", 0.0f, "0"},
      {"Delay", "L Offset", -0.5f, "-50 %"},
      {"Delay", "R Offset", 1.0f, "100 %"},
      {"Compressor", "Threshold", 0.0f, "-90.31 dB"}, {"Compressor", "Ratio", 16.0f, "LIMIT"},
      {"Bus Compressor", "Release", 0.0f, "1.00 ms"}, {"Gate 2", "Type", 1.0f, "Duck"},
      {"Gate 2", "LowPass", 0.0f, "0.020 kHz"},       {"Maximizer", "Ceiling", -6.0f, "-6.000 dB"},
      {"Multitap", "Mute Dry", 1.0f, "On"},
      {"Multitap", "T1 Ping Pong", 1.0f, "On"},
      {"Multitap", "T2 Dly Left", 250.5f, "250.50 ms"},
      {"Multitap", "T2 Flt Freq.", 0.5f, "2.00 kHz"},
      {"Multitap", "T3 Flt Type", 2.0f, "Bandpass"},
      {"Multitap", "T3 Flt Reso.", 14.0f, "0.000"},
      {"Multitap", "T4 Flt Mode", 4.0f, "Output"},
      {"Multitap", "T4 L Feedback", -0.25f, "-25.000 %"},
      {"Multitap", "T4 R Sync Time", 8.0f, "8"},
  };
  TPtr<TTrackFilterDeviceChain> pChain(new TTrackFilterDeviceChain());
  std::vector<std::string> devices;
  for (const TCase& test : cases) {
    if (devices.empty() || devices.back() != test.mName) {
      const TPtr<TFilterDevice> pDevice = TFilterDeviceFactory::Instance()->CreateDevice(
          Text("Audio/Effects/Native"), Text(test.mName), false);
      ASSERT_NE(nullptr, pDevice.Get()) << test.mName;
      pChain->AppendDevice(pDevice.Get());
      devices.push_back(test.mName);
    }
    // The device for the current row is the last one in the chain, because it was appended either
    // just now or for an earlier row of the same name.
    pChain->Device(pChain->DeviceCount() - 1)
        ->ParameterByName(Text(test.mParameter))
        ->SetValue(test.mValue);
  }
  TMemoryStream bytes;
  pChain->SaveToMemory(bytes);
  TPtr<TTrackFilterDeviceChain> pLoaded(new TTrackFilterDeviceChain());
  pLoaded->LoadFromMemory(bytes);
  ASSERT_EQ(pChain->DeviceCount(), pLoaded->DeviceCount());
  // A chain may already hold devices before the first append, so the position is counted back from
  // the end. It starts one too low because the loop steps forward when a new name begins. With six
  // appended devices in a chain of seven, it starts at 0 and the first Delay row moves it to 1.
  int device = pLoaded->DeviceCount() - int(devices.size()) - 1;
  const char* previous = "";
  for (const TCase& test : cases) {
    // This has to follow the same rule as the loop that built the chain, or rows would be checked
    // against the wrong device.
    if (std::string(previous) != test.mName) ++device;
    previous = test.mName;
    SCOPED_TRACE(test.mParameter);
    const TFilterDeviceParameter* pParameter =
        pLoaded->Device(device)->ParameterByName(Text(test.mParameter));
    // Exact comparison is fair here, because every value in the table has an exact binary form,
    // such as 250.5 or -0.25.
    EXPECT_EQ(test.mValue, pParameter->Value());
    EXPECT_EQ(test.mText, VelmoraTest::Utf8(pParameter->ValueText()));
  }
}

TEST_F(TimeDynamicsRows, DynamicsRegisterUnderEffectsWithTheirFamilies) {
  TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  const TStrings lines = VelmoraTest::NativeRecordLines();
  // These lines are searched for instead of indexed, so their place in the list is free. Only the
  // full text of each line has to match, including the family, which for "Gate 2" is "Gate".
  for (const char* line :
       {"Bus Compressor | Effects:Bus Compressor | Bus Compressor | Bus Compressor | 2 | "
        "TBusCompressorDevice",
        "Compressor | Effects:Compressor | Compressor | Compressor | 2 | TCompressorDevice",
        "Gate 2 | Effects:Gate | Gate | Gate | 2 | TGate2Device",
        "Maximizer | Effects:Maximizer | Maximizer | Maximizer | 2 | TMaximizerDevice"}) {
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), std::string(line))) << line;
  }
}

}  // namespace

}  // namespace velmora
