#include <string>
#include <vector>

#include "document/undo/ActionRecord.h"
#include "document/undo/UndoChain.h"
#include "document/xml/NodeRegistry.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/MetaDevice.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/devices/TrackTestSupport.h"
#include "model/instrument/InstrumentMacroParameter.h"
#include "model/instrument/InstrumentTestSupport.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

// A meta device of two links.
class TTwoLinkMetaDevice : public TMetaDevice {
 public:
  TTwoLinkMetaDevice() : TMetaDevice(TString(u"TwoLinkMeta"), TString(), TString(), 2) {
    AddOutputLinkMembers(0);
    AddOutputLinkMembers(1);
    UpdateElementName();
  }
};

// A device whose class the registry does not know: copies of it fail.
class TUncopiableDevice : public TTestDevice {
 public:
  TUncopiableDevice() : TTestDevice(u"Uncopiable") { UpdateElementName(); }
};

namespace {

using VelmoraTest::TDialogScript;
using VelmoraTest::Utf8;

// Two instruments and three tracks before the master; instrument 0 holds
// two sample FX chains.
class SongDeviceOperationsTest : public SongInstrumentModelTest {
 protected:
  void SetUp() override {
    RegisterDocumentNodeClass(u"TTwoLinkMetaDevice",
                              &CreateDocumentNodeOfClass<TTwoLinkMetaDevice>);
    VelmoraTest::ListDevices({{u"Delay", u"TDelayTestDevice"}, {u"Meta", u"TTwoLinkMetaDevice"}},
                             u"Audio/Effects");
    mpSong->SetNumberOfTracks(3, 1);
    mpSong->SetNumberOfInstruments(2);
    Instrument(0).SampleGenerator().InsertDeviceChain(0);
    Instrument(0).SampleGenerator().InsertDeviceChain(1);
    mpSong->ClearUndoHistory();
  }

  TVelmoraInstrument& Instrument(int index) const {
    return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(index));
  }
  TFilterDeviceContainer& Chain(int track) const {
    return *mpSong->SequencerTrack(track)->TrackDeviceChain();
  }
  TFilterDeviceContainer& SampleChain(int chain) const {
    return *Instrument(0).SampleGenerator().DeviceChain(chain);
  }
  template <typename TDevice>
  TDevice& Put(TFilterDeviceContainer& chain, const char16_t* name = nullptr) {
    TPtr<TDevice> pDevice(new TDevice());
    chain.AppendDevice(pDevice.Get());
    if (name) {
      pDevice->SetCustomName(TString(name));
    }
    return *pDevice;
  }
  // The custom names (else the display names) of the chain's devices.
  static std::string Names(const TFilterDeviceContainer& chain) {
    std::string names;
    for (int i = 0; i < chain.DeviceCount(); ++i) {
      names += (i ? " " : "") + Utf8(chain.Device(i)->DisplayName());
    }
    return names;
  }
  std::string UndoName() const { return Utf8(mpSong->UndoChain()->UndoName()); }
  template <typename TFunction>
  void Step(TFunction function) {
    TUndoManeuverScope scope(mpSong.Get());
    function();
  }

  TPtr<TVelmoraSong> mpSong{new TVelmoraSong()};
};

TEST_F(SongDeviceOperationsTest, InItsOwnChainADeviceMovesBySwaps) {
  struct TCase {
    int mFrom;
    int mTo;
    const char* mOrder;
  };
  const TCase cases[] = {
      {1, 4, "Mixer B C A D E"}, {4, 1, "Mixer D A B C E"},  {2, 2, "Mixer A B C D E"},
      {3, 0, "Mixer C A B D E"}, {1, 99, "Mixer B C D E A"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.mFrom) + " to " + std::to_string(c.mTo));
    TFilterDeviceContainer& chain = Chain(0);
    while (chain.DeviceCount() > 1) {
      chain.RemoveDevice(chain.Device(chain.DeviceCount() - 1));
    }
    for (const char16_t* name : {u"A", u"B", u"C", u"D", u"E"}) {
      Put<TDelayTestDevice>(chain, name);
    }
    TFilterDevice* pDevice = chain.Device(c.mFrom);
    TFilterDevice* pMoved = nullptr;
    Step([&] { pMoved = mpSong->MoveDeviceInSong(pDevice, &chain, c.mTo); });
    EXPECT_EQ(pMoved, pDevice);
    EXPECT_EQ(Names(chain), c.mOrder);
  }
  EXPECT_EQ(UndoName(), "Move DSP Device in Song");
}

TEST_F(SongDeviceOperationsTest, AMovedDeviceTakesTheLinksAndMidiMappingsOntoItWithItsNames) {
  TTwoLinkMetaDevice& meta = Put<TTwoLinkMetaDevice>(Chain(0));
  TDelayTestDevice& driven = Put<TDelayTestDevice>(Chain(1), u"Driven");
  TDelayTestDevice& other = Put<TDelayTestDevice>(Chain(1), u"Other");
  meta.Link(0).SetDestination(driven.ParameterByName(TString(u"Pan")));
  meta.Link(1).SetDestination(other.ParameterByName(TString(u"Level")));
  driven.ParameterByName(TString(u"Level"))->AddDefaultMidiMapping(0, 3, 20);
  mpSong->ClearUndoHistory();

  TFilterDevice* pClone = nullptr;
  Step([&] { pClone = mpSong->MoveDeviceInSong(&driven, &Chain(2), 1); });
  ASSERT_NE(pClone, nullptr);
  EXPECT_EQ(UndoName(), "Move DSP Device in Song");
  EXPECT_EQ(mpSong->UndoChain()->Count(), 1);
  EXPECT_EQ(Names(Chain(1)), "Mixer Other");
  EXPECT_EQ(Names(Chain(2)), "Mixer Driven");
  EXPECT_EQ(Chain(2).SelectedDevice(), pClone);
  // The link follows onto the same parameter; the other stays.
  EXPECT_EQ(meta.Link(0).DestinationParameter(), pClone->ParameterByName(TString(u"Pan")));
  EXPECT_EQ(meta.Link(1).DestinationParameter(), other.ParameterByName(TString(u"Level")));
  const TMidiMapping* pMapping = pClone->ParameterByName(TString(u"Level"))->FirstMidiMapping();
  ASSERT_NE(pMapping, nullptr);
  EXPECT_EQ(pClone->ParameterByName(TString(u"Level"))->MidiMappings().NodeCount(), 1);

  // Undone in one step: the device is back with its link.
  mpSong->Undo();
  EXPECT_EQ(Names(Chain(1)), "Mixer Driven Other");
  EXPECT_EQ(Names(Chain(2)), "Mixer");
  EXPECT_EQ(Utf8(meta.Link(0).DestinationParameter()->FindOwnerFilterDevice()->DisplayName()),
            "Driven");
}

TEST_F(SongDeviceOperationsTest, AMovedMetaDeviceKeepsItsDestinations) {
  TDelayTestDevice& own = Put<TDelayTestDevice>(Chain(0), u"Own");
  TTwoLinkMetaDevice& meta = Put<TTwoLinkMetaDevice>(Chain(0));
  TDelayTestDevice& far = Put<TDelayTestDevice>(Chain(1), u"Far");
  meta.Link(0).SetDestination(far.ParameterByName(TString(u"Pan")));
  meta.Link(1).SetDestination(own.ParameterByName(TString(u"Level")));

  TFilterDevice* pClone = mpSong->MoveDeviceInSong(&meta, &Chain(2), 1);
  auto* pMeta = dynamic_cast<TMetaDevice*>(pClone);
  ASSERT_NE(pMeta, nullptr);
  EXPECT_EQ(Names(Chain(0)), "Mixer Own");
  EXPECT_EQ(pMeta->Link(0).DestinationParameter(), far.ParameterByName(TString(u"Pan")));
  EXPECT_EQ(pMeta->Link(1).DestinationParameter(), own.ParameterByName(TString(u"Level")));
}

TEST_F(SongDeviceOperationsTest, ACopyIsInsertedAndSelectedAndAFailedCopyIsReported) {
  TDelayTestDevice& source = Put<TDelayTestDevice>(Chain(0), u"Source");
  source.ParameterByName(TString(u"Level"))->SetValue(0.75f);
  TFilterDevice* pCopy = nullptr;
  Step([&] { pCopy = mpSong->CopyDeviceInSong(&source, &Chain(1), 1); });
  ASSERT_NE(pCopy, nullptr);
  EXPECT_EQ(UndoName(), "Copy DSP Device in Song");
  EXPECT_EQ(Names(Chain(0)), "Mixer Source");
  EXPECT_EQ(Names(Chain(1)), "Mixer Source");
  EXPECT_EQ(Chain(1).SelectedDevice(), pCopy);
  EXPECT_FLOAT_EQ(pCopy->ParameterByName(TString(u"Level"))->Value(), 0.75f);

  struct TCase {
    bool mMove;
    const char* mBox;
  };
  const TCase cases[] = {
      {false, "Copy Track DSP failed: Unknown error while copying a Track DSP device."},
      {true, "Copy DSP device failed: Unknown error while copying a DSP device."},
  };
  TUncopiableDevice& uncopiable = Put<TUncopiableDevice>(Chain(0), u"Stuck");
  for (const TCase& c : cases) {
    TDialogScript dialogs;
    TFilterDevice* pResult = c.mMove ? mpSong->MoveDeviceInSong(&uncopiable, &Chain(2), 1)
                                     : mpSong->CopyDeviceInSong(&uncopiable, &Chain(2), 1);
    EXPECT_EQ(pResult, nullptr);
    ASSERT_FALSE(dialogs.mShown.empty());
    EXPECT_EQ(dialogs.mShown.back(), c.mBox);
    EXPECT_EQ(Names(Chain(0)), "Mixer Source Stuck");
    EXPECT_EQ(Names(Chain(2)), "Mixer");
  }
}

TEST_F(SongDeviceOperationsTest, ADeviceLeavingASampleChainKeepsTheMacroMappingsOntoIt) {
  TDelayTestDevice& delay = Put<TDelayTestDevice>(SampleChain(1), u"Echo");
  TInstrumentMacroParameter& macro = *Instrument(0).GlobalProperties().Macro(2);
  TPtr<TInstrumentParameterMapping> pMapping(new TInstrumentParameterMapping());
  pMapping->AttachToParameter(delay.ParameterByName(TString(u"Pan")));
  pMapping->mMax = 0.5f;
  macro.AppendMapping(pMapping.Get());

  TFilterDevice* pClone = mpSong->MoveDeviceInSong(&delay, &SampleChain(0), 1);
  ASSERT_NE(pClone, nullptr);
  EXPECT_EQ(Names(SampleChain(1)), "Mixer");
  ASSERT_EQ(macro.MappingCount(), 1);
  EXPECT_EQ(macro.Mapping(0)->Parameter(), pClone->ParameterByName(TString(u"Pan")));
  EXPECT_FLOAT_EQ(macro.Mapping(0)->mMax.Value(), 0.5f);
}

TEST_F(SongDeviceOperationsTest, MarksShowWhatTheSelectedDeviceDrivesAndWhatDrivesIt) {
  TTwoLinkMetaDevice& first = Put<TTwoLinkMetaDevice>(Chain(0), u"First");
  TDelayTestDevice& target = Put<TDelayTestDevice>(Chain(1), u"Target");
  TDelayTestDevice& other = Put<TDelayTestDevice>(Chain(1), u"Other");
  TTwoLinkMetaDevice& second = Put<TTwoLinkMetaDevice>(Chain(2), u"Second");
  TDelayTestDevice& idle = Put<TDelayTestDevice>(Chain(2), u"Idle");
  first.Link(0).SetDestination(target.ParameterByName(TString(u"Pan")));
  first.Link(1).SetDestination(other.ParameterByName(TString(u"Level")));
  second.Link(0).SetDestination(target.ParameterByName(TString(u"Level")));
  const auto marks = [&] {
    std::string text;
    for (TFilterDevice* pDevice :
         std::vector<TFilterDevice*>{&first, &target, &other, &second, &idle}) {
      text += std::to_string(pDevice->LinkTypeObservable().Value());
    }
    return text;
  };
  struct TCase {
    int mTrack;
    TFilterDevice* mSelected;
    const char* mMarks;
  };
  const TCase cases[] = {
      {0, &first, "01100"}, {1, &target, "20020"}, {1, &other, "20000"},
      {2, &idle, "00000"},  {2, &second, "01000"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf8(c.mSelected->DisplayName()));
    mpSong->SetSelectedTrackIndex(c.mTrack);
    Chain(c.mTrack).SelectDevice(c.mSelected);
    EXPECT_EQ(marks(), c.mMarks);
  }
}

}  // namespace

}  // namespace velmora
