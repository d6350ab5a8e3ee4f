#pragma once

#include "foundation/memory/Array.h"

namespace velmora {

// Standard base64 ("A-Z a-z 0-9 + /", "=" padding).

// The characters of the bytes, followed by a terminating zero character.
TArray<char> Base64Encode(const TArray<char>& bytes);
// The bytes of the characters. CR and LF are skipped, unknown characters
// count as 0, "=" or a zero character ends the input; a final group with
// one "=" (as older files wrote for one left-over byte) reads like the
// standard "==".
TArray<char> Base64Decode(const TArray<char>& characters);

}  // namespace velmora
