#pragma once

#include <cstddef>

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

}  // namespace velmora
