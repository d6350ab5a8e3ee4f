/*
 * Checks a skin end to end: which textures a texture set yields, how file names resolve to paths,
 * how state colours derive from the theme, which rectangles count as opaque and how the instance
 * is made. Tests that need images write the set first and then call Skin, which creates the skin
 * or reloads its textures. The theme behind Colors() is the shared state: the skin takes colours,
 * bevel amounts and contrast from it, and a changed colour reaches the textures through
 * UpdateTextureColors. The fixture's destructor drops both objects, so no test sees another's
 * theme.
 */
#include "gui/skins/Skin.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using SkinRig::SkinFixture;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

using SkinTest = SkinFixture;

// The members in declaration order: file, class, orientation, bevel.
TEST_F(SkinTest, ACompleteSetMakesTheFortyFiveTexturesOfTheTable) {
  // The files must be there before Skin is called, because that call loads the textures.
  MakeTextureSet("Test");
  TSkin& skin = Skin("Test");
  // The bevel amounts are compared by address, not by value: a texture must hold the theme's own
  // observable, so that a later change of the amount reaches it.
  TObservableBaseType<float>* body = &Colors().BodyBevalAmount();
  TObservableBaseType<float>* button = &Colors().ButtonBevalAmount();
  const struct {
    int mCount;
    const char* mFile;
    char mKind;  // T plain, P panel, B button, R round button
    int mOrientation;
    TObservableBaseType<float>* mpBevel;
  } rows[] = {
      {3, "BodyTexture.bmp", 'T', 0, nullptr},
      {3, "InnerBodyTexture.bmp", 'T', 0, nullptr},
      {3, "PanelBlending.bmp", 'P', 0, body},
      {3, "ControlBarBlending.bmp", 'P', 0, body},
      {1, "ValueBackBlending.bmp", 'P', 0, button},
      {3, "HSliderBlending.bmp", 'P', 0, button},
      {3, "VSliderBlending.bmp", 'P', 1, button},
      {3, "HScrollBarBlending.bmp", 'P', 0, button},
      {3, "VScrollBarBlending.bmp", 'P', 1, button},
      {3, "VScrollBarBlending.bmp", 'P', 1, button},
      {3, "HScrollBarBlending.bmp", 'P', 0, button},
      {3, "ButtonBlending.bmp", 'B', 0, button},
      {3, "PressedButtonBlending.bmp", 'B', 0, button},
      {1, "ButtonBlending.bmp", 'B', 0, button},
      {1, "PressedButtonBlending.bmp", 'B', 0, button},
      {3, "RoundButtonBlending.bmp", 'R', 0, button},
      {3, "PressedRoundButtonBlending.bmp", 'R', 0, button},
  };
  // The order of Textures() is part of what is tested. Fourteen rows of three states and three
  // single rows give 14 * 3 + 3 = 45, and the size check stops the test before the loop could
  // index past the end.
  const std::vector<TTexture*> textures = skin.Textures();
  ASSERT_EQ(textures.size(), 45u);
  size_t at = 0;
  // The index runs on across the rows, so one texture too many or too few in a row shifts every
  // row after it. The trace names the expected file and the position.
  for (const auto& row : rows) {
    for (int i = 0; i < row.mCount; ++i, ++at) {
      SCOPED_TRACE(std::string(row.mFile) + " " + std::to_string(at));
      TTexture* texture = textures[at];
      EXPECT_EQ(Utf8(texture->Path()), TextureFolder("Test") + row.mFile);
      // Tested from round button to panel, so that a class deriving from a later one in the chain
      // still gets its own letter. The typeid comparison accepts exactly TTexture; a subclass
      // outside the three kinds becomes '?' and fails.
      const char kind = dynamic_cast<TRoundButtonTexture*>(texture) ? 'R'
                        : dynamic_cast<TButtonTexture*>(texture)    ? 'B'
                        : dynamic_cast<TPanelTexture*>(texture)     ? 'P'
                        : typeid(*texture) == typeid(TTexture)      ? 'T'
                                                                    : '?';
      EXPECT_EQ(kind, row.mKind);
      if (auto* panel = dynamic_cast<TPanelTexture*>(texture)) {
        EXPECT_EQ(panel->Orientation(), row.mOrientation);
        EXPECT_EQ(panel->BevelAmount(), row.mpBevel);
      }
    }
  }
  // Ties the named getters to the list: state 2 of the first row is index 2, and state 2 of the
  // last row is index 44.
  EXPECT_EQ(skin.BodyTexture(2), textures[2]);
  EXPECT_EQ(skin.PressedRoundButtonTexture(2), textures[44]);
}

// "Holey" lacks one file and "Nowhere" has no folder. "None" counts as complete although no files
// were written for it, yet it gives void textures like the other two.
TEST_F(SkinTest, NoneOrAnIncompleteSetGivesVoidTextures) {
  MakeTextureSet("Holey", "BodyTexture.bmp");
  for (const char* set : {"None", "Holey", "Nowhere"}) {
    SCOPED_TRACE(set);
    EXPECT_EQ(TSkin::IsTextureSetComplete(Text(set)), std::string(set) == "None");
    for (TTexture* texture : Skin(set).Textures()) {
      EXPECT_TRUE(dynamic_cast<TVoidRecolorableTexture*>(texture));
    }
  }
}

// A "Win.bmp" variant is taken before the plain file, and completes a set
// on its own.
TEST_F(SkinTest, APlatformVariantWinsAndCompletesASet) {
  // ButtonBlending.bmp is written only as ButtonBlendingWin.bmp here; the other twelve files keep
  // their plain names.
  MakeTextureSet("Variant", "", {"ButtonBlending.bmp"});
  EXPECT_TRUE(TSkin::IsTextureSetComplete(Text("Variant")));
  EXPECT_EQ(Utf8(TSkin::TexturePath(Text("Variant"), Text("ButtonBlending.bmp"))),
            TextureFolder("Variant") + "ButtonBlendingWin.bmp");
  // Now both names exist, so the next check shows that the variant is preferred and is not just a
  // fallback for an absent plain file.
  WriteFile("Skin/Textures/Variant/ButtonBlending.bmp", "plain");
  EXPECT_EQ(Utf8(TSkin::TexturePath(Text("Variant"), Text("ButtonBlending.bmp"))),
            TextureFolder("Variant") + "ButtonBlendingWin.bmp");
  // A file without a variant resolves to its plain name, even in a set that has variants of
  // others.
  EXPECT_EQ(Utf8(TSkin::TexturePath(Text("Variant"), Text("BodyTexture.bmp"))),
            TextureFolder("Variant") + "BodyTexture.bmp");
}

TEST_F(SkinTest, TexturesTakeTheirStateColoursAndKeepThemWhenUnchanged) {
  MakeTextureSet("Test");
  TSkin& skin = Skin("Test");
  const TColor body = Colors().MainColor(TSkinColors::kBodyBack).Value();
  const TColor button = Colors().MainColor(TSkinColors::kButtonBack).Value();
  EXPECT_EQ(skin.BodyTexture(0)->Color(), body);
  EXPECT_EQ(skin.BodyTexture(1)->Color(), skin.AdjustColor(body, 1.4f));
  EXPECT_EQ(skin.PanelTexture(2)->Color(), skin.AdjustColor(body, 0.71428573f));
  EXPECT_EQ(skin.InnerBodyTexture(0)->Color(), skin.AdjustColor(body, 0.71428573f));
  EXPECT_EQ(skin.ButtonTexture(1)->Color(), skin.AdjustColor(button, 1.5f));
  EXPECT_EQ(skin.RoundButtonTexture(2)->Color(), skin.AdjustColor(button, 0.6666667f));
  EXPECT_EQ(skin.ValueBackTexture()->Color(),
            Colors().MainColor(TSkinColors::kValueBoxBack).Value());
  EXPECT_EQ(skin.ColoredButtonTexture()->Color(), TColor());
  // Prepared images survive a second recolouring with the same theme.
  TPtr<TMemorySurface> target = MakeLockedSurface(50, 50, TPixelFormatId::kBgra32);
  // Drawing makes each texture load and prepare its image; without it there would be nothing for
  // the recolouring below to keep or drop.
  for (TTexture* texture : skin.Textures()) {
    texture->Draw(*target, TRect{0, 0, 20, 20});
  }
  skin.UpdateTextureColors();
  skin.UpdateTextureColors();
  for (TTexture* texture : skin.Textures()) {
    // A load count of 1 shows that the image was kept, not dropped and prepared again.
    EXPECT_TRUE(texture->PreparedSurface()) << Utf8(texture->Path());
    EXPECT_EQ(texture->LoadCount(), 1) << Utf8(texture->Path());
  }
  // Only the body's base colour changes, so the body texture must lose its prepared image while
  // the button texture keeps its own.
  Colors().MainColor(TSkinColors::kBodyBack) = TColor(1, 2, 3);
  skin.UpdateTextureColors();
  EXPECT_FALSE(skin.BodyTexture(0)->PreparedSurface());
  EXPECT_TRUE(skin.ButtonTexture(0)->PreparedSurface());
}

TEST_F(SkinTest, DerivesStateColoursThroughTheContrastCurve) {
  TSkin& skin = Skin("None");
  const TColor c(100, 150, 200);
  // State 0 is the base colour, and numbers outside the known states, here 3 and -1, return the
  // colour unchanged.
  for (const int state : {0, 3, -1}) {
    EXPECT_EQ(skin.StateColor(c, state), c) << state;
  }
  EXPECT_EQ(skin.StateColor(c, 1), skin.AdjustColor(c, 1.4f));
  EXPECT_EQ(skin.ShadowColor(c), skin.AdjustColor(c, 0.25f));
  EXPECT_EQ(skin.BodyShadeColor(),
            skin.AdjustColor(Colors().MainColor(TSkinColors::kBodyBack).Value(), 0.6060606f));
  const struct {
    float mContrast;
    float mExponent;
  } cases[] = {{0.0f, 1.65f}, {2.0f, 3.0f}, {-2.0f, 0.2f}, {1.0f, 2.65f}};
  // The exponents fit 1.65 plus the contrast, held between 0.2 and 3: contrast 1 gives 2.65,
  // contrast 2 would give 3.65 and stops at 3, and contrast -2 would give -0.35 and is raised to
  // 0.2.
  for (const auto& e : cases) {
    SCOPED_TRACE(e.mContrast);
    Colors().ContrastAdjustment() = e.mContrast;
    EXPECT_FLOAT_EQ(TSkin::ContrastExponent(), e.mExponent);
    // ApplyBrightnessCurve changes the colour in place, so it works on a copy and c stays the same
    // for the next case.
    TColor expected = c;
    expected.ApplyBrightnessCurve(1.4f, e.mExponent);
    EXPECT_EQ(skin.AdjustColor(c, 1.4f), expected);
  }
}

// Both corners inside the view shrunk by the inset: the boundary pixel
// counts, one further out does not.
TEST_F(SkinTest, OpacityTestsKeepTheirInsets) {
  TSkin& skin = Skin("None");
  using TTest = bool (TSkin::*)(const TRect&, const TRect&) const;
  const struct {
    const char* mName;
    TTest mTest;
    int mInset;
  } cases[] = {
      {"back", &TSkin::IsBackPanelOpaque, 0},
      {"framed back", &TSkin::IsFramedBackPanelOpaque, 2},
      {"body", &TSkin::IsBodyPanelOpaque, 0},
      {"inner body", &TSkin::IsInnerBodyPanelOpaque, 2},
      {"sunken", &TSkin::IsSunkenPanelOpaque, 1},
      {"blended", &TSkin::IsBlendedPanelOpaque, 0},
      {"control bar", &TSkin::IsControlBarOpaque, 0},
      {"value box", &TSkin::IsValueBoxOpaque, 1},
      {"textured value box", &TSkin::IsTexturedValueBoxOpaque, 2},
  };
  const TRect view{10, 20, 100, 50};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    const int i = c.mInset;
    // For inset 2 this is {12, 22, 96, 46}: its right edge is 12 + 96 = 108, two short of the
    // view's 110.
    const TRect inside{10 + i, 20 + i, 100 - 2 * i, 50 - 2 * i};
    EXPECT_TRUE((skin.*c.mTest)(view, inside));
    // The four probes each cross a single side by one pixel and stay well within the other three,
    // so a failure points to the side that is wrong.
    EXPECT_FALSE((skin.*c.mTest)(view, TRect{inside.mX - 1, inside.mY, 5, 5}));
    EXPECT_FALSE((skin.*c.mTest)(view, TRect{inside.mX, inside.mY - 1, 5, 5}));
    EXPECT_FALSE((skin.*c.mTest)(view, TRect{inside.mX, inside.mY, inside.mWidth + 1, 5}));
    EXPECT_FALSE((skin.*c.mTest)(view, TRect{inside.mX, inside.mY, 5, inside.mHeight + 1}));
  }
}

TEST_F(SkinTest, TheFactoryMakesTheSkinOfEveryInstance) {
  struct TProductSkin : TSkin {};
  // Makes the theme first, as the fixture's Skin does, since this test creates the skin directly.
  Colors();
  SetSkinFactory([]() -> TSkin* { return new TProductSkin(); });
  TSkin::CreateInstance(false);
  EXPECT_TRUE(dynamic_cast<TProductSkin*>(TSkin::Instance()));
  TSkin::DestroyInstance();
  EXPECT_EQ(TSkin::Instance(), nullptr);
  // A null factory brings back the standard skin. The factory is asked at creation, so a new
  // instance has to be made to see the change.
  SetSkinFactory(nullptr);
  TSkin::CreateInstance(false);
  EXPECT_FALSE(dynamic_cast<TProductSkin*>(TSkin::Instance()));
}

}  // namespace

}  // namespace velmora
