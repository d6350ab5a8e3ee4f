#include "editors/plugin_views/PlexaStatusView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlexaViewsTestSupport.h"
#include "foundation/system/Messages.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;

// A window-sized surface that notes the text and font role of each text
// drawn on it.
class TRoleNotingSurface : public TMemorySurface {
 public:
  TRoleNotingSurface(int width, int height)
      : TMemorySurface(TSurfaceSize{width, height}, TPixelFormatId::kBgra32) {}
  TPoint DrawText(const TPoint& position, const TString& text, const TColor& color,
                  TFontRole role) override {
    mTexts.push_back(Utf8(text) + " in " + std::to_string(int(role)));
    return TMemorySurface::DrawText(position, text, color, role);
  }
  std::vector<std::string> mTexts;
};

class PlexaStatusViewTest : public PlexaViewsTest {
 protected:
  PlexaStatusViewTest() { MakeFrame(); }
  TPlexaStatusView& Status() const { return mpFrame->StatusView(); }
  // The text area's first 200 columns as drawn.
  std::vector<TColor> Line() {
    TMemorySurface* surface = Draw();
    const TRect area = Status().TextArea().AbsoluteRect();
    std::vector<TColor> pixels;
    for (int y = area.mY; y < area.mY + area.mHeight; ++y) {
      for (int x = area.mX; x < area.mX + 200; ++x) pixels.push_back(surface->Pixel(TPoint{x, y}));
    }
    return pixels;
  }
};

// Laid out, the line presents the instance's messages: line breaks become
// blanks, the line goes after 10 seconds, and a repeat restarts them.
TEST_F(PlexaStatusViewTest, InformationShowsOnOneLineForTenSeconds) {
  EXPECT_TRUE(Status().Presenter().IsPresenter());
  const std::vector<TColor> empty = Line();
  ShowMessage(TString(u"a\nb"), kInfoMessage);
  EXPECT_EQ(Utf8(Status().Message()), "a b");
  // On one line in font role 2, bold.
  TPtr<TRoleNotingSurface> noting(new TRoleNotingSurface(kW + 4, kH + 4));
  noting->Lock();
  Status().Draw(*noting);
  EXPECT_EQ(noting->mTexts, std::vector<std::string>{"a b in 2"});
  const std::vector<TColor> shown = Line();
  EXPECT_NE(shown, empty);
  Screenshot("status-line");

  mHost.mNowMs += 9000;
  ShowMessage(TString(u"a\nb"), kInfoMessage);
  mHost.mNowMs += 9000;
  EXPECT_EQ(Line(), shown);
  mHost.mNowMs += 1001;
  EXPECT_EQ(Line(), empty);
  EXPECT_EQ(Utf8(Status().Message()), "");
}

std::vector<std::string> gStatusBoxes;
TString RecordStatusBox(TMessageKind kind, const TString& text, const TString& caption,
                        const TStringList&, const TString&) {
  gStatusBoxes.push_back(std::to_string(kind) + " [" + Utf8(caption) + "] " + Utf8(text));
  return TString(u"OK");
}

// Errors and warnings open boxes titled with the product and leave the line.
TEST_F(PlexaStatusViewTest, ErrorsOpenABoxAndLeaveTheLine) {
  const bool suppressed = DialogsSuppressed();
  if (suppressed) EndSuppressDialogs();
  SetMessageBoxHook(&RecordStatusBox);
  gStatusBoxes.clear();
  ShowMessage(TString(u"on the line"), kInfoMessage);
  ShowMessage(TString(u"it broke"), kErrorMessage);
  ShowMessage(TString(u"take care"), kWarningMessage);
  SetMessageBoxHook(nullptr);
  if (suppressed) BeginSuppressDialogs();
  EXPECT_EQ(gStatusBoxes, (std::vector<std::string>{"2 [Velmora Plexa] it broke",
                                                    "1 [Velmora Plexa] take care"}));
  EXPECT_EQ(Utf8(Status().Message()), "on the line");
}

// A message before the line was ever drawn cannot be painted at once; it
// is kept and drawn with the first frame.
TEST_F(PlexaStatusViewTest, AMessageBeforeTheFirstDrawShowsWithTheFirstFrame) {
  TPtr<TPlexaStatusView> early(new TPlexaStatusView());
  early->SetPosition(kX, 300);
  early->SetSize(400, 22);
  ShowMessage(TString(u"before the first frame"), kInfoMessage);
  EXPECT_EQ(Utf8(early->Message()), "before the first frame");
  mpWindowFrame->AddChild(early);
  TMemorySurface* surface = Draw();
  const TColor text = MainThemeColor(TSkinColors::kStrongBodyFont);
  const TRect area = early->TextArea().AbsoluteRect();
  int textPixels = 0;
  for (int y = area.mY; y < area.mY + area.mHeight; ++y) {
    for (int x = area.mX; x < area.mX + area.mWidth; ++x) {
      textPixels += surface->Pixel(TPoint{x, y}) == text;
    }
  }
  EXPECT_GT(textPixels, 50);
  mpWindowFrame->RemoveChild(early.Get());
}

// Destroyed, the view gives the instance its default presenter back.
TEST_F(PlexaStatusViewTest, TheViewPresentsUntilItIsDestroyed) {
  TPtr<TPlexaStatusView> other(new TPlexaStatusView());
  EXPECT_FALSE(other->Presenter().IsPresenter());
  other->SetSize(100, 22);
  EXPECT_TRUE(other->Presenter().IsPresenter());
  ShowMessage(TString(u"to the other"), kInfoMessage);
  EXPECT_EQ(Utf8(other->Message()), "to the other");
  EXPECT_EQ(Utf8(Status().Message()), "");
  other = nullptr;
  ShowMessage(TString(u"after"), kInfoMessage);
  EXPECT_EQ(Utf8(Status().Message()), "");
}

// A message another thread posted may run after the view went: it reaches
// a presenter without a view and draws nothing.
TEST_F(PlexaStatusViewTest, AMessageArrivingAfterTheViewWentDrawsNothing) {
  TPtr<TPlexaStatusView> other(new TPlexaStatusView());
  other->SetSize(100, 22);
  ASSERT_TRUE(other->Presenter().IsPresenter());
  TPlexaStatusViewMessageCommand late(&other->Presenter(), TString(u"late"), kInfoMessage);
  other = nullptr;
  late.Execute();
  ShowMessage(TString(u"after"), kInfoMessage);
  EXPECT_EQ(Utf8(Status().Message()), "");
}

}  // namespace

}  // namespace velmora
