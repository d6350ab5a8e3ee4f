/*
 * Runs sox as a child process to write a one-channel float WAV file into the current test's
 * folder, then reads that file back as samples. A sox that can't be found, a non-zero exit code or
 * an unexpected rate or channel count gives an empty vector, which a test can take as its cue to
 * skip.
 */
#include "dsp/library/SoxSignals.h"

#include "files/audio/WaveFile.h"
#include "foundation/system/ProcessLauncher.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace DspTest {

std::vector<float> SoxSignal(const std::string& name, int32_t rate,
                             const std::vector<std::string>& effects) {
  char program[4096];
  if (!ResolveProgramPath("sox", program, sizeof(program))) return {};
  const std::string path = VelmoraTest::CurrentTestFolder("sox-") + name + ".wav";
  std::vector<std::string> argv = {"sox", "-R", "-n", "-r", std::to_string(rate), "-c",
                                   "1",   "-b", "32", "-e", "floating-point",     path};
  argv.insert(argv.end(), effects.begin(), effects.end());
  // These pointers borrow the strings in argv, so argv must stay unchanged from here until the
  // child process has run.
  std::vector<const char*> args;
  for (const std::string& arg : argv) args.push_back(arg.c_str());
  args.push_back(nullptr);
  if (RunChildProcess(args.data()) != 0) return {};

  TPtr<TAudioFile> file(new TWaveFile());
  TString text;
  text.FromMultiByte(path.c_str());
  file->OpenForReading(text);
  if (file->SampleRate() != rate || file->NumChannels() != 1) return {};
  std::vector<float> samples(static_cast<size_t>(file->NumFrames()));
  TAudioChannels channels(1);
  channels[0] = samples.data();
  const int read = file->Stream()->ReadFramesConverted(channels, int(samples.size()));
  file->Close();
  // A short read shrinks the result to the frames delivered.
  samples.resize(size_t(read));
  // The reader gives the engine's range.
  for (float& sample : samples) sample /= 32768.0f;
  return samples;
}

}  // namespace DspTest

}  // namespace velmora
