/*
 * Turns bytes into Base64 text and back, three bytes to four characters, with '=' filling up a
 * last group that is short. The encoded array ends with a zero character, at which decoding stops.
 */
#include "foundation/text/Base64.h"

#include <cstdint>

namespace velmora {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A character outside the alphabet gives 0, the same as 'A', so it adds six zero bits to the
// group.
int CharacterValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;
}

}  // namespace

TArray<char> Base64Encode(const TArray<char>& bytes) {
  const int count = bytes.Size();
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.Data());
  // Rounds up to whole groups and adds the terminator: 4 bytes give 8 characters and a size of 9,
  // so Size() is one more than the text length.
  TArray<char> result((count + 2) / 3 * 4 + 1);
  char* out = result.Data();
  int at = 0;
  for (; at + 3 <= count; at += 3) {
    const uint32_t group = (uint32_t(in[at]) << 16) | (uint32_t(in[at + 1]) << 8) | in[at + 2];
    *out++ = kAlphabet[(group >> 18) & 63];
    *out++ = kAlphabet[(group >> 12) & 63];
    *out++ = kAlphabet[(group >> 6) & 63];
    *out++ = kAlphabet[group & 63];
  }
  const int left = count - at;
  if (left > 0) {
    const uint32_t group = (uint32_t(in[at]) << 16) | (left == 2 ? uint32_t(in[at + 1]) << 8 : 0);
    *out++ = kAlphabet[(group >> 18) & 63];
    *out++ = kAlphabet[(group >> 12) & 63];
    *out++ = left == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    *out++ = '=';
  }
  *out = 0;
  return result;
}

TArray<char> Base64Decode(const TArray<char>& characters) {
  TArray<char> bytes(characters.Size() / 4 * 3 + 3);
  char* out = bytes.Data();
  uint32_t group = 0;
  int pending = 0;
  bool padded = false;
  for (const char c : characters) {
    if (c == '\r' || c == '\n') continue;
    if (c == 0) break;  // the terminator of an encoded text
    if (c == '=') {
      padded = true;
      break;
    }
    // Each character adds six bits. For "TQ==", 19 and 16 make 1232, and dropping the four filler
    // bits below leaves 77, the byte 'M'.
    group = (group << 6) | uint32_t(CharacterValue(c));
    if (++pending == 4) {
      *out++ = char(group >> 16);
      *out++ = char(group >> 8);
      *out++ = char(group);
      group = 0;
      pending = 0;
    }
  }
  // Only a padded end gives the bytes of a partial group.
  if (padded && pending == 3) {
    *out++ = char(group >> 10);
    *out++ = char(group >> 2);
  } else if (padded && pending == 2) {
    *out++ = char(group >> 4);
  }
  // The first size was an upper bound; this cuts the array to the bytes written.
  bytes.Reallocate(int(out - bytes.Data()));
  return bytes;
}

}  // namespace velmora
