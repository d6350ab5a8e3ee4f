/*
 * Tests a version value made of three numbers and a stage text such as "b3", together with its
 * text form, its ordering and the product's current version. Parsing accepts more than printing
 * produces, so the tests compare parsed fields and also send printed texts back through Parse.
 */
#include <gtest/gtest.h>

#include "foundation/system/ProductVersion.h"

namespace velmora {

namespace {

// Starts from values that none of the texts contain, so a field the parser leaves unset shows up
// in the caller's comparisons.
TProductVersion Parse(const char16_t* text) {
  TProductVersion version(-1, -1, -1, TString(u"unset"));
  EXPECT_TRUE(StringToProductVersion(TString(text), version)) << TString(text).CString();
  return version;
}

TEST(ProductVersionTest, TextForm) {
  // A default version prints as nothing, while a stage is enough to make 0.0.0 print.
  EXPECT_EQ(TProductVersion().ToString(), TString());
  EXPECT_EQ(TProductVersion(2, 1, 0, TString(u"b3")).ToString(), TString(u"V2.1.0 b3"));
  EXPECT_EQ(TProductVersion(1, 0, 0).ToString(), TString(u"V1.0.0"));
  EXPECT_EQ(TProductVersion(0, 0, 0, TString(u"a1")).ToString(), TString(u"V0.0.0 a1"));
  EXPECT_EQ(TProductVersion(10, 20, 300).ToString(), TString(u"V10.20.300"));
}

TEST(ProductVersionTest, ParsesValidTexts) {
  struct Case {
    const char16_t* text;
    int major, minor, revision;
    const char16_t* stage;
  } cases[] = {
      {u"V1.0.0", 1, 0, 0, u""},
      {u"1.0.0", 1, 0, 0, u""},
      {u"v3.2.1", 3, 2, 1, u""},
      {u"V2.1.0 b3", 2, 1, 0, u"b3"},
      {u" V2.1.0 b3 ", 2, 1, 0, u"b3"},
      {u"\tV2.1.0\tb3", 2, 1, 0, u"b3"},
      {u"V2.1.0  rc1", 2, 1, 0, u"rc1"},
      {u"", 0, 0, 0, u""},
  };
  // Empty text is valid and gives 0.0.0 without a stage, whereas text of blanks only is refused in
  // the next test.
  for (const Case& c : cases) {
    const TProductVersion v = Parse(c.text);
    EXPECT_EQ(v.Major(), c.major) << TString(c.text).CString();
    EXPECT_EQ(v.Minor(), c.minor);
    EXPECT_EQ(v.Revision(), c.revision);
    EXPECT_EQ(v.Stage(), TString(c.stage));
  }
  // The text form reads back as the same version.
  const TProductVersion original(4, 5, 6, TString(u"rc2"));
  EXPECT_TRUE(Parse(original.ToString().Chars()).IsEqual(original));

  // The document value form is the same text.
  TString text;
  ValueToText(original, text);
  TProductVersion back;
  EXPECT_TRUE(TextToValue(text, back));
  EXPECT_TRUE(back == original);
}

TEST(ProductVersionTest, RefusesOtherTexts) {
  const char16_t* texts[] = {u"V1.0", u"V1.0.0.0", u"Vx.0.0", u"V1..0", u"   ", u"version"};
  for (const char16_t* text : texts) {
    // Starts from a filled version to show that a refused text changes nothing: "V1..0" must not
    // leave its 1 behind.
    TProductVersion version(7, 8, 9, TString(u"b1"));
    EXPECT_FALSE(StringToProductVersion(TString(text), version)) << TString(text).CString();
    EXPECT_TRUE(version.IsEqual(TProductVersion(7, 8, 9, TString(u"b1"))));
  }
}

TEST(ProductVersionTest, Ordering) {
  // Each entry is strictly newer than the one before.
  const char16_t* ascending[] = {
      u"V1.9.9",        u"V2.0.0 a1", u"V2.0.0 a2", u"V2.0.0 b1", u"V2.0.0 b9",
      u"V2.0.0 b10",    u"V2.0.0 rc1", u"V2.0.0",   u"V2.0.1 A1", u"V2.0.1 RC3",
      u"V2.1.0",        u"V10.0.0",
  };
  const int count = sizeof(ascending) / sizeof(ascending[0]);
  // Compares every pair in both directions and each entry with itself, so the indexes give the
  // expected answer. "b10" after "b9" shows that stage numbers compare as numbers, as by text
  // "b10" would come first.
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < count; ++j) {
      const TProductVersion a = Parse(ascending[i]), b = Parse(ascending[j]);
      SCOPED_TRACE(TString(ascending[i]).CString());
      SCOPED_TRACE(TString(ascending[j]).CString());
      EXPECT_EQ(a.IsNewerThan(b), i > j);
      EXPECT_EQ(a.IsOlderThan(b), i < j);
      EXPECT_EQ(a.IsEqual(b), i == j);
      EXPECT_EQ(a.IsNewerOrEqual(b), i >= j);
    }
  }
}

TEST(ProductVersionTest, StagesDifferingInCaseAreEachOlderThanTheOther) {
  // Neither is newer and they are not equal, yet each is older than the other, so IsOlderThan is
  // no strict order for such pairs and sorting must not depend on it.
  const TProductVersion lower = Parse(u"V2.1.0 b2"), upper = Parse(u"V2.1.0 B2");
  EXPECT_FALSE(lower.IsEqual(upper));
  EXPECT_FALSE(lower.IsNewerThan(upper));
  EXPECT_FALSE(upper.IsNewerThan(lower));
  EXPECT_TRUE(lower.IsOlderThan(upper));
  EXPECT_TRUE(upper.IsOlderThan(lower));
  // An unknown stage ranks like a release, and a stage without a number
  // counts as number 0.
  EXPECT_FALSE(Parse(u"V1.0.0 final").IsNewerThan(Parse(u"V1.0.0")));
  EXPECT_TRUE(Parse(u"V1.0.0 b1").IsNewerThan(Parse(u"V1.0.0 b")));
}

TEST(ProductVersionTest, CurrentIsTheProductVersion) {
  const TProductVersion current = TProductVersion::Current();
  // Fixed numbers, so raising the product version means changing them here too. The stage is not
  // pinned.
  EXPECT_EQ(current.Major(), 1);
  EXPECT_EQ(current.Minor(), 0);
  EXPECT_EQ(current.Revision(), 0);
  EXPECT_TRUE(Parse(current.ToString().Chars()).IsEqual(current));
}

}  // namespace

}  // namespace velmora
