/*
 * Draws texts, panels, frames and small effects with the current skin, most of them with a caption
 * below. DrawTextPanelSection narrows the clip, then passes one TTextPanelRows through four
 * functions, each of which adds its rows below those of the one before. Row sets the origin that R
 * and P measure from, so a rectangle belongs to the row that was current when it was asked for.
 * Items are placed by fixed unscaled offsets and do not wrap. The row object also carries the
 * surface and the skin to the functions.
 */
#include <string>

#include "SkinGallery.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "support/TestText.h"

namespace velmora::SkinGallery {

namespace {

using VelmoraTest::Text;

constexpr int kTextPanelLabelWidth = 110;
// Holds 2 above a box, its 26 and a caption of 14, which makes 42 and leaves 2 free.
constexpr int kTextPanelRowHeight = 44;
// Out of range on purpose: it must draw like state 0.
constexpr int kTextPanelStates[] = {0, 1, 2, 9};

// Lays out one labelled row after another, every length times the scale.
class TTextPanelRows {
 public:
  // Binds the skin without a test, so one must exist before the object is made;
  // DrawTextPanelSection sees to that.
  TTextPanelRows(TSurface& surface, int top, int scale)
      : mSurface(surface), mSkin(*TSkin::Instance()), mTop(top), mScale(scale) {}

  // A new row of the height (unscaled) with its label at the left.
  void Row(const char* label, int height = kTextPanelRowHeight) {
    // The height has to cover captions as well, since the next row starts right at mTop with no
    // gap added.
    mRowTop = mTop;
    mTop += height * mScale;
    mSkin.DrawText(mSurface,
                   TRect{2 * mScale, mRowTop, (kTextPanelLabelWidth - 4) * mScale, 30 * mScale},
                   Text(label), 0, MainThemeColor(TSkinColors::kMainFont), TFontRole::kBold);
  }
  // A rect in the current row, in unscaled units from the label column.
  TRect R(int x, int y, int width, int height) const {
    // At scale 2, R(110, 2, 100, 26) starts at x 440, 4 pixels below the row's top, and measures
    // 200 by 52.
    return TRect{(kTextPanelLabelWidth + x) * mScale, mRowTop + y * mScale, width * mScale,
                 height * mScale};
  }
  TPoint P(int x, int y) const {
    return TPoint{(kTextPanelLabelWidth + x) * mScale, mRowTop + y * mScale};
  }
  int Scaled(int length) const { return length * mScale; }
  int Bottom() const { return mTop; }
  // Hands out a surface that can be drawn on even from a const object, which the caption function
  // relies on.
  TSurface& Surface() const { return mSurface; }
  const TSkin& Skin() const { return mSkin; }

 private:
  TSurface& mSurface;
  const TSkin& mSkin;
  int mTop;
  int mRowTop = 0;
  int mScale;
};

// A caption under an item.
void TextPanelCaption(const TTextPanelRows& rows, const TRect& item, const std::string& caption) {
  // The item comes from R and is scaled already, so only the caption's own height of 14 still
  // needs the scale.
  rows.Skin().DrawText(
      rows.Surface(), TRect{item.mX, item.mY + item.mHeight, item.mWidth, rows.Scaled(14)},
      Text(caption), 2, MainThemeColor(TSkinColors::kMainFont), TFontRole::kStandard);
}

void DrawTextPanelTexts(TTextPanelRows& rows) {
  const TSkin& skin = rows.Skin();
  TSurface& surface = rows.Surface();
  const TColor font = MainThemeColor(TSkinColors::kMainFont);
  const TColor back = MainThemeColor(TSkinColors::kMainBack);
  rows.Row("Text");
  for (int alignment = 0; alignment < 3; ++alignment) {
    // Slots are 110 apart with boxes of 100; the two texts after the loop take the next slots, 330
    // and 440.
    const TRect box = rows.R(alignment * 110, 2, 100, 26);
    skin.DrawSunkenPanel(surface, box, 0, TString(), 0, TFontRole::kStandard);
    skin.DrawText(surface, box, Text("Aligned"), alignment, font, TFontRole::kStandard);
    TextPanelCaption(rows, box, alignment == 0 ? "left" : alignment == 1 ? "right" : "centred");
  }
  const TRect big = rows.R(330, 2, 100, 26);
  skin.DrawText(surface, big, Text("Two\nlines"), 2, font, TFontRole::kStandard);
  TextPanelCaption(rows, big, "two lines");
  const TRect outlined = rows.R(440, 2, 100, 26);
  skin.DrawOutlinedText(surface, outlined, Text("Outlined"), 2, back, font, TFontRole::kBold);
  TextPanelCaption(rows, outlined, "outlined");

  // Boxes end at 62 and their captions at 76, so the usual 44 would not do.
  rows.Row("Turned text", 80);
  // The value 2 is not among them; each caption prints the value used.
  const int turns[] = {0, 1, 3};
  for (int i = 0; i < 3; ++i) {
    const TRect box = rows.R(i * 40, 2, 26, 60);
    skin.DrawSunkenPanel(surface, box, 0, TString(), 0, TFontRole::kStandard);
    skin.DrawRotatedText(surface, box, Text("Turn"), 2, font, turns[i], TFontRole::kStandard);
    TextPanelCaption(rows, box, std::to_string(turns[i]));
  }
  const TRect turned = rows.R(130, 2, 26, 60);
  skin.DrawOutlinedRotatedText(surface, turned, Text("Outline"), 2, back, font, 1,
                               TFontRole::kStandard);
  TextPanelCaption(rows, turned, "out.");
}

void DrawTextPanelPanels(TTextPanelRows& rows) {
  const TSkin& skin = rows.Skin();
  TSurface& surface = rows.Surface();
  using TStatePanel =
      void (TSkin::*)(TSurface&, const TRect&, int, const TString&, int, TFontRole) const;
  // Panels that share one signature are called through member pointers, so a new one of that kind
  // needs only a line here and gets its row, its four states and the two tiny boxes.
  const struct {
    const char* mLabel;
    TStatePanel mDraw;
  } kinds[] = {
      {"Body", &TSkin::DrawBodyPanel},
      {"Inner body", &TSkin::DrawInnerBodyPanel},
      {"Control bar", &TSkin::DrawControlBar},
      {"Sunken", &TSkin::DrawSunkenPanel},
      {"Blended", &TSkin::DrawBlendedPanel},
      {"Raised", &TSkin::DrawRaisedPanel},
      {"Strong body", &TSkin::DrawStrongBodyPanel},
  };
  for (const auto& kind : kinds) {
    rows.Row(kind.mLabel);
    // The bound must match the number of entries in kTextPanelStates.
    for (int i = 0; i < 4; ++i) {
      const TRect box = rows.R(i * 110, 2, 100, 26);
      (skin.*kind.mDraw)(surface, box, kTextPanelStates[i],
                         Text("State " + std::to_string(kTextPanelStates[i])), 2,
                         TFontRole::kStandard);
    }
    // Too small for the fill and the caption.
    (skin.*kind.mDraw)(surface, rows.R(450, 2, 4, 26), 0, Text("x"), 0, TFontRole::kStandard);
    (skin.*kind.mDraw)(surface, rows.R(460, 2, 2, 2), 0, Text("x"), 0, TFontRole::kStandard);
  }

  // These calls take no state and so do not fit the table above.
  rows.Row("Back panels");
  const TRect plain = rows.R(0, 2, 100, 26);
  skin.DrawBackPanel(surface, plain, Text("Back"), 2, TFontRole::kStandard);
  TextPanelCaption(rows, plain, "back");
  const TRect framed = rows.R(110, 2, 100, 26);
  skin.DrawFramedBackPanel(surface, framed, Text("Framed"), 2, TFontRole::kStandard);
  TextPanelCaption(rows, framed, "framed back");
  const TRect shaded = rows.R(220, 2, 100, 26);
  skin.DrawShadedPanel(surface, shaded, Text("Shaded"), 2, TFontRole::kStandard);
  TextPanelCaption(rows, shaded, "shaded");
  const TRect menu = rows.R(330, 2, 100, 26);
  skin.DrawFramedPanel(surface, menu);
  TextPanelCaption(rows, menu, "framed");
  const TRect pattern = rows.R(440, 2, 100, 26);
  skin.DrawDarkBackPattern(surface, pattern);
  TextPanelCaption(rows, pattern, "dark pattern");

  rows.Row("Edges");
  const TRect bar = rows.R(0, 2, 100, 26);
  skin.DrawControlBarBottomLine(surface, bar);
  TextPanelCaption(rows, bar, "bar + line");
  // Starts 4 lower but is 22 high, so it ends at 28 like its neighbours and the captions line up.
  const TRect body = rows.R(110, 6, 100, 22);
  skin.DrawBodyPanelDoubleLine(surface, body);
  TextPanelCaption(rows, body, "body + 2 lines");
  skin.DrawShadeHLine(surface, rows.P(220, 14), rows.Scaled(100));
  // Stands at 380, to the right of the caption's box, which ends at 320; its length of 26 matches
  // the height of the boxes.
  skin.DrawShadeVLine(surface, rows.P(380, 2), rows.Scaled(26));
  TextPanelCaption(rows, rows.R(220, 2, 100, 26), "shade lines");
}

void DrawTextPanelFrames(TTextPanelRows& rows) {
  const TSkin& skin = rows.Skin();
  TSurface& surface = rows.Surface();
  const TColor body = MainThemeColor(TSkinColors::kBodyBack);
  const TColor selection = MainThemeColor(TSkinColors::kSelectionBack);
  rows.Row("Frames");
  // Built after Row, as R would otherwise use the top of the previous row. The index ties each box
  // to its draw call and its name below.
  const TRect boxes[] = {rows.R(0, 2, 60, 26),   rows.R(70, 2, 60, 26),  rows.R(140, 2, 60, 26),
                         rows.R(210, 2, 60, 26), rows.R(280, 2, 60, 26), rows.R(350, 2, 60, 26),
                         rows.R(420, 2, 60, 26)};
  skin.DrawRaisedBevel(surface, boxes[0], body);
  skin.DrawSunkenBevel(surface, boxes[1], body);
  skin.DrawRoundedFrame(surface, boxes[2], skin.BodyFrameColor());
  skin.DrawThickRoundedFrame(surface, boxes[3], skin.BodyFrameColor());
  skin.DrawDoubleRoundedFrame(surface, boxes[4], selection);
  skin.DrawVGradientBox(surface, boxes[5], body, 1.5f);
  skin.DrawHGradientBox(surface, boxes[6], body, 1.5f);
  const char* names[] = {"raised", "sunken", "rounded", "thick", "double", "v grad.", "h grad."};
  for (int i = 0; i < 7; ++i) {
    TextPanelCaption(rows, boxes[i], names[i]);
  }

  // The tallest box ends at 124 and a caption would need 14 more, 138 in all.
  rows.Row("Focus", 140);
  // Sizes from 40 by 40 up to an odd width of 201.
  const TRect focus[] = {rows.R(0, 4, 40, 40), rows.R(50, 4, 60, 60), rows.R(120, 4, 201, 120),
                         rows.R(330, 4, 120, 40)};
  // The panels come first so that the focus frames lie on top of them.
  for (const TRect& rect : focus) {
    skin.DrawBodyPanel(surface, rect, 0, TString(), 0, TFontRole::kStandard);
  }
  skin.DrawFocusFrame(surface, focus[0], 1.0f);
  skin.DrawFocusFrame(surface, focus[1], 1.0f);
  skin.DrawFocusFrame(surface, focus[2], 1.0f);
  skin.DrawFocusFrame(surface, focus[3], 0.5f);
  TextPanelCaption(rows, focus[3], "opacity 0.5");
}

void DrawTextPanelEffects(TTextPanelRows& rows) {
  const TSkin& skin = rows.Skin();
  TSurface& surface = rows.Surface();
  rows.Row("Caret, effects");
  // The caret is drawn over black, two middle greys and white, to show it on each.
  const int greys[] = {0, 127, 177, 255};
  for (int i = 0; i < 4; ++i) {
    const TRect box = rows.R(i * 40, 2, 30, 26);
    surface.FillRect(box, TColor(greys[i], greys[i], greys[i]), 1.0f);
    // From 6 to 24 in a box from 2 to 28, so 4 stay free above and below.
    skin.DrawCaret(surface, rows.P(i * 40 + 14, 6), rows.Scaled(18));
  }
  // One caption spans the four boxes: three steps of 40 and a box of 30.
  TextPanelCaption(rows, rows.R(0, 2, 150, 26), "caret");
  skin.DrawZigZagLine(surface, rows.P(170, 12), rows.Scaled(60),
                      MainThemeColor(TSkinColors::kSelectionBack));
  const TRect ramp = rows.R(250, 2, 80, 26);
  skin.DrawHGradientBox(surface, ramp, MainThemeColor(TSkinColors::kBodyBack), 3.0f);
  // Drawn after the gradient and inside it, 5 in from the sides and 4 from the top and bottom, so
  // it crosses many shades.
  skin.DrawInvertingFrame(surface, rows.R(255, 6, 70, 18));
  TextPanelCaption(rows, ramp, "inverting");
  const TRect smear = rows.R(350, 2, 80, 26);
  skin.DrawRaisedPanel(surface, smear, 1, TString(), 0, TFontRole::kStandard);
  // Lies over the raised panel, so the panel has to be drawn before it.
  skin.DrawSmearedBar(surface, rows.R(352, 8, 70, 12), 0);
  TextPanelCaption(rows, smear, "smeared");
}

}  // namespace

int DrawTextPanelSection(TSurface& surface, int top, int width, int scale) {
  // Must come before the row object, whose constructor dereferences the skin.
  if (!TSkin::Instance()) {
    return top;
  }
  // The rows need 670 pixels per scale; a narrower surface cuts them.
  const TRect saved = surface.ClipRect();
  // The width and the surface height are pixels and take no scale. The intersection never widens
  // the clip that the caller set.
  surface.SetClipRect(IntersectRects(saved, TRect{0, top, width, surface.Size().mHeight - top}));
  TTextPanelRows rows(surface, top, scale);
  DrawTextPanelTexts(rows);
  DrawTextPanelPanels(rows);
  DrawTextPanelFrames(rows);
  DrawTextPanelEffects(rows);
  surface.SetClipRect(saved);
  // The row heights add up to 748, so this is the top plus 748 times the scale.
  return rows.Bottom();
}

}  // namespace velmora::SkinGallery
