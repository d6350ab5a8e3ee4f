/*
 * Runs a Lua tool that makes twenty registrations in one call and checks that only one rebuild of
 * each kind is pending. Processing the commands runs what was posted and brings the counts to
 * zero, after which a new change posts again. The counts are static and are also read after
 * Destroy.
 */
#include "scripting/ScriptingToolApplication.h"

#include <gtest/gtest.h>

#include "scripting/engine/ScriptingTestSupport.h"
#include "scripting/tools/LuaScriptingTool.h"
#include "scripting/tools/ScriptingTool.h"
#include "scripting/tools/ToolTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

TEST(ScriptingToolApplicationTest, ManyRegistrationsInOneCallCauseOneRebuildOfEachKind) {
  VelmoraTest::TToolTestScope scope;
  TScriptingToolApplication::Create(false);
  const std::string bundle =
      VelmoraTest::WriteTool(VelmoraTest::CurrentTestFolder(), VelmoraTest::TManifestText());
  {
    const TPtr<TScriptingTool> tool(new TScriptingTool(VelmoraTest::Text(bundle)));
    ASSERT_TRUE(tool->Load());
    // With i from 1 to 10 the mappings are named Tool:1 to Tool:10 and the hooks take extensions
    // x1 to x10.
    EXPECT_EQ(VelmoraTest::RunLua(tool->LuaTool()->Engine()->LuaState(),
                                  "local T = _G['velmora plexa'].tool() "
                                  "for i = 1, 10 do "
                                  "  T:add_midi_mapping{name='Tool:' .. i, invoke=function() end} "
                                  "  T:add_file_import_hook{category='song', extensions={'x' .. i},"
                                  "                         invoke=function() end} "
                                  "end"),
              "");
    EXPECT_EQ(tool->MidiMappingCount(), 10);
  }
  // The block's pointer to the tool is gone by now, and each count must still be one.
  EXPECT_EQ(TScriptingToolApplication::PendingMidiMappingRebuilds(), 1);
  EXPECT_EQ(TScriptingToolApplication::PendingFileImportHookRebuilds(), 1);
  VelmoraTest::ProcessCommands();
  EXPECT_EQ(TScriptingToolApplication::PendingMidiMappingRebuilds(), 0);
  EXPECT_EQ(TScriptingToolApplication::PendingFileImportHookRebuilds(), 0);
  // Once run, the next change asks again.
  TScriptingToolApplication::PostRebuildMidiMappings();
  EXPECT_EQ(TScriptingToolApplication::PendingMidiMappingRebuilds(), 1);
  // A rebuild is still pending here, and processing it without an instance must clear the count
  // too.
  TScriptingToolApplication::Destroy();
  VelmoraTest::ProcessCommands();
  EXPECT_EQ(TScriptingToolApplication::PendingMidiMappingRebuilds(), 0);
}

}  // namespace

}  // namespace velmora
