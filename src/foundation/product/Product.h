#pragma once

#include "foundation/text/String.h"

namespace velmora {

// The product's name, version and addresses: build data at the bottom of
// the tree, read by the product macros, the folder names, the log and the
// plug-in shell. The version comes from the project's version in CMake.

// "Velmora Plexa"
TString ProductString();
// "Velmora": the maker, the vendor the host is told.
TString ProductFamilyName();
// "Music Composition"
TString ShortProductDescription();
// The pre-release tag ("b2", "rc1"); empty in a release build.
TString AlphaOrBetaVersionString();

int ProductVersionMajor();
int ProductVersionMinor();
int ProductVersionRevision();

// Two folder names joined by '/': "Velmora/XPlexa".
TString ProductFolderPath();

// E-mail addresses in angle brackets.
TString BugReportEMailAddress();
TString SupportEMailAddress();

TString ProductHomeURL();
TString ProductDownloadURL();
TString ProductCommunityURL();
TString ProductOrderURL();
TString ProductTutorialsURL();

}  // namespace velmora
