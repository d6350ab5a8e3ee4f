// Loading a long stereo 24-bit sample: frames per second through the audio
// file layer (WAV and FLAC, opened, decoded and converted to the engine's
// float channels). Each format in turns with a peer doing the same
// decoding (the side that goes first changing round by round; ratio_to_peer
// is ours over the peer's time): FLAC next to libFLAC decoding the same
// file on its own and to the `flac -d` command line program run as a
// separate process, Ogg Vorbis next to an ov_read loop, MP3 and AAC through
// FFmpeg next to a libavcodec loop, and 24-bit AIFF next to the same data
// as WAV.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files/audio/AudioFile.h"
#include "files/audio/WaveFile.h"
#include "foundation/system/ProcessLauncher.h"
#include "support/PeerRounds.h"

namespace velmora {

namespace {

constexpr int kSeconds = 120;
constexpr int kRate = 44100;
constexpr int64_t kFrames = int64_t(kSeconds) * kRate;

std::string Folder() {
  const char* tmp = std::getenv("TMPDIR");
  static const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-audio-bench-" +
                                    std::to_string(getpid()) + "/";
  return folder;
}

std::string WavPath() { return Folder() + "long.wav"; }
std::string FlacPath() { return Folder() + "long.flac"; }

int Run(const std::vector<std::string>& argv) {
  std::vector<const char*> args;
  for (const std::string& arg : argv) args.push_back(arg.c_str());
  args.push_back(nullptr);
  return RunChildProcess(args.data());
}

TString ToPath(const std::string& path) {
  TString result;
  result.FromMultiByte(path.c_str());
  return result;
}

// Music-like material (a chord with vibrato and some noise), written once as
// a 24-bit WAV by the layer and encoded to FLAC by the flac program.
bool MakeFiles() {
  static const bool made = [] {
    std::filesystem::create_directories(Folder());
    TPtr<TWaveFile> wav(new TWaveFile());
    wav->OpenForWriting(ToPath(WavPath()), kRate, kInt24, 2);
    TAudioStream* stream = wav->InnermostStream();
    const int block = stream->PreferredBlockSize();
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    TAudioChannels channels(2);
    channels[0] = left.data();
    channels[1] = right.data();
    uint32_t noise = 1;
    for (int64_t done = 0; done < kFrames; done += block) {
      const int n = int(std::min<int64_t>(block, kFrames - done));
      for (int i = 0; i < n; ++i) {
        const double t = double(done + i) / kRate;
        const double vibrato = 1.0 + 0.003 * std::sin(2 * M_PI * 5.0 * t);
        noise = noise * 1664525u + 1013904223u;
        const double n01 = double(noise >> 8) / double(1 << 24) - 0.5;
        const double chord = std::sin(2 * M_PI * 220.0 * vibrato * t) + 0.6 * std::sin(2 * M_PI * 277.2 * t) +
                             0.4 * std::sin(2 * M_PI * 329.6 * vibrato * t);
        left[size_t(i)] = float(9000.0 * chord + 300.0 * n01);
        right[size_t(i)] = float(8000.0 * chord * std::cos(t) + 300.0 * n01);
      }
      stream->WriteFramesConverted(channels, n, false);
    }
    wav->Close();
    return Run({"flac", "-s", "-f", "-5", "-o", FlacPath(), WavPath()}) == 0;
  }();
  return made;
}

// Opens the file through the factory and converts every frame into the
// float channels, in blocks of the stream's preferred size; the frames.
int64_t LoadAll(const std::string& path, std::vector<float>& left, std::vector<float>& right) {
  TString error;
  TPtr<TAudioFile> file = OpenAudioFile(ToPath(path), error);
  if (!file) return 0;
  TAudioStream* stream = file->InnermostStream();
  const int block = stream->PreferredBlockSize();
  const int64_t total = std::min<int64_t>(file->InnermostNumFrames(), int64_t(left.size()));
  TAudioChannels channels(2);
  int64_t frames = 0;
  while (frames < total) {
    channels[0] = left.data() + frames;
    channels[1] = right.data() + frames;
    const int got = stream->ReadFramesConverted(channels, int(std::min<int64_t>(block, total - frames)));
    if (got <= 0) break;
    frames += got;
  }
  benchmark::DoNotOptimize(left.data());
  return frames;
}

void LoadThroughLayer(benchmark::State& state, const std::string& path) {
  if (!MakeFiles()) {
    state.SkipWithError("the flac program is missing");
    return;
  }
  std::vector<float> left(static_cast<size_t>(kFrames)), right(static_cast<size_t>(kFrames));
  int64_t frames = 0;
  for (auto _ : state) {
    frames = LoadAll(path, left, right);
    if (frames == 0) {
      state.SkipWithError("the file can't be opened");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * frames);
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LoadFlac(benchmark::State& state) { LoadThroughLayer(state, FlacPath()); }
void BM_LoadWav(benchmark::State& state) { LoadThroughLayer(state, WavPath()); }

// libFLAC alone: decoding the file with a write callback that only looks at
// the first sample of each block.
FLAC__StreamDecoderWriteStatus CountingWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                             const FLAC__int32* const buffer[], void* data) {
  *static_cast<int64_t*>(data) += frame->header.blocksize;
  benchmark::DoNotOptimize(buffer[0][0]);
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
void IgnoreError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

// libFLAC's own decode of the file; the frames.
int64_t BareFlac(const std::string& path) {
  int64_t frames = 0;
  FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
  FLAC__stream_decoder_init_file(decoder, path.c_str(), CountingWrite, nullptr, IgnoreError, &frames);
  FLAC__stream_decoder_process_until_end_of_stream(decoder);
  FLAC__stream_decoder_delete(decoder);
  return frames;
}

BENCHMARK(BM_LoadFlac)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadWav)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the further formats, each in turns with its bare decoder or, for
// AIFF, with the same data as WAV

// The same material as AIFF (sox), Ogg Vorbis (sox), MP3 and AAC
// (ffmpeg).
bool MakeFormatFiles() {
  static const bool made =
      MakeFiles() && Run({"sox", WavPath(), Folder() + "long.aif"}) == 0 &&
      Run({"sox", WavPath(), Folder() + "long.ogg"}) == 0 &&
      Run({"ffmpeg", "-v", "quiet", "-y", "-i", WavPath(), "-c:a", "libmp3lame", "-b:a", "192k",
           Folder() + "long.mp3"}) == 0 &&
      Run({"ffmpeg", "-v", "quiet", "-y", "-i", WavPath(), "-c:a", "aac", "-b:a", "192k", Folder() + "long.m4a"}) == 0;
  return made;
}

// libvorbisfile's own 16-bit decode into one buffer.
int64_t BareVorbis(const std::string& path, std::vector<int16_t>& out) {
  OggVorbis_File vf;
  if (ov_fopen(path.c_str(), &vf) != 0) return 0;
  int64_t bytes = 0;
  int section = 0;
  for (;;) {
    const long got = ov_read(&vf, reinterpret_cast<char*>(out.data()) + bytes % (1 << 20), 8192, 0, 2, 1, &section);
    if (got <= 0) break;
    bytes += got;
  }
  ov_clear(&vf);
  benchmark::DoNotOptimize(out.data());
  return bytes / 4;
}

// libavformat and libavcodec decoding every frame, touching its first
// sample.
int64_t BareFfmpeg(const std::string& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return 0;
  avformat_find_stream_info(format, nullptr);
  const AVCodec* codec = nullptr;
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(context, format->streams[index]->codecpar);
  avcodec_open2(context, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int64_t frames = 0;
  const auto drain = [&] {
    while (avcodec_receive_frame(context, frame) == 0) {
      frames += frame->nb_samples;
      benchmark::DoNotOptimize(frame->extended_data[0][0]);
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index) avcodec_send_packet(context, packet);
    av_packet_unref(packet);
    drain();
  }
  avcodec_send_packet(context, nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  avformat_close_input(&format);
  return frames;
}

template <typename TPeer>
void Rounds(benchmark::State& state, const std::string& ours, TPeer&& peer, bool (*makeFiles)() = MakeFormatFiles) {
  if (!makeFiles()) {
    state.SkipWithError("a program is missing: flac, sox or ffmpeg");
    return;
  }
  std::vector<float> left(size_t(kFrames) + 8192, 0.0f), right(size_t(kFrames) + 8192, 0.0f);
  PeerRounds::RunRounds(
      state, int32_t(kFrames), [&] { LoadAll(Folder() + ours, left, right); }, peer);
}

void BM_OggThroughLayerVsOvRead(benchmark::State& state) {
  std::vector<int16_t> out(1 << 20);
  Rounds(state, "long.ogg", [&] { BareVorbis(Folder() + "long.ogg", out); });
}

void BM_Mp3ThroughLayerVsLibavcodec(benchmark::State& state) {
  Rounds(state, "long.mp3", [&] { BareFfmpeg(Folder() + "long.mp3"); });
}

void BM_AacThroughLayerVsLibavcodec(benchmark::State& state) {
  Rounds(state, "long.m4a", [&] { BareFfmpeg(Folder() + "long.m4a"); });
}

void BM_Aiff24VsWav24(benchmark::State& state) {
  std::vector<float> left(size_t(kFrames) + 8192, 0.0f), right(size_t(kFrames) + 8192, 0.0f);
  Rounds(state, "long.aif", [&] { LoadAll(WavPath(), left, right); });
}

// The FLAC through the layer against libFLAC alone, and against the flac
// program decoding it to a WAV stream as its own process (so process start
// and the WAV output are part of its time).
void BM_FlacThroughLayerVsLibFlac(benchmark::State& state) {
  Rounds(
      state, "long.flac", [] { BareFlac(FlacPath()); }, MakeFiles);
}

void BM_FlacThroughLayerVsFlacProgram(benchmark::State& state) {
  bool decoded = true;
  Rounds(
      state, "long.flac",
      [&] {
        decoded = decoded && Run({"flac", "-d", "-s", "-f", "-c", FlacPath()}) == 0;
      },
      MakeFiles);
  if (!decoded) state.SkipWithError("flac -d failed");
}

BENCHMARK(BM_FlacThroughLayerVsLibFlac)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FlacThroughLayerVsFlacProgram)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_OggThroughLayerVsOvRead)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Mp3ThroughLayerVsLibavcodec)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_AacThroughLayerVsLibavcodec)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Aiff24VsWav24)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  using namespace velmora;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
