/*
 * Checks the size a text view takes from its text, the shortened text and tooltip it shows when
 * space is short, its link to an observed string or directory, and the colour it paints in. A view
 * either holds a text of its own or is bound to an observable. When bound, SetText writes through
 * to the observable, and a change made there shows in the view. Widths that depend on a text are
 * measured through the rig instead of being written down as numbers, so the cuts follow the font
 * in use.
 */
#include <gtest/gtest.h>

#include "gui/views/BackgroundView.h"
#include "gui/views/BasicViewsTestSupport.h"
#include "gui/views/TextView.h"
#include "hosting/plugin/AudioPluginHostPrefs.h"

namespace velmora {

namespace {

using BasicViewsTest::Canvas;
using BasicViewsTest::CountPixels;
using BasicViewsTest::TBasicViewsRig;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

class TextViewTest : public testing::Test {
 protected:
  static TColor Main(int index) { return TBasicViewsRig::Main(index); }

  // gtest builds a new fixture object for each test, so each one starts with a rig of its own.
  TBasicViewsRig mRig;
};

TEST_F(TextViewTest, AViewOfItsOwnTextSizesToIt) {
  const struct {
    const char* mText;
    int mHeight;  // -1: the text's height + 8
  } cases[] = {{"Volume", 18}, {"Two\nlines", -1}, {"One\r\nTwo\r\nThree", -1}};
  for (const auto& c : cases) {
    const TString text = Text(c.mText);
    const TTextView view(text);
    EXPECT_EQ(view.Width(), mRig.TextWidth(text) + 8) << c.mText;
    EXPECT_EQ(view.Height(), c.mHeight < 0 ? mRig.TextHeight(text) + 8 : c.mHeight) << c.mText;
    // A text measured as 0 pixels high would let the -1 rows pass with 0 + 8 = 8, so the height
    // has to exceed the margin alone.
    EXPECT_GT(view.Height(), 8) << c.mText;
  }
  EXPECT_FALSE(TTextView(TString()).HasSize());
}

TEST_F(TextViewTest, LinesFitTheWidthEachOnTheirOwn) {
  TPtr<TMainFrameView> frame = mRig.MainFrame(300, 60);
  const TString two = Text("Peak L\nPeak R");
  // Exactly the room "Peak L" needs with its margin of 8. Both lines must fit uncut at first, so
  // the test relies on "Peak R" being no wider.
  const int32_t lineWidth = mRig.TextWidth(Text("Peak L")) + 8;
  TPtr<TTextView> view = AddTextView(frame.Get(), TPoint{0, 0}, TSurfaceSize{lineWidth, 32}, two);
  EXPECT_EQ(view->DisplayText(), two);
  EXPECT_TRUE(view->ToolTipText().IsEmpty());
  // Only the line that is too long is cut.
  view->SetText(Text("Peak L\nPeak Right and more"));
  const std::string shown = Utf8(view->DisplayText());
  EXPECT_TRUE(shown.starts_with("Peak L\n")) << shown;
  EXPECT_TRUE(shown.ends_with("..")) << shown;
}

TEST_F(TextViewTest, TheFullTextBecomesTheTooltipOnceCut) {
  const TString text = Text("Sample start offset");
  TPtr<TMainFrameView> frame = mRig.MainFrame(300, 40);
  TPtr<TTextView> view = AddTextView(frame.Get(), TPoint{0, 0}, TSurfaceSize{200, 18}, text);
  EXPECT_EQ(view->DisplayText(), text);
  EXPECT_TRUE(view->ToolTipText().IsEmpty());

  // Half the measured width cannot hold the text, so the resize alone has to shorten it and set
  // the tooltip, with no new SetText.
  view->SetSize(mRig.TextWidth(text) / 2, 18);
  EXPECT_NE(view->DisplayText(), text);
  EXPECT_TRUE(Utf8(view->DisplayText()).ends_with(".."));
  EXPECT_EQ(view->ToolTipText(), text);

  view->SetText(Text("Short"));  // fits again
  EXPECT_TRUE(view->ToolTipText().IsEmpty());
  view->SetFontRole(TFontRole::kBold);  // the same font here: still fits
  EXPECT_TRUE(view->ToolTipText().IsEmpty());
  view->SetSize(mRig.TextWidth(Text("Sh")), 18);
  EXPECT_EQ(view->ToolTipText(), Text("Short"));
}

TEST_F(TextViewTest, AFolderViewKeepsTheHeadAndTheEndOfThePath) {
  TObservableBaseType<TDirectory> folder(TDirectory(Text("/home/someone/Samples/Drums/Kicks/")));
  TPtr<TTextView> view(new TTextView(folder, kTextColorBody));
  EXPECT_FALSE(view->HasSize());
  EXPECT_EQ(view->DisplayText(), Text("/home/someone/Samples/Drums/Kicks/"));
  // Room for 17 of the path's 34 characters. The cut falls in the middle: the head shrinks to
  // "/ho" before the dots, while the last folder name stays whole.
  view->SetSize(mRig.TextWidth(Text("/home/someone/Sam")), 18);
  const std::string shown = Utf8(view->DisplayText());
  EXPECT_TRUE(shown.starts_with("/ho...")) << shown;
  EXPECT_TRUE(shown.ends_with("Kicks/")) << shown;
  EXPECT_EQ(view->ToolTipText(), Text("/home/someone/Samples/Drums/Kicks/"));

  folder = TDirectory(Text("/tmp/"));  // the change reaches the view
  EXPECT_EQ(view->DisplayText(), Text("/tmp/"));
  EXPECT_TRUE(view->ToolTipText().IsEmpty());
  // Editing works in the other direction too: the new text ends up as the path of the observed
  // directory.
  view->SetText(Text("/srv/"));
  EXPECT_EQ(folder.Value().Path(), Text("/srv/"));
  folder = TDirectory(Text("/"));  // the root keeps showing
  EXPECT_EQ(view->DisplayText(), Text("/"));
}

TEST_F(TextViewTest, AStringViewShowsAndEditsTheString) {
  TObservableBaseType<TString> name(Text("Lead"));
  TPtr<TMainFrameView> frame = mRig.MainFrame(200, 40);
  TPtr<TTextView> view(new TTextView(name, kTextColorMain, 1));
  frame->AddChild(view);
  // The bound view got no explicit size and starts at 60 x 18, which is what makes the long name
  // further down too wide.
  EXPECT_EQ(view->Size(), (TSurfaceSize{60, 18}));
  EXPECT_EQ(view->CustomColor(), TColor(0, 0, 0));
  EXPECT_EQ(TTextView(Text("x")).CustomColor(), TColor(255, 255, 255));
  TMemorySurface surface(TSurfaceSize{200, 40}, TPixelFormatId::kBgra32);
  // Painted once first, because rectangles left dirty by adding the view could otherwise satisfy
  // the DirtyRects check below without the string change causing any.
  ViewsTest::PaintInto(*frame, surface);

  name = Text("A name far too long for sixty pixels");
  EXPECT_FALSE(frame->DirtyRects().IsEmpty());
  EXPECT_EQ(view->ToolTipText(), Text("A name far too long for sixty pixels"));
  view->SetText(Text("Pad"));
  EXPECT_EQ(name.Value(), Text("Pad"));
  EXPECT_TRUE(view->ToolTipText().IsEmpty());
}

TEST_F(TextViewTest, AViewOutlivingItsStringOrTheOtherWayRoundIsSafe) {
  TPtr<TTextView> view;
  {
    TObservableBaseType<TString> name(Text("Gone soon"));
    // Bound to a string that ends with this block, while the view lives on outside it.
    view = new TTextView(name, kTextColorBody, 0);
    EXPECT_EQ(view->FullText(), Text("Gone soon"));
  }
  EXPECT_TRUE(view->FullText().IsEmpty());
  view->SetText(Text("Own"));  // no string to write: the view keeps it
  EXPECT_EQ(view->FullText(), Text("Own"));

  TObservableBaseType<TString> lasting(Text("Stays"));
  TPtr<TTextView>(new TTextView(lasting, kTextColorBody, 0));  // dies at once
  lasting = Text("Changed");                                   // reaches no dead observer
  EXPECT_EQ(lasting.Value(), Text("Changed"));
}

TEST_F(TextViewTest, TheColourModePicksTheThemeColour) {
  const TColor back = Main(TSkinColors::kBodyBack);
  const TColor font = Main(TSkinColors::kBodyFont);
  // The dimmed row expects the mean of background and font, channel by channel in integer
  // division: 40 and 201 would give 120.
  const struct {
    int32_t mMode;
    TColor mColor;
  } cases[] = {
      {kTextColorMain, Main(TSkinColors::kMainFont)},
      {kTextColorBody, font},
      {kTextColorStrongBody, Main(TSkinColors::kStrongBodyFont)},
      {kTextColorDimmedBody, TColor((back.mRed + font.mRed) / 2, (back.mGreen + font.mGreen) / 2,
                                    (back.mBlue + font.mBlue) / 2)},
      {kTextColorCustom, TColor(200, 40, 90)},
  };
  const TColor paper(1, 2, 3);
  for (const auto& c : cases) {
    TPtr<TMemorySurface> surface = Canvas(80, 18, paper);
    TTextView view(Text("HHIIHH"), c.mMode);
    // Set in every row, though only the kTextColorCustom row expects to see it; the others must go
    // on using their theme colour.
    view.SetCustomColor(TColor(200, 40, 90));
    view.Draw(*surface);
    EXPECT_GT(CountPixels(*surface, c.mColor), 10) << c.mMode;
  }
  // Modes outside the known ones draw nothing: all 80 * 18 = 1440 pixels must still have the paper
  // colour.
  for (const int32_t mode : {5, 100, -1}) {
    TPtr<TMemorySurface> surface = Canvas(80, 18, paper);
    TTextView(Text("HHIIHH"), mode).Draw(*surface);
    EXPECT_EQ(CountPixels(*surface, paper), 80 * 18) << mode;
  }
}

TEST_F(TextViewTest, AddTextViewSetsUpAndAppends) {
  TPtr<TMainFrameView> frame = mRig.MainFrame(200, 40);
  TPtr<TTextView> view = AddTextView(frame.Get(), TPoint{4, 5}, TSurfaceSize{90, 18}, Text("Gain"),
                                     kTextColorStrongBody, 2, TFontRole::kBold);
  EXPECT_EQ(view->Parent(), frame.Get());
  EXPECT_EQ(view->AbsoluteRect(), (TRect{4, 5, 90, 18}));  // the text does not resize it
  EXPECT_EQ(view->FullText(), Text("Gain"));
  EXPECT_EQ(view->ColorMode(), kTextColorStrongBody);
  EXPECT_EQ(view->Alignment(), 2);
  EXPECT_EQ(view->FontRole(), TFontRole::kBold);
}

}  // namespace

}  // namespace velmora
