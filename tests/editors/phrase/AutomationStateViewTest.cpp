/*
 * Tests the small indicator that shows how a device parameter is automated: its icon and tooltip,
 * what clicks on it do, and which context menu entries are enabled. Some tests only set flags on
 * the parameter, while others write real envelopes or commands into patterns, because whether the
 * icon is bright or dim depends on the pattern at the current sequence position. Mouse events go
 * through the fixture's rig to the window. The hooks are plain functions, so what they were called
 * with is kept in two file-level variables that have to be reset between uses.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "PhraseEditorViewTestSupport.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "editors/phrase/AutomationStateView.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/views/ContextMenu.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/song/Pattern.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/PatternTrackAutomation.h"
#include "model/song/SequencerTrack.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using TIndicator = TAutomationStateView;
using VelmoraTest::Utf8;

// Null means the hook has not run since the fixture's constructor cleared it.
TFilterDeviceParameter* sOpenedParameter = nullptr;
void NoteOpenedEditor(TFilterDeviceParameter* parameter) { sOpenedParameter = parameter; }

// The fixture does not clear this list; the test that installs the extender does so itself.
std::vector<std::string> sExtendedMenus;
// Notes the path and adds no entries, so the captions a test reads back are the menu's own.
void NoteExtendedMenu(const TString& menuPath, TMenuEntry::TEntries&) {
  sExtendedMenus.push_back(Utf8(menuPath));
}

}  // namespace

// An indicator of the first track's mixer volume in the fixture's window.
class AutomationStateViewTest : public PhraseEditorViewFixture {
 protected:
  // Relies on track 0 being a sequencer track whose first device has the volume as parameter 1.
  AutomationStateViewTest() {
    auto* track = dynamic_cast<TSequencerTrack*>(mpSong->Track(0));
    mpParameter = track->TrackDeviceChain()->Device(0)->Parameter(1);
    mpIndicator = new TIndicator(mpParameter);
    mpIndicator->SetPosition(920 - 20, 2);
    mpFrame->AddChild(mpIndicator);
    // GoogleTest builds a new fixture for each test, so a parameter noted by an earlier test is
    // forgotten here.
    sOpenedParameter = nullptr;
  }
  ~AutomationStateViewTest() override {
    // The hook is static and would outlive this test, yet ClicksOpenTheEditorOnlyThroughTheHook
    // starts by expecting none to be set.
    TIndicator::SetOpenEditorHook(nullptr);
    mpFrame->RemoveChild(mpIndicator.Get());
  }
  // Changes only the parameter's flags and writes nothing into a pattern, so the indicator sees
  // automation somewhere in the song but none in the current pattern.
  void SetFlags(bool commands, bool envelopes) {
    mpParameter->SetIsAutomated(commands);
    mpParameter->SetHasAutomationEnvelope(envelopes);
  }
  // The menu's entries by caption, the delete sub-menu's after "Delete/".
  const TMenuEntry* Entry(const TMenuEntry::TEntries& entries, const std::string& path) {
    for (const TPtr<TMenuEntry>& entry : entries) {
      const std::string caption = Utf8(entry->mCaption);
      if (caption == path) return entry.Get();
      // Matches a caption that is a leading part of the path. For "Delete/All Envelopes in Song",
      // the entry "Delete" fits, 6 + 1 characters are cut off, and "All Envelopes in Song" is
      // looked up among its children. The search does not come back to the entries after that one.
      if (path.rfind(caption + "/", 0) == 0) {
        return Entry(entry->Children(), path.substr(caption.size() + 1));
      }
    }
    // Null when no caption on this level fits.
    return nullptr;
  }

  // Not owned: it points to a parameter in the song's device chain.
  TFilterDeviceParameter* mpParameter = nullptr;
  TPtr<TIndicator> mpIndicator;
};

TEST_F(AutomationStateViewTest, IconAndToolTipFollowTheParametersAutomation) {
  // The texts and icons below hold only for a parameter in a track's chain; outside one the
  // indicator shows a macro or nothing.
  ASSERT_TRUE(mpIndicator->IsInTrackDeviceChain());
  struct TCase {
    bool mCommands;
    bool mEnvelopes;
    TIndicator::TIcon mIcon;
    const char* mToolTipStart;
  };
  // Nothing of it in the current pattern: the dim variants.
  const TCase cases[] = {
      {false, false, TIndicator::kNoIcon,
       "This parameter is not automated. Click to open the automation editor"},
      {false, true, TIndicator::kEnvelopeIconDim, "This parameter is automated by envelopes."},
      {true, false, TIndicator::kPatternIconDim,
       "This parameter is automated by pattern commands."},
      {true, true, TIndicator::kEnvelopeAndPatternIconDim,
       "This parameter is automated by both pattern commands and envelopes."},
  };
  // The four cases share one indicator with no drawing in between, so the icon has to follow the
  // flags at once.
  for (const TCase& c : cases) {
    SetFlags(c.mCommands, c.mEnvelopes);
    EXPECT_EQ(mpIndicator->Icon(), c.mIcon) << c.mToolTipStart;
    // Compares only the beginning, so the tooltip may go on with further text.
    EXPECT_EQ(Utf8(mpIndicator->ToolTipText()).rfind(c.mToolTipStart, 0), 0u)
        << Utf8(mpIndicator->ToolTipText());
  }
}

TEST_F(AutomationStateViewTest, AMacroOutsideATrackChainShowsTheMacroAndTakesNoClick) {
  // Belongs to no device, which is what puts its indicator outside a track chain.
  TPtr<TFilterDeviceParameter> loose(
      new TFilterDeviceParameter(TString(u"Cutoff"), TRange<float>{0.0f, 1.0f}, 0.0f, 3, 0, 1));
  TPtr<TIndicator> indicator(new TIndicator(loose.Get()));
  mpFrame->AddChild(indicator);
  EXPECT_FALSE(indicator->IsInTrackDeviceChain());
  EXPECT_EQ(indicator->Icon(), TIndicator::kNoIcon);
  EXPECT_EQ(Utf8(indicator->ToolTipText()), "This parameter is not automated.");
  loose->SetIsLinked(true);
  EXPECT_EQ(indicator->Icon(), TIndicator::kMacroIcon);
  EXPECT_EQ(Utf8(indicator->ToolTipText()), "This parameter is automated by a macro.");
  // Envelopes or commands do not count outside a track.
  loose->SetIsAutomated(true);
  EXPECT_EQ(indicator->Icon(), TIndicator::kMacroIcon);
  // The hook is set so that a null result below proves the click was ignored, not that there was
  // nothing to call.
  TIndicator::SetOpenEditorHook(&NoteOpenedEditor);
  const TRect rect = indicator->AbsoluteRect();
  const TPoint centre{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
  Gesture([&] {
    mRig.Mouse(kMouseLeftDown, mpWindow.Get(), false, centre);
    mRig.Mouse(kMouseLeftUp, mpWindow.Get(), false, centre);
  });
  EXPECT_EQ(sOpenedParameter, nullptr);
  // Taken out before the locals end, so the frame is not left with an indicator whose parameter
  // has gone.
  mpFrame->RemoveChild(indicator.Get());
}

TEST_F(AutomationStateViewTest, ClicksOpenTheEditorOnlyThroughTheHook) {
  // Envelopes without commands: with commands present, a click moves to the next command instead,
  // as AClickVisitsTheNextCommandAndWithShiftThePrevious shows.
  SetFlags(false, true);
  const TRect rect = mpIndicator->AbsoluteRect();
  const TPoint centre{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
  const auto click = [&] {
    Gesture([&] {
      mRig.Mouse(kMouseLeftDown, mpWindow.Get(), false, centre);
      mRig.Mouse(kMouseLeftUp, mpWindow.Get(), false, centre);
    });
  };
  // Without the hook nothing happens and the menu's entry is disabled.
  click();
  EXPECT_EQ(sOpenedParameter, nullptr);
  // Entry returns a pointer into the list, and the temporary list lives until the end of this
  // statement, so reading the state here is valid.
  EXPECT_FALSE(Entry(mpIndicator->ContextMenuEntries(), "Open Envelope Editor")->IsEnabled());
  // From here the same click reaches the editor and the menu entry becomes enabled, with the
  // parameter's flags unchanged.
  TIndicator::SetOpenEditorHook(&NoteOpenedEditor);
  click();
  EXPECT_EQ(sOpenedParameter, mpParameter);
  EXPECT_TRUE(Entry(mpIndicator->ContextMenuEntries(), "Open Envelope Editor")->IsEnabled());
}

TEST_F(AutomationStateViewTest, TheMenuEnablesWhatTheAutomationAllows) {
  struct TCase {
    bool mCommands;
    bool mEnvelopes;
  };
  for (const TCase c : {TCase{false, false}, TCase{true, false}, TCase{false, true},
                        TCase{true, true}}) {
    // Labels a failure with both flags: "10" is commands without envelopes.
    SCOPED_TRACE(std::to_string(c.mCommands) + std::to_string(c.mEnvelopes));
    SetFlags(c.mCommands, c.mEnvelopes);
    // Kept in a local because the pointers from Entry are valid only as long as the list holds the
    // entries.
    const TMenuEntry::TEntries entries = mpIndicator->ContextMenuEntries();
    // Counts the top level only: opening the editor, the next and previous command, and the
    // "Delete" sub-menu.
    ASSERT_EQ(entries.Count(), 4);
    EXPECT_EQ(Entry(entries, "Go to Next Pattern Command")->IsEnabled(), c.mCommands);
    EXPECT_TRUE(Entry(entries, "Go to Next Pattern Command")->mSeparatorAbove);
    EXPECT_EQ(Entry(entries, "Go to Previous Pattern Command")->IsEnabled(), c.mCommands);
    EXPECT_TRUE(Entry(entries, "Delete")->mSeparatorAbove);
    EXPECT_EQ(Entry(entries, "Delete/All Envelopes in Song")->IsEnabled(), c.mEnvelopes);
    EXPECT_EQ(Entry(entries, "Delete/All Pattern Commands in Song")->IsEnabled(), c.mCommands);
    // Either kind of automation is enough: for commands alone this entry is enabled while "All
    // Envelopes in Song" is not.
    EXPECT_EQ(Entry(entries, "Delete/All Automation in Song")->IsEnabled(),
              c.mCommands || c.mEnvelopes);
    EXPECT_TRUE(Entry(entries, "Delete/All Automation in Song")->mSeparatorAbove);
    EXPECT_TRUE(Entry(entries, "Delete/All Pattern Commands in Current Pattern")->mSeparatorAbove);
    // Nothing of it lies in the current pattern.
    EXPECT_FALSE(Entry(entries, "Delete/All Envelopes in Current Pattern")->IsEnabled());
    EXPECT_FALSE(Entry(entries, "Delete/All Pattern Commands in Current Pattern")->IsEnabled());
  }
}

TEST_F(AutomationStateViewTest, AHiddenIndicatorUpdatesWhenShownAgain) {
  mpIndicator->SetVisible(false);
  SetFlags(true, false);
  // A change while hidden is only marked as pending, so the icon still shows the state from before
  // SetFlags.
  EXPECT_TRUE(mpIndicator->IsUpdatePending());
  EXPECT_EQ(mpIndicator->Icon(), TIndicator::kNoIcon);
  // Showing the indicator carries out the pending update itself, with no drawing needed.
  mpIndicator->SetVisible(true);
  EXPECT_FALSE(mpIndicator->IsUpdatePending());
  EXPECT_EQ(mpIndicator->Icon(), TIndicator::kPatternIconDim);
}

TEST_F(AutomationStateViewTest, WithoutAnIconASquareAndAFrameAreDrawn) {
  SetFlags(false, false);
  TMemorySurface* shown = Draw();
  ASSERT_NE(shown, nullptr);
  const TRect rect = mpIndicator->AbsoluteRect();
  // Top left corner of a 12 pixel square centred in the indicator: in one 20 wide it starts (20 -
  // 12) / 2 = 4 pixels in.
  const TPoint corner{rect.mX + (rect.mWidth - 12) / 2, rect.mY + (rect.mHeight - 12) / 2};
  const TColor body = MainThemeColor(TSkinColors::kBodyBack);
  // The first point lies inside the square, at three quarters of the body colour; the second, near
  // the top edge, lies on the darker frame at half of it.
  EXPECT_EQ(shown->Pixel(TPoint{corner.mX + 5, corner.mY + 5}), ScaleColor(body, 0.75f));
  EXPECT_EQ(shown->Pixel(TPoint{corner.mX + 6, corner.mY + 1}), ScaleColor(body, 0.5f));
}

// An envelope in pattern 3 of a sequence that plays patterns 1 and 3.
TEST_F(AutomationStateViewTest, TheIconIsBrightOnThePatternThatHoldsTheAutomation) {
  TPatternPool& pool = *mpSong->PatternPool();
  TPatternSequence& sequence = *mpSong->PatternSequence();
  // Patterns count from 0, so pattern 3 needs a pool of four.
  pool.SetNumberOfPatterns(4);
  sequence.SetSongLength(2);
  // Position and pattern differ: position 0 plays pattern 1 and position 1 plays pattern 3.
  sequence.SetPatternAt(0, 1, false);
  sequence.SetPatternAt(1, 3, false);
  TEnvelopePointList points;
  points.Append(TEnvelopePoint{0, 0.5f});
  pool.PatternTrack(3, 0)->Automation().CreateEnvelope(0, mpParameter->ParameterIndex(), 0, 0.0f,
                                                       1, points);
  sequence.SetCurrentPosition(1);
  // SetFlags is not used here; creating the envelope sets the parameter's flag.
  ASSERT_TRUE(mpParameter->HasAutomationEnvelope());
  EXPECT_EQ(mpIndicator->Icon(), TIndicator::kEnvelopeIcon);
  // Position 0 plays pattern 1, which has no envelope, so the same automation now shows dim.
  sequence.SetCurrentPosition(0);
  EXPECT_EQ(mpIndicator->Icon(), TIndicator::kEnvelopeIconDim);
  // On pattern 3 the pattern's own deletion is offered; "All Automation
  // in Song" is one step of its own name.
  sequence.SetCurrentPosition(1);
  const TMenuEntry::TEntries entries = mpIndicator->ContextMenuEntries();
  EXPECT_TRUE(Entry(entries, "Delete/All Envelopes in Current Pattern")->IsEnabled());
  Settle();
  Gesture([&] {
    // Entry hands out const entries and Invoke is not const, hence the cast.
    const_cast<TMenuEntry*>(Entry(entries, "Delete/All Automation in Song"))->Invoke();
  });
  EXPECT_FALSE(mpParameter->HasAutomationEnvelope());
  EXPECT_EQ(mpIndicator->Icon(), TIndicator::kNoIcon);
  EXPECT_EQ(StepCount(), 1);
  // The step's name joins the sub-menu's caption, "Delete", with that of the entry.
  EXPECT_EQ(LastStepName(), "Delete All Automation in Song");
}

// Commands of the parameter on line 2 of pattern 1 and line 4 of pattern 3.
TEST_F(AutomationStateViewTest, AClickVisitsTheNextCommandAndWithShiftThePrevious) {
  TPatternPool& pool = *mpSong->PatternPool();
  TPatternSequence& sequence = *mpSong->PatternSequence();
  pool.SetNumberOfPatterns(4);
  sequence.SetSongLength(2);
  sequence.SetPatternAt(0, 1, false);
  sequence.SetPatternAt(1, 3, false);
  mpSong->SetNumberOfVisibleEffectColumns(0, 1);
  const TPatternLineCharPair command = pool.CommandOfParameter(mpParameter);
  // An empty command would make the lines written below hold no automation at all, and the clicks
  // would have nothing to visit.
  ASSERT_NE(command, kEmptyCommand);
  for (const auto [pattern, line] : {std::pair{1, 2}, std::pair{3, 4}}) {
    // Edits a copy of the line and writes it back with SetLine, as the clearing further down does
    // too.
    TPatternLine text(pool.PatternTrack(pattern, 0)->Line(line));
    text.SetEffectNumber(0, TPatternLineEffectNumber(command));
    text.SetEffectAmount(0, TPatternLineEffectValue(0x40));
    pool.PatternTrack(pattern, 0)->SetLine(line, text, true);
  }
  sequence.SetCurrentPosition(0);
  ASSERT_TRUE(mpParameter->IsAutomated());
  EXPECT_EQ(mpIndicator->Icon(), TIndicator::kPatternIcon);
  const TRect rect = mpIndicator->AbsoluteRect();
  const TPoint centre{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
  const auto click = [&](bool shift) {
    Gesture([&] {
      mRig.Mouse(kMouseLeftDown, mpWindow.Get(), false, centre);
      if (shift) {
        // The release goes straight to the indicator so that it can carry the Shift flag. As it
        // bypasses the window, the capture left from the press has to be let go by hand.
        mpIndicator->OnMouseUp(centre.mX, centre.mY, kMouseFlagShift);
        ReleaseMouseCapture(centre.mX, centre.mY, 0);
      } else {
        mRig.Mouse(kMouseLeftUp, mpWindow.Get(), false, centre);
      }
    });
  };
  click(false);
  EXPECT_EQ(sequence.CurrentPosition(), 0);
  EXPECT_EQ(pool.EditLine(), 2);
  click(false);
  EXPECT_EQ(sequence.CurrentPosition(), 1);
  EXPECT_EQ(pool.EditLine(), 4);
  click(true);
  EXPECT_EQ(sequence.CurrentPosition(), 0);
  EXPECT_EQ(pool.EditLine(), 2);
  // Cleared from the current pattern, the command left elsewhere dims it.
  ASSERT_EQ(mpIndicator->Icon(), TIndicator::kPatternIcon);
  TPatternLine cleared(pool.PatternTrack(1, 0)->Line(2));
  cleared.SetEffectNumber(0, TPatternLineEffectNumber(kEmptyCommand));
  pool.PatternTrack(1, 0)->SetLine(2, cleared, true);
  Draw();
  EXPECT_TRUE(mpParameter->IsAutomated());
  EXPECT_EQ(mpIndicator->Icon(), TIndicator::kPatternIconDim);
}

// The right button opens the "DSP Device Automation" menu beside a track
// chain's parameter; outside one it opens nothing.
TEST_F(AutomationStateViewTest, ARightClickOpensTheMenuOnlyInATrackChain) {
  TPtr<TFilterDeviceParameter> loose(
      new TFilterDeviceParameter(TString(u"Cutoff"), TRange<float>{0.0f, 1.0f}, 0.0f, 3, 0, 1));
  // Linked to a macro, so this indicator has an icon to show and still must not open a menu.
  loose->SetIsLinked(true);
  TPtr<TIndicator> outside(new TIndicator(loose.Get()));
  // At x 860, apart from the fixture's indicator at x 900, so each right click has its own target.
  outside->SetPosition(900 - 40, 2);
  mpFrame->AddChild(outside);
  // An open menu is a child window of the main one, so looking through the children shows both
  // whether one opened and how many.
  const auto menus = [&] {
    std::vector<TContextMenu*> found;
    for (const TPtr<TWindow>& child : mpWindow->ChildWindows()) {
      if (auto* menu = dynamic_cast<TContextMenu*>(child.Get())) found.push_back(menu);
    }
    return found;
  };
  struct TCase {
    TIndicator* mpIndicator;
    bool mMenu;
  };
  sExtendedMenus.clear();
  SetMenuEntriesExtender(&NoteExtendedMenu);
  // The indicator outside the chain comes first, while no menu is open, so its expected count of 0
  // is not upset by the other's menu.
  for (const TCase c : {TCase{outside.Get(), false}, TCase{mpIndicator.Get(), true}}) {
    SCOPED_TRACE(c.mMenu);
    const TRect rect = c.mpIndicator->AbsoluteRect();
    const TPoint centre{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
    mRig.Mouse(kMouseRightDown, mpWindow.Get(), false, centre);
    mRig.Mouse(kMouseRightUp, mpWindow.Get(), false, centre);
    const std::vector<TContextMenu*> open = menus();
    ASSERT_EQ(open.size(), c.mMenu ? 1u : 0u);
    if (!c.mMenu) continue;
    EXPECT_EQ(open[0]->View(), c.mpIndicator);
    std::vector<std::string> captions;
    for (const TPtr<TMenuEntry>& entry : open[0]->RootLevel()->Content()->Entries()) {
      captions.push_back(Utf8(entry->mCaption));
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"Open Envelope Editor", "Go to Next Pattern Command",
                                                  "Go to Previous Pattern Command", "Delete"}));
    // Closes the menu so that it does not stay open past its case.
    open[0]->Destroy();
  }
  // The extender is set globally and would otherwise still be called for menus opened by later
  // tests.
  SetMenuEntriesExtender(nullptr);
  // The tools' entries are asked for under the menu's title.
  EXPECT_EQ(sExtendedMenus, std::vector<std::string>{"DSP Device Automation"});
  mpFrame->RemoveChild(outside.Get());
}

TEST_F(AutomationStateViewTest, TheCreatorMakesIndicators) {
  TIndicator::RegisterCreator();
  // The fixture's own indicator may already be counted, so only the difference from this number is
  // checked.
  const int live = TIndicator::LiveCount();
  TPtr<TView> made = NewAutomationStateView(mpParameter);
  ASSERT_NE(dynamic_cast<TIndicator*>(made.Get()), nullptr);
  EXPECT_EQ(TIndicator::LiveCount(), live + 1);
  // Drops the last reference, which has to destroy the indicator and bring the count back.
  made = nullptr;
  EXPECT_EQ(TIndicator::LiveCount(), live);
}

}  // namespace velmora
