/*
 * Translates between a zip entry header's packed fields and the program's dates, text and folder
 * test. The UTF-8 bit in mFlag links the text methods: SetName sets or clears it, and Name and
 * Comment choose their decoding by it.
 */
#include <algorithm>

#include "foundation/files/Directory.h"
#include "foundation/formats/zip/ZipArchive.h"

namespace velmora {

namespace {

bool IsSeparatorByte(char c) { return c == '/' || c == '\\'; }

TString DecodeText(const TByteArray& bytes, uint16_t flag) {
  if (bytes.IsEmpty()) return TString();
  TString text;
  text.FromMultiByteArray(bytes, (flag & TZipFileHeader::kFlagUtf8) ? kStringEncodingUtf8 : kStringEncodingSystem);
  return text;
}

}  // namespace

TDate DecodeDosDate(uint16_t date) {
  const int day = date & 31;
  const int month = std::clamp((date >> 5) & 15, 1, 12);
  return TDate(day == 0 ? 1 : day, month, 1980 + (date >> 9));
}

// Limits matter because the bit fields hold more than a clock does: a seconds field of 31 doubles
// to 62 and becomes 59.
TDayTime DecodeDosTime(uint16_t time) {
  return TDayTime(std::min(time >> 11, 23), std::min((time >> 5) & 63, 59), std::min(2 * (time & 31), 59));
}

// The year sits above bit 9, the month above bit 5: 15 March 2024 gives 44 * 512 + 3 * 32 + 15 =
// 22639.
uint16_t EncodeDosDate(const TDate& date) {
  const int year = date.mYear > 1980 ? date.mYear - 1980 : 0;
  return uint16_t(year * 512 + date.mMonth * 32 + date.mDay);
}

uint16_t EncodeDosTime(const TDayTime& time) {
  return uint16_t(time.mHour * 2048 + time.mMinute * 32 + time.mSecond / 2);
}

bool ZipEntryIsDirectory(uint16_t versionMadeBy, uint32_t externalAttributes, const TByteArray& name) {
  if (!name.IsEmpty() && IsSeparatorByte(name[name.Size() - 1])) return true;
  // Hosts whose attributes carry a Unix mode in their high half.
  switch (versionMadeBy >> 8) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 9: case 10: case 12: case 13:
    case 15: case 16: case 17: case 18: case 19: case 30:
      // Bit 30 is the Unix directory bit 0x4000, moved up 16 bits with the mode.
      return (externalAttributes & (1u << 30)) != 0;
    default:
      return (externalAttributes & 0x10) != 0;
  }
}

void TZipFileHeader::SetName(const TString& name) {
  const TString converted = ConvertStoredPathSeparators(name);
  if (converted.IsAscii()) {
    mFlag &= uint16_t(~kFlagUtf8);
  } else {
    mFlag |= kFlagUtf8;
  }
  // ASCII text has the same bytes in UTF-8, so one conversion serves both branches.
  converted.ToMultiByte(mName, kStringEncodingUtf8);
}

TString TZipFileHeader::Name() const { return DecodeText(mName, mFlag); }

TString TZipFileHeader::Comment() const { return DecodeText(mComment, mFlag); }

void TZipFileHeader::ConvertSlashes() { std::replace(mName.begin(), mName.end(), '\\', '/'); }

}  // namespace velmora
