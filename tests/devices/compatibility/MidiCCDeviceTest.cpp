/*
 * Tests a device of numbered MIDI controller slots: what the slots show, what XML and presets
 * keep, how the link to an instrument follows edits of the song, and how two binary layouts are
 * read. The chunk tests share one path. A prepared device reads the bytes, its state is copied
 * into plain values, and the copy is compared with an expected state made by changing only what
 * the chunk carries. Fields a chunk leaves alone are therefore checked along with those it sets,
 * and a failed read is compared with the untouched state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/compatibility/CompatibilityTestSupport.h"
#include "devices/compatibility/MidiCCDevice.h"
#include "devices/registry/meta/InstrumentControlRig.h"
#include "devices/support/EffectDeviceTestSupport.h"
#include "document/xml/NodeRegistry.h"
#include "model/devices/TrackFilterDeviceChain.h"

namespace velmora {

namespace {

using VelmoraTest::TChunkBytes;
using VelmoraTest::TChunkEnd;
using VelmoraTest::TChunkReader;
using VelmoraTest::Utf8;

// Reads the text built from a slot's number and name. The parameter's own Name() is a different
// string and stays "Param N" whatever the slot holds.
std::string Shown(const TMidiCCDevice& device, int slot) {
  return Utf8(device.ControllerValue(slot).DisplayName());
}

// In a song of four instruments, two sequencer tracks and the master.
class MidiCCModel : public InstrumentControlTest::InstrumentControlSong {
 protected:
  // This static function hides the base's, and the test framework calls only this one, so the
  // base's setup has to be called by hand.
  static void SetUpTestSuite() {
    InstrumentControlSong::SetUpTestSuite();
    RegisterDocumentNodeClass(u"TMidiCCDevice", &CreateDocumentNodeOfClass<TMidiCCDevice>);
  }
  // Made anew with the fixture for each test, before SetUp() runs, so no test sees another's slots
  // or link.
  TPtr<TMidiCCDevice> mpDevice{new TMidiCCDevice()};
};

TEST_F(MidiCCModel, ANewDeviceHasFourteenDisabledSlotsAndLinksTheSelectedInstrument) {
  VelmoraTest::ExpectEffectNames(*mpDevice, TString(u"*Instr. MIDI-CC"), "MidiCCDevice");
  std::vector<VelmoraTest::TEffectParameterRow> rows;
  std::vector<std::string> names;
  std::vector<std::string> elements;
  // The elements are listed in the order they must be saved: value, number and name of one slot,
  // then the next slot.
  for (int slot = 0; slot < TMidiCCDevice::kSlotCount; ++slot) {
    const std::string index = std::to_string(slot);
    names.push_back("Param " + index);
    elements.push_back("<ControllerValue" + index + ">");
    elements.push_back("<ControllerNumber" + index + ">-1");
    elements.push_back("<ControllerName" + index + ">Untitled");
  }
  // A second loop, because c_str() of a short string may point into the string object itself.
  // Another push_back to the names could move them and leave earlier pointers dangling.
  for (int slot = 0; slot < TMidiCCDevice::kSlotCount; ++slot) {
    rows.push_back({names[size_t(slot)].c_str(), nullptr, 0.0f, 127.0f, 0.0f,
                    VelmoraTest::kContinuous, 0, VelmoraTest::kDevice, "0", "Disabled"});
  }
  VelmoraTest::ExpectEffectParameters(*mpDevice, rows);
  for (int slot = 0; slot < TMidiCCDevice::kSlotCount; ++slot) {
    EXPECT_EQ(mpDevice->ControllerValue(slot).AppliesImmediately(), 1);
  }
  elements.push_back("<LinkedInstrument>0");
  elements.push_back("<VisiblePages>1");
  // These pointers also refer to the strings' own storage, so nothing may be added to the elements
  // from here on.
  std::vector<const char*> inOrder;
  for (const std::string& element : elements) inOrder.push_back(element.c_str());
  VelmoraTest::ExpectElementsInOrder(VelmoraTest::SavedXml(*mpDevice), inOrder);

  const TFilterDeviceParameter& value = mpDevice->ControllerValue(3);
  // 63.6 must round to 64; cutting off the fraction would show 63.
  EXPECT_EQ(Utf8(value.FormatValue(63.6f)), "64");
  EXPECT_FLOAT_EQ(value.ValueConverter()->SmallStep(), 1.0f);
  EXPECT_FLOAT_EQ(value.ValueConverter()->LargeStep(), 10.0f);

  // The link is taken from the selection when a device is made, so the selection has to change
  // before the constructor runs.
  mpSong->SetSelectedInstrumentIndex(2);
  EXPECT_EQ(TPtr<TMidiCCDevice>(new TMidiCCDevice())->mLinkedInstrument.Value(), 2);
}

TEST_F(MidiCCModel, SlotsShowTheirNumberAndName) {
  // A number of -1 disables the slot even if it has a name. Other numbers are shown as they are,
  // without clamping: 130 and -5 both appear. An empty name drops the brackets too.
  const struct {
    int mNumber;
    const char16_t* mName;
    const char* mShown;
  } cases[] = {
      {74, u"Cutoff", "CC 74 (Cutoff)"}, {74, u"", "CC 74"},   {-1, u"Cutoff", "Disabled"},
      {0, u"Bank", "CC 0 (Bank)"},       {130, u"", "CC 130"}, {-5, u"Odd", "CC -5 (Odd)"},
  };
  // Linked to an instrument whose MIDI output publishes no names.
  TrackChain(0).AppendDevice(mpDevice.Get());
  mpDevice->mLinkedInstrument = 1;
  Instrument(1).MidiGenerator().SetDeviceName(TString(u"Synth"));
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mShown);
    mpDevice->ControllerNumber(6) = row.mNumber;
    mpDevice->ControllerName(6) = TString(row.mName);
    EXPECT_EQ(Shown(*mpDevice, 6), row.mShown);
    EXPECT_EQ(Utf8(mpDevice->ControllerValue(6).Name()), "Param 6");
  }
  // A change of a slot's number or name is a change of the device.
  mpDevice->ClearPresetModified();
  // The rows above have already changed the device, hence the clearing first: only a write made
  // after it can set the flag again.
  mpDevice->ControllerNumber(2) = 11;
  EXPECT_TRUE(mpDevice->SelectedPresetIsModified());
}

TEST_F(MidiCCModel, RoundTripsEmptiesNamesWhenLoadingAndKeepsTheLinkOutOfPresets) {
  mpDevice->ControllerNumber(5) = 74;
  mpDevice->ControllerName(5) = TString(u"Cutoff");
  mpDevice->ControllerValue(5).SetValue(99.0f);
  // Slot 13 gets a number but no name, so it keeps the "Untitled" of a new device and shows "CC 1
  // (Untitled)" after loading.
  mpDevice->ControllerNumber(13) = 1;
  mpDevice->mLinkedInstrument = 3;
  mpDevice->VisiblePages() = 2;
  const std::string xml = VelmoraTest::SavedXml(*mpDevice);
  VelmoraTest::ExpectElementsInOrder(
      xml, {"<ControllerValue5>", "<ControllerNumber5>74", "<ControllerName5>Cutoff",
            "<ControllerNumber13>1", "<LinkedInstrument>3", "<VisiblePages>2"});
  TPtr<TMidiCCDevice> pRead(new TMidiCCDevice());
  pRead->LoadFromMemory(VelmoraTest::ToBytes(xml));
  // Saving the loaded device again compares the whole document, including the slots that were
  // never set here.
  EXPECT_EQ(xml, VelmoraTest::SavedXml(*pRead));
  EXPECT_FLOAT_EQ(pRead->ControllerValue(5).Value(), 99.0f);
  EXPECT_EQ(Shown(*pRead, 5), "CC 74 (Cutoff)");
  EXPECT_EQ(Shown(*pRead, 13), "CC 1 (Untitled)");

  // A name the document lacks stays empty.
  TPtr<TMidiCCDevice> pUnnamed = InstrumentControlTest::ReadWithoutSlotName<TMidiCCDevice>(
      xml, 5, "<ControllerName5>Cutoff</ControllerName5>");
  // With the default name left in place this would read "CC 74 (Untitled)". The plain number shows
  // that loading emptied the name first.
  EXPECT_EQ(Shown(*pUnnamed, 5), "CC 74");

  // A stored preset keeps the slots, not the link; a compare preset keeps
  // both.
  InstrumentControlTest::ExpectStoredPresetsLeaveOutTheLink(*pRead, "<ControllerName5>Cutoff",
                                                            "<LinkedInstrument>3");

  // "Init Parameters".
  InstrumentControlTest::ExpectInitParametersEmptySlot(*pRead, 5);
}

TEST_F(MidiCCModel, TheLinkFollowsItsInstrumentAndCopiesLoseIt) {
  TrackChain(0).AppendDevice(mpDevice.Get());
  mpDevice->mLinkedInstrument = 2;
  EXPECT_EQ(mpDevice->LinkedInstrument(), &Instrument(2));
  // An insertion at or before the linked index moves the link up by one: at 2 it goes from 2 to 3,
  // at 4 it stays 3, at 0 it becomes 4.
  mpSong->InsertInstrument(2, true);
  EXPECT_EQ(mpDevice->mLinkedInstrument.Value(), 3);
  mpSong->InsertInstrument(4, true);
  EXPECT_EQ(mpDevice->mLinkedInstrument.Value(), 3);
  mpSong->InsertInstrument(0, true);
  EXPECT_EQ(mpDevice->mLinkedInstrument.Value(), 4);
  // Deleting instrument 1, below the link, moves it from 4 to 3. Deleting 3 then removes the
  // linked instrument itself, which leaves -1 and a null instrument.
  mpSong->DeleteInstrument(1, true);
  EXPECT_EQ(mpDevice->mLinkedInstrument.Value(), 3);
  mpSong->DeleteInstrument(3, true);
  EXPECT_EQ(mpDevice->mLinkedInstrument.Value(), -1);
  EXPECT_EQ(mpDevice->LinkedInstrument(), nullptr);

  // A swap of 2 and 5 has to work in both directions and leave a link to any other index alone.
  // Both clearing broadcasts end at -1.
  const struct {
    const char* mName;
    int mLinked;
    void (*mChange)(TFilterDevice&);
    int mAfter;
  } cases[] = {
      {"swapped", 2, [](TFilterDevice& d) { d.BroadcastSamplesSwapped(2, 5); }, 5},
      {"swapped back", 5, [](TFilterDevice& d) { d.BroadcastSamplesSwapped(2, 5); }, 2},
      {"others swapped", 2, [](TFilterDevice& d) { d.BroadcastSamplesSwapped(1, 5); }, 2},
      {"into a chain", 2, [](TFilterDevice& d) { d.BroadcastClearDeviceLinks(); }, -1},
      {"from elsewhere", 2, [](TFilterDevice& d) { d.BroadcastClearExternalLinks(); }, -1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mName);
    // Set again for each row, so that no row depends on where the one before left the link.
    mpDevice->mLinkedInstrument = row.mLinked;
    row.mChange(*mpDevice);
    EXPECT_EQ(mpDevice->mLinkedInstrument.Value(), row.mAfter);
  }

  // A copy that a track chain takes in controls nothing; the original
  // keeps its link.
  mpDevice->mLinkedInstrument = 1;
  const TPtr<TFilterDevice> pCopy = TFilterDevice::CloneDevice(mpDevice.Get());
  ASSERT_NE(pCopy, nullptr);
  // The copy is only prepared, not appended, so the loss of the link is due to this call and not
  // to the insertion.
  static_cast<TTrackFilterDeviceChain&>(TrackChain(1)).PrepareAppendedCopy(pCopy.Get());
  EXPECT_EQ(static_cast<TMidiCCDevice&>(*pCopy).mLinkedInstrument.Value(), -1);
  EXPECT_EQ(mpDevice->mLinkedInstrument.Value(), 1);
}

TEST_F(MidiCCModel, InAnInstrumentsChainItControlsThatInstrument) {
  // The link deliberately names another instrument than the chain's owner. Getting instrument 3
  // shows that the owner takes precedence over the stored index.
  mpDevice->mLinkedInstrument = 0;
  SampleChain(3).AppendDevice(mpDevice.Get());
  EXPECT_EQ(mpDevice->LinkedInstrument(), &Instrument(3));
}

// ---- older binary chunks

// What a device holds after a chunk: its activity, link and pages, and
// per slot name, number and value.
struct TMidiCCState {
  // StateOf() overwrites these defaults. The three vectors are indexed by slot and hold one entry
  // for each.
  bool mActive = true;
  int mLinked = 0;
  int mPages = 1;
  std::vector<std::string> mNames;
  std::vector<int> mNumbers;
  std::vector<float> mValues;
};

// Copies everything out, so the state outlives its device. Callers rely on this when they pass a
// temporary device that is gone after the statement.
TMidiCCState StateOf(TMidiCCDevice& device) {
  TMidiCCState state;
  state.mActive = device.IsActive();
  state.mLinked = device.mLinkedInstrument.Value();
  state.mPages = device.VisiblePages().Value();
  for (int slot = 0; slot < TMidiCCDevice::kSlotCount; ++slot) {
    state.mNames.push_back(Utf8(device.ControllerName(slot).Value()));
    state.mNumbers.push_back(device.ControllerNumber(slot).Value());
    state.mValues.push_back(device.ControllerValue(slot).Value());
  }
  return state;
}

// A device that has been set up before the chunk: link 6, two pages,
// every slot numbered 20 + slot, named "Old", at 5.
TPtr<TMidiCCDevice> PreparedDevice() {
  TPtr<TMidiCCDevice> pDevice(new TMidiCCDevice());
  // Link, pages and slots all differ from a new device's 0, 1, -1, "Untitled" and 0, so a reader
  // that resets a field it should leave alone is noticed.
  pDevice->mLinkedInstrument = 6;
  pDevice->VisiblePages() = 2;
  for (int slot = 0; slot < TMidiCCDevice::kSlotCount; ++slot) {
    pDevice->ControllerNumber(slot) = 20 + slot;
    pDevice->ControllerName(slot) = TString(u"Old");
    pDevice->ControllerValue(slot).SetValue(5.0f);
  }
  return pDevice;
}

// None of these checks ends the test, so one failure lists every field that differs.
void ExpectState(const TMidiCCState& expected, TMidiCCDevice& device) {
  const TMidiCCState state = StateOf(device);
  EXPECT_EQ(expected.mActive, state.mActive);
  EXPECT_EQ(expected.mLinked, state.mLinked);
  EXPECT_EQ(expected.mPages, state.mPages);
  EXPECT_EQ(expected.mNames, state.mNames);
  EXPECT_EQ(expected.mNumbers, state.mNumbers);
  // Exact comparison of floats is fine here, since the tests use only small whole numbers.
  EXPECT_EQ(expected.mValues, state.mValues);
}

// Takes the header by value and appends to that copy, so a caller can use the same header again.
// The slots get numbers 7, 8, -1 and 10 and values 100 down to 97.
TChunkBytes LegacySlots(TChunkBytes bytes) {
  const char* names[] = {"Vol", "Mod\xC3\xBC", "", "Sus"};
  for (int slot = 0; slot < 4; ++slot) {
    bytes.String(names[slot]).Int(slot == 2 ? -1 : 7 + slot).Int(100 - slot);
  }
  return bytes;
}

TEST_F(MidiCCModel, ReadsBothChunkLayoutsIntoTheFirstFourSlots) {
  TChunkBytes tagged;
  tagged.Tag("MidiCCDevice_00").Byte(0).Int(3);
  TChunkBytes untagged;
  // This layout starts with the link and has neither tag nor active byte.
  untagged.Int(2);
  const TMidiCCState before = StateOf(*PreparedDevice());
  // Slots 4 to 13 keep their prepared contents, because the chunk carries only four.
  TMidiCCState read = before;
  read.mNames[0] = "Vol";
  read.mNames[1] = "Mod\xC3\xBC";
  read.mNames[2] = "";
  read.mNames[3] = "Sus";
  read.mNumbers[0] = 7;
  read.mNumbers[1] = 8;
  read.mNumbers[2] = -1;
  read.mNumbers[3] = 10;
  for (int slot = 0; slot < 4; ++slot) read.mValues[size_t(slot)] = float(100 - slot);

  // 16 tag bytes and the active byte, the link, four slots of a string,
  // number and value.
  const int64_t slotBytes = (8 + 4 + 4) + (10 + 4 + 4) + (5 + 4 + 4) + (8 + 4 + 4);
  {
    SCOPED_TRACE("tagged");
    TPtr<TMidiCCDevice> pDevice = PreparedDevice();
    const auto result = VelmoraTest::ReadChunk(*pDevice, LegacySlots(tagged));
    EXPECT_EQ(result.mError, "");
    EXPECT_EQ(result.mPosition, 16 + 1 + 4 + slotBytes);
    TMidiCCState expected = read;
    expected.mActive = false;
    expected.mLinked = 3;
    ExpectState(expected, *pDevice);
    EXPECT_EQ(Shown(*pDevice, 0), "CC 7 (Vol)");
    EXPECT_EQ(Shown(*pDevice, 2), "Disabled");
    EXPECT_EQ(Shown(*pDevice, 4), "CC 24 (Old)");
  }
  {
    SCOPED_TRACE("untagged");
    TPtr<TMidiCCDevice> pDevice = PreparedDevice();
    // Switched off beforehand, as the chunk says nothing of activity: the device must still be off
    // afterwards.
    pDevice->SetIsActive(false);
    const auto result = VelmoraTest::ReadChunk(*pDevice, LegacySlots(untagged));
    EXPECT_EQ(result.mError, "");
    EXPECT_EQ(result.mPosition, 4 + slotBytes);
    TMidiCCState expected = read;
    expected.mActive = false;
    expected.mLinked = 2;
    ExpectState(expected, *pDevice);
  }

  // A chunk that ends early, or holds a string of a negative length, sets
  // nothing.
  const std::vector<uint8_t> whole = LegacySlots(tagged).mBytes;
  // The cuts fall in the tag, in the link (bytes 17 to 20), in the string of slot 1, which starts
  // at byte 37, and one byte before the end. In the last case nearly everything was readable, so
  // nothing may be applied until the whole chunk has been read.
  for (const size_t cut : {size_t(10), size_t(20), size_t(40), whole.size() - 1}) {
    SCOPED_TRACE(cut);
    TChunkBytes bytes;
    bytes.mBytes.assign(whole.begin(), whole.begin() + int64_t(cut));
    TPtr<TMidiCCDevice> pDevice = PreparedDevice();
    EXPECT_EQ(VelmoraTest::ReadChunk(*pDevice, bytes, TChunkEnd::kEndOfFile).mError,
              VelmoraTest::kUnexpectedEnd);
    ExpectState(before, *pDevice);
  }
  // Slot 0 is complete and valid here; the -3 stands where the string length of slot 1 is
  // expected. Slot 0 must stay unchanged all the same.
  TChunkBytes negative = tagged;
  negative.String("Vol").Int(7).Int(1).Int(-3);
  TPtr<TMidiCCDevice> pDevice = PreparedDevice();
  EXPECT_EQ(VelmoraTest::ReadChunk(*pDevice, negative).mError, "Error while loading a string.");
  ExpectState(before, *pDevice);
}

TEST_F(MidiCCModel, ExtrasSetPagesLinkAndEveryNameAndNumber) {
  TChunkBytes extras;
  // The reader has to pass over these 22 bytes: they count towards the position but change nothing
  // in the expected state.
  for (int i = 0; i < 22; ++i) extras.Byte(0xEE);
  extras.Int(3).Int(1);
  // Activity and slot values aren't in this chunk, so they are expected as prepared, with every
  // value still at 5.
  TMidiCCState expected = StateOf(*PreparedDevice());
  expected.mPages = 3;
  expected.mLinked = 1;
  int64_t consumed = 22 + 8;
  for (int slot = 0; slot < TMidiCCDevice::kSlotCount; ++slot) {
    const std::string name = slot == 9 ? "" : "N" + std::to_string(slot);
    extras.String(name).Int(slot == 4 ? -1 : 40 + slot);
    // Length, characters, one closing byte and the number: "N0" adds 4 + 2 + 1 + 4 = 11.
    consumed += 4 + int64_t(name.size()) + 1 + 4;
    expected.mNames[size_t(slot)] = name;
    expected.mNumbers[size_t(slot)] = slot == 4 ? -1 : 40 + slot;
  }
  TPtr<TMidiCCDevice> pDevice = PreparedDevice();
  const auto result =
      VelmoraTest::ReadChunk(*pDevice, extras, TChunkEnd::kFollowed, TChunkReader::kExtras);
  EXPECT_EQ(result.mError, "");
  EXPECT_EQ(result.mPosition, consumed);
  ExpectState(expected, *pDevice);
  EXPECT_EQ(Shown(*pDevice, 4), "Disabled");
  EXPECT_EQ(Shown(*pDevice, 9), "CC 49");
  EXPECT_EQ(Shown(*pDevice, 13), "CC 53 (N13)");

  const TMidiCCState before = StateOf(*PreparedDevice());
  // The cuts fall in the skipped bytes, between pages and link, and in the last slot's number. At
  // 26 the pages have been read in full and still must not be set.
  for (const size_t cut : {size_t(21), size_t(26), extras.mBytes.size() - 2}) {
    SCOPED_TRACE(cut);
    TChunkBytes bytes;
    bytes.mBytes.assign(extras.mBytes.begin(), extras.mBytes.begin() + int64_t(cut));
    TPtr<TMidiCCDevice> pShort = PreparedDevice();
    EXPECT_EQ(
        VelmoraTest::ReadChunk(*pShort, bytes, TChunkEnd::kEndOfFile, TChunkReader::kExtras).mError,
        VelmoraTest::kUnexpectedEnd);
    ExpectState(before, *pShort);
  }
}

}  // namespace

}  // namespace velmora
