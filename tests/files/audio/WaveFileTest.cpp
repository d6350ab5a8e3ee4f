/*
 * Checks the WAV reader and writer against files put together byte by byte. The helpers build
 * sampler and cue chunk bodies, MakeRiffFile joins them with format and data chunks, and the
 * fixture stores the result in a temp folder for TWaveFile to open. Reading tests then look at
 * frame count, loop, cues and samples, or at the text of the refusal. Writing tests set loop and
 * cues first, then open, write the frames and call Close before they look at the bytes on disk.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AudioTestTools.h"
#include "files/audio/WaveFile.h"
#include "foundation/text/Exceptions.h"
#include "support/TestEnvironment.h"
#include "support/ThrownText.h"

namespace velmora {

using namespace AudioTest;

namespace {

// Each word becomes four bytes, lowest first, as RIFF stores numbers: 60 gives 3C 00 00 00.
// Negative fields are passed as their two's complement, -1 as 0xFFFFFFFF.
TBytes Words(std::initializer_list<uint32_t> words) {
  TBytes bytes;
  for (uint32_t w : words) AppendLittleEndian(bytes, w, 4);
  return bytes;
}

// Fifteen words make 60 bytes: a 36-byte header with the loop count in its eighth word, then one
// 24-byte loop record. The record is there even when loops is 0, so a reader has to go by the
// count and not by the chunk's size. The loop type starts at byte 40, which LoopModesRoundTrip
// relies on.
TBytes SamplerChunk(uint32_t loops, uint32_t type, uint32_t start, uint32_t end) {
  return Words({0, 0, 0, 60, 0, 0, 0, loops, loops ? 24u : 0u, 0, type, start, end, 0, 0});
}

// A count comes first, then 24 bytes for each point. Position and sample offset are given apart so
// that a test can let them disagree and show which one the reader heeds.
TBytes CueChunk(const std::vector<std::pair<uint32_t, uint32_t>>& points) {  // position, sample offset
  TBytes bytes = Words({uint32_t(points.size())});
  for (size_t i = 0; i < points.size(); ++i) {
    // Written lowest byte first, the constant comes out as the letters d, a, t, a.
    const TBytes point = Words({uint32_t(i), points[i].first, 0x61746164 /* "data" */, 0, 0, points[i].second});
    bytes.insert(bytes.end(), point.begin(), point.end());
  }
  return bytes;
}

class WaveFileTest : public ::testing::Test {
 protected:
  // File names are joined to the folder as they are, so it has to end with the slash.
  void SetUp() override { mFolder = VelmoraTest::MakeTempFolder("wave") + "/"; }

  std::string Write(const std::string& name, const TBytes& bytes) {
    WriteFileBytes(mFolder + name, bytes);
    return mFolder + name;
  }

  // Opens the bytes as a WAV file; the refusal's text, "" when it opened.
  std::string OpenBytes(TWaveFile& file, const TBytes& bytes) {
    const std::string path = Write("case.wav", bytes);
    return VelmoraTest::ThrownText([&] { file.OpenForReading(ToPath(path)); });
  }

  std::string mFolder;
};

TEST_F(WaveFileTest, WrittenLayoutWithLoopAndCues) {
  const int frames = 301;  // odd: a pad byte follows the data
  std::vector<float> samples(frames);
  TBytes data;
  for (int i = 0; i < frames; ++i) {
    // Samples are floats on the 16-bit scale. Divided by 256 and raised by 128 they give the
    // stored byte: frame 0 is -25600, so -100 + 128 = 28, and frame 199 is 25344, so 99 + 128 =
    // 227. Steps of 256 convert exactly, so rounding can't disturb the byte comparison.
    samples[i] = float((i % 200) - 100) * 256.0f;
    data.push_back(uint8_t(i % 200 + 28));
  }
  TPtr<TWaveFile> file(new TWaveFile());
  file->SetLoop(TAudioFile::kLoopForward, 100, 199);
  TCuePositions cues;
  cues.Append(0);
  cues.Append(300);  // the last frame
  file->SetCuePositions(cues);
  const std::string path = mFolder + "layout.wav";
  // Asked for signed 8-bit: WAV keeps 8-bit data unsigned.
  file->OpenForWriting(ToPath(path), 22050, kInt8, 1);
  TAudioChannels channels(1);
  channels[0] = samples.data();
  file->InnermostStream()->WriteFramesConverted(channels, frames, false);
  // Mono 8-bit data takes one byte a frame, so the size equals the frame count; the pad byte isn't
  // part of it.
  EXPECT_EQ(file->InnermostStream()->WrittenSize(), frames);
  // The sizes in the headers depend on the final length, so the bytes are compared only once the
  // file is closed.
  file->Close();

  // Fixes the order of the chunks as well: cue and sampler chunk follow the data, cue first. Each
  // cue carries its frame number in both the position and the sample offset.
  const TBytes expected = MakeRiffFile("WAVE", {{"fmt ", FormatChunk(1, 1, 22050, 8)},
                                                {"data", data},
                                                {"cue ", CueChunk({{0, 0}, {300, 300}})},
                                                {"smpl", SamplerChunk(1, 0, 100, 199)}});
  EXPECT_EQ(ReadFileBytes(path), expected);

  TPtr<TWaveFile> back(new TWaveFile());
  back->OpenForReading(ToPath(path));
  EXPECT_EQ(back->NumFrames(), frames);
  EXPECT_EQ(back->SampleFormatKind(), kUInt8);
  EXPECT_EQ(back->LoopMode(), TAudioFile::kLoopForward);
  EXPECT_EQ(back->LoopStart(), 100);
  EXPECT_EQ(back->LoopEnd(), 199);
  ASSERT_EQ(back->CuePositions().Count(), 2);
  EXPECT_EQ(back->CuePositions()[1], 300);
  back->Close();
  EXPECT_EQ(ReadFileBytes(path), expected);  // reading changes nothing
}

// The stored type follows the file format's numbering: ping-pong is 1 and backward is 2. With the
// loop off the sampler chunk is left out altogether, so the storedType of that case is not looked
// at.
TEST_F(WaveFileTest, LoopModesRoundTrip) {
  struct TCase {
    TAudioFile::TLoopMode mode;
    uint32_t storedType;
  };
  for (const TCase& c : {TCase{TAudioFile::kLoopForward, 0}, TCase{TAudioFile::kLoopBackward, 2},
                         TCase{TAudioFile::kLoopPingPong, 1}, TCase{TAudioFile::kLoopOff, 0}}) {
    const std::string path = mFolder + "loop.wav";
    TPtr<TWaveFile> file(new TWaveFile());
    file->SetLoop(c.mode, 10, 20);
    file->OpenForWriting(ToPath(path), 44100, kInt16, 2);
    std::vector<float> samples(40, 5.0f);
    // One source channel goes into a two-channel file: 40 frames of two 16-bit samples make the
    // 160 data bytes counted below.
    TAudioChannels channels(1);
    channels[0] = samples.data();
    file->InnermostStream()->WriteFramesConverted(channels, 40, false);
    file->Close();
    // The 44 bytes are 12 for the RIFF header, 24 for fmt with its chunk header and 8 for the data
    // header. The 68 are the 60-byte sampler body and its 8-byte header.
    const TBytes bytes = ReadFileBytes(path);
    // "RIFF" header, fmt and data chunks, then the sampler chunk if any.
    ASSERT_EQ(bytes.size(), 44u + 160 + (c.mode ? 68 : 0)) << c.mode;
    if (c.mode) {
      // Skips the sampler chunk's own 8-byte header and then 40 bytes of its body, which is byte
      // 252 of the file: the low byte of the loop type.
      EXPECT_EQ(bytes[44 + 160 + 8 + 40], c.storedType) << c.mode;
    }

    TPtr<TWaveFile> back(new TWaveFile());
    back->OpenForReading(ToPath(path));
    EXPECT_EQ(back->LoopMode(), c.mode);
    EXPECT_TRUE(back->CuePositions().IsEmpty());
  }
}

TEST_F(WaveFileTest, LoopAndCueChunksAsRead) {
  // Eight bytes are four 16-bit mono frames, so the loop from 1 to 3 and the cues at 1 and 3 lie
  // inside them and nothing needs clamping.
  const TBytes data(8, 0);
  // Cut after its 36-byte header, the chunk still claims one loop whose record is gone.
  TBytes headerOnly = SamplerChunk(1, 0, 1, 3);
  headerOnly.resize(36);
  struct TCase {
    const char* name;
    std::vector<TChunk> extra;
    int32_t mode;
    std::vector<int64_t> cues;
  };
  // An unknown loop type plays forward, while a loop whose start equals its end is off. In the
  // "cues" case the second point has position 0 and sample offset 3 and must come out as 3, so the
  // offset wins there. A count of 1000 with no points behind it gives an empty list.
  const TCase cases[] = {
      {"forward", {{"smpl", SamplerChunk(1, 0, 1, 3)}}, TAudioFile::kLoopForward, {}},
      {"alternating", {{"smpl", SamplerChunk(1, 1, 1, 3)}}, TAudioFile::kLoopPingPong, {}},
      {"backward", {{"smpl", SamplerChunk(1, 2, 1, 3)}}, TAudioFile::kLoopBackward, {}},
      {"vendor type", {{"smpl", SamplerChunk(1, 77, 1, 3)}}, TAudioFile::kLoopForward, {}},
      {"start equals end", {{"smpl", SamplerChunk(1, 0, 3, 3)}}, TAudioFile::kLoopOff, {}},
      {"no loops", {{"smpl", SamplerChunk(0, 0, 1, 3)}}, TAudioFile::kLoopOff, {}},
      // Damaged chunks are dropped; the samples still load.
      {"sampler header cut", {{"smpl", TBytes(20, 0)}}, TAudioFile::kLoopOff, {}},
      {"loop record missing", {{"smpl", headerOnly}}, TAudioFile::kLoopOff, {}},
      {"cues", {{"cue ", CueChunk({{1, 1}, {0, 3}})}}, TAudioFile::kLoopOff, {1, 3}},
      {"cue count too large", {{"cue ", Words({1000})}}, TAudioFile::kLoopOff, {}},
      {"cue count negative", {{"cue ", Words({0xFFFFFFFF})}}, TAudioFile::kLoopOff, {}},
      {"cue chunk empty", {{"cue ", {}}}, TAudioFile::kLoopOff, {}},
  };
  for (const TCase& c : cases) {
    std::vector<TChunk> chunks{{"fmt ", FormatChunk(1, 1, 44100, 16)}, {"data", data}};
    chunks.insert(chunks.end(), c.extra.begin(), c.extra.end());
    TPtr<TWaveFile> file(new TWaveFile());
    ASSERT_EQ(OpenBytes(*file, MakeRiffFile("WAVE", chunks)), "") << c.name;
    EXPECT_EQ(file->NumFrames(), 4) << c.name;
    EXPECT_EQ(file->LoopMode(), c.mode) << c.name;
    std::vector<int64_t> cues;
    for (int64_t position : file->CuePositions()) cues.push_back(position);
    EXPECT_EQ(cues, c.cues) << c.name;
  }
}

TEST_F(WaveFileTest, LoopAndCuesBeyondTheFramesAreClampedOrDropped) {
  struct TCase {
    const char* name;
    TBytes smpl;
    int32_t mode;
    int64_t start, end;
  };
  // Frames run from 0 to 3 and the fields count as signed, so 0xFFFFFFFB is -5 and becomes 0.
  // Clamping comes before the check for an empty loop: 3 to 1000 turns into 3 to 3 and is switched
  // off. A loop that is off reports 0 for both ends.
  const TCase cases[] = {
      {"inside", SamplerChunk(1, 0, 0, 3), TAudioFile::kLoopForward, 0, 3},
      {"end past the last frame", SamplerChunk(1, 1, 1, 1000), TAudioFile::kLoopPingPong, 1, 3},
      {"end at int max", SamplerChunk(1, 0, 2, 0x7FFFFFFF), TAudioFile::kLoopForward, 2, 3},
      {"negative start", SamplerChunk(1, 2, 0xFFFFFFFB, 2), TAudioFile::kLoopBackward, 0, 2},
      {"start at the last frame", SamplerChunk(1, 0, 3, 1000), TAudioFile::kLoopOff, 0, 0},
      {"start past the frames", SamplerChunk(1, 0, 4, 9), TAudioFile::kLoopOff, 0, 0},
      {"both negative", SamplerChunk(1, 0, 0x80000000, 0xFFFFFFFF), TAudioFile::kLoopOff, 0, 0},
  };
  // Frame 3 stays and 4 is past the end. The third point goes although its offset is 0, so its
  // position of -1 isn't ignored. The fourth goes by its huge offset, and the last yields 2 from
  // its offset. What remains keeps the file's order, 3 before 2.
  const TBytes cues = CueChunk({{3, 3}, {4, 4}, {0xFFFFFFFF, 0}, {0, 0x7FFFFFFF}, {0, 2}});
  for (const TCase& c : cases) {
    TPtr<TWaveFile> file(new TWaveFile());
    ASSERT_EQ(OpenBytes(*file, MakeRiffFile("WAVE", {{"fmt ", FormatChunk(1, 1, 44100, 16)},
                                                     {"data", TBytes(8, 0)},
                                                     {"smpl", c.smpl},
                                                     {"cue ", cues}})),
              "")
        << c.name;
    EXPECT_EQ(file->LoopMode(), c.mode) << c.name;
    EXPECT_EQ(file->LoopStart(), c.start) << c.name;
    EXPECT_EQ(file->LoopEnd(), c.end) << c.name;
    // Cues at the last frame and before stay; past it or negative they go.
    std::vector<int64_t> positions;
    for (int64_t position : file->CuePositions()) positions.push_back(position);
    EXPECT_EQ(positions, (std::vector<int64_t>{3, 2})) << c.name;
  }

  // Seeks before the first frame are refused, as the FLAC reader refuses
  // them; the stream reads on from where it was.
  TPtr<TWaveFile> file(new TWaveFile());
  TBytes data;
  // Frame i holds i + 1, so a value read back tells which frame it came from.
  for (int i = 0; i < 4; ++i) AppendLittleEndian(data, uint32_t(i + 1), 2);
  ASSERT_EQ(OpenBytes(*file, MakeRiffFile("WAVE", {{"fmt ", FormatChunk(1, 1, 44100, 16)}, {"data", data}})), "");
  TAudioStream& stream = *file->InnermostStream();
  // Sets a known place: after the three refusals the next read must still give the third frame,
  // value 3. At the ends of the 64-bit range a frame number times two bytes would overflow.
  EXPECT_TRUE(stream.Seek(2));
  EXPECT_FALSE(stream.Seek(-1));
  EXPECT_FALSE(stream.Seek(INT64_MIN));
  EXPECT_FALSE(stream.Seek(INT64_MAX));
  float sample = 0.0f;
  TAudioChannels channels(1);
  channels[0] = &sample;
  EXPECT_EQ(stream.ReadFramesConverted(channels, 1), 1);
  EXPECT_EQ(sample, 3.0f);
}

TEST_F(WaveFileTest, FormatsAndRefusals) {
  const TBytes data16(16, 0);
  // An empty error means the file must open and have this kind. Refused cases carry -1, which is
  // not compared.
  struct TCase {
    const char* name;
    TBytes bytes;
    std::string error;
    int32_t kind;
  };
  TBytes extensibleInt = FormatChunk(0xFFFE, 1, 8000, 32);
  TBytes extensibleFloat = extensibleInt;
  for (TBytes* fmt : {&extensibleInt, &extensibleFloat}) {
    // The extension's size of 22, 32 valid bits, channel mask 4, then the real format code, 1 for
    // integer or 3 for float. The resize fills the chunk to 40 bytes with zeros, so the code alone
    // has to decide.
    const TBytes tail{22, 0, 32, 0, 4, 0, 0, 0, uint8_t(fmt == &extensibleInt ? 1 : 3), 0};
    fmt->insert(fmt->end(), tail.begin(), tail.end());
    fmt->resize(40, 0);
  }
  const TBytes wave = MakeRiffFile("WAVE", {{"fmt ", FormatChunk(1, 1, 8000, 16)}, {"data", data16}});
  // At 32 bits the tag chooses between integer and float. The last two cases cut a file with 16
  // data bytes: without 16 only the chunk header is left, without 15 a single byte, less than one
  // 2-byte frame. A cut that leaves whole frames still opens, see ReadsStayInsideTheData.
  const TCase cases[] = {
      {"32-bit tag 1", MakeRiffFile("WAVE", {{"fmt ", FormatChunk(1, 1, 8000, 32)}, {"data", data16}}), "", kInt32},
      {"32-bit tag 3", MakeRiffFile("WAVE", {{"fmt ", FormatChunk(3, 1, 8000, 32)}, {"data", data16}}), "", kFloat32},
      {"32-bit extensible PCM", MakeRiffFile("WAVE", {{"fmt ", extensibleInt}, {"data", data16}}), "", kInt32},
      {"32-bit extensible float", MakeRiffFile("WAVE", {{"fmt ", extensibleFloat}, {"data", data16}}), "", kFloat32},
      {"64-bit tag 1", MakeRiffFile("WAVE", {{"fmt ", FormatChunk(1, 1, 8000, 64)}, {"data", data16}}), "", kFloat64},
      {"data before fmt", MakeRiffFile("WAVE", {{"data", data16}, {"fmt ", FormatChunk(1, 2, 8000, 8)}}), "", kUInt8},
      {"empty file", {}, "Unexpected end of file!", -1},
      {"header cut", {'R', 'I', 'F', 'F', 4}, "Unexpected end of file!", -1},
      {"header only", MakeRiffFile("WAVE", {}), "This is not a valid WAV file!", -1},
      {"not WAVE", MakeRiffFile("AVI ", {{"fmt ", FormatChunk(1, 1, 8000, 16)}, {"data", data16}}),
       "This is not a valid WAV file!", -1},
      {"no fmt", MakeRiffFile("WAVE", {{"data", data16}}), "This is not a valid WAV file!", -1},
      {"no data", MakeRiffFile("WAVE", {{"fmt ", FormatChunk(1, 1, 8000, 16)}}), "The given audio file is empty.", -1},
      {"three channels", MakeRiffFile("WAVE", {{"fmt ", FormatChunk(1, 3, 8000, 16)}, {"data", data16}}),
       "Sorry, maximum supported sample channel count is 2!", -1},
      {"no channels", MakeRiffFile("WAVE", {{"fmt ", FormatChunk(1, 0, 8000, 16)}, {"data", data16}}),
       "Unsupported file format!", -1},
      {"empty data", MakeRiffFile("WAVE", {{"fmt ", FormatChunk(1, 2, 8000, 16)}, {"data", {}}}),
       "The given audio file is empty.", -1},
      {"12 bits", MakeRiffFile("WAVE", {{"fmt ", FormatChunk(1, 1, 8000, 12)}, {"data", data16}}),
       "Unsupported file format!", -1},
      {"compressed", MakeRiffFile("WAVE", {{"fmt ", FormatChunk(2, 1, 8000, 16)}, {"data", data16}}),
       "Unsupported file format!", -1},
      {"wrong byte rate", MakeRiffFile("WAVE", {{"fmt ", FormatChunk(1, 1, 8000, 16, 12345)}, {"data", data16}}),
       "Unsupported file format!", -1},
      {"fmt cut short", MakeRiffFile("WAVE", {{"fmt ", TBytes(10, 1)}, {"data", data16}}), "Unsupported file format!",
       -1},
      {"less than a frame", MakeRiffFile("WAVE", {{"fmt ", FormatChunk(1, 2, 8000, 16)}, {"data", TBytes(3, 0)}}),
       "Unsupported file format or corrupt file!", -1},
      // The data chunk's header ends the file: the chunk walk doesn't list it.
      {"no data bytes at all", TBytes(wave.begin(), wave.end() - 16), "The given audio file is empty.", -1},
      {"data size beyond the file", TBytes(wave.begin(), wave.end() - 15), "Unsupported file format or corrupt file!",
       -1},
  };
  for (const TCase& c : cases) {
    TPtr<TWaveFile> file(new TWaveFile());
    EXPECT_EQ(OpenBytes(*file, c.bytes), c.error) << c.name;
    EXPECT_EQ(file->IsOpen(), c.error.empty()) << c.name;
    if (c.error.empty()) {
      EXPECT_EQ(file->SampleFormatKind(), c.kind) << c.name;
    }
  }
}

// The stream reads only the data chunk's frames, and only those the file
// really holds.
TEST_F(WaveFileTest, ReadsStayInsideTheData) {
  TBytes data;
  for (int i = 0; i < 10; ++i) AppendLittleEndian(data, uint32_t(i + 1), 2);
  // The sampler chunk right behind the data would show up as extra samples if a read ran past the
  // ten frames.
  TBytes cut = MakeRiffFile("WAVE", {{"fmt ", FormatChunk(1, 1, 8000, 16)}, {"data", data}, {"smpl", SamplerChunk(1, 0, 1, 2)}});
  const std::string full = Write("full.wav", cut);

  TPtr<TWaveFile> file(new TWaveFile());
  file->OpenForReading(ToPath(full));
  // No frame holds -1, so floats the reader left alone can be told from those it wrote.
  std::vector<float> samples(50, -1.0f);
  TAudioChannels channels(1);
  channels[0] = samples.data();
  EXPECT_EQ(file->InnermostStream()->ReadFramesConverted(channels, 50), 10);
  EXPECT_EQ(samples[9], 10.0f);
  EXPECT_EQ(samples[10], -1.0f);  // untouched, not zeroed

  // Seek and the overview stream, which reads on its own handle.
  EXPECT_TRUE(file->InnermostStream()->Seek(7));
  // Frames 7, 8 and 9 are left, with the values 8, 9 and 10, so asking for 50 gives 3.
  EXPECT_EQ(file->InnermostStream()->ReadFramesConverted(channels, 50), 3);
  EXPECT_EQ(samples[0], 8.0f);
  ASSERT_NE(file->OverviewStream(), nullptr);
  // The inner stream stands at its end by now, yet the overview stream must start at frame 0,
  // value 1.
  EXPECT_EQ(file->OverviewStream()->ReadFramesConverted(channels, 4), 4);
  EXPECT_EQ(samples[0], 1.0f);

  // A file cut inside its data: the frames that are there, no more.
  cut.resize(44 + 7);  // three and a half frames
  TPtr<TWaveFile> damaged(new TWaveFile());
  damaged->OpenForReading(ToPath(Write("cut.wav", cut)));
  EXPECT_EQ(damaged->NumFrames(), 3);
  std::fill(samples.begin(), samples.end(), -1.0f);
  EXPECT_EQ(damaged->InnermostStream()->ReadFramesConverted(channels, 10), 3);
  EXPECT_EQ(samples[2], 3.0f);
  EXPECT_EQ(samples[3], -1.0f);
}

TEST_F(WaveFileTest, WriterRefusesFormatsItCannotWrite) {
  // 64-bit float can be read but not written; 9 and -1 are forced into the enum by the cast.
  for (int kind : {int(kFloat64), 9, -1}) {
    TPtr<TWaveFile> file(new TWaveFile());
    EXPECT_THROW(file->OpenForWriting(ToPath(mFolder + "x.wav"), 44100, TSampleFormatKind(kind), 1), TReadableException)
        << kind;
  }
  TPtr<TWaveFile> file(new TWaveFile());
  EXPECT_THROW(file->OpenForWriting(ToPath(mFolder + "x.wav"), 44100, kInt16, 3), TReadableException);
}

}  // namespace

}  // namespace velmora
