#pragma once

#include <map>
#include <string>
#include <vector>

#include "document/nodes/DocumentRoot.h"
#include "scripting/tools/ScriptingToolHost.h"

namespace velmora {

namespace VelmoraTest {

// The manifest's fields as text; a field set to "<none>" is left out.
struct TManifestText {
  std::string mApiVersion = "3.5";
  std::string mId = "com.test.tool";
  std::string mVersion = "1.0";
  std::string mAuthor = "Ann Author";
  std::string mName = "Test Tool";
  std::string mDescription = "Tests things";
  std::string mHomepage;
  std::string mIcon;
  std::string mPlatform;
  std::string mRootName;  // empty: the manifest's own
  std::string mDocVersion = "0";

  std::string Xml() const;
};

// A bundle "<name>.xvmx" in the folder with the files (name, content);
// answers its path with the trailing separator.
std::string WriteBundle(const std::string& folder, const std::string& bundleName,
                        const std::map<std::string, std::string>& files);
// A bundle with the manifest and the main script.
std::string WriteTool(const std::string& folder, const TManifestText& manifest,
                      const std::string& mainScript = "");

// Sets the file's modification time to seconds since 1970.
void SetFileTime(const std::string& path, int64_t seconds);

// The boxes shown while it lives, as "caption: text"; the scripting API
// version is 3.5 meanwhile and the host table records the rebuild posts.
class TToolTestScope {
 public:
  TToolTestScope();
  ~TToolTestScope();
  TToolTestScope(const TToolTestScope&) = delete;
  TToolTestScope& operator=(const TToolTestScope&) = delete;

  const std::vector<std::string>& Boxes() const;
  void ClearBoxes();
  // The requests that reached the host, by kind ("menu", "keys", "midi",
  // "hooks", "reload:<path>").
  const std::vector<std::string>& Requests() const;
  void ClearRequests();
  // The document the host reports while the application runs (null: none);
  // `onQuery` runs whenever a tool asks for it.
  void SetDocument(TDocumentRoot* document, void (*onQuery)() = nullptr);

 private:
  TScriptingToolHost mSavedHost;
};

}  // namespace VelmoraTest

}  // namespace velmora
