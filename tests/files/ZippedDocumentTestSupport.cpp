/*
 * Prepares what document tests need: a short metronome WAV in the skin folder, samples with
 * predictable contents, and zip archives to build or list. The constructor runs before each test
 * and leaves an existing metronome alone. The destructor resets the archive clock, which is set on
 * the class and would otherwise carry over into the next test.
 */
#include "files/ZippedDocumentTestSupport.h"

#include "files/audio/WaveFile.h"
#include "foundation/files/File.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/formats/zip/ZipTestTools.h"
#include "model/instrument/SampleBuffer.h"
#include "support/TestText.h"

namespace velmora {

// Each song load reads the metronome the application ships beside it.
ZippedDocumentTest::ZippedDocumentTest() {
  TDirectory skin = TDirectory::Resources();
  skin.Descend(TString(u"Skin"));
  const TString metronome = skin.Path() + u"Metronome.wav";
  // An existing metronome is kept, so it is normally written once. If the folder can't be created,
  // the setup ends without a failure of its own.
  if (FileExists(metronome) || !skin.Create(true)) {
    return;
  }
  TPtr<TAudioFile> file(new TWaveFile());
  file->OpenForWriting(metronome, 44100, kInt16, 1);
  // Only frame 0 is 1000, the other 63 are zero: a single click.
  float frames[64] = {1000.0f};
  TAudioChannels sources(1);
  sources[0] = frames;
  file->Stream()->WriteFramesConverted(sources, 64, false);
  file->Close();
}

// A test that fixed the archive's clock gives it back.
ZippedDocumentTest::~ZippedDocumentTest() { TZipArchive::SetClock(nullptr); }

TVelmoraInstrument& ZippedDocumentTest::Instrument(int index) const {
  return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(index));
}

TSample& ZippedDocumentTest::AddSample(TVelmoraInstrument& instrument, const std::string& name, int frames,
                                       int channels, int bits, int rate) {
  TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
  // Inserting at SampleCount() puts the sample behind the existing ones.
  TSample& sample = *generator.InsertSample(generator.SampleCount(), false, false, 0);
  sample.Name().SetValue(VelmoraTest::Text(name));
  if (frames > 0) {
    EXPECT_TRUE(sample.CreateSampleData(frames, channels, bits, rate));
    for (int c = 0; c < channels; ++c) {
      for (int i = 0; i < frames; ++i) {
        // Values run from -1000 to 999 and differ between channels: channel 0 starts -1000, -963,
        // and channel 1 starts 0, 37. At frame 55 channel 0 wraps, as 2035 % 2000 - 1000 is -965.
        sample.Buffer()->ChannelData(c)[i] = float((i * 37 + c * 1000) % 2000 - 1000);
      }
    }
  }
  return sample;
}

std::vector<std::string> ZippedDocumentTest::EntryNames(const std::string& path) {
  TZipArchive archive(VelmoraTest::Text(path));
  std::vector<std::string> names;
  // An archive that Open reports as not opened gives an empty list.
  if (!archive.Open(TZipArchive::kOpenForReading)) {
    return names;
  }
  for (int i = 0; i < archive.EntryCount(); ++i) {
    names.push_back(VelmoraTest::Utf8(archive.GetEntry(i).mName));
  }
  archive.Close();
  return names;
}

void ZippedDocumentTest::WriteArchive(const std::string& path,
                                      const std::vector<std::pair<std::string, std::string>>& files) {
  TZipArchive archive(VelmoraTest::Text(path));
  // A failed ASSERT leaves only this helper; the calling test runs on.
  ASSERT_TRUE(archive.Open(TZipArchive::kCreate));
  for (const auto& [name, source] : files) {
    ASSERT_TRUE(archive.AddNewFile(VelmoraTest::Text(source), VelmoraTest::Text(name), 6)) << name;
  }
  archive.Close();
}

std::vector<std::string> ZippedDocumentTest::Errors() const {
  std::vector<std::string> errors;
  for (const std::string& message : mMessages.mMessages) {
    // rfind with position 0 only matches at the start, so a "2: " further inside a message doesn't
    // count.
    if (message.rfind("2: ", 0) == 0) {
      errors.push_back(message);
    }
  }
  return errors;
}

bool ZippedDocumentTest::HaveTools() {
  for (const char* tool : {"sox", "flac", "unzip"}) {
    if (ZipTest::RunTool({"sh", "-c", std::string("command -v ") + tool + " >/dev/null"}) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace velmora
