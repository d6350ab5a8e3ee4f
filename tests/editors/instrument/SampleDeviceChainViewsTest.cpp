#include <gtest/gtest.h>

#include <string>

#include "editors/instrument/SampleDeviceChainChooserView.h"
#include "editors/instrument/SampleDeviceChainHeaderView.h"
#include "editors/instrument/keyzones/KeyzonesTestSupport.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/surface/ScaledSurface.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/TextField.h"

namespace velmora {

using VelmoraTest::Utf8;

namespace {

// Lamps are sampled at this many device pixels a point: each ring of a lit
// lamp is then eight pixels wide, wider than the anti-aliased edges.
constexpr int kLampScale = 8;

// A bool that counts the writes it gets, also those of its own value.
class TCountingBool : public TObservableBaseType<bool> {
 public:
  using TObservableBaseType::TObservableBaseType;
  void SetValue(const bool& value) override {
    ++mWrites;
    TObservableBaseType::SetValue(value);
  }
  int mWrites = 0;
};

}  // namespace

class SampleDeviceChainViewsTest : public KeyzonesTest {
 protected:
  SampleDeviceChainViewsTest() {
    // A lamp colour that each ring's scale changes.
    TSkinColors::Instance()->MainColor(TSkinColors::kStrongBodyFont) = TColor(120, 80, 40);
    Samples().InsertDeviceChain(0);
    Chain().SetName(TString(u"Delay"));
    mpHost = new TView();
    mpChooser = new TSampleDeviceChainChooserView(&mLit);
    Place(mpChooser, TRect{10, 10, 18, 20});
    mpHeader = new TSampleDeviceChainHeaderView(&mIndex, &Chain().NameObservable(), &mSelected);
    Place(mpHeader, TRect{40, 10, 96, 20});
    mpNoneChooser = new TSampleDeviceChainChooserView(&mUnlit);
    Place(mpNoneChooser, TRect{10, 40, 18, 20});
    mpNoneHeader = new TSampleDeviceChainHeaderView(nullptr, nullptr, &mUnlit);
    Place(mpNoneHeader, TRect{40, 40, 96, 20});
    Show(mpHost);
  }
  TSampleFilterDeviceChain& Chain() const { return *Samples().SampleDeviceChain(0); }
  void Place(const TPtr<TView>& view, const TRect& rect) {
    view->SetPosition(rect.mX, rect.mY);
    view->SetSize(rect.mWidth, rect.mHeight);
    mpHost->AddChild(view);
  }
  // The chooser alone at kLampScale; the colour `offset` points right of
  // its centre (device pixel centres, so away from every ring's edge).
  TColor LampPixel(float offset) {
    const TPtr<TMemorySurface> device =
        MakeLockedSurface(18 * kLampScale, 20 * kLampScale, TPixelFormatId::kBgra32);
    const TPtr<TSurface> scaled(new TScaledSurface(device.Get(), kLampScale));
    scaled->Fill(TColor(0, 0, 0));
    mpChooser->PaintDetached(*scaled);
    const int x = 9 * kLampScale + int(offset * kLampScale);
    return device->Pixel({x, 10 * kLampScale});
  }
  // As the window delivers it: a click, then the second press.
  void DoubleClick(const TPoint& at) {
    Click(at);
    Mouse(kMouseLeftDoubleClick, at);
    Mouse(kMouseLeftUp, at);
  }
  // The two rows enlarged four times, on the body's colour.
  void RowsShot(const std::string& name) {
    const TPtr<TMemorySurface> device = MakeLockedSurface(150 * 4, 70 * 4, TPixelFormatId::kBgra32);
    const TPtr<TSurface> scaled(new TScaledSurface(device.Get(), 4));
    scaled->Fill(Theme(TSkinColors::kBodyBack));
    mpHost->PaintDetached(*scaled);
    EXPECT_FALSE(ViewTest::WriteScreenshot(*device, "effects-screenshots", name).empty());
  }
  static TColor Theme(int index) { return MainThemeColor(index); }

  TCountingBool mLit{true};
  TObservableBaseType<bool> mSelected{false};
  TObservableBaseType<bool> mUnlit{false};
  TObservableConstBaseType<int> mIndex{0};
  TPtr<TView> mpHost;
  TPtr<TSampleDeviceChainChooserView> mpChooser;
  TPtr<TSampleDeviceChainHeaderView> mpHeader;
  TPtr<TSampleDeviceChainChooserView> mpNoneChooser;
  TPtr<TSampleDeviceChainHeaderView> mpNoneHeader;
};

// A lit lamp is four rings in the strong font colour, brighter inwards;
// hovering brightens the base and a disabled lamp keeps a quarter of it
// over the body.
TEST_F(SampleDeviceChainViewsTest, LitLampRingsFollowHoverAndEnabledState) {
  const TColor strong = Theme(TSkinColors::kStrongBodyFont);
  const struct {
    const char* mName;
    bool mHovered;
    bool mEnabled;
    TColor mBase;
  } cases[] = {
      {"plain", false, true, strong},
      {"hovered", true, true, ScaleColor(strong, 1.25f)},
      {"disabled", true, false, BlendColors(Theme(TSkinColors::kBodyBack), strong, 192)},
  };
  // Ring midpoints, from the innermost out.
  const float offsets[4] = {0.5f, 2.0f, 3.0f, 4.0f};
  const float scales[4] = {1.5f, 1.35f, 1.2f, 1.0f};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    mpChooser->SetEnabled(c.mEnabled);
    Mouse(kMouseMove, TPoint{300, 300});
    if (c.mHovered) Mouse(kMouseMove, TPoint{19, 20});
    EXPECT_EQ(mpChooser->IsLampHovered(), c.mHovered && c.mEnabled);
    for (int ring = 0; ring < 4; ++ring) {
      EXPECT_EQ(LampPixel(offsets[ring]), ScaleColor(c.mBase, scales[ring])) << "ring " << ring;
    }
  }
}

// An unlit lamp is a small shaded dot, a larger light one under the mouse.
TEST_F(SampleDeviceChainViewsTest, UnlitLampShowsHoverAsLargerDot) {
  mLit.SetValue(false);
  Mouse(kMouseMove, TPoint{300, 300});
  const TColor shade = TSkin::Instance()->BodyShadeColor();
  EXPECT_EQ(LampPixel(0.5f), shade);
  EXPECT_EQ(LampPixel(4.0f), TColor(0, 0, 0));
  Mouse(kMouseMove, TPoint{19, 20});
  EXPECT_EQ(LampPixel(0.5f), BlendColors(Theme(TSkinColors::kBodyBack), Theme(TSkinColors::kBodyFont), 218));
  EXPECT_NE(LampPixel(4.0f), TColor(0, 0, 0));
}

// A click writes true, also onto a lit lamp (the row assigns again); a
// disabled lamp hears no click.
TEST_F(SampleDeviceChainViewsTest, ClickWritesTrueAndDisabledLampIgnoresIt) {
  mLit.SetValue(false);
  Click(TPoint{19, 20});
  EXPECT_TRUE(mLit.Value());
  mLit.mWrites = 0;
  Click(TPoint{19, 20});
  EXPECT_TRUE(mLit.Value());
  EXPECT_EQ(mLit.mWrites, 1);

  mLit.SetValue(false);
  mpChooser->SetEnabled(false);
  Click(TPoint{19, 20});
  EXPECT_FALSE(mLit.Value());
}

// The header's text: number and name, or "None" without values; a rename
// of the name redraws it.
TEST_F(SampleDeviceChainViewsTest, HeaderReadsNumberAndNameOrNone) {
  EXPECT_EQ(Utf8(mpHeader->HeaderText()), "01: Delay");
  EXPECT_EQ(Utf8(mpNoneHeader->HeaderText()), "None");
  Chain().SetName(TString(u"Reverb"));
  EXPECT_EQ(Utf8(mpHeader->HeaderText()), "01: Reverb");
  EXPECT_EQ(Utf8(mpHeader->ToolTip()), "");
}

// A narrow header shows the shortened text and offers the whole as its
// tooltip.
TEST_F(SampleDeviceChainViewsTest, NarrowHeaderShortensTextWithFullTooltip) {
  Chain().SetName(TString(u"A rather long chain name"));
  mpHeader->SetSize(50, 20);
  const TString fitted = mpHeader->FittedText();
  EXPECT_NE(fitted, mpHeader->HeaderText());
  EXPECT_EQ(fitted, FitTextToWidth(mpHeader->HeaderText(), 46, TFontRole::kStandard));
  EXPECT_EQ(Utf8(mpHeader->ToolTipText()), "01: A rather long chain name");
}

// The selected row's header is marked: strong text and the selection's
// corner marks.
TEST_F(SampleDeviceChainViewsTest, SelectedHeaderDrawsCornerMarks) {
  TMemorySurface* before = Draw();
  ASSERT_NE(before, nullptr);
  const TColor corner = before->Pixel({41, 11});
  mSelected.SetValue(true);
  TMemorySurface* after = Draw();
  EXPECT_NE(after->Pixel({41, 11}), corner);
  EXPECT_EQ(after->Pixel({41, 11}), mpHeader->SelectionBackColor());
  RowsShot("chain-chooser-and-header");
}

// A double click opens one rename field over the header; committing writes
// the chain's name as one undo step and closes the field. Without a name
// value a double click does nothing.
TEST_F(SampleDeviceChainViewsTest, DoubleClickRenamesInPlaceOnce) {
  DoubleClick(TPoint{60, 45});
  EXPECT_EQ(mpNoneHeader->RenameField(), nullptr);

  DoubleClick(TPoint{60, 20});
  TTextField* field = mpHeader->RenameField();
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->IsEditing());
  mpHeader->BeginRename();
  EXPECT_EQ(mpHeader->RenameField(), field);
  EXPECT_EQ(mpHeader->Children().Count(), 1);

  Gesture([&] {
    field->SetText(TString(u"Echo"));
    field->EndEditing();
  });
  EXPECT_EQ(mpHeader->RenameField(), nullptr);
  EXPECT_EQ(mpHeader->Children().Count(), 0);
  EXPECT_EQ(Utf8(Chain().Name()), "Echo");
  EXPECT_EQ(Steps(), 1);
  mpSong->Undo();
  EXPECT_EQ(Utf8(Chain().Name()), "Delay");
}

}  // namespace velmora
