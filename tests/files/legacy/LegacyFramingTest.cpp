/*
 * Checks how older binary files are recognised, refused and reported, and how their basic values
 * are read. The first two tests write files to the fixture's folder, import them through the
 * handler and compare the result and the messages. The last one skips the handler and calls the
 * low-level readers on bytes in memory, comparing the value or thrown text and the file position.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/nodes/SerializableProxy.h"
#include "files/LegacyBinaryFiles.h"
#include "files/legacy/LegacyTestSupport.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "support/TestText.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using LegacyFiles::TChunkBytes;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Copies by the string's length, so zeros inside it survive. Callers with such zeros pass the
// length to std::string, as a plain literal would stop at the first one.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The smallest whole instrument file of each version: no samples, no
// generators, an envelope block with nothing in use.
std::vector<uint8_t> EmptyInstrumentFile(const std::string& tag) {
  LegacyFiles::TInstrumentRecord record;
  // InstrumentFile does not derive the generation from the tag, so it is matched here: third for
  // "VMSINST4", second for the two older tags.
  record.mGeneration = tag == "VMSINST4" ? LegacyFiles::TGeneration::kThird : LegacyFiles::TGeneration::kSecond;
  return LegacyFiles::InstrumentFile(tag, record, LegacyFiles::TEnvelopeBlock());
}

class LegacyFraming : public LegacyFilesTest {};

TEST_F(LegacyFraming, FileTagsShortFilesAndTheFailureMessage) {
  const std::string start = "0: Attempting to load a Velmora Plexa instrument file...";
  const std::string header = "0: Loading Velmora Plexa instrument -> Header...";
  // The messages below end in "!." because the import puts a full stop after the error text;
  // TextsAndValues sees "Unexpected end of file!" without it.
  const std::string failed = "2: Loading failed with the error:\n";
  struct TCase {
    const char* mWhat;
    std::vector<uint8_t> mBytes;
    bool mLoaded;
    // Every message of the import, in order.
    std::vector<std::string> mMessages;
  };
  // After the 9-byte file tag only 4 bytes are left, fewer than the 13 of "Instrument01" with its
  // zero. The file is thus accepted and the header message shown before reading fails.
  std::vector<uint8_t> nearTheEnd = Bytes(std::string("VMSINST4\0Inst", 13));
  const std::vector<std::string> loaded{start, header, "0: Successfully loaded."};
  const std::vector<std::string> refused{start, failed + "This file is not a Velmora Plexa instrument!."};
  // The file tag is 9 bytes with its closing zero. "VMSINST4x" is long enough but lacks the zero
  // and is refused as another format, while the bare 8 characters run out first and report the end
  // of the file.
  const TCase cases[] = {
      {"fourth version", EmptyInstrumentFile("VMSINST4"), true, loaded},
      {"third version", EmptyInstrumentFile("VMSINST3"), true, loaded},
      {"second version", EmptyInstrumentFile("VMSINST2"), true, loaded},
      {"too old", Bytes(std::string("VMSINST1\0 and more of it", 25)), false, refused},
      {"tag without its zero", Bytes("VMSINST4x and more of it"), false, refused},
      {"under 9 bytes", Bytes("VMSINST4"), false, {start, failed + "Unexpected end of file!."}},
      {"optional tag near the end", nearTheEnd, false, {start, header, failed + "Unexpected end of file!."}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mWhat);
    Write("Old.vmi", test.mBytes);
    // Drops messages left from before, so the comparison below sees those of this import alone.
    TakeMessages();
    EXPECT_EQ(test.mLoaded, Handler().ImportLegacyInstrument(Folder(), Text("Old.vmi")));
    EXPECT_EQ(test.mMessages, TakeMessages());
  }
  EXPECT_FALSE(Handler().ImportLegacyInstrument(Folder(), Text("Missing.vmi")));
  EXPECT_EQ(TakeMessages().back(), failed + "Instrument loading failed (the file is not accessible)!.");
}

TEST_F(LegacyFraming, ChainFilesShowTheirOwnTexts) {
  Write("Chain.vmt", LegacyFiles::ChainFile({{"Mixer", LegacyFiles::TrackMixerChunk(0.5f, 1.0f)}}));
  // A song's tag at the start makes this an existing, readable file of the wrong kind, unlike the
  // missing one further down.
  Write("Song.vmt", Bytes(std::string("VMS0018\0\0 and more", 18)));
  ASSERT_TRUE(Handler().ImportLegacyDeviceChain(Folder(), Text("Chain.vmt"), true));
  EXPECT_EQ(TakeMessages(),
            (std::vector<std::string>{"0: Trying to load a DSP Chain...", "0: DSP Chain was successfully loaded."}));
  EXPECT_FALSE(Handler().ImportLegacyDeviceChain(Folder(), Text("Song.vmt"), true));
  EXPECT_EQ(TakeMessages().back(), "2: Loading failed with the error:\nNot a valid Velmora Plexa DSP Chain!.");
  EXPECT_FALSE(Handler().ImportLegacyDeviceChain(Folder(), Text("None.vmt"), true));
  EXPECT_EQ(TakeMessages().back(),
            "2: Loading failed with the error:\nFailed to open the file '" + mFolder + "None.vmt' for reading..");
}

TEST_F(LegacyFraming, TextsAndValues) {
  struct TCase {
    const char* mWhat;
    TChunkBytes mBytes;
    std::function<std::string(TFile&)> mRead;
    std::string mResult;
    // Compared only when nothing was thrown, so the number in a failing row has no effect.
    int64_t mPosition;
  };
  const auto text = [](TFile& file) {
    TString value;
    ReadLegacyString(file, value);
    return Utf8(value);
  };
  const auto fixed4 = [](TFile& file) { return Utf8(ReadLegacyFixedText(file, 4)); };
  // Out-of-range numbers are expected to be clamped, not refused: 7 becomes 3 and -2 becomes 0.
  const auto loopMode = [](TFile& file) {
    TSampleCompatibilityModulationDevice device;
    ReadLegacyValue(file, device.EnvelopeLoopMode());
    return std::to_string(device.EnvelopeLoopMode().Value());
  };
  // A tag that does not match must leave the position at 0, so the same bytes can be read as the
  // next field; a match moves past all 13.
  const auto tag = [](TFile& file) {
    return std::string(ReadAndMatchChunkTag("Instrument01", file) ? "tagged" : "untagged");
  };
  // The trailing Int(7) gives a reader that goes too far something to consume, which the position
  // then shows. In "up to the zero" the text ends after "Pad", yet the position is 4 + 6 = 10, as
  // the whole stored length is consumed.
  const TCase cases[] = {
      {"length 0", TChunkBytes().Int(0).Int(7), text, "", 4},
      {"length -1", TChunkBytes().Int(-1).Int(7), text, "Error while loading a string.", 4},
      {"length past the end", TChunkBytes().Int(1 << 30).Int(7), text, "Unexpected end of file!", 4},
      {"up to the zero", TChunkBytes().Int(6).Fixed("Pad", 6), text, "Pad", 10},
      {"fixed with zero", TChunkBytes().Fixed("Ab", 4).Int(7), fixed4, "Ab", 4},
      {"fixed without zero", TChunkBytes().Fixed("Abcdef", 4).Int(7), fixed4, "Abcd", 4},
      {"enumeration above", TChunkBytes().Int(7), loopMode, "3", 4},
      {"enumeration below", TChunkBytes().Int(-2), loopMode, "0", 4},
      {"enumeration inside", TChunkBytes().Int(2), loopMode, "2", 4},
      {"absent tag", TChunkBytes().Fixed("Instrument0X", 13).Int(7), tag, "untagged", 0},
      {"present tag", TChunkBytes().Tag("Instrument01").Int(7), tag, "tagged", 13},
      {"tag near the end", TChunkBytes().Fixed("Instrument01", 12), tag, "Unexpected end of file!", 0},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mWhat);
    const std::unique_ptr<TFile> file = Open(test.mBytes.mBytes);
    std::string result;
    const std::string error = VelmoraTest::ThrownText([&] { result = test.mRead(*file); });
    // One column holds either the value or the thrown text; a reader that throws leaves `result`
    // empty, so the error is compared instead.
    EXPECT_EQ(test.mResult, error.empty() ? result : error);
    if (error.empty()) EXPECT_EQ(test.mPosition, file->Position());
  }
}

}  // namespace

}  // namespace velmora
