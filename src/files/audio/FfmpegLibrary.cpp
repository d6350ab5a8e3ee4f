/*
 * Loads the three FFmpeg libraries on first use and fills a table with the functions the reader
 * needs; the outcome is kept and shared by later calls. LoadedFfmpeg gives that table, or null
 * after a failed load, for which FfmpegLoadError words the reason.
 */
#include "files/audio/FfmpegLibrary.h"

#include "foundation/system/SharedLibraries.h"

namespace velmora {

const char* const kFfmpegLibraries[3] = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)};

namespace {

// Opened at the first use and kept open.
const TOptionalLibrary<TFfmpegApi>& Ffmpeg() {
  static TLazyLibrary<TFfmpegApi> sLibrary([] {
    return LoadOptionalLibrary<TFfmpegApi>(
        {kFfmpegLibraries[0], kFfmpegLibraries[1], kFfmpegLibraries[2]},
        [](TSharedLibraries& libraries, TFfmpegApi& api) {
          bool complete = true;
          VELMORA_FFMPEG_FUNCTIONS(VELMORA_FIND_FUNCTION)
          return complete;
        });
  });
  return sLibrary.Get();
}

}  // namespace

const TFfmpegApi* LoadedFfmpeg() { return Ffmpeg().mLoaded ? &Ffmpeg().mApi : nullptr; }

TString FfmpegLoadError() { return Ffmpeg().mLibraries.Explain(u"Reading this file"); }

}  // namespace velmora
