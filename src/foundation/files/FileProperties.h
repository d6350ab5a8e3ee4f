#pragma once

#include <cstdint>
#include <sys/stat.h>

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/String.h"

namespace velmora {

// One entry of a folder listing.
class TFileProperties : public TReferenceCountable {
 public:
  enum TFlags : uint32_t { kReadOnly = 1, kSystem = 2, kHidden = 4 };

  // Date, time (local, of the last write), size and flags of the status
  // record of the entry whose name has these bytes (read instead of the
  // name's text, which a long listing no longer holds in the cache); a
  // name starting with '.' counts as hidden, a file without the owner's
  // write permission as read-only.
  static void SetFileTimes(TFileProperties& properties, const struct stat& info,
                           const char* nameBytes);

  TString mName;
  TDate mModificationDate;
  TDayTime mModificationTime;
  int64_t mSize = 0;
  uint32_t mFlags = 0;
};

}  // namespace velmora
