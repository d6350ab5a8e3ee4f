/*
 * Checks how a pattern line and a container of lines turn into XML text and back. Single lines go
 * through LineXml and FromString. Containers go through a test document that is saved to a string
 * and loaded from memory. Most expected texts are compared whole, so element order and indentation
 * count as part of the format. Writing a line uses a node that serves one line after another, and
 * several tests fill it with a different line first to show that nothing carries over.
 */
#include <gtest/gtest.h>

#include <string>

#include "document/DocumentTestSupport.h"
#include "model/song/LineTestSupport.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using VelmoraTest::SavedXml;
using VelmoraTest::ThrownText;
using VelmoraTest::ToBytes;

// Ends in a newline because the root element starts on a line of its own; the expected texts are
// joined straight onto it.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The example line of the format: a note in note column 1, a command in
// effect column 0.
TPatternLine ExampleLine() { return LineFromText(u"16:---......,C-40040..,0A20"); }

// Indented for a line that is the root element. The first note column of the example is empty but
// still written as a bare element, since a column's place in the list is its number: without it
// C-4 would read back in column 0. The text C-40040.. splits into note C-4, instrument 00, volume
// 40 and an unset field, which gets no element. In an effect column the value comes before the
// number, so 0A20 is written as 20, then 0A.
const std::string kExampleBody =
    "  <NoteColumns>\n"
    "    <NoteColumn/>\n"
    "    <NoteColumn>\n"
    "      <Note>C-4</Note>\n"
    "      <Instrument>00</Instrument>\n"
    "      <Volume>40</Volume>\n"
    "    </NoteColumn>\n"
    "  </NoteColumns>\n"
    "  <EffectColumns>\n"
    "    <EffectColumn>\n"
    "      <Value>20</Value>\n"
    "      <Number>0A</Number>\n"
    "    </EffectColumn>\n"
    "  </EffectColumns>\n";

// Reads into a fresh line, whose index is -1 and which has no columns, so whatever the result
// holds came from the text.
TPatternLine LineFromXml(const std::string& xml) {
  TPatternLine line;
  line.FromString(VelmoraTest::Text(xml));
  return line;
}

// The argument has to bring its own Lines element; this adds just the document and container
// around it.
std::string LinesDocument(const std::string& lines) {
  return kDeclaration + "<TestLineDocument doc_version=\"0\">\n  <Container>\n" + lines +
         "  </Container>\n</TestLineDocument>\n";
}

class PatternLineXml : public TPatternLineSuite {};

// Covers the four shapes a line can take in the file: both column lists, one list, a column with a
// single field, and no content at all.
TEST_F(PatternLineXml, ALineIsItsIndexAttributeAndItsColumnsInFieldOrder) {
  EXPECT_EQ(LineXml(ExampleLine()),
            kDeclaration + "<PatternLineNode index=\"16\">\n" + kExampleBody + "</PatternLineNode>\n");

  // Only effect columns: no note column list at all.
  EXPECT_EQ(LineXml(LineFromText(u"3:0A20")), kDeclaration +
                                                  "<PatternLineNode index=\"3\">\n"
                                                  "  <EffectColumns>\n"
                                                  "    <EffectColumn>\n"
                                                  "      <Value>20</Value>\n"
                                                  "      <Number>0A</Number>\n"
                                                  "    </EffectColumn>\n"
                                                  "  </EffectColumns>\n"
                                                  "</PatternLineNode>\n");
  // A note-off writes its note and nothing else.
  EXPECT_EQ(LineXml(LineFromText(u"0:OFF......")), kDeclaration +
                                                       "<PatternLineNode index=\"0\">\n"
                                                       "  <NoteColumns>\n"
                                                       "    <NoteColumn>\n"
                                                       "      <Note>OFF</Note>\n"
                                                       "    </NoteColumn>\n"
                                                       "  </NoteColumns>\n"
                                                       "</PatternLineNode>\n");
  // A line with neither columns nor a number still writes its index, -1, and closes its element at
  // once.
  EXPECT_EQ(LineXml(TPatternLine()), kDeclaration + "<PatternLineNode index=\"-1\"/>\n");
}

TEST_F(PatternLineXml, ALineIsWrittenTheSameWhateverTheNodeHeldBefore) {
  const TPatternLine example = ExampleLine();
  const std::string first = LineXml(example);
  // Four note and four effect columns, more than the example has in either list, so anything left
  // in the node would show up in the text written after it.
  TPatternLine wide = LineFromText(
      u"511:C-40140M110,D-4..FF..,E-4.......,F-4.......,0A20,0B21,0C22,0D23");
  wide.SetSampleEffectNumber(3, TPatternLineEffectNumber(MakeCharPair('0', 'S')));
  wide.SetDelay(3, TPatternLineDelay(0x40));
  // The text is dropped on purpose: the call is there to leave the node filled with the wide line
  // before the example is written again.
  LineXml(wide);
  EXPECT_EQ(LineXml(example), first);
  EXPECT_EQ(LineXml(LineFromXml(first)), first);
  EXPECT_TRUE(LineFromXml(LineXml(wide)).Equals(wide));
  // Checked apart from Equals, which compares the columns and not the index.
  EXPECT_EQ(LineFromXml(LineXml(wide)).Index(), 511);
}

TEST_F(PatternLineXml, ReadingTakesAnyFieldTextAndLeavesOutWhatIsMissing) {
  const TPatternLine read = LineFromXml(kDeclaration +
                                        "<Line>\n"
                                        "  <NoteColumns>\n"
                                        "    <NoteColumn>\n"
                                        "      <Note>off</Note>\n"
                                        "      <Instrument>..</Instrument>\n"
                                        "      <Volume></Volume>\n"
                                        "      <Panning>m2</Panning>\n"
                                        "      <Unknown>1</Unknown>\n"
                                        "    </NoteColumn>\n"
                                        "    <NoteColumn/>\n"
                                        "  </NoteColumns>\n"
                                        "</Line>\n");
  // The element has no index attribute, so the line keeps the -1 of a line without a number.
  EXPECT_EQ(read.Index(), -1);
  ASSERT_EQ(read.NoteColumnCount(), 2);  // a trailing empty column read stays
  EXPECT_EQ(read.NoteColumn(0).mNote.mValue, kPatternLineNoteOff);
  // Two dots and an empty element both read as an unset field, just like an element that is
  // absent.
  EXPECT_TRUE(read.NoteColumn(0).mInstrument.IsEmpty());
  EXPECT_TRUE(read.NoteColumn(0).mVolume.IsEmpty());
  // Lower case is accepted and stored as upper case, so m2 becomes the pair M, 2, as off became
  // the note-off above.
  EXPECT_EQ(read.NoteColumn(0).mPanning.mValue, MakeCharPair('M', '2'));
  EXPECT_EQ(read.EffectColumnCount(), 0);
  // Equal although the index is -1 on one side and 0 on the other, and although the line read has
  // a second, empty column: neither counts as a difference.
  EXPECT_TRUE(read.Equals(LineFromText(u"0:OFF....M2")));

  // The columns of the line read before do not leak into one without them.
  TPatternLine next = ExampleLine();
  // The target starts with the example's columns. The unknown elements X and Y are skipped without
  // an error, and the missing column lists must clear the old columns instead of leaving them.
  next.FromString(VelmoraTest::Text(kDeclaration + "<Line index=\"8\"><X/><Y/></Line>"));
  EXPECT_EQ(next.Index(), 8);
  EXPECT_TRUE(next.IsEmpty());
  EXPECT_EQ(next.NoteColumnCount(), 0);
}

// A line keeps the element name its list gave it, whatever line the
// thread's node served before.
TEST_F(PatternLineXml, ReadingKeepsTheLinesElementName) {
  TPatternLine line = ExampleLine();
  line.SetElementName(u"Line");
  LineXml(TPatternLine());  // the node last wrote a line without a name
  line.FromString(VelmoraTest::Text(kDeclaration + "<Line index=\"4\"/>"));
  EXPECT_EQ(line.Index(), 4);
  EXPECT_EQ(VelmoraTest::Utf8(line.ElementName()), "Line");
  EXPECT_EQ(LineXml(line), kDeclaration + "<Line index=\"4\"/>\n");
}

// The first two texts fail in the XML parser, the third is well-formed and fails later, when a
// column of an unknown type has to be created. The line must be untouched either way, so it may
// take over what was read only after the whole read has succeeded.
TEST_F(PatternLineXml, ALineThatCannotBeReadKeepsWhatItHad) {
  const struct {
    std::string mText;
    std::string mError;
  } cases[] = {
      {kDeclaration + "<Line index=\"2\"><NoteColumns>",
       "Failed to parse a XML file component ("},
      {"<?xml version=\"1.0\"?>", "Failed to parse a XML file component ("},
      {kDeclaration + "<Line><NoteColumns><NoteColumn type=\"TSample\"/></NoteColumns></Line>",
       "Fatal error while reading a document. Failed to create an object of type 'TSample'!"},
  };
  for (const auto& c : cases) {
    TPatternLine line = ExampleLine();
    const std::string error = ThrownText([&] { line.FromString(VelmoraTest::Text(c.mText)); });
    // A search from the end limited to position 0 matches only a prefix. The parser's own detail
    // after the opening bracket is therefore left out of the comparison.
    EXPECT_EQ(error.rfind(c.mError, 0), 0u) << error;
    EXPECT_TRUE(line.Equals(ExampleLine())) << c.mText;
    EXPECT_EQ(line.Index(), 16);
  }
}

TEST_F(PatternLineXml, AContainerWritesItsStoredLinesAndReadsThemBack) {
  TTestLineDocument document;
  TTestLineContainer& container = document.mContainer;
  std::string empty = SavedXml(document);
  // With no stored line the list element itself is left out, not written empty.
  EXPECT_EQ(empty.find("<Lines"), std::string::npos) << empty;

  // Stored in the order 16, 2 but written as 2, 16, because the container keeps its lines sorted
  // by number. The number comes from the call: the second text says 0 and is saved with index 2.
  container.SetLine(16, ExampleLine(), false);
  container.SetLine(2, LineFromText(u"0:OFF......"), false);
  const std::string saved = SavedXml(document);
  const std::string lines =
      "    <Lines>\n"
      "      <Line index=\"2\">\n"
      "        <NoteColumns>\n"
      "          <NoteColumn>\n"
      "            <Note>OFF</Note>\n"
      "          </NoteColumn>\n"
      "        </NoteColumns>\n"
      "      </Line>\n"
      "      <Line index=\"16\">\n";
  EXPECT_NE(saved.find(lines), std::string::npos) << saved;
  EXPECT_NE(saved.find("        <NoteColumn/>\n"), std::string::npos) << saved;

  TTestLineDocument copy;
  // Gives the target a line that the saved text lacks. The count of 2 after loading shows that the
  // old lines are replaced, not merged.
  copy.mContainer.SetLine(40, ExampleLine(), false);
  copy.LoadFromMemory(ToBytes(saved));
  ASSERT_EQ(copy.mContainer.Lines().Count(), 2);
  // Goes through all line numbers, so number 40 is compared as well and has to be empty again.
  for (int i = 0; i < TPatternLineContainer::kNumberOfLines; ++i) {
    EXPECT_TRUE(copy.mContainer.Line(i).Equals(container.Line(i))) << i;
  }
  EXPECT_EQ(copy.mContainer.Line(16).Index(), 16);
  EXPECT_TRUE(copy.mContainer.HasContentObservable().Value());
  EXPECT_EQ(SavedXml(copy), saved);
}

// Lines of a file whose numbers no container line has stay in the list,
// unreachable, and take no lookup room.
TEST_F(PatternLineXml, LinesReadWithoutAReachableNumberAreReachedByNone) {
  const std::string note = "<NoteColumns><NoteColumn><Note>C-4</Note></NoteColumn></NoteColumns>";
  TTestLineDocument document;
  // Five lines that all have a note: one without an index, then -5, 2000000000, 512 and 7. Numbers
  // start at 0 and 512 is the first one past the end, which leaves 7 as the one that can be
  // reached.
  document.LoadFromMemory(ToBytes(LinesDocument(
      "<Lines><Line>" + note + "</Line><Line index=\"-5\">" + note + "</Line><Line index=\"2000000000\">" +
      note + "</Line><Line index=\"512\">" + note + "</Line><Line index=\"7\">" + note +
      "</Line></Lines>")));
  TTestLineContainer& container = document.mContainer;
  ASSERT_EQ(container.Lines().Count(), 5);
  int reachable = 0;
  for (int i = 0; i < TPatternLineContainer::kNumberOfLines; ++i) {
    reachable += container.LineIsEmpty(i) ? 0 : 1;
  }
  EXPECT_EQ(reachable, 1);
  EXPECT_FALSE(container.LineIsEmpty(7));
  EXPECT_TRUE(container.LineIsEmpty(512));
  EXPECT_TRUE(container.LineIsEmpty(-5));
  // The list does hold a line with index -1, yet asking for -1 gives the shared empty line; the
  // addresses are compared to prove it.
  EXPECT_EQ(&container.Line(-1), &EmptyPatternLine());
  EXPECT_EQ(&container.Line(2000000000), &EmptyPatternLine());
  EXPECT_EQ(container.Lines()[0].Index(), -1);

  // Edits by number leave them alone.
  container.SetLine(7, TPatternLine(), false);
  container.InsertLine(0);
  EXPECT_EQ(container.Lines().Count(), 4);
  EXPECT_TRUE(container.HasContentObservable().Value());
}

}  // namespace

}  // namespace velmora
