/*
 * Reads tool manifests from bundle folders or zipped bundles and raises the API version of tools
 * that use nothing changed since. ReadScriptingToolManifestInfo copies the fields into a plain
 * record and answers problems with false instead of a message. AutoUpgradeScriptingTool starts
 * from that record, searches the tool's Lua files for the names in ScriptingApiChangeTable and
 * rewrites the manifest only if the version it reaches is at least the current one. The table
 * therefore has to be filled before an upgrade is tried.
 */
#include "scripting/tools/ScriptingToolManifest.h"

#include <cmath>

#include "document/upgrades/DocumentTranslator.h"
#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/text/Exceptions.h"
#include "scripting/engine/ScriptingEngine.h"

namespace velmora {

TScriptingToolManifest::TScriptingToolManifest() {
  VELMORA_ADD_MEMBER(mApiVersion, kMemberWritten);
  VELMORA_ADD_MEMBER(mAutoUpgraded, kMemberWritten);
  VELMORA_ADD_MEMBER(mId, kMemberWritten);
  VELMORA_ADD_MEMBER(mVersion, kMemberWritten);
  VELMORA_ADD_MEMBER(mAuthor, kMemberWritten);
  VELMORA_ADD_MEMBER(mName, kMemberWritten);
  VELMORA_ADD_MEMBER(mCategory, kMemberWritten);
  VELMORA_ADD_MEMBER(mDescription, kMemberWritten);
  VELMORA_ADD_MEMBER(mHomepage, kMemberWritten);
  VELMORA_ADD_MEMBER(mIcon, kMemberWritten);
  VELMORA_ADD_MEMBER(mPlatform, kMemberWritten);
  UpdateElementName();
  const TString root = RootName();
  // Translators are registered per root name, so only the first manifest object adds one; later
  // ones find it.
  SetRootElementName(root);
  // An empty step list makes the document core refuse newer files.
  if (!FindDocumentTranslator(root)) {
    RegisterDocumentTranslator(root, new TDocumentTranslator());
  }
}

TString TScriptingToolManifest::RootName() {
  // An element name holds no blanks.
  TString name = TString::Format(u"$MProductString");
  name.ReplaceAll(TString(u" "), TString());
  return name + TString(u"ScriptingTool");
}

void TScriptingToolManifest::SetUpgradedApiVersion(double version) {
  mApiVersion.SetValue(version);
  mAutoUpgraded.SetValue(true);
}

bool IsScriptingApiCompatible(double toolVersion, double currentVersion) {
  const double toolMajor = std::trunc(toolVersion);
  const double currentMajor = std::trunc(currentVersion);
  return toolMajor == currentMajor && toolVersion - toolMajor <= currentVersion - currentMajor;
}

TString WithoutTrailingSeparators(const TString& path) {
  TString result = path;
  // The length test leaves a lone "/" as it is; "tool.xvmx//" becomes "tool.xvmx".
  while (result.Length() > 1 && result.EndsWithChar(u'/')) {
    result = result.SubString(0, result.Length() - 1);
  }
  return result;
}

namespace {

// An archive that cannot be opened returns with `found` unchanged, and the caller goes on to look
// for a folder. Once it is open, a fault throws instead.
void LoadZippedManifest(const TString& path, TScriptingToolManifest& manifest, bool& found) {
  TZipArchive archive(path);
  if (!archive.Open(TZipArchive::kOpenForReading)) {
    return;
  }
  found = true;
  struct TCloser {
    TZipArchive& mArchive;
    ~TCloser() { mArchive.Close(true); }
  } closer{archive};
  const int manifestIndex = archive.FindEntryNoCase(TString(u"manifest.xml"));
  if (archive.FindEntryNoCase(TString(u"main.lua")) < 0 || manifestIndex < 0) {
    throw TReadableException(TString(u"A tool archive needs a main.lua and a manifest.xml."));
  }
  // A folder of its own, so that no other manifest is overwritten or read.
  const TDirectory folder = TDirectory::TempDirectory(TDirectory::Temp());
  if (folder.IsEmpty()) {
    throw TReadableException(TString(u"No temporary folder for the manifest."));
  }
  // Like the closer above, this cleans up on a throw as well. Being declared later it runs first,
  // so the folder is deleted before the archive is closed.
  struct TRemover {
    const TDirectory& mFolder;
    ~TRemover() { mFolder.DeleteTree(); }
  } remover{folder};
  if (!archive.ExtractEntryToFile(manifestIndex, folder.Path(), false)) {
    throw TReadableException(TString(u"The manifest could not be extracted."));
  }
  // The entry was found without regard to case, so the extracted file is opened under the
  // archive's own spelling, such as "Manifest.XML".
  const TString name = ExtractFileName(archive.GetEntry(manifestIndex).mName);
  manifest.LoadFromFile(folder.Path() + name);
}

}  // namespace

// The record is cleared and given its path before any check, so after a false answer it holds
// nothing but that path.
bool ReadScriptingToolManifestInfo(const TString& path, TScriptingToolManifestInfo& info) {
  info = TScriptingToolManifestInfo();
  info.mPath = path;
  const TString bundle = WithoutTrailingSeparators(path);
  if (!bundle.EndsWithNoCase(TString(u".xvmx"))) {
    return false;
  }
  const bool isZip = TZipArchive::IsZipFile(bundle);
  if (!isZip && !DirectoryExists(bundle)) {
    return false;
  }
  try {
    TScriptingToolManifest manifest;
    bool zipped = false;
    if (isZip) {
      LoadZippedManifest(bundle, manifest, zipped);
    }
    if (!zipped) {
      const TString folder = bundle + TString(u"/");
      if (!FileExists(folder + TString(u"main.lua")) ||
          !FileExists(folder + TString(u"manifest.xml"))) {
        return false;
      }
      manifest.LoadFromFile(folder + TString(u"manifest.xml"));
    }
    // Of the fields only the id is checked here; the full set of rules is applied when the tool is
    // loaded.
    if (manifest.Id().IsEmpty() || !IsValidFileName(manifest.Id())) {
      return false;
    }
    info.mApiVersion = manifest.ApiVersion();
    info.mAutoUpgraded = manifest.AutoUpgraded();
    info.mId = manifest.Id();
    info.mAuthor = manifest.Author();
    info.mVersion = manifest.Version();
    info.mName = manifest.Name();
    info.mCategory = manifest.Category();
    info.mDescription = manifest.Description();
    info.mHomepage = manifest.Homepage();
    info.mIcon = manifest.Icon();
    info.mPlatform = manifest.Platform();
    return true;
  } catch (const TReadableException&) {
    return false;
  }
}

// On failure the three outputs keep the values the caller gave them.
bool ReadManifestSummary(const TString& path, double& apiVersion, TString& id, TString& platform) {
  TScriptingToolManifestInfo info;
  if (!ReadScriptingToolManifestInfo(path, info)) {
    return false;
  }
  apiVersion = info.mApiVersion;
  id = info.mId;
  platform = info.mPlatform;
  return true;
}

std::map<int32_t, TStringList>& ScriptingApiChangeTable() {
  static std::map<int32_t, TStringList> sTable;
  return sTable;
}

namespace {

// A line uses a token when it holds it as a field or method ("." or ":"
// before it) and one of its pieces is the token itself.
bool SearchToolFileForTokens(const TString& path, const TStringList& tokens, TStringList& found) {
  // A file that cannot be opened or read as text counts as one without a hit.
  TFile file(path);
  if (!file.Open(TFile::kRead)) {
    return false;
  }
  TStringList lines;
  try {
    ReadTextFileLines(file, lines, TString(u"UTF-8"));
  } catch (const TReadableException&) {
    return false;
  }
  static const TString kSplitCharacters(u" .,:;+-*%^[]<>(){}");
  bool hit = false;
  for (const TString& line : lines) {
    for (const TString& token : tokens) {
      // For the token "track", "song.track = 1" passes this test and has the piece "track", a hit.
      // "song.track_index" passes too, but its piece is "track_index", so it is none.
      if (!line.Contains(token) ||
          (!line.Contains(TString(u".") + token) && !line.Contains(TString(u":") + token))) {
        continue;
      }
      for (const TString& piece : line.SplitAtAnyChar(kSplitCharacters)) {
        if (piece == token) {
          if (!found.Contains(token)) {
            found.Append(token);
          }
          hit = true;
          // Ends only the search through the pieces. The other tokens and lines are still
          // examined, so `found` receives each matching token of this file once.
          break;
        }
      }
    }
  }
  return hit;
}

// Sub-folders first, then the folder's own scripts; stops at the first hit.
bool SearchToolFolderForTokens(const TDirectory& folder, const TStringList& tokens,
                               TStringList& found) {
  TStringList names;
  folder.SubDirectoryNames(names, TString(u"*"));
  for (const TString& name : names) {
    TDirectory sub(folder);
    if (SearchToolFolderForTokens(sub.Descend(name), tokens, found)) {
      return true;
    }
  }
  folder.FileNames(names, TStringList::ConstructWithElement(TString(u"*.lua")));
  for (const TString& name : names) {
    if (SearchToolFileForTokens(folder.Path() + name, tokens, found)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Walks the change table in ascending order and adds 1.0 for each version whose changed names the
// tool does not use. With a manifest at 4.0, entries for 3, 4 and 5 and a current version of 6.0,
// entry 3 is skipped and two clean searches lead to 6.0, which is saved. A hit at 5 stops at 5.0:
// the answer is false and `tokens` holds the names found.
bool AutoUpgradeScriptingTool(const TString& path, TStringList& tokens) {
  TScriptingToolManifestInfo info;
  double version = 0.0;
  const TDirectory folder(path);
  if (ReadScriptingToolManifestInfo(path, info)) {
    version = info.mApiVersion;
    for (const auto& [changedIn, names] : ScriptingApiChangeTable()) {
      if (changedIn < std::trunc(version)) {
        continue;
      }
      if (SearchToolFolderForTokens(folder, names, tokens)) {
        break;
      }
      version += 1.0;
    }
  }
  if (version < ScriptingApiVersion()) {
    return false;
  }
  try {
    // Loaded afresh because the record read above is only a copy of the fields, while saving needs
    // the manifest document itself.
    TScriptingToolManifest manifest;
    const TString manifestPath = folder.Path() + TString(u"manifest.xml");
    manifest.LoadFromFile(manifestPath);
    manifest.SetUpgradedApiVersion(version);
    manifest.SaveToFile(manifestPath);
    return true;
  } catch (const TReadableException&) {
    return false;
  }
}

}  // namespace velmora
