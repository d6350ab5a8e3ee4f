#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/text/String.h"

namespace velmora {

// One open iconv conversion between two named encodings. An encoding the
// platform does not know raises TReadableException.
class TTextEncodingConverter {
 public:
  TTextEncodingConverter(const TString& from, const TString& to);
  ~TTextEncodingConverter();
  TTextEncodingConverter(const TTextEncodingConverter&) = delete;
  TTextEncodingConverter& operator=(const TTextEncodingConverter&) = delete;

  // The iconv call: converts from *input (*inputLeft bytes) into *output
  // (*outputLeft bytes), advancing both. Returns iconv's result; errno
  // tells why it stopped.
  size_t Convert(const char** input, size_t* inputLeft, char** output, size_t* outputLeft);

 private:
  void* mDescriptor;
};

// Releases the conversion buffers of TString::CString (system shutdown).
void ReleaseStringConversionBuffers();

// The conversion buffers of TString::CString keep one row per thread role
// and one shared by every other thread. The thread system installs the role
// query when it starts; unset, every caller uses the shared row.
inline constexpr int kStringConversionRoleRows = 7;
// The calling thread's role (0 .. kStringConversionRoleRows - 1), or any
// other number for none.
using TStringConversionRoleQuery = int32_t (*)();
void SetStringConversionRoleQuery(TStringConversionRoleQuery query);

}  // namespace velmora
