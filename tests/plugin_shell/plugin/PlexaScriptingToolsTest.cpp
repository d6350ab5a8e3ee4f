/*
 * Installs a Lua tool in the user's tools folder, starts a second instance in the same process and
 * follows the tool's import hook into that instance's file kinds. The hook's wildcard only appears
 * once the GUI role's queued commands have run, so the wildcards are checked on both sides of that
 * call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PlexaTestSupport.h"
#include "files/FileKinds.h"
#include "foundation/files/Directory.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "scripting/ScriptingFileImportHooks.h"
#include "scripting/tools/ToolTestSupport.h"

namespace velmora {

using PlexaTest::Utf8;

namespace {

// A tool installed for the user loads with a new instance; its import hook
// reaches that instance's file handler once the start-up's rebuild ran.
TEST(PlexaScriptingToolsTest, AnInstalledToolServesTheFileHandlerOfANewInstance) {
  VelmoraTest::TToolTestScope scope;
  TDirectory folder = TDirectory::UserPreferences();
  folder.Descend(TString(u"Scripts")).Descend(TString(u"Tools"));
  VelmoraTest::TManifestText manifest;
  manifest.mId = "com.plexa.importer";
  VelmoraTest::WriteTool(Utf8(folder.Path()), manifest,
                         "local T = _G['velmora plexa'].tool()\n"
                         "imported = ''\n"
                         "T:add_file_import_hook{category='song', extensions={'xtune'}, "
                         "  invoke=function(path) imported = path return true end}\n");
  const int32_t other = CreateInstanceGlobals();
  {
    // Instance() lookups resolve through this context, so it has to stand before the application
    // is made and until the application is gone.
    TScopedInstanceContext context(other);
    TScopedThreadRole gui(kThreadRoleGui);
    TPtr<TPlexaPluginApp> app(new TPlexaPluginApp());
    // The tool was read while the application was constructed, so its folder can go already; the
    // count below still finds it.
    std::filesystem::remove_all(Utf8(folder.Path()));
    ASSERT_EQ(app->Tools().size(), 1u);
    EXPECT_FALSE(FileKindLoadWildcards(kFileKindSong).Contains(TString(u"*.xtune")));
    TThreadCommunicator::Instance()->ProcessCommands();
    EXPECT_TRUE(FileKindLoadWildcards(kFileKindSong).Contains(TString(u"*.xtune")));
    const auto& hooks = TScriptingFileImportHooks::Instance()->FileImportHooks();
    ASSERT_EQ(hooks.size(), 1u);
    EXPECT_TRUE(hooks[0].mImport(TString(u"/songs/a.xtune")));
    // The application goes while its context still stands, and the queue is drained once more
    // before the instance's globals are destroyed.
    app = nullptr;
    TThreadCommunicator::Instance()->ProcessCommands();
  }
  DestroyInstanceGlobals(other);
}

}  // namespace

}  // namespace velmora
