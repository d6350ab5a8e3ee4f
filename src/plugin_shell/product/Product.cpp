/*
 * Holds the product's identity as fixed values: names, version, folder, mail addresses and web
 * pages. The functions share no state and depend on no call order; each call builds its result
 * anew.
 */
#include "plugin_shell/product/Product.h"

TString ProductString() { return TString(u"Velmora Plexa"); }
TString ShortProductDescription() { return TString(u"Music Composition"); }
TString AlphaOrBetaVersionString() { return TString(); }

// These three numbers and the empty tag above make up version 1.0.0; a release changes them
// together.
int ProductVersionMajor() { return 1; }
int ProductVersionMinor() { return 0; }
int ProductVersionRevision() { return 0; }

// Changing this moves whatever is looked up under the product's folder.
TString ProductFolderPath() { return TString(u"Velmora/XPlexa"); }

TString BugReportEMailAddress() { return TString(u"<bugs@velmora.example>"); }
TString SupportEMailAddress() { return TString(u"<support@velmora.example>"); }

TString ProductHomeURL() { return TString(u"https://www.velmora.example/plexa"); }
TString ProductDownloadURL() { return TString(u"https://www.velmora.example/plexa/download"); }
TString ProductCommunityURL() { return TString(u"https://forum.velmora.example"); }
TString ProductOrderURL() { return TString(u"https://www.velmora.example/plexa/order"); }
TString ProductTutorialsURL() { return TString(u"https://www.velmora.example/plexa/tutorials"); }
