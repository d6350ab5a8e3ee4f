#pragma once

#include "foundation/text/String.h"

// The product's name, version and addresses. The plug-in application owns
// them; the foundation reads them through the product macros, the folder
// names and the log.

// "Velmora Plexa"
TString ProductString();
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
