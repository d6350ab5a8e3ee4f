/*
 * Writes tool bundles to disk and, while a TToolTestScope lives, replaces the message box, the
 * scripting API version and the host table with recording or fixed ones. The replacements carry no
 * state of their own, so they append to file-level vectors that the scope's accessors read back.
 * Only one scope may live at a time: a second one would clear the records of the first and take
 * the box hook away when it ends.
 */
#include "scripting/tools/ToolTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "foundation/system/Messages.h"
#include "scripting/engine/ScriptingEngine.h"
#include "scripting/tools/ScriptingToolManifest.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace VelmoraTest {

namespace {

std::vector<std::string> gToolBoxes;
std::vector<std::string> gToolRequests;
TDocumentRoot* gToolDocument = nullptr;
void (*gOnDocumentQuery)() = nullptr;

TString RecordToolBox(TMessageKind, const TString& text, const TString& caption, const TStringList&,
                      const TString&) {
  // Answers "OK" at once, so code that shows a box goes on without anyone pressing a button.
  gToolBoxes.push_back(Utf8(caption) + ": " + Utf8(text));
  return Text("OK");
}

void AddField(std::string& xml, const char* name, const std::string& value) {
  // An empty value still writes an empty element, which lets a test tell a blank field from a
  // missing one. Values go in unescaped, so they have to be valid XML text.
  if (value != "<none>") {
    xml += std::string("  <") + name + ">" + value + "</" + name + ">\n";
  }
}

}  // namespace

std::string TManifestText::Xml() const {
  const std::string root = mRootName.empty() ? Utf8(TScriptingToolManifest::RootName()) : mRootName;
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " doc_version=\"" +
                    mDocVersion + "\">\n";
  AddField(xml, "ApiVersion", mApiVersion);
  AddField(xml, "Id", mId);
  AddField(xml, "Version", mVersion);
  AddField(xml, "Author", mAuthor);
  AddField(xml, "Name", mName);
  AddField(xml, "Description", mDescription);
  AddField(xml, "Homepage", mHomepage);
  AddField(xml, "Icon", mIcon);
  AddField(xml, "Platform", mPlatform);
  return xml + "</" + root + ">\n";
}

std::string WriteBundle(const std::string& folder, const std::string& bundleName,
                        const std::map<std::string, std::string>& files) {
  const std::string path = folder + bundleName + ".xvmx/";
  std::filesystem::create_directories(path);
  for (const auto& [name, content] : files) {
    // A name may contain a folder, such as "lib/main.lua", which has to exist before the file can
    // be written.
    std::filesystem::create_directories(std::filesystem::path(path + name).parent_path());
    WriteFileText(path + name, content);
  }
  return path;
}

std::string WriteTool(const std::string& folder, const TManifestText& manifest,
                      const std::string& mainScript) {
  return WriteBundle(folder, manifest.mId,
                     {{"manifest.xml", manifest.Xml()}, {"main.lua", mainScript}});
}

void SetFileTime(const std::string& path, int64_t seconds) {
  // The first entry is the access time and the second the modification time; both get the same
  // value.
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The host table is copied in the initializer, before the body overwrites its entries, so the
// destructor can put the earlier one back.
TToolTestScope::TToolTestScope() : mSavedHost(ScriptingToolHost()) {
  gToolBoxes.clear();
  gToolRequests.clear();
  gToolDocument = nullptr;
  gOnDocumentQuery = nullptr;
  SetMessageBoxHook(&RecordToolBox);
  SetScriptingApiVersionCache(3.5);
  TScriptingToolHost& host = ScriptingToolHost();
  host.mpIsRunning = [] { return true; };
  host.mpDocument = [] {
    // The callback runs before the document is returned, so a document it sets is already the
    // answer to this query.
    if (gOnDocumentQuery) {
      gOnDocumentQuery();
    }
    return gToolDocument;
  };
  host.mpPostRebuildMenu = [] { gToolRequests.push_back("menu"); };
  host.mpPostRebuildKeybindings = [] { gToolRequests.push_back("keys"); };
  host.mpPostRebuildMidiMappings = [] { gToolRequests.push_back("midi"); };
  host.mpPostRebuildFileImportHooks = [] { gToolRequests.push_back("hooks"); };
  host.mpReloadTool = [](const TString& path) { gToolRequests.push_back("reload:" + Utf8(path)); };
}

TToolTestScope::~TToolTestScope() {
  ScriptingToolHost() = mSavedHost;
  SetScriptingApiVersionCache(-2);
  SetMessageBoxHook(nullptr);
}

const std::vector<std::string>& TToolTestScope::Boxes() const { return gToolBoxes; }
void TToolTestScope::ClearBoxes() { gToolBoxes.clear(); }
const std::vector<std::string>& TToolTestScope::Requests() const { return gToolRequests; }
void TToolTestScope::ClearRequests() { gToolRequests.clear(); }
void TToolTestScope::SetDocument(TDocumentRoot* document, void (*onQuery)()) {
  gToolDocument = document;
  gOnDocumentQuery = onQuery;
}

}  // namespace VelmoraTest

}  // namespace velmora
