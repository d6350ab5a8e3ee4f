/*
 * Drives mapping frames laid over buttons with real X mouse events and checks who receives each
 * press. The fixture puts a frame exactly over each button, and the callbacks count the clicks
 * that get through. The test walks through three states in turn: no mapping, where the button
 * reacts; MIDI mapping, where a press selects a frame; and macro mapping, where a filter picks the
 * frames shown. The shared statics object holds the current frame, and the scene's mChanged
 * counter shows how often the selection was announced.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "editors/envelopes_presets/MappingFrameTestSupport.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/Button.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"

namespace velmora {

namespace {

using MappingFrameTest::TMappingScene;
using ViewsXvfbTest::TThemedWindowFixture;

// Two captioned buttons in a 300 x 80 window, each under the frame of a
// mapped parameter.
class MidiMappingFrameXvfbTest : public TThemedWindowFixture {
 protected:
  // The scene comes first because the frames are built on pointers to its parameters. Each frame
  // is added after its button with the same position and size, so it covers the button whole; the
  // second pair starts at x = 20 + 140 = 160.
  void SetUp() override {
    // After a skip here the test body does not run but TearDown does, with no scene and with empty
    // lists.
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    OpenThemedWindow(TSurfaceSize{300, 80}, nullptr, true);
    mScene.emplace();
    TMappingScene::Map(mScene->Level(), TMidiMapping::kControllers, 0, 74);
    TMappingScene::Map(mScene->Pan(), TMidiMapping::kNotes, 1, 60);
    // The captions only label the buttons: the one reading "Resonance" lies under the frame of
    // Pan, the name the macro filter compares below.
    TFilterDeviceParameter* parameters[] = {mScene->Level(), mScene->Pan()};
    const char16_t* captions[] = {u"Cutoff", u"Resonance"};
    for (int i = 0; i < 2; ++i) {
      TPtr<TButton> button(new TButton());
      button->SetCaption(TString(captions[i]));
      button->SetClickedCallback([this, i] { ++mClicks[i]; });
      button->SetPosition(20 + 140 * i, 30);
      button->SetSize(120, 20);
      mpFrame->AddChild(button);
      TPtr<TMidiMappingFrame> frame(new TMidiMappingFrame(parameters[i]));
      frame->SetPosition(20 + 140 * i, 30);
      frame->SetSize(120, 20);
      mpFrame->AddChild(frame);
      mButtons.push_back(button);
      mFrames.push_back(frame);
    }
    mShotPrefix = "mapping-frame-x11-";
    ASSERT_TRUE(ShowWindow());
    Pump();
  }
  void TearDown() override {
    mFrames.clear();
    mButtons.clear();
    mScene.reset();
    CloseThemedWindow();
  }
  void SetMode(TBaseViewsPrefs::TMappingMode mode) {
    TBaseViewsPrefs::Instance()->mMappingFrameMode.SetEnumValue(mode);
    Pump();
  }
  // Pumps between the steps, so that the move, the press and the release are each handled before
  // the next is sent.
  void Press(int button, const TPoint& at) {
    MoveTo(at);
    Pump();
    Button(button, true);
    Pump();
    Button(button, false);
    Pump();
  }

  SkinRig::TImageFilePort mPort;
  std::optional<TMappingScene> mScene;
  std::vector<TPtr<TButton>> mButtons;
  std::vector<TPtr<TMidiMappingFrame>> mFrames;
  int mClicks[2] = {0, 0};
};

TEST_F(MidiMappingFrameXvfbTest, ClicksSelectFramesOverButtonsThatStayUntouched) {
  TMidiMappingFrameStatics& statics = *TMidiMappingFrameStatics::Instance();
  // No mapping mode: the frames are hidden and the button takes the click.
  Click(TPoint{120, 35});
  // The condition pumps before it looks at the count, so that events go on being handled during
  // the wait.
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mClicks[0] == 1; }));
  EXPECT_EQ(statics.CurrentFrame(), nullptr);
  Screenshot("none");

  SetMode(TBaseViewsPrefs::kMidiMapping);
  // Taken after the mode change, so that only the presses of the table count: 1 + 2 + 2 = 5.
  const int before = mScene->mChanged;
  struct TCase {
    const char* mWhat;
    int mButton;
    TPoint mAt;
    // Index of the frame that the press selects; 1 - mSelected is the other one, which must not be
    // selected.
    int mSelected;
    // The first press finds no frame selected and gives one notice; a press that moves the
    // selection from one frame to the other gives two.
    int mNotices;
  };
  for (const TCase& c : {
           // Away from the button's click: no double click.
           TCase{"left on the first", 1, {40, 45}, 0, 1},
           TCase{"right on the second", 3, {200, 40}, 1, 2},
           TCase{"middle on the first", 2, {30, 45}, 0, 2},
       }) {
    const int notices = mScene->mChanged;
    Press(c.mButton, c.mAt);
    ASSERT_TRUE(WaitUntil([&] { return Pump() || statics.CurrentFrame() == mFrames[c.mSelected].Get(); }))
        << c.mWhat;
    EXPECT_TRUE(mFrames[c.mSelected]->IsSelected()) << c.mWhat;
    EXPECT_FALSE(mFrames[1 - c.mSelected]->IsSelected()) << c.mWhat;
    EXPECT_EQ(mScene->mChanged - notices, c.mNotices) << c.mWhat;
  }
  EXPECT_EQ(mScene->mChanged - before, 5);
  // Still the one click from before the mapping mode, so no press on a frame reached its button.
  EXPECT_EQ(mClicks[0], 1);
  EXPECT_EQ(mClicks[1], 0);
  TMemorySurface* surface = Screenshot("midi-first-selected");
  ASSERT_NE(surface, nullptr);
  // The selected frame's outline two pixels wide in the mapping font colour.
  const TColor font = MainThemeColor(TSkinColors::kMidiMappingFont);
  // The first frame starts at x = 20 and y = 40 is half its height. Pixel 162 lies in the second
  // frame where 22 lies in the first, so it shows that an unselected frame lacks this outline.
  EXPECT_EQ(surface->Pixel(TPoint{21, 40}), font);
  EXPECT_EQ(surface->Pixel(TPoint{22, 40}), font);
  EXPECT_NE(surface->Pixel(TPoint{162, 40}), font);

  // The filter accepts only the parameter named Pan, so the first frame hides and the second
  // stays.
  statics.BeginMacroMapping(
      this, [](TFilterDeviceParameter* p) { return p->Name() == TString(u"Pan"); },
      [](TFilterDeviceParameter*) { return TString(u"Macro 2"); }, nullptr);
  Pump();
  EXPECT_FALSE(mFrames[0]->IsVisible());
  EXPECT_TRUE(mFrames[1]->IsVisible());
  Press(1, TPoint{200, 40});
  ASSERT_TRUE(WaitUntil([&] { return Pump() || statics.CurrentFrame() == mFrames[1].Get(); }));
  Screenshot("macro-second-selected");
  // The frame must be hidden as soon as this returns: no pump stands between the call and the
  // check.
  statics.EndMacroMapping();
  EXPECT_FALSE(mFrames[1]->IsVisible());
  EXPECT_EQ(mClicks[1], 0);
}

}  // namespace

}  // namespace velmora
