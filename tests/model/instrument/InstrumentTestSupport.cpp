/*
 * Provides what the instrument tests run on: a small song with undo, a file handler that logs
 * sample loads, helpers that write and read audio files with external tools, and the fixture that
 * joins them. The fixture registers the document classes and the sample file access once per
 * process, then gives a test its own song with one instrument at index 0. Samples are first
 * inserted through a gesture on that song and then filled from values or from a file.
 */
#include "model/instrument/InstrumentTestSupport.h"

#include "document/xml/NodeRegistry.h"
#include "model/devices/SampleMixerDevice.h"

#include <cmath>

#include "files/audio/AudioFile.h"
#include "files/audio/AudioSampleFileAccess.h"
#include "files/audio/AudioTestTools.h"
#include "files/audio/FlacFile.h"
#include "document/undo/UndoChain.h"
#include "document/xml/NodeRegistry.h"
#include "files/audio/WaveFile.h"
#include "foundation/text/Exceptions.h"
#include "model/devices/SampleMixerDevice.h"
#include "model/instrument/InstrumentModel.h"
#include "model/song/SongModelClasses.h"
#include "support/TestText.h"

namespace velmora {

// ---- file handler

TTestFileHandler::TTestFileHandler() { SetInstrumentFileHandler(this); }

// The constructor puts this object into the program's handler slot and this empties it, without
// bringing back an earlier handler. If two were alive at once, the end of either would leave the
// slot empty.
TTestFileHandler::~TTestFileHandler() { SetInstrumentFileHandler(nullptr); }

// Folder and name are joined as they are, so the folder path has to end in a separator. The path
// is logged before the load, which means that failed tries are recorded too. Only a
// TReadableException becomes false; other exceptions pass through.
bool TTestFileHandler::LoadSampleNow(const TDirectory& folder, const TString& fileName, TSample& sample) {
  TString path = folder.Path();
  path.Append(fileName);
  mLoads.push_back(VelmoraTest::Utf8(path));
  try {
    sample.LoadFromFile(path, true);
    return true;
  } catch (const TReadableException&) {
    return false;
  }
}

TString TTestFileHandler::SaveWildcardForKind(TFileKind kind) const {
  return TString(kind == kInstrumentFile ? u"*.xvmi" : u"*.wav");
}

// The pattern used for saving comes first; sample files accept FLAC in addition, so they give
// "*.wav" and then "*.flac".
TStringList TTestFileHandler::LoadWildcardsForKind(TFileKind kind) const {
  TStringList wildcards;
  wildcards.Append(SaveWildcardForKind(kind));
  if (kind == kSampleFile) {
    wildcards.Append(TString(u"*.flac"));
  }
  return wildcards;
}

// ---- documents

TTestSong::TTestSong() : mpInstruments(new TDocumentList<TVelmoraInstrument>()) {
  AddChildNode(mpInstruments.Get(), u"Instruments", kMemberWritten | kMemberUndoable);
  // The fixture binds a reference to instrument 0 while it is constructed, so the song needs one
  // from the start.
  mpInstruments->Append(new TVelmoraInstrument());
  Instrument(0).SetInstrumentIndex(0);
  mTempFolder = VelmoraTest::CurrentTestFolder("song-");
  UpdateElementName();
}

TTestSong::~TTestSong() = default;

// Numbers the names by how many were handed out before, so the first one for ".wav" ends in
// TempSampleRef1.wav. The name is only recorded; no file is made here.
TString TTestSong::NewTempSampleFileName(const TString& suffix) {
  const std::string path =
      mTempFolder + "TempSampleRef" + std::to_string(mTempFiles.size() + 1) + VelmoraTest::Utf8(suffix);
  mTempFiles.push_back(path);
  return VelmoraTest::Text(path);
}

// Only notes the path for the tests to look at; the file itself isn't touched.
void TTestSong::KeepTempSampleFile(const TString& path) { mKeptFiles.push_back(VelmoraTest::Utf8(path)); }

TInstrumentDocument::TInstrumentDocument() : mpInstrument(new TVelmoraInstrument()) {
  AddChildNode(mpInstrument.Get(), u"Instrument", kMemberWritten | kMemberUndoable);
  UpdateElementName();
}

// ---- tools

namespace InstrumentTest {

bool HaveTools() { return !AudioTest::FindTool("sox").empty() && !AudioTest::FindTool("flac").empty(); }

// The -D option turns off sox's dithering, which would add noise on a change of bit depth and
// spoil exact comparisons.
int Sox(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"sox", "-D"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return AudioTest::RunTool(argv);
}

// Raw data has no header, so rate, encoding, width and channel count must stand before the input
// name. The format arguments come after it and therefore apply to the output file. The signal is
// expected interleaved.
std::string SoxFile(const std::string& path, const std::vector<float>& signal, int channels, int rate,
                    const std::vector<std::string>& format) {
  const std::string raw = path + ".raw";
  AudioTest::WriteRawFloats(raw, signal);
  std::vector<std::string> arguments{"-t",       "raw", "-r", std::to_string(rate), "-e", "floating-point", "-b",
                                     "32",       "-c",  std::to_string(channels), raw};
  arguments.insert(arguments.end(), format.begin(), format.end());
  arguments.push_back(path);
  EXPECT_EQ(Sox(arguments), 0) << path;
  return path;
}

std::vector<float> SoxFrames(const std::string& path) {
  const std::string raw = path + ".back.raw";
  EXPECT_EQ(Sox({path, "-t", "raw", "-e", "floating-point", "-b", "32", raw}), 0) << path;
  std::vector<float> frames = AudioTest::ReadRawFloats(raw);
  // Full scale is 1.0 in the raw floats; this brings them to the 16-bit range, so 0.5 becomes
  // 16384.
  for (float& value : frames) value *= 32768.0f;
  return frames;
}

std::string WavWithLoop(const std::string& path, int frames, int loopType, int loopStart, int loopEnd) {
  AudioTest::TBytes data;
  // Frame i holds i * 7, so a value tells which frame it came from. The cast wraps beyond 16 bits:
  // frame 4681 holds 32767 and frame 4682 holds -32762.
  for (int i = 0; i < frames; ++i) AudioTest::AppendLittleEndian(data, uint32_t(int16_t(i * 7)), 2);
  AudioTest::TBytes sampler;
  // The fixed part of a "smpl" chunk: 22675 is the length of a frame in nanoseconds at 44100 Hz,
  // 60 the root note, and the 1 announces the single loop record that follows.
  const uint32_t header[9] = {0, 0, 22675, 60, 0, 0, 0, 1, 0};
  for (uint32_t word : header) AudioTest::AppendLittleEndian(sampler, word, 4);
  // In this chunk the end frame still belongs to the loop, and the closing play count of 0 means
  // that it repeats without end.
  const uint32_t loop[6] = {0, uint32_t(loopType), uint32_t(loopStart), uint32_t(loopEnd), 0, 0};
  for (uint32_t word : loop) AudioTest::AppendLittleEndian(sampler, word, 4);
  const AudioTest::TBytes bytes = AudioTest::MakeRiffFile(
      "WAVE", {{"fmt ", AudioTest::FormatChunk(1, 1, 44100, 16)}, {"data", data}, {"smpl", sampler}});
  EXPECT_TRUE(AudioTest::WriteFileBytes(path, bytes));
  return path;
}

// Goes frame by frame, so stereo comes out as left 0, right 0, left 1, right 1. The sample must
// already have a buffer, as it is dereferenced unchecked.
std::vector<float> Interleaved(const TSample& sample) {
  const TSample::TBuffer& buffer = *sample.Buffer();
  std::vector<float> frames;
  for (int i = 0; i < buffer.FrameCount(); ++i) {
    for (int c = 0; c < buffer.ChannelCount(); ++c) frames.push_back(buffer.ChannelData(c)[i]);
  }
  return frames;
}

std::string FileNameOf(TSample& sample) { return VelmoraTest::Utf8(sample.FileName()); }

}  // namespace InstrumentTest

// ---- fixture

InstrumentModelTest::InstrumentModelTest()
    : mInstrument(mSong.Instrument(0)), mFolder(VelmoraTest::CurrentTestFolder()) {}

InstrumentModelTest::~InstrumentModelTest() = default;

void InstrumentModelTest::SetUpTestSuite() {
  // The test framework calls this once per suite, but the registrations hold for the whole
  // process. The static's initializer runs on the first call only, so later suites don't register
  // again.
  static const bool registered = [] {
    RegisterInstrumentModelClasses();
    // The player's device registry registers the mixer in the program.
    RegisterDocumentNodeClass(u"TSampleMixerDevice", &CreateDocumentNodeOfClass<TSampleMixerDevice>);
    // The sample files of the tests: the WAV and FLAC files of the audio
    // file layer, as the program has them.
    InstallSampleFileAccess(&AudioSampleFileAccess());
    return true;
  }();
  (void)registered;
}

TSample& InstrumentModelTest::AddSample() {
  // Set inside the lambda, which has to have run by the time Gesture returns, as the pointer is
  // dereferenced right after it.
  TSample* pSample = nullptr;
  // On the instrument's song, also where a fixture's gestures go to another.
  VelmoraTest::Gesture(mSong, [&] {
    pSample = Generator().InsertSample(Generator().SampleCount(), false, false, 0);
  });
  return *pSample;
}

TSample& InstrumentModelTest::AddSampleFromFile(const std::string& path) {
  TSample& sample = AddSample();
  // With undo suspended until the return, the load and the source file add no step, and the
  // insertion stays the last one.
  TSuspendUndoScope suspend(&mSong);
  sample.LoadFromFile(VelmoraTest::Text(path), true);
  sample.SetSourceFile(VelmoraTest::Text(path), false);
  return sample;
}

// Repeats the values along the frames, the same in each channel: {4, -4} gives 4, -4, 4 and so on.
// At least one value is needed, since the index is taken modulo their count.
void InstrumentModelTest::FillSample(TSample& sample, int frames, int channels, const std::vector<float>& values,
                                     int rate, int bits) {
  ASSERT_TRUE(sample.CreateSampleData(frames, channels, bits, rate));
  for (int c = 0; c < channels; ++c) {
    for (int i = 0; i < frames; ++i) {
      sample.Buffer()->ChannelData(c)[i] = values[size_t(i) % values.size()];
    }
  }
  // The loop writes straight into the buffer, so the overview has to be rebuilt once the data is
  // complete.
  sample.RebuildOverview();
}

std::string InstrumentModelTest::NameOfLastStep() {
  return VelmoraTest::LastStepName(mSong);
}

// This static function hides the one of the base fixture, so that one is called by name; the
// song's classes are then registered in addition, also once per process.
void SongInstrumentModelTest::SetUpTestSuite() {
  InstrumentModelTest::SetUpTestSuite();
  static const bool registered = [] {
    RegisterSongModelClasses();
    return true;
  }();
  (void)registered;
}

}  // namespace velmora
