#pragma once

#include "foundation/text/String.h"

namespace velmora {

class TDocumentNode;

// What samples ask of the song that holds them: whether it is being loaded
// and the temporary files it keeps sample data in. The song root implements
// it; a document whose root does not is no song to samples.
class TSongSampleFiles {
 public:
  virtual ~TSongSampleFiles();

  // The song of the node's document, or null.
  static TSongSampleFiles* Of(const TDocumentNode* node);

  // Non-zero while the file handler loads the song.
  virtual int ImportFlag() const = 0;
  // A new path for a temporary sample file with the suffix (".flac"), which
  // the song deletes when it dies unless it is kept.
  virtual TString NewTempSampleFileName(const TString& suffix) = 0;
  // The file must outlive the song (a copy on the clipboard refers to it).
  virtual void KeepTempSampleFile(const TString& path) = 0;
};

}  // namespace velmora
