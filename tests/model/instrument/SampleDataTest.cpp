/*
 * Checks the audio data of a sample: loading, saving, creating, inserting, the peak overview, zero
 * crossing search and the life of its buffers. Files come from sox and flac where real decoding
 * matters, and from small fake readers where a failure has to strike at a chosen frame. Helper
 * scopes swap process-wide hooks for file access, heap and GUI deletion, and put the previous ones
 * back when they end. A rule running through the failure tests is that refused data leaves the
 * sample's old buffer in place. Sample values are floats on a 16 bit scale, where 0.5 of full
 * scale is 16384.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "files/audio/AudioFile.h"
#include "files/audio/AudioTestTools.h"
#include "foundation/files/File.h"
#include "foundation/memory/MemoryHooks.h"
#include "foundation/text/Exceptions.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/instrument/InstrumentTestSupport.h"
#include "model/instrument/SampleSliceMarker.h"

namespace velmora {

namespace {

using InstrumentTest::Interleaved;
using InstrumentTest::SoxFile;
using InstrumentTest::SoxFrames;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Gives the message of a failed load, or an empty text when it succeeded. Other exception types
// pass through and fail the test. The file's loop is taken as well.
std::string LoadError(TSample& sample, const std::string& path) {
  try {
    sample.LoadFromFile(Text(path), true);
  } catch (const TReadableException& exception) {
    return Utf8(exception.Message());
  }
  return "";
}

// Installs a sample file access for a test's scope, also when an
// assertion returns early.
class TSampleFileAccessScope {
 public:
  // The previous access is remembered before the new one goes in. Scopes may be nested as long as
  // they end in reverse order.
  explicit TSampleFileAccessScope(TSampleFileAccess* access) : mpPrevious(InstalledSampleFileAccess()) {
    InstallSampleFileAccess(access);
  }
  ~TSampleFileAccessScope() { InstallSampleFileAccess(mpPrevious); }
  TSampleFileAccessScope(const TSampleFileAccessScope&) = delete;
  TSampleFileAccessScope& operator=(const TSampleFileAccessScope&) = delete;

 private:
  TSampleFileAccess* mpPrevious;
};

// Serves the channel blocks of sample buffers through `allocate`;
// everything else comes from the C heap.
class TSampleBufferHeapScope {
 public:
  using TAllocate = void* (*)(size_t size);
  // The heap is a copy of the C heap with just its allocation replaced. What `allocate` returns is
  // thus released the C heap's way and has to come from malloc or be null.
  explicit TSampleBufferHeapScope(TAllocate allocate) : mHeap(CRuntimeHeap()) {
    // Set before the heap is installed, since Allocate calls through it. Being static, it is
    // shared by all scopes, so two of them must not overlap.
    spAllocate = allocate;
    mHeap.mAlloc = &Allocate;
    mpPrevious = SetRuntimeHeap(&mHeap);
  }
  ~TSampleBufferHeapScope() { SetRuntimeHeap(mpPrevious); }
  TSampleBufferHeapScope(const TSampleBufferHeapScope&) = delete;
  TSampleBufferHeapScope& operator=(const TSampleBufferHeapScope&) = delete;

  static void* Refuse(size_t) { return nullptr; }
  // Blocks full of a non-zero pattern, as reused heap memory may be.
  static void* Stale(size_t size) {
    void* block = std::malloc(size);
    // Four bytes of 0x7F read as a float of about 3.4e38, far outside the sample range, so a frame
    // left unwritten can't pass for silence.
    if (block) std::memset(block, 0x7F, size);
    return block;
  }

 private:
  static void* Allocate(const char* tag, size_t size) {
    // The tag may be null, which strcmp could not take. Allocations under other tags must keep
    // working, or the test would fail somewhere other than in the sample buffer.
    if (tag && std::strcmp(tag, "#SampleBuffer") == 0) return spAllocate(size);
    return CRuntimeHeap().mAlloc(tag, size);
  }
  static inline TAllocate spAllocate = nullptr;
  TRuntimeHeap mHeap;
  const TRuntimeHeap* mpPrevious;
};

// Writes down what is handed to the GUI role to die there.
class TGuiDeletionRecorder {
 public:
  TGuiDeletionRecorder() : mpQuery(OutsideGuiRoleQuery()) {
    // The current poster is fetched before the hooks change; read afterwards it would be Post
    // itself, which would then call itself without end.
    spOriginal = GuiRoleDeletePoster();
    sPosted.clear();
    SetGuiRoleDeletionHooks(mpQuery, &Post);
  }
  ~TGuiDeletionRecorder() { SetGuiRoleDeletionHooks(mpQuery, spOriginal); }
  TGuiDeletionRecorder(const TGuiDeletionRecorder&) = delete;
  TGuiDeletionRecorder& operator=(const TGuiDeletionRecorder&) = delete;

  static std::vector<const void*> sPosted;

 private:
  static bool Post(TReferenceCountable* object) {
    // Only the address is kept, as the object may be gone when the test compares it. The list
    // holds no reference and must not be followed.
    sPosted.push_back(object);
    // Still handed to the real poster, so the object is deleted in the GUI role as usual and does
    // not leak.
    return spOriginal(object);
  }
  static TGuiRoleDeletePoster spOriginal;
  TOutsideGuiRoleQuery mpQuery;
};

std::vector<const void*> TGuiDeletionRecorder::sPosted;
TGuiRoleDeletePoster TGuiDeletionRecorder::spOriginal = nullptr;

}  // namespace

class SampleDataTest : public InstrumentModelTest {
 protected:
  void RequireTools() {
    if (!InstrumentTest::HaveTools()) GTEST_SKIP() << "sox or flac missing";
  }
};

// ---- loading

TEST_F(SampleDataTest, LoadsFilesMadeBySoxAndFlac) {
  RequireTools();
  struct TCase {
    const char* name;
    std::vector<std::string> format;
    int bits;
    bool flac;
  };
  const TCase cases[] = {
      {"u8.wav", {"-e", "unsigned-integer", "-b", "8"}, 8, false},
      {"s16.wav", {"-e", "signed-integer", "-b", "16"}, 16, false},
      {"s24.wav", {"-e", "signed-integer", "-b", "24"}, 24, false},
      {"f32.wav", {"-e", "floating-point", "-b", "32"}, 32, false},
      {"s16.flac", {"-e", "signed-integer", "-b", "16"}, 16, true},
      {"s24.flac", {"-e", "signed-integer", "-b", "24"}, 24, true},
  };
  for (int channels : {1, 2}) {
    const std::vector<float> signal = AudioTest::MakeSignal(3000, channels, 5);
    for (const TCase& c : cases) {
      const std::string what = std::string(c.name) + "/" + std::to_string(channels);
      // The channel count is part of the name so that the mono and stereo rounds don't overwrite
      // each other. A FLAC case first writes "2-s16.flac.wav" and encodes it into "2-s16.flac".
      const std::string wav = mFolder + std::to_string(channels) + "-" + c.name + ".wav";
      SoxFile(wav, signal, channels, 48000, c.format);
      std::string path = wav;
      if (c.flac) {
        path = mFolder + std::to_string(channels) + "-" + c.name;
        ASSERT_EQ(AudioTest::RunTool({"flac", "-s", "-f", "-o", path, wav}), 0) << what;
      }
      TSample& sample = AddSample();
      ASSERT_EQ(LoadError(sample, path), "") << what;
      const TSample::TBuffer& buffer = *sample.Buffer();
      EXPECT_EQ(buffer.BitDepth(), c.bits) << what;
      EXPECT_EQ(buffer.ChannelCount(), channels) << what;
      EXPECT_EQ(buffer.SampleRate(), 48000) << what;
      EXPECT_EQ(buffer.FrameCount(), 3000) << what;
      EXPECT_FALSE(buffer.IsModified()) << what;
      // Compared without tolerance: each format has to decode to the same values that sox reads
      // from the same file.
      EXPECT_EQ(Interleaved(sample), SoxFrames(path)) << what;
      EXPECT_EQ(sample.DisplayRange(), (TRange<int>{0, 3000})) << what;
      EXPECT_EQ(sample.LoopMode().EnumValue(), TAudioTypes::TLoopMode::kOff) << what;
      // Loop end is exclusive, so a file without a loop gets the frame count, 3000, and not 2999.
      EXPECT_EQ(unsigned(sample.LoopEnd()), 3000u) << what;
    }
  }
}

TEST_F(SampleDataTest, RefusesFilesABufferCantHoldAndKeepsTheOldData) {
  RequireTools();
  TSample& sample = AddSample();
  FillSample(sample, 10, 1, {5.0f});
  const TSample::TBuffer* pBefore = sample.Buffer().Get();
  struct TCase {
    std::string path;
    std::string error;
  };
  const std::vector<float> three = AudioTest::MakeSignal(100, 3, 1);
  const std::vector<float> one = AudioTest::MakeSignal(100, 1, 1);
  VelmoraTest::WriteFileText(mFolder + "text.wav", "not a wave file");
  const TCase cases[] = {
      // The WAV reader refuses it, then FFmpeg, whose text is reported.
      {SoxFile(mFolder + "three.wav", three, 3, 44100, {"-b", "16"}),
       "FFmpeg Audio: no decoder can handle the given audio file, or decoding failed (Internal Error: 'Sorry, "
       "maximum supported sample channel count is 2!')."},
      {SoxFile(mFolder + "double.wav", one, 1, 44100, {"-e", "floating-point", "-b", "64"}),
       "Unsupported sample file. Only 8, 16, 24 and 32 bit samples are supported."},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(LoadError(sample, c.path), c.error) << c.path;
    EXPECT_EQ(sample.Buffer().Get(), pBefore) << c.path;
  }
  // Here just some message is asked for, as its wording is not pinned for a file that is no audio
  // or isn't there.
  EXPECT_NE(LoadError(sample, mFolder + "text.wav"), "");
  EXPECT_NE(LoadError(sample, mFolder + "missing.wav"), "");
  EXPECT_EQ(sample.Buffer().Get(), pBefore);
  // The same pointer alone would not show that the contents survived, so a value is checked too.
  EXPECT_EQ(sample.Buffer()->LeftData()[9], 5.0f);
}

// A reader that stops early, running dry or throwing, leaves zeros behind
// its frames, never what the memory held before; the guard values around
// the frames are zero too. Without memory for the buffer the old data stay.
TEST_F(SampleDataTest, FramesAReaderLeavesAreZero) {
  struct TCase {
    int channels, frames, stopAt;
    bool throws;
    const char* error;
  };
  struct TCutReader : public TSampleFileReader {
    explicit TCutReader(const TCase& c) : mCase(c) {}
    int NumChannels() const override { return mCase.channels; }
    int BitsPerSample() const override { return 16; }
    int SampleRate() const override { return 44100; }
    int64_t NumFrames() const override { return mCase.frames; }
    int LoopMode() const override { return 0; }
    int64_t LoopStart() const override { return 0; }
    int64_t LoopEnd() const override { return 0; }
    int BlockSize() const override { return 64; }
    int ReadFrames(float* const* targets, int targetCount, int frames) override {
      // Never gives more than is left before stopAt. Asked for 64 frames at a time with stopAt
      // 300, it returns 64 four times, then 44, then 0.
      const int count = std::min(frames, mCase.stopAt - mDone);
      // Throws only once the frames before stopAt have been handed out, so the failure hits a
      // buffer that is already partly filled.
      if (count == 0 && mCase.throws) throw TReadableException(TString(u"broken"));
      for (int target = 0; target < targetCount; ++target) {
        for (int i = 0; i < count; ++i) targets[target][i] = Expected(target, mDone + i);
      }
      mDone += count;
      return count;
    }
    // The left channel counts 1, 2, 3 and the right -1, -2, -3. No expected frame is 0, so zeros
    // can be told from read frames, and swapped channels show up.
    static float Expected(int channel, int frame) { return float(channel ? -frame - 1 : frame + 1); }
    TCase mCase;
    int mDone = 0;
  };
  struct TCutAccess : public TSampleFileAccess {
    // Opens a reader for whatever path it is given, so the file names used below need not exist.
    TPtr<TSampleFileReader> OpenForReading(const TString&, TString&) override { return new TCutReader(mCase); }
    TPtr<TSampleFileWriter> OpenForWriting(const TString&, const TSampleFileLayout&) override { return nullptr; }
    bool FlacAcceptsSampleRate(int) const override { return true; }
    TCase mCase{};
  };
  const TCase cases[] = {
      {1, 1000, 1000, false, ""}, {2, 1000, 1000, false, ""}, {2, 1000, 300, false, ""},
      {1, 1000, 0, false, ""},    {2, 1000, 300, true, "broken"},
  };
  TCutAccess access;
  // Declared after the access, so it ends first and the installed pointer never outlives the
  // object it points to.
  const TSampleFileAccessScope installed(&access);
  for (const TCase& c : cases) {
    const std::string what = std::to_string(c.channels) + "/" + std::to_string(c.stopAt) + "/" + c.error;
    access.mCase = c;
    TSample& sample = AddSample();
    {
      // Covers the load alone; the buffer it leaves behind is released later through the restored
      // heap.
      TSampleBufferHeapScope stale(&TSampleBufferHeapScope::Stale);
      EXPECT_EQ(LoadError(sample, "cut.wav"), c.error) << what;
    }
    // The length is the one the reader announced, even when it gave no frame or threw. A throw
    // after 300 frames reports its error and still leaves the partly read buffer in the sample.
    // Checked with an assertion because the loops below index up to this length.
    ASSERT_EQ(sample.FrameCount(), c.frames) << what;
    for (int channel = 0; channel < c.channels; ++channel) {
      const float* pData = sample.Buffer()->ChannelData(channel);
      int wrong = 0;
      for (int frame = 0; frame < c.frames; ++frame) {
        // Mismatches are counted, so a broken channel gives one failure and not a thousand.
        wrong += pData[frame] != (frame < c.stopAt ? TCutReader::Expected(channel, frame) : 0.0f);
      }
      EXPECT_EQ(wrong, 0) << what << " channel " << channel;
      // One guard value stands in front of the frames and two behind them, at -1, frames and
      // frames + 1.
      EXPECT_EQ(pData[-1], 0.0f) << what;
      EXPECT_EQ(pData[c.frames], 0.0f) << what;
      EXPECT_EQ(pData[c.frames + 1], 0.0f) << what;
    }
  }

  TSample& sample = AddSample();
  FillSample(sample, 10, 1, {5.0f});
  const TSample::TBuffer* pBefore = sample.Buffer().Get();
  // Beyond what the emergency reserve serves.
  access.mCase = {2, 1 << 20, 1 << 20, false, ""};
  {
    TSampleBufferHeapScope noMemory(&TSampleBufferHeapScope::Refuse);
    EXPECT_EQ(LoadError(sample, "big.wav"), "Out of memory (while allocating a sample buffer)!");
  }
  EXPECT_EQ(sample.Buffer().Get(), pBefore);
}

// A cut FLAC file gives the frames it holds and zeros behind them.
TEST_F(SampleDataTest, ATruncatedFlacLoadsItsFramesAndZerosBehind) {
  RequireTools();
  const int frames = 40000;
  const std::string wav = SoxFile(mFolder + "cut.wav", AudioTest::MakeSignal(frames, 2, 3), 2, 44100, {"-b", "16"});
  const std::string flac = mFolder + "cut.flac";
  ASSERT_EQ(AudioTest::RunTool({"flac", "-s", "-f", "-o", flac, wav}), 0);
  // Read before the file is cut, as the shortened bytes are written over the same path.
  const std::vector<float> whole = SoxFrames(flac);
  ASSERT_EQ(whole.size(), size_t(2 * frames));
  std::vector<uint8_t> bytes = VelmoraTest::ReadFileBytes(flac);
  bytes.resize(bytes.size() / 2);
  ASSERT_TRUE(VelmoraTest::WriteFileBytes(flac, bytes));

  TSample& sample = AddSample();
  {
    TSampleBufferHeapScope stale(&TSampleBufferHeapScope::Stale);
    EXPECT_EQ(LoadError(sample, flac), "");
  }
  ASSERT_EQ(sample.FrameCount(), frames);  // as the stream info says
  const std::vector<float> loaded = Interleaved(sample);
  // Counts values, not frames, up to the first difference. It may run past the last decoded frame
  // where the signal itself is zero, which does no harm to the check for zeros behind it.
  const size_t held = size_t(std::mismatch(loaded.begin(), loaded.end(), whole.begin()).first - loaded.begin());
  EXPECT_GT(held, 0u);
  // Shows that the cut really cost frames; otherwise the check for zeros would look at an empty
  // stretch and prove nothing.
  EXPECT_LT(held, whole.size());
  EXPECT_TRUE(std::all_of(loaded.begin() + held, loaded.end(), [](float value) { return value == 0.0f; }));
}

TEST_F(SampleDataTest, RefusesChannelCountsAndDepthsOfAnyFormat) {
  // Files of formats whose readers let them through.
  struct TFakeReader : public TSampleFileReader {
    TFakeReader(int channels, int bits) : mChannels(channels), mBits(bits) {}
    int NumChannels() const override { return mChannels; }
    int BitsPerSample() const override { return mBits; }
    int SampleRate() const override { return 44100; }
    int64_t NumFrames() const override { return 10; }
    int LoopMode() const override { return 0; }
    int64_t LoopStart() const override { return 0; }
    int64_t LoopEnd() const override { return 0; }
    int BlockSize() const override { return 4; }
    // Claims the frames without writing them. The refusals depend on the channel count and depth
    // alone, so the contents don't matter here.
    int ReadFrames(float* const*, int, int frames) override { return frames; }
    int mChannels;
    int mBits;
  };
  struct TFakeAccess : public TSampleFileAccess {
    TPtr<TSampleFileReader> OpenForReading(const TString&, TString&) override {
      return new TFakeReader(mChannels, mBits);
    }
    TPtr<TSampleFileWriter> OpenForWriting(const TString&, const TSampleFileLayout&) override { return nullptr; }
    bool FlacAcceptsSampleRate(int) const override { return true; }
    int mChannels = 1;
    int mBits = 16;
  };
  struct TCase {
    int channels, bits;
    const char* error;
  };
  // No channels at all is refused with the same message as too many. The last case loads, which
  // shows that the fake access itself is not what fails.
  const TCase cases[] = {
      {3, 16, "Unsupported sample file. Maximum supported channel count is 2."},
      {6, 24, "Unsupported sample file. Maximum supported channel count is 2."},
      {0, 16, "Unsupported sample file. Maximum supported channel count is 2."},
      {2, 12, "Unsupported sample file. Only 8, 16, 24 and 32 bit samples are supported."},
      {1, 64, "Unsupported sample file. Only 8, 16, 24 and 32 bit samples are supported."},
      {2, 8, ""},
  };
  TSample& sample = AddSample();
  FillSample(sample, 10, 1, {5.0f});
  TFakeAccess access;
  const TSampleFileAccessScope installed(&access);
  for (const TCase& c : cases) {
    access.mChannels = c.channels;
    access.mBits = c.bits;
    // Taken anew in each round, against which a refused load is then measured.
    const TSample::TBuffer* pBefore = sample.Buffer().Get();
    EXPECT_EQ(LoadError(sample, "fake.wav"), c.error) << c.channels << "/" << c.bits;
    if (*c.error) {
      EXPECT_EQ(sample.Buffer().Get(), pBefore);
      try {
        // Inserting has its own way into the file and must refuse the same formats with the same
        // words.
        sample.InsertFromFile(0, TSample::kAllChannels, Text("fake.wav"));
        ADD_FAILURE() << "inserted " << c.channels << "/" << c.bits;
      } catch (const TReadableException& exception) {
        EXPECT_EQ(Utf8(exception.Message()), c.error);
      }
    }
  }
}

TEST_F(SampleDataTest, FileLoopsLoadWithAnExclusiveEndAndSaveBackInclusive) {
  RequireTools();
  const std::string looped = InstrumentTest::WavWithLoop(mFolder + "looped.wav", 1000, 0, 100, 199);
  TSample& sample = AddSample();
  // Switched on beforehand to show that loading a file's loop turns it off again.
  sample.LoopRelease() = true;
  sample.LoadFromFile(Text(looped), true);
  EXPECT_EQ(sample.LoopMode().EnumValue(), TAudioTypes::TLoopMode::kForward);
  EXPECT_EQ(unsigned(sample.LoopStart()), 100u);
  // The file names its last looped frame, 199, while the sample keeps the position behind it, 200.
  // Saving subtracts the one again, as the checks below show.
  EXPECT_EQ(unsigned(sample.LoopEnd()), 200u);
  EXPECT_FALSE(sample.LoopRelease());

  for (const char* name : {"saved.wav", "saved.flac"}) {
    const std::string saved = mFolder + name;
    sample.SaveToFile(Text(saved), std::string(name).find("flac") != std::string::npos ? kSampleFileFlac : 0, true);
    TString error;
    TPtr<TAudioFile> pFile = OpenAudioFile(Text(saved), error);
    ASSERT_TRUE(pFile) << Utf8(error);
    EXPECT_EQ(pFile->LoopMode(), TAudioFile::kLoopForward) << name;
    EXPECT_EQ(pFile->LoopStart(), 100) << name;
    EXPECT_EQ(pFile->LoopEnd(), 199) << name;
  }

  // Without taking the loop it stays; a file without a loop resets it.
  const std::string plain = SoxFile(mFolder + "plain.wav", AudioTest::MakeSignal(500, 1, 2), 1, 44100, {"-b", "16"});
  // The loop survives the change to a shorter file of 500 frames, since its end at 200 still fits.
  sample.LoadFromFile(Text(plain), false);
  EXPECT_EQ(unsigned(sample.LoopEnd()), 200u);
  // The same file again, now taking its loop settings: having none, it turns the loop off and
  // spans it over frames 0 to 500.
  sample.LoadFromFile(Text(plain), true);
  EXPECT_EQ(sample.LoopMode().EnumValue(), TAudioTypes::TLoopMode::kOff);
  EXPECT_EQ(unsigned(sample.LoopStart()), 0u);
  EXPECT_EQ(unsigned(sample.LoopEnd()), 500u);
}

// ---- saving

TEST_F(SampleDataTest, SavedFilesPassFlacTestAndReadBackInSoxUnchanged) {
  RequireTools();
  struct TCase {
    const char* name;
    std::vector<std::string> format;
    int saveAs;
    float tolerance;
  };
  // FLAC stores integers, so float data comes back rounded and gets a tolerance. On the 16 bit
  // scale a 24 bit step is 1/256, about 0.004, which lies within 0.01.
  const TCase cases[] = {
      {"u8", {"-e", "unsigned-integer", "-b", "8"}, kSampleFileWav, 0.0f},
      {"s16", {"-e", "signed-integer", "-b", "16"}, kSampleFileFlac, 0.0f},
      {"s24", {"-e", "signed-integer", "-b", "24"}, kSampleFileFlac, 0.0f},
      {"s24", {"-e", "signed-integer", "-b", "24"}, kSampleFileWav, 0.0f},
      {"f32", {"-e", "floating-point", "-b", "32"}, kSampleFileWav, 0.0f},
      {"f32", {"-e", "floating-point", "-b", "32"}, kSampleFileFlac, 0.01f},
  };
  for (int channels : {1, 2}) {
    for (const TCase& c : cases) {
      const std::string what = std::string(c.name) + (c.saveAs == kSampleFileFlac ? ".flac/" : ".wav/") +
                               std::to_string(channels);
      const std::string source = SoxFile(mFolder + "source-" + c.name + std::to_string(channels) + ".wav",
                                         AudioTest::MakeSignal(2000, channels, 9), channels, 44100, c.format);
      TSample& sample = AddSample();
      sample.LoadFromFile(Text(source), true);
      // Cuts the slash and the channel digit off, since a slash would name a folder: "s16.flac/2"
      // gives "saved-s16.flac2.flac".
      const std::string saved = mFolder + "saved-" + what.substr(0, what.size() - 2) + std::to_string(channels) +
                                (c.saveAs == kSampleFileFlac ? ".flac" : ".wav");
      sample.SaveToFile(Text(saved), c.saveAs, false);
      if (c.saveAs == kSampleFileFlac) {
        // Lets the flac tool decode and verify the file on its own, apart from the comparison
        // through sox.
        EXPECT_EQ(AudioTest::RunTool({"flac", "-t", "-s", saved}), 0) << what;
      }
      const std::vector<float> back = SoxFrames(saved);
      const std::vector<float> data = Interleaved(sample);
      ASSERT_EQ(back.size(), data.size()) << what;
      for (size_t i = 0; i < data.size(); ++i) {
        ASSERT_NEAR(back[i], data[i], c.tolerance) << what << " value " << i;
      }
    }
  }
}

TEST_F(SampleDataTest, SavedRangesMoveLoopAndMarkersWithTheRange) {
  TSample& sample = AddSample();
  FillSample(sample, 1000, 2, {1.0f, 2.0f, 3.0f});
  sample.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kBackward);
  // Saving frames 100 to 299 turns this loop into 50 up to 200, and with the file's inclusive end
  // into 50 to 199.
  sample.SetLoopStart(150);
  sample.SetLoopEnd(300);
  // 50 lies before the range and 400 behind it. The other two move by 100, to 100 and 150.
  for (unsigned position : {50u, 200u, 250u, 400u}) {
    sample.SliceMarkers().Append(new TSampleSliceMarker(position));
  }
  const std::string path = mFolder + "range.wav";
  sample.SaveRangeToFile(100, 200, TSample::kRightChannel, Text(path), kSampleFileWav, true);
  TString error;
  TPtr<TAudioFile> pFile = OpenAudioFile(Text(path), error);
  ASSERT_TRUE(pFile) << Utf8(error);
  EXPECT_EQ(pFile->NumChannels(), 1);
  EXPECT_EQ(pFile->NumFrames(), 200);
  EXPECT_EQ(pFile->LoopMode(), TAudioFile::kLoopBackward);
  EXPECT_EQ(pFile->LoopStart(), 50);
  EXPECT_EQ(pFile->LoopEnd(), 199);
  // The markers outside the range are left out, the others moved with it.
  const TCuePositions cues = pFile->CuePositions();
  ASSERT_EQ(cues.Count(), 2);
  EXPECT_EQ(cues[0], 100);
  EXPECT_EQ(cues[1], 150);
  std::vector<float> left(200);
  TAudioChannels channels(1);
  channels[0] = left.data();
  ASSERT_EQ(pFile->Stream()->ReadFramesConverted(channels, 200), 200);
  // The right channel alone was saved, so the file's single channel starts with its frame 100 and
  // ends with frame 299.
  EXPECT_EQ(left[0], sample.Buffer()->RightData()[100]);
  EXPECT_EQ(left[199], sample.Buffer()->RightData()[299]);

  // A mono sample has no right channel to save.
  FillSample(sample, 100, 1, {1.0f});
  const std::string missing = mFolder + "missing.wav";
  EXPECT_THROW(sample.SaveRangeToFile(0, 100, TSample::kRightChannel, Text(missing), kSampleFileWav, false),
               TReadableException);
  // The refusal has to come before the file is created, so that no empty file is left behind.
  EXPECT_FALSE(TFile(Text(missing)).Exists());
}

TEST_F(SampleDataTest, FilePatternsOfferFlacWhenItCanHoldTheData) {
  struct TCase {
    int rate, bits;
    bool allow32;
    std::vector<std::string> patterns;
  };
  // 32 bit data is offered as FLAC only when the caller allows it. A rate of 2000000 Hz doesn't
  // fit FLAC's 20 bit rate field, so there the permission doesn't help.
  const TCase cases[] = {
      {44100, 32, false, {"*.wav"}},         {44100, 32, true, {"*.wav", "*.flac"}},
      {44100, 16, false, {"*.wav", "*.flac"}}, {2000000, 16, true, {"*.wav"}},
  };
  for (const TCase& c : cases) {
    TSample& sample = AddSample();
    FillSample(sample, 10, 1, {0.0f}, c.rate, c.bits);
    std::vector<std::string> patterns;
    for (const TString& pattern : sample.FilePatterns(c.allow32)) patterns.push_back(Utf8(pattern));
    EXPECT_EQ(patterns, c.patterns) << c.rate << "/" << c.bits;
  }
}

// ---- creating and inserting

TEST_F(SampleDataTest, CreateSampleDataRefusesWhatItCantHoldAndKeepsTheOldData) {
  TSample& sample = AddSample();
  // Zero frames is a valid request and succeeds. The buffer exists but holds no channels and rate
  // 0, whatever was asked for.
  ASSERT_TRUE(sample.CreateSampleData(0, 2, 16, 44100));
  EXPECT_EQ(sample.Buffer()->ChannelCount(), 0);
  EXPECT_EQ(sample.Buffer()->SampleRate(), 0);
  EXPECT_FALSE(sample.HasSampleData());

  FillSample(sample, 100, 2, {7.0f});
  const TSample::TBuffer* pBefore = sample.Buffer().Get();
  EXPECT_FALSE(sample.CreateSampleData(int(TSample::kMaxFrames) + 1, 1, 16, 44100));
  EXPECT_FALSE(sample.CreateSampleData(100, 3, 16, 44100));
  {
    // Beyond what the emergency reserve serves.
    TSampleBufferHeapScope noMemory(&TSampleBufferHeapScope::Refuse);
    EXPECT_FALSE(sample.CreateSampleData(1 << 20, 2, 16, 44100));
  }
  // Too many frames, too many channels and a failed allocation all have to be noticed before the
  // old buffer is given up.
  EXPECT_EQ(sample.Buffer().Get(), pBefore);
  EXPECT_EQ(sample.Buffer()->RightData()[99], 7.0f);
  // The guard values around the frames are there and zero.
  EXPECT_EQ(sample.Buffer()->LeftData()[-1], 0.0f);
  EXPECT_EQ(sample.Buffer()->LeftData()[101], 0.0f);
}

TEST_F(SampleDataTest, InsertFromFileWritesIntoTheDataOnlyWhenItFits) {
  RequireTools();
  // 50 mono frames, to go into a base of 200 interleaved values, which are 100 stereo frames.
  const std::string file = SoxFile(mFolder + "insert.wav", std::vector<float>(50, 0.5f), 1, 22050, {"-b", "24"});
  TSample& sample = AddSampleFromFile(SoxFile(mFolder + "base.wav", std::vector<float>(200, 0.0f), 2, 44100,
                                              {"-b", "16"}));
  EXPECT_TRUE(sample.HasValidFileReference());
  const std::vector<float> before = Interleaved(sample);
  // Position 51 would end at frame 101, one too far, and 80 at 130; -1 starts before the data.
  // Position 50, used further down, is the last that fits.
  for (const auto& [position, selector] : {std::pair{51, 2}, std::pair{-1, 2}, std::pair{80, 0}}) {
    try {
      sample.InsertFromFile(position, selector, Text(file));
      ADD_FAILURE() << "inserted at " << position;
    } catch (const TReadableException& exception) {
      EXPECT_EQ(Utf8(exception.Message()), "The sample has no room for the file's frames.");
    }
  }
  EXPECT_EQ(Interleaved(sample), before);

  sample.InsertFromFile(50, TSample::kRightChannel, Text(file));
  EXPECT_EQ(sample.Buffer()->RightData()[50], 16384.0f);
  EXPECT_EQ(sample.Buffer()->RightData()[99], 16384.0f);
  EXPECT_EQ(sample.Buffer()->RightData()[49], 0.0f);
  EXPECT_EQ(sample.Buffer()->LeftData()[50], 0.0f);
  // The buffer takes over the inserted file's depth and rate, 24 bit and 22050 Hz, although the
  // base had 16 bit and 44100 Hz.
  EXPECT_EQ(sample.Buffer()->BitDepth(), 24);
  EXPECT_EQ(sample.Buffer()->SampleRate(), 22050);
  EXPECT_TRUE(sample.Buffer()->IsModified());
  EXPECT_TRUE(sample.IsFileReferenceModified());
  // The insertion brings the overview up to date by itself; no separate update is called for.
  EXPECT_EQ(sample.OverviewMaxima(1)[0], 16384);
}

// ---- overview

TEST_F(SampleDataTest, OverviewHoldsOneEntryPerBlockOf256Frames) {
  TSample& sample = AddSample();
  std::vector<float> values(300);
  // Rises by 10.5 for each frame. Block 0 spans -1575 at frame 0 to 1102.5 at frame 255, block 1
  // spans 1113 at frame 256 to 1564.5 at frame 299.
  for (int i = 0; i < 300; ++i) values[i] = float(i - 150) * 10.5f;
  FillSample(sample, 300, 1, values);
  ASSERT_EQ(sample.OverviewMaxima(0).Size(), 2);
  EXPECT_EQ(sample.OverviewMaxima(1).Size(), 0);
  EXPECT_EQ(sample.OverviewMinima(0)[0], -1575);
  EXPECT_EQ(sample.OverviewMaxima(0)[0], 1102);  // frame 255: 1102.5 truncated
  EXPECT_EQ(sample.OverviewMinima(0)[1], 1113);
  EXPECT_EQ(sample.OverviewMaxima(0)[1], 1564);

  FillSample(sample, 256, 1, {-32768.0f, 32768.0f});
  // 256 frames fill one block exactly and still get a second entry, as 300 frames do: the size
  // fits frames / 256 + 1.
  ASSERT_EQ(sample.OverviewMaxima(0).Size(), 2);
  // 32768 does not fit a 16 bit integer and is held at 32767 instead of wrapping to the negative
  // end.
  EXPECT_EQ(sample.OverviewMaxima(0)[0], 32767);
  EXPECT_EQ(sample.OverviewMinima(0)[0], -32768);
  EXPECT_EQ(sample.OverviewMaxima(0)[1], 0);  // covers no frame
  int16_t fullLow = 0;
  int16_t fullHigh = 0;
  sample.ReadDisplayPeaks(fullLow, fullHigh, 0, 0, 10);  // from the data
  EXPECT_EQ(fullLow, -32768);
  EXPECT_EQ(fullHigh, 32767);

  // Long stretches read the overview, short ones the data.
  FillSample(sample, 2048, 1, {0.0f});
  // Written straight into the buffer, which tells the overview nothing.
  sample.Buffer()->LeftData()[1000] = 900.7f;
  sample.Buffer()->LeftData()[1800] = -300.2f;
  int16_t low = 0;
  int16_t high = 0;
  sample.ReadDisplayPeaks(low, high, 0, 0, 2048);
  EXPECT_EQ(high, 0);  // the overview was not told yet
  // 801 frames from 1000 reach through frame 1800, so both changed values are just covered.
  sample.UpdateOverviewRange(1000, 801);
  sample.ReadDisplayPeaks(low, high, 0, 0, 2048);
  EXPECT_EQ(low, -300);
  EXPECT_EQ(high, 900);
  sample.ReadDisplayPeaks(low, high, 0, 990, 20);
  // Frames 990 to 1009 hold the 900.7 but not the negative value, which a look at the whole blocks
  // of the overview could not separate in general.
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 900);
  // A start behind the last frame is allowed and reads as silence.
  sample.ReadDisplayPeaks(low, high, 0, 5000, 20);
  EXPECT_EQ(high, 0);
}

// One extreme value in silence, at every place a block's scan treats apart;
// NaNs give the answers they always gave.
TEST_F(SampleDataTest, OverviewFindsAnExtremeAnywhereInItsBlock) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct TCase {
    int frame;
    float value;
    int16_t low, high;  // of the frame's block
  };
  // Fractions are cut towards zero and infinities held at the 16 bit limits. The answer for a NaN
  // depends on its place: at frame 0 it makes the minimum -32768, at frame 524 the maximum -32768,
  // and at 100 or 101 it goes unnoticed.
  const TCase cases[] = {
      {0, 700.5f, 0, 700},       {3, -700.5f, -700, 0},      {4, 12.0f, 0, 12},        {7, -12.0f, -12, 0},
      {8, 9.9f, 0, 9},           {255, -255.0f, -255, 0},    {256 + 250, 3.5f, 0, 3},  {512, 100.0f, 0, 100},
      {512 + 7, -8.0f, -8, 0},   {512 + 8, 55.0f, 0, 55},    {512 + 12, -1.5f, -1, 0}, {60, inf, 0, 32767},
      {61, -inf, -32768, 0},     {90, -0.0f, 0, 0},          {0, nan, -32768, 0},      {100, nan, 0, 0},
      {101, nan, 0, 0},          {512 + 12, nan, 0, -32768},
  };
  TSample& sample = AddSample();
  for (const TCase& c : cases) {
    // 525 frames make two full blocks and a last one of 13. Filling anew also removes the extreme
    // of the case before.
    FillSample(sample, 512 + 13, 1, {0.0f});
    sample.Buffer()->LeftData()[c.frame] = c.value;
    sample.UpdateOverviewRange(0, sample.FrameCount());
    // Frame 506 belongs to block 1, and frame 524, the last one, to block 2.
    const int block = c.frame / 256;
    EXPECT_EQ(sample.OverviewMinima(0)[block], c.low) << c.frame << ": " << c.value;
    EXPECT_EQ(sample.OverviewMaxima(0)[block], c.high) << c.frame << ": " << c.value;
  }
}

// ---- zero crossings

TEST_F(SampleDataTest, SnapToZeroCrossing) {
  TSample& sample = AddSample();
  const int p = 50;
  std::vector<float> values(100, 1.0f);
  struct TCase {
    const char* what;
    std::vector<std::pair<int, float>> changes;  // frame, value
    int direction;
    int result;
  };
  // In the tie frames 47 to 52 are negative, so the sign changes at 47 and 53, both 3 away, and
  // the later one wins. An exact zero behind gives the frame after it: 45 leads to 46. Direction 2
  // ignores crossings behind the position, direction 1 those ahead, and without a crossing in
  // reach the position stays.
  const TCase cases[] = {
      {"both ways, a tie", {{p - 3, -1.0f}, {p - 2, -1.0f}, {p - 1, -1.0f}, {p, -1.0f}, {p + 1, -1.0f}, {p + 2, -1.0f}},
       0, p + 3},
      {"exact zero behind", {{p - 5, 0.0f}}, 0, p - 4},
      {"forward only", {{p - 5, 0.0f}}, 2, p},
      {"other direction", {{p + 1, -1.0f}}, 1, p},
      {"nearer behind", {{p - 1, 0.0f}, {p + 5, 0.0f}}, 0, p},
      {"nothing near", {}, 0, p},
  };
  for (const TCase& c : cases) {
    std::vector<float> data = values;
    for (const auto& [frame, value] : c.changes) data[frame] = value;
    FillSample(sample, 100, 1, data);
    EXPECT_EQ(sample.SnapToZeroCrossing(p, 10, c.direction), c.result) << c.what;
  }
}

// ---- buffers and their users

TEST_F(SampleDataTest, ABufferReleasedLastInTheAudioRoleIsFreedInTheGuiRole) {
  TSample& sample = AddSample();
  FillSample(sample, 1000, 2, {1.0f});
  TPtr<TSample::TBuffer> pPlayerCopy = sample.Buffer();
  const void* pBuffer = pPlayerCopy.Get();
  // Replaces the sample's own buffer, which leaves the player's copy as the last reference.
  FillSample(sample, 10, 1, {1.0f});
  TGuiDeletionRecorder recorder;
  VelmoraTest::RunInRole(kThreadRoleAudio, [&] { pPlayerCopy.Reset(); });
  // The recorder's list holds the address exactly once, so the release was posted and not carried
  // out in the audio role.
  EXPECT_EQ(TGuiDeletionRecorder::sPosted, std::vector<const void*>{pBuffer});
  // Runs the posted deletion while the recorder is still in place, so it can't reach into the next
  // part of the test.
  VelmoraTest::ProcessCommands();
  // Released in the GUI role, a buffer dies at once.
  TGuiDeletionRecorder::sPosted.clear();
  // Called from the test's own role, this drops the sample's buffer without a detour, so nothing
  // new may be recorded.
  sample.CreateSampleData(0, 1, 16, 44100);
  EXPECT_TRUE(TGuiDeletionRecorder::sPosted.empty());
}

TEST_F(SampleDataTest, BufferEventsCarryTheirBufferAndRange) {
  struct TListener : public TGuiObject {
    void Buffer(TObservable* sender, TNotificationKind kind) {
      auto* pEvent = dynamic_cast<TSampleBufferChangedObservable*>(sender);
      // Observers are told at more than one stage of a change; counting the one after it gives a
      // single entry for each event. The cast also tells whether the sender is the kind that
      // carries a buffer.
      if (kind == kNotifyAfterChange && pEvent) mBuffers.push_back(pEvent->Buffer());
    }
    void Overview(TObservable* sender, TNotificationKind kind) {
      auto* pEvent = dynamic_cast<TOverviewBufferChangedObservable*>(sender);
      if (kind == kNotifyAfterChange && pEvent) mRanges.push_back(pEvent->Frames());
    }
    std::vector<TPtr<TSample::TBuffer>> mBuffers;
    std::vector<TRange<int>> mRanges;
  };
  TPtr<TListener> pListener(new TListener());
  TSample& sample = AddSample();
  sample.BufferChangedObservable().AddObserver(pListener.Get(), &TListener::Buffer);
  sample.OverviewBufferChangedObservable().AddObserver(pListener.Get(), &TListener::Overview);
  FillSample(sample, 600, 1, {1.0f});
  ASSERT_EQ(pListener->mBuffers.size(), 1u);
  EXPECT_EQ(pListener->mBuffers[0], sample.Buffer());
  sample.UpdateOverviewRange(300, 10);
  ASSERT_EQ(pListener->mRanges.size(), 2u);
  // The full update ends at the last frame, 599. Frames 300 to 309 lie in the second block, and
  // the event widens them to that block, 256 to 512.
  EXPECT_EQ(pListener->mRanges[0], (TRange<int>{0, 599}));
  EXPECT_EQ(pListener->mRanges[1], (TRange<int>{256, 512}));
  // The sample lives on after the local listener, so the listener has to sign off before it goes.
  sample.BufferChangedObservable().RemoveObserver(pListener.Get(), &TListener::Buffer);
  sample.OverviewBufferChangedObservable().RemoveObserver(pListener.Get(), &TListener::Overview);
}

TEST_F(SampleDataTest, ClearingDataStopsTheFileHandlersPendingLoad) {
  TSample& sample = AddSample();
  FillSample(sample, 10, 1, {1.0f});
  // Both flags are set so that the counts show which of the two loads is stopped. An ordinary
  // instrument stops the sample load, the prehear instrument below stops the prehearing one.
  mHandler.mLoadingSample = true;
  mHandler.mPrehearingSample = true;
  sample.ClearSampleData();
  EXPECT_EQ(mHandler.mAborts, 1);
  EXPECT_EQ(mHandler.mPrehearAborts, 0);
  EXPECT_FALSE(sample.HasSampleData());
  EXPECT_EQ(Utf8(sample.mSelectedPresetLibrary), "User Library");

  mInstrument.SetInstrumentIndex(TSongInstrument::kPrehearInstrument);
  // There is no data left to clear by now, yet the pending load still has to be stopped.
  sample.ClearSampleData();
  EXPECT_EQ(mHandler.mAborts, 1);
  EXPECT_EQ(mHandler.mPrehearAborts, 1);
}

}  // namespace velmora
