/*
 * Makes a one-sample sine instrument for the plug-in tests and measures the sound that comes back.
 * The WAV comes from the sox command and has to exist before it is zipped or loaded. The archive
 * helpers go through files in both directions, because the ZIP class opens a path: one packs and
 * reads the bytes back, the other writes a chunk out and opens it. The two measuring functions
 * work on plain sample vectors and need no plug-in.
 */
#include "PlexaSineInstrument.h"

#include <cmath>
#include <cstdlib>

#include "foundation/files/File.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/VelmoraInstrument.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace PlexaSine {

bool HaveSox() { return std::system("command -v sox >/dev/null") == 0; }

std::vector<char> ZippedInstrument(const std::string& folder, const std::string& xml,
                                   const std::string& wav,
                                   const std::vector<std::u16string>& sampleEntries) {
  const std::string xmlPath = folder + "/Instrument.xml";
  const std::string path = folder + "/Instrument.xvmi";
  if (!VelmoraTest::WriteFileText(xmlPath, xml)) return {};
  {
    // The scope ends the archive, closed by then, before its file is read back as bytes.
    TZipArchive archive(VelmoraTest::Text(path));
    if (!archive.Open(TZipArchive::kCreate) ||
        !archive.AddNewFile(VelmoraTest::Text(xmlPath), TString(u"Instrument.xml"), 6)) {
      return {};
    }
    // Each name gets the same WAV as its data; with no names the archive holds just the XML.
    for (const std::u16string& entry : sampleEntries) {
      if (!archive.AddNewFile(VelmoraTest::Text(wav), TString(entry.c_str()), 6)) return {};
    }
    archive.Close();
  }
  const std::vector<uint8_t> bytes = VelmoraTest::ReadFileBytes(path);
  return std::vector<char>(bytes.begin(), bytes.end());
}

std::string EntryOfChunk(const TByteArray& chunk, const char16_t* entry) {
  const std::string path = VelmoraTest::TempRoot() + "/chunk-entry.zip";
  {
    TFile file(VelmoraTest::Text(path));
    int64_t count = chunk.Size();
    if (!file.Open(TFile::kWrite) || !file.Write(chunk.Data(), count)) return {};
    file.Close();
  }
  std::string text;
  TZipArchive archive(VelmoraTest::Text(path));
  if (archive.Open(TZipArchive::kOpenForReading)) {
    const int index = archive.FindEntry(TString(entry));
    if (index >= 0 && archive.OpenEntry(index)) {
      char buffer[4096];
      // Zero or a negative count ends the loop. Appending by count keeps zero bytes inside an
      // entry.
      for (int read; (read = archive.ReadEntry(buffer, sizeof(buffer))) > 0;)
        text.append(buffer, size_t(read));
      archive.CloseEntry();
    }
    archive.Close();
  }
  TFile(VelmoraTest::Text(path)).Delete();
  return text;
}

std::string EntryOfChunk(const std::vector<char>& chunk, const char16_t* entry) {
  TByteArray bytes(int(chunk.size()));
  std::copy(chunk.begin(), chunk.end(), bytes.Data());
  return EntryOfChunk(bytes, entry);
}

bool WriteSineWav(const std::string& path) {
  // -D turns off dithering, so no random noise is mixed into the sine.
  return std::system(("sox -D -n -r 44100 -c 1 -b 16 '" + path + "' synth 1 sine 440").c_str()) == 0;
}

void LoadSineSample(TVelmoraInstrument& instrument, const std::string& wav) {
  TSample& sample = *instrument.SampleGenerator().InsertSample(0, false, false, 0);
  sample.LoadFromFile(TString().FromMultiByte(wav.c_str()), true);
  // A new sample's zone plays its recording at C-4; the sine is an A-4.
  sample.Mapping().BaseNote() = kNote;
}

double TonePower(const std::vector<float>& samples, double frequency, double sampleRate) {
  // At 440 Hz and 44100 Hz this is about 1.99607. The result is not divided by the sample count,
  // so compare powers only over equal lengths.
  const double k = 2.0 * std::cos(2.0 * M_PI * frequency / sampleRate);
  double s1 = 0.0, s2 = 0.0;
  for (float x : samples) {
    const double s = x + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - k * s1 * s2;
}

double ZeroCrossingPitch(const std::vector<float>& samples, double sampleRate) {
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    // Strictly below, then at or above zero: -0.1, 0, 0.1 counts once, and the division below
    // can't meet a zero divisor.
    if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
      // A straight line between the two samples: -0.25 at index 9 and 0.75 at index 10 cross at
      // 9.25.
      last = double(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
      if (first < 0.0) first = last;
      ++crossings;
    }
  }
  // N crossings span N - 1 periods: crossings at 10, 110 and 210 at 44100 Hz give 2 * 44100 / 200
  // = 441 Hz.
  return crossings > 1 ? double(crossings - 1) * sampleRate / (last - first) : 0.0;
}

}  // namespace PlexaSine

}  // namespace velmora
