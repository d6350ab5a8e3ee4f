/*
 * Runs XML processors on small inline documents and compares the resulting tree, as normalised
 * text, with the expected one. A table covers what one processor does to one document. The tests
 * after it run several processors in one step, where the XPath context and its current node pass
 * from one to the next, and then the failures. A step that fails is recognised by the text of its
 * exception.
 */
#include <gtest/gtest.h>

#include <functional>

#include "document/upgrades/UpgradeConverters.h"
#include "document/upgrades/UpgradeTestSupport.h"
#include "document/upgrades/XmlProcessors.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using VelmoraTest::ApplyProcessors;
using VelmoraTest::NormalizedXml;
using VelmoraTest::ThrownText;

// One row of the table. The processor is given as a function that makes it, so building the table
// creates no processor and each run gets a fresh one. The name is printed when the case fails.
struct TProcessorCase {
  const char* mName;
  std::function<TXmlProcessor*()> mMake;
  const char* mInput;
  const char* mExpected;
};

// Appends characters that would be markup if the result were parsed instead of stored as text. The
// input "a & b" becomes "a & b&<x>", which must appear in the file with the ampersands and angle
// brackets escaped and no new element x.
TString ConvertToMarked(const TString& text) { return text + u"&<x>"; }

// The nested rows matter most, because an edit can take away nodes that are matched too. Changing
// the outer A frees the A inside it, so one A with "z" is left there. Copying S to T reads the
// values before it writes: the first T holds the first S, yet receives "in" and the second T
// "out". A move gives a full copy of each source to each target, so nested F elements arrive
// twice, once inside the outer F and once alone. Pairwise copying needs equal counts; two sources
// and three targets change nothing.
const TProcessorCase kProcessorCases[] = {
    {"add node to every match",
     [] { return new TAddNodeXmlProcessor(u"//A", u"B", u"t"); },
     "<R><A/><A>x</A></R>", "<R><A><B>t</B></A><A>x<B>t</B></A></R>"},
    {"add node without text",
     [] { return new TAddNodeXmlProcessor(u"//A", u"B", u""); }, "<R><A/></R>",
     "<R><A><B/></A></R>"},
    {"add node matching nothing", [] { return new TAddNodeXmlProcessor(u"//Z", u"B", u""); },
     "<R><A/></R>", "<R><A/></R>"},
    {"rename nested matches", [] { return new TRenameNodeXmlProcessor(u"//A", u"C"); },
     "<R><A><A/></A></R>", "<R><C><C/></C></R>"},
    {"remove nested matches", [] { return new TRemoveNodeXmlProcessor(u"//Foo"); },
     "<R><Foo><Foo><Foo/></Foo></Foo><Bar/><Foo/></R>", "<R><Bar/></R>"},
    {"change value of nested matches",
     [] { return new TChangeNodeValueXmlProcessor(u"//A", u"z"); },
     "<R><A>1<A>2</A></A><A/></R>", "<R><A>z</A><A>z</A></R>"},
    {"change attribute only where present",
     [] { return new TChangeAttributeValueXmlProcessor(u"//A", u"type", u"New"); },
     "<R><A type=\"Old\"/><A/></R>", "<R><A type=\"New\"/><A/></R>"},
    {"add attribute adds or replaces",
     [] { return new TAddAttributeXmlProcessor(u"//A", u"temp", u"true"); },
     "<R><A temp=\"no\"/><A/></R>", "<R><A temp=\"true\"/><A temp=\"true\"/></R>"},
    {"delete attribute", [] { return new TDeleteAttributeXmlProcessor(u"//A", u"type"); },
     "<R><A type=\"x\" keep=\"1\"/><A/></R>", "<R><A keep=\"1\"/><A/></R>"},
    {"convert value attribute, else text, else nothing",
     [] { return new TConvertNodeValueXmlProcessor(u"//V", IncrementIntText); },
     "<R><V value=\"1\">5</V><V>2</V><V/></R>", "<R><V value=\"2\">5</V><V>3</V><V/></R>"},
    {"converted texts keep markup characters as text",
     [] { return new TConvertNodeValueXmlProcessor(u"//V", ConvertToMarked); },
     "<R><V>a &amp; b</V><V value=\"&quot;q&quot;\"/></R>",
     "<R><V>a &amp; b&amp;&lt;x&gt;</V><V value=\"&quot;q&quot;&amp;&lt;x&gt;\"/></R>"},
    {"copy values pairwise",
     [] { return new TCopyNodeValueXmlProcessor(u"//S", u"//T"); },
     "<R><S>1</S><S>a&amp;b</S><T>old</T><T><K/></T></R>",
     "<R><S>1</S><S>a&amp;b</S><T>1</T><T>a&amp;b</T></R>"},
    {"copy values with different counts does nothing",
     [] { return new TCopyNodeValueXmlProcessor(u"//S", u"//T"); },
     "<R><S>1</S><S>2</S><T/><T/><T/></R>", "<R><S>1</S><S>2</S><T/><T/><T/></R>"},
    {"copy value from a source without text leaves the target",
     [] { return new TCopyNodeValueXmlProcessor(u"//S", u"//T"); },
     "<R><S/><T>keep</T></R>", "<R><S/><T>keep</T></R>"},
    {"copy value into a target that holds the source",
     [] { return new TCopyNodeValueXmlProcessor(u"//S", u"//T"); },
     "<R><T><S>in</S></T><S>out</S><T/></R>", "<R><T>in</T><S>out</S><T>out</T></R>"},
    {"move one source to two targets",
     [] { return new TMoveNodeXmlProcessor(u"//S", u"//T"); },
     "<R><S>1</S><T/><T/></R>", "<R><T><S>1</S></T><T><S>1</S></T></R>"},
    {"move sources in document order",
     [] { return new TMoveNodeXmlProcessor(u"//S", u"//T"); },
     "<R><S>1</S><T/><S>2</S></R>", "<R><T><S>1</S><S>2</S></T></R>"},
    {"move to a target that matches nothing leaves the sources",
     [] { return new TMoveNodeXmlProcessor(u"//S", u"//Z"); }, "<R><S>1</S></R>",
     "<R><S>1</S></R>"},
    {"move nested sources frees each node once",
     [] { return new TMoveNodeXmlProcessor(u"//F", u"//T"); },
     "<R><F><F>i</F></F><T/></R>", "<R><T><F><F>i</F></F><F>i</F></T></R>"},
    {"duplicate appends a copy to the parent",
     [] { return new TCopyForEachNodeXmlProcessor(u"//P/N", u".", u".."); },
     "<R><P><N>x</N><U/></P><P><N>y</N></P></R>",
     "<R><P><N>x</N><U/><N>x</N></P><P><N>y</N><N>y</N></P></R>"},
    {"copy for each skips context nodes without sources",
     [] { return new TCopyForEachNodeXmlProcessor(u"//M", u"S", u"T"); },
     "<R><M><S>1</S><T/></M><M><T/></M></R>",
     "<R><M><S>1</S><T><S>1</S></T></M><M><T/></M></R>"},
    {"move for each from each context node",
     [] { return new TMoveForEachNodeXmlProcessor(u"//M", u"E/L", u"."); },
     "<R><M><E><L>1</L></E></M><M><E><L>2</L><L>3</L></E></M></R>",
     "<R><M><E/><L>1</L></M><M><E/><L>2</L><L>3</L></M></R>"},
    {"move for each up two levels",
     [] { return new TMoveForEachNodeXmlProcessor(u"//D[@type='m']", u"F", u"../.."); },
     "<R><M><Ds><D type=\"m\"><F>2</F></D></Ds></M></R>",
     "<R><M><Ds><D type=\"m\"/></Ds><F>2</F></M></R>"},
    {"move for each whose sources hold later context nodes",
     [] { return new TMoveForEachNodeXmlProcessor(u"//M", u"D", u"."); },
     "<R><M><D><M><D><X/></D></M></D></M></R>", "<R><M><D><M><D><X/></D></M></D></M></R>"},
    {"move for each of the context node itself",
     [] { return new TMoveForEachNodeXmlProcessor(u"//A", u".", u"../B"); },
     "<R><A>1</A><B/></R>", "<R><B><A>1</A></B></R>"},
};

class XmlProcessorCaseTest : public ::testing::TestWithParam<TProcessorCase> {};

// The expected text goes through NormalizedXml as well, so the rows can be written on one line
// without a declaration and still match the indented dump.
TEST_P(XmlProcessorCaseTest, EditsTheTree) {
  const TProcessorCase& c = GetParam();
  EXPECT_EQ(ApplyProcessors(c.mInput, {c.mMake()}), NormalizedXml(c.mExpected)) << c.mName;
}

INSTANTIATE_TEST_SUITE_P(Processors, XmlProcessorCaseTest, ::testing::ValuesIn(kProcessorCases));

// In the first sequence X and Y match nothing, so the for-each edits nothing and just leaves A as
// the current node. The second processor then frees A, and the third is the one that would touch
// freed memory if the step still held on to it.
TEST(XmlProcessorTest, LaterProcessorsSurviveAFreedCurrentNode) {
  // A for-each leaves the step's current node at its last context node; when
  // that node is freed (by a removal or by moving it), the evaluations that
  // follow must not look at it.
  EXPECT_EQ(ApplyProcessors("<R><A/><B/><C/></R>",
                            {new TCopyForEachNodeXmlProcessor(u"//A", u"X", u"Y"),
                             new TRemoveNodeXmlProcessor(u"//A"),
                             new TRemoveNodeXmlProcessor(u"//C")}),
            NormalizedXml("<R><B/></R>"));
  // Here the for-each takes away its own context node: the source "." is A itself, which ends up
  // inside B. The removal of C that follows is again the evaluation at risk.
  EXPECT_EQ(ApplyProcessors("<R><A>1</A><B/><C/></R>",
                            {new TMoveForEachNodeXmlProcessor(u"//A", u".", u"../B"),
                             new TRemoveNodeXmlProcessor(u"//C")}),
            NormalizedXml("<R><B><A>1</A></B></R>"));
  // Setting a text frees the children, the current node among them.
  EXPECT_EQ(ApplyProcessors("<R><A><B/></A><C/></R>",
                            {new TCopyForEachNodeXmlProcessor(u"//A/B", u"X", u"Y"),
                             new TChangeNodeValueXmlProcessor(u"//A", u"x"),
                             new TRemoveNodeXmlProcessor(u"//C")}),
            NormalizedXml("<R><A>x</A></R>"));
}

TEST(XmlProcessorTest, RelativePathsStartAtTheLastContextNode) {
  // The for-each visits both M elements in document order, so the second M is current when it
  // ends. The path "S" then finds the S with 2, a direct child of that M. The S in the first M
  // stays, and so does the copy inside T, which is one level too deep to match.
  TXmlProcessor* pFirst = new TCopyForEachNodeXmlProcessor(u"//M", u"S", u"T");
  // Evaluated from the last M of the processor before.
  TXmlProcessor* pSecond = new TRemoveNodeXmlProcessor(u"S");
  EXPECT_EQ(ApplyProcessors("<R><M><S>1</S><T/></M><M><S>2</S><T/></M></R>", {pFirst, pSecond}),
            NormalizedXml("<R><M><S>1</S><T><S>1</S></T></M><M><T><S>2</S></T></M></R>"));
}

// The message holds just the processor's own sentence; the test puts the line that is common to
// all upgrade errors in front of it.
struct TFailureCase {
  std::function<TXmlProcessor*()> mMake;
  const char* mMessage;
};

TEST(XmlProcessorTest, AnExpressionThatCannotBeEvaluatedFailsWithTheProcessorsMessage) {
  // "//[" is a syntax error, while unknown-function() is well formed and fails when it is
  // evaluated. The rows that copy a value and move nodes break the second path, which shows that a
  // bad target fails like a bad source. The for-each rows break the path that selects the context
  // nodes.
  const TFailureCase cases[] = {
      {[] { return new TAddNodeXmlProcessor(u"//[", u"B", u""); },
       "Failed to add a node at '//['."},
      {[] { return new TCopyNodeValueXmlProcessor(u"//S", u"//["); },
       "Failed to copy the node(s) '//S' value to '//['."},
      {[] { return new TConvertNodeValueXmlProcessor(u"//[", IncrementIntText); },
       "Failed to convert the value of the node(s) '//['."},
      {[] { return new TChangeNodeValueXmlProcessor(u"//[", u"x"); },
       "Failed to change the value of the node(s) '//['."},
      {[] { return new TChangeAttributeValueXmlProcessor(u"//[", u"type", u"x"); },
       "Failed to change the attribute value of 'type' in node(s) '//['."},
      {[] { return new TAddAttributeXmlProcessor(u"//[", u"type", u"x"); },
       "Failed to add the node(s) '//[' attribute(s) 'type'."},
      {[] { return new TDeleteAttributeXmlProcessor(u"//[", u"type"); },
       "Failed to delete the node(s) '//[' attribute(s) type."},
      {[] { return new TRenameNodeXmlProcessor(u"unknown-function()", u"B"); },
       "Failed to rename the node(s) 'unknown-function()'."},
      {[] { return new TRemoveNodeXmlProcessor(u"//["); },
       "Failed to remove the node(s) '//['."},
      {[] { return new TCopyForEachNodeXmlProcessor(u"//[", u".", u".."); },
       "Failed to copy the node(s) '.' to '..' for each '//['."},
      {[] { return new TMoveNodeXmlProcessor(u"//S", u"//["); },
       "Failed to move the node(s) '//S' to '//['."},
      {[] { return new TMoveForEachNodeXmlProcessor(u"//[", u"S", u"T"); },
       "Failed to move the node(s) 'S' to 'T' for each '//['."},
  };
  for (const TFailureCase& c : cases) {
    // The document contains an S, so in the rows with "//S" as the source the first path does
    // match and the failure comes from the second. The whole text is compared, including the paths
    // quoted in it.
    EXPECT_EQ(ThrownText([&] { ApplyProcessors("<R><S>1</S></R>", {c.mMake()}); }),
              std::string("There was an error while upgrading a document:\n") + c.mMessage);
  }
}

// In a for-each, a relative path that can't be evaluated is treated unlike a bad context path,
// which throws. "S[" is a syntax error, but the M is passed over and the tree stays as it was.
TEST(XmlProcessorTest, ABrokenRelativePathSkipsItsContextNode) {
  EXPECT_EQ(ApplyProcessors("<R><M><S/></M></R>",
                            {new TMoveForEachNodeXmlProcessor(u"//M", u"S[", u".")}),
            NormalizedXml("<R><M><S/></M></R>"));
}

TEST(XmlProcessorTest, AFailingProcessorStopsTheStep) {
  EXPECT_NE(ThrownText([] {
              ApplyProcessors("<R/>", {new TRemoveNodeXmlProcessor(u"//["),
                                       new TAddNodeXmlProcessor(u"/R", u"B", u"")});
            }),
            "");
}

}  // namespace

}  // namespace velmora
