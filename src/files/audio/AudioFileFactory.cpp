#include "files/audio/AifFile.h"
#include "files/audio/AudioFile.h"
#include "files/audio/FlacFile.h"
#include "files/audio/OggVorbisFile.h"
#include "files/audio/WaveFile.h"
#include "foundation/files/Directory.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

namespace {

// The formats in the order the factory tries them, with their patterns.
struct TAudioFileFormat {
  const char16_t* mPatterns[3];  // null-terminated
  TAudioFile* (*mCreate)();
};

const TAudioFileFormat kFormats[] = {
    {{u"*.wav", nullptr}, [] { return static_cast<TAudioFile*>(new TWaveFile()); }},
    {{u"*.aiff", u"*.aif", nullptr}, [] { return static_cast<TAudioFile*>(new TAifFile()); }},
    {{u"*.flac", u"*.fla", nullptr}, [] { return static_cast<TAudioFile*>(new TFlacFile()); }},
    {{u"*.ogg", nullptr}, [] { return static_cast<TAudioFile*>(new TOggVorbisFile()); }},
};

TStringList PatternsOf(const TAudioFileFormat& format) {
  TStringList patterns;
  for (const char16_t* const* pattern = format.mPatterns; *pattern; ++pattern) patterns.Append(TString(*pattern));
  return patterns;
}

}  // namespace

TStringList ReadableAudioFileExtensions() {
  TStringList patterns;
  for (const TAudioFileFormat& format : kFormats) patterns.AppendList(PatternsOf(format));
  return patterns;
}

TPtr<TAudioFile> CreateAudioFileForPath(const TString& path, TString& errorText) {
  errorText.Clear();
  for (const TAudioFileFormat& format : kFormats) {
    if (!MatchesFileExtensionFilter(path, PatternsOf(format))) continue;
    TPtr<TAudioFile> file(format.mCreate());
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

TPtr<TAudioFile> OpenAudioFile(const TString& path, TString& errorText) {
  return CreateAudioFileForPath(path, errorText);
}

}  // namespace velmora
