/*
 * Checks the two ways product texts are filled in: ExpandProductMacros replaces $M names inside a
 * text, and TString::Format puts arguments in place of %s. Format also expands the macros of its
 * pattern, but not those of its arguments. Both tests walk a table of inputs and expected texts.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "foundation/text/StringPrinting.h"

#include "foundation/product/ProductMacros.h"
#include "foundation/product/Product.h"

namespace velmora {

TEST(ProductMacrosTest, Expansion) {
  struct Case { const char16_t* text; TString expected; };
  // Unknown or incomplete names such as $MProduct stay as written. Rows that expect a getter's
  // result check which getter a macro stands for, not the text itself.
  const Case cases[] = {
      {u"plain text", u"plain text"},
      {u"$M but no macro", u"$M but no macro"},
      {u"$MProduct", u"$MProduct"},
      {u"$MProductString", u"Velmora Plexa"},
      {u"About $MProductString!", u"About Velmora Plexa!"},
      {u"$MShortProductDescription", u"Music Composition"},
      {u"$MVersionString", u"V1.0.0"},
      {u"[$MAlphaOrBetaVersionString]", u"[]"},
      {u"$MProductNameAndVersionString", u"Velmora Plexa V1.0.0"},
      {u"$MProductString and $MProductString", u"Velmora Plexa and Velmora Plexa"},
      {u"[$MProductToolsURL]", u"[]"},
      {u"$MBugReportEMailAddress", BugReportEMailAddress()},
      {u"$MSupportEMailAddress", SupportEMailAddress()},
      {u"$MProductHomeURL", ProductHomeURL()},
      {u"$MProductDownloadURL", ProductDownloadURL()},
      {u"$MProductCommunityURL", ProductCommunityURL()},
      {u"$MProductOrderURL", ProductOrderURL()},
      {u"$MProductTutorialsURL", ProductTutorialsURL()},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandProductMacros(c.text), c.expected) << TString(c.text).CString();

  EXPECT_TRUE(SupportEMailAddress().StartsWithChar(u'<'));
  EXPECT_TRUE(SupportEMailAddress().EndsWithChar(u'>'));
  EXPECT_EQ(ProductFolderPath(), u"Velmora/XPlexa");
  EXPECT_EQ(ProductFamilyName(), u"Velmora");
  // The build date is the library's, in the compiler's form "Mmm dd yyyy";
  // this file may have been compiled on another day.
  const std::string built = ExpandProductMacros(u"$MBuildNumberString").CString();
  // The compiler pads a one-digit day with a space, so the first place of the day may be a space
  // or a digit.
  EXPECT_TRUE(std::regex_match(
      built, std::regex(R"(V1\.0\.0 \(Built: [A-Z][a-z]{2} [ 0-3][0-9] [0-9]{4}\))")))
      << built;
}

TEST(ProductMacrosTest, Format) {
  struct Case {
    const char16_t* pattern;
    const char16_t* a1;
    const char16_t* a2;
    const char16_t* a3;
    const char16_t* expected;
  };
  // Arguments left out count as empty, up to five. With seven placeholders and three arguments,
  // the first three give 123, the next two vanish and the last two stay as %s. There is no escape
  // for the percent sign, so two in a row stay two.
  const Case cases[] = {
      {u"%s-%s", u"a", u"b", u"", u"a-b"},
      // Placeholders inside arguments stay as they are.
      {u"%s-%s", u"a%s", u"b", u"", u"a%s-b"},
      {u"%s %s %s", u"x", u"", u"", u"x  "},
      {u"no placeholder", u"x", u"y", u"", u"no placeholder"},
      {u"%s%s%s%s%s%s%s", u"1", u"2", u"3", u"123%s%s"},
      {u"$MProductString: %s", u"$MProductString", u"", u"", u"Velmora Plexa: $MProductString"},
      {u"100%% %s", u"x", u"", u"", u"100%% x"},
      {u"%", u"x", u"", u"", u"%"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TString::Format(c.pattern, c.a1, c.a2, c.a3), c.expected) << TString(c.pattern).CString();
  // Five arguments are the most Format takes here, so the sixth placeholder is left standing.
  EXPECT_EQ(TString::Format(u"%s|%s|%s|%s|%s|%s", u"1", u"2", u"3", u"4", u"5"), u"1|2|3|4|5|%s");
}

}  // namespace velmora
