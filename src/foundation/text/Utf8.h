#pragma once

#include <cstddef>

#include "foundation/text/String.h"

namespace velmora {

// UTF-8 <-> UTF-16 without the platform's converters.

// Whether the bytes are well-formed UTF-8: no overlong forms, no encoded
// surrogates, nothing above U+10FFFF, no truncated sequence at the end.
bool IsValidUtf8(const char* bytes, size_t count);

// Decodes the bytes; each malformed sequence becomes one U+FFFD.
TString DecodeUtf8(const char* bytes, size_t count);

// Bytes needed for the units (without terminator); lone surrogates count
// as U+FFFD.
size_t Utf8EncodedSize(const char16_t* units, int count);
// Writes exactly Utf8EncodedSize(units, count) bytes to `out`.
void EncodeUtf8(const char16_t* units, int count, char* out);

}  // namespace velmora
