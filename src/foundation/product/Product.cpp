/*
 * Supplies the product's names, addresses and version numbers as constants, most of which
 * ExpandProductMacros puts into texts.
 */
#include "foundation/product/Product.h"

#include "foundation/product/ProductBuildData.h"

namespace velmora {

TString ProductString() { return TString(u"Velmora Plexa"); }
TString ProductFamilyName() { return TString(u"Velmora"); }
TString ShortProductDescription() { return TString(u"Music Composition"); }
// A tag returned here appears in the build text after the version, with a blank between them.
TString AlphaOrBetaVersionString() { return TString(); }

// The three version macros must be integers, because ProductVersionText passes them to
// IntToString.
int ProductVersionMajor() { return VELMORA_PRODUCT_VERSION_MAJOR; }
int ProductVersionMinor() { return VELMORA_PRODUCT_VERSION_MINOR; }
int ProductVersionRevision() { return VELMORA_PRODUCT_VERSION_REVISION; }

// There is no slash at either end, so a caller that joins it to another path adds its own.
TString ProductFolderPath() { return TString(u"Velmora/XPlexa"); }

TString BugReportEMailAddress() { return TString(u"<bugs@velmora.example>"); }
TString SupportEMailAddress() { return TString(u"<support@velmora.example>"); }

TString ProductHomeURL() { return TString(u"https://www.velmora.example/plexa"); }
TString ProductDownloadURL() { return TString(u"https://www.velmora.example/plexa/download"); }
TString ProductCommunityURL() { return TString(u"https://forum.velmora.example"); }
TString ProductOrderURL() { return TString(u"https://www.velmora.example/plexa/order"); }
TString ProductTutorialsURL() { return TString(u"https://www.velmora.example/plexa/tutorials"); }

}  // namespace velmora
