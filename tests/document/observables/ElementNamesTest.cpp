/*
 * Pins down how C++ class, type and member names become XML element names, registry names and
 * script names. Each naming rule gets a table of exact inputs and results that ExpectAll runs
 * through, while the last test asks live nodes and raw type names instead.
 */
#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/observables/ElementNames.h"
#include "document/xml/DocumentByteBag.h"

namespace velmora {

namespace {

struct TNameCase {
  const char16_t* mInput;
  const char16_t* mExpected;
};

void ExpectAll(TString (*rule)(const TString&), std::initializer_list<TNameCase> cases) {
  for (const TNameCase& c : cases) {
    // A mismatch does not end the loop, so one run reports each failing case. The input is printed
    // because the failing line is the same for the whole table.
    EXPECT_EQ(VelmoraTest::Utf8(rule(c.mInput)), VelmoraTest::Utf8(c.mExpected))
        << "input: " << VelmoraTest::Utf8(c.mInput);
  }
}

// Each class name loses its leading T, an opening bracket becomes _of_, a closing one _ and a
// double colon a dot. Two nested lists therefore end in two underscores: A_of_B_of_C__.
TEST(ElementNames, XmlElementNameFromClassName) {
  ExpectAll(XmlElementNameFromClassName,
            {{u"TDocumentList<TDocumentByteBag>", u"DocumentList_of_DocumentByteBag_"},
             {u"TObservable::TNotificationCommand", u"Observable.NotificationCommand"},
             {u"TSampleEnvelopeModulationDevice", u"SampleEnvelopeModulationDevice"},
             {u"Plain", u"Plain"},
             {u"TA<TB<TC>>", u"A_of_B_of_C__"},
             {u"", u""}});
}

TEST(ElementNames, ClassNameToRegistryName) {
  ExpectAll(ClassNameToRegistryName,
            {{u"TDocumentList<TDocumentByteBag>", u"DocumentList<DocumentByteBag>"},
             {u"TObservable::TNotificationCommand", u"Observable.NotificationCommand"},
             {u"Plain", u"Plain"},
             {u"TA<TB<TC>>", u"A<B<C>>"}});
}

// A plural ending or a container word is cut only if something remains: PatternSequence gives
// Pattern, but Sequence gives SequenceItem. With nothing to cut, Item or _item is added to match
// the name's own style.
TEST(ElementNames, ListItemElementName) {
  ExpectAll(ListItemElementName,
            {{u"Samples", u"Sample"},
             {u"Entries", u"Entry"},
             {u"PatternSequence", u"Pattern"},
             {u"note_columns", u"note_column"},
             {u"Data", u"DataItem"},
             {u"data", u"data_item"},
             {u"Sequence", u"SequenceItem"},
             {u"List", u"ListItem"},
             {u"s", u"s_item"},
             {u"SelectedIndices", u"SelectedIndex"},
             {u"selected_indices", u"selected_index"},
             {u"sample_list", u"sample"},
             {u"KeyMap", u"Key"},
             {u"ColorPalette", u"Color"},
             {u"Value_", u"Value_Item"},
             {u"value_", u"value__item"}});
}

// An index makes the name singular and is appended: mpControllerValues[3] gives ControllerValue3.
// Without an index the plural stays, as in SkinColors.
TEST(ElementNames, MemberElementName) {
  ExpectAll(MemberElementName,
            {{u"mSelectedPresetName", u"SelectedPresetName"},
             {u"mpControllerValues[3]", u"ControllerValue3"},
             {u"mControllerNames[0]", u"ControllerName0"},
             {u"mpSkinColors", u"SkinColors"},
             {u"MValue", u"Value"}});
}

TEST(ElementNames, MemberNameToScriptName) {
  ExpectAll(MemberNameToScriptName, {{u"mIndex", u"index"},
                                     {u"mNoteColumns", u"note_columns"},
                                     {u"mVolume2", u"volume_2"},
                                     {u"mA_B", u"a___b"}});
}

TEST(ElementNames, ClassNamesComeFromTheRuntimeType) {
  TDocumentByteBag bag;
  EXPECT_EQ(VelmoraTest::Utf8(DocumentNodeClassName(&bag)), "TDocumentByteBag");
  // With no object to ask, the name falls back to the base node class.
  EXPECT_EQ(VelmoraTest::Utf8(DocumentNodeClassName(nullptr)), "TDocumentNode");
  EXPECT_EQ(VelmoraTest::Utf8(bag.RootElementName()), "DocumentByteBag");
  EXPECT_EQ(VelmoraTest::Utf8(bag.TypeName()), "DocumentByteBag");
  EXPECT_EQ(
      VelmoraTest::Utf8(ElementNameFromTypeName("class TDocumentList<class TDocumentByteBag>")),
      "TDocumentList<TDocumentByteBag>");
  // The namespace goes at both levels, but the enclosing class TOuter stays.
  EXPECT_EQ(VelmoraTest::Utf8(ElementNameFromTypeName(
                "velmora::TDocumentList<velmora::TOuter::TInner>")),
            "TDocumentList<TOuter::TInner>");
  TTestDocument document;
  EXPECT_EQ(VelmoraTest::Utf8(document.RootElementName()), "TestDocument");
}

}  // namespace

}  // namespace velmora
