#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/formats/Rtf.h"
#include "foundation/text/Exceptions.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

using TRtfLines = std::vector<std::string>;

class RtfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mFolder = VelmoraTest::CurrentTestFolder("rtf-");
  }

  TString WriteFixture(const std::string& bytes) {
    const std::string path = mFolder + std::to_string(mCount++) + ".rtf";
    std::ofstream(path, std::ios::binary) << bytes;
    return Text(path);
  }

  // The lines as UTF-8, or the message of the exception.
  std::vector<std::string> Read(const std::string& bytes) {
    TRtfReader reader(WriteFixture(bytes));
    TStringList lines;
    lines.Append(TString(u"old"));
    std::vector<std::string> result;
    try {
      reader.ReadPlainText(lines);
    } catch (const TReadableException& e) {
      return {"throws: " + Utf8(e.Message())};
    }
    for (const TString& line : lines) result.push_back(Utf8(line));
    return result;
  }

  struct TReadCase {
    std::string rtf;
    TRtfLines lines;  // or "throws: " and the message
  };
  // Each case's text reads as its lines.
  void ExpectReads(const std::vector<TReadCase>& cases) {
    for (const TReadCase& c : cases) EXPECT_EQ(Read(c.rtf), c.lines) << c.rtf.substr(0, 200);
  }

  std::string mFolder;
  int mCount = 0;
};

const std::string kFonts =
    "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fnil\\fcharset204 Times;}"
    "{\\f2\\fcharset238 X;}{\\f3\\fcharset77 Mac;}}";

TEST_F(RtfTest, LinesFollowParagraphMarks) {
  ExpectReads({
      {"{\\rtf1 Hello}", {"Hello"}},
      {"{\\rtf1 Hello\\par}", {"Hello"}},
      {"{\\rtf1 One\\par Two}", {"One", "Two"}},
      {"{\\rtf1 One\\par\\par Two\\par}", {"One", "", "Two"}},
      {"{\\rtf1 a\\line b\\tab c}", {"a", "b\tc"}},
      {"{\\rtf1\\ansi\\deff0 " + kFonts + "\\f0\\fs24 Hi {\\b bold} text\\par}", {"Hi bold text"}},
      {"{\\rtf1 a\r\nb\\\r\nc}", {"ab", "c"}},
      {"{\\rtf1 \\{x\\} \\\\ \\rquote\\ldblquote q\\rdblquote}", {"{x} \\ '\"q\""}},
      {"{\\rtf1}", {}},
      {"{\\rtf1 \\par}", {""}},
  });
}

TEST_F(RtfTest, HexCharactersUseTheCodePageOfTheFont) {
  ExpectReads({
      {"{\\rtf1 " + kFonts + "\\f0 caf\\'e9}", {"caf\u00e9"}},
      {"{\\rtf1 " + kFonts + "\\f1 \\'e9\\'E0}", {"\u0439\u0430"}},
      {"{\\rtf1 " + kFonts + "\\f2 \\'b9}", {"\u0105"}},
      {"{\\rtf1 " + kFonts + "\\f3 \\'8a}", {"\u00e4"}},
      // A font not in the table, and no table at all, use Windows-1252.
      {"{\\rtf1 " + kFonts + "\\f9 \\'80}", {"\u20ac"}},
      {"{\\rtf1 \\'80}", {"\u20ac"}},
      // Runs in different code pages on one line.
      {"{\\rtf1 " + kFonts + "\\f1 \\'e9{\\f0 \\'e9} x\\'e9}", {"\u0439\u00e9 x\u0439"}},
      // A later font table entry of the same number replaces the earlier.
      {"{\\rtf1{\\fonttbl{\\f0\\fcharset204 A;}{\\f0\\fcharset0 B;}}\\f0 \\'e9}", {"\u00e9"}},
      // A group inside a hexadecimal character leaves the outer escape as it
      // was: its digits so far, and two digits to a character.
      {"{\\rtf1\\'{\\'41}41414141}", {"AA414141"}},
      {"{\\rtf1 \\'4{\\'42}1x}", {"BAx"}},
  });
}

TEST_F(RtfTest, UnicodeAndPlainEightBitCharacters) {
  ExpectReads({
      {"{\\rtf1 \\u8364?}", {"\u20ac"}},
      {"{\\rtf1 \\u8364 ?}", {"\u20ac?"}},
      {"{\\rtf1 \\u-4064?x}", {"\uf020x"}},
      {"{\\rtf1 a\\u228\\'e4b}", {"a\u00e4b"}},
      // A plain byte above 127 is taken as its code, without conversion.
      {"{\\rtf1 \xe9t\xe9}", {"\u00e9t\u00e9"}},
  });
}

TEST_F(RtfTest, DestinationsWithoutBodyTextProduceNothing) {
  ExpectReads({
      {"{\\rtf1 a{\\*\\unknownthing hidden}b}", {"ab"}},
      {"{\\rtf1 a{\\info{\\title T}{\\author A}}b}", {"ab"}},
      {"{\\rtf1 a{\\pict\\bin6 {}\\x\\}}b}", {"ab"}},
      {"{\\rtf1 a{\\pict\\wmetafile8 0102ff}b}", {"ab"}},
      {"{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}{\\stylesheet{\\s0 Normal;}}x}", {"x"}},
      // An unknown control word without the star is ignored, its group kept.
      {"{\\rtf1 a{\\unknownthing shown}b}", {"ashownb"}},
      // A skipped destination ends with its group.
      {"{\\rtf1{\\header H\\par}text}", {"text"}},
  });
}

TEST_F(RtfTest, BadInputIsRefused) {
  const std::string notRtf = "throws: The given file is not an RTF file!";
  const std::string broken = "throws: Failed to parse the RTF file!";
  ExpectReads({
      {"Hello", {notRtf}},
      {"{\\rtF1 x}", {notRtf}},
      {"{\\rt", {notRtf}},
      {"", {notRtf}},
      {"{\\rtf1 {unbalanced}", {broken}},
      {"{\\rtf1 x}}", {broken}},
      {"{\\rtf1 \\'zz}", {broken}},
      {"{\\rtf1 \\'4", {broken}},
      {"{\\rtf1 x\\", {broken}},
      {"{\\rtf1 x\\par", {broken}},
  });

  TRtfReader reader(Text(mFolder + "missing.rtf"));
  TStringList lines;
  EXPECT_THROW(reader.ReadPlainText(lines), TReadableException);
  EXPECT_FALSE(IsRtfFile(Text(mFolder + "missing.rtf")));
  EXPECT_TRUE(IsRtfFile(WriteFixture("{\\rtf")));
}

TEST_F(RtfTest, OverlongControlWordsAndParametersAreBounded) {
  const std::string longWord(5000, 'q');
  const std::string longNumber(5000, '9');
  ExpectReads({
      {"{\\rtf1 a\\" + longWord + " b}", {"ab"}},
      {"{\\rtf1 a\\f" + longNumber + " b}", {"ab"}},
      {"{\\rtf1 \\u" + longNumber + "?}", {"\uffff"}},
      {"{\\rtf1 a\\" + std::string(39, 'p') + "ar b}", {"ab"}},
  });
}

TEST_F(RtfTest, DeepNestingAndRepeatedReading) {
  const std::string deep = "{\\rtf1 " + std::string(10000, '{') + "x" + std::string(10000, '}') + "}";
  EXPECT_EQ(Read(deep), TRtfLines{"x"});

  TRtfReader reader(WriteFixture("{\\rtf1 one\\par two}"));
  for (int i = 0; i < 2; ++i) {
    TStringList lines;
    reader.ReadPlainText(lines);
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines[1], TString(u"two"));
  }
}

}  // namespace

}  // namespace velmora
