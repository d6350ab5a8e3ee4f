/*
 * Checks the text functions behind plug-in names with tables of input and expected output; no
 * library is loaded. The functions take and return the host's own strings, so Text() and Utf8()
 * convert at both ends.
 */
#include <gtest/gtest.h>

#include "hosting/vst/VstPlugNames.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

// The vendor is cut from the front of the product together with what joins them: "_", "-", a
// blank, "'s " or nothing. Case does not matter, and a product equal to the vendor is kept whole.
// Colons and outer blanks go first: " Ac:me Gate: " becomes "Acme Gate", then "Acme: Gate".
TEST(VstPlugNamesTest, DisplayNamesJoinVendorAndProductWithoutRepeatingTheVendor) {
  const struct {
    const char* mProduct;
    const char* mVendor;
    const char* mExpected;
  } rows[] = {
      {"Synth1", "Acme", "Acme: Synth1"},
      {"Acme_Echo", "Acme", "Acme: Echo"},
      {"Acme's Delay", "Acme", "Acme: Delay"},
      {"acme-Verb", "Acme", "Acme: Verb"},
      {"Acme Comp", "Acme", "Acme: Comp"},
      {"AcmeFilter", "Acme", "Acme: Filter"},
      {"Acme", "Acme", "Acme: Acme"},
      {" Ac:me Gate: ", "Acme", "Acme: Gate"},
      {"Echo", "Unknown Vendor", "Unknown Vendor: Echo"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mProduct);
    EXPECT_EQ(Utf8(MakePluginDisplayName(Text(row.mProduct), Text(row.mVendor))), row.mExpected);
  }
}

// Company forms go before one trailing "Software", so "Acme Software GmbH" ends as "Acme" but
// "Acme Software Software" keeps one. Cutting the bracketed tag leaves the blank before it.
TEST(VstPlugNamesTest, VendorTextsLoseTheirDecorations) {
  const struct {
    const char* mText;
    const char* mExpected;
  } rows[] = {
      {"Acme Software GmbH", "Acme"},
      {" Acme: Inc ", "Acme"},
      {"Acme, Inc.", "Acme"},
      {"Acme Synthesis GmbH, Germany", "Acme"},
      {"Acme Ltd", "Acme"},
      {"Acme Software Software", "Acme Software"},
      {"jo @ example", "jo@example"},
      {"Acme [jBridge]", "Acme "},
      {"Acme", "Acme"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mText);
    EXPECT_EQ(Utf8(CleanVendorName(Text(row.mText))), row.mExpected);
  }
}

// A prefix counts when a blank or "_" follows, so "mdaPiano" has no vendor. Case is ignored, and
// the result uses the fixed spelling: "MDA_Piano" gives "mda".
TEST(VstPlugNamesTest, NamesWithoutVendorTakeItFromTheirPrefix) {
  const struct {
    const char* mName;
    const char* mExpected;
  } rows[] = {
      {"mda Piano", "mda"},
      {"MDA_Piano", "mda"},
      {"PSP 42", "PSP"},
      {"sc_x", "SC"},
      {"Fruity Gain", "Fruity Loops"},
      {"Big Tick_Y", "Big Tick"},
      {"db Meter", "db-audioware"},
      {"Invada_Comp", "Invada"},
      {"Ultrafunk sonic", "Ultrafunk"},
      {"bj x", "BJ"},
      {"HNM_y", "HNM"},
      {"Dexters Z", "Dexter"},
      {"Dexter_Q", "Dexter"},
      {"mdaPiano", "Unknown Vendor"},
      {"Synth1", "Unknown Vendor"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mName);
    EXPECT_EQ(Utf8(VendorFromPluginName(Text(row.mName))), row.mExpected);
  }
}

TEST(VstPlugNamesTest, VersionClassesAndFileNames) {
  const int32_t versions[] = {0, 2, 2100, 2200, 2300, 2350, 2400, 2500, 1, -5};
  const int classes[] = {0, 1, 2, 3, 4, 0, 5, 5, 0, 0};
  for (size_t i = 0; i < std::size(versions); ++i) {
    EXPECT_EQ(VstVersionClass(versions[i]), classes[i]) << versions[i];
  }
  // The name starts after the last slash and loses one ending, in either case. The ".so" of a
  // folder and the inner dot of "My.Plug" stay.
  EXPECT_EQ(Utf8(PluginNameFromPath(Text("/usr/lib/vst/Synth1.so"))), "Synth1");
  EXPECT_EQ(Utf8(PluginNameFromPath(Text("/a/b.so/My.Plug.SO"))), "My.Plug");
  EXPECT_EQ(Utf8(PluginNameFromPath(Text("Plain"))), "Plain");
  EXPECT_TRUE(IsDllFileName(Text("x.SO")));
  EXPECT_FALSE(IsDllFileName(Text("x.dll")));
  EXPECT_FALSE(IsOldNovationPlugin(Text("/p/Synth1.so")));
  // The name is recognised in lower case and with an addition such as " x64" behind it.
  EXPECT_TRUE(IsOldNovationPlugin(Text("/p/v-station x64.so")));
  EXPECT_TRUE(IsOldNovationPlugin(Text("/p/Bass-Station.so")));
  // Without a library handle the answer is 0.
  EXPECT_EQ(DetectSynthEditVersion(nullptr), 0);
}

}  // namespace

}  // namespace velmora
