/*
 * Drives the sample editor view and checks the state it leaves in the sample, the song and its own
 * controls. The tests on SampleEditorViewTest add waves, call Draw and then read the scroll bar,
 * the zoom buttons and the rulers, or send mouse events through the frame. The tests on
 * SampleEditorFilesTest use an editor outside a window and cover dropping, loading, saving and
 * rendering slices to a phrase. There a TDialogScript holds the answers to the dialogs beforehand
 * and records what was shown, so it has to exist before the editor call that asks. Undo history is
 * part of most results: a refused, cancelled or failed command must leave no step.
 */
#include "editors/sample/SampleEditorView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "SampleEditorLayoutCheck.h"
#include "SampleWaveViewTestSupport.h"
#include "document/DocumentGestures.h"
#include "editors/sample/SampleEditorTimeView.h"
#include "files/FileHandler.h"
#include "foundation/files/Directory.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/ScrollBar.h"
#include "foundation/threads/ThreadManager.h"
#include "gui/widgets/DragImages.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentPhraseMap.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

using VelmoraTest::Text;

// The editor outside a window, in the instance of the song and its file
// handler, for what it loads and saves.
class SampleEditorFilesTest : public SampleEditorTest {
 protected:
  SampleEditorFilesTest() : mpEditor(new TSampleEditorView(mpSong.Get())) {}
  TSampleEditorView& Editor() { return *mpEditor; }
  // Callers pass the content on as FileDrag(...).Get(). The temporary pointer lives until the end
  // of that full expression, which covers the call it is an argument of; content needed by several
  // statements has to be kept in a TPtr.
  TPtr<TDragContent> FileDrag(const std::vector<std::string>& paths) {
    TList<TString> files;
    for (const std::string& path : paths) files.Append(Text(path));
    return TPtr<TDragContent>(new TFileDragContent(mpEditor.Get(), files, TDragContent::TDragImages()));
  }
  TInstrumentPhraseGenerator& Phrases() const { return Instrument().PhraseGenerator(); }
  TSampleEditorPrefs& Prefs() const { return *TSampleEditorPrefs::Instance(); }

  // As a user's input does: one step, whose name it answers.
  template <typename TFunction>
  std::string Gesture(TFunction function) {
    return VelmoraTest::Gesture(*mpSong, function);
  }

  // Members are built in declaration order and destroyed in reverse, so the GUI role is taken
  // before the editor exists and given back after the editor is gone. Swapping the two members
  // would build and destroy the editor outside the role.
  TScopedThreadRole mGuiRole{kThreadRoleGui};
  TPtr<TSampleEditorView> mpEditor;
};

TEST_F(SampleEditorViewTest, LayoutHoldsItsRowsAtEverySize) {
  for (const TSurfaceSize size : {TSurfaceSize{800, 400}, TSurfaceSize{1920, 1080}}) {
    SCOPED_TRACE(size.mWidth);
    SampleEditorLayout::ExpectEditorLayout(Editor(size.mWidth, size.mHeight), size);
  }
}

TEST_F(SampleEditorViewTest, ScrollBarReadsAndMovesTheDisplayedRange) {
  TSampleEditorView& editor = Editor();
  TZoomableScrollBar& bar = editor.ScrollBar();
  // Without a sample the bar shows 0 of 1 and is disabled.
  Draw();
  EXPECT_EQ(bar.ScrollPosition(), 0);
  EXPECT_EQ(bar.PageSize(), 1);
  EXPECT_EQ(bar.Range(), 1);
  EXPECT_FALSE(bar.IsEnabled());

  TSample& sample = AddWave(78000, 2, 8000.0f);
  // The range is 7680 frames long so that the numbers below come out whole: 7680 frames over 768
  // columns are 10 frames a column.
  sample.SetDisplayRange(TRange<int>{1000, 1000 + 7680});
  Draw();
  EXPECT_TRUE(bar.IsEnabled());
  EXPECT_EQ(bar.ScrollPosition(), 1000);
  EXPECT_EQ(bar.PageSize(), 7680);
  EXPECT_EQ(bar.Range(), 78000);
  // The waveform is 768 columns wide: 10 frames each, a step of 32.
  ASSERT_EQ(editor.WaveView().Width() - 12, 768);
  EXPECT_EQ(bar.StepSize(), 320);

  // Now the other direction: the bar's setters write position and page size into the sample's
  // display range, and no Draw is needed before the sample shows them.
  bar.SetScrollPosition(5000);
  EXPECT_EQ(sample.DisplayStart().Value(), 5000);
  bar.SetPageSize(15360);
  EXPECT_EQ(sample.DisplayLength().Value(), 15360);
  Draw();
  // 15360 frames over 768 columns are 20 frames a column, and 32 columns of that make 640. The
  // same 20 is the zoom of the ruler's converter.
  EXPECT_EQ(bar.StepSize(), 640);
  EXPECT_EQ(editor.UpperRuler().Converter().Zoom(), 20.0);
  // The tools panel reads positions in the lower ruler's format.
  Prefs().mLowerRulerFormat.SetEnumValue(TSampleEditorPrefs::kRulerBeats);
  // The same frame is asked for twice, so only the preference can account for the different text.
  EXPECT_EQ(editor.LowerRulerText(22050), TString(u"2.0.0"));
  Prefs().mLowerRulerFormat.SetEnumValue(TSampleEditorPrefs::kRulerSamples);
  EXPECT_EQ(editor.LowerRulerText(22050), TString(u"22050"));
}

TEST_F(SampleEditorViewTest, ZoomButtonsFollowTheZoom) {
  TSampleEditorView& editor = Editor();
  Draw();
  for (TButton* button : {&editor.ViewAllButton(), &editor.ZoomInVerticalButton(),
                          &editor.ZoomOutVerticalButton()}) {
    EXPECT_FALSE(button->IsEnabled());
  }
  TSample& sample = AddWave(10000, 1, 8000.0f);
  editor.ZoomOutFull();
  Draw();
  // A full zoom out is the resting state: there is nothing more to show and no vertical zoom to
  // take back, so just the zoom-in button is left enabled.
  EXPECT_FALSE(editor.ViewAllButton().IsEnabled());
  EXPECT_TRUE(editor.ZoomInVerticalButton().IsEnabled());
  EXPECT_FALSE(editor.ZoomOutVerticalButton().IsEnabled());

  // A vertical zoom in enables both the view-all and the zoom-out button.
  editor.ZoomInVertical();
  // The vertical factor is 1 when the full height is shown and becomes smaller as the view zooms
  // in.
  EXPECT_LT(sample.VZoomFactor().Value(), 1.0f);
  // No Draw comes between the zoom and these checks, so the buttons have to follow the change
  // itself and not wait for the next paint.
  EXPECT_TRUE(editor.ViewAllButton().IsEnabled());
  EXPECT_TRUE(editor.ZoomOutVerticalButton().IsEnabled());
  editor.ZoomOutFull();
  EXPECT_FALSE(editor.ViewAllButton().IsEnabled());
  // So does a horizontal zoom, alone.
  sample.SetDisplayRange(TRange<int>{0, 5000});
  EXPECT_TRUE(editor.ViewAllButton().IsEnabled());
  // Showing 5000 of 10000 frames leaves the vertical factor at 1, so view-all has work to do while
  // the vertical zoom-out has none.
  EXPECT_FALSE(editor.ZoomOutVerticalButton().IsEnabled());
  EXPECT_TRUE(editor.CanShowAll());
}

TEST_F(SampleEditorViewTest, ScreenshotsOfAStereoSampleAndItsSlices) {
  Editor(800, 400);
  TSample& sample = StereoBursts();
  Draw();
  Screenshot("editor-800x400-stereo");
  // The slices are added to the sample already on screen, so the second image differs from the
  // first by the slices alone.
  Slice(sample);
  Draw();
  Screenshot("editor-800x400-sliced");
}

TEST_F(SampleEditorViewTest, ScreenshotZoomedInAtFullHd) {
  Editor(1920, 1080);
  TSample& sample = StereoBursts();
  Slice(sample);
  sample.SetDisplayRange(TRange<int>{20000, 32000});
  Prefs().mLowerRulerFormat.SetEnumValue(TSampleEditorPrefs::kRulerMinutes);
  mpEditor->ZoomInVertical();
  Draw();
  Screenshot("editor-1920x1080-zoomed");
  EXPECT_TRUE(mpEditor->ViewAllButton().IsEnabled());
}

TEST_F(SampleEditorViewTest, HeldVerticalZoomButtonsStepOncePerRepeat) {
  TSampleEditorView& editor = Editor();
  TSample& sample = AddWave(10000, 1, 8000.0f);
  Draw();
  // A press, releases the mouse handler repeats while the button is held,
  // then the real release: one zoom step each.
  const auto hold = [&](TButton& button, int repeats) {
    // The events go to the frame and not to the button, so the button's centre is taken in
    // absolute coordinates.
    const TRect rect = button.AbsoluteRect();
    const int x = rect.mX + rect.mWidth / 2;
    const int y = rect.mY + rect.mHeight / 2;
    mpFrame->UpdateMouseOver(x, y, 0);
    mpFrame->HandleMouseEvent(x, y, kMouseLeftDown, kMouseFlagLeftHeld);
    for (int i = 0; i < repeats; ++i) {
      // A repeat arrives as a button-up that still carries the held flag together with the
      // repeated flag; the real release below carries neither.
      mpFrame->HandleMouseEvent(x, y, kMouseLeftUp, kMouseFlagLeftHeld | kMouseFlagRepeated);
    }
    mpFrame->HandleMouseEvent(x, y, kMouseLeftUp, 0);
    Draw();
  };
  // Two repeats and the release make three steps. The press itself must not zoom, or the
  // comparison with three direct calls below would fail.
  hold(editor.ZoomInVerticalButton(), 2);
  const float zoomedIn = sample.VZoomFactor().Value();
  EXPECT_LT(zoomedIn, 1.0f);
  // Back to factor 1, so that the direct calls start where the held button started.
  editor.ZoomOutFull();
  editor.ZoomInVertical();
  const float oneStep = sample.VZoomFactor().Value();
  editor.ZoomInVertical();
  editor.ZoomInVertical();
  // Exact equality of floats is right here, because both ways apply the same three steps from the
  // same start.
  EXPECT_EQ(zoomedIn, sample.VZoomFactor().Value());
  EXPECT_LT(zoomedIn, oneStep);
  Draw();
  // One repeat and the release take back two of the three steps, which leaves a factor above the
  // one reached before.
  hold(editor.ZoomOutVerticalButton(), 1);
  EXPECT_GT(sample.VZoomFactor().Value(), zoomedIn);
  // The view-all button shows everything, the vertical factor too.
  sample.SetDisplayRange(TRange<int>{100, 200});
  Draw();
  // View-all has the same result however often it runs, so the repeats of a held button must not
  // disturb the final state.
  hold(editor.ViewAllButton(), 3);
  EXPECT_EQ(sample.VZoomFactor().Value(), 1.0f);
  EXPECT_EQ(sample.DisplayLength().Value(), 10000);
}

TEST_F(SampleEditorViewTest, RulersRedrawWhenTheSelectedSamplesMarkersChange) {
  TSampleEditorView& editor = Editor();
  AddWave(10000, 1, 8000.0f);
  TSample& sliced = AddWave(20000, 1, 8000.0f);
  Slice(sliced);
  Draw();
  // Answers whether adding a marker to the sample invalidates the upper ruler. The Draw at the
  // start comes first so that areas still waiting from earlier changes do not count as a result of
  // the marker.
  const auto rulerDirty = [&](TSample& sample) {
    Draw();
    // The position stays inside both samples and off the start: 5000 + 20000 / 3 = 11666 for the
    // sliced one, 5000 + 10000 / 3 = 8333 for the first.
    sample.SliceMarkers().AddMarker(new TSampleSliceMarker(5000 + sample.FrameCount() / 3), false);
    bool dirty = false;
    for (const TRect& rect : mpFrame->DirtyRects()) {
      // A single dirty rectangle has to cover the ruler; several partial ones that cover it
      // together would not count.
      dirty = dirty || RectContainsRect(rect, editor.UpperRuler().AbsoluteRect());
    }
    return dirty;
  };
  EXPECT_TRUE(rulerDirty(sliced));
  // Another sample selected: the rulers follow its markers.
  Instrument().SampleGenerator().SetSelectedSampleIndex(0);
  TSample& first = *Instrument().SampleGenerator().Samples().At(0);
  ASSERT_EQ(&Selected(), &first);
  EXPECT_TRUE(rulerDirty(first));
}

TEST_F(SampleEditorViewTest, WithoutSampleDataCommandsDoNothing) {
  TSampleEditorView& editor = Editor();
  VelmoraTest::TDialogScript script;
  // The first pass has no sample at all, the second a sample slot without data. The commands must
  // treat both alike.
  for (const bool slot : {false, true}) {
    SCOPED_TRACE(slot);
    if (slot) {
      TInstrumentSampleGenerator& generator = Instrument().SampleGenerator();
      generator.InsertSample(0, false, false, 0);
      generator.SetSelectedSampleIndex(0);
    }
    editor.ZoomOutFull();
    editor.ZoomInVertical();
    editor.ZoomOutVertical();
    editor.SaveSampleAs();
    editor.UpdateScrollStep();
    EXPECT_FALSE(editor.HasSample());
    EXPECT_FALSE(editor.HasSelectionRange());
    EXPECT_FALSE(editor.CanShowAll());
    EXPECT_FALSE(editor.CanZoomOutVertical());
    EXPECT_TRUE(script.mShown.empty());
    // In the second pass this also covers the slot inserted above, which must not show up as a
    // step either.
    EXPECT_FALSE(mpSong->CanUndo());
  }
}

// Each new editor becomes the current instance and the one before it becomes the previous one.
// Destroying the current editor hands the role back to the previous.
TEST_F(SampleEditorViewTest, TheLatestEditorIsTheInstancesCurrentOne) {
  TPtr<TSampleEditorView> first(new TSampleEditorView(mpSong.Get()));
  EXPECT_EQ(TSampleEditorView::Instance(), first.Get());
  {
    TPtr<TSampleEditorView> second(new TSampleEditorView(mpSong.Get()));
    EXPECT_EQ(TSampleEditorView::Instance(), second.Get());
    EXPECT_EQ(TSampleEditorView::PreviousInstance(), first.Get());
  }
  EXPECT_EQ(TSampleEditorView::Instance(), first.Get());
  TPtr<TSampleEditorView> second(new TSampleEditorView(mpSong.Get()));
  // Here the older editor goes first. The current one has to stay, and the previous instance must
  // become null instead of pointing at the destroyed editor.
  first = nullptr;
  EXPECT_EQ(TSampleEditorView::Instance(), second.Get());
  EXPECT_EQ(TSampleEditorView::PreviousInstance(), nullptr);
}

TEST_F(SampleEditorFilesTest, DropsOfOneSampleOrInstrumentFileLoadIt) {
  TSampleEditorView& editor = Editor();
  // The short sample marks the state before a load: 100 frames mean nothing was loaded, 3000 mean
  // the file was.
  AddSample(100, 1);
  const std::string wav = WriteWav("drop.wav", 3000, 2, [](int, int i) { return i % 2 ? 0.5f : -0.5f; });
  const std::string folder = std::string(ExtractDirectory(Text(wav)).Path().CString());
  // Two files, or a file of neither kind, are refused.
  EXPECT_FALSE(editor.CanAcceptDrop(10, 10, FileDrag({wav, wav}).Get(), 0));
  EXPECT_FALSE(editor.CanAcceptDrop(10, 10, FileDrag({folder + "notes.txt"}).Get(), 0));
  EXPECT_FALSE(editor.CanAcceptDrop(10, 10, nullptr, 0));
  // The drop is made although CanAcceptDrop refused it, so OnDrop has to check the content itself.
  editor.OnDrop(10, 10, FileDrag({wav, wav}).Get(), 0);
  EXPECT_EQ(Selected().FrameCount(), 100);

  ASSERT_TRUE(editor.CanAcceptDrop(10, 10, FileDrag({wav}).Get(), 0));
  EXPECT_EQ(Gesture([&] { editor.OnDrop(10, 10, FileDrag({wav}).Get(), 0); }),
            "Load Sample 'drop.wav'");
  EXPECT_EQ(Selected().FrameCount(), 3000);
  EXPECT_EQ(Selected().Buffer()->ChannelCount(), 2);

  // An instrument file loads as an instrument: its one sample comes back.
  Instrument().Name() = TString(u"Saved");
  // At this point the instrument holds just the dropped sample of 3000 frames, and that is what
  // the file stores.
  ASSERT_TRUE(TFileHandler::Instance()->SaveInstrument(ExtractDirectory(Text(wav)), TString(u"kit.xvmi")));
  // A second sample makes the load visible: the count falls from 2 to 1 only if the file replaces
  // the samples instead of adding to them.
  AddSample(50, 1);
  ASSERT_EQ(Instrument().SampleGenerator().SampleCount(), 2);
  const TPtr<TDragContent> instrument = FileDrag({folder + "kit.xvmi"});
  ASSERT_TRUE(editor.CanAcceptDrop(10, 10, instrument.Get(), 0));
  editor.OnDrop(10, 10, instrument.Get(), 0);
  EXPECT_EQ(Instrument().SampleGenerator().SampleCount(), 1);
  EXPECT_EQ(Selected().FrameCount(), 3000);
}

TEST_F(SampleEditorFilesTest, LoadAndSaveAskThroughTheFileDialogs) {
  TSampleEditorView& editor = Editor();
  VelmoraTest::TDialogScript script;
  // Without sample data nothing is saved or asked.
  editor.SaveSampleAs();
  EXPECT_TRUE(script.mShown.empty());

  const std::string wav = WriteWav("load.wav", 2000, 1, [](int, int i) { return i % 3 ? 0.25f : 0.0f; });
  script.mChosenPaths = {wav};
  AddSample(10, 1);
  EXPECT_EQ(Gesture([&] { editor.LoadSample(); }), "Load Sample 'load.wav'");
  // The whole list is compared, so a second dialog, such as a question before replacing the
  // sample, would fail the test.
  ASSERT_EQ(script.mShown, (std::vector<std::string>{"open: Load a Sample"}));
  EXPECT_NE(script.mFilters[0].find("*.wav"), std::string::npos);
  EXPECT_NE(script.mFilters[0].find("*.flac"), std::string::npos);
  EXPECT_EQ(Selected().FrameCount(), 2000);

  // A nameless sample proposes "Untitled"; 16 bits fit FLAC.
  Selected().Name() = TString();
  const std::string saved = std::string(ExtractDirectory(Text(wav)).Path().CString()) + "saved.wav";
  script.mChosenPaths = {saved};
  editor.SaveSampleAs();
  EXPECT_EQ(script.mShown.back(), "save: Save Sample As...");
  EXPECT_EQ(script.mProposedNames, (std::vector<std::string>{"Untitled"}));
  EXPECT_EQ(script.mFilters.back(), "*.wav;*.flac");
  EXPECT_TRUE(VelmoraTest::FileThere(saved));
  // A 32-bit float sample is offered as WAV only.
  AddSample(100, 1, 32);
  Selected().Name() = TString(u"Floaty");
  editor.SaveSampleAs();
  EXPECT_EQ(script.mProposedNames.back(), "Floaty");
  EXPECT_EQ(script.mFilters.back(), "*.wav");
}

// A broken file dropped or chosen, and a save that cannot write: the file
// handler says so itself and the sample stays as it was.
TEST_F(SampleEditorFilesTest, FailedLoadsAndSavesAreReportedAndChangeNothing) {
  TSampleEditorView& editor = Editor();
  VelmoraTest::TDialogScript script;
  // 100 frames differ from the 300 of the good file, so the checks below can tell the untouched
  // sample from a loaded one.
  AddSample(100, 1);
  const std::string good = WriteWav("good.wav", 300, 1, [](int, int i) { return i % 2 ? 0.5f : -0.5f; });
  const std::string folder = std::string(ExtractDirectory(Text(good)).Path().CString());
  const std::string broken = folder + "broken.wav";
  {
    std::ofstream file(broken, std::ios::binary);
    // The name and the first four bytes fit a wave file, the rest does not. The editor therefore
    // accepts the drop, and the failure comes from decoding.
    file << "RIFF and nothing of a wave";
  }
  // "kind: text": kind 2 is an error.
  const auto reportsError = [&](const std::string& error) {
    const std::vector<std::string> messages = TakeMessages();
    for (const std::string& message : messages) {
      // Searching backwards from position 0 can match only at the very start, so this tests for
      // the prefix. The error text may stand anywhere in the message.
      if (message.rfind("2: ", 0) == 0 && message.find(error) != std::string::npos) return true;
    }
    return false;
  };
  ASSERT_TRUE(editor.CanAcceptDrop(10, 10, FileDrag({broken}).Get(), 0));
  editor.OnDrop(10, 10, FileDrag({broken}).Get(), 0);
  EXPECT_TRUE(reportsError("decoding failed"));
  EXPECT_EQ(Selected().FrameCount(), 100);
  // The file is read inside a command that would normally leave an undo step, so a failed load has
  // to leave none.
  EXPECT_FALSE(mpSong->CanUndo());

  script.mChosenPaths = {broken};
  editor.LoadSample();
  EXPECT_TRUE(reportsError("decoding failed"));
  EXPECT_EQ(Selected().FrameCount(), 100);
  EXPECT_FALSE(mpSong->CanUndo());

  // A file stands where the folder would be.
  const std::string unwritable = good + "/saved.wav";
  script.mChosenPaths = {unwritable};
  editor.SaveSampleAs();
  EXPECT_TRUE(reportsError("Failed to open the file '" + unwritable + "'."));
  EXPECT_FALSE(VelmoraTest::FileThere(unwritable));
  // Only the dialogs were shown: the reports go through the messages.
  EXPECT_EQ(script.mShown, (std::vector<std::string>{"open: Load a Sample", "save: Save Sample As..."}));
  EXPECT_EQ(Selected().FrameCount(), 100);
}

TEST_F(SampleEditorFilesTest, RenderSlicesToPhraseReplacesThePhrasesInOneStep) {
  TSampleEditorView& editor = Editor();
  VelmoraTest::TDialogScript script;
  // One second of audio, so the markers below, 11025 frames apart, cut it into four equal
  // quarters.
  TSample& sample = AddSample(44100, 1, 16, 44100, [](int, int i) { return i % 2 ? 0.25f : -0.25f; });
  // Without slice markers nothing changes.
  Gesture([&] { editor.RenderSlicesToPhrase(); });
  EXPECT_EQ(Phrases().PhraseCount(), 0);
  EXPECT_TRUE(script.mShown.empty());

  for (const unsigned frame : {0u, 11025u, 22050u, 33075u}) {
    sample.SliceMarkers().AddMarker(new TSampleSliceMarker(frame), false);
  }
  Phrases().InsertPhrase(0);
  Phrases().InsertPhrase(1);
  // A mode other than the one the render sets, so that both the change to selective and its undo
  // can be seen.
  Phrases().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kKeymap);
  // The markers and phrases were only preparation. With an empty history, CanUndo after the
  // cancelled render speaks for that render alone.
  mpSong->ClearUndoHistory();
  ASSERT_EQ(Phrases().PhraseCount(), 2);
  // Cancel keeps everything.
  script.mAnswers = {"Cancel"};
  Gesture([&] { editor.RenderSlicesToPhrase(); });
  EXPECT_EQ(script.mShown, (std::vector<std::string>{"Confirm overwriting: Replace existing phrase(s)?"}));
  EXPECT_EQ(Phrases().PhraseCount(), 2);
  EXPECT_EQ(Phrases().PlaybackModeValue(), TInstrumentTypes::TPhrasePlaybackMode::kKeymap);
  EXPECT_FALSE(mpSong->CanUndo());

  // The render preferences: the instrument column, lines per beat, and the
  // delay quantum.
  struct TRenderCase {
    bool mInstrumentColumn;
    int mLinesPerBeat;
    int mDelayQuantum;
  };
  for (const TRenderCase& c : {TRenderCase{false, 3, 1}, TRenderCase{true, 3, 48}}) {
    const bool instrumentColumn = c.mInstrumentColumn;
    SCOPED_TRACE(instrumentColumn);
    Prefs().mRenderSlicesUseInstrumentColumn = instrumentColumn;
    Prefs().mRenderSlicesLinesPerBeat = c.mLinesPerBeat;
    Prefs().mRenderSlicesDelayValueQuantum = c.mDelayQuantum;
    // An answer is needed in both rounds: the first render replaces the two phrases inserted
    // above, the second replaces the phrase of the first.
    script.mAnswers = {"Ok"};
    // Hidden again before each round, so the check below proves that this render made the phrase
    // editor visible.
    Instrument().PhraseEditorVisible() = false;
    EXPECT_EQ(Gesture([&] { editor.RenderSlicesToPhrase(); }), "Render Slices to Phrase");
    ASSERT_EQ(Phrases().PhraseCount(), 1);
    EXPECT_EQ(Phrases().SelectedPhraseIndex(), 0);
    EXPECT_EQ(Phrases().PlaybackModeValue(), TInstrumentTypes::TPhrasePlaybackMode::kSelective);
    EXPECT_EQ(Phrases().PhraseAt(0)->TriggerOptions().KeyTrackingValue(),
              instrumentColumn ? TInstrumentTypes::TPhraseKeyTrackingMode::kTranspose
                               : TInstrumentTypes::TPhraseKeyTrackingMode::kNone);
    EXPECT_TRUE(Instrument().PhraseEditorVisible().Value());
    TInstrumentPhrase& phrase = *Phrases().PhraseAt(0);
    EXPECT_EQ(phrase.LinesPerBeat().Value(), c.mLinesPerBeat);
    // The four slices share one line at quarter delays, rounded to the
    // quantum.
    std::vector<int> delays;
    // Notes are collected by line and then by column, so the expected delays also fix the order of
    // the slices.
    for (int line = 0; line < phrase.NumberOfLines(); ++line) {
      for (int column = 0; column < TPatternLineContainer::kMaxNoteColumns; ++column) {
        const TPatternLineNoteColumn& note = phrase.Line(line).NoteColumn(column);
        if (!note.mNote.IsEmpty()) delays.push_back(note.mDelay.mValue);
      }
    }
    // A line has 256 delay steps, so quarters are 0, 64, 128 and 192. With a quantum of 48, 64
    // goes to 48 (1.33 steps), 128 goes to 144 (2.67 steps), and 192 is already four steps.
    EXPECT_EQ(delays, c.mDelayQuantum == 1 ? (std::vector<int>{0, 64, 128, 192})
                                           : (std::vector<int>{0, 48, 144, 192}));
  }
  // One undo brings back the two phrases of before the first render.
  Undo();
  // The first undo takes back the second render and leaves the single phrase of the first. The
  // next one restores the two phrases and the keymap mode.
  EXPECT_EQ(Phrases().PhraseCount(), 1);
  Undo();
  EXPECT_EQ(Phrases().PhraseCount(), 2);
  EXPECT_EQ(Phrases().PlaybackModeValue(), TInstrumentTypes::TPhrasePlaybackMode::kKeymap);
  // The history holds the two renders and nothing else, so setting preferences and visibility
  // between them added no steps.
  EXPECT_FALSE(mpSong->CanUndo());
}

}  // namespace velmora
