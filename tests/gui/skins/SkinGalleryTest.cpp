// The skin's gallery: every drawing operation in every state, with the
// generated texture set and with "None", in the default theme and a dark
// one, at 100 % and 200 %. Each drawing is written as PNG for a person to
// judge; the four drawings at 100 % side by side are compared with the
// stored golden, which scripts/regenerate-skin-gallery writes anew.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "foundation/text/Exceptions.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/skins/gallery/SkinGallery.h"
#include "gui/support/GoldenImage.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using SkinRig::GeneratedSkinFixture;
using SkinRig::WriteScreenshot;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

constexpr int kGalleryWidth = 960;
// Room for every section; the drawing is cut below the last row.
constexpr int kGalleryRoom = 2400;

// A dark theme: light text on dark bodies, the rest of the colours as the
// defaults.
const char* const kDarkTheme =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SkinColors doc_version=\"12\">\n"
    "  <Main_Back>34,36,40</Main_Back>\n"
    "  <Main_Font>222,222,222</Main_Font>\n"
    "  <Alternate_Main_Back>44,46,50</Alternate_Main_Back>\n"
    "  <Alternate_Main_Font>222,222,222</Alternate_Main_Font>\n"
    "  <Body_Back>58,61,66</Body_Back>\n"
    "  <Body_Font>214,216,218</Body_Font>\n"
    "  <Strong_Body_Font>255,255,255</Strong_Body_Font>\n"
    "  <Button_Back>84,88,95</Button_Back>\n"
    "  <Button_Font>232,232,232</Button_Font>\n"
    "  <Button_Highlight_Font>255,205,90</Button_Highlight_Font>\n"
    "  <Selected_Button_Back>64,136,196</Selected_Button_Back>\n"
    "  <Selected_Button_Font>255,255,255</Selected_Button_Font>\n"
    "  <Selection_Back>204,166,58</Selection_Back>\n"
    "  <Selection_Font>20,20,20</Selection_Font>\n"
    "  <StandBy_Selection_Back>96,98,104</StandBy_Selection_Back>\n"
    "  <StandBy_Selection_Font>230,230,230</StandBy_Selection_Font>\n"
    "  <ToolTip_Back>24,26,30</ToolTip_Back>\n"
    "  <ToolTip_Font>226,226,226</ToolTip_Font>\n"
    "  <ValueBox_Back>30,32,36</ValueBox_Back>\n"
    "  <ValueBox_Font>236,236,236</ValueBox_Font>\n"
    "  <ValueBox_Font_Icons>180,184,190</ValueBox_Font_Icons>\n"
    "  <Scrollbar>104,108,116</Scrollbar>\n"
    "  <Slider>86,168,226</Slider>\n"
    "  <Folder>120,150,180</Folder>\n"
    "</SkinColors>\n";

class SkinGalleryTest : public GeneratedSkinFixture {
 protected:
  SkinGalleryTest() {
    mDarkThemePath = WriteFile("Themes/Dark.xvmc", kDarkTheme);
    TFontEngine::CreateInstance();
  }
  ~SkinGalleryTest() override { TFontEngine::DestroyInstance(); }

  // The gallery in the theme (default or dark) with the texture set, every
  // rectangle multiplied by the scale, cut below its last row.
  TPtr<TMemorySurface> Gallery(const std::string& set, bool dark, int scale) {
    TSkinColors& colors = Colors();
    if (dark) {
      colors.LoadFromFile(Text(mDarkThemePath));
    } else {
      colors.SetDefaultColors();
    }
    TSkin& skin = Skin(set);
    EXPECT_EQ(colors.TextureSet().Value(), Text(set));
    skin.UpdateTextureColors();
    const int width = kGalleryWidth * scale;
    TPtr<TMemorySurface> room =
        Canvas(width, kGalleryRoom * scale, colors.MainColor(TSkinColors::kMainBack).Value());
    int top = 8 * scale;
    top = SkinGallery::DrawButtonSection(*room, top, width, scale);
    top = SkinGallery::DrawSliderSection(*room, top, width, scale);
    top = SkinGallery::DrawTextPanelSection(*room, top, width, scale);
    const int height = std::clamp(top + 8 * scale, 16, kGalleryRoom * scale);
    TPtr<TMemorySurface> gallery = Canvas(width, height, TColor());
    gallery->Blit(TPoint{}, room.Get(), TRect{0, 0, width, height}, 1.0f, false);
    return gallery;
  }

  std::string mDarkThemePath;
};

TEST_F(SkinGalleryTest, EveryOperationOnBothSetsInBothThemesAtBothScales) {
  struct TVariant {
    const char* mSet;
    bool mDark;
  } const variants[] = {{"Default", false}, {"None", false}, {"Default", true}, {"None", true}};
  std::vector<TPtr<TMemorySurface>> atOne;
  for (const TVariant& v : variants) {
    for (int scale : {1, 2}) {
      SCOPED_TRACE(std::string(v.mSet) + (v.mDark ? " dark" : " default") + " x" +
                   std::to_string(scale));
      TPtr<TMemorySurface> gallery = Gallery(v.mSet, v.mDark, scale);
      WriteScreenshot(*gallery, std::string("skin-gallery-") + v.mSet +
                                    (v.mDark ? "-dark" : "-default") + "-x" +
                                    std::to_string(scale));
      if (scale == 1) atOne.push_back(gallery);
    }
  }
  EXPECT_TRUE(Messages().empty());
  // The four drawings at 100 % as one image, two by two.
  int height = 0;
  for (const TPtr<TMemorySurface>& gallery : atOne) {
    height = std::max(height, gallery->Size().mHeight);
  }
  TPtr<TMemorySurface> whole = Canvas(2 * kGalleryWidth, 2 * height, TColor());
  for (size_t i = 0; i < atOne.size(); ++i) {
    const TSurfaceSize size = atOne[i]->Size();
    whole->Blit(TPoint{static_cast<int>(i % 2) * kGalleryWidth, static_cast<int>(i / 2) * height},
                atOne[i].Get(), TRect{0, 0, size.mWidth, size.mHeight}, 1.0f, false);
  }
  WriteScreenshot(*whole, "skin-gallery");
  const std::string golden = std::string(VELMORA_SKIN_GOLDEN_FOLDER) + "skin-gallery.png";
  ViewTest::TGoldenCheck check;
  if (!check.mRegenerate && !std::filesystem::exists(golden)) {
    GTEST_SKIP() << "no stored gallery yet: scripts/regenerate-skin-gallery writes " << golden;
  }
  EXPECT_TRUE(ViewTest::MatchesGolden(*whole, golden, check));
}

// A set whose bitmap exists but is no image: the set counts as complete,
// and the draw that needs the bitmap throws the load message naming it.
TEST_F(SkinGalleryTest, ABrokenBitmapThrowsTheLoadMessageFromTheDrawThatNeedsIt) {
  const std::string folder = mFolder + "Skin/Textures/";
  std::filesystem::copy(folder + "Default", folder + "Broken");
  WriteFile("Skin/Textures/Broken/ButtonBlending.bmp", "no bitmap");
  ASSERT_TRUE(TSkin::IsTextureSetComplete(TString(u"Broken")));
  TSkin& skin = Skin("Broken");
  TPtr<TMemorySurface> surface = Canvas(60, 18, TColor());
  skin.PanelTexture(0)->Draw(*surface, TRect{0, 0, 60, 18});
  std::string message;
  try {
    skin.ButtonTexture(0)->Draw(*surface, TRect{0, 0, 60, 18});
  } catch (const TReadableException& exception) {
    message = Utf8(exception.Message());
  }
  EXPECT_EQ(
      message.rfind(
          "Failed to load the resource file: '" +
              Utf8(TSkin::TexturePath(TString(u"Broken"), TString(u"ButtonBlending.bmp"))) + "'.",
          0),
      0u)
      << message;
}

}  // namespace

}  // namespace velmora
