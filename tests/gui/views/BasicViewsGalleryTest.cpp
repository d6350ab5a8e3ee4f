/*
 * Builds one 760 by 420 frame by hand, paints it into memory and writes the picture out as
 * "basic-views". A column rack stacks two panels and so decides how tall they are; the aligners
 * and the labelled pair are then placed below it at computed positions, so the rack must be filled
 * first. The assertions cover the cut caption's tooltip and the rack's size, while the look of the
 * views is left to the picture.
 */
#include <gtest/gtest.h>

#include <string>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/AlignerRack.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "gui/views/ViewTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using SkinRig::GeneratedSkinFixture;
using SkinRig::WriteScreenshot;
using VelmoraTest::Text;

// The skin's generated texture set and default theme with the system's
// fonts: the background styles, the text views' colour modes and a panel
// of racks and aligners, written below test-tmp to look at.
class BasicViewsGalleryTest : public GeneratedSkinFixture {
 protected:
  BasicViewsGalleryTest() {
    // The folder is set before the engine is created, and the destructor clears it only after the
    // engine is destroyed, so it holds for the engine's whole life.
    SetFontSkinFolder(TDirectory(Text(mFolder + "Skin/")));
    TFontEngine::CreateInstance();
    Skin("Default");
  }
  ~BasicViewsGalleryTest() override {
    TFontEngine::DestroyInstance();
    SetFontSkinFolder(TDirectory());
  }
};

TPtr<TView> Labelled(const char* caption, int32_t style, int32_t width) {
  TPtr<TBackgroundView> view(new TBackgroundView(style));
  view->SetCaption(Text(caption));
  view->SetCaptionAlignment(2);
  view->SetSize(width, 22);
  return view;
}

TEST_F(BasicViewsGalleryTest, DrawsEveryStyleColourModeAndLayout) {
  TPtr<TMainFrameView> frame(new TMainFrameView());
  frame->SetSize(760, 420);
  TPtr<TColumnRack> page(new TColumnRack());
  page->SetBackgroundStyle(kBackgroundBackPanel);
  page->SetSpacing(6, 6);
  frame->AddChild(page);

  // Every style, in rows of six.
  TPtr<TColumnRack> styles(new TColumnRack());
  styles->SetBackgroundStyle(kBackgroundBodyPanel);
  styles->SetSpacing(4, 4);
  // The last row may be shorter: with a count of 20 it would start at 18 and hold styles 18 and
  // 19. Six boxes of 116 take 696 of the frame's 760, leaving 64 for spacing and margins.
  for (int32_t first = 0; first < kBackgroundStyleCount; first += 6) {
    TPtr<TRowRack> row(new TRowRack());
    row->SetMargin(0);
    row->SetSpacing(4, 4);
    for (int32_t style = first; style < std::min<int32_t>(first + 6, kBackgroundStyleCount);
         ++style) {
      row->AddChild(Labelled(("Style " + std::to_string(style)).c_str(), style, 116));
    }
    styles->AddChild(row);
  }
  page->AddChild(styles);

  // The text colour modes on the body, one cut with its tooltip.
  TPtr<TRowRack> texts(new TRowRack());
  texts->SetBackgroundStyle(kBackgroundBodyPanel);
  texts->SetSpacing(8, 0);
  const char* modes[] = {"Main font", "Body font", "Strong body font", "Body mean", "Custom"};
  // Each mode indexes the captions above, so kTextColorModeCount must not exceed their five
  // entries.
  for (int32_t mode = 0; mode < kTextColorModeCount; ++mode) {
    TPtr<TTextView> text(new TTextView(Text(modes[mode]), mode));
    text->SetCustomColor(TColor(200, 60, 40));
    texts->AddChild(text);
  }
  TPtr<TTextView> cut(new TTextView(Text("A caption far too long for its place")));
  cut->SetSize(120, 18);
  texts->AddChild(cut);
  page->AddChild(texts);

  // Aligners keep the width they are given: placed by hand on a panel.
  const int32_t top = page->Height() + 6;
  // Read after both panels are in the rack, so this panel starts 6 below them. The views on it are
  // children of the frame, and their y counts from the frame's top.
  AddBackgroundView(frame.Get(), TPoint{0, top}, TSurfaceSize{720, 150}, kBackgroundInnerBodyPanel);
  int32_t y = top + 6;
  for (const int32_t alignment :
       {kAlignerLeft, kAlignerJustified, kAlignerCentred, kAlignerDistributed, kAlignerRight}) {
    TPtr<THorizontalAligner> aligner(new THorizontalAligner(alignment));
    aligner->SetPosition(6, y);
    aligner->SetSize(700, 22);
    aligner->SetSpacing(4);
    aligner->SetBackgroundStyle(kBackgroundBodyShade);
    for (const char* caption : {"One", "Two", "Three"}) {
      aligner->AddChild(Labelled(caption, kBackgroundValueBox, 60));
    }
    frame->AddChild(aligner);
    // Five steps of 24 from top + 6 end at top + 126, which leaves the pair the last 24 of the
    // panel's 150.
    y += 24;
  }
  TPtr<TView> pair = TViewPair::WithLabel(Text("Cutoff"), Labelled("1200 Hz", 21, 80), -1);
  pair->SetPosition(6, y);
  frame->AddChild(pair);

  // No tooltip was set above: the view itself has to offer its full caption when 120 pixels are
  // too few.
  EXPECT_EQ(cut->ToolTipText(), Text("A caption far too long for its place"));
  EXPECT_LE(page->Width(), 760);
  EXPECT_LE(page->Height(), 420);
  TPtr<TMemorySurface> surface = Canvas(760, 420, TColor(0, 0, 0));
  frame->Invalidate();
  ViewsTest::PaintInto(*frame, *surface);
  WriteScreenshot(*surface, "basic-views");
}

}  // namespace

}  // namespace velmora
