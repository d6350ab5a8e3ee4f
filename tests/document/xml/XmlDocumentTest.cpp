/*
 * Saves and loads small documents, through files and through memory, and checks both the text
 * written and the members read back. Further tests cover input that must be refused, upgrade steps
 * chosen by the saved version, probing a file's root, byte bags, creating nodes by name and the
 * libxml2 state shared with the host. The document classes register their members in their
 * constructors, and the fixture gives each test its own folder. The translator registry and the
 * counters are global, so they outlive a single test.
 */
#include <gtest/gtest.h>

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlmemory.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <signal.h>
#include <unistd.h>
#include <sys/resource.h>

#include "document/DocumentTestSupport.h"
#include "document/nodes/DocumentListTemplate.h"
#include "document/upgrades/DocumentTranslator.h"
#include "document/xml/DocumentByteBag.h"
#include "document/xml/NodeRegistry.h"
#include "document/xml/XmlDocument.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/ThreadManager.h"
#include "support/TestEnvironment.h"
#include "support/ThrownText.h"

namespace velmora {

// Documents of the tests below; outside the anonymous namespace so that
// their class names are plain.
class TNestedDocument : public TDocumentRoot {
 public:
  TNestedDocument() {
    AddMember(&mValue, u"Value", kMemberWritten);
    UpdateElementName();
  }
  // Holds XML as text. On saving, the children of its root are written as real elements below
  // Value, so the text has to be well formed by then.
  TNestedXmlValue mValue;
};

class TBagHolder : public TDocumentRoot {
 public:
  TBagHolder() {
    // The holder names the element: the same bag is written as Bag here and as DocumentByteBag
    // when it is saved on its own.
    AddChildNode(&mBag, u"Bag", kMemberWritten);
    // The root element comes out as BagHolder, the class name without its leading T, which is what
    // the byte bag test looks for.
    UpdateElementName();
  }
  TDocumentByteBag mBag;
};

class TListHolder : public TDocumentRoot {
 public:
  TListHolder() {
    AddChildNode(&mItems, u"Items", kMemberWritten);
    UpdateElementName();
  }
  TDocumentList<TTestChild> mItems;
};

class TVersionedDocument : public TDocumentRoot {
 public:
  TVersionedDocument() {
    AddMember(&mInt, u"Int", kMemberWritten);
    // Gives the root the name VersionedDocument. The upgrade test registers its translator under
    // this same name, so renaming the class means changing that name and the fixtures with it.
    UpdateElementName();
  }
  TObservableBaseType<int> mInt;
};

namespace {

using VelmoraTest::FromBytes;
using VelmoraTest::ReadFileText;
using VelmoraTest::ThrownText;
using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;
using VelmoraTest::WriteFileText;

// Compares the members that travel through a file; the read-only and undo-only ones aren't written
// and so are left out. Floating-point values are compared exactly, so the written text must hold
// enough digits to give back the same number.
void ExpectSameValues(const TTestDocument& a, const TTestDocument& b) {
  EXPECT_EQ(a.mId.Value(), b.mId.Value());
  EXPECT_EQ(a.mFlag.Value(), b.mFlag.Value());
  EXPECT_EQ(a.mChar.Value(), b.mChar.Value());
  EXPECT_EQ(a.mShort.Value(), b.mShort.Value());
  EXPECT_EQ(a.mInt.Value(), b.mInt.Value());
  EXPECT_EQ(a.mUnsigned.Value(), b.mUnsigned.Value());
  EXPECT_EQ(a.mFloat.Value(), b.mFloat.Value());
  EXPECT_EQ(a.mDouble.Value(), b.mDouble.Value());
  EXPECT_TRUE(a.mName.Value() == b.mName.Value()) << Utf8(b.mName.Value());
  EXPECT_EQ(a.mShape.Value(), b.mShape.Value());
  EXPECT_EQ(a.mBaseNote.Value(), b.mBaseNote.Value());
  EXPECT_EQ(a.mChild.mLevel.Value(), b.mChild.mLevel.Value());
  EXPECT_TRUE(a.mChild.mLabel.Value() == b.mChild.mLabel.Value());
}

// Builds an expected message with the same formatting the product strings use, so that
// placeholders such as $MProductString needn't be spelled out in the tests. Arguments that a
// pattern doesn't use stay empty.
std::string Expanded(const char16_t* pattern, const TString& a1 = TString(),
                     const TString& a2 = TString(), const TString& a3 = TString(),
                     const TString& a4 = TString()) {
  return Utf8(TString::Format(pattern, a1, a2, a3, a4));
}

class XmlDocumentTest : public ::testing::Test {
 protected:
  // Set while the fixture is constructed. GoogleTest makes a new fixture for each test and already
  // knows the current test by then, so the folder can carry the test's name.
  std::string mFolder = VelmoraTest::MakeTempFolder(
      ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string Path(const char* name) const { return mFolder + "/" + name; }
  static TString T(const std::string& path) {
    TString text;
    text.FromMultiByte(path.c_str());
    return text;
  }
};

TEST_F(XmlDocumentTest, RoundTripsThroughAFileByteForByte) {
  TTestDocument source;
  // The name holds, among others, the units 55356 and 57269, the UTF-16 halves of U+1F3B5. Each
  // half is written as a reference of its own, so reading must restore them unit by unit for the
  // pair to be whole again.
  source.FillWithTestValues();
  source.SaveToFile(T(Path("first.xml")));
  const std::string first = ReadFileText(Path("first.xml"));

  // rfind with position 0 can match at the very start and nowhere else, so a result of 0 means
  // that the text begins with this.
  EXPECT_EQ(first.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TestDocument doc_version=\"0\" id=\"7\">", 0), 0u)
      << first;
  EXPECT_NE(first.find("<!-- written by the document tests -->"), std::string::npos);
  EXPECT_NE(first.find("<Shape>Triangle</Shape>"), std::string::npos);
  EXPECT_NE(first.find("<Child>\n    <Level>-2.5</Level>"), std::string::npos) << first;
  // Units XML cannot hold become references, which are then escaped once more.
  EXPECT_NE(first.find("a&lt;b&gt;&amp;\"c\"\t\n\xC3\xA9&amp;#55356;&amp;#57269;&amp;#1;&amp;#65535;</Name>"),
            std::string::npos)
      << first;
  EXPECT_EQ(first.find("ReadOnlyFromFile"), std::string::npos);
  EXPECT_EQ(first.find("UndoOnly"), std::string::npos);

  TTestDocument copy;
  copy.LoadFromFile(T(Path("first.xml")));
  ExpectSameValues(source, copy);
  EXPECT_EQ(Utf8(copy.FileName()), Path("first.xml"));
  copy.SaveToFile(T(Path("second.xml")));
  // Saving the copy again also catches what the comparison of members can't see, such as a changed
  // order, a lost comment or different spacing.
  EXPECT_EQ(ReadFileText(Path("second.xml")), first);
}

TEST_F(XmlDocumentTest, RoundTripsThroughMemoryByteForByte) {
  TTestDocument source;
  source.FillWithTestValues();
  TMemoryStream first;
  source.SaveToMemory(first);
  EXPECT_NE(FromBytes(first).find("<TestDocument doc_version=\"0\" id=\"7\">"), std::string::npos);

  TTestDocument copy;
  copy.LoadFromMemory(first);
  ExpectSameValues(source, copy);
  EXPECT_TRUE(copy.FileName().IsEmpty());
  TMemoryStream second;
  copy.SaveToMemory(second);
  EXPECT_EQ(FromBytes(second), FromBytes(first));

  // Leading blank lines are skipped.
  TTestDocument again;
  // XML allows a declaration at the very start and nowhere else, so blank text before it would be
  // a parse error if it weren't skipped first.
  again.LoadFromMemory(ToBytes("\n\r\n  " + FromBytes(first)));
  ExpectSameValues(source, again);
}

TEST_F(XmlDocumentTest, EmptyMembersAreLeftOutUnlessForced) {
  TTestDocument document;
  TMemoryStream bytes;
  document.SaveToMemory(bytes);
  EXPECT_EQ(FromBytes(bytes).find("<Name"), std::string::npos);
  // The second argument forces empty members to be written, here as an element without content.
  document.SaveToMemory(bytes, true);
  EXPECT_NE(FromBytes(bytes).find("<Name/>"), std::string::npos) << FromBytes(bytes);
}

TEST_F(XmlDocumentTest, AnEmptyElementMarkedToBeKeptIsWritten) {
  TListHolder document;
  TMemoryStream bytes;
  document.SaveToMemory(bytes);
  EXPECT_EQ(FromBytes(bytes).find("<Items"), std::string::npos);
  // The mark belongs to the list's own XML document, not to that of the holder, so it affects this
  // one child.
  document.mItems.XmlDocument()->SetKeptWhenEmpty(true);
  document.SaveToMemory(bytes);
  EXPECT_NE(FromBytes(bytes).find("<Items/>"), std::string::npos) << FromBytes(bytes);
  TListHolder read;
  // The stream was saved into twice. Loading works because a save replaces the earlier contents;
  // two roots in a row wouldn't parse.
  read.LoadFromMemory(bytes);
  EXPECT_EQ(read.mItems.NodeCount(), 0);
}

TEST_F(XmlDocumentTest, ReadingToleratesReorderedMissingAndUnknownElements) {
  TTestDocument document;
  // Set before loading, with no matching element in the input, so that an untouched member can be
  // told from one that was reset.
  document.mName = TString(u"kept");
  document.mDouble = 2.0;
  // Covers lenient reading: "YES" counts as true, "1,5" as 1.5, and a text that is no number or an
  // unknown shape name ends up as 0. The Property without a name, the unknown elements and the
  // unknown attribute are passed over. UndoOnly is ignored although it is present, while
  // ReadOnlyFromFile is read although it is never written.
  document.LoadFromMemory(ToBytes(
      "<?xml version=\"1.0\"?>\n"
      "<TestDocument doc_version=\"0\" id=\"3\" unknown=\"1\">\n"
      "  <Unknown>1</Unknown>\n"
      "  <Child><Label>x</Label><Level>1.5</Level><Gone/></Child>\n"
      "  <Int>12</Int>\n"
      "  <Flag>YES</Flag>\n"
      "  <Property name=\"Base Note\" value=\"48\"/>\n"
      "  <Property value=\"1\"/>\n"
      "  <Float>1,5</Float>\n"
      "  <Short>not a number</Short>\n"
      "  <Shape>Hexagon</Shape>\n"
      "  <ReadOnlyFromFile>5</ReadOnlyFromFile>\n"
      "  <UndoOnly>5</UndoOnly>\n"
      "</TestDocument>\n"));
  EXPECT_EQ(document.mId.Value(), 3);
  EXPECT_EQ(document.mInt.Value(), 12);
  EXPECT_TRUE(document.mFlag.Value());
  // An XML element name can't contain a space, so this member is stored as a Property element with
  // its name and value in attributes.
  EXPECT_EQ(document.mBaseNote.Value(), 48);
  EXPECT_EQ(document.mFloat.Value(), 1.5f);
  EXPECT_EQ(document.mShort.Value(), 0);
  EXPECT_EQ(document.mShape.Value(), 0);
  EXPECT_EQ(document.mReadOnlyFromFile.Value(), 5);
  EXPECT_EQ(document.mUndoOnly.Value(), 0);
  EXPECT_EQ(document.mChild.mLevel.Value(), 1.5f);
  EXPECT_EQ(Utf8(document.mChild.mLabel.Value()), "x");
  // Missing elements leave their members as they were.
  EXPECT_EQ(Utf8(document.mName.Value()), "kept");
  EXPECT_EQ(document.mDouble.Value(), 2.0);
}

TEST_F(XmlDocumentTest, HandWrittenReferencesToLettersStayUnchanged) {
  TTestDocument document;
  document.LoadFromMemory(ToBytes("<TestDocument><Name>&amp;#65;&amp;#1;</Name></TestDocument>"));
  // After parsing, the name is the text "&#65;&#1;". Unit 65 is a letter that XML can hold, so
  // that reference is kept as typed text. Unit 1 can't be held, so its reference is turned back
  // into the single unit.
  TString expected(u"&#65;");
  expected.AppendChar(char16_t(1));
  EXPECT_TRUE(document.mName.Value() == expected) << Utf8(document.mName.Value());
}

// A locale whose decimal separator is a comma, compiled into the test's
// folder (the system may have none installed); null when that fails.
locale_t NewCommaLocale(const std::string& folder) {
  // U002C is the comma, and a grouping of -1 turns digit grouping off.
  WriteFileText(folder + "/comma.src",
                "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"\"\ngrouping -1\n"
                "END LC_NUMERIC\n");
  const std::string command = "localedef -c -i '" + folder + "/comma.src' -f UTF-8 '" + folder +
                              "/comma' >/dev/null 2>&1";
  // A result of -1 means that no child process could be started. If localedef itself fails, no
  // usable locale is written and newlocale below returns null, so its exit status needn't be
  // looked at.
  if (std::system(command.c_str()) == -1) {
    return nullptr;
  }
  // glibc looks for compiled locales in LOCPATH. It is set just for this one call and then
  // removed, so that later lookups use the system's folders again.
  setenv("LOCPATH", folder.c_str(), 1);
  locale_t comma = newlocale(LC_NUMERIC_MASK, "comma", nullptr);
  unsetenv("LOCPATH");
  return comma;
}

TEST_F(XmlDocumentTest, NumbersUseAPointWhateverTheLocale) {
  locale_t comma = NewCommaLocale(mFolder);
  if (!comma) {
    GTEST_SKIP() << "no locale with a decimal comma could be made";
  }
  char text[16];
  // uselocale changes the calling thread alone, so other threads keep their number format.
  locale_t previous = uselocale(comma);
  // Proves that the comma is really in force. Without this check the test could pass under an
  // ordinary locale and show nothing.
  snprintf(text, sizeof(text), "%g", 0.5);
  EXPECT_STREQ(text, "0,5");
  TTestDocument document;
  document.mFloat = 0.5f;
  TMemoryStream bytes;
  document.SaveToMemory(bytes);
  TTestDocument copy;
  copy.LoadFromMemory(bytes);
  // The old locale must be back before the new one is freed, since freeing a locale that is still
  // in use is undefined.
  uselocale(previous);
  freelocale(comma);
  EXPECT_NE(FromBytes(bytes).find("<Float>0.5</Float>"), std::string::npos);
  EXPECT_EQ(copy.mFloat.Value(), 0.5f);
}

TEST_F(XmlDocumentTest, BadInputGivesTheMessagesAndLeavesTheDocumentUnchanged) {
  struct TCase {
    const char* mName;
    std::string mBytes;
    std::string mMessage;  // for memory images
  };
  const std::string wrongRoot = Expanded(
      u"'%s' is not a $MProductString %s file. Expected a '%s' root node, but found a '%s' root node.",
      u"[BinStream]", u"TestDocument", u"TestDocument", u"Other");
  // The last row has a Property element as its root. Its name attribute counts as the root's name,
  // so it is refused with the same message as an element called Other.
  const TCase cases[] = {
      {"blank", " \n\t ", "Failed to parse a memory XML file (The document is empty)!"},
      {"wrong root", "<Other><Int>5</Int></Other>", wrongRoot},
      {"property root", "<Property name=\"Other\"/>", wrongRoot},
  };
  for (const TCase& c : cases) {
    TTestDocument document;
    document.mInt = 1;
    // Marks the document so that a failed load which cleared the flag would be noticed.
    document.SetModified();
    EXPECT_EQ(ThrownText([&] { document.LoadFromMemory(ToBytes(c.mBytes)); }), c.mMessage)
        << c.mName;
    EXPECT_EQ(document.mInt.Value(), 1) << c.mName;
    EXPECT_TRUE(document.IsModified()) << c.mName;
    // The loading state has to end on the way out through an exception too, or the document would
    // look busy from then on.
    EXPECT_FALSE(document.IsLoading()) << c.mName;
  }

  // Malformed XML quotes the parser's message.
  TTestDocument document;
  document.mInt = 1;
  const std::string message =
      ThrownText([&] { document.LoadFromMemory(ToBytes("<TestDocument><Int>5</Int>")); });
  EXPECT_EQ(message.rfind("Failed to parse a memory XML file (", 0), 0u) << message;
  // The wording between the brackets comes from libxml2, so the test checks just that something
  // stands there: the message must be longer than the fixed text alone.
  EXPECT_GT(message.size(), std::string("Failed to parse a memory XML file ()!").size());
  EXPECT_EQ(document.mInt.Value(), 1);

  // Files name themselves.
  const std::string path = Path("broken.xml");
  WriteFileText(path, "<TestDocument><Int>5</Int>");
  EXPECT_EQ(ThrownText([&] { document.LoadFromFile(T(path)); }),
            Expanded(u"Failed to parse the XML file '%s'!", T(path)));
  EXPECT_EQ(ThrownText([&] { document.LoadFromFile(T(Path("missing.xml"))); }),
            Expanded(u"The XML file '%s' does not exist!", T(Path("missing.xml"))));
  WriteFileText(path, "<Other/>");
  EXPECT_EQ(ThrownText([&] { document.LoadFromFile(T(path)); }),
            Expanded(u"'%s' is not a $MProductString %s file. Expected a '%s' root node, but found a '%s' root node.",
                     T(path), u"TestDocument", u"TestDocument", u"Other"));
  EXPECT_EQ(document.mInt.Value(), 1);
  EXPECT_TRUE(document.FileName().IsEmpty());
}

// A file that can't be opened is one failure with one report: the reason
// is thrown to the caller, and nothing is shown on the way.
TEST_F(XmlDocumentTest, AFileThatCantBeOpenedIsThrownNotShown) {
  struct TShown {
    static void Present(void* owner, const TString& text, TMessageKind) {
      static_cast<std::vector<std::string>*>(owner)->push_back(VelmoraTest::Utf8(text));
    }
  };
  // Filled through the raw pointer given to the presenter, so it has to live until the presenter
  // is cleared.
  std::vector<std::string> shown;
  // Lifts the suppression for the save, so that a message shown by mistake would reach the
  // presenter and fail the test. It is put back afterwards for the tests that follow.
  EndSuppressDialogs();
  SetStatusViewMessagePresenter(&shown, &TShown::Present);
  TTestDocument document;
  const std::string path = Path("no-such-folder/doc.xml");
  EXPECT_EQ(ThrownText([&] { document.SaveToFile(T(path)); }),
            Expanded(u"Failed to open the file '%s' for writing!", T(path)));
  // Takes the same owner and function as the registration, and comes before the local vector goes
  // away.
  ClearStatusViewMessagePresenter(&shown, &TShown::Present);
  BeginSuppressDialogs();
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A disk that fills up while the document is written: the old file stays
// as it was and no temporary file is left beside it.
TEST_F(XmlDocumentTest, ADiskFullWhileSavingKeepsTheOldFile) {
  TTestDocument document;
  // Four thousand letters go well beyond the limit of 1000 bytes set below, so the write is
  // certain to hit it.
  document.mName = TString(std::u16string(4000, u'x').c_str());
  const std::string path = Path("full.xml");
  WriteFileText(path, "old");
  const auto saveOnFullDisk = [&] {
    // Files may grow to 1000 bytes; a write beyond fails instead of raising
    // the signal.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string thrown = ThrownText([&] { document.SaveToFile(T(path)); });
    // Straight out: the process's other files are under the same limit.
    _exit(thrown.rfind("Failed to write the XML file '" + path + "'", 0) == 0 ? 0 : 1);
  };
  // EXPECT_EXIT runs the lambda in a child process, so the size limit and the ignored signal end
  // with the child. Its exit code carries the verdict: 0 if the expected message was thrown, 1 if
  // not.
  EXPECT_EXIT(saveOnFullDisk(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFileText(path), "old");
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(mFolder)) entries += entry.is_regular_file();
  // One regular file means that full.xml is alone in the folder.
  EXPECT_EQ(entries, 1u);

  // With room, the save replaces the old file.
  document.SaveToFile(T(path));
  EXPECT_NE(ReadFileText(path).find("<Name>xxxx"), std::string::npos);
}

TEST_F(XmlDocumentTest, ABrokenNestedStructureFailsTheWriteAndKeepsTheOldFile) {
  TNestedDocument document;
  // The declaration, the Inner root and its version are dropped on writing, and A and B go
  // directly below Value. Read back, the text therefore has Value as its root instead of Inner.
  document.mValue = TString(u"<?xml version=\"1.0\"?>\n<Inner doc_version=\"3\"><A>1</A><B>2</B></Inner>");
  TMemoryStream bytes;
  document.SaveToMemory(bytes);
  EXPECT_NE(FromBytes(bytes).find("<Value>\n    <A>1</A>\n    <B>2</B>\n  </Value>"), std::string::npos)
      << FromBytes(bytes);

  TNestedDocument copy;
  copy.LoadFromMemory(bytes);
  EXPECT_NE(Utf8(copy.mValue.Value()).find("<Value>"), std::string::npos);

  const std::string path = Path("nested.xml");
  document.SaveToFile(T(path));
  const std::string before = ReadFileText(path);
  // The inner A is closed by the wrong tag, so the text can't be parsed when the save tries to
  // embed it.
  document.mValue = TString(u"<Inner><A></Inner>");
  document.SetModified();
  EXPECT_EQ(ThrownText([&] { document.SaveToFile(T(path)); }),
            Expanded(u"Failed to parse a nested XML structure!"));
  EXPECT_EQ(ThrownText([&] { document.SaveToMemory(bytes); }),
            Expanded(u"Failed to parse a nested XML structure!"));
  EXPECT_EQ(ReadFileText(path), before);
  // The changes haven't reached a file, so the document must still count as modified after the
  // failed save.
  EXPECT_TRUE(document.IsModified());
}

TEST_F(XmlDocumentTest, NeverLoadsExternalEntitiesOrDocumentTypes) {
  const std::string secret = Path("secret.txt");
  // Both files really exist, so a parser that followed the declarations would succeed: the entity
  // would put SECRET into the name, and the document type's default would set the id to 99.
  WriteFileText(secret, "SECRET");
  const std::string dtd = Path("defaults.dtd");
  WriteFileText(dtd, "<!ATTLIST TestDocument id CDATA \"99\">");
  TTestDocument document;
  document.LoadFromMemory(ToBytes(
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE TestDocument SYSTEM \"file://" + dtd + "\" [\n"
      "  <!ENTITY ext SYSTEM \"file://" + secret + "\">\n"
      "  <!ENTITY remote SYSTEM \"http://127.0.0.1:9/x\">\n"
      "]>\n"
      "<TestDocument><Name>&ext;</Name><Child><Label>&remote;</Label></Child></TestDocument>\n"));
  EXPECT_EQ(Utf8(document.mName.Value()).find("SECRET"), std::string::npos);
  EXPECT_TRUE(document.mChild.mLabel.Value().IsEmpty());
  EXPECT_EQ(document.mId.Value(), 0);
}

TEST_F(XmlDocumentTest, StyleSheetsGoIntoFilesOnly) {
  TTestDocument document;
  document.SetXmlStyleSheet(u"view.xsl");
  document.SaveToFile(T(Path("styled.xml")));
  // The style sheet instruction has to stand between the declaration and the root, so the start of
  // the file is compared in one piece.
  EXPECT_EQ(ReadFileText(Path("styled.xml"))
                .rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<?xml-stylesheet type=\"text/xsl\" href=\"view.xsl\"?>\n<TestDocument",
                       0),
            0u);
  TMemoryStream bytes;
  document.SaveToMemory(bytes);
  EXPECT_EQ(FromBytes(bytes).find("xml-stylesheet"), std::string::npos);
}

TEST_F(XmlDocumentTest, ComponentsCarryNoVersionAndAreReadWhateverTheirRoot) {
  TTestDocument document;
  document.mInt = 5;
  TString text;
  document.XmlDocument()->WriteComponent(text);
  EXPECT_EQ(Utf8(text).find("doc_version"), std::string::npos);
  EXPECT_NE(Utf8(text).find("<Int>5</Int>"), std::string::npos);

  TTestDocument copy;
  // LoadFromMemory would refuse this text twice, for its root name and for a version newer than
  // the program knows. Reading a component checks neither, so Int is still read.
  copy.XmlDocument()->ReadComponent(u"<Whatever doc_version=\"999\"><Int>6</Int></Whatever>");
  EXPECT_EQ(copy.mInt.Value(), 6);
  EXPECT_EQ(ThrownText([&] { copy.XmlDocument()->ReadComponent(TString()); }),
            Expanded(u"Failed to parse a XML file component (component is empty)!"));
  EXPECT_EQ(ThrownText([&] { copy.XmlDocument()->ReadComponent(u"<a>"); }).rfind(
                "Failed to parse a XML file component (", 0),
            0u);
}

TEST_F(XmlDocumentTest, ProbesReadRootNameAndVersion) {
  struct TCase {
    std::string mBytes;
    bool mResult;
    const char* mRoot;
    int mVersion;
    const char16_t* mError;
  };
  // Versions are limited, not cut off. 4294967297 is 2 to the power of 32 plus 1 and would become
  // 1 if reduced to 32 bits; it is read as INT32_MAX instead. Its negative counterpart, a text
  // that is no number and a missing attribute all give 0. For the rows that fail, root and version
  // aren't compared.
  const TCase cases[] = {
      {"<Song doc_version=\"4\"/>", true, "Song", 4, u""},
      {"\n\n<Song doc_version=\"x\"/>", true, "Song", 0, u""},
      {"<Song doc_version=\"4294967297\"/>", true, "Song", INT32_MAX, u""},
      {"<Song doc_version=\"-4294967297\"/>", true, "Song", 0, u""},
      {"<Song/>", true, "Song", 0, u""},
      {"<Property name=\"Base Note\" value=\"1\"/>", true, "Base Note", 0, u""},
      {"  \n", false, "", 0, u"XML document is empty!"},
      {"<Song>", false, "", 0, u"Not a valid XML document!"},
  };
  for (const TCase& c : cases) {
    TString root;
    TString error;
    // Starts at a value that no row expects, so a version that was never filled in would show.
    int version = -1;
    const std::string path = Path("probe.xml");
    WriteFileText(path, c.mBytes);
    EXPECT_EQ(ReadXmlFileRootInfo(T(path), root, version, error), c.mResult) << c.mBytes;
    EXPECT_EQ(Utf8(error), Expanded(c.mError)) << c.mBytes;
    if (c.mResult) {
      EXPECT_EQ(Utf8(root), c.mRoot);
      EXPECT_EQ(version, c.mVersion);
    }
  }
  TString root;
  TString error;
  int version = 0;
  EXPECT_FALSE(ReadXmlFileRootInfo(T(Path("none.xml")), root, version, error));
  EXPECT_EQ(Utf8(error), Expanded(u"File does not exist!"));
}

TEST_F(XmlDocumentTest, ByteBagsStoreBase64InACDataSection) {
  TDocumentByteBag bag;
  // The 16 bits 0x00 0xFF split into the groups 000000, 001111 and 111100 (padded with two zeros),
  // that is 0, 15 and 60. In Base64 these are A, P and 8, with one equals sign as padding: "AP8=".
  const uint8_t data[] = {0x00, 0xFF};
  bag.SetData(data, 2);
  TMemoryStream bytes;
  bag.SaveToMemory(bytes);
  EXPECT_NE(FromBytes(bytes).find("<DocumentByteBag doc_version=\"0\"><![CDATA[AP8=]]></DocumentByteBag>"),
            std::string::npos)
      << FromBytes(bytes);
  TDocumentByteBag copy;
  copy.LoadFromMemory(bytes);
  // ASSERT ends the test here if the size is wrong, before the lines below index into the data.
  ASSERT_EQ(copy.Size(), 2);
  EXPECT_EQ(copy.Data()[0], 0x00);
  EXPECT_EQ(copy.Data()[1], 0xFF);

  // Held by another document, an empty bag is left out and a full one kept.
  TBagHolder holder;
  holder.mBag.SetData(nullptr, 0);
  holder.SaveToMemory(bytes);
  // The closed root shows that the empty bag left no Bag element behind at all.
  EXPECT_NE(FromBytes(bytes).find("<BagHolder doc_version=\"0\"/>"), std::string::npos)
      << FromBytes(bytes);
  holder.mBag.SetData(data, 2);
  holder.SaveToMemory(bytes);
  EXPECT_NE(FromBytes(bytes).find("<Bag><![CDATA[AP8=]]></Bag>"), std::string::npos) << FromBytes(bytes);
  TBagHolder holderCopy;
  holderCopy.LoadFromMemory(bytes);
  ASSERT_EQ(holderCopy.mBag.Size(), 2);
  EXPECT_EQ(holderCopy.mBag.Data()[1], 0xFF);
}

TEST_F(XmlDocumentTest, DocumentsAreCreatedByClassElementOrRegistryName) {
  for (const char16_t* name : {u"TDocumentByteBag", u"DocumentByteBag"}) {
    TPtr<TDocumentNode> node(CreateDocumentNodeByName(name));
    ASSERT_TRUE(node) << Utf8(name);
    EXPECT_EQ(Utf8(node->ClassName()), "TDocumentByteBag");
  }
  TPtr<TDocumentNode> list(CreateDocumentNodeByName(u"TDocumentList<TDocumentByteBag>"));
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->IsDocumentList());
  // Angle brackets can't appear in an element name, so "<" becomes "_of_" and ">" becomes "_", and
  // the leading T of both class names is dropped.
  EXPECT_EQ(Utf8(list->RootElementName()), "DocumentList_of_DocumentByteBag_");
  // An unknown name gives null and no exception, so callers have to check the result.
  EXPECT_FALSE(CreateDocumentNodeByName(u"TUnknownThing"));
  EXPECT_TRUE(IsDocumentNodeClassRegistered(u"TDocumentByteBag"));
}

// A translator that renames an element in its single step and counts its
// node callback.
int gCallbackRuns = 0;
class TRenameProcessor : public TXmlProcessor {
 public:
  void Process(xmlXPathContextPtr context) override {
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST "//OldInt", context);
    // The result is null if the evaluation fails, and the node set may be null if nothing matches.
    // Renaming leaves the nodes in place, so the set stays valid during the loop.
    if (result && result->nodesetval) {
      for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
        xmlNodeSetName(result->nodesetval->nodeTab[i], BAD_CAST "Int");
      }
    }
    xmlXPathFreeObject(result);
  }
};

TEST_F(XmlDocumentTest, VersionsRunTheMissingUpgradeSteps) {
  // The registry outlives the test, so a repeated run in the same process finds the translator and
  // doesn't register it again.
  if (!FindDocumentTranslator(u"VersionedDocument")) {
    auto* pTranslator = new TDocumentTranslator();
    // One pair of BeginVersion and EndVersion makes one step, from version 0 to version 1. Version
    // 1 is therefore the current one for this document, and the one that saving writes.
    pTranslator->BeginVersion();
    pTranslator->AddProcessor(new TRenameProcessor());
    pTranslator->AddCallback([](TDocumentNode*) { ++gCallbackRuns; });
    pTranslator->EndVersion();
    RegisterDocumentTranslator(u"VersionedDocument", pTranslator);
  }
  TVersionedDocument document;
  gCallbackRuns = 0;
  // A missing doc_version counts as 0, so the step runs: OldInt becomes Int before the members are
  // read, and the callback runs once.
  document.LoadFromMemory(ToBytes("<VersionedDocument><OldInt>4</OldInt></VersionedDocument>"));
  EXPECT_EQ(document.mInt.Value(), 4);
  EXPECT_EQ(gCallbackRuns, 1);

  // Already at version 1, so the step is skipped. OldInt stays an unknown element and the value
  // comes from Int; the callback count remains at 1.
  document.LoadFromMemory(ToBytes("<VersionedDocument doc_version=\"1\"><OldInt>5</OldInt><Int>6</Int></VersionedDocument>"));
  EXPECT_EQ(document.mInt.Value(), 6);
  EXPECT_EQ(gCallbackRuns, 1);

  EXPECT_EQ(ThrownText([&] {
              document.LoadFromMemory(ToBytes("<VersionedDocument doc_version=\"2\"/>"));
            }),
            Expanded(u"'%s' was saved with an incompatible, more recent version of $MProductString.",
                     u"[BinStream]"));
  TMemoryStream bytes;
  document.SaveToMemory(bytes);
  EXPECT_NE(FromBytes(bytes).find("<VersionedDocument doc_version=\"1\">"), std::string::npos);
}

// libxml2 is shared with the host: reading and writing documents must leave
// the host's error handler, allocator and parser defaults alone.
int gHostErrors = 0;
void HostErrorHandler(void*, const char*, ...) { ++gHostErrors; }

TEST_F(XmlDocumentTest, LeavesTheProcessWideLibXmlStateAlone) {
  xmlFreeFunc freeBefore = nullptr;
  xmlMallocFunc mallocBefore = nullptr;
  xmlReallocFunc reallocBefore = nullptr;
  xmlStrdupFunc strdupBefore = nullptr;
  xmlMemGet(&freeBefore, &mallocBefore, &reallocBefore, &strdupBefore);
  // Stands in for a handler installed by the host. It counts what reaches it, so a parser message
  // that leaked out would be seen.
  xmlSetGenericErrorFunc(nullptr, &HostErrorHandler);
  gHostErrors = 0;

  TTestDocument document;
  document.FillWithTestValues();
  TMemoryStream bytes;
  document.SaveToMemory(bytes);
  document.LoadFromMemory(bytes);
  // Malformed on purpose, because a failing parse is when libxml2 would call the generic error
  // handler.
  EXPECT_THROW(document.LoadFromMemory(ToBytes("<TestDocument><Int>")), TReadableException);

  EXPECT_EQ(gHostErrors, 0);
  EXPECT_EQ(xmlGenericError, &HostErrorHandler);
  xmlFreeFunc freeAfter = nullptr;
  xmlMallocFunc mallocAfter = nullptr;
  xmlReallocFunc reallocAfter = nullptr;
  xmlStrdupFunc strdupAfter = nullptr;
  xmlMemGet(&freeAfter, &mallocAfter, &reallocAfter, &strdupAfter);
  EXPECT_EQ(freeAfter, freeBefore);
  EXPECT_EQ(mallocAfter, mallocBefore);
  // Blank text nodes are still kept by default for the host's own parses.
  const int keepBlanks = xmlKeepBlanksDefault(1);
  // xmlKeepBlanksDefault returns the previous setting, so this sees what the document code left
  // behind.
  EXPECT_EQ(keepBlanks, 1);
  // Null puts libxml2's default handler back, so that later tests don't report to the counter.
  xmlSetGenericErrorFunc(nullptr, nullptr);
}

class TFileNameWatcher : public TObserver {
 public:
  TFileNameWatcher() : TObserver(kThreadRoleGui) {}
  void Changed(TObservable*, TNotificationKind kind) {
    // Counts just the notification that follows a change, so one change adds one, whatever other
    // kinds are sent for it.
    changes += kind == kNotifyAfterChange ? 1 : 0;
  }
  int changes = 0;
};

TEST_F(XmlDocumentTest, OnlyFilesChangeTheFileName) {
  TTestDocument document;
  TFileNameWatcher watcher;
  document.FileNameObservable().AddObserver(&watcher, &TFileNameWatcher::Changed);
  TMemoryStream bytes;
  document.SaveToMemory(bytes);
  document.LoadFromMemory(bytes);
  EXPECT_EQ(watcher.changes, 0);
  document.SaveToFile(T(Path("named.xml")));
  EXPECT_EQ(watcher.changes, 1);
  // A second document writes the file, so that it exists for loading without changing the name
  // that is being watched.
  TTestDocument other;
  other.SaveToFile(T(Path("other.xml")));
  document.LoadFromFile(T(Path("other.xml")));
  EXPECT_EQ(watcher.changes, 2);
  EXPECT_EQ(Utf8(document.FileName()), Path("other.xml"));
  // The watcher is declared after the document and so is destroyed first. It has to be detached
  // while both are still alive.
  document.FileNameObservable().RemoveObserver(&watcher, &TFileNameWatcher::Changed);
}

}  // namespace

}  // namespace velmora
