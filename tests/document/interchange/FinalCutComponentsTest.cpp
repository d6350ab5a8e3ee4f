/*
 * Checks that the Final Cut interchange classes write the expected XML and can be read back from
 * it. Written text is queried with libxml2 XPath expressions, while objects are compared by
 * walking two node trees in step, so an error in writing and one in reading show up separately.
 * NewSampleTrack supplies the filled track for the writing and the round-trip tests. The fixture
 * registers the node classes once before its tests, and a separate suite covers the module hooks
 * that also start and stop the socket layer.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/interchange/FinalCutComponents.h"
#include "document/interchange/InterchangeModule.h"
#include "document/xml/NodeRegistry.h"
#include "foundation/net/Socket.h"
#include "foundation/net/SocketTestSupport.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using VelmoraTest::FromBytes;
using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;

using TClipItem = TFinalCutComponents::TClipItem;
using TGeneratorItem = TFinalCutComponents::TGeneratorItem;
using TParameter = TFinalCutComponents::TParameter;
using TTrack = TFinalCutComponents::TTrack;
using TFinalCutValue = TFinalCutComponents::TValue;

// Evaluates an XPath expression on a written document: the string value of
// its result, or the names of the elements it selects, joined by spaces.
std::string XPath(const std::string& xml, const std::string& expression) {
  // Without an encoding argument libxml2 takes the encoding from the document itself;
  // XML_PARSE_NONET forbids loading anything over the network.
  xmlDocPtr document = xmlReadMemory(xml.data(), int(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
  if (!document) {
    // Failures come back as marker texts instead of being reported here: they equal no expected
    // value, so the caller's comparison fails and prints them together with the expression.
    return "<not XML>";
  }
  xmlXPathContextPtr context = xmlXPathNewContext(document);
  xmlXPathObjectPtr result =
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), context);
  // Remains the answer when libxml2 cannot evaluate the expression and returns no result object.
  std::string text = "<bad expression>";
  if (result && result->type == XPATH_NODESET) {
    text.clear();
    // libxml2 may leave nodesetval null when nothing is selected; the answer is then an empty
    // string.
    const int count = result->nodesetval ? result->nodesetval->nodeNr : 0;
    for (int i = 0; i < count; ++i) {
      // The space goes before each name but the first, so selecting the children of a default rate
      // gives "ntsc timebase".
      text += (i ? " " : "") + std::string(reinterpret_cast<const char*>(result->nodesetval->nodeTab[i]->name));
    }
  } else if (result) {
    // Strings, numbers and booleans all pass through here, so a count() of nothing reads "0". The
    // text is allocated by libxml2 and has to be released with xmlFree after it is copied.
    xmlChar* pText = xmlXPathCastToString(result);
    text = reinterpret_cast<const char*>(pText);
    xmlFree(pText);
  }
  // The result points at nodes of the document, so the document is freed last.
  xmlXPathFreeObject(result);
  xmlXPathFreeContext(context);
  xmlFreeDoc(document);
  return text;
}

std::string Saved(TDocumentNode& node) {
  TByteArray bytes;
  node.SaveToMemory(bytes);
  return FromBytes(bytes);
}

// Same classes, same member values and the same child nodes, compared
// through the node interface rather than through written XML.
void ExpectSameContent(const TDocumentNode& a, const TDocumentNode& b, const std::string& path) {
  // An ASSERT leaves just this call, so after a mismatch in one child its siblings are still
  // compared. The class and the counts are checked before the loops, because these index both
  // nodes with the same i.
  ASSERT_EQ(Utf8(a.ClassName()), Utf8(b.ClassName())) << path;
  ASSERT_EQ(a.MemberCount(), b.MemberCount()) << path;
  for (int i = 0; i < a.MemberCount(); ++i) {
    const std::string name = Utf8(a.MemberAt(i).mName);
    EXPECT_EQ(name, Utf8(b.MemberAt(i).mName)) << path;
    // Comparing the values as text lets one loop serve members of every value type. The cast is
    // not checked at run time and relies on each registered member being a TSerializable.
    EXPECT_EQ(Utf8(static_cast<TSerializable*>(a.MemberAt(i).mpMember)->ToString()),
              Utf8(static_cast<TSerializable*>(b.MemberAt(i).mpMember)->ToString()))
        << path << "/" << name;
  }
  ASSERT_EQ(a.ChildNodeCount(), b.ChildNodeCount()) << path;
  for (int i = 0; i < a.ChildNodeCount(); ++i) {
    const std::string name = Utf8(a.ChildNodeAt(i).mName);
    EXPECT_EQ(name, Utf8(b.ChildNodeAt(i).mName)) << path;
    // The index keeps apart children that share a name: a child x at position 2 adds "/x[2]" to
    // the path shown in failures.
    ExpectSameContent(*a.ChildNodeAt(i).mpMember, *b.ChildNodeAt(i).mpMember,
                      path + "/" + name + "[" + std::to_string(i) + "]");
  }
}

// Returns a bare pointer meant to go straight into a list's Append; nothing here deletes it.
TFinalCutValue* NewValue(const char16_t* name, const char16_t* value) {
  auto* pValue = new TFinalCutValue();
  pValue->mName = TString(name);
  pValue->mValue = TString(value);
  return pValue;
}

// A track with a clip, a text generator and a second clip; every member
// holds a value other than its default.
TPtr<TTrack> NewSampleTrack() {
  TPtr<TTrack> track(new TTrack());
  track->mEnabled = true;
  track->mLocked = true;

  auto* pClip = new TClipItem();
  pClip->mName = TString(u"Shot 1 & <take \u00e9>");
  pClip->mDuration = 250;
  // The rate already exists once the clip is constructed. Both values differ from the defaults
  // true and 30, so a rate that was lost on the way cannot look like one that was read.
  pClip->mpRate->mNtsc = false;
  pClip->mpRate->mTimebase = 25;
  // The times agree with each other: 260 - 10 and 250 - 0 both give the duration of 250.
  pClip->mIn = 10;
  pClip->mOut = 260;
  pClip->mStart = 0;
  pClip->mEnd = 250;
  track->Append(pClip);

  auto* pGenerator = new TGeneratorItem();
  pGenerator->mName = TString(u"Title");
  pGenerator->mDuration = 100;
  pGenerator->mIn = 5;
  pGenerator->mOut = 105;
  // The generator starts where the first clip ends, at 250, and runs for its duration of 100 to
  // 350.
  pGenerator->mStart = 250;
  pGenerator->mEnd = 350;
  pGenerator->mEnabled = true;
  pGenerator->mAnamorphic = true;
  pGenerator->mAlphaType = TString(u"straight");
  // The effect belongs to the generator from construction on, so it is filled in place rather than
  // appended.
  TFinalCutComponents::TEffect& effect = *pGenerator->mpEffect;
  effect.mId = TString(u"Text");
  effect.mName = TString(u"Text");
  effect.mEffectId = TString(u"Text");
  effect.mEffectCategory = TString(u"Text");
  effect.mEffectType = TString(u"generator");
  effect.mMediaType = TString(u"video");
  auto* pText = new TParameter();
  pText->mParameterId = TString(u"str");
  pText->mName = TString(u"Text");
  pText->mValue = TString(u"Hello");
  effect.Append(pText);
  auto* pStyle = new TParameter();
  pStyle->mParameterId = TString(u"fontstyle");
  pStyle->mName = TString(u"Style");
  // The value "2" lies in the range 1 to 4 and is also the value of the list entry named Bold.
  pStyle->mValueMin = 1;
  pStyle->mValueMax = 4;
  pStyle->mValue = TString(u"2");
  pStyle->mpValueList->Append(NewValue(u"Plain", u"1"));
  pStyle->mpValueList->Append(NewValue(u"Bold", u"2"));
  effect.Append(pStyle);
  track->Append(pGenerator);

  // A clip after the generator shows that the order across item kinds is kept; items grouped by
  // kind would put the two clips together. Its rate and positions stay at their defaults.
  auto* pSecondClip = new TClipItem();
  pSecondClip->mName = TString(u"Shot 2");
  pSecondClip->mDuration = 40;
  track->Append(pSecondClip);
  return track;
}

struct TXPathCase {
  const char* mExpression;
  const char* mExpected;
};

// Uses EXPECT, so a single run reports all failing expressions of a document. The comparison is by
// content, because XPath returns a std::string.
void ExpectXPaths(const std::string& xml, const std::vector<TXPathCase>& cases) {
  for (const TXPathCase& check : cases) {
    EXPECT_EQ(XPath(xml, check.mExpression), check.mExpected) << check.mExpression << "\n" << xml;
  }
}

class FinalCutComponentsTest : public ::testing::Test {
 protected:
  // Runs once before the first test of this suite, so a test of the suite can also be run alone.
  static void SetUpTestSuite() { RegisterFinalCutClasses(); }
};

TEST_F(FinalCutComponentsTest, NewClipItemWritesItsMembersInOrderWithTheDefaultRate) {
  TPtr<TClipItem> clip(new TClipItem());
  clip->mName = TString(u"Clip");
  // The root element is the class name TFinalCutComponents::TClipItem with its leading T dropped
  // and "::" written as a dot. The rate appears although the test never touches it.
  ExpectXPaths(Saved(*clip), {
                                 {"/*", "FinalCutComponents.ClipItem"},
                                 {"/*/*", "name duration rate in out start end"},
                                 {"/*/rate/*", "ntsc timebase"},
                                 {"string(/*/rate/ntsc)", "true"},
                                 {"string(/*/rate/timebase)", "30"},
                             });
}

TEST_F(FinalCutComponentsTest, TrackWritesItemsUnderTheirElementNames) {
  TPtr<TTrack> track = NewSampleTrack();
  // An XPath union returns its nodes in document order, so the second case shows the items in the
  // order they were appended. The items are told apart by element name alone, which is why no type
  // attribute may appear anywhere. The not(self::effect) step leaves out the nested effect so that
  // the generator's plain members can be compared as one list.
  ExpectXPaths(Saved(*track),
               {
                   {"/*", "FinalCutComponents.Track"},
                   {"/*/clipitem | /*/generatoritem", "clipitem generatoritem clipitem"},
                   {"count(//@type)", "0"},
                   {"string(/*/enabled)", "true"},
                   {"string(/*/locked)", "true"},
                   {"string(/*/clipitem[1]/name)", "Shot 1 & <take \xc3\xa9>"},
                   {"string(/*/clipitem[1]/rate/ntsc)", "false"},
                   {"string(/*/clipitem[1]/rate/timebase)", "25"},
                   {"/*/generatoritem/*[not(self::effect)]",
                    "name duration rate in out start end enabled anamorphic alphatype"},
                   {"string(/*/generatoritem/alphatype)", "straight"},
                   // The effect's id is an attribute, never a child element.
                   {"string(/*/generatoritem/effect/@id)", "Text"},
                   {"count(/*/generatoritem/effect/id)", "0"},
                   {"string(/*/generatoritem/effect/effecttype)", "generator"},
                   {"/*/generatoritem/effect/parameter", "parameter parameter"},
                   {"/*/generatoritem/effect/parameter[2]/*",
                    "parameterid name valuemax valuemin value valuelist"},
                   {"/*/generatoritem/effect/parameter[2]/valuelist/*", "valueentry valueentry"},
                   {"/*/generatoritem/effect/parameter[2]/valuelist/valueentry[2]/*", "name value"},
                   {"string(/*/generatoritem/effect/parameter[2]/valuelist/valueentry[2]/name)", "Bold"},
                   {"string(/*/generatoritem/effect/parameter[2]/valuelist/valueentry[2]/value)", "2"},
               });
}

TEST_F(FinalCutComponentsTest, TrackRoundTripsThroughMemoryFilesAndClones) {
  TPtr<TTrack> original = NewSampleTrack();
  const std::string first = Saved(*original);
  const std::string path = VelmoraTest::MakeTempFolder("RoundTrip") + "/track.xml";

  // Each way of copying is a lambda without captures, which converts to a plain function pointer.
  // All of them take the same three arguments and leave unnamed those they do not use.
  struct TTransport {
    const char* mName;
    TPtr<TTrack> (*mCopy)(TTrack& source, const std::string& xml, const std::string& path);
  };
  const TTransport transports[] = {
      {"memory",
       [](TTrack&, const std::string& xml, const std::string&) {
         TPtr<TTrack> copy(new TTrack());
         copy->LoadFromMemory(ToBytes(xml));
         return copy;
       }},
      {"file",
       [](TTrack& source, const std::string&, const std::string& file) {
         TString name;
         name.FromMultiByte(file.c_str());
         source.SaveToFile(name);
         TPtr<TTrack> copy(new TTrack());
         copy->LoadFromFile(name);
         return copy;
       }},
      {"clone",
       [](TTrack& source, const std::string&, const std::string&) {
         TPtr<TDocumentNode> clone = source.Clone();
         // A clone of another class would make the cast give null, which the ASSERT_TRUE in the
         // loop below catches.
         return TPtr<TTrack>(dynamic_cast<TTrack*>(clone.Get()));
       }},
  };
  for (const TTransport& transport : transports) {
    SCOPED_TRACE(transport.mName);
    TPtr<TTrack> copy = transport.mCopy(*original, first, path);
    ASSERT_TRUE(copy);
    // The count is settled before At(0) to At(2) are used; the casts then show that each item came
    // back as its own class.
    ASSERT_EQ(copy->NodeCount(), 3);
    EXPECT_TRUE(dynamic_cast<TClipItem*>(copy->At(0)));
    EXPECT_TRUE(dynamic_cast<TGeneratorItem*>(copy->At(1)));
    EXPECT_TRUE(dynamic_cast<TClipItem*>(copy->At(2)));
    ExpectSameContent(*original, *copy, "");
    // Saving the copy must repeat the text exactly, which also covers what the tree comparison
    // does not see, such as how the content is laid out.
    EXPECT_EQ(Saved(*copy), first);
  }
}

// An effect without parameters keeps its own element, so its id survives
// and its name is not read back over the generator's.
TEST_F(FinalCutComponentsTest, GeneratorWithAnEffectWithoutParametersRoundTrips) {
  TPtr<TGeneratorItem> generator(new TGeneratorItem());
  // This name has to differ from the effect's, or a name read into the wrong node would go
  // unnoticed.
  generator->mName = TString(u"Slug");
  generator->mpEffect->mId = TString(u"Gradient");
  generator->mpEffect->mName = TString(u"Gradient");
  const std::string first = Saved(*generator);
  // The written text is checked before it is read, so a failure tells whether writing or reading
  // lost the id.
  EXPECT_EQ(XPath(first, "string(/*/effect/@id)"), "Gradient") << first;
  EXPECT_EQ(XPath(first, "string(/*/name)"), "Slug") << first;
  TPtr<TGeneratorItem> copy(new TGeneratorItem());
  copy->LoadFromMemory(ToBytes(first));
  ExpectSameContent(*generator, *copy, "");
  EXPECT_EQ(Saved(*copy), first);
}

// The file deliberately differs from what the classes write: timebase stands before ntsc, and
// mediatype follows the parameter. Reading therefore has to go by element names, not by positions.
TEST_F(FinalCutComponentsTest, ReadingAHandWrittenTrack) {
  // Members after the items and an item kind the model does not know.
  const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<FinalCutComponents.Track>
  <clipitem>
    <name>A</name><duration>50</duration>
    <rate><timebase>24</timebase><ntsc>false</ntsc></rate>
    <in>1</in><out>51</out><start>0</start><end>50</end>
  </clipitem>
  <transitionitem><name>Cross</name></transitionitem>
  <generatoritem>
    <name>Slug</name>
    <effect id="Slug">
      <name>Slug</name><effectid>Slug</effectid><effecttype>generator</effecttype>
      <parameter>
        <parameterid>p</parameterid>
        <valuelist><valueentry><name>One</name><value>1</value></valueentry></valuelist>
      </parameter>
      <mediatype>video</mediatype>
    </effect>
    <enabled>true</enabled>
  </generatoritem>
  <enabled>true</enabled>
  <locked>false</locked>
</FinalCutComponents.Track>
)";
  TPtr<TTrack> track(new TTrack());
  track->LoadFromMemory(ToBytes(xml));
  // Of the three item elements the transitionitem is skipped without an error, so the generator
  // takes index 1.
  ASSERT_EQ(track->NodeCount(), 2);
  EXPECT_TRUE(track->mEnabled.Value());
  EXPECT_FALSE(track->mLocked.Value());

  auto* pClip = dynamic_cast<TClipItem*>(track->At(0));
  ASSERT_TRUE(pClip);
  EXPECT_EQ(Utf8(pClip->mName.Value()), "A");
  EXPECT_EQ(pClip->mpRate->mTimebase.Value(), 24);
  EXPECT_FALSE(pClip->mpRate->mNtsc.Value());
  EXPECT_EQ(pClip->mOut.Value(), 51);

  auto* pGenerator = dynamic_cast<TGeneratorItem*>(track->At(1));
  ASSERT_TRUE(pGenerator);
  EXPECT_TRUE(pGenerator->mEnabled.Value());
  // Absent from the file: keeps its default.
  EXPECT_EQ(pGenerator->mpRate->mTimebase.Value(), 30);
  const TFinalCutComponents::TEffect& effect = *pGenerator->mpEffect;
  EXPECT_EQ(Utf8(effect.mId.Value()), "Slug");
  EXPECT_EQ(Utf8(effect.mEffectType.Value()), "generator");
  EXPECT_EQ(Utf8(effect.mMediaType.Value()), "video");
  // The effect's member elements make no parameters.
  ASSERT_EQ(effect.NodeCount(), 1);
  const TParameter& parameter = *effect.At(0);
  EXPECT_EQ(Utf8(parameter.mParameterId.Value()), "p");
  ASSERT_EQ(parameter.mpValueList->NodeCount(), 1);
  EXPECT_EQ(Utf8(parameter.mpValueList->At(0)->mName.Value()), "One");
  EXPECT_EQ(Utf8(parameter.mpValueList->At(0)->mValue.Value()), "1");
}

// GoogleTest runs tests suite by suite, so the unregistering at the end of this test does not fall
// between two tests of the fixture, although one of them is defined further down.
TEST(InterchangeModuleTest, HooksSwitchTheSocketLayerAndRegisterTheClasses) {
  RegisterFinalCutXmlClasses();
  EXPECT_TRUE(IsSocketLayerStarted());
  EXPECT_TRUE(IsDocumentNodeClassRegistered(u"TFinalCutComponents::TTrack"));
  // The end stops a server still running before the layer goes.
  TRecordingServer server(0, kSocketProtocolUdp);
  server.Start();
  // The test never stops the server itself, so a server that no longer runs afterwards was stopped
  // by this call.
  UnregisterFinalCutXmlClassesAndSockets();
  EXPECT_FALSE(server.IsRunning());
  EXPECT_FALSE(IsSocketLayerStarted());
}

TEST_F(FinalCutComponentsTest, FiveClassesAreCreatableByName) {
  // The last three types are the ones the clips, generators and parameters above hold as
  // ready-made parts, so no name lookup is needed to create them.
  const struct {
    const char16_t* mClassName;
    bool mRegistered;
  } cases[] = {
      {u"TFinalCutComponents::TValue", true},
      {u"TFinalCutComponents::TParameter", true},
      {u"TFinalCutComponents::TClipItem", true},
      {u"TFinalCutComponents::TGeneratorItem", true},
      {u"TFinalCutComponents::TTrack", true},
      // Members only.
      {u"TFinalCutComponents::TRate", false},
      {u"TFinalCutComponents::TEffect", false},
      {u"TFinalCutComponents::TValueList", false},
  };
  for (const auto& check : cases) {
    const std::string className = Utf8(TString(check.mClassName));
    SCOPED_TRACE(className);
    EXPECT_EQ(IsDocumentNodeClassRegistered(check.mClassName), check.mRegistered);
    // Creating by an unregistered name gives null instead of throwing, so the same two checks
    // serve both kinds of case.
    TPtr<TDocumentNode> node(CreateDocumentNodeByName(check.mClassName));
    ASSERT_EQ(bool(node), check.mRegistered);
    if (node) {
      EXPECT_EQ(Utf8(node->ClassName()), className);
    }
  }
}

}  // namespace

}  // namespace velmora
