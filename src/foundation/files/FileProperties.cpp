/*
 * Fills a listing entry's date, time, size and flags from its stat record, looking at the name
 * only for a leading dot.
 */
#include "foundation/files/FileProperties.h"

#include <ctime>

namespace velmora {

void TFileProperties::SetFileTimes(TFileProperties& properties, const struct stat& info,
                                   const char* nameBytes) {
  tm local;
  const time_t stamp = info.st_mtime;
  if (localtime_r(&stamp, &local)) {
    // The C library counts months from 0 and years from 1900: month 0 and year 124 become January
    // 2024.
    properties.mModificationDate = TDate(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    properties.mModificationTime = TDayTime(local.tm_hour, local.tm_min, local.tm_sec);
  } else {
    properties.mModificationDate = TDate();
    properties.mModificationTime = TDayTime();
  }
  properties.mSize = int64_t(info.st_size);
  properties.mFlags = 0;
  if (!(info.st_mode & S_IWUSR)) {
    properties.mFlags |= kReadOnly;
  }
  if (nameBytes[0] == '.') {
    properties.mFlags |= kHidden;
  }
}

}  // namespace velmora
