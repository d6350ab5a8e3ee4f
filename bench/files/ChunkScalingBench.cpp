// How saving and restoring the plug-in's state chunk grows with what the
// instrument holds: a sample name of 100,000 characters next to one of
// 10,000, and a sample effect chain of 2,400 devices next to one of 240, each
// measured over an instrument without them in the same iteration. The
// counters give the time per character (per device) of the large case as a
// multiple of the small one's ("ratio"): about 1 for linear work, the size
// ratio (10) for quadratic work. Times are the thread's processor time, so
// that other work on the machine does not swamp the small cases.

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchWorld.h"
#include "document/xml/NodeRegistry.h"
#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "foundation/files/File.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/VelmoraInstrument.h"

namespace velmora {

// A device with one parameter, as the chain holds and saves any device.
class TBenchGainDevice : public TEffectDevice {
 public:
  TBenchGainDevice()
      : TEffectDevice(TString(u"Gain"), TString(), TString()),
        mpGain(new TFilterDeviceParameter(TString(u"Gain"), TRange<float>{0.0f, 1.0f}, 0.5f,
                                          TFilterDeviceParameter::kContinuousParameter, 0,
                                          TFilterDeviceParameter::kMixerAndDevice)) {
    RegisterParameter(mpGain.Get(), u"mpGain");
    UpdateElementName();
  }
  TPtr<TFilterDeviceParameter> mpGain;
};

namespace {

// The calling thread's processor time in seconds.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

TVelmoraInstrument& Selected() {
  return static_cast<TVelmoraInstrument&>(*BenchWorld().mpSong->SelectedInstrument());
}

std::vector<uint8_t> GetChunk() {
  const TDirectory temp = TDirectory::Temp();
  const TString name = ExtractFileName(TempFileName(temp, BenchPath(".xvmi")));
  std::vector<uint8_t> bytes;
  if (!TFileHandler::Instance()->SaveInstrument(temp, name)) return bytes;
  std::ifstream in(BenchPathText(temp.Path() + name), std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  TFile(temp.Path() + name).Delete();
  return bytes;
}

bool SetChunk(const std::vector<uint8_t>& bytes) {
  return RestoreChunk(bytes.data(), bytes.size());
}

// An instrument of one short sample named by `nameLength` characters, with
// `devices` gainers in its effect chain, saved as a chunk.
std::vector<uint8_t> MakeChunk(int nameLength, int devices) {
  TVelmoraInstrument& instrument = Selected();
  // After the world, whose registries are made with it; before the chain,
  // which takes the effect classes it accepts from the device factory.
  static const bool registered = [] {
    RegisterDocumentNodeClass(u"TBenchGainDevice", &CreateDocumentNodeOfClass<TBenchGainDevice>);
    TFilterDeviceFactory::TDeviceInfo record;
    record.mCategory = TString(u"Audio/Effects/Native");
    record.mDisplayName = TString(u"Gain");
    record.mTypeName = TString(u"TBenchGainDevice");
    record.mCreator = [] { return TPtr<TFilterDevice>(new TBenchGainDevice()); };
    TList<TFilterDeviceFactory::TDeviceInfo> records;
    records.Append(record);
    if (!TFilterDeviceFactory::Instance()) TFilterDeviceFactory::Create(false);
    TFilterDeviceFactory::Instance()->RegisterDevices(records, record.mCategory);
    return true;
  }();
  (void)registered;
  TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
  while (generator.SampleCount() > 0) generator.DeleteSample(0, false, false);
  while (generator.DeviceChainCount() > 0) generator.DeleteDeviceChain(0);
  TSample& sample = *generator.InsertSample(0, false, false, 0);
  sample.CreateSampleData(1000, 1, 16, 44100);
  for (int i = 0; i < 1000; ++i)
    sample.Buffer()->ChannelData(0)[i] = float(std::lround(8000 * std::sin(0.05 * i)));
  std::u16string name;
  for (int i = 0; i < nameLength; ++i) name += char16_t(u'a' + i % 26);
  sample.Name() = TString(name.c_str());
  generator.InsertDeviceChain(0);
  TFilterDeviceContainer& chain = *generator.DeviceChain(0);
  for (int i = 0; i < devices; ++i) chain.AppendDevice(new TBenchGainDevice());
  return GetChunk();
}

struct TCase {
  std::vector<uint8_t> mNone, mSmall, mLarge;
  double mSmallSize, mLargeSize;
};

void Run(benchmark::State& state, const TCase& sizes) {
  if (sizes.mNone.empty() || sizes.mSmall.empty() || sizes.mLarge.empty()) {
    state.SkipWithError("the chunks could not be made");
    return;
  }
  double none = 0, small = 0, large = 0;
  // Restore and save again, interleaved: base, small, large. A restore
  // first replaces the previous case's instrument unmeasured, so that each
  // case pays for taking down an instrument of its own size.
  auto roundTrip = [&](const std::vector<uint8_t>& chunk, double& total) {
    if (!SetChunk(chunk)) return false;
    const double start = ThreadSeconds();
    const bool restored = SetChunk(chunk);
    const bool saved = !GetChunk().empty();
    total += ThreadSeconds() - start;
    return restored && saved;
  };
  for (auto _ : state) {
    if (!roundTrip(sizes.mNone, none) || !roundTrip(sizes.mSmall, small) ||
        !roundTrip(sizes.mLarge, large)) {
      state.SkipWithError("a restore or a save failed");
      return;
    }
  }
  const double n = double(state.iterations());
  const double perSmall = (small - none) / n / sizes.mSmallSize;
  const double perLarge = (large - none) / n / sizes.mLargeSize;
  state.counters["base_ms"] = none / n * 1e3;
  state.counters["small_us_per"] = perSmall * 1e6;
  state.counters["large_us_per"] = perLarge * 1e6;
  state.counters["ratio"] = perLarge / perSmall;
}

void BM_ChunkSampleNameLength(benchmark::State& state) {
  static const TCase sizes{MakeChunk(0, 0), MakeChunk(10000, 0), MakeChunk(100000, 0), 10000,
                           100000};
  Run(state, sizes);
}

void BM_ChunkChainDevices(benchmark::State& state) {
  static const TCase sizes{MakeChunk(10, 0), MakeChunk(10, 240), MakeChunk(10, 2400), 240, 2400};
  Run(state, sizes);
}

BENCHMARK(BM_ChunkSampleNameLength)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ChunkChainDevices)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
