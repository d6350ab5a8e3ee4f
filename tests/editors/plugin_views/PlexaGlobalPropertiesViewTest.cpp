#include "editors/plugin_views/PlexaGlobalPropertiesView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "PlexaViewsTestSupport.h"
#include "editors/envelopes_presets/AudioMeterView.h"
#include "editors/envelopes_presets/MeterTestSupport.h"
#include "editors/envelopes_presets/NoteScalePopUpMenu.h"
#include "editors/instrument/macros/InstrumentMacroKnobView.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BitmapView.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/TextField.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "foundation/files/Directory.h"
#include "foundation/product/Product.h"
#include "foundation/system/Log.h"
#include "foundation/system/SystemServices.h"
#include "gui/views/ContextMenu.h"
#include "model/devices/presets/PresetLibraries.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/instrument/InstrumentMacroParameter.h"
#include "model/song/SequencerTrack.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

std::string BoxText(const TString& text) { return VelmoraTest::Utf8(text); }

// What reached the desktop's opener: "open <address>" and
// "reveal <folder>|<file>".
std::vector<std::string> gDesktopCalls;
bool RecordOpen(const TString& url) {
  gDesktopCalls.push_back("open " + BoxText(url));
  return true;
}
void RecordReveal(const TDirectory& folder, const TString& fileName) {
  gDesktopCalls.push_back("reveal " + BoxText(folder.Path()) + "|" + BoxText(fileName));
}

class PlexaGlobalPropertiesViewTest : public PlexaViewsTest {
 protected:
  PlexaGlobalPropertiesViewTest() { MakeFrame(); }
  TPlexaGlobalPropertiesView& Bar() const { return mpFrame->GlobalProperties(); }
  // Types into the box's text field as a user does after a double click.
  template <typename T>
  void Type(TValueBox<T>& box, const char16_t* text) {
    const TRect rect = box.Dragger().AbsoluteRect();
    const TPoint at{rect.mX + 4, rect.mY + 4};
    ViewTest::TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, at);
    ViewTest::TViewRig::Mouse(kMouseLeftDown, mpWindow.Get(), false, at);
    ViewTest::TViewRig::Mouse(kMouseLeftUp, mpWindow.Get(), false, at);
    ViewTest::TViewRig::Mouse(kMouseLeftDoubleClick, mpWindow.Get(), false, at);
    ASSERT_TRUE(box.Dragger().IsEditingText());
    box.Dragger().TextField()->SetText(TString(text));
    box.Dragger().TextField()->EndEditing();
    // The next click's release ends the gesture the double click opened.
    ClickCentre(mpFrame->PhraseArea());
  }
};

// The logo row shows the skin's badge as drawn and the product's name in
// the strong body font, each with the product's tooltip.
TEST_F(PlexaGlobalPropertiesViewTest, TheLogosShowTheBadgeAndTheNameInTheStrongBodyFont) {
  ASSERT_NE(Bar().LogoBadge(), nullptr);
  ASSERT_NE(Bar().LogoName(), nullptr);
  TMemorySurface* surface = Draw();
  const auto count = [&](const TView& view, const TColor& color) {
    const TRect rect = view.AbsoluteRect();
    int pixels = 0;
    for (int y = rect.mY; y < rect.mY + rect.mHeight; ++y) {
      for (int x = rect.mX; x < rect.mX + rect.mWidth; ++x) pixels += surface->Pixel(TPoint{x, y}) == color;
    }
    return pixels;
  };
  EXPECT_GT(count(*Bar().LogoBadge(), TColor(255, 255, 255)), 40);
  EXPECT_GT(count(*Bar().LogoName(), MainThemeColor(TSkinColors::kStrongBodyFont)), 40);
  for (const TView* logo : {static_cast<const TView*>(Bar().LogoBadge()),
                            static_cast<const TView*>(Bar().LogoName())}) {
    EXPECT_EQ(BoxText(logo->ToolTipText()), "Velmora Plexa, the sample instrument.");
    // Inside the bar's row, left of the toggles.
    EXPECT_LT(logo->AbsoluteRect().mX + logo->Width(), Bar().MacrosToggle().AbsoluteRect().mX);
  }
  Screenshot("bar-logos");
}

// The glide box follows mono: "Off" and disabled without it, the stored
// glide in hexadecimal with it.
TEST_F(PlexaGlobalPropertiesViewTest, TheGlideBoxShowsOffWithoutMonoAndTheHexGlideWithIt) {
  struct TCase {
    bool mMono;
    int mGlide;
    const char* mText;
    bool mEnabled;
  };
  const TCase cases[] = {
      {false, 16, "Off", false}, {true, 16, "G10", true}, {true, 255, "GFF", true},
      {true, 0, "Off", true},    {false, 255, "Off", false},
  };
  for (const TCase& c : cases) {
    Properties().Monophonic() = c.mMono;
    Properties().MonophonicGlide() = c.mGlide;
    Draw();
    EXPECT_EQ(BoxText(Bar().GlideBox().Text()), c.mText) << c.mMono << " " << c.mGlide;
    EXPECT_EQ(Bar().GlideBox().IsEnabled(), c.mEnabled) << c.mMono << " " << c.mGlide;
  }
}

// A click on "Mono" is one undo step and opens the glide box; undo closes
// it again.
TEST_F(PlexaGlobalPropertiesViewTest, AClickOnMonoIsOneStepAndEnablesTheGlide) {
  Properties().MonophonicGlide() = 16;
  mpSong->ClearUndoHistory();
  Draw();
  ClickCentre(Bar().MonoToggle());
  EXPECT_TRUE(Properties().Monophonic().Value());
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(BoxText(Bar().GlideBox().Text()), "G10");
  EXPECT_TRUE(Bar().GlideBox().IsEnabled());
  mpSong->Undo();
  Draw();
  EXPECT_FALSE(Properties().Monophonic().Value());
  EXPECT_EQ(BoxText(Bar().GlideBox().Text()), "Off");
  EXPECT_FALSE(Bar().GlideBox().IsEnabled());
}

// Typed text: each accepted edit one step, clamped to the bar's ranges;
// text that does not parse leaves the value and the history alone.
TEST_F(PlexaGlobalPropertiesViewTest, TypedValuesAreClampedStepsAndNonsenseChangesNothing) {
  Properties().Monophonic() = true;
  Properties().MonophonicGlide() = 64;
  mpSong->ClearUndoHistory();
  Draw();
  Type(Bar().GlideBox(), u"Off");
  EXPECT_EQ(Properties().MonophonicGlide().Value(), 0);
  EXPECT_EQ(Steps(), 1);

  Type(Bar().VolumeBox(), u"+12");
  EXPECT_FLOAT_EQ(Properties().Volume().Value(), std::pow(10.0f, 6.0f / 20.0f));
  EXPECT_EQ(BoxText(Bar().VolumeBox().Text()), "6.0 dB");
  EXPECT_EQ(Steps(), 2);

  Type(Bar().TransposeBox(), u"-7");
  EXPECT_EQ(Properties().Transpose().Value(), -7);
  EXPECT_EQ(BoxText(Bar().TransposeBox().Text()), "-7 st");
  Type(Bar().TransposeBox(), u"500");
  EXPECT_EQ(Properties().Transpose().Value(), 120);
  EXPECT_EQ(Steps(), 4);

  Type(Bar().TransposeBox(), u"abc");
  EXPECT_EQ(Properties().Transpose().Value(), 120);
  EXPECT_EQ(Steps(), 4);
}

TEST_F(PlexaGlobalPropertiesViewTest, TheTransposeBoxStepsBySemitonesAndOctaves) {
  EXPECT_EQ(Bar().TransposeBox().Range().mMin, -120);
  EXPECT_EQ(Bar().TransposeBox().Range().mMax, 120);
  EXPECT_EQ(Bar().TransposeBox().Converter()->LargeStep(), 12);
  Bar().TransposeBox().StepUpLarge();
  EXPECT_EQ(Properties().Transpose().Value(), 12);
  EXPECT_EQ(BoxText(Bar().TransposeBox().Text()), "12 st");
}

// The popups: the quantize names with a line after "None", the key only
// while a scale is chosen.
TEST_F(PlexaGlobalPropertiesViewTest, TheQuantizeAndKeyPopupsFollowTheInstrument) {
  TPopUpMenu& quantize = Bar().QuantizePopup();
  ASSERT_EQ(quantize.Names().Count(), 4);
  EXPECT_EQ(BoxText(quantize.Names()[0]), "None");
  EXPECT_EQ(BoxText(quantize.Names()[3]), "Bar");
  EXPECT_TRUE(quantize.HasSeparatorAfterFirst());
  quantize.SelectIndex(2);
  EXPECT_EQ(Properties().Quantize().Value(), 2);

  EXPECT_FALSE(Bar().KeyPopup().IsEnabled());
  Properties().Scale().SetValue(1);
  Draw();
  EXPECT_TRUE(Bar().KeyPopup().IsEnabled());
  Properties().Scale().SetValue(0);
  Draw();
  EXPECT_FALSE(Bar().KeyPopup().IsEnabled());
  // The twelve keys, named as the instrument stores its scale's key.
  const std::vector<std::string> keys{"C",  "C#", "D",  "D#", "E",  "F",
                                      "F#", "G",  "G#", "A",  "A#", "B"};
  ASSERT_EQ(Bar().KeyPopup().Names().Count(), 12);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(BoxText(Bar().KeyPopup().Names()[i]), keys[i]);
    Properties().ScaleKey().SetValue(i);
    EXPECT_EQ(BoxText(Properties().ScaleKey().ToString()), keys[i]);
  }
}

// A user's choice in each popup, opened by a click and taken by the arrow
// keys and Return in its list, is one undo step; the quantize names in
// order, with a line after "None".
TEST_F(PlexaGlobalPropertiesViewTest, APopupChoiceIsOneStepOnTheInstrument) {
  TPopUpMenu& quantize = Bar().QuantizePopup();
  const char* names[] = {"None", "Line", "Beat", "Bar"};
  ASSERT_EQ(quantize.Names().Count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(BoxText(quantize.Names()[i]), names[i]);
  EXPECT_TRUE(quantize.HasSeparatorAfterFirst());
  const auto choose = [&](TPopUpMenu& popup, int downs) {
    ClickCentre(popup);
    ASSERT_TRUE(popup.IsPopupOpen());
    for (int i = 0; i <= downs; ++i) {
      const TPtr<TWindow> window(popup.PopupWindow());
      const int32_t code = i < downs ? kKeyCodeDown : kKeyCodeReturn;
      ViewTest::TViewRig::Send(new TKeyboardEvent(TKeyboardKey(code, kKeyModifierNone), 0, false, window.Get()));
      if (window->HasHandle()) {
        ViewTest::TViewRig::Send(new TKeyboardEvent(TKeyboardKey(code, kKeyModifierNone), 1, false, window.Get()));
      }
    }
    EXPECT_FALSE(popup.IsPopupOpen());
    Draw();
  };
  mpSong->ClearUndoHistory();
  choose(quantize, 3);
  EXPECT_EQ(Properties().Quantize().Value(), 3);
  EXPECT_EQ(Steps(), 1);

  Properties().Scale().SetValue(1);
  Draw();
  mpSong->ClearUndoHistory();
  choose(Bar().KeyPopup(), 2);
  EXPECT_EQ(Properties().ScaleKey().Value(), 2);
  EXPECT_EQ(Steps(), 1);
  mpSong->Undo();
  EXPECT_EQ(Properties().ScaleKey().Value(), 0);
}

// The scale popup in its place: a menu choice is one step on the
// instrument's scale and opens the key popup.
TEST_F(PlexaGlobalPropertiesViewTest, TheScalePopupChoosesTheInstrumentsScaleInOneStep) {
  TNoteScalePopUpMenu& scale = Bar().ScalePopup();
  EXPECT_EQ(scale.Size(), (TSurfaceSize{98, 18}));
  EXPECT_EQ(BoxText(scale.ToolTipText()),
            "When enabled, the instrument will be forced to use a specific transpose scale.");
  EXPECT_EQ(BoxText(scale.ShownText()), "No scale");
  mpSong->ClearUndoHistory();
  ClickCentre(scale.PopUp());
  const std::vector<TContextMenu*> menus = MeterTest::OpenMenusOf(*mpWindow);
  ASSERT_EQ(menus.size(), 1u);
  TContextMenuMainFrameView* level = menus[0]->RootLevel();
  // "7-tone Scales" holds "Harmonic Minor" second.
  level->OpenSubMenu(5);
  ASSERT_NE(level->SubMenu(), nullptr);
  level->SubMenu()->Choose(1);
  EXPECT_EQ(Properties().Scale().Value(), 13);
  EXPECT_EQ(Steps(), 1);
  Draw();
  EXPECT_EQ(BoxText(scale.ShownText()), "Harm. Minor");
  EXPECT_TRUE(Bar().KeyPopup().IsEnabled());
  mpSong->Undo();
  Draw();
  EXPECT_EQ(BoxText(scale.ShownText()), "No scale");
  EXPECT_FALSE(Bar().KeyPopup().IsEnabled());
}

// The macros toggle shows the panel, grows the bar and keeps no undo step.
TEST_F(PlexaGlobalPropertiesViewTest, TheMacrosToggleShowsThePanelWithoutAnUndoStep) {
  const int height = Bar().PreferredHeight();
  EXPECT_FALSE(Bar().MacroPanel().IsVisible());
  ClickCentre(Bar().MacrosToggle());
  EXPECT_TRUE(Properties().MacrosVisible().Value());
  EXPECT_EQ(Steps(), 0);
  EXPECT_TRUE(Bar().MacroPanel().IsVisible());
  EXPECT_GT(Bar().PreferredHeight(), height);
  EXPECT_EQ(Bar().Height(), Bar().PreferredHeight());
  // A loaded instrument's value is followed without rebinding.
  Properties().MacrosVisible() = false;
  Draw();
  EXPECT_FALSE(Bar().MacroPanel().IsVisible());
  EXPECT_EQ(Bar().PreferredHeight(), height);
}

// The macros toggle is highlighted exactly while a macro is mapped.
TEST_F(PlexaGlobalPropertiesViewTest, TheMacrosToggleIsHighlightedWhileAMacroIsMapped) {
  const auto toggle = [&] {
    TMemorySurface* surface = Draw();
    const TRect rect = Bar().MacrosToggle().AbsoluteRect();
    std::vector<TColor> pixels;
    for (int y = rect.mY; y < rect.mY + rect.mHeight; ++y) {
      for (int x = rect.mX; x < rect.mX + rect.mWidth; ++x) {
        pixels.push_back(surface->Pixel(TPoint{x, y}));
      }
    }
    return pixels;
  };
  const std::vector<TColor> plain = toggle();
  TInstrumentMacroParameter& macro = *Properties().Macro(5);
  macro.AppendMappingNode(new TInstrumentParameterMapping());
  EXPECT_NE(toggle(), plain);
  macro.Mappings().RemoveAt(0);
  EXPECT_EQ(toggle(), plain);
}

// The macro panel holds the eight macros' knobs; without the editor they
// are compact, with no mapping button.
TEST_F(PlexaGlobalPropertiesViewTest, TheMacroPanelHoldsEightKnobsCompactWithoutTheEditor) {
  Properties().MacrosVisible() = true;
  Properties().Macro(2)->AppendMappingNode(new TInstrumentParameterMapping());
  Draw();
  for (int index = 0; index < TInstrumentGlobalProperties::kMacroCount; ++index) {
    SCOPED_TRACE(index);
    TInstrumentMacroKnobView& knob = Bar().MacroKnob(index);
    EXPECT_EQ(knob.Macro(), Properties().Macro(index));
    EXPECT_TRUE(knob.IsVisible());
    EXPECT_EQ(knob.ValueControl().IsEnabled(), index == 2);
    EXPECT_FALSE(knob.IsCompact());
    EXPECT_GT(knob.Width(), 0);
  }
  Screenshot("bar-macros");
  mHost.mEditorIsVisible = false;
  Draw();
  EXPECT_TRUE(Bar().MacroKnob(0).IsCompact());
  EXPECT_FALSE(Bar().MacroKnob(0).MappingButton().IsVisible());
}

// The editor toggle asks the plug-in's window; a host that cannot resize
// disables it and says so.
TEST_F(PlexaGlobalPropertiesViewTest, TheEditorToggleAsksTheWindowAndCanBeDisabled) {
  ClickCentre(Bar().EditorToggle());
  EXPECT_EQ(mHost.mRequests, (std::vector<std::string>{"compact"}));
  EXPECT_FALSE(mHost.mEditorIsVisible.Value());
  mHost.mEditorIsVisible = true;
  Draw();
  mpFrame->DisableEditorToggle();
  EXPECT_FALSE(Bar().EditorToggle().IsEnabled());
  EXPECT_EQ(BoxText(Bar().EditorToggle().ToolTipText()),
            "Toggle visibility of the instrument editor.\nDISABLED. Plugin host does not support "
            "window resizing.");
}

// The master meter shows the master track's levels and the master mixer's
// clip flag in the song views' meter mode; an idle frame draws nothing; a
// click clears the flag and the mixer's peaks and latches the track's.
TEST_F(PlexaGlobalPropertiesViewTest, TheMasterMeterShowsTheMasterLevelsAndAClickResetsThem) {
  TAudioMeterView& meter = Bar().MasterMeter();
  TSequencerTrack* master = mpSong->MasterTrack();
  TMasterTrackMixerDevice* mixer = mpSong->MasterMixer();
  ASSERT_NE(master, nullptr);
  ASSERT_NE(mixer, nullptr);
  EXPECT_GE(master->MeterUseCount(), 1);
  EXPECT_EQ(meter.Width(), 16);
  EXPECT_EQ(meter.ClipIndicator()->IsVisible(), false);
  TVelmoraSongViewsPrefs& prefs = *TVelmoraSongViewsPrefs::Instance();
  EXPECT_EQ(meter.MeterMode(), TAudioTypes::kMeter48Db);
  prefs.mMasterMeterMode.SetValue(TAudioTypes::kMeter24Db);
  EXPECT_EQ(meter.MeterMode(), TAudioTypes::kMeter24Db);
  prefs.mMasterMeterMode.SetValue(TAudioTypes::kMeter48Db);

  // The track's own flag is not the clip state; the mixer's is.
  master->WriteMeterLevels({16384.0f, 4096.0f, 20000.0f, 8192.0f, 1});
  TAudioMeterView::TReport report = meter.ReadReport();
  EXPECT_EQ(report.mLeft, 16384.0f);
  EXPECT_EQ(report.mRight, 4096.0f);
  EXPECT_EQ(report.mLeftPeak, 20000.0f);
  EXPECT_EQ(report.mRightPeak, 8192.0f);
  EXPECT_FALSE(report.mClipped);
  mixer->TrackPeaks(40000.0f, 100.0f, 44100, 256);
  EXPECT_TRUE(meter.ReadReport().mClipped);

  // Sampled: the louder left bar is lit higher up than the right one.
  TMemorySurface* surface = Draw();
  ASSERT_NE(surface, nullptr);
  const TAudioMeterView::TGeometry g = meter.Geometry();
  const TPoint origin = meter.AbsoluteOrigin();
  const int leftTop = g.mLeftBar.mY + g.mLeftBar.mHeight -
                      TAudioMeterView::LevelToPixels(16384.0f, TAudioTypes::kMeter48Db, g.mLength);
  const int rightTop = g.mRightBar.mY + g.mRightBar.mHeight -
                       TAudioMeterView::LevelToPixels(4096.0f, TAudioTypes::kMeter48Db, g.mLength);
  ASSERT_LT(leftTop + 4, rightTop);
  const auto pixel = [&](const TRect& bar, int y) {
    return surface->UnpackColor(surface->PackedPixel(TPoint{origin.mX + bar.mX + bar.mWidth / 2, origin.mY + y}));
  };
  const int between = (leftTop + rightTop) / 2;
  EXPECT_NE(pixel(g.mLeftBar, between), pixel(g.mRightBar, between));
  EXPECT_EQ(pixel(g.mLeftBar, rightTop + 2).mRed, pixel(g.mRightBar, rightTop + 2).mRed);
  Screenshot("bar-master-meter");

  // Idle with unchanged levels: nothing to draw; a new level is seen.
  Draw();
  for (int frame = 0; frame < 10; ++frame) mpWindowFrame->RefreshRecursive();
  EXPECT_TRUE(mpWindowFrame->DirtyRects().IsEmpty());
  master->WriteMeterLevels({8192.0f, 4096.0f, 20000.0f, 8192.0f, 0});
  mpWindowFrame->RefreshRecursive();
  EXPECT_FALSE(mpWindowFrame->DirtyRects().IsEmpty());
  Draw();

  mpSong->ClearUndoHistory();
  ClickCentre(meter);
  EXPECT_FALSE(mixer->IsClipping());
  EXPECT_EQ(mixer->ClipHoldFrames(), 0);
  EXPECT_EQ(mixer->LeftPeak(), 0.0f);
  EXPECT_EQ(mixer->RightPeak(), 0.0f);
  const TSequencerTrack::TMeterLevels latched = master->MeterLevels();
  EXPECT_EQ(latched.mHoldLeft, 8192.0f);
  EXPECT_EQ(latched.mHoldRight, 4096.0f);
  EXPECT_FALSE(meter.ReadReport().mClipped);
  EXPECT_EQ(Steps(), 0);
}

// A song loaded into the same document brings a new master track: the
// meter reads it, and the old one is no longer counted as read.
TEST_F(PlexaGlobalPropertiesViewTest, TheMasterMeterFollowsAReplacedMasterTrack) {
  TAudioMeterView& meter = Bar().MasterMeter();
  const TPtr<TSequencerTrack> old(mpSong->MasterTrack());
  ASSERT_TRUE(old);
  const int oldUses = old->MeterUseCount();
  ASSERT_GE(oldUses, 1);
  TMemoryStream bytes;
  mpSong->SaveToMemory(bytes, true);
  mpSong->LoadFromMemory(bytes);
  TSequencerTrack* master = mpSong->MasterTrack();
  ASSERT_NE(master, nullptr);
  ASSERT_NE(master, old.Get());
  EXPECT_EQ(old->MeterUseCount(), oldUses - 1);
  EXPECT_GE(master->MeterUseCount(), 1);

  old->WriteMeterLevels({1000.0f, 1000.0f, 1000.0f, 1000.0f, 0});
  master->WriteMeterLevels({16384.0f, 4096.0f, 20000.0f, 8192.0f, 0});
  const TAudioMeterView::TReport report = meter.ReadReport();
  EXPECT_EQ(report.mLeft, 16384.0f);
  EXPECT_EQ(report.mRight, 4096.0f);
  EXPECT_EQ(report.mLeftPeak, 20000.0f);
  EXPECT_EQ(report.mRightPeak, 8192.0f);
  // The new master's mixer gives the clip state.
  mpSong->MasterMixer()->TrackPeaks(40000.0f, 100.0f, 44100, 256);
  EXPECT_TRUE(meter.ReadReport().mClipped);
  Draw();
}

// The help menu's eight entries with their group lines; the update switch
// ticked as it is when the menu is built, toggled by its entry; the forced
// check runs with automatic checks off; the preferences button asks the
// plug-in.
TEST_F(PlexaGlobalPropertiesViewTest, TheHelpMenuListsItsEntriesAndTogglesTheUpdateCheck) {
  const std::vector<std::string> captions = {
      "Show Quickstart.pdf...",       "Visit Tutorials Wiki...",     "Visit the Community Forum...",
      "Show User Library Folder...",  "Show Preferences Folder...",  "Show Log File...",
      "Automatically Check for Updates", "Check for Updates..."};
  for (const bool automatic : {true, false}) {
    SCOPED_TRACE(automatic);
    mHost.mAutomaticChecks = automatic;
    const TMenuEntry::TEntries entries = Bar().HelpMenuEntries();
    ASSERT_EQ(entries.Count(), 8);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(BoxText(entries[i]->mCaption), captions[i]);
      EXPECT_EQ(entries[i]->mSeparatorAbove, i == 1 || i == 3 || i == 6) << i;
      EXPECT_EQ(entries[i]->IsChecked(), i == 6 && automatic) << i;
    }
    entries[6]->Invoke();
    EXPECT_EQ(mHost.mAutomaticChecks.Value(), !automatic);
    EXPECT_EQ(Bar().HelpMenuEntries()[6]->IsChecked(), !automatic);
  }
  mHost.mAutomaticChecks = false;
  Bar().HelpMenuEntries()[7]->Invoke();
  ClickCentre(Bar().PreferencesButton());
  EXPECT_EQ(mHost.mRequests,
            (std::vector<std::string>{"check with automatic checks off", "preferences"}));
  EXPECT_EQ(BoxText(Bar().HelpButton().ToolTipText()), "Show the help menu.");
  EXPECT_EQ(BoxText(Bar().PreferencesButton().ToolTipText()), "Open preferences.");
}

// The manual beside the module, one folder up, or the web copy; the web
// pages; the folders revealed, the log file selected in its folder.
TEST_F(PlexaGlobalPropertiesViewTest, TheHelpEntriesOpenTheManualPagesAndFolders) {
  gDesktopCalls.clear();
  SetDesktopOpenHooks({&RecordOpen, &RecordReveal});
  const TDirectory module = TDirectory::ModuleDirectory();
  TDirectory parent = module;
  parent.ToParent();
  const std::string besideModule = BoxText(module.Path()) + "Plexa Quickstart.pdf";
  const std::string oneUp = BoxText(parent.Path()) + "Plexa Quickstart.pdf";
  struct TCase {
    bool mBeside;
    bool mUp;
    std::string mOpened;
  };
  const TCase cases[] = {{true, true, besideModule},
                         {false, true, oneUp},
                         {false, false, BoxText(ProductHomeURL()) + "/quickstart.pdf"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mOpened);
    std::remove(besideModule.c_str());
    std::remove(oneUp.c_str());
    if (c.mBeside) VelmoraTest::WriteFileText(besideModule, "pdf");
    if (c.mUp) VelmoraTest::WriteFileText(oneUp, "pdf");
    gDesktopCalls.clear();
    Bar().HelpMenuEntries()[0]->Invoke();
    EXPECT_EQ(gDesktopCalls, std::vector<std::string>{"open " + c.mOpened});
  }
  std::remove(besideModule.c_str());
  std::remove(oneUp.c_str());

  gDesktopCalls.clear();
  const TMenuEntry::TEntries entries = Bar().HelpMenuEntries();
  for (int i = 1; i <= 5; ++i) entries[i]->Invoke();
  const std::string log = TLog::Instance() ? BoxText(TLog::Instance()->FileName()) : std::string();
  const size_t slash = log.rfind('/');
  ASSERT_NE(slash, std::string::npos) << log;
  EXPECT_EQ(gDesktopCalls,
            (std::vector<std::string>{"open " + BoxText(ProductTutorialsURL()),
                                      "open " + BoxText(ProductCommunityURL()),
                                      "reveal " + BoxText(UserPresetLibraryPath().Path()) + "|",
                                      "reveal " + BoxText(TDirectory::UserPreferences().Path()) + "|",
                                      "reveal " + log.substr(0, slash + 1) + "|" + log.substr(slash + 1)}));
  SetDesktopOpenHooks({});
}

// "Plexa Help" opens at the help button's lower-left corner, also after
// the macro panel made the bar taller.
TEST_F(PlexaGlobalPropertiesViewTest, TheHelpMenuOpensUnderTheHelpButton) {
  mRig.mpPlatform->mpMainWindow = mpWindow.Get();
  mpWindow->Show(false, false);
  for (const bool macros : {false, true}) {
    SCOPED_TRACE(macros);
    Properties().MacrosVisible() = macros;
    Draw();
    ClickCentre(Bar().HelpButton());
    const std::vector<TContextMenu*> menus = MeterTest::OpenMenusOf(*mpWindow);
    ASSERT_EQ(menus.size(), 1u);
    const TRect button = Bar().HelpButton().AbsoluteRect();
    const TPoint client = mpWindow->ClientPosition();
    // Context menus open one pixel past their point.
    EXPECT_EQ(menus[0]->ClientPosition(),
              (TPoint{client.mX + button.mX + 1, client.mY + button.mY + button.mHeight + 1}));
    EXPECT_EQ(menus[0]->RootLevel()->Content()->Entries().Count(), 8);
    if (macros) Screenshot("bar-help-menu");
    menus[0]->Destroy();
  }
  mRig.mpPlatform->mpMainWindow = nullptr;
}

}  // namespace

}  // namespace velmora
