/*
 * Stacks the phrase keymap over a piano in one column and scrolls both together by octaves. The
 * content view looks up the selected instrument at each use and stores no pointer to it. Scale and
 * key are polled through linked values, the piano reads and writes the base note through another,
 * and the unplayable keys are worked out again on Refresh. ConstrainedSize derives the content
 * width from the visible width, and the scroller view turns steps and resizes into scroll targets
 * on the octave edges the piano names.
 */
#include "editors/phrase/keymap/InstrumentPhraseMapAndPianoView.h"

#include <algorithm>

#include "editors/phrase/keymap/InstrumentPhraseMapView.h"
#include "editors/small_views/PianoView.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/ScrollerView.h"
#include "gui/views/ViewPair.h"
#include "model/instrument/InstrumentGlobalProperties.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentPhraseMap.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/NoteScale.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

using TKeymapMode = TInstrumentTypes::TPhrasePlaybackMode;

}  // namespace

TInstrumentPhraseMapAndPianoContentView::TInstrumentPhraseMapAndPianoContentView(TVelmoraSong* song)
    : mpColumn(new TDynamicColumnLayoutView()), mpSong(song) {
  SetScrollSpeed(6.0f);
  mpMapView = new TInstrumentPhraseMapView(song);
  // A double click on the map only sets the instrument's own flag for the phrase editor, and does
  // nothing while no instrument is selected.
  mpMapView->SetDoubleClickHandler([this](const TPoint&, TInstrumentPhraseMapView*) {
    if (TVelmoraInstrument* instrument = Instrument()) instrument->PhraseEditorVisible() = true;
  });
  // The map keeps the height it was built with, while the piano and its row get growing lengths,
  // so spare height goes to the piano.
  mpMapView->SetLengths(NewGrowingLength(0), NewFixedLength(mpMapView->Height()));
  mpColumn->AddChild(mpMapView);
  mpPiano = new TPianoView(
      song,
      new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TInstrumentPhraseMapAndPianoContentView::BaseNote),
                                TLinkedSetter<int>(this, &TInstrumentPhraseMapAndPianoContentView::SetBaseNote)),
      0, kOctaves - 1);
  mpPiano->SendNotesAsMidi();
  mpPiano->ShowPlayingNotes();
  mpPiano->SetLengths(NewGrowingLength(), NewGrowingLength(kPianoHeight));
  mpPianoRow = WrapInMarginRow(mpPiano, 1, 0);
  mpPianoRow->SetLengths(NewGrowingLength(), NewGrowingLength(kPianoHeight + 2));
  mpColumn->AddChild(mpPianoRow);
  // MinimumHeight asks the column, so the size can be set only once both rows are in it.
  SetSize(1000, MinimumHeight());
  AddChild(mpColumn);

  const auto poll = [this](TLinkedGetter<int> getter) {
    auto* value = new TConstLinkedViewValue<int>(this, getter);
    value->AddObserver(this, &TInstrumentPhraseMapAndPianoContentView::OnScaleChanged);
    return static_cast<TObservable*>(value);
  };
  mpScalePoll = poll(TLinkedGetter<int>(this, &TInstrumentPhraseMapAndPianoContentView::Scale));
  mpScaleKeyPoll = poll(TLinkedGetter<int>(this, &TInstrumentPhraseMapAndPianoContentView::ScaleKey));
  // The polls report later changes only, so the first scale marks and silent keys are set by hand.
  UpdateScaleNotes();
  UpdateSilentNotes();
}

TInstrumentPhraseMapAndPianoContentView::~TInstrumentPhraseMapAndPianoContentView() = default;

int32_t TInstrumentPhraseMapAndPianoContentView::MinimumHeight() const { return mpColumn->MinimumSize().mHeight; }

int32_t TInstrumentPhraseMapAndPianoContentView::PianoHeight() const { return mpPianoRow->Height(); }

void TInstrumentPhraseMapAndPianoContentView::UseLargePiano() {
  mpPiano->SetLengths(NewGrowingLength(), NewGrowingLength(kLargePianoHeight));
  mpPianoRow->SetLengths(NewGrowingLength(), NewGrowingLength(kLargePianoHeight + 2));
  // The view grows if the larger row needs it but never shrinks here. The column is then sized
  // again by hand, because its lengths changed even where the view's own size did not.
  SetSize(Width(), std::max(Height(), MinimumHeight()));
  mpColumn->SetSize(Width(), Height());
}

void TInstrumentPhraseMapAndPianoContentView::UpdateMapVisibility(bool editorVisible) {
  TVelmoraInstrument* instrument = Instrument();
  bool shown = false;
  // Without an instrument, or outside Keymap mode, the map stays hidden. With no phrases it still
  // shows if both the caller's flag and the instrument's own flag are set.
  if (instrument && instrument->PhraseGenerator().PlaybackModeValue() == TKeymapMode::kKeymap) {
    shown = instrument->PhraseGenerator().PhraseCount() > 0 ||
            (editorVisible && instrument->PhraseEditorVisible().Value());
  }
  mpMapView->SetVisible(shown);
  mpColumn->SetSize(Width(), Height());
}

void TInstrumentPhraseMapAndPianoContentView::SetPianoVisible(bool visible) {
  mpPianoRow->SetVisible(visible);
  mpColumn->SetSize(Width(), Height());
  // Refresh skips the silent keys while the piano is hidden, so the table may be stale when the
  // piano comes back and is brought up to date at once.
  if (visible && mpPiano->IsShownInTree()) UpdateSilentNotes();
}

void TInstrumentPhraseMapAndPianoContentView::SetPianoRightClickPlaysNotes(bool plays) {
  mpPiano->SetRightPressPlays(plays);
}

void TInstrumentPhraseMapAndPianoContentView::Refresh() {
  TScrollableContentView::Refresh();
  if (mpPiano->IsShownInTree()) UpdateSilentNotes();
}

void TInstrumentPhraseMapAndPianoContentView::UpdateSilentNotes() {
  bool playable[TSampleSplitMapping::kNoteCount];
  // The table starts with each key playable and goes to the instrument only if it plays external
  // MIDI, a plugin or samples. An instrument with none of these therefore fades no keys.
  std::fill(std::begin(playable), std::end(playable), true);
  const TVelmoraInstrument* instrument = Instrument();
  if (instrument && (instrument->PlaysExternalMidi() || instrument->PluginGenerator().ResolvesToPlugin() ||
                     instrument->SampleGenerator().HasSampleData())) {
    instrument->MarkPlayableNotes(playable);
  }
  // The first pass counts as a change whatever the table holds, because mPlayable starts all false
  // and that state never reached the piano.
  bool changed = !mPlayableKnown;
  // The loop runs over the 120 entries of mPlayable, so the note count that sizes the local table
  // must not be smaller.
  for (size_t note = 0; note < mPlayable.size(); ++note) {
    changed = changed || mPlayable[note] != playable[note];
    mPlayable[note] = playable[note];
  }
  mPlayableKnown = true;
  if (!changed) return;
  TList<int32_t> silent;
  for (size_t note = 0; note < mPlayable.size(); ++note) {
    if (!mPlayable[note]) silent.Append(int32_t(note));
  }
  mpPiano->SetUnplayableNotes(silent);
}

bool TInstrumentPhraseMapAndPianoContentView::IsMapActive() const {
  const TVelmoraInstrument* instrument = Instrument();
  return instrument && !mpMapView->IsEditingLocked() &&
         instrument->PhraseGenerator().PlaybackModeValue() == TKeymapMode::kKeymap;
}

// About a hundred pixels an octave, rounded to whole octaves of the
// visible width; all ten fit from 950 pixels on.
TSurfaceSize TInstrumentPhraseMapAndPianoContentView::ConstrainedSize(const TSurfaceSize&) const {
  const TRect visible = VisibleAreaRect();
  const int32_t width = visible.mWidth;
  // A visible width of 640 rounds to 6 octaves, and the content becomes 640 / 6 * 10, rounded to
  // 1067, plus 1, which is 1068 pixels.
  const int32_t octaves = std::min(RoundHalfAway(double(width) / kOctaveWidth), kOctaves);
  // The count is stored from a const method, hence the mutable field; VisibleOctaves is only as
  // fresh as the last call.
  mVisibleOctaves = octaves;
  if (octaves == kOctaves) return TSurfaceSize{width, visible.mHeight};
  // Below 50 pixels the count rounds to 0, which would divide by zero in the last line.
  if (octaves <= 0) return TSurfaceSize{kOctaveWidth, visible.mHeight};
  return TSurfaceSize{RoundHalfAway(double(width) / octaves * kOctaves) + 1, visible.mHeight};
}

void TInstrumentPhraseMapAndPianoContentView::OnResized() { mpColumn->SetSize(Width(), Height()); }

TVelmoraInstrument* TInstrumentPhraseMapAndPianoContentView::Instrument() const {
  return dynamic_cast<TVelmoraInstrument*>(mpSong->SelectedInstrument());
}

TInstrumentPhraseTriggerOptions* TInstrumentPhraseMapAndPianoContentView::TargetTriggerOptions() const {
  return mpMapView->TargetTriggerOptions();
}

int TInstrumentPhraseMapAndPianoContentView::BaseNote() const {
  const TInstrumentPhraseTriggerOptions* options = TargetTriggerOptions();
  // With no target the piano gets -1, which is no key.
  return options ? options->BaseNoteValue() : -1;
}

void TInstrumentPhraseMapAndPianoContentView::SetBaseNote(int note) {
  if (TInstrumentPhraseTriggerOptions* options = TargetTriggerOptions()) options->BaseNote() = note;
}

int TInstrumentPhraseMapAndPianoContentView::Scale() const {
  const TVelmoraInstrument* instrument = Instrument();
  return instrument ? instrument->GlobalProperties().Scale().Value() : 0;
}

int TInstrumentPhraseMapAndPianoContentView::ScaleKey() const {
  const TVelmoraInstrument* instrument = Instrument();
  return instrument ? instrument->GlobalProperties().ScaleKey().Value() : 0;
}

void TInstrumentPhraseMapAndPianoContentView::UpdateScaleNotes() {
  mpPiano->SetScaleNotes(TNoteScale{Scale(), ScaleKey()}.MarkedNotes(kOctaves * 12));
}

void TInstrumentPhraseMapAndPianoContentView::OnScaleChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateScaleNotes();
}

TInstrumentPhraseMapAndPianoScrollerView::TInstrumentPhraseMapAndPianoScrollerView(
    const TPtr<TInstrumentPhraseMapAndPianoContentView>& content)
    : TArrowScrollerView(content), mContentView(content.Get()) {}

void TInstrumentPhraseMapAndPianoScrollerView::ScrollLeft() { StepOctaves(-1); }
void TInstrumentPhraseMapAndPianoScrollerView::ScrollRight() { StepOctaves(1); }

void TInstrumentPhraseMapAndPianoScrollerView::StepOctaves(int32_t octaves) {
  TInstrumentPhraseMapAndPianoContentView* content = mContentView.Get();
  if (!content) return;
  const TPianoView& piano = content->Piano();
  // Starting from the scroll target rather than the current offset lets quick steps add up. With
  // octaves 107 wide and a target of 214, a step right asks for 321 even while the slide to 214
  // still runs.
  const int32_t x = content->TargetScrollOffset().mX + octaves * piano.OctaveWidth();
  content->ScrollTo(TPoint{piano.NearestOctaveEdge(x), 0});
}

void TInstrumentPhraseMapAndPianoScrollerView::OnResized() {
  TArrowScrollerView::OnResized();
  TInstrumentPhraseMapAndPianoContentView* content = mContentView.Get();
  // A new width changes the octave width, so the old target may lie between two edges and has to
  // be snapped again.
  if (content && Width() >= 1 && Height() >= 1) JumpTo(content->TargetScrollOffset().mX);
}

void TInstrumentPhraseMapAndPianoScrollerView::CenterKeyboard() {
  TInstrumentPhraseMapAndPianoContentView* content = mContentView.Get();
  if (!content || Width() < 1 || Height() < 1) return;
  const int32_t octaves = TInstrumentPhraseMapAndPianoContentView::kOctaves;
  // Ten octaves of 107 pixels in a scroller 640 wide give (1070 - 640) / 2 = 215, which JumpTo
  // then moves to the nearest octave edge.
  JumpTo((content->Piano().OctaveWidth() * octaves - Scroller()->Width()) / 2);
}

// Callers must have checked the content for null. The scroll speed is changed only for this one
// call and put back, so that later steps slide as before.
void TInstrumentPhraseMapAndPianoScrollerView::JumpTo(int32_t x) {
  TInstrumentPhraseMapAndPianoContentView* content = mContentView.Get();
  const float speed = content->ScrollSpeed();
  content->SetScrollSpeed(1.0f);
  content->ScrollTo(TPoint{content->Piano().NearestOctaveEdge(x), 0});
  content->SetScrollSpeed(speed);
}

}  // namespace velmora
