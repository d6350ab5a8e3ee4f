#include "gui/skins/SkinImageGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/surface/UiScale.h"
#include "gui/platform/x11/CursorFile.h"
#include "gui/platform/x11/CursorImpl.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using SkinImages::TSkinFile;
using SkinRig::GeneratedSkinFixture;
using SkinRig::WriteScreenshot;
using VelmoraTest::Text;

int Brightness(const TColor& color) { return (color.mRed + color.mGreen + color.mBlue) / 3; }

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class SkinImagesTest : public GeneratedSkinFixture {
 protected:
  // Every texture of the skin in its states at a few sizes.
  TPtr<TMemorySurface> TextureSheet(TSkin& skin) {
    TPtr<TMemorySurface> sheet = Canvas(460, 300, TColor(128, 128, 128));
    skin.BodyTexture(0)->Draw(*sheet, TRect{0, 0, 460, 150});
    skin.InnerBodyTexture(0)->Draw(*sheet, TRect{0, 150, 460, 150});
    for (int state = 0; state < 3; ++state) {
      const int x = 8 + state * 150;
      skin.PanelTexture(state)->Draw(*sheet, TRect{x, 8, 140, 40});
      skin.ControlBarTexture(state)->Draw(*sheet, TRect{x, 54, 140, 22});
      skin.ButtonTexture(state)->Draw(*sheet, TRect{x, 84, 64, 18});
      skin.PressedButtonTexture(state)->Draw(*sheet, TRect{x + 70, 84, 64, 18});
      skin.HSliderTexture(state)->Draw(*sheet, TRect{x, 110, 100, 14});
      skin.HScrollBarTexture(state)->Draw(*sheet, TRect{x, 130, 100, 12});
      skin.VSliderTexture(state)->Draw(*sheet, TRect{x, 160, 14, 100});
      skin.VScrollBarTexture(state)->Draw(*sheet, TRect{x + 20, 160, 12, 100});
      skin.RoundButtonTexture(state)->DrawDisc(*sheet, TPoint{x + 60, 180}, 12.0f);
      skin.PressedRoundButtonTexture(state)->DrawDisc(*sheet, TPoint{x + 100, 180}, 12.0f);
      skin.ButtonTexture(state)->Draw(*sheet, TRect{x + 45, 210, 90, 36});
    }
    skin.ValueBackTexture()->Draw(*sheet, TRect{8, 270, 120, 18});
    return sheet;
  }
};

TEST_F(SkinImagesTest, TheDefaultSetIsCompleteAndItsBlendsShowThroughTheDefaultBevel) {
  EXPECT_TRUE(TSkin::IsTextureSetComplete(TString(u"Default")));
  // A fresh theme takes the generated set.
  EXPECT_EQ(Colors().TextureSet().Value(), TString(u"Default"));
  ASSERT_FLOAT_EQ(Colors().ButtonBevalAmount().Value(), 1.25f);
  TSkin& skin = Skin("Default");
  for (TTexture* texture : skin.Textures()) {
    EXPECT_EQ(dynamic_cast<TVoidRecolorableTexture*>(texture), nullptr);
  }
  // Each face drawn in its theme colour: the lit point is brighter than the
  // shaded one by at least `relief` levels.
  struct TCase {
    const char* mName;
    TTexture* mpTexture;
    TRect mRect;
    TPoint mLit;
    TPoint mShaded;
    int mRelief;
  } const cases[] = {
      {"button", skin.ButtonTexture(0), {0, 0, 60, 18}, {30, 0}, {30, 17}, 15},
      {"button face", skin.ButtonTexture(0), {0, 0, 60, 18}, {30, 2}, {30, 15}, 5},
      {"pressed button", skin.PressedButtonTexture(0), {0, 0, 60, 18}, {30, 17}, {30, 0}, 15},
      {"panel", skin.PanelTexture(0), {0, 0, 120, 60}, {50, 5}, {50, 54}, 5},
      {"control bar", skin.ControlBarTexture(1), {0, 0, 120, 24}, {50, 3}, {50, 20}, 5},
      {"value back", skin.ValueBackTexture(), {0, 0, 80, 18}, {40, 16}, {40, 1}, 5},
      {"horizontal slider", skin.HSliderTexture(0), {0, 0, 100, 16}, {50, 5}, {50, 14}, 8},
      {"vertical slider", skin.VSliderTexture(0), {0, 0, 16, 100}, {5, 50}, {14, 50}, 8},
      {"horizontal scroll bar", skin.HScrollBarTexture(0), {0, 0, 100, 14}, {50, 5}, {50, 13}, 5},
      {"vertical scroll bar", skin.VScrollBarTexture(2), {0, 0, 14, 100}, {5, 50}, {13, 50}, 5},
      {"round button", skin.RoundButtonTexture(0), {0, 0, 40, 40}, {14, 13}, {30, 32}, 5},
      {"pressed round button",
       skin.PressedRoundButtonTexture(0),
       {0, 0, 40, 40},
       {26, 28},
       {12, 10},
       5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    TPtr<TMemorySurface> surface = Canvas(c.mRect.mWidth, c.mRect.mHeight, TColor());
    c.mpTexture->Draw(*surface, c.mRect);
    const int lit = Brightness(surface->Pixel(c.mLit));
    const int shaded = Brightness(surface->Pixel(c.mShaded));
    EXPECT_GE(lit - shaded, c.mRelief) << lit << " against " << shaded;
  }
}

TEST_F(SkinImagesTest, TheGrainsTintToTheirThemeColourOnAverage) {
  TSkin& skin = Skin("Default");
  const TColor body = Colors().MainColor(TSkinColors::kBodyBack).Value();
  struct TCase {
    const char* mName;
    TTexture* mpTexture;
    TColor mColor;
  } const cases[] = {
      {"body", skin.BodyTexture(0), body},
      {"inner body", skin.InnerBodyTexture(0), skin.AdjustColor(body, 0.71428573f)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    TPtr<TMemorySurface> surface = Canvas(256, 256, TColor());
    c.mpTexture->Draw(*surface, TRect{0, 0, 256, 256});
    double sum = 0;
    int darkest = 255;
    int brightest = 0;
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) {
        const int grey = Brightness(surface->Pixel(TPoint{x, y}));
        sum += grey;
        darkest = std::min(darkest, grey);
        brightest = std::max(brightest, grey);
      }
    }
    EXPECT_NEAR(sum / (256.0 * 256.0), Brightness(c.mColor), 1.5);
    EXPECT_GE(brightest - darkest, 8) << "no grain";
    // Tiles meet without a seam: across the tile edge the step is no
    // larger than the grain's own steps.
    int seam = 0;
    int inside = 0;
    for (int y = 0; y < 256; ++y) {
      seam += std::abs(Brightness(surface->Pixel(TPoint{127, y})) -
                       Brightness(surface->Pixel(TPoint{128, y})));
      inside += std::abs(Brightness(surface->Pixel(TPoint{63, y})) -
                         Brightness(surface->Pixel(TPoint{64, y})));
    }
    EXPECT_LE(seam, inside * 3 / 2 + 64);
  }
  WriteScreenshot(*TextureSheet(skin), "skin-images-textures");
}

TEST_F(SkinImagesTest, TheBitmapsAreGreyAndTheRoundFacesHoldNoHoles) {
  for (const TSkinFile& file : SkinImages::TextureFiles()) {
    const std::string name = std::filesystem::path(file.mPath).filename().string();
    SCOPED_TRACE(name);
    const TSkinPicture picture = SkinImages::TexturePicture(name);
    ASSERT_GT(picture.mWidth, 0);
    EXPECT_TRUE(std::all_of(picture.mPixels.begin(), picture.mPixels.end(), [](uint32_t pixel) {
      return ((pixel >> 16) & 0xFF) == (pixel & 0xFF) && ((pixel >> 8) & 0xFF) == (pixel & 0xFF);
    }));
    // A disc draws black pixels in the colour before them.
    if (name.find("Round") != std::string::npos) {
      EXPECT_TRUE(std::none_of(picture.mPixels.begin(), picture.mPixels.end(),
                               [](uint32_t pixel) { return (pixel & 0xFFFFFF) == 0; }));
    }
  }
}

// Where each icon is drawn bounds its size: 18-pixel buttons and the value
// box arrows (9 of the 24 pixels each), key hints drawn 2 below the top of
// a 14-pixel line, rows of 14 and 15 pixels, the sidebar.
TEST_F(SkinImagesTest, EveryIconLoadsAsARecolorableBitmapAndRecolours) {
  const std::map<std::string, TSurfaceSize> bounds = {
      {"ArrowDown.bmp", {14, 14}},
      {"ArrowLeft.bmp", {9, 14}},
      {"ArrowUp.bmp", {14, 14}},
      {"Browser_Home.bmp", {16, 16}},
      {"Browser_Library.bmp", {16, 16}},
      {"Browser_PrehearOff.bmp", {16, 16}},
      {"Browser_PrehearOn.bmp", {16, 16}},
      {"Browser_Search.bmp", {16, 16}},
      {"Browser_ShowAllFiles.bmp", {16, 16}},
      {"Browser_UserLibrary.bmp", {16, 16}},
      {"InactivePreset1.bmp", {16, 16}},
      {"InactivePreset2.bmp", {16, 16}},
      {"InactivePreset3.bmp", {16, 16}},
      {"InactivePreset4.bmp", {16, 16}},
      {"Preset1.bmp", {16, 16}},
      {"Preset2.bmp", {16, 16}},
      {"Preset3.bmp", {16, 16}},
      {"Preset4.bmp", {16, 16}},
      {"ArrowRight.bmp", {9, 14}},
      {"Browser_AudioFile.bmp", {16, 14}},
      // The disk browser's document rows and its upwards button.
      {"Browser_VelmoraDeviceChainFile.bmp", {16, 14}},
      {"Browser_VelmoraInstrumentFile.bmp", {16, 14}},
      {"Browser_VelmoraModulationSetFile.bmp", {16, 14}},
      {"Browser_VelmoraPhraseFile.bmp", {16, 14}},
      {"Browser_VelmoraSongFile.bmp", {16, 14}},
      {"Browser_VelmoraThemeFile.bmp", {16, 14}},
      {"Browser_Upwards.bmp", {16, 16}},
      {"Clear.bmp", {16, 16}},
      {"Dialog_Alert.png", {48, 48}},
      {"Dialog_Standard.png", {48, 48}},
      {"Exit.bmp", {14, 14}},
      {"Folder_closed.bmp", {16, 14}},
      {"Folder_open.bmp", {16, 14}},
      {"KeyAlt_Pc.bmp", {16, 12}},
      {"KeyCommand_Pc.bmp", {16, 12}},
      {"KeyMeta_Pc.bmp", {16, 12}},
      {"KeyShift_Pc.bmp", {16, 12}},
      {"Maximize.bmp", {14, 14}},
      {"Minimize.bmp", {14, 14}},
      {"Node_Collapsed.bmp", {14, 14}},
      {"Node_Expanded.bmp", {14, 14}},
      {"PrefsGui.bmp", {48, 48}},
      {"PrefsImport.bmp", {48, 48}},
      {"PrefsKeyboard.bmp", {48, 48}},
      {"PrefsThemes.bmp", {48, 48}},
      {"ResizeCorner.bmp", {16, 16}},
      {"Restore.bmp", {14, 14}},
      {"SwitchOff.bmp", {14, 14}},
      {"SwitchOn.bmp", {14, 14}},
      {"ThemeIcon.png", {14, 14}},
      // The plug-in editor's tabs and bar: icons beside captions of
      // 18-pixel buttons and rows.
      {"ArrowDownBig.bmp", {14, 14}},
      {"ArrowUpBig.bmp", {14, 14}},
      {"Help.bmp", {14, 14}},
      {"Info.bmp", {14, 14}},
      {"Load.bmp", {14, 14}},
      {"Save.bmp", {14, 14}},
      {"Preferences.bmp", {14, 14}},
      {"Instrument_Legato.bmp", {14, 14}},
      {"Instrument_Macros.bmp", {14, 14}},
      {"Instrument_Quantize.bmp", {14, 14}},
      {"Instrument_Scaling.bmp", {14, 14}},
      {"Instrument_Transpose.bmp", {14, 14}},
      {"Instrument_Volume.bmp", {14, 14}},
      {"MiddleFrame_Phrases.bmp", {14, 14}},
      {"MiddleFrame_SampleEffects.bmp", {14, 14}},
      {"MiddleFrame_SampleKeyzone.bmp", {14, 14}},
      {"MiddleFrame_SampleModulation.bmp", {14, 14}},
      {"MiddleFrame_SampleWaveform.bmp", {14, 14}},
      // The device frame's 18-pixel buttons and the 14-pixel compare slots.
      {"ExitSmall.bmp", {14, 14}},
      {"MaximizeSmall.bmp", {14, 14}},
      {"MinimizeSmall.bmp", {14, 14}},
      {"PresetA.bmp", {14, 14}},
      {"PresetB.bmp", {14, 14}},
      {"InactivePresetA.bmp", {14, 14}},
      {"InactivePresetB.bmp", {14, 14}},
      // The sample editor's zoom buttons of 20 and 22 by 16.
      {"SampleEd_ViewAll.bmp", {16, 14}},
      {"SampleEd_VZoomIn.bmp", {16, 14}},
      {"SampleEd_VZoomOut.bmp", {16, 14}},
      // The recorder's 18-pixel monitor switch.
      {"Prehear.bmp", {14, 14}},
      // The keyzone switches, icon buttons of 52 and 48 by 18.
      {"KeyZones_KeyToPitch.bmp", {18, 14}},
      {"KeyZones_VelToVol.bmp", {18, 14}},
      // The piano's keys, stretched to every key's size.
      {"Keyboard_Fullnote_Pressed.bmp", {12, 44}},
      {"Keyboard_Fullnote_Unpressed.bmp", {12, 44}},
      {"Keyboard_Halfnote_Pressed.bmp", {8, 28}},
      {"Keyboard_Halfnote_Unpressed.bmp", {8, 28}},
      // The filter type buttons of 23 by 18.
      {"Filter_BP.bmp", {18, 14}},
      {"Filter_BP_Peak.bmp", {18, 14}},
      {"Filter_BR.bmp", {18, 14}},
      {"Filter_HP.bmp", {18, 14}},
      {"Filter_LP.bmp", {18, 14}},
      // The filter bank menus' entries and the link's scaling chooser of 45
      // by 18.
      {"Filter_Comb.bmp", {18, 14}},     {"Filter_Decimator.bmp", {18, 14}},
      {"Filter_Dist_Fold.bmp", {18, 14}}, {"Filter_Dist_Shape.bmp", {18, 14}},
      {"Filter_Vowel.bmp", {18, 14}},    {"LFO_Pulse.bmp", {18, 14}},
      {"LFO_Rand.bmp", {18, 14}},        {"Modulation_Bipolar.bmp", {20, 18}},
      {"Modulation_Sync.bmp", {20, 18}},
      {"LFO_Saw.bmp", {18, 14}},         {"LFO_Sin.bmp", {18, 14}},
      {"LFO_Tri.bmp", {18, 14}},         {"LFO_Exp.bmp", {18, 14}},
      {"Vel_ExpFast.bmp", {18, 14}},
      {"Vel_ExpSlow.bmp", {18, 14}},     {"Vel_Linear.bmp", {18, 14}},
      {"Vel_LogFast.bmp", {18, 14}},     {"Vel_LogSlow.bmp", {18, 14}},
      // The device browser's row star (rows of 13) and its popup's buttons.
      {"Node_Star.bmp", {13, 13}},
      {"PluginBrowser_Favorite.bmp", {14, 14}},
      {"PluginBrowser_Group.bmp", {14, 14}},
      {"PluginBrowser_Rename.bmp", {14, 14}},
      {"PluginBrowser_Ungroup.bmp", {14, 14}},
      // The phrase header's 10 x 10 count buttons and mute buttons below
      // 12-pixel column headers.
      {"MinusSmall.bmp", {10, 10}},
      {"PlusSmall.bmp", {10, 10}},
      {"Transport_NoteColumnOff.bmp", {16, 12}},
      {"Transport_NoteColumnPlay.bmp", {16, 12}},
      // The phrase transport's 22-pixel buttons.
      {"Transport_Play.bmp", {14, 14}}, {"Transport_Stop.bmp", {14, 14}},
      {"Transport_PlaybackSync.bmp", {14, 14}},
      // The phrase strip's loop and edit switches and key tracking icon,
      // 18 high.
      {"Transport_LoopBlock.bmp", {14, 14}}, {"Transport_Midi.bmp", {14, 14}},
      {"Transport_Record.bmp", {14, 14}},
      // The automation indicator's icons, drawn in a 12 x 12 box.
      {"Automation_Envelope.bmp", {12, 12}},
      {"Automation_EnvelopeAndPattern.bmp", {12, 12}},
      {"Automation_Macro.bmp", {12, 12}},
      {"Automation_Pattern.bmp", {12, 12}},
      // The properties bar's column switches of 24 by 18.
      {"Transport_ViewDelayColumn.bmp", {18, 14}},
      {"Transport_ViewInstrumentColumn.bmp", {18, 14}},
      {"Transport_ViewPanColumn.bmp", {18, 14}},
      {"Transport_ViewSampleEffectsColumn.bmp", {18, 14}},
      {"Transport_ViewVolumeColumn.bmp", {18, 14}},
      // The sample pane's and properties' 18-pixel buttons and switches.
      {"AntiAlias.bmp", {14, 14}},
      {"Minus.bmp", {14, 14}},
      {"Plus.bmp", {14, 14}},
      {"SampleEd_Declick.bmp", {14, 14}},
      {"SampleEd_Playsample.bmp", {14, 14}},
      {"Sample_Autoselect.bmp", {14, 14}},
      // The sample editor's tools and bar buttons, 18 high.
      {"SampleEd_AdjustVolume.bmp", {14, 14}},
      {"SampleEd_DCAdjust.bmp", {14, 14}},
      {"SampleEd_DetectBeats.bmp", {14, 14}},
      {"SampleEd_DrawTool.bmp", {14, 14}},
      {"SampleEd_Fadein.bmp", {14, 14}},
      {"SampleEd_Fadeout.bmp", {14, 14}},
      {"SampleEd_Invert.bmp", {14, 14}},
      {"SampleEd_LoopRelease.bmp", {14, 14}},
      {"SampleEd_Maximize.bmp", {14, 14}},
      {"SampleEd_Mute.bmp", {14, 14}},
      {"SampleEd_Record.bmp", {14, 14}},
      {"SampleEd_Reverse.bmp", {14, 14}},
      {"SampleEd_SingleSliceTrigger.bmp", {14, 14}},
      {"SampleEd_SliceTool.bmp", {14, 14}},
      {"SampleEd_Smooth.bmp", {14, 14}},
      {"SampleEd_StopPlaying.bmp", {14, 14}},
      {"SampleEd_SwapStereo.bmp", {14, 14}},
      {"SampleEd_TrackFX.bmp", {14, 14}},
      {"SampleEd_XFade.bmp", {14, 14}},
      {"Trim.bmp", {14, 14}},
      // The convolver's reload and the multitap's panic buttons of 18 high.
      {"Browser_Rescan.bmp", {14, 14}}, {"Panic.bmp", {14, 14}},
      // The lo-fi device's smooth switch of 24 by 16.
      {"LofiMat_Crunch.bmp", {20, 12}}, {"LofiMat_Smooth.bmp", {20, 12}},
      // The macro and container map buttons, the mapping rows' delete
      // icon and the preset choosers' library icon.
      {"ConnectionClosed.bmp", {14, 14}}, {"ConnectionOpen.bmp", {14, 14}},
      {"Delete.bmp", {14, 14}},  {"Library.bmp", {14, 14}},
      // The envelope toolbar's buttons and switches of 18 high, the large
      // editor's attach button, the LFO's waveform buttons and its six
      // preset slots.
      {"EnvelopeEd_DrawTool.bmp", {14, 14}},
      {"EnvelopeEd_LineTool.bmp", {14, 14}},
      {"SnapX.png", {14, 14}},
      {"SnapY.png", {14, 14}},
      {"Zoom.bmp", {14, 14}},
      {"Cut.bmp", {14, 14}},
      {"Copy.bmp", {14, 14}},
      {"Paste.bmp", {14, 14}},
      {"Flip.bmp", {14, 14}},
      {"Mirror.bmp", {14, 14}},
      {"Random.bmp", {14, 14}},
      {"Attach.bmp", {14, 14}},
      {"Detach.bmp", {14, 14}},
      {"Preset5.bmp", {16, 16}},
      {"Preset6.bmp", {16, 16}},
      {"InactivePreset5.bmp", {16, 16}},
      {"InactivePreset6.bmp", {16, 16}},
  };
  ASSERT_EQ(SkinImages::IconNames().size(), bounds.size());
  const TColor back(40, 80, 40);
  const TColor first(255, 0, 0);
  const TColor second(0, 0, 255);
  TPtr<TMemorySurface> sheet =
      Canvas(4300, 140, Colors().MainColor(TSkinColors::kBodyBack).Value());
  int x = 4;
  for (const std::string& name : SkinImages::IconNames()) {
    SCOPED_TRACE(name);
    ASSERT_EQ(bounds.count(name), 1u);
    const TSkinPicture picture = SkinImages::IconPicture(name, 1);
    EXPECT_LE(picture.mWidth, bounds.at(name).mWidth);
    EXPECT_LE(picture.mHeight, bounds.at(name).mHeight);
    TPtr<TRecolorableBitmap> bitmap(new TRecolorableBitmap(Text(mFolder + "Skin/Icons/" + name)));
    bitmap->SetColorKey(true, TColor());
    ASSERT_EQ(bitmap->Size(), (TSurfaceSize{picture.mWidth, picture.mHeight}));
    // Beside it the icon drawn for 200 %, twice the size each way.
    const TPtr<TRecolorableBitmap> doubled(
        new TRecolorableBitmap(ScaledImagePath(Text(mFolder + "Skin/Icons/" + name), 2)));
    EXPECT_EQ(doubled->Size(), (TSurfaceSize{2 * picture.mWidth, 2 * picture.mHeight}));
    bitmap->SetRecolorColors(first, second);
    TPtr<TMemorySurface> surface = Canvas(picture.mWidth, picture.mHeight, back);
    bitmap->DrawWhole(surface.Get(), TPoint{}, 1.0f);
    // White takes the first colour, black (keyed or marked) the background
    // or the second colour, and nothing else shows.
    int white = 0;
    int clear = 0;
    int marked = 0;
    for (int py = 0; py < picture.mHeight; ++py) {
      for (int px = 0; px < picture.mWidth; ++px) {
        const uint32_t source = picture.At(px, py);
        const TColor drawn = surface->Pixel(TPoint{px, py});
        if ((source >> 24) == 0 || (source & 0xFFFFFF) == 0) {
          if (name.find(".png") != std::string::npos && (source >> 24) == 0xFF) {
            marked += drawn == second ? 1 : 0;
          } else {
            clear += drawn == back ? 1 : 0;
            EXPECT_EQ(drawn, back) << px << "," << py;
          }
        } else if (source == 0xFFFFFFFFu) {
          white += drawn == first ? 1 : 0;
          EXPECT_EQ(drawn, first) << px << "," << py;
        }
      }
    }
    EXPECT_GT(white, 0);
    EXPECT_GT(clear, 0);
    if (name == "Dialog_Alert.png" || name == "Dialog_Standard.png") {
      EXPECT_GT(marked, 0);
    }
    // The sheet: as installed and at twice the size, in theme colours.
    for (int scale : {1, 2}) {
      const TSkinPicture big = SkinImages::IconPicture(name, scale);
      EXPECT_EQ(big.mWidth, picture.mWidth * scale);
      const TColor ink = Colors().MainColor(TSkinColors::kButtonFont).Value();
      for (int py = 0; py < big.mHeight; ++py) {
        for (int px = 0; px < big.mWidth; ++px) {
          const uint32_t p = big.At(px, py);
          const float cover =
              static_cast<float>(p >> 24) / 255.0f * static_cast<float>(p & 0xFF) / 255.0f;
          sheet->SetPixel(TPoint{x + px, (scale == 1 ? 8 : 50) + py}, ink, cover);
        }
      }
    }
    x += picture.mWidth * 2 + 4;
  }
  WriteScreenshot(*sheet, "skin-images-icons");
}

// The bar's logos in "Skin/Logos/": PNGs with their drawings at 2 beside
// them, within the bar's 37-pixel row. The badge shows a dark mark on a
// white disc as drawn; the name is white on nothing, so that its recolouring
// gives the first colour where it is drawn and nothing else.
TEST_F(SkinImagesTest, TheLogosAreThePngBadgeAndTheNameToRecolour) {
  ASSERT_EQ(SkinImages::LogoNames(), (std::vector<std::string>{"Badge.png", "Plexa.png"}));
  TPtr<TMemorySurface> sheet = Canvas(140, 60, Colors().MainColor(TSkinColors::kBodyBack).Value());
  int x = 4;
  for (const std::string& name : SkinImages::LogoNames()) {
    SCOPED_TRACE(name);
    const TSkinPicture picture = SkinImages::LogoPicture(name, 1);
    EXPECT_LE(picture.mHeight, 37);
    EXPECT_LE(picture.mWidth, 112);
    const TString path = Text(mFolder + "Skin/Logos/" + name);
    TPtr<TRecolorableBitmap> bitmap(new TRecolorableBitmap(path));
    ASSERT_EQ(bitmap->Size(), (TSurfaceSize{picture.mWidth, picture.mHeight}));
    const TPtr<TRecolorableBitmap> doubled(new TRecolorableBitmap(ScaledImagePath(path, 2)));
    EXPECT_EQ(doubled->Size(), (TSurfaceSize{2 * picture.mWidth, 2 * picture.mHeight}));
    int white = 0;
    int marks = 0;
    for (const uint32_t pixel : picture.mPixels) {
      white += pixel == 0xFFFFFFFFu;
      marks += (pixel >> 24) == 0xFF && (pixel & 0xFF) < 64;
    }
    EXPECT_GT(white, 40);
    EXPECT_EQ(marks > 20, name == "Badge.png") << marks;
    // Recoloured as the bar does it, over a strange background.
    const TColor first(255, 0, 0);
    bitmap->SetRecolorColors(first, TColor(0, 0, 255));
    TPtr<TMemorySurface> surface = Canvas(picture.mWidth, picture.mHeight, TColor(40, 80, 40));
    bitmap->DrawWhole(surface.Get(), TPoint{}, 1.0f);
    int inFirst = 0;
    for (int py = 0; py < picture.mHeight; ++py) {
      for (int px = 0; px < picture.mWidth; ++px) {
        if (picture.At(px, py) == 0xFFFFFFFFu) inFirst += surface->Pixel(TPoint{px, py}) == first;
      }
    }
    EXPECT_EQ(inFirst, white);
    bitmap->SetRecolorColors(Colors().MainColor(TSkinColors::kStrongBodyFont).Value(),
                             Colors().MainColor(TSkinColors::kBodyBack).Value());
    bitmap->DrawWhole(sheet.Get(), TPoint{x, 8}, 1.0f);
    doubled->SetRecolorColors(Colors().MainColor(TSkinColors::kStrongBodyFont).Value(),
                              Colors().MainColor(TSkinColors::kBodyBack).Value());
    doubled->DrawWhole(sheet.Get(), TPoint{x, 26}, 1.0f);
    x += 2 * picture.mWidth + 6;
  }
  WriteScreenshot(*sheet, "skin-images-logos");
}

TEST_F(SkinImagesTest, EveryCursorReadsBackThroughThePlatformWithItsHotSpot) {
  const std::vector<SkinImages::TCursorSpec>& specs = SkinImages::CursorSpecs();
  ASSERT_EQ(specs.size(), static_cast<size_t>(TCursor::kCursorCount));
  TPtr<TMemorySurface> sheet = Canvas(9 * 40, 4 * 40, TColor(96, 128, 160));
  for (int32_t id = 0; id < TCursor::kCursorCount; ++id) {
    const SkinImages::TCursorSpec& spec = specs[static_cast<size_t>(id)];
    SCOPED_TRACE(spec.mpName);
    EXPECT_STREQ(spec.mpName, TCursorImpl::CursorFileName(id));
    TCursorImage image;
    ASSERT_TRUE(ReadCursorFile(Text(mFolder + "Skin/Cursors/" + spec.mpName), image));
    EXPECT_EQ(image.mWidth, 32);
    EXPECT_EQ(image.mHeight, 32);
    EXPECT_EQ(image.mHotSpotX, spec.mHotSpotX);
    EXPECT_EQ(image.mHotSpotY, spec.mHotSpotY);
    const auto opaque = [&](int px, int py) {
      return px >= 0 && py >= 0 && px < 32 && py < 32 &&
             (image.mPixels[static_cast<size_t>(py * 32 + px)] >> 24) == 0xFF;
    };
    if (std::string(spec.mpName) == "Empty.cur") {
      EXPECT_TRUE(std::all_of(image.mPixels.begin(), image.mPixels.end(),
                              [](uint32_t pixel) { return (pixel >> 24) == 0; }));
    } else {
      // The hot spot lies on the picture or close to what it points with.
      bool near = false;
      for (int dy = -5; dy <= 5; ++dy) {
        for (int dx = -5; dx <= 5; ++dx) near |= opaque(spec.mHotSpotX + dx, spec.mHotSpotY + dy);
      }
      EXPECT_TRUE(near);
      // White inside a black outline.
      EXPECT_NE(std::find(image.mPixels.begin(), image.mPixels.end(), 0xFFFFFFFFu),
                image.mPixels.end());
      EXPECT_NE(std::find(image.mPixels.begin(), image.mPixels.end(), 0xFF000000u),
                image.mPixels.end());
    }
    for (int py = 0; py < 32; ++py) {
      for (int px = 0; px < 32; ++px) {
        const uint32_t p = image.mPixels[static_cast<size_t>(py * 32 + px)];
        sheet->SetPixel(TPoint{(id % 9) * 40 + 4 + px, (id / 9) * 40 + 4 + py},
                        TColor((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF),
                        static_cast<float>(p >> 24) / 255.0f);
      }
    }
  }
  WriteScreenshot(*sheet, "skin-images-cursors");
}

TEST_F(SkinImagesTest, TheThemeFileIsTheCurrentVersionAndLoadsUnchanged) {
  const std::string path = mFolder + "Themes/Default.xvmc";
  const std::vector<uint8_t> written = ReadBytes(path);
  const std::string text(written.begin(), written.end());
  EXPECT_NE(text.find("<SkinColors doc_version=\"12\">"), std::string::npos) << text;
  EXPECT_NE(text.find("<TextureSet>Default</TextureSet>"), std::string::npos);
  TSkinColors& colors = Colors();
  colors.MainColor(TSkinColors::kBodyBack) = TColor(1, 2, 3);
  colors.LoadFromFile(Text(path));
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(colors.MainColor(TSkinColors::kBodyBack).Value(), TColor(196, 196, 196));
  EXPECT_EQ(colors.TextureSet().Value(), TString(u"Default"));
  // Saved again it gives the same bytes: no step of an upgrade touched it.
  const std::string again = mFolder + "again.xvmc";
  colors.SaveToFile(Text(again));
  EXPECT_EQ(ReadBytes(again), written);
}

TEST_F(SkinImagesTest, TwoRunsWriteIdenticalBytes) {
  const std::string second = mFolder + "second/";
  TString error;
  ASSERT_TRUE(SkinImages::WriteSkinImages(Text(second), error));
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(second)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = std::filesystem::relative(entry.path(), second).string();
    SCOPED_TRACE(relative);
    EXPECT_EQ(ReadBytes(entry.path().string()), ReadBytes(mFolder + relative));
    ++files;
  }
  // The icons and the logos twice: as installed and drawn at 2.
  EXPECT_EQ(files, 13 + 2 * 183 + 2 * 2 + 34 + 1);
}

}  // namespace

}  // namespace velmora
