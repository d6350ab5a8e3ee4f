/*
 * Tests the effect chains that an instrument's samples play through: which devices a chain takes,
 * when it counts as neutral, where its output can go, how meter levels are held, and what other
 * chains hear when devices move. The fixture holds one song whose owner has the chains under test.
 * Device edits to those chains run through Gesture, and the test devices in them record the
 * notices they get. Heard collects and clears these records, so each check sees just what happened
 * since the previous one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "document/undo/UndoChain.h"
#include "model/devices/SampleMixerDevice.h"
#include "model/instrument/SampleChainTestSupport.h"
#include "model/song/FakeEngine.h"
#include "model/song/VelmoraSong.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::DeviceNames;
using VelmoraTest::Utf8;

using TStrings = std::vector<std::string>;

class SampleFilterDeviceChain : public ::testing::Test, protected VelmoraTest::TGestures {
 protected:
  // Gives the gesture helper in the base class the fixture's song, so that Gesture edits run on
  // it.
  TDocumentRoot& GestureDocument() override { return mSong; }
  TSampleFilterDeviceChain& Chain(int index) const { return mSong.mpOwner->Chain(index); }
  template <typename TDevice>
  TDevice* Add(int chain) {
    // The local pointer is gone on return, so the raw pointer handed back relies on the chain
    // holding the device.
    TPtr<TDevice> device(new TDevice());
    Gesture([&] { Chain(chain).AppendDevice(device.Get()); });
    return device.Get();
  }
  // What the devices of every chain heard so far, then forgotten:
  // "chain.device: notice".
  TStrings Heard() {
    TStrings heard;
    for (int c = 0; c < 3; ++c) {
      // Slot 0 is the chain's fixed mixer, so listening starts at slot 1. Devices that are no
      // TTestDevice record nothing and are skipped by the cast.
      for (int d = 1; d < Chain(c).DeviceCount(); ++d) {
        if (auto* pDevice = dynamic_cast<TTestDevice*>(Chain(c).Device(d))) {
          for (const std::string& notice : pDevice->mHeard) {
            heard.push_back(std::to_string(c) + "." + std::to_string(d) + ": " + notice);
          }
          // Without clearing, the next call would report these notices a second time.
          pDevice->mHeard.clear();
        }
      }
    }
    return heard;
  }

  // Declared before mSong, so it is set up before the song and torn down after it.
  TSampleChainTestScope mModel;
  TSampleChainTestSong mSong;
};

TEST_F(SampleFilterDeviceChain, RefusesTheDevicesThatBelongOnATrack) {
  for (const char16_t* name : {u"*Instr. MIDI Control", u"*Instr. MIDI-CC", u"*Instr. Automation",
                               u"*Instr. Macros", u"#ReWire Input"}) {
    // The same name goes through both checks: the static one sees the name alone, the other a
    // device carrying it.
    TTestDevice device(name);
    EXPECT_FALSE(TSampleFilterDeviceChain::IsDeviceTypeAllowed(TString(name)))
        << Utf8(TString(name));
    EXPECT_FALSE(Chain(0).AcceptsDevice(&device)) << Utf8(TString(name));
  }
  // "*Instr. Macro" passes while "*Instr. Macros" is refused above, so the check has to compare
  // whole names; going by a common prefix would refuse too much.
  for (const char16_t* name : {u"Delay", u"*Instr. Macro", u"*Send"}) {
    EXPECT_TRUE(TSampleFilterDeviceChain::IsDeviceTypeAllowed(TString(name)))
        << Utf8(TString(name));
  }
  TDelayTestDevice delay;
  EXPECT_TRUE(Chain(0).AcceptsDevice(&delay));
  // Devices the factory lists elsewhere, such as modulation devices, are
  // no effects.
  TModulationTestDevice modulation;
  EXPECT_FALSE(Chain(0).AcceptsDevice(&modulation));
  EXPECT_TRUE(Chain(0).IsFixedDeviceKind(Chain(0).Device(0)));
  EXPECT_FALSE(Chain(0).IsFixedDeviceKind(&delay));
}

TEST_F(SampleFilterDeviceChain, NeutralWithOnlyItsMixerAtRestIntoTheTrackOrFirstPair) {
  EXPECT_EQ(-1, Chain(0).RoutingIndex());
  EXPECT_TRUE(Chain(0).IsNeutral());
  // Index 0 is the first output pair and -1 the track. Both count as neutral, while index 1 in the
  // table below does not.
  Chain(0).RoutingIndexObservable() = 0;
  EXPECT_TRUE(Chain(0).IsNeutral());
  struct TRow {
    const char* mWhat;
    void (*mChange)(TSampleFilterDeviceChain& chain);
  };
  // Each row makes a single change that must end neutrality by itself. The lambdas capture
  // nothing, which lets them convert to the plain function pointer in TRow.
  const TRow rows[] = {
      {"routing", [](TSampleFilterDeviceChain& chain) { chain.RoutingIndexObservable() = 1; }},
      {"volume",
       [](TSampleFilterDeviceChain& chain) { chain.MixerDevice()->mpVolume->SetValue(0.9f); }},
      {"post volume",
       [](TSampleFilterDeviceChain& chain) { chain.MixerDevice()->mpPostVolume->SetValue(1.1f); }},
      {"panning",
       [](TSampleFilterDeviceChain& chain) { chain.MixerDevice()->mpPanning->SetValue(0.4f); }},
      {"post panning",
       [](TSampleFilterDeviceChain& chain) { chain.MixerDevice()->mpPostPanning->SetValue(0.6f); }},
      {"device",
       [](TSampleFilterDeviceChain& chain) { chain.AppendDevice(new TDelayTestDevice()); }},
  };
  for (const TRow& row : rows) {
    // A fresh song per row keeps the changes from adding up; on a shared chain the first row would
    // already make the later ones pass.
    TSampleChainTestSong song;
    row.mChange(song.mpOwner->Chain(0));
    EXPECT_FALSE(song.mpOwner->Chain(0).IsNeutral()) << row.mWhat;
  }
}

TEST_F(SampleFilterDeviceChain, RoutesIntoTheTrackWithoutAnEngine) {
  TStrings names;
  for (const TString& name : Chain(0).RoutingTargetNames()) {
    names.push_back(Utf8(name));
  }
  EXPECT_EQ(TStrings{"Track"}, names);
  EXPECT_EQ("Effect Chain", Utf8(Chain(0).PresetTypeName()));
  EXPECT_EQ(1, Chain(1).IndexInOwner());
}

TEST_F(SampleFilterDeviceChain, RoutesIntoTheTrackOnlyWhereTheSongAllowsIt) {
  for (const bool trackRouting : {false, true}) {
    TPtr<TVelmoraSong> pSong(new TVelmoraSong(trackRouting ? TVelmoraSong::kTrackRouting : 0));
    TPtr<TSampleFilterDeviceChain> pChain(new TSampleFilterDeviceChain());
    // The chain hangs directly below a song made for this round, so the song's flag decides the
    // outcome. With flags of 0 and no engine the list of targets is empty.
    pSong->AddChildNode(pChain.Get(), TString(u"Chain"), 0);
    TStrings names;
    for (const TString& name : pChain->RoutingTargetNames()) {
      names.push_back(Utf8(name));
    }
    EXPECT_EQ(trackRouting ? TStrings{"Track"} : TStrings{}, names) << trackRouting;
  }
}

TEST_F(SampleFilterDeviceChain, NamesTheOutputPairsOfAStoppedEngineOnly) {
  TFakeEngine engine;
  // Two pairs make four channels: the first is named "1 + 2", the second "3 + 4". The engine is
  // not handed to the chain; having built it is enough for the names to appear.
  engine.mOutputPairs = 2;
  // Asks the chain anew on each call, so a change to the engine shows up in the next list.
  const auto names = [&] {
    TStrings result;
    for (const TString& name : Chain(0).RoutingTargetNames()) {
      result.push_back(Utf8(name));
    }
    return result;
  };
  EXPECT_EQ((TStrings{"Track", "Output 1 + 2", "Output 3 + 4"}), names());
  // A running engine that is no audio device's player names none.
  engine.mRunning = true;
  EXPECT_EQ(TStrings{"Track"}, names());
}

TEST_F(SampleFilterDeviceChain, MeterLevelsAreHeldOnRequest) {
  TSampleFilterDeviceChain& chain = Chain(0);
  // With nothing stored or latched yet, the held level reads -1, which tells it apart from silence
  // at 0.
  EXPECT_EQ(-1.0f, chain.ReadMeterLevels().mHeldLeft);
  chain.AddMeterUser();
  chain.AddMeterUser();
  // Users are counted, not just flagged: two added and one removed leave one.
  chain.RemoveMeterUser();
  EXPECT_EQ(1, chain.MeterUserCount());
  chain.StoreMeterLevels(0.25f, 0.5f, 3);
  // Latching comes between storing and reading, and the held values read below are the ones stored
  // just before. It returns 0.5, the larger of the two stored levels.
  EXPECT_EQ(0.5f, chain.LatchMeterLevels());
  const TSampleFilterDeviceChain::TMeterLevels levels = chain.ReadMeterLevels();
  EXPECT_EQ(0.25f, levels.mHeldLeft);
  EXPECT_EQ(0.5f, levels.mHeldRight);
  EXPECT_EQ(0.25f, levels.mLeft);
  EXPECT_EQ(3, levels.mStatus);
}

TEST_F(SampleFilterDeviceChain, OtherChainsHearOfMoves) {
  Add<TDelayTestDevice>(0);
  Add<TDelayTestDevice>(1);
  Add<TReverbTestDevice>(1);
  Add<TDelayTestDevice>(2);
  // Appending at the end moves nothing.
  EXPECT_EQ(TStrings{}, Heard());

  // The new device takes slot 1, so the delay and reverb of chain 1 move from slots 1 and 2 to 2
  // and 3. They hear a notice about their own chain, devices in chains 0 and 2 hear one that names
  // chain 1, and the new device in 1.1 hears nothing.
  Gesture([&] { Chain(1).InsertDevice(new TTestDevice(), 1); });
  EXPECT_EQ((TStrings{"0.1: DevicesShiftedInChain 1 {1,3} 1", "1.2: DevicesShifted {1,2} 1",
                      "1.3: DevicesShifted {1,2} 1", "2.1: DevicesShiftedInChain 1 {1,3} 1"}),
            Heard());
  Gesture([&] { Chain(1).SwapDevices(Chain(1).Device(1), Chain(1).Device(3)); });
  TStrings heard = Heard();
  // Heard goes through the chains in order, so the first entry comes from chain 0 and the last
  // from chain 2. What chain 1's own devices heard lies between and is not checked.
  EXPECT_EQ("0.1: DevicesSwappedInChain 1 1 3", heard.front());
  EXPECT_EQ("2.1: DevicesSwappedInChain 1 1 3", heard.back());
  Gesture([&] { Chain(1).RemoveDevice(Chain(1).Device(1)); });
  heard = Heard();
  // The removal is told before the shift. In the other order, a listener pointing at slot 2 would
  // first move to slot 1 and then take itself for the removed one.
  EXPECT_EQ((TStrings{"0.1: DeviceRemovedInChain 1 1", "0.1: DevicesShiftedInChain 1 {1,3} -1"}),
            (TStrings{heard[0], heard[1]}));
  EXPECT_EQ("2.1: DevicesShiftedInChain 1 {1,3} -1", heard.back());

  // A chain without an owner tells nobody.
  TSampleFilterDeviceChain loose;
  // The mixer goes straight into the device list, so that the insertion at slot 1 below lands
  // behind it.
  loose.Devices().Append(new TSampleMixerDevice());
  loose.AppendDevice(new TDelayTestDevice());
  loose.InsertDevice(new TDelayTestDevice(), 1);
  EXPECT_EQ(TStrings{}, Heard());
}

TEST_F(SampleFilterDeviceChain, AppendedCopiesKeepTheirReferencesAmongEachOther) {
  // Two effects already in the target make the copies land at other slots than their originals, so
  // a link copied without adjustment would point at the wrong device.
  Add<TDelayTestDevice>(1);
  Add<TReverbTestDevice>(1);
  // Three devices behind the source's mixer: the link points at the delay.
  Add<TDelayTestDevice>(0);
  TLinkTestDevice* pLink = Add<TLinkTestDevice>(0);
  Add<TReverbTestDevice>(0);
  pLink->SetLinkedDevice(1);
  pLink->mpLevel->AddDefaultMidiMapping(TMidiMapping::kControllers, 0, 20);
  Gesture([&] { Chain(1).AppendDevicesFrom(&Chain(0)); });
  EXPECT_EQ((TStrings{"Mixer", "Delay", "Reverb", "Delay (2)", "Link", "Reverb (2)"}),
            DeviceNames(Chain(1)));
  auto* pCopy = dynamic_cast<TLinkTestDevice*>(Chain(1).Device(4));
  ASSERT_NE(nullptr, pCopy);
  // The source's delay in slot 1 arrives in slot 3 behind the mixer and two effects, so the copied
  // link has to go from 1 to 3.
  EXPECT_EQ(3, pCopy->LinkedDevice());
  // The copy comes without the MIDI mapping, while the original keeps its own.
  EXPECT_EQ(nullptr, pCopy->mpLevel->FirstMidiMapping());
  EXPECT_NE(nullptr, pLink->mpLevel->FirstMidiMapping());

  // Replacing keeps the mixer, reset.
  Chain(2).MixerDevice()->mpVolume->SetValue(0.5f);
  Gesture([&] { Chain(2).ReplaceAllDevicesWith(&Chain(0)); });
  EXPECT_EQ((TStrings{"Mixer", "Delay", "Link", "Reverb"}), DeviceNames(Chain(2)));
  // Chain 2 held just its mixer, so the devices keep their slots and the link stays at 1.
  EXPECT_EQ(1, dynamic_cast<TLinkTestDevice*>(Chain(2).Device(2))->LinkedDevice());
  EXPECT_FLOAT_EQ(1.0f, Chain(2).MixerDevice()->mpVolume->Value());
}

TEST_F(SampleFilterDeviceChain, ALoadedChainWithoutItsMixerGetsOneInFront) {
  Add<TDelayTestDevice>(0);
  Chain(0).MixerDevice()->mpVolume->SetValue(0.5f);
  Chain(0).SetName(VelmoraTest::Text("FX Chain 01"));
  const std::string xml = VelmoraTest::SavedXml(Chain(0));
  // Makes two damaged texts from one saved chain: one without the mixer, one with the mixer behind
  // the delay.
  const TMixerlessXml broken = MixerlessXml(xml, "SampleMixerDevice", "DelayTestDevice");
  ASSERT_FALSE(broken.mWithout.empty());

  for (const std::string& text : {broken.mWithout, broken.mBehind}) {
    TSampleChainTestSong song;
    TSampleFilterDeviceChain& chain = song.mpOwner->Chain(1);
    chain.LoadFromMemory(VelmoraTest::ToBytes(text));
    EXPECT_EQ((TStrings{"Mixer", "Delay"}), DeviceNames(chain));
    ASSERT_NE(nullptr, chain.MixerDevice());
    // With no stored mixer a new one starts at 1.0. A mixer stored in the wrong place is moved to
    // the front with its volume of 0.5 intact.
    EXPECT_EQ(text == broken.mWithout ? 1.0f : 0.5f, chain.MixerDevice()->mpVolume->Value());
    EXPECT_EQ("FX Chain 01", Utf8(chain.Name()));
  }
}

}  // namespace

}  // namespace velmora
