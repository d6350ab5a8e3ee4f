/*
 * Checks the reading of Standard MIDI Files from the bottom up: single quantities, then the events
 * of one track, then whole files. Track tests hand bytes straight to ParseTrack and compare its
 * lists as text made by Describe; load tests write a real file and compare the text Load throws.
 * Damage is treated differently at the two levels: a cut track keeps the events read before the
 * cut, while a file that ends too early is refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/MidiFile.h"
#include "files/MidiFileBytes.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"
#include "support/ThrownText.h"

namespace velmora {

using VelmoraTest::TMidiBytes;

namespace {

// An event as "time status data1 data2 [data bytes]", all decimal.
std::string Describe(const TMidiFile::TMidiFileEvent& event) {
  // A note-on at time 0 on channel 0 with note 60 and velocity 64 reads "0 144 60 64", since 0x90
  // is 144.
  std::string text = std::to_string(event.mTime) + " " + std::to_string(event.mStatus) + " " +
                     std::to_string(event.mData1) + " " + std::to_string(event.mData2);
  // The brackets are left out when there is no data, so an empty meta event of type 3 reads "0 255
  // 3 0".
  if (!event.mData.IsEmpty()) {
    text += " [";
    for (int i = 0; i < event.mData.Size(); ++i) {
      text += (i > 0 ? " " : "") + std::to_string(event.mData[i]);
    }
    text += "]";
  }
  return text;
}

// Comparing lists of text lets a failed check print the events themselves.
std::vector<std::string> Describe(const TMidiFile::TEventList& events) {
  std::vector<std::string> texts;
  for (const TPtr<TMidiFile::TMidiFileEvent>& event : events) {
    texts.push_back(Describe(*event));
  }
  return texts;
}

using TTexts = std::vector<std::string>;

// Takes the bare events, without the "MTrk" id and length that stand before them in a file.
TPtr<TMidiFile::TMidiFileTrack> Parse(const TMidiBytes& bytes) {
  return TMidiFile::ParseTrack(bytes.mBytes.data(), int64_t(bytes.mBytes.size()));
}

}  // namespace

TEST(MidiFileTest, VariableLengthQuantities) {
  struct TCase {
    std::vector<uint8_t> mBytes;
    bool mComplete;
    uint32_t mValue;
    int64_t mEnd;
  };
  // Each byte adds seven bits: 0x81 0x00 is 1 * 128 + 0 = 0x80. Four bytes give at most 28 bits,
  // hence 0x0FFFFFFF as the largest value. In the five-byte case the last byte stays unread for
  // whatever follows.
  const TCase cases[] = {
      {{0x00}, true, 0, 1},
      {{0x7F}, true, 0x7F, 1},
      {{0x81, 0x00}, true, 0x80, 2},
      {{0xFF, 0xFF, 0xFF, 0x7F}, true, 0x0FFFFFFF, 4},
      // Four bytes end a quantity whatever their top bit says.
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, true, 0x0FFFFFFF, 4},
      {{0x81, 0x80}, false, 0, 2},
      {{}, false, 0, 0},
  };
  for (const TCase& test : cases) {
    int64_t position = 0;
    uint32_t value = 0;
    const bool complete = ReadVariableLength(test.mBytes.data(), int64_t(test.mBytes.size()), position, value);
    EXPECT_EQ(complete, test.mComplete) << test.mBytes.size();
    // The value is compared only for a complete quantity; what a cut one leaves in it is not fixed
    // here.
    if (complete) {
      EXPECT_EQ(value, test.mValue);
    }
    // The position counts for cut quantities too: 0x81 0x80 has both its bytes used up before the
    // read fails.
    EXPECT_EQ(position, test.mEnd);
  }
}

TEST(MidiFileTest, TracksSortEventsIntoChannelAndSystemLists) {
  struct TCase {
    const char* mName;
    TMidiBytes mBytes;
    int mChannel;  // -1: the system list
    TTexts mEvents;
    // Names the events a case expects outside its own list, so the total below can still be exact.
    int mElsewhere = 0;  // events in the other lists
  };
  // Running status lets an event leave out its status byte and reuse the one before, even that of
  // a meta event. Before there is any status, a data byte is not used up: 0x3C first makes an
  // event of status 0 and is then read again as a delta of 60. An exclusive goes to the system
  // list, but its delta still moves the time on: 16 and then 32 put the second note at 48.
  const TCase cases[] = {
      {"running status",
       TMidiBytes().Raw({0x00, 0x90, 0x3C, 0x40, 0x00, 0x3E, 0x40}),
       0,
       {"0 144 60 64", "0 144 62 64"}},
      {"velocity 0 stays a note-on", TMidiBytes().NoteOn(0, 3, 0x3C, 0), 3, {"0 147 60 0"}},
      {"delta times add up",
       TMidiBytes().NoteOn(0, 0, 60, 64).NoteOff(96, 0, 60).NoteOn(96, 0, 62, 64),
       0,
       {"0 144 60 64", "96 128 60 0", "192 144 62 64"}},
      {"tempo", TMidiBytes().Raw({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}), -1, {"0 255 81 0 [7 161 32]"}},
      {"exclusive between notes",
       TMidiBytes().NoteOn(0, 0, 60, 64).Raw({0x10, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}).NoteOn(0x20, 0, 62, 64),
       0,
       {"0 144 60 64", "48 144 62 64"},
       1},
      {"exclusive keeps no bytes", TMidiBytes().Raw({0x10, 0xF0, 0x02, 0x7E, 0xF7}), -1, {"16 240 0 0"}},
      {"program and pressure take one byte",
       TMidiBytes().Raw({0x00, 0xC5, 0x07, 0x00, 0xD5, 0x33}),
       5,
       {"0 197 7 0", "0 213 51 0"}},
      {"song position and select are passed over",
       TMidiBytes().Raw({0x00, 0xF2, 0x01, 0x02, 0x00, 0xF3, 0x05, 0x00, 0xF8}),
       -1,
       {"0 242 0 0", "0 243 0 0", "0 248 0 0"}},
      {"no status yet", TMidiBytes().Raw({0x00, 0x3C}), 0, {"0 0 0 0", "60 0 0 0"}},
      {"running status after a meta event",
       TMidiBytes().Raw({0x00, 0xFF, 0x01, 0x01, 0x41, 0x00, 0x03, 0x00}),
       -1,
       {"0 255 1 0 [65]", "0 255 3 0"}},
      // Cut at the chunk's end: nothing is read from beyond it.
      {"note cut", TMidiBytes().NoteOn(0, 0, 60, 64).Raw({0x00, 0x90, 0x3C}), 0, {"0 144 60 64"}},
      {"delta cut", TMidiBytes().NoteOn(0, 0, 60, 64).Raw({0x81}), 0, {"0 144 60 64"}},
      {"meta length cut", TMidiBytes().Raw({0x00, 0xFF, 0x03, 0x85}), -1, {}},
      {"exclusive cut", TMidiBytes().Raw({0x00, 0xF0, 0x05, 0x7E}), -1, {}},
      // A meta event keeps only the bytes the chunk holds.
      {"meta longer than its chunk",
       TMidiBytes().Raw({0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 0x41, 0x42}),
       -1,
       {"0 255 1 0 [65 66]"}},
  };
  for (const TCase& test : cases) {
    const TPtr<TMidiFile::TMidiFileTrack> track = Parse(test.mBytes);
    const TMidiFile::TEventList& events =
        test.mChannel < 0 ? track->mSystemEvents : track->mChannelEvents[test.mChannel];
    EXPECT_EQ(Describe(events), test.mEvents) << test.mName;
    // Counting over all lists catches an event that was filed twice or in the wrong place, which
    // comparing one list would miss.
    int total = track->mSystemEvents.Count();
    for (const TMidiFile::TEventList& list : track->mChannelEvents) {
      total += list.Count();
    }
    EXPECT_EQ(total, int(test.mEvents.size()) + test.mElsewhere) << test.mName << ": events in other lists";
  }
}

TEST(MidiFileTest, TimesSaturateInsteadOfWrapping) {
  TMidiBytes bytes;
  // Twenty steps of 0x0FFFFFFF pass the 32-bit limit at the ninth: eight make 2147483640, just 7
  // below INT32_MAX. From there the time must stay at the maximum, while the events themselves are
  // all kept.
  for (int i = 0; i < 20; ++i) {
    bytes.NoteOn(0x0FFFFFFF, 0, 60, 64);
  }
  const TPtr<TMidiFile::TMidiFileTrack> track = Parse(bytes);
  ASSERT_EQ(track->mChannelEvents[0].Count(), 20);
  EXPECT_EQ(track->mChannelEvents[0][1]->mTime, 2 * 0x0FFFFFFF);
  EXPECT_EQ(track->mChannelEvents[0].Last()->mTime, INT32_MAX);
}

class MidiFileLoadTest : public ::testing::Test {
 protected:
  MidiFileLoadTest() : mFolder(VelmoraTest::CurrentTestFolder()) {}

  // The file's load error, "" when it loads.
  std::string LoadError(const std::vector<uint8_t>& bytes) {
    const std::string path = mFolder + "Test.mid";
    VelmoraTest::WriteFileBytes(path, bytes);
    // Load reports failure by throwing, so the text of the exception is what the tests compare.
    return VelmoraTest::ThrownText([&] { mFile.Load(VelmoraTest::Text(path)); });
  }

  std::string mFolder;
  // One object takes every load of a test, so a later file also has to replace what an earlier one
  // left.
  TMidiFile mFile;
};

TEST_F(MidiFileLoadTest, ChunksOfOtherKindsAreSkipped) {
  const std::vector<uint8_t> first = TMidiBytes().NoteOn(0, 1, 60, 100).mBytes;
  const std::vector<uint8_t> second = TMidiBytes().Tempo(0, 500000).NoteOn(10, 2, 62, 100).mBytes;
  // Two tracks are announced, but three track chunks and a foreign one follow. The foreign chunk
  // must not count as a track, and the third track chunk is left out once two are read.
  ASSERT_EQ(LoadError(VelmoraTest::MidiFileBytes(
                96, 2,
                {VelmoraTest::MidiChunk("XVND", {1, 2, 3}), VelmoraTest::MidiChunk("MTrk", first),
                 VelmoraTest::MidiChunk("MTrk", second), VelmoraTest::MidiChunk("MTrk", first)})),
            "");
  EXPECT_EQ(mFile.TrackCount(), 2);
  EXPECT_EQ(mFile.TicksPerQuarter(), 96);
  EXPECT_EQ(Describe(mFile.ChannelEvents(0, 1)), TTexts{"0 145 60 100"});
  // Time 10 is the sum of both deltas, so the tempo event counts although it sits in the system
  // list.
  EXPECT_EQ(Describe(mFile.ChannelEvents(1, 2)), TTexts{"10 146 62 100"});
  EXPECT_EQ(Describe(mFile.SystemEvents(1)), TTexts{"0 255 81 0 [7 161 32]"});
  // Out of range asks are answered empty.
  EXPECT_TRUE(mFile.ChannelEvents(2, 0).IsEmpty());
  // Channels run from 0 to 15, so 16 is the first one out of range.
  EXPECT_TRUE(mFile.ChannelEvents(0, 16).IsEmpty());
  EXPECT_TRUE(mFile.SystemEvents(-1).IsEmpty());
}

TEST_F(MidiFileLoadTest, BadFilesAreRefused) {
  const std::vector<uint8_t> track = VelmoraTest::MidiChunk("MTrk", TMidiBytes().NoteOn(0, 0, 60, 64).mBytes);
  // Writes the header by hand because MidiFileBytes fixes the id and size that some cases need
  // wrong. The lambda returns by value, so the chained temporary is copied out before it dies.
  const auto header = [](const char* id, uint32_t size, uint16_t tracks, uint16_t division) {
    return TMidiBytes().Id(id).Long(size).Word(0).Word(tracks).Word(division);
  };
  const std::string end = "Unexpected end of file!";
  struct TCase {
    const char* mName;
    std::vector<uint8_t> mBytes;
    std::string mError;
  };
  // A division with its top bit set means SMPTE time, so 0x8000 is the lowest such value; 0 gets
  // the same message. The last cases claim far more than the file holds, such as 0x7FFFFFF0 bytes
  // with two present, and must end in the plain end-of-file error for read and skipped chunks
  // alike.
  const TCase cases[] = {
      {"wrong id", header("RIFF", 6, 1, 96).Append(track).mBytes,
       "This is not a MIDI file! Wrong headerchunk description."},
      {"wrong size", header("MThd", 8, 1, 96).Append(track).mBytes, "This is not a MIDI file! Wrong header size."},
      {"division 0", header("MThd", 6, 1, 0).Append(track).mBytes, "Sorry, SMPTE timecode is not supported!"},
      {"SMPTE division", header("MThd", 6, 1, 0xE728).Append(track).mBytes, "Sorry, SMPTE timecode is not supported!"},
      {"SMPTE lowest", header("MThd", 6, 1, 0x8000).Append(track).mBytes, "Sorry, SMPTE timecode is not supported!"},
      {"short id", TMidiBytes().Raw({'M', 'T', 'h'}).mBytes, end},
      {"cut header", TMidiBytes().Id("MThd").Long(6).Word(0).Word(1).mBytes, end},
      {"fewer tracks than announced", VelmoraTest::MidiFileBytes(96, 3, {track, track}), end},
      {"too many tracks to count", header("MThd", 6, 0x8000, 96).Append(track).mBytes, end},
      {"chunk longer than the file", header("MThd", 6, 1, 96).Id("MTrk").Long(0x7FFFFFF0).Raw({0, 0x90}).mBytes, end},
      {"skipped chunk longer than the file", header("MThd", 6, 1, 96).Id("XVND").Long(0xFFFFFFFF).Raw({0}).mBytes, end},
  };
  for (const TCase& test : cases) {
    EXPECT_EQ(LoadError(test.mBytes), test.mError) << test.mName;
  }
  // This can't go through LoadError, which would write the file first.
  EXPECT_EQ(VelmoraTest::ThrownText([&] { mFile.Load(VelmoraTest::Text(mFolder + "Missing.mid")); }),
            "Could not open the file!");
  // An empty track chunk and no tracks at all are files still.
  EXPECT_EQ(LoadError(VelmoraTest::MidiFileBytes(480, 1, {VelmoraTest::MidiChunk("MTrk", {})})), "");
  EXPECT_EQ(mFile.TrackCount(), 1);
  EXPECT_EQ(LoadError(VelmoraTest::MidiFileBytes(480, 0, {})), "");
  // The count falls from 1 to 0, so the track of the previous load is gone.
  EXPECT_EQ(mFile.TrackCount(), 0);
}

}  // namespace velmora
