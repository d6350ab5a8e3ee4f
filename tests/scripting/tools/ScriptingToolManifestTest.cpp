/*
 * Checks how tool manifests are saved, loaded, summarised and marked as upgraded, using real files
 * in the current test's folder. Most tests let TManifestText produce the XML, have WriteTool or
 * WriteBundle lay out a bundle folder, turn it into an archive with ZipBundle where that matters,
 * and then compare what the reading or upgrading function returns. Table-driven tests stream the
 * case's name or input into the expectation, so a failure inside the loop shows which row broke.
 * The upgrade tests also share the table of API changes, which their fixture empties after each
 * test.
 */
#include "scripting/tools/ScriptingToolManifest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/files/Directory.h"
#include "scripting/tools/ScriptingTool.h"
#include "scripting/tools/ToolTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::TManifestText;
using VelmoraTest::Utf8;

// Zips the bundle folder's files (not the folder itself) into `archive`.
void ZipBundle(const std::string& bundle, const std::string& archive) {
  // Changing into the bundle first makes the entry names relative to it, so the manifest is stored
  // at the archive's root. It also means a relative archive path would be resolved inside the
  // bundle, so callers pass a full path outside it. Neither path may contain a single quote,
  // because that would end the shell quoting.
  const std::string command = "cd '" + bundle + "' && zip -q -r '" + archive + "' . 2>&1 | head -5";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// Counts files and folders at every depth below the temporary folder, so a leftover nested in a
// sub-folder changes the result too.
size_t TempEntryCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::recursive_directory_iterator(Utf8(TDirectory::Temp().Path()))) {
    ++count;
  }
  return count;
}

TEST(ScriptingToolManifestTest, WritesTheElevenMembersInOrder) {
  const std::string folder = VelmoraTest::CurrentTestFolder();
  TScriptingToolManifest manifest;
  // 0.1 has no exact binary form. The 17 significant digits expected in the XML are enough to
  // restore the identical double, which is why the loaded value can be compared with plain
  // equality.
  manifest.mApiVersion.SetValue(0.1);
  // AutoUpgraded and Version are left unset on purpose: they must still be written, and must load
  // back as false and 0.
  for (TObservableBaseType<TString>* text :
       {&manifest.mId, &manifest.mAuthor, &manifest.mName, &manifest.mCategory,
        &manifest.mDescription, &manifest.mHomepage, &manifest.mIcon, &manifest.mPlatform}) {
    text->SetValue(Text("a.b.c"));
  }
  manifest.SaveToFile(Text(folder + "manifest.xml"));
  const std::string xml = VelmoraTest::ReadFileText(folder + "manifest.xml");
  EXPECT_NE(xml.find("<VelmoraPlexaScriptingTool doc_version=\"0\">"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<ApiVersion>0.10000000000000001</ApiVersion>"), std::string::npos) << xml;
  size_t previous = 0;
  for (const char* name : {"ApiVersion", "AutoUpgraded", "Id", "Version", "Author", "Name",
                           "Category", "Description", "Homepage", "Icon", "Platform"}) {
    // The leading bracket keeps "Version" from matching inside "<ApiVersion>". The closing bracket
    // is left out, so an element also counts if something other than ">" follows its name.
    const size_t at = xml.find(std::string("<") + name);
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_GT(at, previous) << name;
    previous = at;
  }
  TScriptingToolManifest loaded;
  loaded.LoadFromFile(Text(folder + "manifest.xml"));
  EXPECT_EQ(loaded.ApiVersion(), 0.1);
  EXPECT_EQ(Utf8(loaded.Id()), "a.b.c");
  EXPECT_EQ(Utf8(loaded.Platform()), "a.b.c");
  EXPECT_FALSE(loaded.AutoUpgraded());
  EXPECT_EQ(loaded.Version(), 0.0);
  TScriptingToolManifest defaults;
  EXPECT_TRUE(defaults.Author().IsEmpty());
  EXPECT_EQ(defaults.ApiVersion(), 0.0);
}

TEST(ScriptingToolManifestTest, RefusesOtherRootsAndNewerDocuments) {
  const std::string folder = VelmoraTest::CurrentTestFolder();
  // The saved document above carries doc_version 0, so the 1 in the second case is the next whole
  // number and already counts as too new.
  struct TCase {
    const char* mRoot;
    const char* mDocVersion;
    const char* mError;
  } cases[] = {
      {"OtherScriptingTool", "0",
       "' is not a Velmora Plexa VelmoraPlexaScriptingTool file. Expected a "
       "'VelmoraPlexaScriptingTool' root node, but "
       "found a 'OtherScriptingTool' root node."},
      {"", "1", "' was saved with an incompatible, more recent version of Velmora Plexa."},
  };
  for (const TCase& test : cases) {
    TManifestText text;
    text.mRootName = test.mRoot;
    text.mDocVersion = test.mDocVersion;
    VelmoraTest::WriteFileText(folder + "manifest.xml", text.Xml());
    TScriptingToolManifest manifest;
    const std::string error =
        VelmoraTest::ThrownText([&] { manifest.LoadFromFile(Text(folder + "manifest.xml")); });
    // The expected fragments begin at a closing quote, so the text quoted before it in the message
    // does not have to be known.
    EXPECT_NE(error.find(test.mError), std::string::npos) << error;
  }
}

TEST(ScriptingToolManifestTest, SummaryComesFromFoldersAndArchives) {
  VelmoraTest::TToolTestScope scope;
  const std::string folder = VelmoraTest::CurrentTestFolder();
  TManifestText text;
  text.mPlatform = "Linux";
  const std::string bundle = VelmoraTest::WriteTool(folder + "plain/", text);
  const std::string archive = folder + "zipped.xvmx";
  ZipBundle(bundle, archive);
  // Entry names are matched ignoring case.
  const std::string upper = VelmoraTest::WriteBundle(
      folder + "upper/", "com.test.tool", {{"MANIFEST.XML", text.Xml()}, {"Main.Lua", ""}});
  const std::string upperArchive = folder + "upper.XVMX";
  ZipBundle(upper, upperArchive);
  // Counted after the last fixture is written and before the first read, so the comparison at the
  // end covers only what reading the bundles left behind.
  const size_t tempEntries = TempEntryCount();
  // WriteTool returns the folder with a trailing separator. Cutting off the last character gives
  // the second spelling of the same folder, and both must work.
  for (const std::string& path :
       {bundle, bundle.substr(0, bundle.size() - 1), archive, upperArchive}) {
    // Fresh variables for each path, so values from an earlier read cannot satisfy the checks.
    double apiVersion = 0;
    TString id;
    TString platform;
    ASSERT_TRUE(ReadManifestSummary(Text(path), apiVersion, id, platform)) << path;
    EXPECT_EQ(apiVersion, 3.5);
    EXPECT_EQ(Utf8(id), "com.test.tool");
    EXPECT_EQ(Utf8(platform), "Linux");
  }
  TScriptingToolManifestInfo info;
  ASSERT_TRUE(ReadScriptingToolManifestInfo(Text(archive), info));
  EXPECT_EQ(Utf8(info.mPath), archive);
  EXPECT_EQ(Utf8(info.mAuthor), "Ann Author");
  EXPECT_EQ(Utf8(info.mDescription), "Tests things");
  EXPECT_EQ(info.mVersion, 1.0);
  // The extracted manifest is gone again.
  EXPECT_EQ(TempEntryCount(), tempEntries);
  EXPECT_TRUE(scope.Boxes().empty());
}

TEST(ScriptingToolManifestTest, BundlePathsAndNamesLoseEveryTrailingSeparator) {
  // A path made only of separators is the exception: "/" stays "/" instead of becoming empty, both
  // as path and as name.
  const struct {
    const char* mPath;
    const char* mWithout;
    const char* mBundleName;
  } kCases[] = {
      {"/tools/com.a.xvmx/", "/tools/com.a.xvmx", "com.a.xvmx"},
      {"/tools/com.a.xvmx//", "/tools/com.a.xvmx", "com.a.xvmx"},
      {"/tools/com.a.xvmx", "/tools/com.a.xvmx", "com.a.xvmx"},
      {"com.a.xvmx/", "com.a.xvmx", "com.a.xvmx"},
      {"/", "/", "/"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Utf8(WithoutTrailingSeparators(Text(c.mPath))), c.mWithout) << c.mPath;
    EXPECT_EQ(Utf8(ScriptingToolBundleName(Text(c.mPath))), c.mBundleName) << c.mPath;
  }
}

TEST(ScriptingToolManifestTest, SummaryRefusesWhatIsNoReadableBundle) {
  VelmoraTest::TToolTestScope scope;
  const std::string folder = VelmoraTest::CurrentTestFolder();
  TManifestText noId;
  noId.mId = "";
  TManifestText badId;
  // The colon is the only thing wrong with this Id; the case has a main script and is otherwise
  // complete.
  badId.mId = "com.te:st.tool";
  struct TCase {
    const char* mName;
    std::map<std::string, std::string> mFiles;
    bool mZipped;
  } cases[] = {
      {"no main script", {{"manifest.xml", TManifestText().Xml()}}, false},
      {"no manifest", {{"main.lua", ""}}, false},
      {"zipped without main script",
       {{"manifest.xml", TManifestText().Xml()}, {"x.lua", ""}},
       true},
      {"broken XML", {{"manifest.xml", "<Velmora"}, {"main.lua", ""}}, false},
      {"empty Id", {{"manifest.xml", noId.Xml()}, {"main.lua", ""}}, false},
      {"Id no file name", {{"manifest.xml", badId.Xml()}, {"main.lua", ""}}, true},
  };
  // Numbers the bundles, giving case1, case2 and so on, while mName serves only the failure
  // messages.
  int number = 0;
  for (const TCase& test : cases) {
    const std::string name = "case" + std::to_string(++number);
    std::string path = VelmoraTest::WriteBundle(folder, name, test.mFiles);
    if (test.mZipped) {
      const std::string archive = folder + name + "-zipped.xvmx";
      ZipBundle(path, archive);
      path = archive;
    }
    TScriptingToolManifestInfo info;
    EXPECT_FALSE(ReadScriptingToolManifestInfo(Text(path), info)) << test.mName;
    // A refused bundle must not leave its Id behind. This matters for "com.te:st.tool", which is
    // present in the manifest but rejected.
    EXPECT_TRUE(info.mId.IsEmpty()) << test.mName;
  }
  const std::string plain = VelmoraTest::WriteTool(folder + "plain/", TManifestText());
  // The contents stay complete and valid, so only the changed ending of the folder name can cause
  // the refusal.
  std::filesystem::rename(plain.substr(0, plain.size() - 1), folder + "plain/com.test.tool.tool");
  TScriptingToolManifestInfo info;
  EXPECT_FALSE(ReadScriptingToolManifestInfo(Text(folder + "plain/com.test.tool.tool"), info));
  EXPECT_FALSE(ReadScriptingToolManifestInfo(Text(folder + "missing.xvmx"), info));
  EXPECT_TRUE(scope.Boxes().empty());
}

// The change table outlives a single test, so TearDown empties it. Otherwise the names registered
// under 3 could reach the test that expects no changes, depending on the order of execution.
class AutoUpgradeTest : public ::testing::Test {
 protected:
  void TearDown() override { ScriptingApiChangeTable().clear(); }

  VelmoraTest::TToolTestScope mScope;
};

TEST_F(AutoUpgradeTest, WithoutChangesACurrentToolIsMarkedAndAnOlderOneRefused) {
  const std::string folder = VelmoraTest::CurrentTestFolder();
  struct TCase {
    const char* mApiVersion;
    bool mUpgraded;
  } cases[] = {{"3.5", true}, {"4", true}, {"3.2", false}, {"2", false}};
  for (const TCase& test : cases) {
    TManifestText text;
    text.mApiVersion = test.mApiVersion;
    const std::string bundle = VelmoraTest::WriteTool(folder + test.mApiVersion + "/", text);
    TStringList tokens;
    EXPECT_EQ(AutoUpgradeScriptingTool(Text(bundle), tokens), test.mUpgraded) << test.mApiVersion;
    // A refusal does not imply tokens: with an empty table, 3.2 and 2 are refused and the list
    // stays empty.
    EXPECT_TRUE(tokens.IsEmpty());
    TScriptingToolManifest manifest;
    manifest.LoadFromFile(Text(bundle + "manifest.xml"));
    EXPECT_EQ(manifest.AutoUpgraded(), test.mUpgraded) << test.mApiVersion;
    // Marking leaves a current or newer version alone: 4 stays 4 and is not lowered to 3.5.
    EXPECT_EQ(manifest.ApiVersion(), std::stod(test.mApiVersion));
  }
}

TEST_F(AutoUpgradeTest, NamesThatChangedSinceTheToolsVersionPreventIt) {
  // The entry for 3 lies between the tools' version 2.5 and the 3.5 that a successful upgrade
  // writes, so its names apply to every case below.
  TStringList& changed = ScriptingApiChangeTable()[3];
  changed.Append(Text("old_call"));
  changed.Append(Text("old_field"));
  const std::string folder = VelmoraTest::CurrentTestFolder();
  // A name counts when it stands whole after a dot or colon, as in x.old_field, x:old_call() or
  // t[1].old_field(2). The bare old_field and print(old_call) do not count, nor does the longer
  // x.old_fields.
  struct TCase {
    const char* mName;
    std::map<std::string, std::string> mScripts;
    std::vector<std::string> mTokens;
  } cases[] = {
      {"unused", {{"main.lua", "local old_field = 1\nprint(old_call)\n"}}, {}},
      {"a part of a longer name", {{"main.lua", "x.old_fields = 1\n"}}, {}},
      {"field", {{"main.lua", "x.old_field = 1\n"}}, {"old_field"}},
      {"method", {{"main.lua", "x:old_call()\n"}}, {"old_call"}},
      // Sub-folders are searched first and the search ends with them.
      {"sub-folder first",
       {{"main.lua", "x:old_call()\n"}, {"lib/util.lua", "t[1].old_field(2)\n"}},
       {"old_field"}},
      {"other files are not scripts", {{"main.lua", ""}, {"notes.txt", "x.old_field = 1\n"}}, {}},
  };
  for (const TCase& test : cases) {
    TManifestText text;
    text.mApiVersion = "2.5";
    // A copy, because the case is const and the manifest has to be added to its scripts.
    auto files = test.mScripts;
    files["manifest.xml"] = text.Xml();
    const std::string bundle =
        VelmoraTest::WriteBundle(folder + test.mName + "/", "com.test.tool", files);
    TStringList tokens;
    EXPECT_EQ(AutoUpgradeScriptingTool(Text(bundle), tokens), test.mTokens.empty()) << test.mName;
    std::vector<std::string> found;
    for (const TString& token : tokens) {
      found.push_back(Utf8(token));
    }
    // Compares the whole list, so it also proves that old_call from main.lua is not reported once
    // the sub-folder has yielded old_field.
    EXPECT_EQ(found, test.mTokens) << test.mName;
    TScriptingToolManifest manifest;
    manifest.LoadFromFile(Text(bundle + "manifest.xml"));
    // Success raises the stored version from 2.5 to 3.5, while a refusal must leave 2.5 in the
    // file.
    EXPECT_EQ(manifest.ApiVersion(), test.mTokens.empty() ? 3.5 : 2.5) << test.mName;
  }
}

}  // namespace

}  // namespace velmora
