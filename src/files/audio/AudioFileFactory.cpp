#include <iterator>

#include "files/audio/AifFile.h"
#include "files/audio/AudioFile.h"
#include "files/audio/DirectShowAudioFile.h"
#include "files/audio/FlacFile.h"
#include "files/audio/OggVorbisFile.h"
#include "files/audio/WaveFile.h"
#include "foundation/files/Directory.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

namespace {

TStringList PatternList(std::initializer_list<const char16_t*> patterns) {
  TStringList list;
  for (const char16_t* pattern : patterns) list.Append(TString(pattern));
  return list;
}

// The formats in the order the factory tries them, with their patterns.
// FFmpeg comes last: it also takes the WAV and AIFF files their own readers
// refuse.
struct TAudioFileFormat {
  TStringList (*mPatterns)();
  TAudioFile* (*mCreate)();
};

const TAudioFileFormat kFormats[] = {
    {[] { return PatternList({u"*.wav"}); }, [] { return static_cast<TAudioFile*>(new TWaveFile()); }},
    {AifFileExtensions, [] { return static_cast<TAudioFile*>(new TAifFile()); }},
    {[] {
       return PatternList({u"*.flac", u"*.fla"});
     },
     [] { return static_cast<TAudioFile*>(new TFlacFile()); }},
    {OggVorbisFileExtensions, [] { return static_cast<TAudioFile*>(new TOggVorbisFile()); }},
    {DirectShowAudioFileExtensions, [] { return static_cast<TAudioFile*>(new TDirectShowAudioFile()); }},
};

}  // namespace

TStringList ReadableAudioFileExtensions() {
  TStringList patterns;
  for (const TAudioFileFormat& format : kFormats) patterns.AppendList(format.mPatterns());
  return patterns;
}

TPtr<TAudioFile> CreateAudioFileForPath(const TString& path, TString& errorText, TExtraChannels extra) {
  errorText.Clear();
  const TAudioFileFormat& ffmpeg = kFormats[std::size(kFormats) - 1];
  for (const TAudioFileFormat& format : kFormats) {
    // Only FFmpeg drops channels: a file of more that its own reader
    // refuses (Ogg Vorbis) goes to FFmpeg too when its first two will do.
    const bool dropsChannels = &format == &ffmpeg && extra == TExtraChannels::kDropBeyondTwo && !errorText.IsEmpty();
    if (!dropsChannels && !MatchesFileExtensionFilter(path, format.mPatterns())) continue;
    TPtr<TAudioFile> file(format.mCreate());
    file->SetExtraChannels(extra);
    try {
      file->OpenForReading(path);
      return file;
    } catch (const TOutOfMemoryException&) {
      throw;  // not a refusal of the format: no other format would do better
    } catch (const TReadableException& exception) {
      errorText = exception.Message();
    }
  }
  if (errorText.IsEmpty()) {
    errorText = ExpandProductMacros(TString(u"The specified file is not a valid audio file!"));
  }
  return TPtr<TAudioFile>();
}

TPtr<TAudioFile> OpenAudioFile(const TString& path, TString& errorText, TExtraChannels extra) {
  return CreateAudioFileForPath(path, errorText, extra);
}

}  // namespace velmora
