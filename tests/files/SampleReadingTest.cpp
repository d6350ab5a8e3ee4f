/*
 * Tests the real reading of sample files, from the decoded frames to the messages shown, the
 * pauses made and the playback started. Test files come from sox, flac and zip or are built byte
 * by byte, and sox's own decoding serves as the expected result. A load goes through the handler,
 * directly or in a thread, and the tests then look at the sample, the recorded messages and the
 * counters. For timing, the handler's clock moves only by the pauses of the loading thread, so
 * their lengths can be checked to the millisecond. Playback triggers wait until a test takes the
 * Audio role.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "document/undo/ActionRecord.h"
#include "document/undo/UndoChain.h"
#include "files/FileHandlerTestSupport.h"
#include "files/FileKinds.h"
#include "files/audio/AudioFile.h"
#include "files/audio/WaveFile.h"
#include "foundation/files/File.h"
#include "foundation/formats/zip/ZipTestTools.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/VelmoraInstrument.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"
#include "support/ThrownText.h"

namespace velmora {

using VelmoraTest::Text;
using VelmoraTest::Utf8;
using ZipTest::RunTool;

namespace {

std::vector<float> ReadFloats(const std::string& path) {
  const std::vector<uint8_t> bytes = VelmoraTest::ReadFileBytes(path);
  // The division rounds down, so up to three stray bytes at the end are left out. The copy takes
  // the bytes in the machine's own order, which is how sox writes raw data by default.
  std::vector<float> values(bytes.size() / 4);
  std::memcpy(values.data(), bytes.data(), values.size() * 4);
  return values;
}

// Writes the lowest byte first and drops what doesn't fit the width. For example 88200, which is
// 0x15888, becomes 88 58 01 00 with a width of 4.
void AppendLittleEndian(std::vector<uint8_t>& bytes, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) {
    bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
}

// A 16-bit mono PCM file of `frames` zero frames with any header rate.
std::vector<uint8_t> PcmWave(uint32_t rate, uint32_t byteRate, uint32_t frames) {
  std::vector<uint8_t> bytes = {'R', 'I', 'F', 'F'};
  // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for
  // the data chunk's head make 36. With 20 frames that gives 76, in a file of 84 bytes.
  AppendLittleEndian(bytes, 36 + frames * 2, 4);
  for (char c : std::string("WAVEfmt ")) bytes.push_back(static_cast<uint8_t>(c));
  AppendLittleEndian(bytes, 16, 4);
  // Format 1 is plain PCM, followed by one channel. Further down come 2 bytes per frame and 16
  // bits per value.
  AppendLittleEndian(bytes, 1, 2);
  AppendLittleEndian(bytes, 1, 2);
  AppendLittleEndian(bytes, rate, 4);
  AppendLittleEndian(bytes, byteRate, 4);
  AppendLittleEndian(bytes, 2, 2);
  AppendLittleEndian(bytes, 16, 2);
  for (char c : std::string("data")) bytes.push_back(static_cast<uint8_t>(c));
  AppendLittleEndian(bytes, frames * 2, 4);
  bytes.resize(bytes.size() + frames * 2, 0);
  return bytes;
}

// Pauses that move a clock instead of sleeping; the loading thread's are
// written down.
struct TRecordedTime {
  std::atomic<uint64_t> mNow{0};
  // Has no lock: the loading thread writes it, and a test reads or clears it only while no load is
  // running.
  std::vector<int> mPauses;
  // Taken when the object is created, so it has to be created in the test's own thread. RecordTime
  // tells an abort's wait from a loading pause by this id.
  std::thread::id mCaller = std::this_thread::get_id();
  // Called in the loading thread at each of its pauses.
  std::function<void(int count)> mOnPause;
};

}  // namespace

class SampleReadingTest : public FileHandlerTest {
 protected:
  SampleReadingTest() {
    auto* instrument = static_cast<TVelmoraInstrument*>(mpSong->Instrument(0));
    TInstrumentSampleGenerator& generator = instrument->SampleGenerator();
    mpSample = generator.InsertSample(generator.SampleCount(), false, false, 0);
    mpSample->Name().SetValue(TString(u"Kick"));
    mPlayer.mSampleRate = 48000;
    // Triggers an earlier test left for the Audio role play nothing here.
    RunAudioCommands();
    // The player is set only after the old commands were run, so leftovers can't raise its preview
    // count.
    SetFileHandlerPlayer(&mPlayer);
  }
  ~SampleReadingTest() override {
    // The player is a member and ends with the fixture, so the handler lets go of it first.
    // Triggers this test left behind are then run without it.
    SetFileHandlerPlayer(nullptr);
    RunAudioCommands();
  }

  std::string Path(const std::string& name) const { return mFolder + "/" + name; }
  TDirectory Folder() const { return TDirectory(Text(mFolder)); }

  // sox's signal of `seconds` (a sine per channel) in the given encoding.
  std::string MakeSox(const std::string& name, int channels, const std::vector<std::string>& encoding,
                      const std::string& seconds = "0.1", int rate = 44100) {
    // With -n sox has no input and makes the signal itself. The rate, channels and encoding stand
    // before the output name and so apply to that file. Five sines are listed because synth takes
    // one per channel and the largest file made here has five channels.
    std::vector<std::string> argv = {"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels)};
    argv.insert(argv.end(), encoding.begin(), encoding.end());
    argv.insert(argv.end(), {Path(name), "synth", seconds, "sine", "440", "sine", "1230", "sine", "300", "sine",
                             "500", "sine", "700", "vol", "0.8"});
    // A non-fatal check, as the fatal kind can't be used in a function that returns a value.
    EXPECT_EQ(RunTool(argv), 0) << name;
    return Path(name);
  }

  // What sox decodes, in the engine's scale, interleaved.
  std::vector<float> SoxDecode(const std::string& path) {
    // The raw file is left next to the source. A test that packs the whole folder has to remove it
    // first.
    const std::string raw = path + ".f32";
    EXPECT_EQ(RunTool({"sox", path, "-t", "raw", "-e", "floating-point", "-b", "32", raw}), 0);
    std::vector<float> values = ReadFloats(raw);
    // sox writes full scale as 1.0, while the engine holds samples in the range of 16-bit values:
    // 0.5 becomes 16384.
    for (float& value : values) value *= 32768.0f;
    return values;
  }

  // The fatal checks leave only this helper, not the test that called it. They guard the loop
  // against a missing buffer and against reading past the end of the expected values.
  void ExpectSampleHolds(const TSample& sample, const std::vector<float>& interleaved, int channels) {
    ASSERT_TRUE(sample.HasSampleData());
    ASSERT_EQ(sample.Buffer()->ChannelCount(), channels);
    ASSERT_EQ(size_t(sample.FrameCount()) * channels, interleaved.size());
    // Differences are counted and reported once, since a wrong decoder would otherwise print a
    // failure for thousands of frames.
    int wrong = 0;
    for (int frame = 0; frame < sample.FrameCount(); ++frame) {
      for (int channel = 0; channel < channels; ++channel) {
        // The expected values lie frame by frame, the buffer's channel by channel. Frame 3 of
        // channel 1 in a stereo file is value 3 * 2 + 1 = 7.
        const float expected = interleaved[size_t(frame) * channels + channel];
        if (std::fabs(sample.Buffer()->ChannelData(channel)[frame] - expected) > 0.01f) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  void RecordTime(TRecordedTime& time) {
    // Both lambdas refer to the caller's object, which must outlive the loads that use them.
    Handler().SetWaitClock([&time] { return time.mNow.load(); },
                           [&time](int milliseconds) {
                             // An abort's wait: the time stands still, so a loading
                             // thread kept off the processor is never given up on.
                             if (std::this_thread::get_id() == time.mCaller) {
                               std::this_thread::yield();
                               return;
                             }
                             time.mPauses.push_back(milliseconds);
                             // Time passes only through the pauses themselves. Reading and
                             // decoding seem to take none, so the next pause depends on frame
                             // counts and not on the speed of the machine.
                             time.mNow.fetch_add(uint64_t(std::max(milliseconds, 0)));
                             if (time.mOnPause) time.mOnPause(int(time.mPauses.size()));
                           });
  }

  // Runs what was posted to the Audio role: the prehear triggers.
  void RunAudioCommands() {
    // Taking the role makes the posted commands run in the test's thread. Tests call this after a
    // load has ended, so the preview count changes only at that moment.
    TScopedThreadRole audio(kThreadRoleAudio);
    TThreadCommunicator::Instance()->ProcessCommands();
  }

  static std::vector<std::string> Without(const std::vector<std::string>& messages, const std::string& prefix) {
    std::vector<std::string> rest;
    for (const std::string& message : messages) {
      if (message.find(prefix) == std::string::npos) rest.push_back(message);
    }
    return rest;
  }

  TTestPlayer mPlayer;
  TSample* mpSample = nullptr;
};

// Goes through sample widths, channel counts and file formats, each by a direct and a threaded
// load. The lossy ogg file can be compared as well, because the expected values are decoded from
// the same encoded file and not taken from the signal before encoding.
TEST_F(SampleReadingTest, AudioFilesLoadToWhatSoxDecodesDirectAndThreaded) {
  struct TCase {
    const char* mName;
    int mChannels;
    std::vector<std::string> mEncoding;
    const char* mSuccess;
  };
  const TCase cases[] = {
      {"u8.wav", 1, {"-b", "8", "-e", "unsigned-integer"}, "8Bit - Mono Sample was successfully loaded."},
      {"s16.wav", 2, {"-b", "16"}, "16Bit - Stereo Sample was successfully loaded."},
      {"s24.wav", 1, {"-b", "24"}, "24Bit - Mono Sample was successfully loaded."},
      {"s32.wav", 2, {"-b", "32", "-e", "signed-integer"}, "32Bit - Stereo Sample was successfully loaded."},
      {"f32.wav", 2, {"-b", "32", "-e", "floating-point"}, "32Bit - Stereo Sample was successfully loaded."},
      {"s16.flac", 1, {"-b", "16"}, "16Bit - Mono Sample was successfully loaded."},
      {"s24.flac", 2, {"-b", "24"}, "24Bit - Stereo Sample was successfully loaded."},
      {"s16.aif", 2, {"-b", "16"}, "16Bit - Stereo Sample was successfully loaded."},
      {"s24.aiff", 1, {"-b", "24"}, "24Bit - Mono Sample was successfully loaded."},
      {"f32.aif",
       1,
       {"-t", "aifc", "-e", "floating-point", "-b", "32"},
       "32Bit - Mono Sample was successfully loaded."},
      {"voice.ogg", 2, {}, "16Bit - Stereo Sample was successfully loaded."},
  };
  for (const TCase& entry : cases) {
    SCOPED_TRACE(entry.mName);
    const std::vector<float> expected = SoxDecode(MakeSox(entry.mName, entry.mChannels, entry.mEncoding));
    for (bool threaded : {false, true}) {
      SCOPED_TRACE(threaded ? "threaded" : "direct");
      // Without clearing, a threaded load that read nothing would pass with the frames of the
      // direct one.
      mpSample->ClearSampleData();
      VelmoraTest::TMessageRecorder messages;
      ASSERT_TRUE(Handler().QueueSampleLoad(Folder(), Text(entry.mName), *mpSample, threaded));
      // Returns at once after a direct load. After a threaded one, neither the sample nor the
      // messages may be looked at before this point.
      WaitFor([&] { return !Handler().IsLoadingSample(); });
      ExpectSampleHolds(*mpSample, expected, entry.mChannels);
      ASSERT_FALSE(messages.mMessages.empty());
      EXPECT_EQ(messages.mMessages.back(), std::string("0: ") + entry.mSuccess);
      EXPECT_EQ(Handler().Counters()->mLoadStarted.load(), 1);
    }
  }
  // Encoded by the flac program itself.
  MakeSox("source.wav", 2, {"-b", "24"});
  ASSERT_EQ(RunTool({"flac", "-s", "-f", "-o", Path("byflac.flac"), Path("source.wav")}), 0);
  const std::vector<float> expected = SoxDecode(Path("byflac.flac"));
  ASSERT_TRUE(Handler().QueueSampleLoad(Folder(), Text("byflac.flac"), *mpSample, true));
  WaitFor([&] { return !Handler().IsLoadingSample(); });
  ExpectSampleHolds(*mpSample, expected, 2);
}

TEST_F(SampleReadingTest, LoadFillsTheSelectedSampleAsOneStep) {
  const std::vector<float> expected = SoxDecode(MakeSox("Snare.wav", 2, {"-b", "16"}));
  auto& generator = static_cast<TVelmoraInstrument*>(mpSong->Instrument(0))->SampleGenerator();
  // Load is given no target sample, so the frames go to the selected one.
  generator.SetSelectedSampleIndex(mpSample->SampleIndex());
  // Inserting and naming the sample in the fixture may have left steps of their own. From an empty
  // history, a count of 1 belongs to the load alone.
  mpSong->ClearUndoHistory();
  {
    // The scope has to close before the steps are counted. Frames, name and loop then form one
    // step that carries the file's name.
    TUndoManeuverScope gesture(mpSong.Get());
    ASSERT_TRUE(Handler().Load(Folder(), Text("Snare.wav"), kFileKindSample, {.mTrackChain = true}));
  }
  ExpectSampleHolds(*mpSample, expected, 2);
  EXPECT_EQ(Utf8(mpSample->Name()), "Snare");
  EXPECT_EQ(mpSong->UndoChain()->Count(), 1);
  ASSERT_TRUE(mpSong->CanUndo());
  EXPECT_EQ(Utf8(mpSong->UndoChain()->UndoName()), "Load Sample 'Snare.wav'");
}

TEST_F(SampleReadingTest, LoopsAndBeatSyncFollowTheImportOptions) {
  // A file with a forward loop over frames 100..199, written by our writer.
  TPtr<TAudioFile> file(new TWaveFile());
  file->SetLoop(TAudioFile::kLoopForward, 100, 199);
  file->OpenForWriting(Text(Path("loop.wav")), 44100, kInt16, 1);
  std::vector<float> frames(88200, 1000.0f);
  float* channel = frames.data();
  TAudioChannels sources(1);
  sources[0] = channel;
  file->Stream()->WriteFramesConverted(sources, int(frames.size()), false);
  file->Close();

  // 7 is a mark that the guess for this file doesn't give. The file's 88200 frames at 44100 Hz
  // last 2 seconds, for which 16 lines are expected.
  mpSample->BeatSyncLines().SetValue(7);
  ASSERT_TRUE(Handler().LoadSampleFile(Folder(), Text("loop.wav"), *mpSample));
  EXPECT_EQ(int(mpSample->LoopMode().EnumValue()), int(TAudioTypes::TLoopMode::kForward));
  EXPECT_EQ(mpSample->LoopStart().Value(), 100u);
  // The file names the last frame inside the loop, the sample the first one behind it, so 199
  // becomes 200.
  EXPECT_EQ(mpSample->LoopEnd().Value(), 200u);
  EXPECT_EQ(mpSample->BeatSyncLines().Value(), 16);

  Handler().WavImportPrefs().mImportLoops.SetValue(false);
  Handler().WavImportPrefs().mAutoGuessBeatSync.SetValue(false);
  // The first load wrote 16 here, so the mark is set again. With both options off it must survive,
  // and the loop falls back to the whole sample, from 0 to 88200.
  mpSample->BeatSyncLines().SetValue(7);
  ASSERT_TRUE(Handler().LoadSampleFile(Folder(), Text("loop.wav"), *mpSample));
  EXPECT_EQ(int(mpSample->LoopMode().EnumValue()), int(TAudioTypes::TLoopMode::kOff));
  EXPECT_EQ(mpSample->LoopStart().Value(), 0u);
  EXPECT_EQ(mpSample->LoopEnd().Value(), 88200u);
  EXPECT_EQ(mpSample->BeatSyncLines().Value(), 7);
}

TEST_F(SampleReadingTest, SamplesInsideDocumentArchivesLoadFromAFolderOfTheirOwn) {
  const std::string content = mFolder + "/content";
  ASSERT_EQ(RunTool({"mkdir", "-p", content + "/SampleData"}), 0);
  const std::vector<float> expected = SoxDecode(MakeSox("content/SampleData/Sample00 (Kick).flac", 1, {"-b", "16"}));
  // The comparison file made by SoxDecode would otherwise be packed into the archive too.
  ASSERT_EQ(RunTool({"rm", Path("content/SampleData/Sample00 (Kick).flac.f32")}), 0);
  // zip runs inside the content folder so that the entry names begin with SampleData/, which is
  // the part that follows the archive's name in the path loaded below.
  ASSERT_EQ(RunTool({"zip", "-q", "-r", Path("Demo.xvmi"), "SampleData"}, content), 0);
  const auto tempEntries = [] {
    std::string listing;
    RunTool({"ls", "-A", ZipTest::FromPath(TDirectory::Temp().Path())}, "", &listing);
    return listing;
  };
  // The listing is taken before the first load and compared after a good and after a failed one.
  // An extracted file or folder left behind would show up in it.
  const std::string before = tempEntries();

  VelmoraTest::TMessageRecorder messages;
  ASSERT_TRUE(Handler().LoadSampleFile(Folder(), Text("Demo.xvmi/SampleData/Sample00 (Kick).flac"), *mpSample));
  ExpectSampleHolds(*mpSample, expected, 1);
  EXPECT_EQ(messages.mMessages.front(), "0: Extracting the sample file from the zip archive...");
  EXPECT_EQ(tempEntries(), before);

  // Missing entries and broken data name the archive, never the temporary folder.
  EXPECT_FALSE(Handler().LoadSampleFile(Folder(), Text("Demo.xvmi/SampleData/Gone.flac"), *mpSample));
  EXPECT_EQ(messages.mMessages.back(),
            "2: The sample 'SampleData/Gone.flac' in '" + ZipTest::FromPath(Folder().Path()) +
                "Demo.xvmi' does no longer exist!");
  // Six bytes are enough to be found and extracted, but end inside the RIFF header. The failure
  // thus comes from the reader, which was given a temporary path that must not appear in the
  // message.
  VelmoraTest::WriteFileBytes(content + "/SampleData/Broken.wav", {'R', 'I', 'F', 'F', 1, 2});
  ASSERT_EQ(RunTool({"zip", "-q", "-r", Path("Demo.xvmi"), "SampleData"}, content), 0);
  EXPECT_FALSE(Handler().LoadSampleFile(Folder(), Text("Demo.xvmi/SampleData/Broken.wav"), *mpSample));
  EXPECT_EQ(messages.mMessages.back().find(ZipTest::FromPath(TDirectory::Temp().Path())), std::string::npos)
      << messages.mMessages.back();
  EXPECT_EQ(tempEntries(), before);
}

TEST_F(SampleReadingTest, BadAudioFilesAreRefusedWithTheirTexts) {
  // The WAV reader refuses more than two channels and empty data with the
  // sample reader's texts (FLAC takes the first two channels).
  MakeSox("five.wav", 5, {"-b", "16"});
  MakeSox("double.wav", 1, {"-b", "64", "-e", "floating-point"});
  VelmoraTest::WriteFileBytes(Path("empty.wav"), PcmWave(44100, 88200, 0));
  const std::string whole = MakeSox("whole.flac", 2, {"-b", "16"}, "1");
  std::vector<uint8_t> bytes = VelmoraTest::ReadFileBytes(whole);
  // Half of the file keeps the header and many whole blocks, so reading starts normally and fails
  // in the middle.
  bytes.resize(bytes.size() / 2);
  VelmoraTest::WriteFileBytes(Path("cut.flac"), bytes);
  struct TCase {
    const char* mName;
    const char* mText;
  };
  // The WAV reader's own refusals.
  for (const auto& [name, text] : {std::pair{"five.wav", "Sorry, maximum supported sample channel count is 2!"},
                                   {"empty.wav", "The given audio file is empty."}}) {
    TPtr<TAudioFile> wav(new TWaveFile());
    EXPECT_EQ(VelmoraTest::ThrownText([&] { wav->OpenForReading(Text(Path(name))); }), text);
  }
  // Through the factory FFmpeg tries them next, and its text is reported.
  const auto ffmpeg = [](const std::string& inner) {
    return "FFmpeg Audio: no decoder can handle the given audio file, or decoding failed (Internal Error: '" + inner +
           "').";
  };
  // Both strings are named variables because the cases keep only pointers into them.
  const std::string fiveText = ffmpeg("Sorry, maximum supported sample channel count is 2!");
  const std::string emptyText = ffmpeg("Could not start the graph");
  // The cut file has to stay last. It is the only one here that leaves frames in the sample, and
  // they are checked after the loop.
  const TCase cases[] = {
      {"five.wav", fiveText.c_str()},
      {"double.wav", "Sorry, only 8, 16, 24 and 32 bit samples are supported!"},
      {"empty.wav", emptyText.c_str()},
      {"cut.flac", "Unexpected end of file!"},
  };
  for (const TCase& entry : cases) {
    SCOPED_TRACE(entry.mName);
    // A mark that shows whether a refused file changed the sample. It isn't checked for the cut
    // file, whose reading had already begun.
    mpSample->LoopStart().SetValue(3u);
    VelmoraTest::TMessageRecorder messages;
    EXPECT_FALSE(Handler().LoadSampleFile(Folder(), Text(entry.mName), *mpSample));
    ASSERT_FALSE(messages.mMessages.empty());
    EXPECT_EQ(messages.mMessages.back(), std::string("2: ") + entry.mText);
    if (std::string(entry.mName) != "cut.flac") {
      EXPECT_EQ(mpSample->LoopStart().Value(), 3u);
    }
  }
  // The frames read before the cut are kept.
  ASSERT_TRUE(mpSample->HasSampleData());
  EXPECT_NE(mpSample->Buffer()->ChannelData(0)[100], 0.0f);

  // Prehearing shows the same failure as information.
  VelmoraTest::TMessageRecorder messages;
  TRecordedTime time;
  RecordTime(time);
  // True only means that the thread was started. The failure arrives later as a message, marked
  // with 0 where the load above gave 2.
  ASSERT_TRUE(Handler().PrehearSampleFile(Folder(), Text("double.wav")));
  WaitFor([&] { return !Handler().IsPrehearingSample(); });
  EXPECT_EQ(messages.mMessages.back(), "0: Sorry, only 8, 16, 24 and 32 bit samples are supported!");
}

TEST_F(SampleReadingTest, RawValuesConvertAsTheirFormatSays) {
  struct TCase {
    TRawSampleImportPrefs::TBits mBits;
    bool mBigEndian;
    std::vector<uint8_t> mBytes;
    std::vector<float> mValues;
  };
  const auto floatBytes = [](std::vector<float> values) {
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
  };
  // Values are brought to the 16-bit range. Signed 8-bit values are multiplied by 256, so 0x7f is
  // 127 * 256 = 32512, and unsigned ones lose 128 first. The big-endian pair 01 02 is 258. 32-bit
  // integers are divided by 65536, so 0x00010000 becomes 1. The largest unsigned one would round
  // to 32768 and is held at 32767. Floats are taken as they are, except that 40000 is limited to
  // 32767 and NaN and infinity become 0.
  const TCase cases[] = {
      {TRawSampleImportPrefs::k8BitSigned, false, {0xff, 0x7f, 0x80}, {-256.0f, 32512.0f, -32768.0f}},
      {TRawSampleImportPrefs::k8BitUnsigned, false, {128, 0, 255}, {0.0f, -32768.0f, 32512.0f}},
      {TRawSampleImportPrefs::k16BitSigned, false, {0x00, 0x80, 0xff, 0x7f}, {-32768.0f, 32767.0f}},
      {TRawSampleImportPrefs::k16BitSigned, true, {0x01, 0x02}, {258.0f}},
      {TRawSampleImportPrefs::k16BitUnsigned, false, {0, 0, 0x00, 0x80, 0xff, 0xff}, {-32768.0f, 0.0f, 32767.0f}},
      {TRawSampleImportPrefs::k32BitSignedInt, false, {0, 0, 0, 0x80, 0, 0, 1, 0}, {-32768.0f, 1.0f}},
      {TRawSampleImportPrefs::k32BitUnsignedInt, false, {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}, {-32768.0f, 32767.0f}},
      {TRawSampleImportPrefs::k32BitFloat,
       false,
       floatBytes({40000.0f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(), 5.5f}),
       {32767.0f, 0.0f, 0.0f, 5.5f}},
  };
  for (const TCase& entry : cases) {
    SCOPED_TRACE(int(entry.mBits));
    SCOPED_TRACE(entry.mBigEndian);
    // Three header bytes skipped.
    std::vector<uint8_t> bytes = {9, 9, 9};
    bytes.insert(bytes.end(), entry.mBytes.begin(), entry.mBytes.end());
    VelmoraTest::WriteFileBytes(Path("data.raw"), bytes);
    TRawSampleImportPrefs& prefs = Handler().RawSampleImportPrefs();
    prefs.mBits.SetValue(entry.mBits);
    prefs.mBigEndian.SetValue(entry.mBigEndian);
    prefs.mSkipHeaderBytes.SetValue(3);
    // The setting is an index into the list of rates, not a rate: entry 8 is 33075 Hz.
    prefs.mSamplerate.SetValue(TRawSampleImportPrefs::TRate(8));
    VelmoraTest::TMessageRecorder messages;
    ASSERT_TRUE(Handler().LoadRawSampleFile(Folder(), Text("data.raw"), *mpSample));
    ASSERT_EQ(mpSample->FrameCount(), int(entry.mValues.size()));
    for (size_t i = 0; i < entry.mValues.size(); ++i) {
      EXPECT_EQ(mpSample->Buffer()->ChannelData(0)[i], entry.mValues[i]) << i;
    }
    EXPECT_EQ(mpSample->Buffer()->SampleRate(), 33075);
    EXPECT_EQ(mpSample->LoopEnd().Value(), unsigned(entry.mValues.size()));
    EXPECT_EQ(messages.mMessages.back(), "0: The sample was successfully loaded.");
  }
  // Index 12 is the last one, with 96000 Hz. Indices outside the list, such as 13 and -1, give the
  // first rate instead of reading past the ends.
  EXPECT_EQ(TFileHandler::RawSampleRate(0), 8000);
  EXPECT_EQ(TFileHandler::RawSampleRate(12), 96000);
  EXPECT_EQ(TFileHandler::RawSampleRate(13), 8000);
  EXPECT_EQ(TFileHandler::RawSampleRate(-1), 8000);
}

TEST_F(SampleReadingTest, RawDataProgressAndBadInput) {
  // 131072 bytes at 2 bytes per frame make 65536 frames, and the progress goes up by half the file
  // at a time.
  VelmoraTest::WriteFileBytes(Path("long.raw"), std::vector<uint8_t>(65536 * 2, 0));
  mpSample->Name().SetValue(TString());
  {
    VelmoraTest::TMessageRecorder messages;
    ASSERT_TRUE(Handler().LoadRawSampleFile(Folder(), Text("long.raw"), *mpSample));
    EXPECT_EQ(messages.mMessages, (std::vector<std::string>{"0: Loading sample (50%) - Hit 'Escape' to cancel...",
                                                           "0: Loading sample (100%) - Hit 'Escape' to cancel...",
                                                           "0: The sample was successfully loaded."}));
  }
  VelmoraTest::WriteFileBytes(Path("small.raw"), std::vector<uint8_t>(100, 1));
  // Skipping 100 bytes of a file of 100 leaves nothing to read.
  Handler().RawSampleImportPrefs().mSkipHeaderBytes.SetValue(100);
  VelmoraTest::TMessageRecorder messages;
  EXPECT_FALSE(Handler().LoadRawSampleFile(Folder(), Text("small.raw"), *mpSample));
  EXPECT_FALSE(Handler().LoadRawSampleFile(Folder(), Text("missing.raw"), *mpSample));
  EXPECT_EQ(messages.mMessages,
            (std::vector<std::string>{"2: Nothing to read (sample is too small). Loading aborted.",
                                      "2: The file is not accessible!"}));
  // Both failures came before the sample was touched, so the frames of the first load are still
  // there.
  EXPECT_EQ(mpSample->FrameCount(), 65536);
}

TEST_F(SampleReadingTest, RawFramesCountBeyondThirtyTwoBits) {
  // A sparse file of more frames than a sample holds: refused before any
  // memory is asked for.
  ASSERT_EQ(RunTool({"truncate", "-s", "5G", Path("huge.raw")}), 0);
  VelmoraTest::TMessageRecorder messages;
  EXPECT_FALSE(Handler().LoadRawSampleFile(Folder(), Text("huge.raw"), *mpSample));
  EXPECT_EQ(messages.mMessages, std::vector<std::string>{"2: " + Utf8(TOutOfMemoryException().Message())});
  ASSERT_EQ(RunTool({"rm", Path("huge.raw")}), 0);
}

TEST_F(SampleReadingTest, PacingOfThreadedLoads) {
  struct TCase {
    uint64_t mElapsed;
    int32_t mProcessors;
    int mPause;
  };
  // The rows agree with twice the elapsed time divided by the processors, held between 1 and 80:
  // 10 * 2 / 4 is 5, 400 * 2 / 2 is limited to 80, and 6 * 2 / 16 is raised to 1. Zero processors
  // count as one, so 5 ms give 10. At 4 ms there is no pause yet.
  const TCase cases[] = {{0, 4, 0}, {4, 1, 0}, {10, 4, 5}, {400, 2, 80}, {6, 16, 1}, {5, 0, 10}};
  for (const TCase& entry : cases) {
    EXPECT_EQ(TFileHandler::SampleLoadPauseMs(entry.mElapsed, entry.mProcessors), entry.mPause)
        << entry.mElapsed << " ms on " << entry.mProcessors;
  }
}

TEST_F(SampleReadingTest, ThreadedLoadShowsUntitledProgressAndCanBeCanceled) {
  MakeSox("long.wav", 1, {"-b", "16"}, "10");
  // An empty name is what makes the progress text say 'Untitled'.
  mpSample->Name().SetValue(TString());
  TRecordedTime time;
  RecordTime(time);
  {
    VelmoraTest::TMessageRecorder messages;
    ASSERT_TRUE(Handler().QueueSampleLoad(Folder(), Text("long.wav"), *mpSample, true));
    WaitFor([&] { return !Handler().IsLoadingSample(); });
    ASSERT_GE(messages.mMessages.size(), 4u);
    EXPECT_EQ(messages.mMessages[0], "0: Attempting to load a sample file...");
    EXPECT_EQ(messages.mMessages[2], "0: Loading a sample (0%) - Hit 'Escape' to cancel...");
    // The file has 441000 frames. A block of 8192 is 1.86 percent of them, shown as 1.
    EXPECT_EQ(messages.mMessages[3], "0: Loading sample: 'Untitled' (1%) - Hit 'Escape' to cancel...");
    // The preparation's pause, then one per block (the clock never moved).
    ASSERT_FALSE(time.mPauses.empty());
    EXPECT_EQ(time.mPauses[0], 5);
  }

  // Canceled after the third block: the frames read stay.
  time.mPauses.clear();
  std::atomic<bool> waiting{false};
  const TPtr<TSampleLoadCounters> counters = Handler().Counters();
  // The hook keeps the loading thread inside its third pause until the abort is raised. The cancel
  // therefore always meets a load that has read its first blocks and is far from its end.
  time.mOnPause = [&](int count) {
    if (count == 3) {
      waiting = true;
      WaitFor([&] { return TSampleLoadCounters::IsSet(counters->mAbortLoading); });
    }
  };
  // The frames of the finished load would hide how far the canceled one got.
  mpSample->ClearSampleData();
  VelmoraTest::TMessageRecorder messages;
  ASSERT_TRUE(Handler().QueueSampleLoad(Folder(), Text("long.wav"), *mpSample, true));
  WaitFor([&] { return waiting.load(); });
  EXPECT_TRUE(Handler().AbortSampleLoading());
  EXPECT_EQ(messages.mMessages.back(), "0: Sample loading was canceled.");
  // The sample has its full length even though reading stopped early. Frame 8000 lies in the first
  // block and was read, while frame 300000 was never reached and is still zero.
  ASSERT_EQ(mpSample->FrameCount(), 441000);
  EXPECT_NE(mpSample->Buffer()->ChannelData(0)[8000], 0.0f);
  EXPECT_EQ(mpSample->Buffer()->ChannelData(0)[300000], 0.0f);
}

TEST_F(SampleReadingTest, SilentLoadsShowOnlyTheirErrors) {
  MakeSox("quiet.wav", 1, {"-b", "16"});
  // Loads into this hidden instrument's sample show neither progress nor success. A missing file
  // is still reported, and as the load is threaded, the call itself answers true.
  auto* hidden = static_cast<TVelmoraInstrument*>(mpSong->SecondPrehearInstrument());
  TSample& sample = *hidden->SampleGenerator().Sample(0);
  VelmoraTest::TMessageRecorder messages;
  ASSERT_TRUE(Handler().QueueSampleLoad(Folder(), Text("quiet.wav"), sample, true));
  WaitFor([&] { return !Handler().IsLoadingSample(); });
  EXPECT_TRUE(sample.HasSampleData());
  EXPECT_TRUE(messages.mMessages.empty()) << messages.mMessages.front();
  ASSERT_TRUE(Handler().QueueSampleLoad(Folder(), Text("gone.wav"), sample, true));
  WaitFor([&] { return !Handler().IsLoadingSample(); });
  ASSERT_EQ(messages.mMessages.size(), 1u);
  EXPECT_EQ(messages.mMessages[0].substr(0, 3), "2: ");
}

TEST_F(SampleReadingTest, PrehearingStartsPlaybackAndReadsAheadOfIt) {
  // 0.15 seconds stay below the 200 ms at which playback starts during reading, so this file is
  // triggered only at its end, after the single pause of 5.
  MakeSox("short.wav", 1, {"-b", "16"}, "0.15");
  MakeSox("long.wav", 2, {"-b", "16"}, "10");
  TRecordedTime time;
  RecordTime(time);

  // A short file starts playing when it was read.
  VelmoraTest::TMessageRecorder messages;
  ASSERT_TRUE(Handler().PrehearSampleFile(Folder(), Text("short.wav")));
  WaitFor([&] { return !Handler().IsPrehearingSample(); });
  EXPECT_EQ(time.mPauses, std::vector<int>{5});
  EXPECT_EQ(messages.mMessages.back(), "0: Finished sample preview.");
  // The trigger was posted by the loading thread and waits for the Audio role. The player counts
  // it only now.
  RunAudioCommands();
  ASSERT_EQ(mPlayer.mPreviewCount, 1);
  EXPECT_EQ(mPlayer.mPreviews[0].mInstrument, -1);
  EXPECT_EQ(mPlayer.mPreviews[0].mSample, 0);

  // A long one from the block that crosses 200 ms, then 200 ms ahead.
  time.mPauses.clear();
  ASSERT_TRUE(Handler().PrehearSampleFile(Folder(), Text("long.wav")));
  WaitFor([&] { return !Handler().IsPrehearingSample(); });
  ASSERT_GE(time.mPauses.size(), 4u);
  EXPECT_EQ(time.mPauses[0], 5);
  // 8192 frames last 170 ms at 48000 Hz, and half of that is 85.
  EXPECT_EQ(time.mPauses[1], 85);  // 8192 frames of 44.1 kHz in a 48 kHz engine, halved
  // After two blocks, 16384 frames at 44100 Hz hold 371 ms of sound. That is past the 200 ms mark,
  // so playback starts, and the thread sleeps for what exceeds its lead of 200.
  EXPECT_EQ(time.mPauses[2], 371 - 200);
  // From here on the thread sleeps about one block's length, 8192 frames at 44100 Hz or 185.8 ms.
  // The range leaves room for rounding to whole milliseconds.
  for (size_t i = 3; i < time.mPauses.size(); ++i) {
    EXPECT_GE(time.mPauses[i], 184);
    EXPECT_LE(time.mPauses[i], 187);
  }
  RunAudioCommands();
  EXPECT_EQ(mPlayer.mPreviewCount, 2);
  EXPECT_EQ(messages.mMessages.back(), "0: Finished sample preview.");
}

TEST_F(SampleReadingTest, PrehearingStopsWithItsVoiceOrWhenAborted) {
  // Reports that no voice is sounding, as if the preview had already ended or been cut off.
  struct TSilencedPlayer : TTestPlayer {
    bool IsNoteColumnActive(int32_t, int32_t) const override { return false; }
  };
  MakeSox("long.wav", 1, {"-b", "16"}, "10");
  TRecordedTime time;
  RecordTime(time);
  {
    TSilencedPlayer silenced;
    SetFileHandlerPlayer(&silenced);
    VelmoraTest::TMessageRecorder messages;
    ASSERT_TRUE(Handler().PrehearSampleFile(Folder(), Text("long.wav")));
    WaitFor([&] { return !Handler().IsPrehearingSample(); });
    EXPECT_EQ(messages.mMessages.back(), "0: Sample prehearing was canceled.");
    // Stopped at the first block that found playback running.
    EXPECT_EQ(time.mPauses.size(), 4u);
    // The silenced player lives only in this block, so the handler must be given the fixture's
    // player again before the block ends.
    SetFileHandlerPlayer(&mPlayer);
  }
  time.mPauses.clear();
  std::atomic<bool> waiting{false};
  const TPtr<TSampleLoadCounters> counters = Handler().Counters();
  // The second pause comes before playback starts, so this part stops a prehear that is still
  // reading its first 200 ms.
  time.mOnPause = [&](int count) {
    if (count == 2) {
      waiting = true;
      WaitFor([&] { return TSampleLoadCounters::IsSet(counters->mAbortPrehearing); });
    }
  };
  VelmoraTest::TMessageRecorder messages;
  ASSERT_TRUE(Handler().PrehearSampleFile(Folder(), Text("long.wav")));
  WaitFor([&] { return waiting.load(); });
  EXPECT_TRUE(Handler().AbortSamplePrehearing());
  EXPECT_NE(std::find(messages.mMessages.begin(), messages.mMessages.end(), "0: Sample prehearing was canceled."),
            messages.mMessages.end());
}

TEST_F(SampleReadingTest, RateZeroAndTinyFilesNeitherDivideByZeroNorWaitForever) {
  // The header gives 0 for the rate and the byte rate, so a duration or pause computed from either
  // would divide by zero. The 20000 frames are real data.
  VelmoraTest::WriteFileBytes(Path("rate0.wav"), PcmWave(0, 0, 20000));
  VelmoraTest::WriteFileBytes(Path("tiny.wav"), PcmWave(44100, 88200, 20));
  TRecordedTime time;
  RecordTime(time);
  for (const char* name : {"rate0.wav", "tiny.wav"}) {
    SCOPED_TRACE(name);
    VelmoraTest::TMessageRecorder messages;
    mpSample->ClearSampleData();
    // The result isn't checked. What counts is that the call returns and which percentages it
    // showed on the way.
    Handler().LoadSampleFile(Folder(), Text(name), *mpSample);
    // Percentages are the first 0 % and then only 100 %.
    for (const std::string& message : messages.mMessages) {
      if (message.find("%)") != std::string::npos) {
        EXPECT_TRUE(message.find("(0%)") != std::string::npos || message.find("(100%)") != std::string::npos)
            << message;
      }
    }
    time.mPauses.clear();
    ASSERT_TRUE(Handler().PrehearSampleFile(Folder(), Text(name)));
    WaitFor([&] { return !Handler().IsPrehearingSample(); });
    for (int pause : time.mPauses) EXPECT_LE(pause, 200);
  }
  // An engine without a rate skips the first pauses.
  mPlayer.mSampleRate = 0;
  MakeSox("long.wav", 1, {"-b", "16"}, "1");
  time.mPauses.clear();
  ASSERT_TRUE(Handler().PrehearSampleFile(Folder(), Text("long.wav")));
  WaitFor([&] { return !Handler().IsPrehearingSample(); });
  ASSERT_GE(time.mPauses.size(), 2u);
  EXPECT_EQ(time.mPauses[0], 5);
  EXPECT_EQ(time.mPauses[1], 371 - 200);
}

TEST_F(SampleReadingTest, ChangedFileReferenceReloadsThroughTheHandler) {
  const std::vector<float> expected = SoxDecode(MakeSox("Snare.wav", 2, {"-b", "16"}));
  VelmoraTest::TMessageRecorder messages;
  // Setting the value is enough: the sample is filled when the call returns, without a load being
  // asked for. Unlike Load, this way keeps the sample's name.
  mpSample->FileName().SetValue(Text(Path("Snare.wav")));
  ExpectSampleHolds(*mpSample, expected, 2);
  EXPECT_EQ(Utf8(mpSample->Name()), "Kick");
  EXPECT_NE(std::find(messages.mMessages.begin(), messages.mMessages.end(),
                      "0: 16Bit - Stereo Sample was successfully loaded."),
            messages.mMessages.end());
}

TEST_F(SampleReadingTest, CutWaveFilesLoadWhatIsThereOrAreRefused) {
  const std::vector<uint8_t> whole = VelmoraTest::ReadFileBytes(MakeSox("whole.wav", 2, {"-b", "16"}, "1"));
  // One second of 16-bit stereo is 44100 frames of 4 bytes. What is left of the file's size is its
  // header, whatever length sox gave it.
  const size_t header = whole.size() - 44100 * 4;
  struct TCase {
    const char* mName;
    size_t mBytes;
    int mFrames;
    // Refused by the reader with its own text.
    const char* mError;
  };
  const TCase cases[] = {
      // Cut inside the data: the whole frames that are there, direct and threaded.
      {"data.wav", header + 30001, 7500, nullptr},
      // Cut before any data or inside the header.
      {"nodata.wav", header, 0, "no frames"},
      {"header.wav", 30, 0, "no header"},
  };
  for (const TCase& entry : cases) {
    SCOPED_TRACE(entry.mName);
    VelmoraTest::WriteFileBytes(Path(entry.mName), std::vector<uint8_t>(whole.begin(), whole.begin() + entry.mBytes));
    for (bool threaded : {false, true}) {
      // Cleared before each load, so a refused file can be seen to leave the sample empty.
      mpSample->ClearSampleData();
      VelmoraTest::TMessageRecorder messages;
      // A direct load answers the reading's result, a threaded one its start.
      EXPECT_EQ(Handler().QueueSampleLoad(Folder(), Text(entry.mName), *mpSample, threaded), threaded || !entry.mError);
      WaitFor([&] { return !Handler().IsLoadingSample(); });
      ASSERT_FALSE(messages.mMessages.empty());
      if (entry.mError) {
        EXPECT_FALSE(mpSample->HasSampleData());
        EXPECT_EQ(messages.mMessages.back().substr(0, 3), "2: ") << messages.mMessages.back();
      } else {
        EXPECT_EQ(mpSample->FrameCount(), entry.mFrames);
        EXPECT_EQ(messages.mMessages.back(), "0: 16Bit - Stereo Sample was successfully loaded.");
      }
    }
  }
}

}  // namespace velmora
