/*
 * Checks TFile and the free functions around it on real files: opening, typed and raw transfer,
 * strings, text lines, seeking and error texts. The fixture's WriteBytes and ReadBytes reach the
 * disk without TFile, so one side of a transfer can be compared with literal bytes. Tests that
 * write close the file before looking at its bytes, because output is buffered, and may then
 * reopen the same object to read. Typed reads and failed writes throw, and ThrownText turns that
 * into a comparable text; opens, seeks and raw reads answer by their result. The last test
 * replaces the global exception log writer and unsets it at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/files/File.h"
#include "foundation/memory/Array.h"
#include "foundation/text/Exceptions.h"
#include "support/TestEnvironment.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using TBytes = std::vector<uint8_t>;
using VelmoraTest::ThrownText;

// gtest builds a new fixture object for each test, so mFolder is set again before each body runs.
class FileTest : public ::testing::Test {
 protected:
  // The slash stays at the end of mFolder, so the helpers can append a bare name, and PathOf("")
  // gives the folder itself, which OpenModesAndPaths relies on.
  void SetUp() override { mFolder = VelmoraTest::MakeTempFolder("files") + "/"; }

  TString PathOf(const std::string& name) const {
    TString path;
    path.FromMultiByte((mFolder + name).c_str());
    return path;
  }

  // Returns the path so that the call can stand directly in a TFile constructor: the bytes are on
  // disk before the TFile exists.
  TString WriteBytes(const std::string& name, const TBytes& bytes) const {
    VelmoraTest::WriteFileBytes(mFolder + name, bytes);
    return PathOf(name);
  }

  TBytes ReadBytes(const std::string& name) const { return VelmoraTest::ReadFileBytes(mFolder + name); }

  std::string mFolder;
};

TEST_F(FileTest, OpenModesAndPaths) {
  // Without a path an open is refused, and the mode must stay at its initial value instead of
  // taking the one asked for.
  TFile unnamed;
  EXPECT_EQ(unnamed.OpenMode(), TFile::kReadWriteNew);
  EXPECT_FALSE(unnamed.Open(TFile::kRead));
  EXPECT_EQ(unnamed.OpenMode(), TFile::kReadWriteNew);  // untouched by the refusal
  EXPECT_FALSE(unnamed.Exists());

  // A missing file answers each question with false or zero and does not throw; the same object is
  // asked for its time stamp further down.
  TFile missing(PathOf("missing.bin"));
  EXPECT_FALSE(missing.Exists());
  EXPECT_FALSE(missing.Open(TFile::kRead));
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.Size(), 0);
  EXPECT_FALSE(missing.Delete());

  // A folder is no file, in any mode.
  TFile folder(PathOf(""));
  EXPECT_FALSE(folder.Exists());
  for (int32_t mode : {TFile::kRead, TFile::kWrite, TFile::kReadAppend}) {
    EXPECT_FALSE(folder.Open(mode)) << mode;
  }

  // '\' is an ordinary character here: one file, no sub-folder.
  TFile file(PathOf("a\\b.bin"));
  ASSERT_TRUE(file.Open(TFile::kWrite));
  EXPECT_TRUE(file.IsOpenForWriting());
  file.WriteByte(7);
  file.Close();
  EXPECT_EQ(ReadBytes("a\\b.bin"), TBytes{7});
  EXPECT_TRUE(file.Exists());

  // Lower bounds only, since the exact time depends on when the test runs.
  EXPECT_GT(file.ModificationTimeStamp(), 1500000000u);
  EXPECT_GE(file.ModificationDate().mYear, 2017);
  EXPECT_EQ(missing.ModificationTimeStamp(), 0u);

  // Appending must keep the 7 written before: one old byte and one new one give the size 2 checked
  // after reopening. A kWrite here would start the file afresh.
  ASSERT_TRUE(file.Open(TFile::kAppend));
  file.WriteByte(8);
  file.Close();
  ASSERT_TRUE(file.Open(TFile::kRead));
  EXPECT_FALSE(file.IsOpenForWriting());
  EXPECT_EQ(file.Size(), 2);
  file.Close();
  EXPECT_TRUE(file.Delete());
  EXPECT_FALSE(file.Exists());
}

TEST_F(FileTest, TypedValuesInBothByteOrders) {
  // The whole round trip runs once per order. The second round reuses typed.bin, so opening with
  // kWrite also has to drop the bytes of the first.
  for (int32_t order : {int32_t(TFile::kLittleEndian), int32_t(TFile::kBigEndian)}) {
    SCOPED_TRACE(order);
    TFile file(PathOf("typed.bin"));
    file.SetByteOrder(order);
    ASSERT_TRUE(file.Open(TFile::kWrite));
    // The bytes within the multi-byte integers differ, so a missing or doubled swap changes the
    // result, and the negative values show that signs survive.
    const uint8_t three[3] = {0x01, 0x02, 0x03};
    const int16_t shorts[2] = {-2, 0x1234};
    const int32_t ints[2] = {-5, 0x01020304};
    const double doubles[2] = {0.5, -1e300};
    file.WriteByte(0xAB);
    file.WriteInt16(0x0102);
    file.WriteInt24(three);
    file.WriteInt32(0x0A0B0C0D);
    file.WriteInt16Array(shorts, 2);
    file.WriteInt24Array(three, 1);
    file.WriteInt32Array(ints, 2);
    file.WriteFloat64Array(doubles, 2);
    // Closing pushes buffered bytes to the disk; ReadBytes opens the file on its own and would
    // otherwise miss them.
    file.Close();

    const TBytes bytes = ReadBytes("typed.bin");
    // The sum lists the writes in order and comes to 41 bytes: no padding, and no counts stored in
    // front of the arrays.
    ASSERT_EQ(bytes.size(), 1u + 2 + 3 + 4 + 4 + 3 + 8 + 16);
    const bool big = order == TFile::kBigEndian;
    // Bytes 1 to 9 hold the single int16, int24 and int32. The 24-bit value is a plain byte triple
    // and looks the same in both orders; only the 16-bit and 32-bit values are turned round.
    EXPECT_EQ(TBytes(bytes.begin() + 1, bytes.begin() + 10),
              big ? (TBytes{0x01, 0x02, 0x03, 0x02, 0x01, 0x0A, 0x0B, 0x0C, 0x0D})
                  : (TBytes{0x02, 0x01, 0x01, 0x02, 0x03, 0x0D, 0x0C, 0x0B, 0x0A}));

    // The reads must follow the order of the writes exactly, because nothing in the file marks
    // types or boundaries. The byte order set before writing still applies after reopening.
    ASSERT_TRUE(file.Open(TFile::kRead));
    uint8_t byte;
    int16_t s;
    uint8_t t[3];
    int32_t i;
    int16_t shortsBack[2];
    uint8_t threeBack[3];
    int32_t intsBack[2];
    double doublesBack[2];
    file.ReadByte(byte);
    file.ReadInt16(s);
    file.ReadInt24(t);
    file.ReadInt32(i);
    file.ReadInt16Array(shortsBack, 2);
    file.ReadInt24Array(threeBack, 1);
    file.ReadInt32Array(intsBack, 2);
    file.ReadFloat64Array(doublesBack, 2);
    EXPECT_EQ(byte, 0xAB);
    EXPECT_EQ(s, 0x0102);
    EXPECT_EQ(TBytes(t, t + 3), TBytes(three, three + 3));
    EXPECT_EQ(i, 0x0A0B0C0D);
    EXPECT_EQ(shortsBack[0], -2);
    EXPECT_EQ(shortsBack[1], 0x1234);
    EXPECT_EQ(TBytes(threeBack, threeBack + 3), TBytes(three, three + 3));
    EXPECT_EQ(intsBack[0], -5);
    EXPECT_EQ(intsBack[1], 0x01020304);
    EXPECT_EQ(doublesBack[0], 0.5);
    EXPECT_EQ(doublesBack[1], -1e300);
    // Ending exactly at the file size proves that the reads consumed as many bytes as the writes
    // produced.
    EXPECT_EQ(file.Position(), file.Size());
  }
}

TEST_F(FileTest, BigEndianReadOfRawBytes) {
  // Raw input makes this independent of WriteInt32: a reader and a writer with the same mistake
  // would still agree in a round trip. Big-endian gives 0x00000102, or 258; little-endian would
  // give 0x02010000.
  TFile file(WriteBytes("be.bin", {0x00, 0x00, 0x01, 0x02}));
  file.SetByteOrder(TFile::kBigEndian);
  ASSERT_TRUE(file.Open(TFile::kRead));
  int32_t value = 0;
  file.ReadInt32(value);
  EXPECT_EQ(value, 0x0102);
}

TEST_F(FileTest, ShortReadsThrowAndKeepTheFileOpen) {
  struct TCase {
    const char* name;
    std::function<void(TFile&)> read;
  };
  // Each read wants more than the three bytes in the file: the single-byte loop fails on its
  // fourth pass, the int24 array needs six bytes, and ReadString already fails on its four-byte
  // length.
  const TCase cases[] = {
      {"byte", [](TFile& f) { uint8_t v; for (int i = 0; i < 4; ++i) f.ReadByte(v); }},
      {"bytes", [](TFile& f) { uint8_t v[4]; f.ReadByteArray(v, 4); }},
      {"int16", [](TFile& f) { int16_t v[2]; f.ReadInt16Array(v, 2); }},
      {"int24", [](TFile& f) { uint8_t v[6]; f.ReadInt24Array(v, 2); }},
      {"int32", [](TFile& f) { int32_t v; f.ReadInt32(v); }},
      {"float64", [](TFile& f) { double v; f.ReadFloat64Array(&v, 1); }},
      {"string length", [](TFile& f) { TString s; f.ReadString(s); }},
  };
  for (const TCase& c : cases) {
    TFile file(WriteBytes("short.bin", {1, 2, 3}));
    ASSERT_TRUE(file.Open(TFile::kRead));
    EXPECT_EQ(ThrownText([&] { c.read(file); }), "Unexpected end of file!") << c.name;
    // The exception must not close the file; that stays with the owner of the TFile.
    EXPECT_TRUE(file.IsOpen());
  }
}

// The 16-bit values of the older formats and the zip records: a short read
// leaves the value alone, any byte order other than 1 swaps.
TEST_F(FileTest, SixteenBitValuesAndByteSwap) {
  struct TCase {
    int32_t order;
    TBytes bytes;
    std::string thrown;
    int16_t value;
  };
  // The bytes {2, 1} are 2 + 1 * 256 = 258 in little-endian and 2 * 256 + 1 = 513 when swapped. FE
  // FF checks the sign: 0xFFFE is -2.
  const TCase cases[] = {
      {TFile::kLittleEndian, {2, 1}, "", 258},
      {TFile::kBigEndian, {2, 1}, "", 513},
      {7, {2, 1}, "", 513},
      {TFile::kLittleEndian, {0xFE, 0xFF}, "", -2},
      {TFile::kLittleEndian, {2}, "Unexpected end of file!", 0x7777},
      {7, {2}, "Unexpected end of file!", 0x7777},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "order " << c.order << ", " << c.bytes.size() << " bytes");
    TFile in(WriteBytes("int16.bin", c.bytes));
    in.SetByteOrder(c.order);
    ASSERT_TRUE(in.Open(TFile::kRead));
    // A recognisable start value: the one-byte cases expect to find it again after the throw.
    int16_t value = 0x7777;
    EXPECT_EQ(ThrownText([&] { in.ReadInt16(value); }), c.thrown);
    EXPECT_EQ(value, c.value);
  }

  // Writing follows the same rule as reading: 258 is 0x0102, and order 7 puts the high byte first,
  // giving {1, 2}.
  TFile out(PathOf("int16out.bin"));
  out.SetByteOrder(7);
  ASSERT_TRUE(out.Open(TFile::kWrite));
  out.WriteInt16(258);
  out.Close();
  EXPECT_EQ(ReadBytes("int16out.bin"), (TBytes{1, 2}));

  uint16_t unsignedValue = 0x0102;
  ByteSwap16(unsignedValue);
  EXPECT_EQ(unsignedValue, 0x0201);
  // The high byte has its top bit set. Shifting the signed value right without masking would drag
  // sign bits along and give 0xFFFF instead of 0x01FF.
  int16_t signedValue = int16_t(0xFF01);
  ByteSwap16(signedValue);
  EXPECT_EQ(signedValue, int16_t(0x01FF));
}

// Texts of the older formats go through the value's setter.
TEST_F(FileTest, LegacyTextGoesThroughTheSetter) {
  // Counts the calls as well as keeping the text, since mValue alone could not show a setter that
  // ran twice with the same value.
  struct TTextValue {
    void SetValue(const TString& text) {
      mValue = text;
      ++mSetCount;
    }
    TString mValue;
    int mSetCount = 0;
  };
  // Two records, each a four-byte length and then the bytes, with no zero at the end. The first
  // has three bytes for two characters, as the second character takes two in UTF-8. The second
  // promises two bytes and has one.
  TFile in(WriteBytes("legacy.bin", {3, 0, 0, 0, 'G', 0xC3, 0xBC, 2, 0, 0, 0, 'a'}));
  ASSERT_TRUE(in.Open(TFile::kRead));
  TTextValue value;
  in.ReadLegacyText(value);
  EXPECT_EQ(value.mValue, TString(u"G\u00fc"));
  EXPECT_EQ(value.mSetCount, 1);
  // Cut short: the setter is not called.
  EXPECT_EQ(ThrownText([&] { in.ReadLegacyText(value); }), "Unexpected end of file!");
  EXPECT_EQ(value.mSetCount, 1);
  EXPECT_EQ(value.mValue, TString(u"G\u00fc"));
}

TEST_F(FileTest, Strings) {
  TFile file(PathOf("strings.bin"));
  ASSERT_TRUE(file.Open(TFile::kWrite));
  TString text;
  // The literal is split before the "e" because a hex escape takes all hex digits that follow, so
  // \x9Fe would be read as one escape.
  text.FromMultiByte("Gr\xC3\xBC\xC3\x9F" "e");  // "Grüße"
  file.WriteString(text);
  file.WriteString(TString());
  file.Close();
  // Length (bytes + 1), the UTF-8 bytes, a zero.
  const TBytes bytes = ReadBytes("strings.bin");
  EXPECT_EQ(TBytes(bytes.begin(), bytes.begin() + 4), (TBytes{8, 0, 0, 0}));
  EXPECT_EQ(bytes[11], 0);

  ASSERT_TRUE(file.Open(TFile::kRead));
  TString back;
  file.ReadString(back, kStringEncodingUtf8);
  EXPECT_EQ(back, text);
  file.ReadString(back, kStringEncodingUtf8);
  EXPECT_EQ(back, TString());
  file.Close();

  struct TCase {
    const char* name;
    TBytes bytes;
    std::string thrown;
    const char* value;
  };
  // Lengths are little-endian, so FF FF FF 7F is the largest int32_t, with a single byte behind
  // it. In the case with a zero inside, all 4 bytes belong to the string but the text ends at the
  // zero.
  const TCase cases[] = {
      {"negative length", {0xFF, 0xFF, 0xFF, 0xFF}, "Error while loading a string.", ""},
      {"length 0", {0, 0, 0, 0}, "", ""},
      // Checked against the bytes left before anything is allocated.
      {"length beyond the end", {0xFF, 0xFF, 0xFF, 0x7F, 'a'}, "Unexpected end of file!", ""},
      {"cut short", {3, 0, 0, 0, 'a', 'b'}, "Unexpected end of file!", ""},
      {"zero inside", {4, 0, 0, 0, 'a', 'b', 0, 'c'}, "", "ab"},
  };
  for (const TCase& c : cases) {
    TFile in(WriteBytes("string.bin", c.bytes));
    ASSERT_TRUE(in.Open(TFile::kRead));
    // Starting from a non-empty value shows that a successful read replaces it, even when the
    // stored length is 0. After a throw the value is not checked.
    TString value(u"unchanged");
    EXPECT_EQ(ThrownText([&] { in.ReadString(value); }), c.thrown) << c.name;
    if (c.thrown.empty()) {
      EXPECT_EQ(value, TString(c.value)) << c.name;
    }
  }
}

TEST_F(FileTest, SizeSeekSkipAndMarks) {
  TFile file(WriteBytes("seek.bin", TBytes(100, 0)));
  EXPECT_EQ(file.Size(), 100);  // closed
  ASSERT_TRUE(file.Open(TFile::kRead));
  EXPECT_TRUE(file.Seek(40));
  // The mark remembers position 40 and reports signed distances: skipping back to 30 gives -10,
  // and reading 5 bytes brings it to -5. Reset then moves the mark to 35, which leaves 65 of the
  // 100 bytes.
  TFilePositionMark mark(file);
  EXPECT_EQ(file.Size(), 100);
  EXPECT_EQ(file.Position(), 40);  // Size leaves the position alone
  EXPECT_TRUE(file.Skip(-10));
  EXPECT_EQ(mark.BytesSinceMark(), -10);
  uint8_t bytes[5];
  int64_t count = 5;
  EXPECT_TRUE(file.Read(bytes, count));
  EXPECT_EQ(count, 5);
  EXPECT_EQ(mark.BytesSinceMark(), -5);
  mark.Reset();
  EXPECT_EQ(mark.BytesSinceMark(), 0);
  EXPECT_EQ(file.BytesLeft(), 65);
  // Untyped reads report the end by their result, without throwing.
  EXPECT_TRUE(file.Seek(98));
  // count is both request and answer, so it is set anew before each read. Of 5 bytes asked for at
  // 98, 2 arrive and the read still succeeds; only a read that gets nothing returns false.
  count = 5;
  EXPECT_TRUE(file.Read(bytes, count));
  EXPECT_EQ(count, 2);
  count = 5;
  EXPECT_FALSE(file.Read(bytes, count));
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(file.Skip(-1000));
}

TEST_F(FileTest, WriteFailuresThrow) {
  // On Linux this device accepts an open but fails writes as if the disk were full. Systems
  // without it skip the test.
  TFile full(TString(u"/dev/full"));
  if (!full.Open(TFile::kWrite)) GTEST_SKIP() << "no /dev/full";
  // A block of 1 MiB is too large to wait in the stream buffer, so the write itself fails, unlike
  // the single byte below, whose loss shows only at the flush.
  std::vector<uint8_t> block(1 << 20);
  EXPECT_EQ(ThrownText([&] { full.WriteByteArray(block.data(), int64_t(block.size())); }),
            "File I/O error: Please make sure that there is enough space available on the device!");
  TFile again(TString(u"/dev/full"));
  ASSERT_TRUE(again.Open(TFile::kWrite));
  again.WriteByte(1);  // buffered
  EXPECT_EQ(ThrownText([&] { again.Flush(); }), "Failed to flush the file to disk. Probably the disk is full.");
  // A seek flushes as well; what it lost still fails the next flush, once.
  again.WriteByte(2);
  EXPECT_FALSE(again.Seek(0));
  EXPECT_EQ(ThrownText([&] { again.Flush(); }), "Failed to flush the file to disk. Probably the disk is full.");
  // Reporting the error clears it, so a flush with nothing new to write passes.
  EXPECT_EQ(ThrownText([&] { again.Flush(); }), "");
}

TEST_F(FileTest, OneByteStreamFunctions) {
  // The byte put back must be the next one read, and the second byte must still follow it. The
  // fourth read finds the end and returns false.
  TFile file(WriteBytes("rtf.bin", {'{', '\\'}));
  ASSERT_TRUE(file.Open(TFile::kRead));
  uint8_t byte = 0;
  EXPECT_TRUE(ReadOneByte(file, byte));
  EXPECT_EQ(byte, '{');
  UngetOneByte(file, byte);
  EXPECT_TRUE(ReadOneByte(file, byte));
  EXPECT_EQ(byte, '{');
  EXPECT_TRUE(ReadOneByte(file, byte));
  EXPECT_FALSE(ReadOneByte(file, byte));
}

// Copies the lines into standard strings, so that whole lists can be compared at once. Each copy
// ends at the first zero character.
std::vector<std::u16string> LinesOf(const TStringList& lines) {
  std::vector<std::u16string> result;
  for (const TString& line : lines) result.emplace_back(line.Chars());
  return result;
}

TEST_F(FileTest, ReadTextFileLines) {
  struct TCase {
    const char* name;
    TBytes bytes;
    const char16_t* encoding;
    std::vector<std::u16string> lines;
  };
  // The marks overlap: FF FE opens both the UTF-16LE and the UTF-32LE mark, so the longer one must
  // be tried first. In the Latin-1 case 0x80 becomes U+20AC as in Windows-1252, where strict
  // ISO-8859-1 has a control character.
  const TCase cases[] = {
      {"all breaks", {'a', '\r', '\n', 'b', '\r', 'c', '\n'}, u"UTF-8", {u"a", u"b", u"c"}},
      {"empty line", {'a', '\n', '\n', 'b'}, u"UTF-8", {u"a", u"", u"b"}},
      {"empty file", {}, u"auto", {}},
      {"last line without break", {'x', '\n', 'y'}, u"", {u"x", u"y"}},
      // A mark with nothing behind it is no mark: the bytes are UTF-8 text.
      {"lone UTF-8 mark", {0xEF, 0xBB, 0xBF}, u"auto", {u"\uFEFF"}},
      {"UTF-8 mark", {0xEF, 0xBB, 0xBF, 'h', 0xC3, 0xA9}, u"auto", {u"h\u00E9"}},
      {"UTF-16LE mark", {0xFF, 0xFE, 'h', 0, 'i', 0, '\n', 0, 'x', 0}, u"auto", {u"hi", u"x"}},
      {"UTF-16BE mark", {0xFE, 0xFF, 0, 'h', 0, '\r', 0, '\n', 0, 'x'}, u"", {u"h", u"x"}},
      {"UTF-32LE mark", {0xFF, 0xFE, 0, 0, 'o', 0, 0, 0, 'k', 0, 0, 0}, u"auto", {u"ok"}},
      {"UTF-32BE mark", {0, 0, 0xFE, 0xFF, 0, 0, 0, 'o'}, u"auto", {u"o"}},
      {"mark wins over the name", {0xEF, 0xBB, 0xBF, 'a', '\n', 'b'}, u"UTF-16LE", {u"a", u"b"}},
      {"auto, valid UTF-8", {'c', 'a', 'f', 0xC3, 0xA9, '\n'}, u"auto", {u"caf\u00E9"}},
      // 0xE9 looks like a UTF-8 lead byte, but what follows isn't UTF-8.
      {"auto, Latin-1", {'c', 'a', 'f', 0xE9, '\n', 0x80}, u"auto", {u"caf\u00E9", u"\u20AC"}},
      {"named encoding", {'n', 0xE9}, u"ISO-8859-1", {u"n\u00E9"}},
      {"named UTF-16LE", {'a', 0, '\r', 0, 'b', 0}, u"UTF-16LE", {u"a", u"b"}},
  };
  for (const TCase& c : cases) {
    TFile file(WriteBytes("lines.txt", c.bytes));
    ASSERT_TRUE(file.Open(TFile::kRead));
    TStringList lines;
    // The old line must be gone afterwards: reading replaces the list, even for an empty file.
    lines.Append(TString(u"old"));
    ReadTextFileLines(file, lines, TString(c.encoding));
    EXPECT_EQ(LinesOf(lines), c.lines) << c.name;
  }
}

TEST_F(FileTest, WriteTextFileLines) {
  TStringList lines;
  lines.Append(TString(u"caf\u00E9"));
  lines.Append(TString());
  lines.Append(TString(u"x"));
  struct TCase {
    const char16_t* encoding;
    const char16_t* lineBreak;
    TBytes bytes;
  };
  // A break follows each line, the last included, and no byte order mark is written. The middle
  // line is empty, so two breaks stand together. In the ISO-8859-1 case U+00B6 comes out as '?',
  // while the text keeps its 0xE9.
  const TCase cases[] = {
      {u"", u"\r\n", {'c', 'a', 'f', 0xC3, 0xA9, '\r', '\n', '\r', '\n', 'x', '\r', '\n'}},
      {u"UTF-8", u"\n", {'c', 'a', 'f', 0xC3, 0xA9, '\n', '\n', 'x', '\n'}},
      {u"ISO-8859-1", u"\u00B6", {'c', 'a', 'f', 0xE9, '?', '?', 'x', '?'}},
      // The break takes the width of the encoding.
      {u"UTF-16LE", u"\n", {'c', 0, 'a', 0, 'f', 0, 0xE9, 0, '\n', 0, '\n', 0, 'x', 0, '\n', 0}},
  };
  // All rounds write to the same file. The first leaves 12 bytes and the second 9, so the
  // comparison also fails if kWrite keeps an old tail.
  for (const TCase& c : cases) {
    TFile file(PathOf("out.txt"));
    ASSERT_TRUE(file.Open(TFile::kWrite));
    WriteTextFileLines(file, lines, TString(c.encoding), TString(c.lineBreak));
    file.Close();
    EXPECT_EQ(ReadBytes("out.txt"), c.bytes);
  }
  // Written and read in one encoding, the lines come back.
  TFile file(PathOf("round.txt"));
  ASSERT_TRUE(file.Open(TFile::kWrite));
  WriteTextFileLines(file, lines, TString(u"UTF-16BE"), TString(u"\r\n"));
  file.Close();
  ASSERT_TRUE(file.Open(TFile::kRead));
  TStringList back;
  // With no mark in the file, the reader has to be told the encoding by name.
  ReadTextFileLines(file, back, TString(u"UTF-16BE"));
  EXPECT_EQ(LinesOf(back), LinesOf(lines));
}

}  // namespace

}  // namespace velmora

namespace velmora {

namespace {

// Global because the log writer below is a lambda without captures.
std::vector<std::string> gExceptionLines;

// Every throw of the shared routines leaves one "Exception" line with its
// text; catching and copying it adds none.
TEST(FileThrowsTest, EachThrowLogsItsTextOnce) {
  SetExceptionLogWriter([](const TString& topic, const TString& message) {
    gExceptionLines.push_back(std::string(topic.CString()) + ": " + message.CString());
  });
  const struct {
    void (*mpThrow)();
    TString (*mpText)();
    std::string mText;
  } cases[] = {
      {&ThrowUnexpectedEndOfFile, &UnexpectedEndOfFileText, "Unexpected end of file!"},
      {&ThrowFileIoError, &FileIoErrorText,
       "File I/O error: Please make sure that there is enough space available on the device!"},
  };
  for (const auto& c : cases) {
    gExceptionLines.clear();
    // Two throws must give exactly two lines. If copying an exception logged as well, there would
    // be four, and a function that failed to throw would leave too few.
    for (int round = 0; round < 2; ++round) {
      try {
        c.mpThrow();
      } catch (const TReadableException& exception) {
        const TReadableException copy = exception;
        EXPECT_EQ(std::string(copy.what()), c.mText);
      }
    }
    // Asking for the text alone must not log either, which is why this call comes before the lines
    // are compared.
    EXPECT_EQ(std::string(c.mpText().CString()), c.mText);
    EXPECT_EQ(gExceptionLines, std::vector<std::string>(2, "Exception: " + c.mText));
  }
  // Unhooked so that throws in later tests no longer add to the vector.
  SetExceptionLogWriter(nullptr);
  gExceptionLines.clear();
}

}  // namespace

}  // namespace velmora
