#pragma once

#include <cstdint>
#include <map>

#include "document/nodes/DocumentRoot.h"
#include "document/observables/Serializable.h"
#include "foundation/text/String.h"

namespace velmora {

// A tool bundle's "manifest.xml". The document has no upgrade steps: a
// newer doc_version, like another root element, is refused by the
// document core.
class TScriptingToolManifest : public TDocumentRoot {
 public:
  TScriptingToolManifest();

  // The product name without its blanks, then "ScriptingTool".
  static TString RootName();

  double ApiVersion() const { return mApiVersion.Value(); }
  bool AutoUpgraded() const { return mAutoUpgraded.Value(); }
  const TString& Id() const { return mId.Value(); }
  double Version() const { return mVersion.Value(); }
  const TString& Author() const { return mAuthor.Value(); }
  const TString& Name() const { return mName.Value(); }
  const TString& Category() const { return mCategory.Value(); }
  const TString& Description() const { return mDescription.Value(); }
  const TString& Homepage() const { return mHomepage.Value(); }
  const TString& Icon() const { return mIcon.Value(); }
  const TString& Platform() const { return mPlatform.Value(); }

  void SetUpgradedApiVersion(double version);

  TObservableBaseType<double> mApiVersion{0.0};
  TObservableBaseType<bool> mAutoUpgraded{false};
  TObservableBaseType<TString> mId;
  TObservableBaseType<double> mVersion{0.0};
  TObservableBaseType<TString> mAuthor;
  TObservableBaseType<TString> mName;
  TObservableBaseType<TString> mCategory;
  TObservableBaseType<TString> mDescription;
  TObservableBaseType<TString> mHomepage;
  TObservableBaseType<TString> mIcon;
  TObservableBaseType<TString> mPlatform;
};

// A bundle's manifest values, read without loading the tool.
struct TScriptingToolManifestInfo {
  TString mPath;
  double mApiVersion = 0.0;
  bool mAutoUpgraded = false;
  TString mId;
  TString mAuthor;
  double mVersion = 0.0;
  TString mName;
  TString mCategory;
  TString mDescription;
  TString mHomepage;
  TString mIcon;
  TString mPlatform;
};

// Reads the manifest of a bundle folder or a zipped ".xvmx" bundle. False,
// never a message, when the path is no bundle, a file is missing, the
// manifest does not read or its Id is empty or no valid file name.
bool ReadScriptingToolManifestInfo(const TString& path, TScriptingToolManifestInfo& info);
bool ReadManifestSummary(const TString& path, double& apiVersion, TString& id, TString& platform);

// The Lua names that changed in each API version, searched by the automatic
// upgrade in ascending order. Process-wide; empty unless a test fills it.
std::map<int32_t, TStringList>& ScriptingApiChangeTable();

// Raises a bundle's ApiVersion to the current one when none of its scripts
// uses a changed name, rewriting its manifest with AutoUpgraded set. On
// failure `tokens` holds the names found.
bool AutoUpgradeScriptingTool(const TString& path, TStringList& tokens);

// Whether a tool written for `toolVersion` runs with `currentVersion`: the
// same whole part and a fraction not above the current one.
bool IsScriptingApiCompatible(double toolVersion, double currentVersion);

// A bundle path or name without its trailing '/'s (a lone "/" stays).
TString WithoutTrailingSeparators(const TString& path);

}  // namespace velmora
