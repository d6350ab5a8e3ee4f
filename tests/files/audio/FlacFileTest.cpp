/*
 * Checks how FLAC files are written and read, through TFlacFile and, one layer down, through
 * TFlacDecoderFile and TFlacEncoderFile. WriteFlac makes files from a formula and ReadInBlocks
 * reads them back, so frames can be compared with the formula or with an earlier read. Where a
 * plain write cannot give the case, the tests patch header bytes, cut the file in half, add
 * foreign metadata or swap the runtime heap so that large decoder buffers are refused. A written
 * file has to be closed before a reader opens its path.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "AudioTestTools.h"
#include "audio_io/SampleConversion.h"
#include "files/audio/FlacFile.h"
#include "foundation/memory/Memory.h"
#include "foundation/text/Exceptions.h"
#include "support/TestEnvironment.h"
#include "support/ThrownText.h"

namespace velmora {

using namespace AudioTest;
using VelmoraTest::ThrownText;

namespace {

class FlacFileTest : public ::testing::Test {
 protected:
  // The trailing slash lets the tests append a bare file name.
  void SetUp() override { mFolder = VelmoraTest::MakeTempFolder("flac") + "/"; }

  // A FLAC file of `frames` frames of a known signal, written here.
  std::string WriteFlac(const std::string& name, int frames, int channels, TSampleFormatKind kind,
                        TAudioFile::TLoopMode loopMode = TAudioFile::kLoopOff) {
    const std::string path = mFolder + name;
    TPtr<TFlacFile> file(new TFlacFile());
    // The loop is set before OpenForWriting and runs from 0 to 999 whatever `frames` is; the loop
    // test uses that to get a loop longer than its file.
    if (loopMode != TAudioFile::kLoopOff) file->SetLoop(loopMode, 0, 999);
    file->OpenForWriting(ToPath(path), 44100, kind, channels);
    std::vector<float> left(frames), right(frames);
    for (int i = 0; i < frames; ++i) {
      // Both signals are whole numbers inside the 16-bit range: the left runs within -10000 to
      // 10000, the right within -15000 to 15000. Frame 0 is -10000 and 15000, so swapped channels
      // show at once.
      left[i] = float((i * 37) % 20001 - 10000);
      right[i] = float(-((i * 91) % 30001) + 15000);
    }
    // Only the first two entries are filled, so `channels` has to be 1 or 2.
    TAudioChannels sources(channels);
    sources[0] = left.data();
    if (channels > 1) sources[1] = right.data();
    WriteInBlocks(*file->InnermostStream(), sources, frames);
    EXPECT_EQ(file->InnermostStream()->WrittenSize(), frames);
    // Closing here means that callers get the path of a finished file.
    file->Close();
    return path;
  }

  std::string mFolder;
};

// Reads `frames` frames from the start in blocks of `block` frames; the
// frames read, into `out` (interleaved engine floats).
int64_t ReadInBlocks(TAudioStream& stream, int64_t frames, int block, std::vector<float>& out) {
  const int channels = stream.NumChannels();
  // `out` gets two values per frame, whatever the channel count. Frames that were not read keep
  // -99999, a value the test signals do not reach, so a short read cannot pass for silence.
  out.assign(size_t(frames) * 2, -99999.0f);
  std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
  TAudioChannels targets(channels);
  // Each read fills these buffers from their start again, so the frames are copied to `out` before
  // the next call.
  targets[0] = left.data();
  if (channels > 1) targets[1] = right.data();
  int64_t done = 0;
  while (done < frames) {
    // The last block is cut to what remains: 20000 frames in blocks of 4096 are four full reads
    // and one of 3616.
    const int want = int(std::min<int64_t>(block, frames - done));
    const int got = stream.ReadFramesConverted(targets, want);
    for (int i = 0; i < got; ++i) {
      out[size_t(done + i) * 2] = left[i];
      // A mono frame is stored twice, which keeps the index 2 * frame valid for mono and stereo.
      out[size_t(done + i) * 2 + 1] = channels > 1 ? right[i] : left[i];
    }
    done += got;
    // A short read means the end. Without this break a stream that returns 0 would keep the loop
    // running forever.
    if (got < want) break;
  }
  return done;
}

// The loop is checked twice: as raw bytes through the decoder, which pins down the layout in the
// file, and then through TFlacFile, which has to turn those bytes back into mode, start and end.
TEST_F(FlacFileTest, LoopBlockRoundTrips) {
  const std::string path = WriteFlac("loop.flac", 5000, 2, kInt16, TAudioFile::kLoopPingPong);
  // One APPLICATION block "riff" holding the 68-byte "smpl" chunk.
  TFile raw(ToPath(path));
  ASSERT_TRUE(raw.Open(TFile::kRead));
  TPtr<TFlacDecoderFile> decoder(new TFlacDecoderFile(raw));
  decoder->Open();
  ASSERT_EQ(decoder->ApplicationData().Count(), 1);
  const TArray<uint8_t>& block = decoder->ApplicationData()[0];
  ASSERT_EQ(block.Size(), 68);
  TBytes expected{'s', 'm', 'p', 'l'};
  // Four tag bytes and 16 words of 4 bytes make the 68 bytes. The first word counts the bytes
  // after itself, 68 - 8 = 60. The twelfth is the loop type, 1 for ping-pong, followed by start 0
  // and end 999.
  for (uint32_t w : {60u, 0u, 0u, 0u, 60u, 0u, 0u, 0u, 1u, 24u, 0u, 1u, 0u, 999u, 0u, 0u}) {
    AppendLittleEndian(expected, w, 4);
  }
  EXPECT_EQ(TBytes(block.begin(), block.end()), expected);
  // `block` refers into the decoder's data and must not be used after this.
  decoder = nullptr;

  TPtr<TFlacFile> file(new TFlacFile());
  TCuePositions cues;
  cues.Append(5);
  // The cue is set before opening to show that OpenForReading drops what the object held.
  file->SetCuePositions(cues);  // FLAC keeps no cues
  file->OpenForReading(ToPath(path));
  EXPECT_EQ(file->LoopMode(), TAudioFile::kLoopPingPong);
  EXPECT_EQ(file->LoopStart(), 0);
  EXPECT_EQ(file->LoopEnd(), 999);
  EXPECT_TRUE(file->CuePositions().IsEmpty());

  // No loop set: no block.
  TPtr<TFlacFile> plain(new TFlacFile());
  plain->OpenForReading(ToPath(WriteFlac("plain.flac", 100, 1, kInt24)));
  EXPECT_EQ(plain->LoopMode(), TAudioFile::kLoopOff);

  // A loop past the last frame ends there, as in WAV files.
  TPtr<TFlacFile> shorter(new TFlacFile());
  shorter->OpenForReading(ToPath(WriteFlac("short.flac", 500, 1, kInt16, TAudioFile::kLoopForward)));
  EXPECT_EQ(shorter->LoopMode(), TAudioFile::kLoopForward);
  EXPECT_EQ(shorter->LoopStart(), 0);
  // 500 frames have the indexes 0 to 499, and the loop end is the index of a frame, so the stored
  // 999 becomes 499.
  EXPECT_EQ(shorter->LoopEnd(), 499);
}

// A loop is taken only from a complete "smpl" chunk. Each case writes a small file with one "riff"
// block and opens it; blocks that do not fit must leave the loop off without making the open fail.
TEST_F(FlacFileTest, ForeignApplicationBlocksLeaveNoLoop) {
  struct TCase {
    const char* name;
    TBytes data;
    int32_t mode;
  };
  TBytes smpl{'s', 'm', 'p', 'l'};
  // Same layout as in the round trip, but with loop type 2, which reads as backward, and the range
  // 4 to 9, which lies inside the 20 frames written below.
  for (uint32_t w : {60u, 0u, 0u, 0u, 60u, 0u, 0u, 0u, 1u, 24u, 0u, 2u, 4u, 9u, 0u, 0u}) AppendLittleEndian(smpl, w, 4);
  TBytes other = smpl;
  // Only the tag changes and the loop words stay, so the tag alone decides this case.
  std::memcpy(other.data(), "inst", 4);
  const TCase cases[] = {
      {"smpl", smpl, TAudioFile::kLoopBackward},
      {"other chunk", other, TAudioFile::kLoopOff},
      {"67 bytes", TBytes(smpl.begin(), smpl.begin() + 67), TAudioFile::kLoopOff},
  };
  for (const TCase& c : cases) {
    const std::string path = mFolder + "app.flac";
    {
      // The inner scope ends encoder and file before the same path is opened for reading. The
      // encoder is declared after `out` and so goes first, while the file it writes to still
      // exists.
      TFile out(ToPath(path));
      ASSERT_TRUE(out.Open(TFile::kWrite));
      TPtr<TFlacEncoderFile> encoder(new TFlacEncoderFile(out, 1, 44100, 16));
      // Metadata precedes the audio in a FLAC file, so the block is added before Start().
      encoder->AddApplicationBlock("riff", c.data.data(), int(c.data.size()));
      encoder->Start();
      const int16_t samples[20] = {1, 2, 3};
      encoder->WriteFrames(samples, 20);
      EXPECT_TRUE(encoder->Finish());
    }
    TPtr<TFlacFile> file(new TFlacFile());
    file->OpenForReading(ToPath(path));
    EXPECT_EQ(file->LoopMode(), c.mode) << c.name;
  }
}

// The size of the reads must not change the samples. One read of everything is the reference for
// block reads, raw reads, seeks and the overview stream.
TEST_F(FlacFileTest, BlockSizesSeeksAndOverview) {
  const int frames = 20000;
  const std::string path = WriteFlac("blocks.flac", frames, 2, kInt24);
  TPtr<TFlacFile> file(new TFlacFile());
  file->OpenForReading(ToPath(path));
  EXPECT_EQ(file->NumFrames(), frames);
  EXPECT_EQ(file->SampleFormatKind(), kInt24);
  TAudioStream& stream = *file->InnermostStream();
  EXPECT_EQ(stream.PreferredBlockSize(), 4096);

  std::vector<float> whole, blocks, odd;
  EXPECT_EQ(ReadInBlocks(stream, frames, frames, whole), frames);
  EXPECT_TRUE(stream.Seek(0));
  EXPECT_EQ(ReadInBlocks(stream, frames, stream.PreferredBlockSize(), blocks), frames);
  EXPECT_TRUE(stream.Seek(0));
  // 1000 does not divide 4096, so reads cross that boundary: the fifth one covers frames 4000 to
  // 4999.
  EXPECT_EQ(ReadInBlocks(stream, frames, 1000, odd), frames);
  EXPECT_EQ(blocks, whole);
  EXPECT_EQ(odd, whole);
  // 1234 * 37 = 45658, which leaves 5656 modulo 20001, so the left value is -4344.
  EXPECT_EQ(whole[2 * 1234], float((1234 * 37) % 20001 - 10000));

  // Raw frames in the file's width, converted by the routines, agree.
  EXPECT_TRUE(stream.Seek(0));
  // Two channels of 3 bytes each make 6 bytes per frame.
  std::vector<uint8_t> raw(size_t(frames) * 6);
  ASSERT_EQ(stream.ReadFrames(raw.data(), frames), frames);
  std::vector<float> left(frames), right(frames);
  ConvertInt24StereoToFloat(raw.data(), left.data(), right.data(), frames);
  EXPECT_EQ(left[777], whole[2 * 777]);
  EXPECT_EQ(right[frames - 1], whole[2 * (frames - 1) + 1]);

  // A seek lands exactly on its frame.
  std::vector<float> tail;
  EXPECT_TRUE(stream.Seek(12345));
  EXPECT_EQ(ReadInBlocks(stream, 100, 100, tail), 100);
  // 100 stereo frames are 200 values, and frame 12345 starts at value 24690.
  EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 200, whole.begin() + 2 * 12345));
  EXPECT_FALSE(stream.Seek(frames + 10));
  // After the refused seek the stream gives nothing; it does not go on from frame 12445, where the
  // last read ended.
  EXPECT_EQ(ReadInBlocks(stream, 10, 10, tail), 0);

  TAudioStream* overview = file->OverviewStream();
  ASSERT_NE(overview, nullptr);
  // The main stream is at its end by now, yet the overview starts at frame 0, so it keeps a
  // position of its own.
  EXPECT_EQ(ReadInBlocks(*overview, 500, 500, tail), 500);
  EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 1000, whole.begin()));
}

// A cut file gives the frames it holds; the rest of a block is not
// silently zeroed.
TEST_F(FlacFileTest, TruncatedFileReturnsTheFramesRead) {
  const int frames = 40000;
  const std::string path = WriteFlac("cut.flac", frames, 2, kInt16);
  std::vector<float> whole;
  {
    TPtr<TFlacFile> file(new TFlacFile());
    file->OpenForReading(ToPath(path));
    // The intact file is read first as the reference, and the scope closes it before its bytes are
    // replaced.
    ASSERT_EQ(ReadInBlocks(*file->InnermostStream(), frames, 4096, whole), frames);
  }
  TBytes bytes = ReadFileBytes(path);
  // The cut removes the back half. The stream info stands at the front and survives, so the open
  // succeeds and still reports the full length.
  bytes.resize(bytes.size() / 2);
  WriteFileBytes(path, bytes);

  TPtr<TFlacFile> file(new TFlacFile());
  file->OpenForReading(ToPath(path));
  EXPECT_EQ(file->NumFrames(), frames);  // as the stream info says
  std::vector<float> part;
  const int64_t read = ReadInBlocks(*file->InnermostStream(), frames, 4096, part);
  EXPECT_GT(read, 0);
  EXPECT_LT(read, frames);
  // Only the frames reported as read are compared; behind them `part` holds the filler of
  // ReadInBlocks.
  EXPECT_TRUE(std::equal(part.begin(), part.begin() + 2 * read, whole.begin()));
}

// One good file is patched in its stream info block, so each refusal or fallback comes from the
// changed field alone.
TEST_F(FlacFileTest, StreamInfoCases) {
  const std::string source = WriteFlac("info.flac", 44100, 2, kInt16);
  const TBytes original = ReadFileBytes(source);
  ASSERT_EQ(std::string(original.begin(), original.begin() + 4), "fLaC");
  // The stream info block follows "fLaC" and its 4-byte header.
  const size_t info = 8;

  // Unknown length: counted by decoding.
  TBytes unknownLength = original;
  // The frame count has 36 bits: the low half of byte 13 and bytes 14 to 17. Zero means unknown.
  // The high half of byte 13 belongs to the sample width and has to stay.
  unknownLength[info + 13] &= 0xF0;
  std::fill(unknownLength.begin() + info + 14, unknownLength.begin() + info + 18, 0);
  WriteFileBytes(mFolder + "unknown.flac", unknownLength);
  TPtr<TFlacFile> counted(new TFlacFile());
  counted->OpenForReading(ToPath(mFolder + "unknown.flac"));
  EXPECT_EQ(counted->NumFrames(), 44100);
  std::vector<float> samples;
  // Counting must not use up the stream: all 44100 frames can still be read after the open.
  EXPECT_EQ(ReadInBlocks(*counted->InnermostStream(), 44100, 4096, samples), 44100);

  // 12 bits per sample are refused.
  TBytes twelveBits = original;
  // The width is stored minus one in five bits, so 12 becomes 11, binary 01011. The top bit 0 goes
  // into the lowest bit of byte 12 and 1011 into the high half of byte 13; the other bits belong
  // to neighbouring fields.
  twelveBits[info + 12] = uint8_t((twelveBits[info + 12] & 0xFE) | ((11 >> 4) & 1));
  twelveBits[info + 13] = uint8_t((twelveBits[info + 13] & 0x0F) | ((11 & 0xF) << 4));
  WriteFileBytes(mFolder + "twelve.flac", twelveBits);
  TPtr<TFlacFile> refused(new TFlacFile());
  EXPECT_EQ(ThrownText([&] { refused->OpenForReading(ToPath(mFolder + "twelve.flac")); }),
            "Failed to open the FLAC file (Only 8, 16, 24 or 32 bit samples are currently supported).");

  // No frames at all.
  TPtr<TFlacFile> empty(new TFlacFile());
  const std::string emptyPath = mFolder + "empty.flac";
  empty->OpenForWriting(ToPath(emptyPath), 44100, kInt16, 1);
  // Closing without a single frame throws nothing; it is the later open that refuses the file.
  empty->Close();
  TPtr<TFlacFile> none(new TFlacFile());
  EXPECT_EQ(ThrownText([&] { none->OpenForReading(ToPath(emptyPath)); }),
            "Failed to open the FLAC file (file cannot be accessed or is no valid FLAC file).");
}

TEST_F(FlacFileTest, SixChannelsOpenAsTheFirstTwo) {
  // WriteFlac fills two channels at most, so the command line tool makes this file, and without it
  // the test is skipped.
  if (FindTool("flac").empty()) GTEST_SKIP() << "flac missing";
  TBytes raw;
  for (int i = 0; i < 3000; ++i) {
    // Each channel rises at its own rate, so a wrong or mixed channel shows. The largest value,
    // 2999 * 6 - 1000 = 16994, fits 16 bits.
    for (int c = 0; c < 6; ++c) AppendLittleEndian(raw, uint32_t(int16_t(i * (c + 1) - 1000)), 2);
  }
  WriteFileBytes(mFolder + "six.raw", raw);
  ASSERT_EQ(RunTool({"flac", "-s", "-f", "--force-raw-format", "--endian=little", "--sign=signed", "--channels=6",
                     "--bps=16", "--sample-rate=48000", "-o", mFolder + "six.flac", mFolder + "six.raw"}),
            0);
  TPtr<TFlacFile> file(new TFlacFile());
  file->OpenForReading(ToPath(mFolder + "six.flac"));
  EXPECT_EQ(file->NumChannels(), 2);
  EXPECT_EQ(file->SampleRate(), 48000);
  std::vector<float> samples;
  ASSERT_EQ(ReadInBlocks(*file->InnermostStream(), 3000, 4096, samples), 3000);
  // Frame 100 is -900 on the first channel and -800 on the second; a mix of all six would give
  // other values.
  EXPECT_EQ(samples[2 * 100], float(100 - 1000));
  EXPECT_EQ(samples[2 * 100 + 1], float(200 - 1000));
}

TEST_F(FlacFileTest, EncoderEdgeValues) {
  const std::string path = mFolder + "edge.flac";
  TPtr<TFlacFile> file(new TFlacFile());
  file->OpenForWriting(ToPath(path), 96000, kInt32, 1);
  const int32_t raw[4] = {INT32_MIN, INT32_MAX, 0, -1};
  file->InnermostStream()->WriteFrames(raw, 4);
  file->Close();

  // Reading through the decoder gives the stored integers without a conversion to float, which
  // could not hold all 32 bits.
  TFile in(ToPath(path));
  ASSERT_TRUE(in.Open(TFile::kRead));
  TPtr<TFlacDecoderFile> decoder(new TFlacDecoderFile(in));
  decoder->Open();
  int32_t back[4] = {};
  ASSERT_EQ(decoder->ReadFrames(back, 4), 4);
  // The lowest value comes back one step higher, as -2147483647, while the highest is kept
  // exactly.
  EXPECT_EQ(back[0], INT32_MIN + 1);
  EXPECT_EQ(back[1], INT32_MAX);
  EXPECT_EQ(back[3], -1);

  EXPECT_TRUE(TFlacFile::IsSupportedSampleRate(44100));
  EXPECT_FALSE(TFlacFile::IsSupportedSampleRate(0));
  EXPECT_EQ(FlacSampleFormatKindForBits(8), kInt8);
  // The mapping answers for 20 bits too, although IsSupportedBitDepth refuses them, so its result
  // does not prove that a width is supported.
  EXPECT_EQ(FlacSampleFormatKindForBits(20), kInt32);
  EXPECT_EQ(FlacBitsForSampleFormatKind(kUInt8), 0);
}

// The depths a sample may be saved in are exactly those the decoder reads
// back and the messages name.
TEST_F(FlacFileTest, SupportedBitDepthsAreThoseTheDecoderReads) {
  for (int bits : {4, 8, 12, 16, 20, 24, 32}) {
    SCOPED_TRACE(bits);
    // Of the widths listed, 8, 16, 24 and 32 pass; 4, 12 and 20 are refused.
    const bool supported = bits % 8 == 0;
    EXPECT_EQ(TFlacFile::IsSupportedBitDepth(bits), supported);
    if (!supported) continue;
    const TSampleFormatKind kind = FlacSampleFormatKindForBits(bits);
    const std::string path = WriteFlac("depth" + std::to_string(bits) + ".flac", 100, 1, kind);
    TPtr<TFlacFile> file(new TFlacFile());
    file->OpenForReading(ToPath(path));
    EXPECT_EQ(file->BitsPerSample(), bits);
    EXPECT_EQ(file->SampleFormatKind(), kind);
  }
}

// Refuses the decoder's sample buffer once it outgrows what the emergency
// reserve would serve; everything else comes from the C heap.
class TNoLargeSampleBufferScope {
 public:
  TNoLargeSampleBufferScope() : mHeap(CRuntimeHeap()) {
    // The table is a copy of the C heap's with only the allocation replaced, so memory obtained
    // here can be released after the scope ends.
    mHeap.mAlloc = &Allocate;
    mpPrevious = SetRuntimeHeap(&mHeap);
  }
  // Restores the heap found at construction, so scopes can nest. This has to happen before mHeap
  // goes, because the runtime was given its address.
  ~TNoLargeSampleBufferScope() { SetRuntimeHeap(mpPrevious); }
  // A copy would put the previous heap back a second time.
  TNoLargeSampleBufferScope(const TNoLargeSampleBufferScope&) = delete;
  TNoLargeSampleBufferScope& operator=(const TNoLargeSampleBufferScope&) = delete;

 private:
  static void* Allocate(const char* tag, size_t size) {
    // The tag may be null, so it is tested before strcmp.
    if (tag && std::strcmp(tag, "#FLACSampleBuffer") == 0 && size >= kEmergencyReserveRequestLimit) return nullptr;
    // Calls the C heap's own function; going through the installed heap would come back here
    // without end.
    return CRuntimeHeap().mAlloc(tag, size);
  }
  TRuntimeHeap mHeap;
  const TRuntimeHeap* mpPrevious;
};

// The write callback as libFLAC calls it.
class TExposedFlacDecoder : public TFlacDecoderFile {
 public:
  using TFlacDecoderFile::TFlacDecoderFile;
  using TFlacDecoderFile::write_callback;
};

// Running out of memory while libFLAC delivers a block stops the decoder
// there: the callback answers abort instead of throwing through libFLAC's C
// frames, and the read reports the failure. The next read starts afresh and
// gives the right frames.
TEST_F(FlacFileTest, OutOfMemoryWhileDecodingFailsTheReadAndTheNextReadRecovers) {
  const int frames = 200000;  // 1.6 MB of buffered stereo frames
  const std::string path = WriteFlac("large.flac", frames, 2, kInt16);
  {
    TFile in(ToPath(path));
    ASSERT_TRUE(in.Open(TFile::kRead));
    TPtr<TExposedFlacDecoder> decoder(new TExposedFlacDecoder(in));
    decoder->Open();
    ::FLAC__Frame block = {};
    // One block of all 200000 frames, so a single callback needs the whole buffer at once and
    // passes the limit.
    block.header.blocksize = uint32_t(frames);
    block.header.channels = 2;
    block.header.bits_per_sample = 16;
    const std::vector<FLAC__int32> silence(size_t(frames), 0);
    const FLAC__int32* const channels[] = {silence.data(), silence.data()};
    int16_t first[2] = {};
    {
      TNoLargeSampleBufferScope noLargeBuffer;
      ::FLAC__StreamDecoderWriteStatus status = FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
      EXPECT_NO_THROW(status = decoder->write_callback(&block, channels));
      EXPECT_EQ(status, FLAC__STREAM_DECODER_WRITE_STATUS_ABORT);
      // Asking for one frame still throws, because this read reports the failure of the callback
      // before it.
      EXPECT_THROW(decoder->ReadFrames(first, 1), TOutOfMemoryException);
    }
    ASSERT_EQ(decoder->ReadFrames(first, 1), 1);
    // These are the file's own first values, not the silence handed to the callback.
    EXPECT_EQ(first[0], -10000);
    EXPECT_EQ(first[1], 15000);
  }

  TPtr<TFlacFile> file(new TFlacFile());
  file->OpenForReading(ToPath(path));
  TAudioStream& stream = *file->InnermostStream();
  std::vector<int16_t> raw(size_t(frames) * 2);
  {
    TNoLargeSampleBufferScope noLargeBuffer;
    EXPECT_THROW(stream.ReadFrames(raw.data(), frames), TOutOfMemoryException);
    // A second attempt of the same size fails again instead of returning a part.
    EXPECT_THROW(stream.ReadFrames(raw.data(), frames), TOutOfMemoryException);
    // Reads that fit in the buffer go on.
    ASSERT_EQ(stream.ReadFrames(raw.data(), 1000), 1000);
    // Frame 999 is 6962 by the formula, which shows that the failed reads did not move the
    // position.
    EXPECT_EQ(raw[2 * 999], int16_t((999 * 37) % 20001 - 10000));
  }
  ASSERT_TRUE(stream.Seek(0));
  ASSERT_EQ(stream.ReadFrames(raw.data(), frames), frames);
  // Frames 4095 and 4096 lie on both sides of a block boundary; the others cover the start, the
  // middle and the end.
  for (int i : {0, 4095, 4096, 77777, frames - 1}) {
    EXPECT_EQ(raw[2 * size_t(i)], int16_t((i * 37) % 20001 - 10000)) << i;
    EXPECT_EQ(raw[2 * size_t(i) + 1], int16_t(-((i * 91) % 30001) + 15000)) << i;
  }
}

}  // namespace

}  // namespace velmora
