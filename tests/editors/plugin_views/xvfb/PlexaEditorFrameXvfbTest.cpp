#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "../PlexaViewsTestSupport.h"
#include "editors/browser/FileListView.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/envelopes_presets/MeterTestSupport.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "editors/envelopes_presets/envelopes/EnvelopeDocumentSupport.h"
#include "editors/envelopes_presets/envelopes/EnvelopeEditorViews.h"
#include "editors/envelopes_presets/envelopes/EnvelopeGraphView.h"
#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "editors/envelopes_presets/presets/PresetChooserDialog.h"
#include "editors/envelopes_presets/presets/PresetChooserView.h"
#include "editors/instrument/InstrumentPresetChooserViews.h"
#include "editors/instrument/SampleDeviceChainChooserView.h"
#include "editors/instrument/modulation/ModulationDeviceViewsModule.h"
#include "editors/instrument/modulation/SampleEnvelopeModulationDeviceView.h"
#include "editors/instrument/modulation/SampleModulationMatrixView.h"
#include "editors/instrument/modulation/SampleModulationPane.h"
#include "editors/instrument/modulation/SampleModulationPreviewView.h"
#include "editors/instrument/modulation/SampleModulationView.h"
#include "editors/instrument/samples/xvfb/SamplePaneXvfbTestSupport.h"
#include "editors/phrase/InstrumentPhraseEditorView.h"
#include "editors/phrase/grid/InstrumentPhraseGridView.h"
#include "editors/phrase/keymap/InstrumentPhraseMapAndPianoView.h"
#include "editors/phrase/keymap/InstrumentPhraseMapPropertiesView.h"
#include "editors/phrase/keymap/InstrumentPhraseMapView.h"
#include "editors/small_views/PianoView.h"
#include "model/instrument/InstrumentPhraseMap.h"
#include "editors/plugin_views/CommentsDialogs.h"
#include "editors/plugin_views/PlexaEditorFrameView.h"
#include "editors/plugin_views/PlexaDiskBrowserView.h"
#include "editors/plugin_views/PlexaEmbeddedEnvelopeEditorView.h"
#include "editors/plugin_views/PlexaGlobalPropertiesView.h"
#include "editors/plugin_views/PlexaInstrumentChooser.h"
#include "editors/plugin_views/PlexaPhraseGeneratorView.h"
#include "editors/small_views/ComputerKeyboardView.h"
#include "files/CommentDialogHooks.h"
#include "files/FileKinds.h"
#include "foundation/memory/ScopeExit.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/BitmapView.h"
#include "gui/views/Button.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/FilterDeviceViewFactory.h"
#include "model/devices/presets/PresetFileCache.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/song/GlobalSongData.h"

namespace velmora {

using ViewsTest::CentreOf;

// The plug-in's editor frame filling a real X window, the test's views
// host behind it; the instrument's four samples use set "A", which holds a
// volume LFO, beside an empty set "B".
class PlexaEditorFrameXvfbTest : public SamplePaneXvfbTest {
 protected:
  PlexaEditorFrameXvfbTest() {
    SetPlexaViewsHost(&mHost);
    // The file handler loads into the current song: the fixtures' songs
    // made and dropped on the way left none.
    if (CurrentSong() != mpSong.Get()) {
      mpSong = new TVelmoraSong();
      mpSong->SetNumberOfInstruments(1);
    }
  }
  ~PlexaEditorFrameXvfbTest() override { SetPlexaViewsHost(nullptr); }

  void TearDown() override {
    SamplePaneXvfbTest::TearDown();
    mViewFactory.reset();
  }

  void AddToSong() override {
    // The chains show their devices in the default device view.
    mViewFactory.emplace();
    RegisterInstrumentModelClasses();
    RegisterSampleModulationDeviceTypes();
    TInstrumentSampleGenerator& samples = Samples();
    while (samples.ModulationSetCount() > 0) samples.DeleteModulationSet(0);
    for (int i = 0; i < 2; ++i) {
      samples.InsertModulationSet(i);
      samples.ModulationSet(i)->SetName(TString(i == 0 ? u"A" : u"B"));
    }
    const TPtr<TSampleLfoModulationDevice> lfo(new TSampleLfoModulationDevice());
    samples.ModulationSet(0)->InsertDeviceForTarget(lfo.Get(), TInstrumentTypes::kVolume);
    for (int i = 0; i < samples.SampleCount(); ++i) samples.Sample(i)->ModulationSetIndex().SetValue(0);
    samples.SetSelectedModulationSetIndex(0);
  }
  // The frame's own sample pane stands in for the fixture's.
  TPtr<TView> LeftView() override {
    mpEditorFrame = new TPlexaEditorFrameView(mpSong.Get());
    for (const TPtr<TView>& child : mpEditorFrame->NavigatorPanel().Children()) {
      if (auto* pane = dynamic_cast<TSampleNavigatorView*>(child.Get())) mpPane = pane;
    }
    return mpEditorFrame;
  }
  bool ShowsSamplePane() const override { return false; }
  TSurfaceSize WindowSize() const override { return TSurfaceSize{1320, 720}; }
  void ReleaseViews() override { mpEditorFrame.Reset(); }
  std::string ShotPrefix() const override { return "plexa-frame-x11-"; }

  TSampleGeneratorView& Body() const { return mpEditorFrame->SampleGeneratorPlace(); }
  TInstrumentPhraseGenerator& PhraseGenerator() const {
    return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(0)).PhraseGenerator();
  }
  // The "Phrases" tab clicked, then the grid's "+": the phrase editor
  // shows the new phrase; whether it came.
  bool ClickToAPhrase() {
    TPlexaPhraseGeneratorView& page = mpEditorFrame->PhraseGenerator();
    ClickAt(CentreOf(*mpEditorFrame->TabField().ButtonAt(TPlexaEditorFrameView::kTabPhrases)));
    if (!WaitUntil([&] {
          Frame(10);
          mpFrame->RefreshRecursive();
          return page.IsPhraseEditorShown() && page.PhraseGrid().IsShownInTree();
        })) {
      return false;
    }
    mpFrame->RefreshRecursive();
    ClickAt(CentreOf(page.PhraseGrid().InsertButton()));
    const bool made = WaitUntil([&] {
      Frame(10);
      mpFrame->RefreshRecursive();
      return PhraseGenerator().PhraseCount() == 1 && page.PhraseEditor().Phrase() != nullptr;
    });
    mpFrame->RefreshRecursive();
    return made;
  }

  PlexaViewsRig::TTestViewsHost mHost;
  TPtr<TPlexaEditorFrameView> mpEditorFrame;
  std::optional<DeviceViewTest::TScopedViewFactory> mViewFactory;
};

// A click on the "Modulation" tab shows the matrix and the preview over
// the set editor; a click on the editor's "Pitch" button moves the target
// the preview draws, and the preview's range panel appears.
TEST_F(PlexaEditorFrameXvfbTest, TheModulationTabShowsItsThreeViews) {
  TSampleModulationMatrixView* matrix = SampleModulationMatrixOf(Body());
  ASSERT_NE(matrix, nullptr);
  auto* preview = dynamic_cast<TSampleModulationPreviewView*>(Body().ModulationPreviewView());
  TSampleModulationView* editor = matrix->ModulationEditor();
  ASSERT_NE(preview, nullptr);
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(matrix->IsShownInTree());
  ClickAt(CentreOf(*mpEditorFrame->TabField().ButtonAt(TPlexaEditorFrameView::kTabModulation)));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return mpEditorFrame->CurrentTab() == TPlexaEditorFrameView::kTabModulation;
  }));
  mpFrame->RefreshRecursive();
  EXPECT_EQ(Body().ActivePaneIndex(), TSampleGeneratorView::kModulationPane);
  EXPECT_TRUE(matrix->IsShownInTree());
  EXPECT_TRUE(preview->IsShownInTree());
  EXPECT_TRUE(editor->IsShownInTree());
  EXPECT_EQ(matrix->CurrentPage()->SetRow(0)->AbsoluteRect().mHeight > 0, true);
  Shot("modulation-tab");

  ClickAt(CentreOf(editor->TargetButton(TInstrumentTypes::kPitch)));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return editor->CurrentTargetIndex() == TInstrumentTypes::kPitch;
  }));
  mpFrame->RefreshRecursive();
  EXPECT_NE(preview->PitchPanel(), nullptr);
  Shot("modulation-tab-pitch");
}

// Set B's lamp assigns the samples selected in the frame's sample list:
// Snare and Hat move to B, Kick and Clap stay with A, in one step.
TEST_F(PlexaEditorFrameXvfbTest, TheMatrixLampAssignsTheListsSelectedSamples) {
  ASSERT_EQ(&mpEditorFrame->NavigatorPanel(), mpPane->Parent());
  ClickAt(CentreOf(*mpEditorFrame->TabField().ButtonAt(TPlexaEditorFrameView::kTabModulation)));
  ClickAt(RowPoint(1));
  ShiftClickAt(RowPoint(2));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return mpPane->SelectedSamples().Count() == 2;
  }));
  TSampleModulationMatrixView* matrix = SampleModulationMatrixOf(Body());
  ASSERT_NE(matrix, nullptr);
  const int steps = Steps();
  ClickAt(CentreOf(matrix->CurrentPage()->SetRow(1)->Chooser()));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return Samples().Sample(1)->ModulationSetIndex().Value() == 1;
  }));
  const int expected[] = {0, 1, 1, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Samples().Sample(i)->ModulationSetIndex().Value(), expected[i]) << i;
  EXPECT_EQ(Steps(), steps + 1);
  Shot("modulation-tab-assigned");
}

// The phrases page by real clicks: the "Phrases" tab shows the phrase
// editor, the grid's "+" makes a phrase, the editor's edit box turns edit
// mode on; with the cursor on a volume field the on-screen keys carry the
// volume commands, and a click on "7" writes "70" and moves the cursor a
// line down; the "Keyzones" tab hides the editor and clears the labels.
TEST_F(PlexaEditorFrameXvfbTest, ThePhrasesPageEntersAVolumeCommandFromTheOnScreenKeys) {
  TPlexaPhraseGeneratorView& page = mpEditorFrame->PhraseGenerator();
  ASSERT_TRUE(ClickToAPhrase());
  ClickAt(CentreOf(page.PhraseEditor().EditOnOffBox()));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    mpFrame->RefreshRecursive();
    return page.PhraseEditor().IsEditMode();
  }));
  TInstrumentPhrase& phrase = *page.PhraseEditor().Phrase();
  phrase.SetVolumeColumnVisible(true);
  phrase.SetCursorInNoteColumn(0, phrase.NoteColumnFieldPosition(TPatternLineContainer::kVolumeField));
  Frame(10);
  mpFrame->RefreshRecursive();
  TComputerKeyboardView::TKeyView* seven = page.ComputerKeyboard().KeyOf(LayoutKeyCodeForCharacter(u'7'));
  TComputerKeyboardView::TKeyView* fadeIn = page.ComputerKeyboard().KeyOf(LayoutKeyCodeForCharacter(u'I'));
  ASSERT_NE(seven, nullptr);
  ASSERT_NE(fadeIn, nullptr);
  EXPECT_TRUE(seven->IsAssigned());
  EXPECT_EQ(VelmoraTest::Utf8(fadeIn->Assignment().mText), "Ix: Fade volume in by x volume units");
  Shot("phrases-volume-labels");

  const int line = page.PhraseEditor().CursorLine();
  ClickAt(CentreOf(*seven));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    mpFrame->RefreshRecursive();
    return phrase.Line(line).NoteColumn(0).mVolume.mValue == MakeCharPair(u'7', u'0');
  }));
  EXPECT_EQ(page.PhraseEditor().CursorLine(), line + 1);
  Shot("phrases-volume-entered");

  ClickAt(CentreOf(*mpEditorFrame->TabField().ButtonAt(TPlexaEditorFrameView::kTabKeyzones)));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    mpFrame->RefreshRecursive();
    return !page.IsPhraseEditorShown();
  }));
  mpFrame->RefreshRecursive();
  EXPECT_FALSE(seven->IsAssigned());
  EXPECT_TRUE(page.PhraseGrid().IsShownInTree());
  Shot("phrases-editor-hidden");
}

// The keymap's strip under the phrase editor by real input: a double click
// on the LPB box opens its text field, "8" and Return give the selected
// phrase 8 lines per beat as one step; a click on the loop switch turns the
// phrase's loop off and disables the loop lines.
TEST_F(PlexaEditorFrameXvfbTest, ThePhraseStripTakesTypedAndClickedValues) {
  TPlexaPhraseGeneratorView& page = mpEditorFrame->PhraseGenerator();
  ASSERT_TRUE(ClickToAPhrase());
  ASSERT_TRUE(page.KeymapProperties().IsShownInTree());
  ASSERT_TRUE(page.KeymapProperties().LinesPerBeatBox().IsEnabled());
  TInstrumentPhrase& phrase = *PhraseGenerator().PhraseAt(0);
  TInstrumentPhraseMapPropertiesView& strip = page.KeymapProperties();
  const int steps = Steps();
  MoveTo(CentreOf(strip.LinesPerBeatBox().Dragger()));
  for (int i = 0; i < 2; ++i) {
    Button(1, true);
    Settle();
    Button(1, false);
    Settle();
  }
  ASSERT_TRUE(WaitUntil([&] {
    Frame(0);
    return strip.LinesPerBeatBox().Dragger().IsEditingText();
  }));
  Stroke(XK_8);
  Stroke(XK_Return);
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return phrase.LinesPerBeat().Value() == 8;
  }));
  EXPECT_EQ(Steps(), steps + 1);

  ClickAt(CentreOf(strip.LoopSwitch()));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    mpFrame->RefreshRecursive();
    return !phrase.TriggerOptions().Loop().Value();
  }));
  EXPECT_FALSE(strip.LoopStartBox().IsEnabled());
  EXPECT_EQ(Steps(), steps + 2);
  Shot("phrases-strip");
}

}  // namespace velmora

namespace velmora {

// The frame with the instance's large editor and the modulation device
// views: set "A" also holds an envelope device on the volume, whose view in
// the set editor opens the large editor in the frame's panel.
// The keymap by real input in Keymap mode: a double click on free keys
// maps a new phrase over the octave, a drag of the box's right edge widens
// it by three keys; each one step.
TEST_F(PlexaEditorFrameXvfbTest, TheKeymapMapsAndWidensByRealInput) {
  TPlexaPhraseGeneratorView& page = mpEditorFrame->PhraseGenerator();
  ASSERT_TRUE(ClickToAPhrase());
  {
    TUndoManeuverScope gesture(mpSong.Get());
    PhraseGenerator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kKeymap);
  }
  TInstrumentPhraseMapContainerView& keymap = page.KeymapView().ContainerView();
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    mpFrame->RefreshRecursive();
    return page.KeymapView().IsShownInTree() && !keymap.IsEditingLocked();
  }));
  const TInstrumentPhraseMap& map = PhraseGenerator().PhraseMap();
  const int mappings = map.MappingCount();
  const int steps = Steps();
  // The middle of the row's shown part, on free keys.
  const TRect shown = page.KeymapScroller().Scroller()->AbsoluteRect();
  const TRect row = keymap.AbsoluteRect();
  const TPoint at{shown.mX + shown.mWidth / 2, row.mY + row.mHeight / 2};
  ASSERT_EQ(keymap.MappingViewAt(at.mX, at.mY), nullptr);
  MoveTo(at);
  for (int i = 0; i < 2; ++i) {
    Button(1, true);
    Frame(0);
    Button(1, false);
    Frame(0);
  }
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    mpFrame->RefreshRecursive();
    return map.MappingCount() == mappings + 1;
  }));
  EXPECT_EQ(Steps(), steps + 1);
  const TInstrumentPhraseMapping* made = map.SelectedMapping();
  ASSERT_NE(made, nullptr);
  const TRange<int> range = made->NoteRange();
  EXPECT_EQ(range.mMin % 12, 0);
  EXPECT_LE(range.mMax - range.mMin, 11);
  Shot("keymap-mapped");

  const TRect box = keymap.CurrentMappingView()->AbsoluteRect();
  const double key = page.KeymapContent().Piano().OctaveWidth() / 12.0;
  const TPoint edge{box.mX + box.mWidth - 2, box.mY + box.mHeight / 2};
  MoveTo(edge);
  Button(1, true);
  Frame(20);
  // Into the middle of the third key past the end.
  for (int i = 1; i <= 3; ++i) {
    MoveTo(TPoint{box.mX + int32_t((range.mMax - range.mMin + i + 0.5) * key), edge.mY});
  }
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    mpFrame->RefreshRecursive();
    return made->NoteRange().mMax != range.mMax;
  }));
  EXPECT_EQ(made->NoteRange().mMax, range.mMax + 3);
  EXPECT_EQ(made->NoteRange().mMin, range.mMin);
  EXPECT_EQ(Steps(), steps + 2);
  Shot("keymap-widened");
}

class PlexaEnvelopePanelXvfbTest : public PlexaEditorFrameXvfbTest {
 protected:
  void AddToSong() override {
    PlexaEditorFrameXvfbTest::AddToSong();
    if (!TBaseViewsPrefs::Instance()) mOwnBasePrefs = TBaseViewsPrefs::Create(false) != nullptr;
    if (!TMidiMappingFrameStatics::Instance()) {
      mOwnFrameStatics = TMidiMappingFrameStatics::Create(false) != nullptr;
    }
    TBaseViewsPrefs::Instance()->mEnvelopeEditorIsDetached = false;
    TExternalEnvelopeView::Create(false);
    SetDeviceViewClassTable(&mTable);
    ModulationDeviceViewsModuleInit();
    mViewFactory.reset();
    mViewFactory.emplace(true);
    const TPtr<TSampleEnvelopeModulationDevice> device(new TSampleEnvelopeModulationDevice());
    Samples().ModulationSet(0)->InsertDeviceForTarget(device.Get(), TInstrumentTypes::kVolume);
    mpDevice = device.Get();
    EnvelopeViewTest::Given(mpDevice->Nodes(), 64, {{0, 0.0f}, {16, 0.5f}, {63, 1.0f}});
  }
  void TearDown() override {
    PlexaEditorFrameXvfbTest::TearDown();
    if (!mpDevice) return;
    ModulationDeviceViewsModuleExit();
    SetDeviceViewClassTable(nullptr);
    TExternalEnvelopeView::Destroy();
    if (mOwnFrameStatics) TMidiMappingFrameStatics::Destroy();
    if (mOwnBasePrefs) TBaseViewsPrefs::Destroy();
  }
  // Presses at `from`, moves there in steps, releases; the points are in
  // the frame's window, or in `window` when given.
  void DragAt(TPoint from, TPoint to, const TWindow* window = nullptr) {
    if (window) {
      const TPoint origin = ScreenOriginOf(window);
      for (TPoint* point : {&from, &to}) {
        *point = TPoint{point->mX + origin.mX - mOrigin.mX, point->mY + origin.mY - mOrigin.mY};
      }
    }
    MoveTo(from);
    Button(1, true);
    Frame(20);
    for (int step = 1; step <= 4; ++step) {
      MoveTo(TPoint{from.mX + (to.mX - from.mX) * step / 4, from.mY + (to.mY - from.mY) * step / 4});
    }
    Button(1, false);
    Frame(20);
  }
  // The Modulation tab by a click, and the envelope device's view in its
  // set editor.
  TSampleEnvelopeModulationDeviceView* ShowEnvelopeDeviceView() {
    ClickAt(CentreOf(*mpEditorFrame->TabField().ButtonAt(TPlexaEditorFrameView::kTabModulation)));
    const bool shown = WaitUntil([&] {
      Frame(10);
      return mpEditorFrame->CurrentTab() == TPlexaEditorFrameView::kTabModulation;
    });
    EXPECT_TRUE(shown);
    mpFrame->RefreshRecursive();
    TSampleModulationView* editor = SampleModulationMatrixOf(Body())->ModulationEditor();
    return dynamic_cast<TSampleEnvelopeModulationDeviceView*>(
        editor->CurrentChainView()->Content()->DeviceViewOf(mpDevice));
  }
  TRect ModulationRowInWindow() const { return Body().ModulationRowRect(); }
  // Room for the envelope view beside the LFO's.
  TSurfaceSize WindowSize() const override { return TSurfaceSize{1560, 760}; }

  TDeviceViewClassTable mTable;
  TSampleEnvelopeModulationDevice* mpDevice = nullptr;
  bool mOwnBasePrefs = false;
  bool mOwnFrameStatics = false;
};

// Through the mouse: the Modulation tab, then the envelope view's "Ext.
// Editor" lays the panel over the matrix and the preview with the focus on
// its envelope; a point dragged there moves in one undo step; a click on a
// tab closes the panel.
TEST_F(PlexaEnvelopePanelXvfbTest, TheExtEditorOpensThePanelAndADragIsOneStep) {
  TSampleEnvelopeModulationDeviceView* view = ShowEnvelopeDeviceView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->ExternalEditorSwitch().IsShownInTree());
  ClickAt(CentreOf(view->ExternalEditorSwitch()));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return mpEditorFrame->IsEmbeddedEnvelopeEditorVisible();
  }));
  mpFrame->RefreshRecursive();
  TPlexaEmbeddedEnvelopeEditorView& panel = mpEditorFrame->EmbeddedEnvelopeEditor();
  ASSERT_NE(panel.ContentEnvelopeView(), nullptr);
  EXPECT_EQ(panel.ContentEnvelopeView()->SelectedEnvelope(), &mpDevice->Nodes());
  EXPECT_EQ(panel.AbsoluteRect(), ModulationRowInWindow());
  EXPECT_EQ(mpFrame->FocusedView(), panel.ContentEnvelopeView());
  EXPECT_TRUE(view->ExternalEditorSwitch().IsOn());
  Shot("envelope-panel");

  const TEnvelopeGraphView& graph = *panel.ContentEnvelopeView()->SelectedGraph();
  const int32_t y = graph.PixelAtValue(0.5f);
  const int steps = Steps();
  DragAt(TPoint{graph.PixelAtTime(16), y}, TPoint{graph.PixelAtTime(32), y});
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return EnvelopeViewTest::TimesOf(mpDevice->Nodes()) == "0 32 63";
  }));
  EXPECT_EQ(Steps(), steps + 1);
  Shot("envelope-panel-dragged");

  ClickAt(CentreOf(*mpEditorFrame->TabField().ButtonAt(TPlexaEditorFrameView::kTabKeyzones)));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return !mpEditorFrame->IsEmbeddedEnvelopeEditorVisible();
  }));
  EXPECT_EQ(mpEditorFrame->CurrentTab(), TPlexaEditorFrameView::kTabKeyzones);
  EXPECT_EQ(Steps(), steps + 1);
}

namespace {
TWindow* gEnvelopePanelMainWindow = nullptr;
}  // namespace

// Detached, "Ext. Editor" opens the large editor in a window of its own on
// the device's envelope, the frame's panel staying hidden; a point dragged
// there by real input moves in one undo step; Escape there closes it and
// the switch goes off.
TEST_F(PlexaEnvelopePanelXvfbTest, DetachedTheExtEditorsWindowTakesADragAsOneStep) {
  const TWindowApplicationHooks saved = WindowApplicationHooks();
  // Also after a failed assertion: later tests must not reach this window.
  const TScopeExit restoreHooks([saved] {
    WindowApplicationHooks() = saved;
    gEnvelopePanelMainWindow = nullptr;
  });
  gEnvelopePanelMainWindow = mpWindow.Get();
  WindowApplicationHooks().mpMainWindow = [] { return gEnvelopePanelMainWindow; };
  TBaseViewsPrefs& prefs = *TBaseViewsPrefs::Instance();
  prefs.mEnvelopeEditorIsDetached = true;
  prefs.mEnvelopeEditorDialogPosition = TPoint{300, 200};
  TSampleEnvelopeModulationDeviceView* view = ShowEnvelopeDeviceView();
  ASSERT_NE(view, nullptr);
  ClickAt(CentreOf(view->ExternalEditorSwitch()));
  TEnvelopeEditorDialog* dialog = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    Frame(20);
    dialog = TEnvelopeEditorDialog::Instance();
    return dialog && dialog->HasHandle() && dialog->IsVisible();
  }));
  ASSERT_TRUE(WaitViewable(HandleOf(dialog)));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(20);
    return dialog->MainFrameView()->Size() == dialog->ClientSize() && dialog->HasSystemFocus();
  }));
  EXPECT_FALSE(mpEditorFrame->IsEmbeddedEnvelopeEditorVisible());
  EXPECT_TRUE(view->ExternalEditorSwitch().IsOn());
  TEnvelopeView& envelope = dialog->Content()->EnvelopeView();
  EXPECT_EQ(envelope.SelectedEnvelope(), &mpDevice->Nodes());
  envelope.ZoomOutFully();
  dialog->MainFrameView()->RefreshRecursive();
  Frame(20);
  EXPECT_NE(ViewsXvfbTest::WindowScreenshot(*dialog, ShotPrefix() + "envelope-dialog"), nullptr);

  const TEnvelopeGraphView& graph = *envelope.SelectedGraph();
  const int32_t y = graph.PixelAtValue(0.5f);
  const int steps = Steps();
  DragAt(TPoint{graph.PixelAtTime(16), y}, TPoint{graph.PixelAtTime(32), y}, dialog);
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return EnvelopeViewTest::TimesOf(mpDevice->Nodes()) == "0 32 63";
  }));
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_NE(ViewsXvfbTest::WindowScreenshot(*dialog, ShotPrefix() + "envelope-dialog-dragged"),
            nullptr);

  Stroke(XK_Escape);
  ASSERT_TRUE(WaitUntil([&] {
    Frame(20);
    mpFrame->RefreshRecursive();
    return TEnvelopeEditorDialog::Instance() == nullptr && !view->ExternalEditorSwitch().IsOn();
  }));
  EXPECT_EQ(Steps(), steps + 1);
}

// Every modulation device type of a loaded instrument in the chains of the
// Modulation tab, each in its own view class: the tab and the target
// buttons by real clicks, the combined device in set "B" of its own, the
// follower on Cutoff once the set has a filter; the mixer's view hidden.
TEST_F(PlexaEnvelopePanelXvfbTest, EachDeviceTypeShowsItsOwnViewInTheChains) {
  TSampleModulationSet& a = *Samples().ModulationSet(0);
  TSampleModulationSet& b = *Samples().ModulationSet(1);
  std::vector<TPtr<TSampleModulationDevice>> volume;
  for (TSampleModulationDevice* device : std::initializer_list<TSampleModulationDevice*>{
           new TSampleOperandModulationDevice(), new TSampleVelocityTrackingModulationDevice(),
           new TSampleKeyTrackingModulationDevice(), new TSampleAhdsrModulationDevice(),
           new TSampleFaderModulationDevice(), new TSampleStepperModulationDevice()}) {
    volume.emplace_back(device);
    a.InsertDeviceForTarget(device, TInstrumentTypes::kVolume);
  }
  a.FilterTypeObservable().SetValue(1);
  const TPtr<TSampleModulationDevice> follower(new TSampleAutoAmpModulationDevice());
  a.InsertDeviceForTarget(follower.Get(), TInstrumentTypes::kCutoff);
  const TPtr<TSampleModulationDevice> combined(new TSampleCompatibilityModulationDevice());
  b.InsertDeviceForTarget(combined.Get(), TInstrumentTypes::kVolume);
  // The fixture's LFO and envelope are on Volume too.
  for (int i = 0; i < a.DeviceCount(); ++i) {
    auto* device = dynamic_cast<TSampleModulationDevice*>(a.Device(i));
    if (device && device->TargetKind() == TInstrumentTypes::kVolume &&
        (dynamic_cast<TSampleLfoModulationDevice*>(device) || device == mpDevice)) {
      volume.emplace_back(device);
    }
  }
  ASSERT_EQ(volume.size(), 8u);
  TSampleEnvelopeModulationDeviceView* envelope = ShowEnvelopeDeviceView();
  ASSERT_NE(envelope, nullptr);
  TSampleModulationView& editor = *SampleModulationMatrixOf(Body())->ModulationEditor();
  // Each device's view in the shown chain: of its own class, shown or not.
  const auto viewOf = [&](const TSampleModulationDevice* device) -> const TFilterDeviceView* {
    return editor.CurrentChainView()->Content()->DeviceViewOf(device);
  };
  const auto expectOwnView = [&](const TSampleModulationDevice* device, bool shown) {
    const std::string type = VelmoraTest::Utf8(device->ClassName());
    SCOPED_TRACE(type);
    const TFilterDeviceView* view = viewOf(device);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->IsVisible(), shown);
    const std::string name = typeid(*view).name();
    EXPECT_NE(name.find(type + "View"), std::string::npos) << name;
  };
  for (const TPtr<TSampleModulationDevice>& device : volume) expectOwnView(device.Get(), true);
  expectOwnView(a.MixerDevice(), false);
  Shot("modulation-chain-volume");

  // The target's button clicked; whether the editor shows its chain.
  const auto showTarget = [&](int target) {
    ClickAt(CentreOf(editor.TargetButton(target)));
    return WaitUntil([&] {
      Frame(10);
      return editor.CurrentTargetIndex() == target;
    });
  };
  ASSERT_TRUE(showTarget(TInstrumentTypes::kCutoff));
  mpFrame->RefreshRecursive();
  Frame(10);
  expectOwnView(follower.Get(), true);
  Shot("modulation-chain-cutoff");

  ASSERT_TRUE(showTarget(TInstrumentTypes::kVolume));
  Samples().SetSelectedModulationSetIndex(1);
  mpFrame->RefreshRecursive();
  Frame(10);
  expectOwnView(combined.Get(), true);
  Shot("modulation-chain-combined");
}

// The bar's instrument chooser by real clicks: a click beside the preset
// name opens the preset browser; the load icon asks for an instrument
// file (cancelled: nothing changes); the info icon twice shows one
// "Instrument Info" window.
TEST_F(PlexaEditorFrameXvfbTest, TheInstrumentChooserAnswersRealClicks) {
  TBaseViewsPrefs::Create(false);
  mpPlatform->mpMainWindow = mpWindow.Get();
  TPlexaInstrumentChooser& chooser = mpEditorFrame->GlobalProperties().InstrumentChooser();
  const TRect rect = chooser.AbsoluteRect();
  ClickAt(TPoint{rect.mX + 12, rect.mY + rect.mHeight - 6});
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return TPresetChooserDialog::Instance() != nullptr;
  }));
  Shot("instrument-chooser-browser");
  TPresetChooserDialog::Instance()->Destroy();

  {
    VelmoraTest::TDialogScript script;
    ClickAt(CentreOf(chooser.LoadIcon()));
    ASSERT_TRUE(WaitUntil([&] {
      Frame(10);
      return script.mShown.size() == 1;
    }));
    EXPECT_EQ(script.mShown[0], "open: Load Instrument Preset");
    EXPECT_EQ(TPresetChooserDialog::Instance(), nullptr);
    EXPECT_EQ(Steps(), 0);
  }

  ClickAt(CentreOf(chooser.InfoIcon()));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return TInstrumentCommentsDialog::Instance() != nullptr;
  }));
  TInstrumentCommentsDialog* dialog = TInstrumentCommentsDialog::Instance();
  ClickAt(CentreOf(chooser.InfoIcon()));
  for (int i = 0; i < 5; ++i) Frame(10);
  EXPECT_EQ(TInstrumentCommentsDialog::Instance(), dialog);
  EXPECT_TRUE(dialog->IsVisible());
  Shot("instrument-chooser-info");
  dialog->Destroy();
  mpPlatform->mpMainWindow = nullptr;
  TBaseViewsPrefs::Destroy();
}

// The phrase chooser of the tab row by real clicks: phrases written by the
// phrase's own writer into the bundled library (sub-folders with numbers
// in natural order before the folder's own) and the user's folder are
// listed under their libraries; a click on an entry loads it into the
// selected phrase as one "Apply Preset" step.
TEST_F(PlexaEditorFrameXvfbTest, ThePhraseChoosersMenuOpensByAClickAndLoadsAPhrase) {
  ASSERT_TRUE(ClickToAPhrase());
  TInstrumentPhrase& phrase = *PhraseGenerator().PhraseAt(0);
  const std::string extension = VelmoraTest::Utf8(phrase.PresetFileWildcard()).substr(1);
  const std::string factory = mDevices.mFactoryFolder + "Phrases/";
  const std::string user = mDevices.mUserFolder + "Phrases/";
  const std::vector<std::pair<std::string, int>> files = {{factory + "Beats 10/Break", 40},
                                                          {factory + "Beats 2/Fill", 24},
                                                          {factory + "Groove", 48},
                                                          {user + "Mine", 56}};
  for (const auto& [file, lines] : files) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    phrase.SetNumberOfLines(lines);
    ASSERT_TRUE(phrase.SavePresetFile(VelmoraTest::Text(file + extension)));
  }
  phrase.SetNumberOfLines(TInstrumentPhrase::kDefaultNumberOfLines);
  if (TPresetFileCache* cache = TPresetFileCache::Instance()) {
    cache->InvalidateLibrary();
    cache->InvalidateUserLibrary();
  }
  mpSong->ClearUndoHistory();

  auto& place = dynamic_cast<TInstrumentPresetChooserViewBase&>(mpEditorFrame->CurrentPresetChooser());
  TPresetChooserView& chooser = place.PresetChooser();
  ASSERT_EQ(chooser.PresetNode(), &phrase);
  const TRect rect = chooser.AbsoluteRect();
  ClickAt(TPoint{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2});
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return MeterTest::OpenMenusOf(*mpWindow).size() == 1;
  }));
  TContextMenu* menu = MeterTest::OpenMenusOf(*mpWindow)[0];
  ASSERT_TRUE(WaitViewable(HandleOf(menu)));
  std::vector<std::string> captions;
  for (const TPtr<TMenuEntry>& entry : menu->RootLevel()->Content()->Entries()) {
    const std::string separator = VelmoraTest::Utf8(entry->SeparatorTitle());
    if (entry->mSeparatorAbove) captions.push_back("--- " + separator);
    captions.push_back(VelmoraTest::Utf8(entry->mCaption) + (entry->HasChildren() ? " >" : ""));
  }
  EXPECT_EQ(captions, (std::vector<std::string>{
                          "Init", "--- Bundled Content", "Beats 2 >", "Beats 10 >", "Groove",
                          "--- User Library", "Mine", "--- ", "Save Preset", "Save Preset As...",
                          "Delete Preset", "Rename Preset...", "--- ", "Import Phrase...",
                          "Export Phrase..."}));
  ASSERT_NE(ViewsXvfbTest::WindowScreenshot(*menu, ShotPrefix() + "phrase-preset-menu"), nullptr);
  ASSERT_TRUE(ViewsXvfbTest::ClickMenuEntry(*this, *menu->RootLevel(), u"Groove", [&] { Frame(10); }));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return phrase.NumberOfLines() == 48;
  }));
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(VelmoraTest::LastStepName(*mpSong), "Apply Preset");
  EXPECT_EQ(VelmoraTest::Utf8(chooser.DisplayText()), "Groove");
  mpSong->Undo();
  EXPECT_EQ(phrase.NumberOfLines(), TInstrumentPhrase::kDefaultNumberOfLines);
}

// The load icon by real clicks, the file dialog answered by the test: a
// damaged file changes nothing and says so; an instrument file replaces
// the song's instrument in one undo step, the bar shows its name and
// description, and its "Show comments after loading" opens the window
// titled "Instrument Info" on it; undo brings the old one back. The
// song's dialog after a song load is titled "Song Comments".
TEST_F(PlexaEditorFrameXvfbTest, TheInstrumentChooserLoadsTheChosenFile) {
  ASSERT_EQ(CurrentSong(), mpSong.Get());
  // The plug-in's loads keep no spare instrument behind the loaded one.
  SetPluginModeFlag(true);
  TBaseViewsPrefs::Create(false);
  mpPlatform->mpMainWindow = mpWindow.Get();
  InstallCommentDialogs(true);
  const TScopeExit restore([this] {
    InstallCommentDialogs(false);
    if (TInstrumentCommentsDialog* dialog = TInstrumentCommentsDialog::Instance()) dialog->Destroy();
    mpPlatform->mpMainWindow = nullptr;
    TBaseViewsPrefs::Destroy();
    SetPluginModeFlag(false);
  });
  auto instrument = [this] { return static_cast<TVelmoraInstrument*>(mpSong->Instrument(0)); };
  auto& comments = instrument()->GlobalProperties().Comments();
  comments.Append(VelmoraTest::Text("From the file"));
  instrument()->GlobalProperties().ShowCommentsAfterLoading() = true;
  ASSERT_TRUE(Handler().SaveInstrument(TDirectory(VelmoraTest::Text(mFolder)), VelmoraTest::Text("Chosen.xvmi")));
  comments.RemoveAll();
  instrument()->GlobalProperties().ShowCommentsAfterLoading() = false;
  instrument()->Name().SetValue(VelmoraTest::Text("Before"));
  ASSERT_TRUE(VelmoraTest::WriteFileText(mFolder + "Broken.xvmi", "not an instrument"));
  mpSong->ClearUndoHistory();
  const TPtr<TVelmoraInstrument> before(instrument());
  TPlexaInstrumentChooser& chooser = mpEditorFrame->GlobalProperties().InstrumentChooser();
  const std::string describedBefore = VelmoraTest::Utf8(chooser.Description());

  VelmoraTest::TDialogScript script;
  script.mChosenPaths = {mFolder + "Broken.xvmi", mFolder + "Chosen.xvmi"};
  ClickAt(CentreOf(chooser.LoadIcon()));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return script.mShown.size() == 2;
  }));
  EXPECT_NE(script.mShown[1].find("corrupt"), std::string::npos) << script.mShown[1];
  EXPECT_EQ(instrument(), before.Get());
  EXPECT_EQ(VelmoraTest::Utf8(instrument()->Name()), "Before");
  EXPECT_EQ(Steps(), 0);

  ClickAt(CentreOf(chooser.LoadIcon()));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return instrument() != before.Get() && TInstrumentCommentsDialog::Instance() != nullptr;
  }));
  EXPECT_EQ(script.mShown.size(), 3u);
  EXPECT_EQ(mpSong->InstrumentCount(), 1);
  EXPECT_EQ(VelmoraTest::Utf8(instrument()->Name()), "Chosen");
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(VelmoraTest::Utf8(chooser.PresetChooser().DisplayText()), "Chosen");
  EXPECT_EQ(VelmoraTest::Utf8(chooser.Description()), "From the file");
  EXPECT_EQ(chooser.ObservedInstrument(), instrument());
  TInstrumentCommentsDialog* dialog = TInstrumentCommentsDialog::Instance();
  ASSERT_TRUE(WaitViewable(HandleOf(dialog)));
  EXPECT_EQ(Text(HandleOf(dialog), "_NET_WM_NAME"), "Instrument Info");
  ASSERT_NE(dialog->View(), nullptr);
  EXPECT_EQ(dialog->View()->Instrument(), instrument());
  Shot("instrument-chooser-loaded");
  EXPECT_NE(ViewsXvfbTest::WindowScreenshot(*dialog, ShotPrefix() + "instrument-chooser-loaded-info"), nullptr);

  mpSong->Undo();
  Frame(10);
  EXPECT_EQ(VelmoraTest::Utf8(instrument()->Name()), "Before");
  EXPECT_EQ(chooser.ObservedInstrument(), instrument());
  EXPECT_EQ(VelmoraTest::Utf8(chooser.Description()), describedBefore);

  // The song's dialog as the file handler opens it after a song load.
  ShowSongCommentsAfterLoad(mpSong.Get());
  TSongCommentsDialog* songDialog = TSongCommentsDialog::Instance();
  ASSERT_NE(songDialog, nullptr);
  ASSERT_TRUE(WaitViewable(HandleOf(songDialog)));
  EXPECT_EQ(Text(HandleOf(songDialog), "_NET_WM_NAME"), "Song Comments");
  songDialog->Destroy();
}

// The help button by a real click opens "Plexa Help" at its lower-left
// corner; with automatic checks off, a real click on "Check for
// Updates..." still runs the check.
TEST_F(PlexaEditorFrameXvfbTest, TheHelpMenuAnswersRealClicks) {
  mHost.mAutomaticChecks = false;
  mpPlatform->mpMainWindow = mpWindow.Get();
  const TScopeExit restore([this] { mpPlatform->mpMainWindow = nullptr; });
  const TView& help = mpEditorFrame->GlobalProperties().HelpButton();
  ClickAt(CentreOf(help));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return MeterTest::OpenMenusOf(*mpWindow).size() == 1;
  }));
  TContextMenu* menu = MeterTest::OpenMenusOf(*mpWindow)[0];
  ASSERT_TRUE(WaitViewable(HandleOf(menu)));
  const TRect button = help.AbsoluteRect();
  // Context menus open one pixel past their point.
  EXPECT_EQ(ScreenOriginOf(menu), (TPoint{mOrigin.mX + button.mX + 1, mOrigin.mY + button.mY + button.mHeight + 1}));
  EXPECT_EQ(menu->RootLevel()->Content()->Entries().Count(), 8);
  ASSERT_NE(ViewsXvfbTest::WindowScreenshot(*menu, ShotPrefix() + "help-menu"), nullptr);
  ASSERT_TRUE(ViewsXvfbTest::ClickMenuEntry(*this, *menu->RootLevel(), u"Check for Updates...", [&] { Frame(10); }));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return !mHost.mRequests.empty();
  }));
  EXPECT_EQ(mHost.mRequests, std::vector<std::string>{"check with automatic checks off"});
}

}  // namespace velmora

namespace velmora {

namespace {

// A path quoted for the shell.
std::string ShellQuoted(const std::string& path) { return "'" + path + "'"; }

}  // namespace

// The disk browser 228 wide at the right of the frame, on a folder the
// test writes with sox and zip and the file handler's own saves.
class PlexaBrowserBesideFrameXvfbTest : public PlexaEditorFrameXvfbTest {
 protected:
  static constexpr int kBrowserWidth = 228;

  void SetUp() override {
    PlexaEditorFrameXvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    mLibrary = mFolder + "Browser/";
    WriteFolder();
    if (HasFatalFailure()) return;
    for (int i = 0; i < 3; ++i) {
      mHost.mBrowserPrefs.mpLastBrowsedDirectories->At(i)->SetSelectedNodeName(VelmoraTest::Text(mLibrary));
    }
    const TSurfaceSize size = WindowSize();
    mpLeft->SetSize(size.mWidth - kBrowserWidth - 2, size.mHeight);
    mpBrowser = new TPlexaDiskBrowserView();
    mpBrowser->SetPosition(size.mWidth - kBrowserWidth, 0);
    mpBrowser->SetSize(kBrowserWidth, size.mHeight);
    mpFrame->AddChild(mpBrowser);
    mpFrame->RefreshRecursive();
    Frame(10);
  }
  void ReleaseViews() override {
    if (mpBrowser) mpFrame->RemoveChild(mpBrowser.Get());
    mpBrowser.Reset();
    PlexaEditorFrameXvfbTest::ReleaseViews();
  }
  std::string ShotPrefix() const override { return "plexa-browser-x11-"; }

  void WriteFolder() {
    namespace fs = std::filesystem;
    fs::create_directories(mLibrary + "Drums");
    ASSERT_TRUE(RunTool("sox -q -n -r 44100 -b 16 -c 1 " + ShellQuoted(mLibrary + "Kick.wav") +
                        " synth 0.2 sine 110 fade 0 0.2 0.15"));
    ASSERT_TRUE(RunTool("sox -q -n -r 44100 -b 16 -c 2 " + ShellQuoted(mLibrary + "Pad.flac") +
                        " synth 0.4 sine 330"));
    // Zipped song and instrument in the file handler's entry layout.
    const struct {
      const char* mName;
      std::vector<std::string> mEntries;
    } archives[] = {
        {"Demo.xvms",
         {"SampleData/Instrument00 (Bass)/Sample00 (Sub).wav", "SampleData/Instrument01 (Drums)/Sample00 (Kick).wav",
          "SampleData/Instrument01 (Drums)/Sample01 (Snare).wav"}},
        {"Lead.xvmi", {"SampleData/Sample00 (Saw).wav"}},
    };
    for (const auto& archive : archives) {
      const std::string stage = mLibrary + ".stage-" + archive.mName + "/";
      for (const std::string& entry : archive.mEntries) {
        fs::create_directories(fs::path(stage + entry).parent_path());
        fs::copy_file(mLibrary + "Kick.wav", stage + entry);
      }
      VelmoraTest::WriteFileText(stage + "Document.xml", "<?xml version=\"1.0\"?><Document/>");
      ASSERT_TRUE(RunTool("cd " + ShellQuoted(stage) + " && zip -q -r " + ShellQuoted(mLibrary + archive.mName) + " ."));
      fs::remove_all(stage);
    }
    const TDirectory folder(VelmoraTest::Text(mLibrary));
    TInstrumentSampleGenerator& samples = Samples();
    if (samples.DeviceChainCount() == 0) samples.InsertDeviceChain(0);
    samples.SetSelectedDeviceChainIndex(0);
    ASSERT_TRUE(Handler().SaveSelectedDeviceChain(folder, VelmoraTest::Text("Chain")));
    ASSERT_TRUE(Handler().SaveModulationSet(folder, VelmoraTest::Text("Mod")));
    PhraseGenerator().InsertPhrase(0);
    PhraseGenerator().SetSelectedPhraseIndex(0);
    ASSERT_TRUE(Handler().SavePhrase(folder, VelmoraTest::Text("Line")));
    PhraseGenerator().DeletePhrase(0);
    VelmoraTest::WriteFileText(mLibrary + "Night.xvmc", "<?xml version=\"1.0\"?><Theme/>");
    mpSong->ClearUndoHistory();
  }
  TFileListView& FileList() const { return *mpBrowser->FileListView(); }
  int32_t RowOf(const std::string& text) const {
    for (int32_t row = 0; row < FileList().ItemCount(); ++row) {
      if (VelmoraTest::Utf8(FileList().NodeAtRow(row)->DisplayText()) == text) return row;
    }
    return -1;
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int32_t row = 0; row < FileList().ItemCount(); ++row) {
      rows.push_back(VelmoraTest::Utf8(FileList().NodeAtRow(row)->DisplayText()));
    }
    return rows;
  }
  TPoint RowTextPoint(int32_t row) const {
    const TRect rect = FileList().RowRect(row);
    return TPoint{rect.mX + 60, rect.mY + rect.mHeight / 2};
  }
  void SwitchCategory(int category) {
    ClickAt(CentreOf(*mpBrowser->CategorySwitch().ButtonAt(category)));
    ASSERT_TRUE(WaitUntil([&] {
      Frame(10);
      return mpBrowser->Category() == category;
    }));
    mpFrame->RefreshRecursive();
  }

  std::string mLibrary;
  TPtr<TPlexaDiskBrowserView> mpBrowser;
};

// Clicks switch the three categories (one screenshot each); in "Other" a
// click on the zipped song's fold icon lists its three samples; in
// "Samples" a double click loads the WAV into the selected sample and the
// frame shows "Waveform".
TEST_F(PlexaBrowserBesideFrameXvfbTest, CategoriesByClicksAndAWavLoadedByADoubleClick) {
  ASSERT_EQ(mpBrowser->AbsoluteRect().mWidth, kBrowserWidth);
  EXPECT_EQ(mpBrowser->AbsoluteRect().mX + kBrowserWidth, WindowSize().mWidth);
  EXPECT_EQ(VelmoraTest::Utf8(FileList().Directory().Path()), mLibrary);
  const char* const names[] = {"instruments", "samples", "other"};
  for (const int category : {1, 2, 0}) {
    SCOPED_TRACE(category);
    SwitchCategory(category);
    EXPECT_EQ(mpBrowser->SaveColumn().IsShownInTree(), category != 2);
    EXPECT_EQ(FileList().RowHeight(), 14);
    ASSERT_GE(FileList().ItemCount(), 3);
    EXPECT_EQ(Rows()[0], "..");
    EXPECT_EQ(Rows()[1], "Drums");
    Shot(std::string("category-") + names[category]);
  }
  EXPECT_EQ(Rows()[2], "Lead.xvmi");

  SwitchCategory(2);
  const int32_t song = RowOf("Demo.xvms");
  ASSERT_GE(song, 0);
  const TRect row = FileList().RowRect(song);
  int32_t foldX = -1;
  for (int32_t x = row.mX; x < row.mX + 60 && foldX < 0; ++x) {
    if (FileList().FoldIconAt(x, row.mY + row.mHeight / 2)) foldX = x + 2;
  }
  ASSERT_GE(foldX, 0);
  ClickAt(TPoint{foldX, row.mY + row.mHeight / 2});
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return RowOf("01 (Drums)/01 (Snare).wav") >= 0;
  }));
  EXPECT_EQ(RowOf("00 (Bass)/00 (Sub).wav"), song + 1);
  EXPECT_EQ(RowOf("01 (Drums)/00 (Kick).wav"), song + 2);
  EXPECT_EQ(RowOf("01 (Drums)/01 (Snare).wav"), song + 3);
  Shot("song-unfolded");

  SwitchCategory(1);
  mpEditorFrame->SelectTab(TPlexaEditorFrameView::kTabKeyzones);
  Samples().SetSelectedSampleIndex(1);
  const int32_t kick = RowOf("Kick.wav");
  ASSERT_GE(kick, 0);
  ClickAt(RowTextPoint(kick));
  ClickAt(RowTextPoint(kick));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return Samples().Sample(1)->HasSampleData();
  }));
  EXPECT_EQ(VelmoraTest::Utf8(Samples().Sample(1)->Name().Value()), "Kick");
  EXPECT_FALSE(Samples().Sample(0)->HasSampleData());
  EXPECT_EQ(mpEditorFrame->CurrentTab(), TPlexaEditorFrameView::kTabWaveform);
  EXPECT_EQ(VelmoraTest::Utf8(mpBrowser->SaveFileName()), "Kick");
  Shot("wav-loaded");
}

// A middle click on the list while another root holds the keys focuses
// the browser and leaves the list's selection; a left click then selects.
TEST_F(PlexaBrowserBesideFrameXvfbTest, AMiddleClickFocusesTheBrowserAndLeavesTheList) {
  SwitchCategory(1);
  const int32_t kick = RowOf("Kick.wav");
  ASSERT_GE(kick, 0);
  FileList().SelectIndex(kick);
  GrabKeyboardFocus(&mpEditorFrame->SampleNavigator().SampleList());
  ASSERT_FALSE(mpBrowser->HoldsKeyboardFocus());
  const int32_t pad = RowOf("Pad.flac");
  ASSERT_GE(pad, 0);
  MoveTo(RowTextPoint(pad));
  Button(2, true);
  Frame(20);
  EXPECT_TRUE(mpBrowser->HoldsKeyboardFocus());
  EXPECT_EQ(VelmoraTest::Utf8(FileList().SelectedFileName()), "Kick.wav");
  Button(2, false);
  Frame(20);
  mpFrame->RefreshRecursive();
  EXPECT_TRUE(mpBrowser->HoldsKeyboardFocus());
  EXPECT_EQ(FileList().SelectedIndex(), kick);
}

}  // namespace velmora
