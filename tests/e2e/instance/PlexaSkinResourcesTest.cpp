// The skin images the build writes into the resource folder, as a fresh
// instance finds them.

#include <gtest/gtest.h>

#include <string>

#include "foundation/files/Directory.h"
#include "foundation/threads/InstanceGlobals.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/platform/x11/CursorImpl.h"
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

// Runs the whole life of one plug-in instance: the fake host opens it, the per-instance skin
// objects are compared with the files on disk, and the dispatcher closes it.
TEST(PlexaSkinResourcesTest, AFreshInstanceTakesTheInstalledTextureSetThemeIconsAndCursors) {
  gHost.Reset();
  vst::TEffect* effect = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(effect, nullptr);
  {
    // Selects the new instance for the Instance() lookups below. The enclosing block ends this
    // context before the instance is closed.
    TScopedInstanceContext context(TVstPluginShell::FromEffect(effect)->InstanceIndex());
    TDirectory skinFolder = TDirectory::Resources();
    skinFolder.Descend(TString(u"Skin"));
    // The path has to end in a separator, because folder names are appended to it directly.
    const std::string skin = Utf8(skinFolder.Path());
    EXPECT_TRUE(TSkin::IsTextureSetComplete(TString(u"Default")));
    ASSERT_NE(TSkinColors::Instance(), nullptr);
    EXPECT_EQ(Utf8(TSkinColors::DefaultThemePath()),
              Utf8(TDirectory::Resources().Path()) + "Themes/Default.xvmc");
    EXPECT_EQ(Utf8(TSkinColors::Instance()->TextureSet().Value()), "Default");
    ASSERT_NE(TSkin::Instance(), nullptr);
    for (TTexture* texture : TSkin::Instance()->Textures()) {
      // A search that may only start at position 0 returns 0 for a path beginning with the folder
      // and npos for any other path.
      EXPECT_EQ(Utf8(texture->Path()).rfind(skin + "Textures/Default/", 0), 0u)
          << Utf8(texture->Path());
    }
    for (const std::string& icon : SkinImages::IconNames()) {
      EXPECT_TRUE(FileExists(Text(skin + "Icons/" + icon))) << icon;
    }
    for (const std::string& logo : SkinImages::LogoNames()) {
      EXPECT_TRUE(FileExists(Text(skin + "Logos/" + logo))) << logo;
    }
    // The instance's cursors were read from the installed files.
    const auto* cursors = dynamic_cast<const TCursorImpl*>(TCursor::Instance());
    ASSERT_NE(cursors, nullptr);
    for (int32_t id = 0; id < TCursor::kCursorCount; ++id) {
      // A cursor id doubles as the index into the specs, so both must keep the same order.
      const SkinImages::TCursorSpec& spec = SkinImages::CursorSpecs()[static_cast<size_t>(id)];
      // Stops the test here because the hot spot checks read the image this asks about.
      ASSERT_TRUE(cursors->HasSkinImage(id)) << spec.mpName;
      EXPECT_EQ(cursors->SkinImage(id).mHotSpotX, spec.mHotSpotX) << spec.mpName;
      EXPECT_EQ(cursors->SkinImage(id).mHotSpotY, spec.mHotSpotY) << spec.mpName;
    }
    // With a display the editor's graph port draws a button face of the
    // set: lit at the top, shaded at the bottom.
    if (TGraphPort* port = TGraphPort::Instance()) {
      // The surface has rows 0 to 17, so the two pixels compared below are the first and last row
      // of the middle column.
      TPtr<TSurface> surface = port->CreateLockedOffscreenSurface(TSurfaceSize{60, 18}, {});
      ASSERT_FALSE(surface.IsNull());
      TSkin::Instance()->ButtonTexture(0)->Draw(*surface, TRect{0, 0, 60, 18});
      EXPECT_GT(surface->Pixel(TPoint{30, 0}).mRed, surface->Pixel(TPoint{30, 17}).mRed);
    }
  }
  // Closing comes last; the effect must not be used after it.
  effect->mDispatcher(effect, vst::kEffClose, 0, 0, nullptr, 0.0f);
}

}  // namespace

}  // namespace velmora
