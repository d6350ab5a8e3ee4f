#include "editors/plugin_views/PlexaEditorFrameView.h"
#include "editors/plugin_views/PlexaEmbeddedEnvelopeEditorView.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PlexaViewsTestSupport.h"
#include "devices/registry/VelmoraTrackDspsPrefs.h"
#include "devices/registry/meta/LfoDevice.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/device_editors/DeviceEditorTestSupport.h"
#include "editors/device_editors/DeviceEditorsModule.h"
#include "editors/device_editors/LfoDeviceEditors.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "editors/envelopes_presets/envelopes/EnvelopeDocumentSupport.h"
#include "editors/envelopes_presets/envelopes/EnvelopeEditorViews.h"
#include "editors/envelopes_presets/envelopes/EnvelopeGraphView.h"
#include "editors/instrument/InstrumentEditorPrefs.h"
#include "editors/instrument/modulation/ModulationDeviceViewsModule.h"
#include "editors/instrument/modulation/SampleEnvelopeModulationDeviceView.h"
#include "editors/plugin_views/PlexaPhraseGeneratorView.h"
#include "editors/instrument/SampleGeneratorView.h"
#include "editors/instrument/effects/SampleEffectsMixerView.h"
#include "editors/instrument/effects/SampleEffectsPane.h"
#include "editors/instrument/keyzones/SampleSplitMapContainerView.h"
#include "editors/instrument/keyzones/SampleSplitMapView.h"
#include "editors/instrument/modulation/SampleModulationMatrixView.h"
#include "editors/instrument/modulation/SampleModulationPane.h"
#include "editors/instrument/modulation/SampleModulationPreviewView.h"
#include "editors/instrument/modulation/SampleModulationView.h"
#include "editors/instrument/samples/SampleNavigatorListView.h"
#include "editors/instrument/samples/SampleNavigatorView.h"
#include "editors/plugin_views/PlexaGlobalPropertiesView.h"
#include "editors/plugin_views/PlexaStatusView.h"
#include "editors/phrase/InstrumentPhraseEditorView.h"
#include "editors/phrase/grid/InstrumentPhraseGridView.h"
#include "gui/views/FocusRootView.h"
#include "gui/platform/surface/ScopedUiScale.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/Button.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/NotificationWindow.h"
#include "gui/views/TextView.h"
#include "gui/views/ResizeSeparator.h"
#include "gui/widgets/SwitchButton.h"
#include "model/devices/SampleMixerDevice.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"
#include "support/AllocationCounter.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;

class PlexaEditorFrameViewTest : public PlexaViewsTest {
 protected:
  void ShowPhraseEditorViaTab() {
    ClickCentre(*mpFrame->TabField().ButtonAt(0));
    ASSERT_TRUE(Instrument().PhraseEditorVisible().Value());
  }
  // The tabs whose buttons are highlighted, by caption.
  std::vector<std::string> Highlighted() {
    Draw();
    std::vector<std::string> tabs;
    TSwitchButtonField<int>& field = mpFrame->TabField();
    for (int i = 0; i < field.ButtonCount(); ++i) {
      if (field.ButtonAt(i)->IsHighlighted()) tabs.push_back(Utf8(field.ButtonAt(i)->Caption()));
    }
    return tabs;
  }
};

TEST_F(PlexaEditorFrameViewTest, TheFiveTabsHaveCaptionsAndTooltips) {
  MakeFrame();
  TSwitchButtonField<int>& field = mpFrame->TabField();
  ASSERT_EQ(field.ButtonCount(), 5);
  const char* captions[] = {"Phrases", "Keyzones", "Waveform", "Modulation", "Effects"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Utf8(field.ButtonAt(i)->Caption()), captions[i]);
  }
  EXPECT_EQ(Utf8(field.ButtonAt(3)->ToolTipText()), "Open sample modulation editor tab.");
  EXPECT_EQ(TPlexaEditorFrameView::Current(), mpFrame.Get());
}

// The highlights read the instrument at each paint pass.
TEST_F(PlexaEditorFrameViewTest, TabsAreHighlightedByWhatTheInstrumentHolds) {
  MakeFrame();
  EXPECT_EQ(Highlighted(), std::vector<std::string>{});
  TInstrumentSampleGenerator& samples = Instrument().SampleGenerator();

  TSample* sample = samples.InsertSample(0, true, false, 0);
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(Highlighted(), std::vector<std::string>{});
  sample->Mapping().Layer().SetValue(2);
  EXPECT_EQ(Highlighted(), std::vector<std::string>{"Keyzones"});
  sample->Mapping().Layer().SetValue(0);
  EXPECT_EQ(Highlighted(), std::vector<std::string>{});

  samples.InsertModulationSet(1);
  EXPECT_EQ(Highlighted(), std::vector<std::string>{"Modulation"});
  samples.DeleteModulationSet(1);
  samples.InsertDeviceChain(1);
  EXPECT_EQ(Highlighted(), std::vector<std::string>{"Effects"});
  samples.DeleteDeviceChain(1);

  Instrument().PhraseGenerator().InsertPhrase(0);
  EXPECT_EQ(Highlighted(), std::vector<std::string>{"Phrases"});
}

// Each tab's caption, icon on both faces and tooltip.
TEST_F(PlexaEditorFrameViewTest, EachTabHasItsIconAndTooltip) {
  MakeFrame();
  TSwitchButtonField<int>& field = mpFrame->TabField();
  const char* tooltips[] = {"Open phrase editor tab.", "Open sample keyzone editor tab.",
                            "Open sample waveform editor tab.",
                            "Open sample modulation editor tab.", "Open sample FX editor tab."};
  for (int i = 0; i < 5; ++i) {
    TButton& button = *field.ButtonAt(i);
    EXPECT_EQ(Utf8(button.ToolTipText()), tooltips[i]) << i;
    ASSERT_NE(button.Bitmap(), nullptr) << i;
    EXPECT_EQ(button.PressedBitmap(), button.Bitmap()) << i;
    EXPECT_FALSE(Utf8(button.Caption()).empty()) << i;
  }
}

// The highlights as the user sees them: the tab buttons' pixels against
// those of an instrument that holds nothing of its own, beside the current
// tab (whose pressed face is the same either way).
TEST_F(PlexaEditorFrameViewTest, TabHighlightsShowAsButtonColoursForATableOfInstruments) {
  MakeFrame();
  TSwitchButtonField<int>& field = mpFrame->TabField();
  const auto buttonPixels = [&] {
    TMemorySurface* surface = Draw();
    std::vector<std::vector<TColor>> buttons;
    for (int i = 0; i < field.ButtonCount(); ++i) {
      const TRect rect = field.ButtonAt(i)->AbsoluteRect();
      std::vector<TColor>& pixels = buttons.emplace_back();
      for (int y = rect.mY; y < rect.mY + rect.mHeight; ++y) {
        for (int x = rect.mX; x < rect.mX + rect.mWidth; ++x) pixels.push_back(surface->Pixel(TPoint{x, y}));
      }
    }
    return buttons;
  };
  // The plain buttons with the phrases' or the keyzones' tab current.
  std::vector<std::vector<TColor>> plain[2];
  for (int current = 0; current < 2; ++current) {
    Instrument().ClearInstrument();
    mpFrame->SelectTab(current);
    plain[current] = buttonPixels();
  }
  using TMake = std::function<void(TInstrumentSampleGenerator&)>;
  struct TCase {
    const char* mWhat;
    TMake mMake;
    std::vector<std::string> mHighlighted;
  };
  const TCase cases[] = {
      {"empty", [](TInstrumentSampleGenerator&) {}, {}},
      {"a sample without data",
       [](TInstrumentSampleGenerator& samples) { samples.InsertSample(0, true, false, 0); }, {}},
      {"sample data",
       [](TInstrumentSampleGenerator& samples) {
         samples.InsertSample(0, true, false, 0)->CreateSampleData(64, 1, 16, 44100);
       },
       {"Waveform"}},
      {"a phrase",
       [this](TInstrumentSampleGenerator&) { Instrument().PhraseGenerator().InsertPhrase(0); },
       {"Phrases"}},
      {"a second modulation set",
       [](TInstrumentSampleGenerator& samples) { samples.InsertModulationSet(1); },
       {"Modulation"}},
      {"a set with its pitch moved",
       [](TInstrumentSampleGenerator& samples) {
         samples.ModulationSet(0)->MixerDevice()->mpPitch->SetValue(0.5f);
       },
       {"Modulation"}},
      {"a second zone of a sample",
       [](TInstrumentSampleGenerator& samples) {
         samples.InsertSample(0, true, false, 0)->Mapping().Layer().SetValue(2);
       },
       {"Keyzones"}},
      {"a second effect chain",
       [](TInstrumentSampleGenerator& samples) { samples.InsertDeviceChain(1); }, {"Effects"}},
      {"a chain with its volume moved",
       [](TInstrumentSampleGenerator& samples) {
         samples.SampleDeviceChain(0)->MixerDevice()->mpVolume->SetValue(0.5f);
       },
       {"Effects"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    Instrument().ClearInstrument();
    c.mMake(Instrument().SampleGenerator());
    const int current = c.mHighlighted == std::vector<std::string>{"Phrases"} ? 1 : 0;
    mpFrame->SelectTab(current);
    const std::vector<std::vector<TColor>> pixels = buttonPixels();
    std::vector<std::string> highlighted;
    for (int i = 0; i < field.ButtonCount(); ++i) {
      if (i != current && pixels[i] != plain[current][i]) {
        highlighted.push_back(Utf8(field.ButtonAt(i)->Caption()));
      }
    }
    EXPECT_EQ(highlighted, c.mHighlighted);
    EXPECT_EQ(Highlighted(), c.mHighlighted);
  }
  Screenshot("frame-tabs-effects-highlighted");
}

// A click on a tab sets the instrument's phrase editor flag and the pane;
// the preset chooser follows the tab.
TEST_F(PlexaEditorFrameViewTest, AClickOnATabShowsItsPageAndItsPresetChooser) {
  MakeFrame();
  TSwitchButtonField<int>& field = mpFrame->TabField();
  ClickCentre(*field.ButtonAt(0));
  EXPECT_TRUE(Instrument().PhraseEditorVisible().Value());
  EXPECT_EQ(mpFrame->CurrentTab(), 0);
  EXPECT_FALSE(mpFrame->SampleGeneratorPlace().IsVisible());
  EXPECT_TRUE(mpFrame->CurrentPresetChooser().IsVisible());
  ClickCentre(*field.ButtonAt(2));
  EXPECT_FALSE(Instrument().PhraseEditorVisible().Value());
  EXPECT_EQ(mpFrame->CurrentTab(), 2);
  EXPECT_TRUE(mpFrame->SampleGeneratorPlace().IsVisible());
  EXPECT_TRUE(mpFrame->CurrentPresetChooser().IsVisible());
  EXPECT_EQ(mpFrame->PhraseArea().Height(), mpFrame->PhraseGenerator().PreferredHeight());
  EXPECT_EQ(mpFrame->SampleGeneratorPlace().ActivePaneIndex(), 1);
  ClickCentre(*field.ButtonAt(1));
  EXPECT_EQ(mpFrame->SampleGeneratorPlace().ActivePaneIndex(), 0);
}

// The body's hooks show and focus a pane in the frame of the instance,
// from the phrase editor too.
TEST_F(PlexaEditorFrameViewTest, ThePaneHooksShowAndFocusThePaneInTheFrame) {
  MakeFrame();
  TSampleGeneratorView& body = mpFrame->SampleGeneratorPlace();
  EXPECT_EQ(body.ActivePaneIndex(), 0);
  ShowPhraseEditorViaTab();
  ASSERT_NE(TSampleGeneratorView::ShowEffectsHook(), nullptr);
  TSampleGeneratorView::ShowEffectsHook()();
  EXPECT_FALSE(Instrument().PhraseEditorVisible().Value());
  EXPECT_EQ(mpFrame->CurrentTab(), TPlexaEditorFrameView::kTabEffects);
  EXPECT_EQ(body.ActivePaneIndex(), 3);
  TSampleGeneratorView::ShowKeyzonesHook()();
  Draw();
  EXPECT_EQ(mpFrame->CurrentTab(), TPlexaEditorFrameView::kTabKeyzones);
  EXPECT_TRUE(body.SampleSplitMapView().HasFocusFlag());
  EXPECT_TRUE(body.SampleSplitMapView().IsShownInTree());
  Screenshot("frame-keyzones");
}

// A double click on a keyzone makes it current and shows the waveform pane
// through the hook the frame installed.
TEST_F(PlexaEditorFrameViewTest, ADoubleClickOnAZoneShowsTheWaveformPane) {
  MakeFrame();
  TSampleGeneratorView& body = mpFrame->SampleGeneratorPlace();
  TSample* sample = Instrument().SampleGenerator().InsertSample(0, true, false, 0);
  ASSERT_NE(sample, nullptr);
  sample->Mapping().SetNoteRange(TRange<int>{0, 119});
  Draw();
  ASSERT_EQ(body.ActivePaneIndex(), 0);
  TSampleSplitMapContainerView& zones = body.SampleSplitMapView().Container();
  zones.SetCurrentZone(nullptr, true);
  ASSERT_NE(zones.ViewOf(&sample->Mapping()), nullptr);
  const TRect zone = zones.ViewOf(&sample->Mapping())->AbsoluteRect();
  DoubleClick(TPoint{zone.mX + zone.mWidth / 2, zone.mY + zone.mHeight / 2});
  EXPECT_EQ(zones.CurrentMapping(), &sample->Mapping());
  EXPECT_EQ(body.ActivePaneIndex(), 1);
  EXPECT_EQ(mpFrame->CurrentTab(), TPlexaEditorFrameView::kTabWaveform);
}

// The phrase tab gives the keyboard focus to the phrase area's target,
// another tab to its pane; the window's default focus and the cycled
// roots follow which of them shows.
TEST_F(PlexaEditorFrameViewTest, ThePhraseTabFocusesThePhraseAreasTarget) {
  MakeFrame();
  TSampleGeneratorView& body = mpFrame->SampleGeneratorPlace();
  TPlexaPhraseGeneratorView& phrases = mpFrame->PhraseGenerator();
  Instrument().PhraseGenerator().InsertPhrase(0);
  Draw();
  EXPECT_EQ(mpFrame->ActiveEditorView(), body.ActivePaneView());
  // The sample list leads.
  TFocusRootView* const list = &mpFrame->SampleNavigator().SampleList();
  TList<TFocusRootView*> roots = mpFrame->FocusRootViews();
  ASSERT_GE(roots.Count(), 3);
  EXPECT_EQ(roots[0], list);
  EXPECT_EQ(roots[1], body.ActivePaneView());
  EXPECT_EQ(roots[roots.Count() - 1], &phrases.PhraseGrid());

  ShowPhraseEditorViaTab();
  EXPECT_EQ(mpFrame->ActiveEditorView(), &phrases.PhraseEditor());
  EXPECT_TRUE(phrases.PhraseEditor().HasFocusFlag());
  roots = mpFrame->FocusRootViews();
  ASSERT_EQ(roots.Count(), 3);
  EXPECT_EQ(roots[0], list);
  EXPECT_EQ(roots[1], &phrases.PhraseEditor());
  EXPECT_EQ(roots[2], &phrases.PhraseGrid());

  ClickCentre(*mpFrame->TabField().ButtonAt(1));
  Draw();
  EXPECT_FALSE(phrases.PhraseEditor().HasFocusFlag());
  EXPECT_TRUE(body.SampleSplitMapView().HasFocusFlag());
  EXPECT_EQ(mpFrame->ActiveEditorView(), body.ActivePaneView());
}

// The Effects tab holds the sample FX mixer over the chain editor; the
// mixer's lamps read the frame's sample list; "Create FX Chain" makes the
// first chain and the rows appear.
TEST_F(PlexaEditorFrameViewTest, TheEffectsTabHoldsTheMixerOverTheChainEditor) {
  MakeFrame();
  TSampleGeneratorView& body = mpFrame->SampleGeneratorPlace();
  TSampleEffectsMixerView* mixer = SampleEffectsMixerOf(body);
  ASSERT_NE(mixer, nullptr);
  ASSERT_NE(body.EffectsChainEditor(), nullptr);
  EXPECT_NE(mixer->SampleNavigatorView(), nullptr);
  TSampleGeneratorView::ShowEffectsHook()();
  Draw();
  EXPECT_TRUE(mixer->IsShownInTree());
  EXPECT_EQ(body.ActivePaneView(), mixer);
  TInstrumentSampleGenerator& samples = Instrument().SampleGenerator();
  while (samples.DeviceChainCount() > 0) samples.DeleteDeviceChain(0);
  Draw();
  ASSERT_TRUE(mixer->CreateChainButton().IsShownInTree());
  ClickCentre(mixer->CreateChainButton());
  Draw();
  EXPECT_EQ(samples.DeviceChainCount(), 1);
  EXPECT_TRUE(mixer->Pages().IsShownInTree());
  Screenshot("frame-effects");
}

// The Modulation tab holds the matrix (its column as wide as the matrix
// asks) beside the preview, over the set editor; its tab order is the
// matrix, then the editor's device list and chain. "Create Modulation"
// brings the rows back after the last set went.
TEST_F(PlexaEditorFrameViewTest, TheModulationTabHoldsMatrixAndPreviewOverTheEditor) {
  MakeFrame();
  TSampleGeneratorView& body = mpFrame->SampleGeneratorPlace();
  TSampleModulationMatrixView* matrix = SampleModulationMatrixOf(body);
  ASSERT_NE(matrix, nullptr);
  auto* preview = dynamic_cast<TSampleModulationPreviewView*>(body.ModulationPreviewView());
  auto* editor = dynamic_cast<TSampleModulationView*>(body.ModulationEditorView());
  ASSERT_NE(preview, nullptr);
  ASSERT_EQ(editor, matrix->ModulationEditor());
  ClickCentre(*mpFrame->TabField().ButtonAt(TPlexaEditorFrameView::kTabModulation));
  EXPECT_EQ(body.ActivePaneIndex(), TSampleGeneratorView::kModulationPane);
  for (const TView* view : {static_cast<const TView*>(matrix), static_cast<const TView*>(preview),
                            static_cast<const TView*>(editor)}) {
    EXPECT_TRUE(view->IsShownInTree());
    EXPECT_TRUE(view->HasSize());
  }
  const TRect m = matrix->AbsoluteRect();
  const TRect p = preview->AbsoluteRect();
  const TRect e = editor->AbsoluteRect();
  const TRect row = body.ModulationRowRect();
  EXPECT_EQ(m.mWidth, matrix->PreferredWidth().Value());
  EXPECT_EQ(p.mY, m.mY);
  EXPECT_EQ(p.mX, m.mX + m.mWidth + 6 + 4 + 6);
  EXPECT_EQ(p.mX + p.mWidth, row.mX + row.mWidth - 6);
  EXPECT_GT(e.mY, row.mY + row.mHeight);
  EXPECT_GE(e.mHeight, TSampleModulationView::kMinPagesHeight);
  EXPECT_EQ(e.mY + e.mHeight, body.AbsoluteRect().mY + body.Height() - 6);
  // A taller frame gives the room to the matrix and the preview.
  mpFrame->SetSize(kW, kH - 100);
  Draw();
  EXPECT_EQ(editor->Height(), e.mHeight);
  EXPECT_EQ(body.ModulationRowRect().mHeight, row.mHeight - 100);
  mpFrame->SetSize(kW, kH);

  // The column follows the matrix's preferred width: rows that need a
  // scroll bar widen it.
  TInstrumentSampleGenerator& samples = Instrument().SampleGenerator();
  while (samples.ModulationSetCount() < 20) samples.InsertModulationSet(samples.ModulationSetCount());
  Draw();
  Draw();
  EXPECT_GT(matrix->PreferredWidth().Value(), m.mWidth);
  EXPECT_EQ(matrix->Width(), matrix->PreferredWidth().Value());
  EXPECT_EQ(preview->AbsoluteRect().mX, p.mX + matrix->Width() - m.mWidth);
  Screenshot("frame-modulation-scrolled");

  TSampleGeneratorView::ShowModulationHook()();
  Draw();
  EXPECT_EQ(body.ActivePaneView(), matrix);
  EXPECT_TRUE(matrix->HasFocusFlag());
  const TList<TFocusRootView*> roots = body.ActivePaneFocusRoots();
  ASSERT_EQ(roots.Count(), 3);
  EXPECT_EQ(roots[0], matrix);
  EXPECT_EQ(roots[1], &editor->DeviceList());
  EXPECT_EQ(roots[2], editor->CurrentChainView());
  Screenshot("frame-modulation");

  while (samples.ModulationSetCount() > 0) samples.DeleteModulationSet(0);
  Draw();
  ASSERT_TRUE(matrix->CreateModulationButton().IsShownInTree());
  EXPECT_EQ(body.ActivePaneFocusRoots().Count(), 1);
  ClickCentre(matrix->CreateModulationButton());
  Draw();
  EXPECT_EQ(samples.ModulationSetCount(), 1);
  EXPECT_TRUE(matrix->Pages().IsShownInTree());
  Screenshot("frame-modulation-created");
}

// The separator's drags stop at 148 and 260 pixels.
TEST_F(PlexaEditorFrameViewTest, SeparatorDragsStopAtTheNavigatorLimits) {
  MakeFrame();
  struct TCase {
    int mStart;
    int mDelta;
    int mWidth;
  };
  const TCase cases[] = {{200, 30, 230}, {200, -500, 148}, {200, 500, 260}, {148, -1, 148}};
  for (const TCase& c : cases) {
    mHost.mNavigatorWidth = c.mStart;
    mpFrame->OnSeparatorDragged(c.mDelta);
    EXPECT_EQ(mHost.mNavigatorWidth.Value(), c.mWidth) << c.mStart << " " << c.mDelta;
  }
  // A real drag of the separator's line moves the width along.
  mHost.mNavigatorWidth = 200;
  Draw();
  const TRect line = mpFrame->NavigatorSeparator().AbsoluteRect();
  const TPoint from{line.mX + 3, line.mY + 100};
  ViewTest::TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, from);
  ViewTest::TViewRig::Mouse(kMouseLeftDown, mpWindow.Get(), false, from);
  ViewTest::TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, TPoint{from.mX + 20, from.mY});
  ViewTest::TViewRig::Mouse(kMouseLeftUp, mpWindow.Get(), false, TPoint{from.mX + 20, from.mY});
  EXPECT_EQ(mHost.mNavigatorWidth.Value(), 220);
  EXPECT_EQ(mpFrame->NavigatorPanel().Width(), 220 + 12);
}

// A narrower window lowers the stored width to what the editor row leaves,
// never below 148 and never raising it otherwise; a stored width out of
// range is repaired at the next layout.
TEST_F(PlexaEditorFrameViewTest, ANarrowWindowLowersTheNavigatorWidth) {
  MakeFrame();
  const int row = mpFrame->EditorRowMinimumWidth();
  struct TCase {
    int mStored;
    int mFrameWidth;
    int mWidth;
  };
  const TCase cases[] = {
      {250, row + 18 + 200, 200},
      {180, row + 18 + 200, 180},
      {250, row + 18 + 100, 148},
      {100, kW, 148},
  };
  for (const TCase& c : cases) {
    mHost.mNavigatorWidth = c.mStored;
    mpFrame->SetSize(c.mFrameWidth, kH);
    EXPECT_EQ(mHost.mNavigatorWidth.Value(), c.mWidth) << c.mStored << " " << c.mFrameWidth;
  }
  // No clamp while the window resizes itself for a toggle.
  mHost.mNavigatorWidth = 250;
  mpFrame->SetNavigatorClampSuspended(true);
  mpFrame->SetSize(row + 18 + 100, kH + 1);
  EXPECT_EQ(mHost.mNavigatorWidth.Value(), 250);
  mpFrame->SetNavigatorClampSuspended(false);
  mpFrame->SetSize(row + 18 + 100, kH);
  EXPECT_EQ(mHost.mNavigatorWidth.Value(), 148);
  // A stored width below the separator's range is repaired.
  mHost.mNavigatorWidth = 100;
  EXPECT_EQ(mHost.mNavigatorWidth.Value(), 148);
  Draw();
  EXPECT_EQ(mpFrame->NavigatorPanel().Width(), 148 + 12);
  // So is one above it, in a window wide enough for either.
  mpFrame->SetSize(kW, kH);
  mHost.mNavigatorWidth = 400;
  Draw();
  EXPECT_EQ(mHost.mNavigatorWidth.Value(), 260);
  EXPECT_EQ(mpFrame->NavigatorPanel().Width(), 260 + 12);
}

// A stored width outside the separator's range, as an older or edited
// preferences file may hold, is repaired when a new frame first lays out.
TEST_F(PlexaEditorFrameViewTest, AStoredNavigatorWidthOutOfRangeIsRepairedAtTheFirstLayout) {
  const std::pair<int, int> cases[] = {{-40, 148}, {100, 148}, {400, 260}, {200, 200}};
  for (const auto& [stored, repaired] : cases) {
    if (mpFrame) mpWindowFrame->RemoveChild(mpFrame.Get());
    mHost.mNavigatorWidth = stored;
    MakeFrame();
    EXPECT_EQ(mHost.mNavigatorWidth.Value(), repaired) << stored;
    EXPECT_EQ(mpFrame->NavigatorPanel().Width(), repaired + 12) << stored;
  }
}

// Compact: only the bar, its divider, the phrase area and the status
// divider; the compact size fits them.
TEST_F(PlexaEditorFrameViewTest, TheCompactEditorShowsOnlyTheBarAndThePhraseArea) {
  MakeFrame();
  Screenshot("frame-full");
  mHost.mEditorIsVisible = false;
  mpFrame->SetSize(mpFrame->CompactWidth(), mpFrame->CompactHeight());
  Draw();
  EXPECT_FALSE(mpFrame->NavigatorPanel().IsShownInTree());
  EXPECT_FALSE(mpFrame->TabField().IsShownInTree());
  EXPECT_FALSE(mpFrame->SampleGeneratorPlace().IsShownInTree());
  EXPECT_FALSE(mpFrame->StatusView().IsShownInTree());
  EXPECT_FALSE(mpFrame->NavigatorSeparator().IsShownInTree());
  EXPECT_TRUE(mpFrame->PhraseArea().IsShownInTree());
  EXPECT_EQ(mpFrame->CompactHeight(), mpFrame->GlobalProperties().PreferredHeight() + 2 +
                                          mpFrame->PhraseGenerator().PreferredHeight() + 2);
  const TRect phrase = mpFrame->PhraseArea().AbsoluteRect();
  EXPECT_EQ(phrase.mY + phrase.mHeight + 2, kY + mpFrame->CompactHeight());
  // The phrase editor in compact mode does not take the window.
  Instrument().PhraseEditorVisible() = true;
  Draw();
  EXPECT_EQ(mpFrame->PhraseArea().Height(), mpFrame->PhraseGenerator().PreferredHeight());
  Screenshot("frame-compact");
  mHost.mEditorIsVisible = true;
  mpFrame->SetSize(kW, kH);
  Draw();
  EXPECT_GT(mpFrame->PhraseArea().Height(), mpFrame->PhraseGenerator().PreferredHeight());
}

// Sets the interface's scale before the fixture makes its window.
struct TAtTwoHundredPercent {
  TScopedUiScale mScale{2};
};

class PlexaEditorFrameAt200Test : private TAtTwoHundredPercent, public PlexaEditorFrameViewTest {};

// At 200 % the frame lays out as at 100 %, on twice the pixels each way,
// and its tabs take clicks where they are.
TEST_F(PlexaEditorFrameAt200Test, TheFrameIsDrawnOnTwiceThePixelsWithItsLayoutKept) {
  MakeFrame();
  TMemorySurface* surface = Draw();
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->Size(), (TSurfaceSize{2 * (kW + 4), 2 * (kH + 4)}));
  Screenshot("frame-full-200");
  ShowPhraseEditorViaTab();
  Screenshot("frame-phrases-200");
  mHost.mEditorIsVisible = false;
  mpFrame->SetSize(mpFrame->CompactWidth(), mpFrame->CompactHeight());
  surface = Draw();
  EXPECT_FALSE(mpFrame->TabField().IsShownInTree());
  Screenshot("frame-compact-200");
}

// Once drawn, a paint pass over the still frame polls every link and finds
// nothing to draw, without allocating.
TEST_F(PlexaEditorFrameViewTest, AnIdleFramePollsWithoutDrawingOrAllocating) {
  MakeFrame();
  // The panes' views poll too: the matrix, the preview and the set editor.
  for (const int32_t tab : {TPlexaEditorFrameView::kTabKeyzones, TPlexaEditorFrameView::kTabModulation,
                            TPlexaEditorFrameView::kTabEffects}) {
    mpFrame->SelectTab(tab);
    Draw();
    const uint64_t before = AllocationCounter::ThreadCount();
    for (int frame = 0; frame < 100; ++frame) mpWindowFrame->RefreshRecursive();
    const uint64_t allocations = AllocationCounter::ThreadCount() - before;
    EXPECT_EQ(allocations, 0u) << tab;
    EXPECT_TRUE(mpWindowFrame->DirtyRects().IsEmpty()) << tab;
  }
  // A change is seen by the next pass.
  Properties().Monophonic() = true;
  mpWindowFrame->RefreshRecursive();
  EXPECT_FALSE(mpWindowFrame->DirtyRects().IsEmpty());
}


// ---- the embedded envelope editor

// The frame with the instance's large editor and the modulation device
// views: set 0 holds an envelope device on the volume, whose view in the
// Modulation tab's set editor opens the large editor.
class PlexaEmbeddedEnvelopeEditorTest : public PlexaViewsTest {
 protected:
  PlexaEmbeddedEnvelopeEditorTest() {
    if (!TBaseViewsPrefs::Instance()) mOwnBasePrefs = TBaseViewsPrefs::Create(false) != nullptr;
    if (!TMidiMappingFrameStatics::Instance()) mOwnFrameStatics = TMidiMappingFrameStatics::Create(false) != nullptr;
    if (!TInstrumentEditorPrefs::Instance()) mOwnEditorPrefs = TInstrumentEditorPrefs::Create(false) != nullptr;
    TExternalEnvelopeView::Create(false);
    mRig.mpPlatform->mpMainWindow = mpWindow.Get();
    SetDeviceViewClassTable(&mTable);
    ModulationDeviceViewsModuleInit();
    TInstrumentSampleGenerator& samples = Instrument().SampleGenerator();
    if (samples.ModulationSetCount() == 0) samples.InsertModulationSet(0);
    const TPtr<TSampleEnvelopeModulationDevice> device(new TSampleEnvelopeModulationDevice());
    samples.ModulationSet(0)->InsertDeviceForTarget(device.Get(), TInstrumentTypes::kVolume);
    mpDevice = device.Get();
    samples.SetSelectedModulationSetIndex(0);
    EnvelopeViewTest::Given(Nodes(), 64, {{0, 0.0f}, {16, 0.5f}, {63, 1.0f}});
  }
  ~PlexaEmbeddedEnvelopeEditorTest() override {
    if (TNotificationWindow* note = TNotificationWindow::Instance()) note->Destroy();
    if (mpFrame) mpWindowFrame->RemoveChild(mpFrame.Get());
    mpFrame = nullptr;
    mViewFactory.reset();
    ModulationDeviceViewsModuleExit();
    SetDeviceViewClassTable(nullptr);
    TExternalEnvelopeView::Destroy();
    mRig.mpPlatform->mpMainWindow = nullptr;
    if (mOwnEditorPrefs) TInstrumentEditorPrefs::Destroy();
    if (mOwnFrameStatics) TMidiMappingFrameStatics::Destroy();
    if (mOwnBasePrefs) TBaseViewsPrefs::Destroy();
  }

  static TExternalEnvelopeView& External() { return *TExternalEnvelopeView::Instance(); }
  TEnvelope& Nodes() const { return mpDevice->Nodes(); }
  TPlexaEmbeddedEnvelopeEditorView& Panel() const { return mpFrame->EmbeddedEnvelopeEditor(); }
  TSampleGeneratorView& Body() const { return mpFrame->SampleGeneratorPlace(); }
  // The envelope device's view in the set editor of the Modulation tab.
  TSampleEnvelopeModulationDeviceView& DeviceView() {
    ClickCentre(*mpFrame->TabField().ButtonAt(TPlexaEditorFrameView::kTabModulation));
    TSampleModulationView* editor = SampleModulationMatrixOf(Body())->ModulationEditor();
    auto* view = dynamic_cast<TSampleEnvelopeModulationDeviceView*>(
        editor->CurrentChainView()->Content()->DeviceViewOf(mpDevice));
    EXPECT_NE(view, nullptr);
    return *view;
  }
  // The panel as the frame's child sees it: in the frame's coordinates.
  TRect PanelRect() const {
    const TRect frame = mpFrame->AbsoluteRect();
    const TRect panel = Panel().AbsoluteRect();
    return TRect{panel.mX - frame.mX, panel.mY - frame.mY, panel.mWidth, panel.mHeight};
  }
  TRect InFrame(const TRect& rect, int32_t inset = 0) const {
    const TRect frame = mpFrame->AbsoluteRect();
    return TRect{rect.mX - frame.mX + inset, rect.mY - frame.mY + inset, rect.mWidth - 2 * inset,
                 rect.mHeight - 2 * inset};
  }
  TFocusRootView* Focused() const { return mpWindowFrame->FocusedView(); }

  TDeviceViewClassTable mTable;
  // The chains make the module's views.
  std::optional<DeviceViewTest::TScopedViewFactory> mViewFactory{std::in_place, true};
  TSampleEnvelopeModulationDevice* mpDevice = nullptr;
  bool mOwnBasePrefs = false;
  bool mOwnFrameStatics = false;
  bool mOwnEditorPrefs = false;
};

// The frame registers its panel, hidden, over the rest; the device view's
// "Ext. Editor" lays it over the Modulation page's upper row with the
// device's envelope and title and focuses its envelope view. A frame that
// goes takes its panel out of the large editor.
TEST_F(PlexaEmbeddedEnvelopeEditorTest, TheExtEditorSwitchLaysThePanelOverTheModulationPage) {
  MakeFrame();
  EXPECT_EQ(External().EmbeddedView(), &Panel());
  EXPECT_FALSE(Panel().IsVisible());
  EXPECT_EQ(mpFrame->Children()[mpFrame->Children().Count() - 1].Get(), &Panel());
  TSampleEnvelopeModulationDeviceView& view = DeviceView();
  EXPECT_FALSE(view.ExternalEditorSwitch().IsOn());

  ClickCentre(view.ExternalEditorSwitch());
  EXPECT_TRUE(mpFrame->IsEmbeddedEnvelopeEditorVisible());
  EXPECT_TRUE(External().IsShowing(&Nodes()));
  ASSERT_NE(Panel().ContentEnvelopeView(), nullptr);
  EXPECT_EQ(Panel().ContentEnvelopeView()->SelectedEnvelope(), &Nodes());
  EXPECT_EQ(VelmoraTest::Utf8(Panel().Caption().FullText()), VelmoraTest::Utf8(view.ExternalEditorTitle()));
  EXPECT_EQ(PanelRect(), InFrame(Body().ModulationRowRect()));
  EXPECT_EQ(Focused(), Panel().ContentEnvelopeView());
  EXPECT_TRUE(view.ExternalEditorSwitch().IsOn());
  Screenshot("frame-envelope-panel");

  // a newer frame of the instance takes the place; the older one going
  // leaves it registered, the newer one going leaves none
  TPtr<TPlexaEditorFrameView> newer(new TPlexaEditorFrameView(mpSong.Get()));
  EXPECT_EQ(External().EmbeddedView(), &newer->EmbeddedEnvelopeEditor());
  mpWindowFrame->RemoveChild(mpFrame.Get());
  mpFrame = nullptr;
  EXPECT_EQ(External().EmbeddedView(), &newer->EmbeddedEnvelopeEditor());
  newer = nullptr;
  EXPECT_EQ(External().EmbeddedView(), nullptr);
}

// The keys' pane switches keep the panel over Modulation and Effects and
// hide it for the other pages; shown again it lies over the current page,
// inset by 6 over the keyzones and the phrase area. A resize re-places it,
// the compact window hides it.
TEST_F(PlexaEmbeddedEnvelopeEditorTest, ThePanelFollowsThePageItLiesOver) {
  MakeFrame();
  TSampleEnvelopeModulationDeviceView& view = DeviceView();
  ClickCentre(view.ExternalEditorSwitch());
  ASSERT_TRUE(mpFrame->IsEmbeddedEnvelopeEditorVisible());
  const auto show = [&] {
    External().Show(&view.Editor(), &view.Toolbar(), view.ExternalEditorTitle());
    Draw();
  };
  mpFrame->ShowAndFocusEffects();
  Draw();
  EXPECT_TRUE(mpFrame->IsEmbeddedEnvelopeEditorVisible());
  EXPECT_EQ(PanelRect(), InFrame(Body().EffectsColumnRect()));
  Screenshot("frame-envelope-panel-effects");
  mpFrame->ShowModulation();
  Draw();
  EXPECT_EQ(PanelRect(), InFrame(Body().ModulationRowRect()));
  mpFrame->SetSize(kW - 200, kH - 100);
  Draw();
  EXPECT_EQ(PanelRect(), InFrame(Body().ModulationRowRect()));
  mpFrame->SetSize(kW, kH);
  Draw();

  mpFrame->ShowKeyzones();
  EXPECT_FALSE(mpFrame->IsEmbeddedEnvelopeEditorVisible());
  EXPECT_FALSE(External().IsVisible());
  show();
  EXPECT_TRUE(mpFrame->IsEmbeddedEnvelopeEditorVisible());
  EXPECT_EQ(PanelRect(), InFrame(Body().AbsoluteRect(), 6));
  mpFrame->ShowWaveform();
  EXPECT_FALSE(mpFrame->IsEmbeddedEnvelopeEditorVisible());

  mpFrame->ShowPhraseEditor();
  Draw();
  show();
  EXPECT_TRUE(mpFrame->IsEmbeddedEnvelopeEditorVisible());
  EXPECT_EQ(PanelRect(), InFrame(mpFrame->PhraseArea().AbsoluteRect(), 6));
  Screenshot("frame-envelope-panel-phrases");
  // leaving the phrase editor hides it at the next paint pass
  mpFrame->ShowEffects();
  Draw();
  EXPECT_FALSE(mpFrame->IsEmbeddedEnvelopeEditorVisible());

  show();
  ASSERT_TRUE(mpFrame->IsEmbeddedEnvelopeEditorVisible());
  mHost.mEditorIsVisible = false;
  Draw();
  EXPECT_FALSE(mpFrame->IsEmbeddedEnvelopeEditorVisible());
}

// A click on a tab closes the panel, also on the tab already shown; the
// keys go back to the pages, and the switch goes off.
TEST_F(PlexaEmbeddedEnvelopeEditorTest, AClickOnATabClosesThePanel) {
  MakeFrame();
  TSampleEnvelopeModulationDeviceView& view = DeviceView();
  for (const int32_t tab : {TPlexaEditorFrameView::kTabModulation, TPlexaEditorFrameView::kTabEffects}) {
    ClickCentre(*mpFrame->TabField().ButtonAt(TPlexaEditorFrameView::kTabModulation));
    ClickCentre(view.ExternalEditorSwitch());
    ASSERT_TRUE(mpFrame->IsEmbeddedEnvelopeEditorVisible()) << tab;
    ASSERT_EQ(Focused(), Panel().ContentEnvelopeView());
    ClickCentre(*mpFrame->TabField().ButtonAt(tab));
    EXPECT_FALSE(mpFrame->IsEmbeddedEnvelopeEditorVisible()) << tab;
    EXPECT_FALSE(External().IsVisible()) << tab;
    EXPECT_NE(Focused(), Panel().ContentEnvelopeView()) << tab;
    EXPECT_EQ(mpFrame->CurrentTab(), tab);
  }
  ClickCentre(*mpFrame->TabField().ButtonAt(TPlexaEditorFrameView::kTabModulation));
  EXPECT_FALSE(view.ExternalEditorSwitch().IsOn());
  EXPECT_EQ(Steps(), 0);
}

// While the panel shows, focus cycling visits its envelope alone; closed,
// the page's roots come back, the sample list first.
TEST_F(PlexaEmbeddedEnvelopeEditorTest, ThePanelIsTheFocusCycleWhileItShows) {
  MakeFrame();
  TSampleEnvelopeModulationDeviceView& view = DeviceView();
  TFocusRootView* const list = &mpFrame->SampleNavigator().SampleList();
  TList<TFocusRootView*> roots = mpFrame->FocusRootViews();
  ASSERT_GE(roots.Count(), 2);
  EXPECT_EQ(roots[0], list);
  EXPECT_EQ(roots[1], Body().ActivePaneView());
  ClickCentre(view.ExternalEditorSwitch());
  ASSERT_TRUE(mpFrame->IsEmbeddedEnvelopeEditorVisible());
  roots = mpFrame->FocusRootViews();
  ASSERT_EQ(roots.Count(), 1);
  EXPECT_EQ(roots[0], Panel().ContentEnvelopeView());
  ClickCentre(Panel().CloseButton());
  roots = mpFrame->FocusRootViews();
  ASSERT_GE(roots.Count(), 2);
  EXPECT_EQ(roots[0], list);
  EXPECT_EQ(roots[1], Body().ActivePaneView());
}

// A point dragged in the panel moves in the device's envelope as one undo
// step; undo puts it back. An idle frame draws and allocates nothing; the
// close button empties and hides the panel.
TEST_F(PlexaEmbeddedEnvelopeEditorTest, ADragInThePanelIsOneUndoStep) {
  MakeFrame();
  ClickCentre(DeviceView().ExternalEditorSwitch());
  ASSERT_NE(Panel().ContentEnvelopeView(), nullptr);
  TEnvelopeView& envelope = *Panel().ContentEnvelopeView();
  envelope.ZoomOutFully();
  Draw();
  // The graph's pixels are the window's.
  const TEnvelopeGraphView& graph = *envelope.SelectedGraph();
  const int32_t y = graph.PixelAtValue(0.5f);
  ASSERT_EQ(Steps(), 0);
  Drag(TPoint{graph.PixelAtTime(16), y}, TPoint{graph.PixelAtTime(32), y});
  EXPECT_EQ(EnvelopeViewTest::TimesOf(Nodes()), "0 32 63");
  EXPECT_EQ(Steps(), 1);
  Screenshot("frame-envelope-panel-dragged");
  mpSong->Undo();
  EXPECT_EQ(EnvelopeViewTest::TimesOf(Nodes()), "0 16 63");

  // still, the shown panel polls without drawing or allocating
  Draw();
  const uint64_t before = AllocationCounter::ThreadCount();
  for (int frame = 0; frame < 100; ++frame) mpWindowFrame->RefreshRecursive();
  EXPECT_EQ(AllocationCounter::ThreadCount() - before, 0u);
  EXPECT_TRUE(mpWindowFrame->DirtyRects().IsEmpty());

  ClickCentre(Panel().CloseButton());
  EXPECT_FALSE(mpFrame->IsEmbeddedEnvelopeEditorVisible());
  EXPECT_EQ(Panel().Content(), nullptr);
}

// The device going takes the panel's content with it, shown or covered by
// another page; later paint passes reach nothing of it.
TEST_F(PlexaEmbeddedEnvelopeEditorTest, ThePanelClosesWhenItsDeviceGoes) {
  for (const bool covered : {false, true}) {
    SCOPED_TRACE(covered);
    MakeFrame();
    ClickCentre(DeviceView().ExternalEditorSwitch());
    ASSERT_TRUE(External().IsShowing(&Nodes()));
    if (covered) mpFrame->ShowKeyzones();
    Draw();
    Instrument().SampleGenerator().ModulationSet(0)->RemoveDevice(mpDevice);
    mpDevice = nullptr;
    for (int frame = 0; frame < 3; ++frame) Draw();
    EXPECT_FALSE(mpFrame->IsEmbeddedEnvelopeEditorVisible());
    EXPECT_EQ(Panel().Content(), nullptr);
    EXPECT_FALSE(External().IsVisible());
    mpWindowFrame->RemoveChild(mpFrame.Get());
    mpFrame = nullptr;
    const TPtr<TSampleEnvelopeModulationDevice> device(new TSampleEnvelopeModulationDevice());
    Instrument().SampleGenerator().ModulationSet(0)->InsertDeviceForTarget(device.Get(), TInstrumentTypes::kVolume);
    mpDevice = device.Get();
  }
}

// An LFO of the sample FX chain in the Effects tab's chain editor: with
// "Custom", its "Ext. Editor" lays the panel over the mixer with the LFO's
// envelope; the LFO going empties and hides it.
TEST_F(PlexaEmbeddedEnvelopeEditorTest, AnLfoOfTheEffectsTabOpensThePanelOverTheMixer) {
  const bool ownDspPrefs = !TVelmoraTrackDspsPrefs::Instance() && TVelmoraTrackDspsPrefs::Create(false);
  InstallDeviceEditorViews();
  TInstrumentSampleGenerator& samples = Instrument().SampleGenerator();
  if (samples.DeviceChainCount() == 0) samples.InsertDeviceChain(0);
  TSampleFilterDeviceChain& chain = *samples.SampleDeviceChain(0);
  const TPtr<TLfoDevice> lfo(new TLfoDevice());
  chain.InsertDevice(lfo.Get(), chain.DeviceCount());
  lfo->mpType->GuiValueObservable().SetValue(float(TLfoDevice::kCustom));
  // Room for the LFO beside the chain's mixer.
  mpWindow->Impl()->SetClientSize(TSurfaceSize{kW + 404, kH + 4});
  MakeFrame(kW + 400, kH);
  ClickCentre(*mpFrame->TabField().ButtonAt(TPlexaEditorFrameView::kTabEffects));
  ASSERT_NE(Body().EffectsChainEditor(), nullptr);
  const std::vector<TLfoDeviceView*> views =
      DeviceEditorTest::ViewsOf<TLfoDeviceView>(*Body().EffectsChainEditor());
  ASSERT_EQ(views.size(), 1u);
  TButton* extEditor = nullptr;
  for (TButton* button : DeviceEditorTest::ViewsOf<TButton>(*views[0])) {
    if (VelmoraTest::Utf8(button->Caption()) == "Ext. Editor") extEditor = button;
  }
  ASSERT_NE(extEditor, nullptr);
  ASSERT_TRUE(extEditor->IsShownInTree());
  ClickCentre(*extEditor);
  EXPECT_TRUE(mpFrame->IsEmbeddedEnvelopeEditorVisible());
  ASSERT_NE(Panel().ContentEnvelopeView(), nullptr);
  EXPECT_EQ(Panel().ContentEnvelopeView()->SelectedEnvelope(), lfo->mpCustomEnvelope.Get());
  EXPECT_EQ(VelmoraTest::Utf8(Panel().Caption().FullText()), VelmoraTest::Utf8(views[0]->EnvelopeTitle()));
  EXPECT_EQ(PanelRect(), InFrame(Body().EffectsColumnRect()));
  EXPECT_EQ(Focused(), Panel().ContentEnvelopeView());
  Screenshot("frame-envelope-panel-lfo");

  chain.RemoveDevice(lfo.Get());
  for (int frame = 0; frame < 3; ++frame) Draw();
  EXPECT_FALSE(mpFrame->IsEmbeddedEnvelopeEditorVisible());
  EXPECT_EQ(Panel().Content(), nullptr);
  mpWindowFrame->RemoveChild(mpFrame.Get());
  mpFrame = nullptr;
  if (ownDspPrefs) TVelmoraTrackDspsPrefs::Destroy();
}

}  // namespace

}  // namespace velmora
