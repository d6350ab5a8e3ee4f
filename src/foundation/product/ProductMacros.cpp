/*
 * Fills product data and arguments into texts. ExpandProductMacros replaces the "$M" names with
 * values from Product.h, and TString::Format runs its pattern through that step before it fills
 * the "%s" placeholders.
 */
#include "foundation/product/ProductMacros.h"

#include "foundation/text/ValueText.h"
#include "foundation/product/Product.h"

namespace velmora {

// Version numbers 2, 1 and 0 give "V2.1.0".
TString ProductVersionText() {
  return u"V" + IntToString(ProductVersionMajor()) + u"." + IntToString(ProductVersionMinor()) +
         u"." + IntToString(ProductVersionRevision());
}

namespace {

// The compiler's build date, "Mmm dd yyyy" with the day padded by a blank.
TString BuildDateText() { return TString(__DATE__); }

}  // namespace

TString ExpandProductMacros(const TString& text) {
  TString result(text);
  // Each macro name starts with "$M", so a text without it is returned before the table is built.
  if (!result.Contains(u"$M")) return result;

  const TString version = ProductVersionText();
  const TString stage = AlphaOrBetaVersionString();
  TString build = version;
  // Version "V2.1.0" with stage "b2" gives "V2.1.0 b2"; with no stage the blank is left out as
  // well.
  if (!stage.IsEmpty()) build += u" " + stage;
  build += u" (Built: " + BuildDateText() + u")";

  const struct {
    const char16_t* macro;
    TString value;
  } macros[] = {
      {u"$MProductString", ProductString()},
      {u"$MShortProductDescription", ShortProductDescription()},
      {u"$MVersionString", version},
      {u"$MAlphaOrBetaVersionString", stage},
      {u"$MBuildNumberString", build},
      {u"$MProductNameAndVersionString", ProductString() + u" " + version},
      {u"$MBugReportEMailAddress", BugReportEMailAddress()},
      {u"$MSupportEMailAddress", SupportEMailAddress()},
      {u"$MProductHomeURL", ProductHomeURL()},
      {u"$MProductDownloadURL", ProductDownloadURL()},
      {u"$MProductCommunityURL", ProductCommunityURL()},
      {u"$MProductOrderURL", ProductOrderURL()},
      {u"$MProductTutorialsURL", ProductTutorialsURL()},
      {u"$MProductToolsURL", TString()},
  };
  // Replaces in table order, so a macro whose name begins with another's full name must stand
  // before it. Names not in the table stay in the text.
  for (const auto& entry : macros) result.ReplaceAll(entry.macro, entry.value);
  return result;
}

TString TString::Format(const TString& pattern, const TString& a1, const TString& a2,
                        const TString& a3, const TString& a4, const TString& a5) {
  // Macros are expanded in the pattern alone; a "$M" name inside an argument stays as it is.
  const TString expanded = ExpandProductMacros(pattern);
  const TString* arguments[] = {&a1, &a2, &a3, &a4, &a5};
  const TString placeholder(u"%s");

  // Only the pattern's own placeholders are filled: text that came in with an
  // argument is never searched again, even when it holds "%s".
  TString result;
  int copied = 0;
  int at = expanded.Find(placeholder);
  for (const TString* argument : arguments) {
    // Arguments beyond the last placeholder are ignored.
    if (at == -1) break;
    // For "%s of %s" with "3" and "8", the placeholders are at 0 and 6: the first pass adds "3",
    // the second " of " and "8".
    result += expanded.SubString(copied, at);
    result += *argument;
    copied = at + 2;
    at = expanded.Find(placeholder, copied);
  }
  // One filled placeholder makes copied at least 2, so 0 means that none was found.
  if (copied == 0) return expanded;
  // Adds the rest of the pattern, in which a sixth "%s" would stay as plain text.
  result += expanded.SubString(copied);
  return result;
}

}  // namespace velmora
