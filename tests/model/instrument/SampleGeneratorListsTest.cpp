/*
 * Tests how a sample generator keeps its modulation sets and device chains in step with the
 * samples, which refer to them by index. Inserting, deleting or swapping entries has to move those
 * indices and renumber default names, and undo has to bring both back. The fixture turns each list
 * into one string of names, so a single comparison covers count, order and naming.
 */
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/SampleMixerDevice.h"
#include "model/instrument/InstrumentTestSupport.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;

}  // namespace

class SampleGeneratorListsTest : public InstrumentModelTest {
 protected:
  std::string SetNames() {
    std::string names;
    for (int i = 0; i < Generator().ModulationSetCount(); ++i) {
      // The brackets matter: the separator is chosen first and then joined to the name, and the
      // first name gets none.
      names += (i ? "|" : "") + Utf8(Generator().ModulationSet(i)->Name());
    }
    return names;
  }
  std::string ChainNames() {
    std::string names;
    for (int i = 0; i < Generator().DeviceChainCount(); ++i) {
      names += (i ? "|" : "") + Utf8(Generator().SampleDeviceChain(i)->Name());
    }
    return names;
  }
  // Adds a sample that names the given set and chain. The indices are written directly rather than
  // in a Gesture, as this is setup and not the edit under test.
  TSample& SampleUsing(int set, int chain) {
    TSample& sample = AddSample();
    sample.ModulationSetIndex() = set;
    sample.DeviceChainIndex() = chain;
    return sample;
  }
};

TEST_F(SampleGeneratorListsTest, ANewGeneratorHoldsOneSetAndOneChainSelected) {
  TInstrumentSampleGenerator& generator = Generator();
  ASSERT_EQ(generator.ModulationSetCount(), 1);
  ASSERT_EQ(generator.DeviceChainCount(), 1);
  EXPECT_EQ(SetNames(), "Set 01");
  EXPECT_EQ(ChainNames(), "FX Chain 01");
  EXPECT_EQ(generator.SelectedModulationSet(), generator.ModulationSet(0));
  EXPECT_EQ(generator.SelectedDeviceChain(), generator.SampleDeviceChain(0));
  EXPECT_NE(generator.ModulationSet(0)->MixerDevice(), nullptr);
  EXPECT_NE(dynamic_cast<TSampleMixerDevice*>(generator.SampleDeviceChain(0)->Device(0)), nullptr);
  EXPECT_EQ(generator.SampleCount(), 0);
  EXPECT_EQ(generator.IndexOfDeviceChain(generator.SampleDeviceChain(0)), 0);

  // A file without sets and chains holds none.
  TInstrumentDocument document;
  // Loading replaces the default set and chain that a new generator starts with, instead of adding
  // to them.
  document.mpInstrument->LoadFromMemory(VelmoraTest::ToBytes(
      "<?xml version=\"1.0\"?><VelmoraInstrument doc_version=\"0\"><SampleGenerator><Samples>"
      "<Sample/></Samples></SampleGenerator></VelmoraInstrument>"));
  EXPECT_EQ(document.mpInstrument->SampleGenerator().ModulationSetCount(), 0);
  EXPECT_EQ(document.mpInstrument->SampleGenerator().DeviceChainCount(), 0);
  // With an empty list the selection is a null pointer and index -1, so callers have to allow for
  // both.
  EXPECT_EQ(document.mpInstrument->SampleGenerator().SelectedModulationSet(), nullptr);
  EXPECT_EQ(document.mpInstrument->SampleGenerator().SelectedModulationSetIndex(), -1);
}

TEST_F(SampleGeneratorListsTest, DeletingASetRenumbersSamplesAndDefaultNames) {
  Gesture([&] { Generator().InsertModulationSet(1); });
  EXPECT_EQ(NameOfLastStep(), "Insert Modulation Set");
  EXPECT_EQ(Generator().SelectedModulationSetIndex(), 1);  // right behind the selected one
  Gesture([&] { Generator().InsertModulationSet(2); });
  ASSERT_EQ(SetNames(), "Set 01|Set 02|Set 03");
  // One sample uses the set about to go, the other the last set, so both outcomes of a deletion
  // show up.
  TSample& a = SampleUsing(0, 0);
  TSample& b = SampleUsing(2, 0);
  Gesture([&] { Generator().DeleteModulationSet(0); });
  EXPECT_EQ(NameOfLastStep(), "Delete Modulation Set");
  // The deleted set leaves its sample with -1, no set at all, rather than with the neighbour that
  // moved into slot 0. The other sample follows its set from 2 to 1.
  EXPECT_EQ(a.ModulationSetIndex().Value(), -1);
  EXPECT_EQ(b.ModulationSetIndex().Value(), 1);
  EXPECT_EQ(SetNames(), "Set 01|Set 02");
  EXPECT_EQ(Generator().SelectedModulationSetIndex(), 1);
  // A single undo restores the set, the names and the indices in both samples, so the deletion
  // must record them all in one step.
  mSong.Undo();
  EXPECT_EQ(SetNames(), "Set 01|Set 02|Set 03");
  EXPECT_EQ(a.ModulationSetIndex().Value(), 0);
  EXPECT_EQ(b.ModulationSetIndex().Value(), 2);

  // At the end: no sample index moves.
  Gesture([&] { Generator().InsertModulationSet(3); });
  EXPECT_EQ(b.ModulationSetIndex().Value(), 2);
  // In front: they all move.
  Gesture([&] { Generator().InsertModulationSet(0); });
  EXPECT_EQ(a.ModulationSetIndex().Value(), 1);
  EXPECT_EQ(b.ModulationSetIndex().Value(), 3);
}

TEST_F(SampleGeneratorListsTest, OnlyDefaultNamesAreRenumbered) {
  Generator().ModulationSet(0)->SetName(TString(u"Drums"));
  Gesture([&] { Generator().InsertModulationSet(0); });
  Generator().ModulationSet(0)->SetName(TString(u"Set 7"));
  Gesture([&] { Generator().InsertModulationSet(2); });
  // "Set 7" counts as a default name and becomes "Set 01", after its place. "Drums" keeps its name
  // but still takes up a number, so the third set is "Set 03" and not "Set 02".
  EXPECT_EQ(SetNames(), "Set 01|Drums|Set 03");
  Gesture([&] { Generator().DeleteModulationSet(0); });
  EXPECT_EQ(SetNames(), "Drums|Set 02");
  Gesture([&] { Generator().SwapModulationSets(0, 1); });
  EXPECT_EQ(NameOfLastStep(), "Swap Modulation Sets");
  EXPECT_EQ(SetNames(), "Set 01|Drums");

  Gesture([&] { Generator().DuplicateModulationSet(0, 1); });
  EXPECT_EQ(NameOfLastStep(), "Duplicate Modulation Set");
  // The copy's "#" makes its name an ordinary one. It stays "#Set 01" below, even after its
  // original has become "Set 02".
  EXPECT_EQ(SetNames(), "Set 01|#Set 01|Drums");
  Gesture([&] { Generator().InsertModulationSet(0); });
  EXPECT_EQ(SetNames(), "Set 01|Set 02|#Set 01|Drums");
}

TEST_F(SampleGeneratorListsTest, ChainEditsMoveTheSamplesChainIndices) {
  Gesture([&] { Generator().InsertDeviceChain(1); });
  EXPECT_EQ(NameOfLastStep(), "Insert sample DSP chain");
  TSample& a = SampleUsing(0, 0);
  TSample& b = SampleUsing(0, 1);
  Gesture([&] { Generator().SwapDeviceChains(0, 1); });
  EXPECT_EQ(NameOfLastStep(), "Swap sample DSP chains");
  // Each sample stays with its chain and so takes the chain's new index.
  EXPECT_EQ(a.DeviceChainIndex().Value(), 1);
  EXPECT_EQ(b.DeviceChainIndex().Value(), 0);
  // Default names go by position, so they read the same after the swap; only the sample indices
  // show that the chains changed places.
  EXPECT_EQ(ChainNames(), "FX Chain 01|FX Chain 02");
  Gesture([&] { Generator().DuplicateDeviceChain(1, 2); });
  EXPECT_EQ(NameOfLastStep(), "Duplicate sample DSP chain");
  EXPECT_EQ(ChainNames(), "FX Chain 01|FX Chain 02|#FX Chain 02");
  // Chain 0 is the one b uses since the swap, so b ends with -1 and a moves from 1 to 0.
  Gesture([&] { Generator().DeleteDeviceChain(0); });
  EXPECT_EQ(NameOfLastStep(), "Delete sample DSP chain");
  EXPECT_EQ(b.DeviceChainIndex().Value(), -1);
  EXPECT_EQ(a.DeviceChainIndex().Value(), 0);
  EXPECT_EQ(ChainNames(), "FX Chain 01|#FX Chain 02");
  mSong.Undo();
  EXPECT_EQ(b.DeviceChainIndex().Value(), 0);
  EXPECT_EQ(ChainNames(), "FX Chain 01|FX Chain 02|#FX Chain 02");
}

}  // namespace velmora
