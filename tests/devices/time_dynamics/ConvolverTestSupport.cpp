/*
 * Helpers shared by the convolver tests: they write impulse files with external tools, put samples
 * straight into a device's document data, and control time and the processing thread. Tests move
 * the clock by assigning to ConvolverNow. The commands signal through shared events, so a test can
 * wait for the thread without touching a command it has already handed over.
 */
#include "devices/time_dynamics/ConvolverTestSupport.h"

#include <gtest/gtest.h>

#include <random>

#include "files/audio/AudioTestTools.h"

namespace velmora {

namespace ConvolverTest {

bool HaveTools() {
  return !AudioTest::FindTool("sox").empty() && !AudioTest::FindTool("flac").empty();
}

std::string SoxImpulse(const std::string& path, const std::vector<float>& samples, int channels,
                       int rate, const std::vector<std::string>& options) {
  const std::string raw = path + ".raw";
  AudioTest::WriteRawFloats(raw, samples);
  // The -D switch turns dithering off, which would add noise and spoil exact comparisons.
  std::vector<std::string> argv{"sox", "-D",
                                "-t",  "raw",
                                "-r",  std::to_string(rate),
                                "-e",  "floating-point",
                                "-b",  "32",
                                "-c",  std::to_string(channels),
                                raw};
  // Options placed between the input and the output path apply to the file being written.
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(path);
  return AudioTest::RunTool(argv) == 0 ? path : std::string();
}

std::string FlacImpulse(const std::string& path, const std::vector<float>& samples, int rate) {
  const std::string wav = SoxImpulse(path + ".wav", samples, 1, rate);
  if (wav.empty()) return std::string();
  // The flac tool reads the intermediate WAV file; a failure of either tool gives an empty path.
  return AudioTest::RunTool({"flac", "-s", "-f", "-o", path, wav}) == 0 ? path : std::string();
}

void SetDocumentImpulse(TConvolverDevice& device, const std::vector<float>& left,
                        const std::vector<float>& right, int rate) {
  // SetData takes sizes in bytes, hence the factor sizeof(float).
  device.mpImpulseDataLeft->SetData(left.data(), int(left.size() * sizeof(float)));
  device.mpImpulseDataRight->SetData(right.empty() ? nullptr : right.data(),
                                     int(right.size() * sizeof(float)));
  device.mImpulseDataSampleRate = rate;
  device.LoadingEnds(true);
}

std::vector<float> Samples(const TConvolverDevice::TImpulseBuffer& impulse, int channel) {
  const float* pData = channel == 0 ? impulse.Left() : impulse.Right();
  // A channel without data gives an empty vector instead of a read through null.
  return pData ? std::vector<float>(pData, pData + impulse.Frames()) : std::vector<float>();
}

std::vector<float> RandomImpulse(int frames, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
  std::vector<float> samples(static_cast<size_t>(frames));
  for (float& sample : samples) sample = uniform(generator);
  return samples;
}

uint64_t& ConvolverNow() {
  // The time lives as long as the process and isn't reset between tests, so tests should add to it
  // rather than expect a certain value.
  static uint64_t now = 1000;
  return now;
}

uint64_t ConvolverTestClock() { return ConvolverNow(); }

void TBlockingCommand::Execute() {
  // The local copies keep both events alive through the wait, even if the command itself goes.
  const std::shared_ptr<TThreadEvent> pStarted = mpStarted, pRelease = mpRelease;
  pStarted->Signal();
  pRelease->Wait(-1);
}

namespace {

// Signals its event when the thread it was posted to comes to it; the
// event lives until both sides are done with it.
class TSignalCommand : public TCommand {
 public:
  TSignalCommand() : mpEvent(std::make_shared<TThreadEvent>()) {}
  void Execute() override { mpEvent->Signal(); }

  std::shared_ptr<TThreadEvent> mpEvent;
};

}  // namespace

void WaitForThread(TConvolverDspDevice& dsp) {
  TPtr<TSignalCommand> pCommand(new TSignalCommand());
  ASSERT_NE(nullptr, pCommand.Get());
  const std::shared_ptr<TThreadEvent> pDone = pCommand->mpEvent;
  // The event fires only after the commands posted earlier have run, provided the thread takes
  // them in order.
  dsp.ProcessingThread().Post(pCommand.Get());
  pDone->Wait(-1);
}

}  // namespace ConvolverTest

}  // namespace velmora
