// The skin images the build writes into the resource folder, as a fresh
// instance finds them.

#include <gtest/gtest.h>

#include <string>

#include "foundation/files/Directory.h"
#include "foundation/threads/InstanceGlobals.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinImageGenerator.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/VstPluginShell.h"
#include "plugin_shell/shell/FakeHost.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

TEST(PlexaSkinResourcesTest, AFreshInstanceTakesTheInstalledTextureSetThemeIconsAndCursors) {
  gHost.Reset();
  vst::TEffect* effect = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(effect, nullptr);
  {
    TScopedInstanceContext context(TVstPluginShell::FromEffect(effect)->InstanceIndex());
    TDirectory skinFolder = TDirectory::Resources();
    skinFolder.Descend(TString(u"Skin"));
    const std::string skin = Utf8(skinFolder.Path());
    EXPECT_TRUE(TSkin::IsTextureSetComplete(TString(u"Default")));
    ASSERT_NE(TSkinColors::Instance(), nullptr);
    EXPECT_EQ(Utf8(TSkinColors::DefaultThemePath()),
              Utf8(TDirectory::Resources().Path()) + "Themes/Default.xvmc");
    EXPECT_EQ(Utf8(TSkinColors::Instance()->TextureSet().Value()), "Default");
    ASSERT_NE(TSkin::Instance(), nullptr);
    for (TTexture* texture : TSkin::Instance()->Textures()) {
      EXPECT_EQ(Utf8(texture->Path()).rfind(skin + "Textures/Default/", 0), 0u)
          << Utf8(texture->Path());
    }
    for (const std::string& icon : SkinImages::IconNames()) {
      EXPECT_TRUE(FileExists(Text(skin + "Icons/" + icon))) << icon;
    }
    for (const SkinImages::TCursorSpec& cursor : SkinImages::CursorSpecs()) {
      EXPECT_TRUE(FileExists(Text(skin + "Cursors/" + cursor.mpName))) << cursor.mpName;
    }
  }
  effect->mDispatcher(effect, vst::kEffClose, 0, 0, nullptr, 0.0f);
}

}  // namespace

}  // namespace velmora
