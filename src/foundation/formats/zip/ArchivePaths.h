#pragma once

#include "foundation/text/String.h"

namespace velmora {

// A sample of a song or instrument file can be named by a path that runs
// through the archive file as if it were a folder: the archive's path, '/',
// then the entry's name inside it ("/music/Demo.xvms/SampleData/x.flac").
// Only an existing ".xvms" or ".xvmi" file counts, its extension matched
// regardless of case.

bool PathPointsIntoDocumentArchive(const TString& path);
// The archive file's path; `path` itself when it runs through no archive.
TString DocumentArchivePartOfPath(const TString& path);
// The entry's name inside the archive; `path` itself when it runs through
// no archive.
TString PathInsideDocumentArchive(const TString& path);

}  // namespace velmora
