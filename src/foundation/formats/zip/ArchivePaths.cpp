#include "foundation/formats/zip/ArchivePaths.h"

#include "foundation/files/Directory.h"

namespace velmora {

namespace {

// The length of the first prefix of `path` that ends with an archive
// extension followed by a separator and names an existing file; 0 when none.
int ArchivePrefixLength(const TString& path) {
  for (const char16_t* extension : {u".xvms/", u".xvmi/"}) {
    for (int p = path.FindNoCase(extension); p != -1; p = path.FindNoCase(extension, p + 1)) {
      const int length = p + WideLength(extension) - 1;
      if (FileExists(path.SubString(0, length))) return length;
    }
  }
  return 0;
}

}  // namespace

bool PathPointsIntoDocumentArchive(const TString& path) { return ArchivePrefixLength(path) > 0; }

TString DocumentArchivePartOfPath(const TString& path) {
  const int length = ArchivePrefixLength(path);
  return length > 0 ? path.SubString(0, length) : path;
}

TString PathInsideDocumentArchive(const TString& path) {
  const int length = ArchivePrefixLength(path);
  return length > 0 ? path.SubString(length + 1) : path;
}

}  // namespace velmora
