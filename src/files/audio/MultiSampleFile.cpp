/*
 * Picks a reader by file extension and runs the loading steps shared by the formats.
 * OpenMultiSampleFile only constructs the reader, so the list stays empty until Read is called;
 * Read then has the subclass's Parse fill it and fixes up the paths.
 */
#include "files/audio/MultiSampleFile.h"

#include "files/audio/SfzMultiSampleFile.h"
#include "foundation/files/Directory.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

TStringList MultiSampleFileWildcards() { return TStringList::ConstructWithElement(TString(u"*.sfz")); }

TMultiSampleFile::TMultiSampleFile(const TString& path) : mPath(path) {}

TMultiSampleFile::~TMultiSampleFile() = default;

void TMultiSampleFile::Read() {
  mSamples.ReleaseAll();
  try {
    Parse();
  } catch (const TReadableException& exception) {
    // Rethrown only while the list is empty; otherwise control falls through, so a partial list
    // still gets its paths resolved.
    if (mSamples.IsEmpty()) throw;
    ShowWarningMessage(exception.Message(), TString(u"Warning"));
  }
  ResolveSamplePaths();
}

void TMultiSampleFile::ResolveSamplePaths() {
  const TDirectory folder = ExtractDirectory(mPath);
  TSampleList kept;
  for (const TPtr<TSampleFile>& sample : mSamples) {
    if (sample->mPath.IsEmpty()) continue;
    // A path that exists as given wins over the instrument's folder; a missing absolute path stays
    // unchanged, and its entry is kept.
    if (!FileExists(sample->mPath) && IsRelativePath(sample->mPath)) {
      const TDirectory sampleFolder(folder.Path() + ExtractDirectory(sample->mPath).Path());
      sample->mPath = sampleFolder.Path() + ExtractFileName(sample->mPath);
    }
    // An unnamed "kick.wav" becomes "kick".
    if (sample->mName.IsEmpty()) sample->mName = ExtractFileNameWithoutExtension(sample->mPath);
    kept.Append(sample);
  }
  mSamples = kept;
}

TPtr<TMultiSampleFile> OpenMultiSampleFile(const TString& path, TString& errorText) {
  errorText.Clear();
  try {
    if (path.EndsWithNoCase(TString(u".sfz"))) return TPtr<TMultiSampleFile>(new TSfzMultiSampleFile(path));
    errorText = ExpandProductMacros(TString(u"Unknown or unsupported multi-sample file."));
  } catch (const TReadableException& exception) {
    errorText = exception.Message();
  }
  return TPtr<TMultiSampleFile>();
}

}  // namespace velmora
