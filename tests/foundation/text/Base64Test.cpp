/*
 * Checks Base64 encoding with padding, decoding with the irregular input it accepts, and that
 * decoding undoes encoding. Bytes travel as std::string, converted by ByteArrayOf and StringOf, so
 * a case can hold zero bytes.
 */
#include <gtest/gtest.h>

#include "StringPrinting.h"

#include <cstring>
#include <string>

#include "foundation/text/Base64.h"

namespace velmora {

namespace {

// The encoded characters without their terminator.
std::string Encoded(const std::string& bytes) {
  // Even empty input must give one character, the terminator. The string is then read up to the
  // first 0.
  const TArray<char> characters = Base64Encode(ByteArrayOf(bytes));
  EXPECT_GE(characters.Size(), 1);
  EXPECT_EQ(characters[characters.Size() - 1], 0);
  return std::string(characters.Data());
}

}  // namespace

TEST(Base64Test, EncodesStandardForm) {
  struct Case { std::string bytes; const char* characters; };
  // The case that starts with a zero byte gives its length, as the literal would otherwise end
  // there and be empty.
  const Case cases[] = {
      {"", ""},
      {"M", "TQ=="},
      {"Ma", "TWE="},
      {"Man", "TWFu"},
      {"Many", "TWFueQ=="},
      {std::string("\x00\xFF\x10", 3), "AP8Q"},
      {"\xFB\xFF", "+/8="},
  };
  for (const Case& c : cases) EXPECT_EQ(Encoded(c.bytes), c.characters);
}

TEST(Base64Test, Decodes) {
  struct Case { const char* characters; std::string bytes; };
  const Case cases[] = {
      {"", ""},
      {"TQ==", "M"},
      {"TQ=", "M"},        // the single "=" that older files hold
      {"TWE=", "Ma"},
      {"TWFu", "Man"},
      {"TW\r\nFu", "Man"}, // line breaks are skipped
      {"TWFueQ", "Man"},   // an unpadded partial group gives nothing
      {"TQ==TWFu", "M"},   // "=" ends the input
      {"+/8=", "\xFB\xFF"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StringOf(Base64Decode(ByteArrayOf(c.characters))), c.bytes) << c.characters;
}

TEST(Base64Test, RoundTripOfAllByteValuesAndLengths) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += char(i);
  // The lengths cover each remainder of a division by three twice: 0 and 3, 1 and 256, 2 and 254.
  for (size_t length : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(254), size_t(256)}) {
    const std::string part = bytes.substr(0, length);
    EXPECT_EQ(StringOf(Base64Decode(Base64Encode(ByteArrayOf(part)))), part) << length;
  }
}

}  // namespace velmora
