#include "files/audio/FfmpegLibrary.h"

#include "foundation/system/SharedLibraries.h"

namespace velmora {

namespace {

// The libraries of the FFmpeg the module was built with, each after those
// it needs; opened at the first use and kept open.
const TOptionalLibrary<TFfmpegApi>& Ffmpeg() {
  static const TOptionalLibrary<TFfmpegApi> sLoad = LoadOptionalLibrary<TFfmpegApi>(
      {"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
       "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)},
      [](TSharedLibraries& libraries, TFfmpegApi& api) {
        bool complete = true;
        VELMORA_FFMPEG_FUNCTIONS(VELMORA_FIND_FUNCTION)
        return complete;
      });
  return sLoad;
}

}  // namespace

const TFfmpegApi* LoadedFfmpeg() { return Ffmpeg().mLoaded ? &Ffmpeg().mApi : nullptr; }

TString FfmpegLoadError() {
  TString reason;
  reason.FromMultiByte(Ffmpeg().mLibraries.Error().c_str());
  return TString(u"FFmpeg is not available (") + reason + TString(u")");
}

}  // namespace velmora
