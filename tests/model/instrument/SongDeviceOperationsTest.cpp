/*
 * Checks that moving or copying a device carries over what points at it, that link marks follow
 * the selected device, and that plug-in renames and the load report cover both tracks and
 * instruments. The fixture builds a song, the tests fill its chains with Put, run an edit on the
 * song and compare the chains as text through Names. A move within one chain hands back the same
 * device, while a move to another chain hands back a clone, so later checks go through the
 * returned pointer. Slot 0 of a chain holds the mixer, so the other devices start at 1.
 */
#include <string>
#include <vector>

#include "document/undo/ActionRecord.h"
#include "document/undo/UndoChain.h"
#include "document/xml/NodeRegistry.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/FilterDeviceFactory.h"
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
  // Each link index gets its output members, matching the count of 2 handed to the base. The
  // element name is updated in the body, where the object's dynamic type is already this class and
  // no longer the base.
  TTwoLinkMetaDevice() : TMetaDevice(TString(u"TwoLinkMeta"), TString(), TString(), 2) {
    AddOutputLinkMembers(0);
    AddOutputLinkMembers(1);
    UpdateElementName();
  }
};

// A device whose class the registry does not know: copies of it fail.
class TUncopiableDevice : public TTestDevice {
 public:
  // Keep this class out of the registrations in SetUp: once registered, the test of failed copies
  // would lose its failing case.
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
    // Moving to another chain and copying both create a new device through the registry, so the
    // class must be known there before a test moves one.
    RegisterDocumentNodeClass(u"TTwoLinkMetaDevice",
                              &CreateDocumentNodeOfClass<TTwoLinkMetaDevice>);
    VelmoraTest::ListDevices({{u"Delay", u"TDelayTestDevice"}, {u"Meta", u"TTwoLinkMetaDevice"}},
                             u"Audio/Effects");
    mpSong->SetNumberOfTracks(3, 1);
    mpSong->SetNumberOfInstruments(2);
    Instrument(0).SampleGenerator().InsertDeviceChain(0);
    Instrument(0).SampleGenerator().InsertDeviceChain(1);
    // Building the fixture must leave no undo steps, since the tests read the name of the last
    // step and one of them counts the steps.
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
    // The local pointer lets go on return, so the returned reference relies on the chain holding
    // the device. Without a name the device keeps its default display name, for example "Delay".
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
      // No blank goes before slot 0, so a chain with A behind its mixer reads "Mixer A".
      names += (i ? " " : "") + Utf8(chain.Device(i)->DisplayName());
    }
    return names;
  }
  std::string UndoName() const { return Utf8(mpSong->UndoChain()->UndoName()); }
  template <typename TFunction>
  void Step(TFunction function) {
    // The scope closes when Step returns, after the function has run, so the function's edits form
    // one undo step whose name UndoName can then read.
    TUndoManeuverScope scope(mpSong.Get());
    function();
  }

  // Members are destroyed in reverse order: declared first, the host outlives the song and the
  // plug-in devices the song still holds.
  VelmoraTest::TFakePluginHost mHost;
  TPtr<TVelmoraSong> mpSong{new TVelmoraSong(TVelmoraSong::kPluginInstruments)};
};

TEST_F(SongDeviceOperationsTest, InItsOwnChainADeviceMovesBySwaps) {
  struct TCase {
    int mFrom;
    int mTo;
    const char* mOrder;
  };
  // mTo is a place counted before the move, and the device lands in front of what stands there.
  // From 1 to 4, A goes in front of D and ends in slot 3; from 4 to 1, D goes in front of A. Place
  // 0 belongs to the mixer, so 3 to 0 puts C in slot 1, and 99 is cut to the end of the chain.
  const TCase cases[] = {
      {1, 4, "Mixer B C A D E"}, {4, 1, "Mixer D A B C E"},  {2, 2, "Mixer A B C D E"},
      {3, 0, "Mixer C A B D E"}, {1, 99, "Mixer B C D E A"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.mFrom) + " to " + std::to_string(c.mTo));
    TFilterDeviceContainer& chain = Chain(0);
    // Empties the chain from the back down to the mixer, because the cases share one song and each
    // needs the five devices in their first order.
    while (chain.DeviceCount() > 1) {
      chain.RemoveDevice(chain.Device(chain.DeviceCount() - 1));
    }
    for (const char16_t* name : {u"A", u"B", u"C", u"D", u"E"}) {
      Put<TDelayTestDevice>(chain, name);
    }
    // Taken before the move, since afterwards mFrom can name another device.
    TFilterDevice* pDevice = chain.Device(c.mFrom);
    TFilterDevice* pMoved = nullptr;
    Step([&] { pMoved = mpSong->MoveDeviceInSong(pDevice, &chain, c.mTo); });
    // Within one chain no clone is made, so pointers to the device and its parameters still hold
    // after the move.
    EXPECT_EQ(pMoved, pDevice);
    EXPECT_EQ(Names(chain), c.mOrder);
  }
  EXPECT_EQ(UndoName(), "Move DSP Device in Song");
}

TEST_F(SongDeviceOperationsTest, AMovedDeviceTakesTheLinksAndMidiMappingsOntoItWithItsNames) {
  TTwoLinkMetaDevice& meta = Put<TTwoLinkMetaDevice>(Chain(0));
  TDelayTestDevice& driven = Put<TDelayTestDevice>(Chain(1), u"Driven");
  TDelayTestDevice& other = Put<TDelayTestDevice>(Chain(1), u"Other");
  // One link drives the device that moves and the other a device that stays, so the test can tell
  // a link that follows from one that must be left alone.
  meta.Link(0).SetDestination(driven.ParameterByName(TString(u"Pan")));
  meta.Link(1).SetDestination(other.ParameterByName(TString(u"Level")));
  driven.ParameterByName(TString(u"Level"))->AddDefaultMidiMapping(0, 3, 20);
  // The devices, links and mapping above must not count as steps, as the move alone has to make up
  // the count of 1 below.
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
  // Exactly one mapping shows that it was carried over once and not added a second time.
  EXPECT_EQ(pClone->ParameterByName(TString(u"Level"))->MidiMappings().NodeCount(), 1);

  // Undone in one step: the device is back with its link.
  mpSong->Undo();
  // Undo puts the device back into slot 1, in front of Other, and not at the end of the chain.
  EXPECT_EQ(Names(Chain(1)), "Mixer Driven Other");
  EXPECT_EQ(Names(Chain(2)), "Mixer");
  // The owner is compared by name, so the check holds whether undo brings back the same object or
  // an equal one.
  EXPECT_EQ(Utf8(meta.Link(0).DestinationParameter()->FindOwnerFilterDevice()->DisplayName()),
            "Driven");
}

TEST_F(SongDeviceOperationsTest, AMovedMetaDeviceKeepsItsDestinations) {
  // One destination shares the chain the meta device leaves and the other sits in a different
  // track, so the links are checked both for a near and for a far parameter.
  TDelayTestDevice& own = Put<TDelayTestDevice>(Chain(0), u"Own");
  TTwoLinkMetaDevice& meta = Put<TTwoLinkMetaDevice>(Chain(0));
  TDelayTestDevice& far = Put<TDelayTestDevice>(Chain(1), u"Far");
  meta.Link(0).SetDestination(far.ParameterByName(TString(u"Pan")));
  meta.Link(1).SetDestination(own.ParameterByName(TString(u"Level")));

  TFilterDevice* pClone = mpSong->MoveDeviceInSong(&meta, &Chain(2), 1);
  // The cast gives null for a failed move as well as for a clone of another class, so one
  // assertion covers both.
  auto* pMeta = dynamic_cast<TMetaDevice*>(pClone);
  ASSERT_NE(pMeta, nullptr);
  EXPECT_EQ(Names(Chain(0)), "Mixer Own");
  EXPECT_EQ(pMeta->Link(0).DestinationParameter(), far.ParameterByName(TString(u"Pan")));
  EXPECT_EQ(pMeta->Link(1).DestinationParameter(), own.ParameterByName(TString(u"Level")));
}

TEST_F(SongDeviceOperationsTest, ACopyIsInsertedAndSelectedAndAFailedCopyIsReported) {
  TDelayTestDevice& source = Put<TDelayTestDevice>(Chain(0), u"Source");
  // A value to recognise: it shows that the copy takes over the source's state and is not just a
  // fresh device of the same class.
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
  // A move to another chain copies first, so its failure is reported as a failed copy too, only in
  // other words than the plain copy uses.
  const TCase cases[] = {
      {false, "Copy Track DSP failed: Unknown error while copying a Track DSP device."},
      {true, "Copy DSP device failed: Unknown error while copying a DSP device."},
  };
  TUncopiableDevice& uncopiable = Put<TUncopiableDevice>(Chain(0), u"Stuck");
  for (const TCase& c : cases) {
    // A new script for each case keeps the box of the failed copy out of the list checked for the
    // failed move.
    TDialogScript dialogs;
    TFilterDevice* pResult = c.mMove ? mpSong->MoveDeviceInSong(&uncopiable, &Chain(2), 1)
                                     : mpSong->CopyDeviceInSong(&uncopiable, &Chain(2), 1);
    EXPECT_EQ(pResult, nullptr);
    // Calling back() on an empty vector is undefined, so the test stops here if no box was shown.
    ASSERT_FALSE(dialogs.mShown.empty());
    EXPECT_EQ(dialogs.mShown.back(), c.mBox);
    // A failed move leaves the device in its chain, so the clone has to exist before the source is
    // taken out.
    EXPECT_EQ(Names(Chain(0)), "Mixer Source Stuck");
    EXPECT_EQ(Names(Chain(2)), "Mixer");
  }
}

TEST_F(SongDeviceOperationsTest, ADeviceLeavingASampleChainKeepsTheMacroMappingsOntoIt) {
  TDelayTestDevice& delay = Put<TDelayTestDevice>(SampleChain(1), u"Echo");
  TInstrumentMacroParameter& macro = *Instrument(0).GlobalProperties().Macro(2);
  TPtr<TInstrumentParameterMapping> pMapping(new TInstrumentParameterMapping());
  pMapping->AttachToParameter(delay.ParameterByName(TString(u"Pan")));
  // Set apart so that the last check can see that the mapping's own range survives when its
  // parameter is exchanged.
  pMapping->mMax = 0.5f;
  macro.AppendMapping(pMapping.Get());

  TFilterDevice* pClone = mpSong->MoveDeviceInSong(&delay, &SampleChain(0), 1);
  ASSERT_NE(pClone, nullptr);
  EXPECT_EQ(Names(SampleChain(1)), "Mixer");
  // Guards Mapping(0) below and shows that the mapping was neither lost nor doubled by the move.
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
    // The digits come in this fixed order, first, target, other, second and idle, whatever track
    // is selected.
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
  // A 1 marks a device that the selected one drives, a 2 one that drives the selected device, and
  // a 0 no relation. With first selected, its two destinations give "01100"; with target selected,
  // first and second both link to it, which gives "20020". The selected device itself shows 0.
  const TCase cases[] = {
      {0, &first, "01100"}, {1, &target, "20020"}, {1, &other, "20000"},
      {2, &idle, "00000"},  {2, &second, "01000"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf8(c.mSelected->DisplayName()));
    // Each track's chain has its own selected device, so the track and the device in it are both
    // set to say which one the marks refer to.
    mpSong->SetSelectedTrackIndex(c.mTrack);
    Chain(c.mTrack).SelectDevice(c.mSelected);
    EXPECT_EQ(marks(), c.mMarks);
  }
}

TEST_F(SongDeviceOperationsTest, MarksFollowTheSampleChainDeviceAndEditedLinks) {
  TTwoLinkMetaDevice& meta = Put<TTwoLinkMetaDevice>(SampleChain(0), u"Meta");
  TDelayTestDevice& driven = Put<TDelayTestDevice>(SampleChain(1), u"Driven");
  TDelayTestDevice& idle = Put<TDelayTestDevice>(SampleChain(1), u"Idle");
  meta.Link(0).SetDestination(driven.ParameterByName(TString(u"Pan")));
  const auto marks = [](std::vector<TFilterDevice*> devices) {
    std::string text;
    for (TFilterDevice* pDevice : devices) {
      text += std::to_string(pDevice->LinkTypeObservable().Value());
    }
    return text;
  };
  mpSong->SetSelectedInstrumentIndex(0);
  TInstrumentSampleGenerator& generator = Instrument(0).SampleGenerator();
  struct TCase {
    int mChain;
    TFilterDevice* mSelected;
    const char* mMarks;
  };
  // The digits mean the same as for tracks. The link crosses two chains of one instrument: with
  // driven selected meta shows 2, and with meta selected driven shows 1.
  const TCase cases[] = {
      {1, &driven, "200"},
      {1, &idle, "000"},
      {0, &meta, "010"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf8(c.mSelected->DisplayName()));
    generator.SetSelectedDeviceChainIndex(c.mChain);
    SampleChain(c.mChain).SelectDevice(c.mSelected);
    EXPECT_EQ(marks({&meta, &driven, &idle}), c.mMarks);
  }

  // A link edited while a track device is selected marks again at once.
  TTwoLinkMetaDevice& trackMeta = Put<TTwoLinkMetaDevice>(Chain(0), u"Track meta");
  TDelayTestDevice& selected = Put<TDelayTestDevice>(Chain(1), u"Selected");
  mpSong->SetSelectedTrackIndex(1);
  Chain(1).SelectDevice(&selected);
  EXPECT_EQ(marks({&trackMeta, &selected}), "00");
  // The selection stays as it is between these checks, so only the link edit itself can change the
  // marks. The edited device sits in track 0 while track 1 is the selected one.
  trackMeta.Link(1).SetDestination(selected.ParameterByName(TString(u"Level")));
  EXPECT_EQ(marks({&trackMeta, &selected}), "20");
  trackMeta.Link(1).ClearDestination();
  EXPECT_EQ(marks({&trackMeta, &selected}), "00");
}

TEST_F(SongDeviceOperationsTest, WhatPointsAtAParameterTheMovedCloneLacksIsDropped) {
  TTwoLinkMetaDevice& meta = Put<TTwoLinkMetaDevice>(SampleChain(0));
  TDelayTestDevice& delay = Put<TDelayTestDevice>(SampleChain(1), u"Echo");
  // Added to this device only: a copy made from its class lacks it.
  const TPtr<TFilterDeviceParameter> pExtra(new TFilterDeviceParameter(
      TString(u"Extra"), TRange<float>{0.0f, 1.0f}, 0.0f,
      TFilterDeviceParameter::kContinuousParameter, 0, TFilterDeviceParameter::kDeviceOnly));
  delay.RegisterParameter(pExtra.Get(), TString(u"mpExtra"));
  // Links, MIDI mappings and macro mappings each get one target on Extra and one on a parameter
  // that the clone does have, so dropping can be told from carrying over.
  meta.Link(0).SetDestination(pExtra.Get());
  meta.Link(1).SetDestination(delay.ParameterByName(TString(u"Pan")));
  pExtra->AddDefaultMidiMapping(0, 1, 10);
  delay.ParameterByName(TString(u"Level"))->AddDefaultMidiMapping(0, 1, 11);
  TInstrumentMacroParameter& macro = *Instrument(0).GlobalProperties().Macro(0);
  for (TFilterDeviceParameter* pParameter :
       {pExtra.Get(), delay.ParameterByName(TString(u"Pan"))}) {
    TPtr<TInstrumentParameterMapping> pMapping(new TInstrumentParameterMapping());
    pMapping->AttachToParameter(pParameter);
    macro.AppendMapping(pMapping.Get());
  }

  TFilterDevice* pClone = mpSong->MoveDeviceInSong(&delay, &SampleChain(0), 1);
  ASSERT_NE(pClone, nullptr);
  EXPECT_EQ(pClone->ParameterByName(TString(u"Extra")), nullptr);
  EXPECT_EQ(meta.Link(0).DestinationParameter(), nullptr);
  EXPECT_EQ(meta.Link(1).DestinationParameter(), pClone->ParameterByName(TString(u"Pan")));
  // Counting over all parameters also catches a mapping of Extra that lands on some other
  // parameter: the sum would then be 2.
  int midiMappings = 0;
  for (int i = 0; i < pClone->ParameterCount(); ++i) {
    midiMappings += pClone->Parameter(i)->MidiMappings().NodeCount();
  }
  EXPECT_EQ(midiMappings, 1);
  EXPECT_NE(pClone->ParameterByName(TString(u"Level"))->FirstMidiMapping(), nullptr);
  // Two mappings went in. The one on Extra is removed from the macro altogether and does not stay
  // behind without a parameter.
  ASSERT_EQ(macro.MappingCount(), 1);
  EXPECT_EQ(macro.Mapping(0)->Parameter(), pClone->ParameterByName(TString(u"Pan")));
}

// ---- hosted plug-ins

// A plug-in device of the identifier: open when the host knows it, else
// missing with its stored name.
TPtr<TAudioPluginDevice> PluginDevice(VelmoraTest::TFakePluginHost& host, const char* identifier,
                                      bool found) {
  // The identifier serves as every name here, so a missing device shows up in the load report as
  // plain "A" or "B".
  if (!found) {
    return TPtr<TAudioPluginDevice>(new TAudioPluginDevice(
        kPluginArchitectureVst, VelmoraTest::Text(identifier), VelmoraTest::Text(identifier),
        VelmoraTest::Text(identifier), false));
  }
  // The host must know the identifier before the device is constructed as found on the next line.
  host.mSetups[identifier] = VelmoraTest::PlainPluginSetup(1, 1);
  return TPtr<TAudioPluginDevice>(new TAudioPluginDevice(kPluginArchitectureVst,
                                                         VelmoraTest::Text(identifier),
                                                         TString(u"Synth"), TString(u"Syn"), true));
}

TEST_F(SongDeviceOperationsTest, AFactoryRenameRenamesTheSongsPluginDevicesOfThatName) {
  mpSong->SetNumberOfInstruments(3);
  const TPtr<TAudioPluginDevice> pOpen = PluginDevice(mHost, "synth", true);
  Chain(0).AppendDevice(pOpen.Get());
  const TPtr<TAudioPluginDevice> pMissing = PluginDevice(mHost, "synth", false);
  Chain(1).AppendDevice(pMissing.Get());
  // A device that is no plug-in, which has to keep its name "Delay" through both renames.
  TDelayTestDevice& delay = Put<TDelayTestDevice>(Chain(1));
  const TPtr<TAudioPluginDevice> pPlayed = PluginDevice(mHost, "synth", true);
  Instrument(2).PluginGenerator().AssignPlugin(pPlayed.Get());
  Instrument(2).PluginGenerator().RefreshInstrumentName(true);
  // Kept after the refresh, so the comparison at the end sees only what the renames changed.
  const TString instrumentName = Instrument(2).Name().Value();

  struct TCase {
    const char16_t* mCategory;
    const char16_t* mAlias;
    const char* mTrackNames;
    const char* mInstrumentDevice;
  };
  // An open plug-in shows the alias with one "VST: " in front, whether the alias brings it ("VST:
  // Lead") or not ("Pad"), while the missing one shows it bare, as "Lead". The second case leaves
  // the track names at Lead.
  const TCase cases[] = {
      // Effects rename the track devices and the instruments' plug-ins.
      {u"Audio/Effects/VST", u"VST: Lead", "VST: Lead|VST: Lead / Lead|Lead", "VST: Lead"},
      // Generators only the instruments'.
      {u"Audio/Generators/VST", u"Pad", "VST: Lead|VST: Lead / Lead|Lead", "VST: Pad"},
  };
  TFilterDeviceFactory& factory = *TFilterDeviceFactory::Instance();
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf8(TString(c.mAlias)));
    TFilterDeviceFactory::TDeviceInfo record;
    record.mCategory = TString(c.mCategory);
    // Both cases go by the name "synth", although after the first one the devices already show
    // Lead.
    record.mDisplayName = TString(u"synth");
    TList<TFilterDeviceFactory::TDeviceInfo> records;
    records.Append(record);
    factory.RegisterDevices(records, record.mCategory);
    // This handler only accepts the rename, so the new names seen below come from the factory and
    // the song.
    factory.SetRenameHandler(record.mCategory,
                             [](const auto&, int, const TString&) { return true; });
    ASSERT_TRUE(
        factory.RenameDevice(record, TFilterDeviceFactory::kRenameAlias, TString(c.mAlias)));
    EXPECT_EQ(Utf8(pOpen->DisplayName()) + "|" + Utf8(pOpen->PluginDisplayName()) + " / " +
                  Utf8(pMissing->DisplayName()) + "|" + Utf8(pMissing->PluginDisplayName()),
              c.mTrackNames);
    EXPECT_EQ(Utf8(pPlayed->DisplayName()), c.mInstrumentDevice);
    EXPECT_EQ(Utf8(delay.DisplayName()), "Delay");
  }
  // The generator named the instrument after its plug-in again.
  EXPECT_NE(Instrument(2).Name().Value(), instrumentName);
  EXPECT_NE(Utf8(Instrument(2).Name().Value()).find("Pad"), std::string::npos);
}

TEST_F(SongDeviceOperationsTest, TheLoadReportListsTheMissingPluginsByTrackAndInstrument) {
  struct TCase {
    const char* mWhat;
    const char16_t* mTrackName;
    bool mOpenInFirstTrack;
    const char* mMessage;
    int mFound;
  };
  // Tracks count from 1, so Chain(1) reports as "Track 02", while instruments count from 0 in
  // hexadecimal, so index 10 is "0A". The track's name follows in parentheses only when it has
  // one.
  const TCase cases[] = {
      {"unnamed", u"", false,
       "The following plugins could not be found or failed to open:\n\nTrack 02: A, B\n\n"
       "Instrument 0A: C\n",
       0},
      {"named, one found", u"Keys", true,
       "The following plugins could not be found or failed to open:\n\nTrack 02 (Keys): A, B\n\n"
       "Instrument 0A: C\n",
       1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    mpSong = new TVelmoraSong(TVelmoraSong::kPluginInstruments);
    mpSong->SetNumberOfTracks(3, 1);
    mpSong->SetNumberOfInstruments(12);
    TString message;
    // Values that no count can have, so the 0 expected below shows that the call wrote its result.
    int missing = -1;
    int found = -1;
    mpSong->CheckAfterLoad(message, missing, found);
    EXPECT_TRUE(message.IsEmpty());
    EXPECT_EQ(missing, 0);

    std::vector<TPtr<TAudioPluginDevice>> devices;
    for (const char* name : {"A", "B"}) {
      devices.push_back(PluginDevice(mHost, name, false));
      Chain(1).AppendDevice(devices.back().Get());
    }
    mpSong->Track(1)->SetName(TString(c.mTrackName));
    // An open plug-in raises the found count but is neither listed in the message nor counted as
    // missing.
    if (c.mOpenInFirstTrack) {
      devices.push_back(PluginDevice(mHost, "open", true));
      Chain(0).AppendDevice(devices.back().Get());
    }
    devices.push_back(PluginDevice(mHost, "C", false));
    Instrument(10).PluginGenerator().AssignPlugin(devices.back().Get());
    Instrument(10).Name() = TString();
    mpSong->CheckAfterLoad(message, missing, found);
    EXPECT_EQ(Utf8(message), c.mMessage);
    EXPECT_EQ(missing, 3);
    EXPECT_EQ(found, c.mFound);
  }
}

}  // namespace

}  // namespace velmora
