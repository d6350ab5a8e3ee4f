/*
 * Shows the selected instrument's samples as list rows and keeps the list selection, the song's
 * selected sample and the keyzone editor's selection in step. Notifications arrive in OnObserved,
 * which repaints, rebuilds the rows or copies a selection from one side to the other. RebuildRows
 * derives rows, texts and shown columns from the generator, and DrawRow and Draw later paint from
 * that state. Three depth counters break the feedback loops: each marks a copy in progress, so the
 * notification it causes is not copied back. States that send this list no notification are polled
 * in Refresh, which also updates the lamps.
 */
#include "editors/instrument/samples/SampleNavigatorListView.h"

#include <algorithm>
#include <cstdio>

#include "editors/instrument/SampleGeneratorView.h"
#include "editors/instrument/keyzones/SampleSplitMapContainerView.h"
#include "editors/instrument/keyzones/SampleSplitMapView.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/system/Colour.h"
#include "foundation/text/NoteText.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/TextField.h"
#include "gui/widgets/SwitchButton.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleSplitMap.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/NoteOnOffInputHandler.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"

namespace velmora {

namespace {

// Pads to at least two upper-case digits: 10 gives "0A" and 127 gives "7F". The index column is
// measured for two such digits.
TString HexText(int value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%.2X", unsigned(value));
  return TString(text);
}

// Both ends of the range are inclusive, so a full note range is 0 to 119 and a full velocity range
// is 0 to 127.
bool IsFullRange(const TRange<int>& range, int last) { return range.mMin == 0 && range.mMax == last; }

// The default playing query. It has the signature of TPlayingQuery, so it takes an owner it
// doesn't need, and without an engine it reports silence.
bool AnswerEngineSoundsSample(void* /*owner*/, int32_t instrument, int32_t sample) {
  TPlayerEngine* engine = TPlayerEngine::Instance();
  return engine && engine->PlayerSong().IsSamplePlayingAnywhere(instrument, sample);
}

}  // namespace

// Registers on whatever exists now (song, keyzone views, note input), then attaches to the
// instrument and fills the rows. Each of these may be null, and the destructor undoes the
// registrations under the same checks.
TSampleNavigatorListView::TSampleNavigatorListView(TSampleGeneratorView* generatorView,
                                                   TVelmoraSong* song)
    : mpSampleGeneratorView(generatorView), mpSong(song), mpPlayingQuery(&AnswerEngineSoundsSample) {
  SetRowHeight(kRowHeight);
  SetMultiSelection(true);
  EnableExternalDragScroll();
  SetKeyHandlerOwner(this, &TSampleNavigatorListView::HandleKey);
  // Column widths are measured once, from a text of the longest usual form plus some padding, in
  // the monospaced font that DrawRow uses for these columns.
  const auto width = [](const char16_t* text, int32_t extra) {
    return TextWidthInRole(TString(text), TFontRole::kMonospaced) + extra;
  };
  mColumns[kIndexColumn].mWidth = width(u"FF", 5);
  mColumns[kModulationColumn].mWidth = width(u"Mod 99", 10);
  mColumns[kEffectColumn].mWidth = width(u"FX 99", 10);
  mColumns[kVelocityColumn].mWidth = width(u"7F-7F", 10);
  mColumns[kNoteColumn].mWidth = width(u"C#0-C#9", 10);
  if (mpSong) {
    mpSong->SelectedInstrumentBang().AddObserver(this, &TSampleNavigatorListView::OnObserved);
    mpSong->SelectedSampleBang().AddObserver(this, &TSampleNavigatorListView::OnObserved);
  }
  if (TSampleSplitMapContainerView* container = Container()) {
    container->CurrentZoneChangedObservable().AddObserver(this, &TSampleNavigatorListView::OnObserved);
    container->SelectionChangedObservable().AddObserver(this, &TSampleNavigatorListView::OnObserved);
  }
  if (TSampleSplitMapView* map = SplitMapView()) {
    map->LayerObservable().AddObserver(this, &TSampleNavigatorListView::OnObserved);
  }
  // The listener is registered as a pair of callback and raw pointer, so the destructor has to
  // remove exactly this pair before the object goes.
  if (TNoteOnOffInputHandler* input = TNoteOnOffInputHandler::Instance()) {
    input->AddNoteListener(&TSampleNavigatorListView::LiveNoteCallback, this);
  }
  AttachToInstrument();
  // Records the polled states before the first rebuild, so the first Refresh doesn't rebuild the
  // same rows again unless one of them has changed since.
  mLastActivePane = ActivePane();
  mLastPhraseSampleColumn = IsPhraseSampleColumnShown();
  RebuildRows();
  UpdateLayerSwitch();
}

// Container() and SplitMapView() go through the weak pointer to the generator view. If that view
// has died first they return null, and there is nothing left to unregister from.
TSampleNavigatorListView::~TSampleNavigatorListView() {
  if (TNoteOnOffInputHandler* input = TNoteOnOffInputHandler::Instance()) {
    input->RemoveNoteListener(&TSampleNavigatorListView::LiveNoteCallback, this);
  }
  ObserveInstrument(mWatchedInstrument.Get(), false);
  if (mpSong) {
    mpSong->SelectedInstrumentBang().RemoveObserverObject(this);
    mpSong->SelectedSampleBang().RemoveObserverObject(this);
  }
  if (TSampleSplitMapContainerView* container = Container()) {
    container->CurrentZoneChangedObservable().RemoveObserverObject(this);
    container->SelectionChangedObservable().RemoveObserverObject(this);
  }
  if (TSampleSplitMapView* map = SplitMapView()) map->LayerObservable().RemoveObserverObject(this);
}

// ---- what the list reaches

TVelmoraInstrument* TSampleNavigatorListView::Instrument() const {
  // Null without a song, without a selected instrument, or when the selected instrument is of
  // another class. The other accessors build on this, so their null results cover the same cases.
  return mpSong ? dynamic_cast<TVelmoraInstrument*>(mpSong->SelectedInstrument()) : nullptr;
}

TInstrumentSampleGenerator* TSampleNavigatorListView::SampleGenerator() const {
  TVelmoraInstrument* instrument = Instrument();
  return instrument ? &instrument->SampleGenerator() : nullptr;
}

bool TSampleNavigatorListView::IsSliced() const {
  TInstrumentSampleGenerator* generator = SampleGenerator();
  return generator && generator->IsSliced();
}

TSampleSplitMapView* TSampleNavigatorListView::SplitMapView() const {
  TSampleGeneratorView* body = mpSampleGeneratorView.Get();
  return body ? &body->SampleSplitMapView() : nullptr;
}

TSampleSplitMapContainerView* TSampleNavigatorListView::Container() const {
  TSampleSplitMapView* map = SplitMapView();
  return map ? &map->Container() : nullptr;
}

int32_t TSampleNavigatorListView::ActivePane() const {
  TSampleGeneratorView* body = mpSampleGeneratorView.Get();
  return body ? body->ActivePaneIndex() : -1;
}

// Needs all of these at once: a visible phrase editor, a selected phrase, a playback mode other
// than off and an instrument column visible in that phrase. If one fails, the list goes back to
// keyzone rows, unless the generator is sliced.
bool TSampleNavigatorListView::IsPhraseSampleColumnShown() const {
  TVelmoraInstrument* instrument = Instrument();
  if (!instrument || !instrument->PhraseEditorVisible().Value()) return false;
  TInstrumentPhraseGenerator& phrases = instrument->PhraseGenerator();
  TInstrumentPhrase* phrase = phrases.SelectedPhrase();
  return phrase && phrases.PlaybackModeValue() != TInstrumentTypes::TPhrasePlaybackMode::kOff &&
         phrase->InstrumentColumnIsVisible();
}

bool TSampleNavigatorListView::IsAllSamplesMode() const {
  return IsPhraseSampleColumnShown() || IsSliced();
}

// The range check lets callers pass the result of AnchorRow directly: -1 for no selection simply
// gives null.
TSample* TSampleNavigatorListView::RowSample(int32_t row) const {
  return row >= 0 && row < mRows.Count() ? mRows[row].Get() : nullptr;
}

int32_t TSampleNavigatorListView::RowOfSample(const TSample* sample) const {
  // Rows hold weak pointers, so a row whose sample is gone yields null too. Without this check a
  // null argument would match such a row.
  if (!sample) return -1;
  for (int32_t row = 0; row < mRows.Count(); ++row) {
    if (mRows[row].Get() == sample) return row;
  }
  return -1;
}

// ---- observing

void TSampleNavigatorListView::ObserveInstrument(TVelmoraInstrument* instrument, bool observe) {
  if (!instrument) return;
  TInstrumentSampleGenerator& generator = instrument->SampleGenerator();
  TObservable* observables[] = {
      &instrument->PhraseEditorVisible(),
      &generator.SplitMap().MappingsChangedObservable(),
      &generator.SamplesChangedObservable(),
      &generator.SampleNameChangedBang(),
      &generator.SampleDataChangedBang(),
      &generator.SampleMuteGroupChangedBang(),
      &generator.SelectedModulationSetBang(),
      &generator.SelectedDeviceChainBang(),
      &generator.SampleModulationSetIndexChangedBang(),
      &generator.SampleDeviceChainIndexChangedBang(),
      &generator.ModulationSetsChangedObservable(),
      &generator.DeviceChainsChangedObservable(),
  };
  for (TObservable* observable : observables) {
    if (observe) {
      observable->AddObserver(this, &TSampleNavigatorListView::OnObserved);
    } else {
      observable->RemoveObserverObject(this);
    }
  }
}

void TSampleNavigatorListView::AttachToInstrument() {
  TVelmoraInstrument* instrument = Instrument();
  // Returning early for an unchanged instrument avoids registering a second time on the same
  // observables.
  if (instrument == mWatchedInstrument.Get()) return;
  // The old instrument must be released before the weak pointer is overwritten, since that pointer
  // is the one record of where the list is registered. If the instrument has already died, Get()
  // gives null and the call does nothing.
  ObserveInstrument(mWatchedInstrument.Get(), false);
  mWatchedInstrument = instrument;
  ObserveInstrument(instrument, true);
}

// Tells the senders apart by address. Song and keyzone views are tested first, and what remains is
// compared with the observables of the watched instrument.
void TSampleNavigatorListView::OnObserved(TObservable* sender, TNotificationKind kind) {
  // The handlers read the new state from the model, so they must wait until the change has been
  // made.
  if (kind != kNotifyAfterChange) return;
  if (mpSong && sender == &mpSong->SelectedInstrumentBang()) {
    // Attaching comes first, so that later changes of the new instrument are heard. The rows are
    // then rebuilt before the song's selected sample is looked up in them.
    AttachToInstrument();
    RebuildRows();
    UpdateLayerSwitch();
    CopySongToList();
    return;
  }
  if (mpSong && sender == &mpSong->SelectedSampleBang()) {
    CopySongToList();
    return;
  }
  TSampleSplitMapContainerView* container = Container();
  if (container && (sender == &container->CurrentZoneChangedObservable() ||
                    sender == &container->SelectionChangedObservable())) {
    // A positive depth means the list itself is writing to the keyzones or the song. Rebuilding or
    // reading the selection back here would disturb the selection that is just being written.
    if (mModelSyncDepth > 0) return;
    RebuildRows();
    CopyKeyzonesToList();
    return;
  }
  TSampleSplitMapView* map = SplitMapView();
  if (map && sender == &map->LayerObservable()) {
    RebuildRows();
    return;
  }
  // From here on the sender belongs to the instrument that was attached last, so it is compared
  // through the watched pointer and not through the song's present selection.
  TVelmoraInstrument* instrument = mWatchedInstrument.Get();
  if (!instrument) return;
  TInstrumentSampleGenerator& generator = instrument->SampleGenerator();
  if (sender == &instrument->PhraseEditorVisible() ||
      sender == &generator.SplitMap().MappingsChangedObservable() ||
      sender == &generator.SamplesChangedObservable()) {
    RebuildRows();
    // Added or removed mappings can fill or empty the note-off layer, and the phrase editor can
    // appear or go, so the switch's visibility has to be worked out again.
    UpdateLayerSwitch();
  } else if (sender == &generator.SampleMuteGroupChangedBang()) {
    // Mute groups are read from the sample while drawing and don't affect which rows exist, so a
    // repaint is enough. The same holds for the two index columns below, and only while they are
    // shown.
    Invalidate();
  } else if (sender == &generator.SampleModulationSetIndexChangedBang()) {
    if (IsColumnShown(kModulationColumn)) Invalidate();
  } else if (sender == &generator.SampleDeviceChainIndexChangedBang()) {
    if (IsColumnShown(kEffectColumn)) Invalidate();
  } else if (sender == &generator.ModulationSetsChangedObservable()) {
    // The number of sets decides whether the column is shown and whether it is highlighted, which
    // a repaint alone would not update. Outside this pane the column is hidden, and entering the
    // pane triggers a rebuild through Refresh.
    if (ActivePane() == TSampleGeneratorView::kModulationPane) RebuildRows();
  } else if (sender == &generator.DeviceChainsChangedObservable()) {
    if (ActivePane() == TSampleGeneratorView::kEffectsPane) RebuildRows();
  } else {
    // Takes the remaining senders, such as changed names, sample data and the selected set or
    // chain. RebuildRows compares before it replaces, so if the rows turn out the same this costs
    // no more than a repaint.
    RebuildRows();
  }
}

// ---- rows

void TSampleNavigatorListView::UpdateColumns(TInstrumentSampleGenerator* generator) {
  TVelmoraInstrument* instrument = Instrument();
  const bool panes = generator && generator->SampleCount() > 0 && instrument &&
                     !instrument->PhraseEditorVisible().Value();
  const int32_t pane = ActivePane();
  const int sets = generator ? generator->ModulationSetCount() : 0;
  const int chains = generator ? generator->DeviceChainCount() : 0;
  mColumns[kModulationColumn].mShown = panes && pane == TSampleGeneratorView::kModulationPane && sets > 0;
  mColumns[kModulationColumn].mHighlighted = sets > 1;
  mColumns[kEffectColumn].mShown = panes && pane == TSampleGeneratorView::kEffectsPane && chains > 0;
  mColumns[kEffectColumn].mHighlighted = chains > 1;
}

// Gathers the new rows and texts in local lists and replaces the members only if something
// differs. Column flags are set directly, so the branch where nothing differs still has to
// repaint.
void TSampleNavigatorListView::RebuildRows() {
  TInstrumentSampleGenerator* generator = SampleGenerator();
  // Must come first, because the note and velocity columns below give way to a shown modulation or
  // FX column.
  UpdateColumns(generator);
  const bool setsOrChains = IsColumnShown(kModulationColumn) || IsColumnShown(kEffectColumn);
  TList<TWeakPtr<TSample>> rows;
  TList<TString> texts;
  mColumns[kIndexColumn].mShown = false;
  mColumns[kNoteColumn].mShown = false;
  mColumns[kVelocityColumn].mShown = false;
  if (generator && IsAllSamplesMode()) {
    const bool phrase = IsPhraseSampleColumnShown();
    for (int i = 0; i < generator->SampleCount(); ++i) {
      TSample* sample = generator->Sample(i);
      rows.Append(TWeakPtr<TSample>(sample));
      texts.Append(sample->Name().Value());
    }
    mColumns[kIndexColumn].mShown = phrase;
    // Without the phrase column this branch means a sliced generator, where the note column is
    // shown whatever the ranges are.
    mColumns[kNoteColumn].mShown = !phrase && !setsOrChains;
  } else if (generator) {
    const TSampleSplitMap& map = generator->SplitMap();
    const int layer = CurrentLayer();
    bool narrowNotes = false;
    bool narrowVelocities = false;
    for (int i = 0; i < map.MappingCount(layer); ++i) {
      TSampleSplitMapping* mapping = map.Mapping(layer, i);
      rows.Append(TWeakPtr<TSample>(dynamic_cast<TSample*>(mapping->Parent())));
      texts.Append(mapping->DisplayName());
      // One narrowed keyzone is enough to show the column for the whole list. With ranges 0-119
      // and 36-47, the second sets the flag and both rows then show their notes; if all were 0-119
      // the column would stay hidden.
      narrowNotes = narrowNotes || !IsFullRange(mapping->NoteRange(), 119);
      narrowVelocities = narrowVelocities || !IsFullRange(mapping->VelocityRange(), 127);
    }
    mColumns[kNoteColumn].mShown = !setsOrChains && narrowNotes;
    mColumns[kVelocityColumn].mShown = !setsOrChains && narrowVelocities;
  }
  // Compares sample identity as well as text, since two samples can share a name. The mRows test
  // comes first in each step, and the loop is entered only when both counts agree.
  bool same = rows.Count() == mRows.Count() && texts.Count() == AllItems().Count();
  for (int i = 0; same && i < rows.Count(); ++i) {
    same = rows[i].Get() == mRows[i].Get() && texts[i] == AllItems()[i];
  }
  if (same) {
    Invalidate();
  } else {
    // Blocks CopyListToSong while the items are replaced. A selection change during SetItems would
    // otherwise reach the song as if the user had made it.
    TDepthScope depth(mRowsSyncDepth);
    // Assigned before SetItems, so that code running during that call already finds the samples
    // belonging to the new texts. The playing flags stay parallel to mRows and start dark until
    // RefreshPlayingFlags asks again.
    mRows = rows;
    SetItems(texts);
    mPlayingFlags.ClearCount();
    for (int i = 0; i < mRows.Count(); ++i) mPlayingFlags.Append(false);
    Invalidate();
  }
  // The song's choice wins if it has a row. If it has none, for example because its keyzone lies
  // on the other layer, the first call clears the list selection and the second passes -1 on to
  // the song. Both have to run after the depth scope above has ended.
  CopySongToList();
  CopyListToSong();
  ScrollToSelection();
}

// ---- layers

int TSampleNavigatorListView::CurrentLayer() const {
  TInstrumentSampleGenerator* generator = SampleGenerator();
  TSampleSplitMapView* map = SplitMapView();
  if (!generator || !map || generator->SplitMap().MappingCount(1) == 0) return 0;
  return map->Layer();
}

void TSampleNavigatorListView::SetCurrentLayer(int layer) {
  if (TSampleSplitMapView* map = SplitMapView()) map->SetLayer(layer);
}

TPtr<TView> TSampleNavigatorListView::CreateLayerSwitch() {
  // Owned by the list, which polls it each paint pass.
  auto* layer = (new TLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TSampleNavigatorListView::CurrentLayer),
      TLinkedSetter<int>(this, &TSampleNavigatorListView::SetCurrentLayer)));
  TPtr<TSwitchButtonField<int>> field(new TSwitchButtonField<int>(*layer, 2, false));
  // The order of the captions follows the layer numbers: 0 is Note-On and 1 is Note-Off.
  TStringList captions;
  captions.Append(TString(u"Note-On"));
  captions.Append(TString(u"Note-Off"));
  field->SetButtonCaptions(captions);
  field->SetLengths(NewGrowingLength(120),
                    NewFixedLength(18));
  field->SetSize(std::max(field->Width(), 120), 18);
  // The list keeps a pointer to the field it returns, so that UpdateLayerSwitch can show and hide
  // it wherever the caller places it.
  mpLayerSwitch = field;
  UpdateLayerSwitch();
  return field;
}

void TSampleNavigatorListView::UpdateLayerSwitch() {
  // The constructor and notifications can call this before CreateLayerSwitch has run.
  if (!mpLayerSwitch) return;
  TInstrumentSampleGenerator* generator = SampleGenerator();
  const bool noteOff = generator && generator->SplitMap().MappingCount(1) > 0;
  // The phrase column lists samples regardless of layer, so a layer choice would have no effect
  // there.
  mpLayerSwitch->SetVisible(noteOff && !IsPhraseSampleColumnShown());
}

// ---- selection

int32_t TSampleNavigatorListView::AnchorRow() const {
  const int32_t current = CurrentIndex();
  if (current >= 0 && IsSelected(current)) return current;
  return SelectedIndex();
}

TSample* TSampleNavigatorListView::SelectedRowSample() const { return RowSample(AnchorRow()); }

// Rows whose sample is gone are skipped, so the result can be shorter than the selection. The
// values are positions in the generator, not rows: in keyzone mode row 0 may well hold sample 5.
TList<int> TSampleNavigatorListView::SelectedSampleIndexes() const {
  TList<int> indexes;
  for (int32_t row : SelectedIndexes()) {
    if (TSample* sample = RowSample(row)) indexes.Append(sample->SampleIndex());
  }
  return indexes;
}

TList<TSample*> TSampleNavigatorListView::SelectedSamples() const {
  TList<TSample*> samples;
  for (int32_t row : SelectedIndexes()) {
    if (TSample* sample = RowSample(row)) samples.Append(sample);
  }
  return samples;
}

// Samples without a row in the present mode or layer are dropped silently. If none is left the
// selection is cleared, so that no unrelated rows stay selected.
void TSampleNavigatorListView::SelectRowsOfSamples(const TList<TSample*>& samples) {
  TList<int32_t> rows;
  for (TSample* sample : samples) {
    const int32_t row = RowOfSample(sample);
    if (row >= 0) rows.Append(row);
  }
  if (rows.IsEmpty()) {
    ClearSelection();
  } else {
    SelectIndexes(rows);
    ScrollToSelection();
  }
}

bool TSampleNavigatorListView::CanEditSamples() const { return !IsSliced(); }

// In a sliced generator the answer depends on the anchor alone: an alias can't be deleted, the
// sample that isn't an alias can. CanEditSamples, by contrast, refuses for the whole sliced
// generator.
bool TSampleNavigatorListView::CanDeleteSamples() const {
  TInstrumentSampleGenerator* generator = SampleGenerator();
  if (!generator || generator->SampleCount() == 0) return false;
  if (!generator->IsSliced()) return true;
  TSample* anchor = SelectedRowSample();
  return anchor && anchor->IsNotAlias();
}

void TSampleNavigatorListView::SelectRowAndShow(int32_t row) {
  SelectIndex(row);
  if (row >= 0) ScrollIntoView(row);
}

// Takes the song's selected sample over into the list. The depth scope stops CopyListToSong from
// answering, while CopyListToKeyzones stays open, so the keyzone editor can still follow.
void TSampleNavigatorListView::CopySongToList() {
  if (mModelSyncDepth > 0) return;
  TDepthScope depth(mRowsSyncDepth);
  TInstrumentSampleGenerator* generator = SampleGenerator();
  TSample* selected = generator ? generator->SelectedSample() : nullptr;
  // Keeps a multiple selection intact. With rows 2, 3 and 5 selected and 5 as anchor, a notice
  // that the song selected the sample of row 5 must not reduce the selection to that row.
  if (selected == SelectedRowSample()) return;
  const int32_t row = RowOfSample(selected);
  if (row >= 0) {
    SelectRowAndShow(row);
  } else {
    ClearSelection();
  }
}

// Passes the anchor's sample on to the song, which holds a single selected sample, with -1 for
// none. The scope makes CopySongToList ignore the notification that follows.
void TSampleNavigatorListView::CopyListToSong() {
  if (mRowsSyncDepth > 0 || !mpSong) return;
  TDepthScope depth(mModelSyncDepth);
  TInstrumentSampleGenerator* generator = SampleGenerator();
  TSample* anchor = SelectedRowSample();
  if (!generator || anchor == generator->SelectedSample()) return;
  mpSong->SetSelectedSampleIndex(anchor ? anchor->SampleIndex() : -1);
}

// Selects the rows whose mappings are selected in the keyzone editor. CopyListToKeyzones is
// blocked meanwhile, but CopyListToSong is not, so choosing a zone also changes the song's
// selected sample.
void TSampleNavigatorListView::CopyKeyzonesToList() {
  TSampleSplitMapContainerView* container = Container();
  if (mModelSyncDepth > 0 || !container) return;
  TDepthScope depth(mKeyzoneSyncDepth);
  const TList<TSampleSplitMapping*> mappings = container->SelectedMappings();
  TSampleSplitMapping* current = container->CurrentMapping();
  TList<int32_t> rows;
  int32_t currentRow = -1;
  for (int32_t row = 0; row < mRows.Count(); ++row) {
    TSample* sample = mRows[row].Get();
    if (!sample || !mappings.Contains(&sample->Mapping())) continue;
    // The current zone is held back and appended last. With rows 0, 1 and 2 selected and row 1
    // current, the list receives 0, 2, 1, and row 1 becomes the anchor.
    if (&sample->Mapping() == current) {
      currentRow = row;
    } else {
      rows.Append(row);
    }
  }
  // The current zone's row is the anchor.
  if (currentRow >= 0) rows.Append(currentRow);
  if (rows.IsEmpty()) {
    ClearSelection();
  } else {
    SelectIndexes(rows);
    ScrollToSelection();
  }
}

// The reverse of CopyKeyzonesToList, with the same convention that the last entry is the current
// one. An empty selection is passed on as an empty list, which clears the keyzones too.
void TSampleNavigatorListView::CopyListToKeyzones() {
  TSampleSplitMapContainerView* container = Container();
  if (mKeyzoneSyncDepth > 0 || !container) return;
  TDepthScope depth(mModelSyncDepth);
  TList<TSampleSplitMapping*> mappings;
  TSample* anchor = SelectedRowSample();
  for (TSample* sample : SelectedSamples()) {
    if (sample != anchor) mappings.Append(&sample->Mapping());
  }
  // The anchor's keyzone becomes the current zone.
  if (anchor) mappings.Append(&anchor->Mapping());
  container->SetSelection(mappings);
}

// Writes to both partners; each call checks its own counter, so the side from which the change
// came is skipped. The anchor's set and chain then become the generator's selected ones, which
// DrawRow uses for highlighting.
void TSampleNavigatorListView::OnSelectionChanged() {
  CopyListToKeyzones();
  CopyListToSong();
  TInstrumentSampleGenerator* generator = SampleGenerator();
  TSample* anchor = SelectedRowSample();
  if (generator && anchor) {
    generator->SetSelectedModulationSetIndex(anchor->ModulationSetIndex().Value());
    generator->SetSelectedDeviceChainIndex(anchor->DeviceChainIndex().Value());
  }
}

void TSampleNavigatorListView::OnRowActivated(int32_t /*index*/, int32_t /*flags*/) {
  SamplePaneHooks::Call(SamplePaneHooks::kWaveform);
}

// ---- mouse

bool TSampleNavigatorListView::WantsMouseCapture(int32_t x, int32_t y, int32_t flags) {
  // Refuses the capture inside the open rename field, so that mouse input there can reach the
  // field instead of starting a row selection.
  if (mpRenameField && RectContains(mpRenameField->AbsoluteRect(), TPoint{x, y})) return false;
  return TListView::WantsMouseCapture(x, y, flags);
}

bool TSampleNavigatorListView::OnRightMouseUp(int32_t x, int32_t y, int32_t flags) {
  if ((flags & 0x10) != 0 || !IsOverRows(x, y)) return false;
  ShowContextMenu(TPoint{x, y});
  return true;
}

// The wheel moves the selection, not the scroll position, except during a drag. Without a
// selection it starts at the last row: with 5 rows that is row 4. At row 0 the computed -1 is
// ignored, but the event still counts as handled.
bool TSampleNavigatorListView::OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) {
  if (IsDragging()) return TListView::OnMouseWheelUp(x, y, flags);
  if (RowCount() == 0) return true;
  const int32_t row = HasSelection() ? FirstSelectedIndex() - 1 : RowCount() - 1;
  if (row >= 0) SelectRowAndShow(row);
  return true;
}

bool TSampleNavigatorListView::OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) {
  if (IsDragging()) return TListView::OnMouseWheelDown(x, y, flags);
  if (RowCount() == 0) return true;
  // Without a selection the wheel enters from the top, at row 0. Past the last row nothing
  // changes.
  const int32_t row = HasSelection() ? SelectedIndex() + 1 : 0;
  if (row < RowCount()) SelectRowAndShow(row);
  return true;
}

// ---- lamps

void TSampleNavigatorListView::SetPlayingQuery(TPlayingQuery query, void* owner) {
  // The stored pointer is therefore never null, and RefreshPlayingFlags can call it unchecked.
  mpPlayingQuery = query ? query : &AnswerEngineSoundsSample;
  mpPlayingQueryOwner = owner;
}

// Asks only for rows in view and treats the others as silent, which limits the queries in a long
// list. With first row 10 and 20 visible rows, rows 10 to 30 are asked, both ends included. A row
// scrolled into view gets its lamp at the next call.
void TSampleNavigatorListView::RefreshPlayingFlags() {
  TVelmoraInstrument* instrument = Instrument();
  const int32_t first = FirstVisibleRow();
  const int32_t last = first + VisibleRowCount();
  bool changed = false;
  for (int32_t row = 0; row < mPlayingFlags.Count(); ++row) {
    TSample* sample = row >= first && row <= last ? RowSample(row) : nullptr;
    const bool playing = sample && instrument &&
                         mpPlayingQuery(mpPlayingQueryOwner, instrument->InstrumentIndex(),
                                        sample->SampleIndex());
    if (mPlayingFlags[row] != playing) {
      mPlayingFlags[row] = playing;
      changed = true;
    }
  }
  // One repaint covers all flags that flipped, and a pass without changes causes none.
  if (changed) Invalidate();
}

// The list registers no observer for the active pane, the phrase playback mode or the phrase's
// column visibility, so it compares their combined result with the last one seen.
void TSampleNavigatorListView::Refresh() {
  TListView::Refresh();
  const int32_t pane = ActivePane();
  const bool phrase = IsPhraseSampleColumnShown();
  if (pane != mLastActivePane || phrase != mLastPhraseSampleColumn) {
    const bool phraseChanged = phrase != mLastPhraseSampleColumn;
    mLastActivePane = pane;
    mLastPhraseSampleColumn = phrase;
    RebuildRows();
    if (phraseChanged) UpdateLayerSwitch();
  }
  // Comes after a possible rebuild, because that resets the flags to dark for the new rows.
  RefreshPlayingFlags();
}

// ---- drawing

int32_t TSampleNavigatorListView::ExtraColumnsWidth() const {
  int32_t width = 0;
  for (TColumn column : {kNoteColumn, kVelocityColumn, kModulationColumn, kEffectColumn}) {
    if (IsColumnShown(column)) width += ColumnWidth(column);
  }
  return width;
}

// Lays a row out from the left as index, lamp and name, then the extra columns against the right
// edge. With a row 300 wide, an index column of 19 and 60 of extra columns, nameSpace is 240, the
// name starts at 35 with a width of 205, and the columns start at 240.
void TSampleNavigatorListView::DrawRow(TSurface& surface, int32_t y, int32_t index,
                                       const TColor& textColor, const TColor& /*backColor*/) {
  TSkin* skin = TSkin::Instance();
  TSample* sample = RowSample(index);
  TInstrumentSampleGenerator* generator = SampleGenerator();
  if (!skin || !sample || !generator) return;
  const TColor selectionBack = MainThemeColor(TSkinColors::kSelectionBack);
  const TColor back = MainThemeColor(TSkinColors::kMainBack);
  const TColor font = MainThemeColor(TSkinColors::kMainFont);
  // The count check covers a paint at a moment when the flags are shorter than the rows.
  const bool playing = index < mPlayingFlags.Count() && mPlayingFlags[index];
  const TColor lampFill = playing ? MixColors(selectionBack, 179, back) : MixColors(back, 218, font);
  const TColor lampDigits = playing ? MixColors(back, 218, font) : MixColors(font, 179, back);
  TColor nameColor = font;
  TColor columnColor = MixColors(back, 128, font);
  TColor highlightColor = selectionBack;
  const TRect row{AbsoluteOrigin().mX, y, RowsWidth(), RowHeight()};
  // On a selected row all texts take the list's text colour, so the highlight and the dimming of
  // aliases and empty samples show on unselected rows only. The frame marks the anchor, which
  // matters only when several rows are selected.
  if (IsSelected(index)) {
    nameColor = textColor;
    columnColor = textColor;
    highlightColor = textColor;
    if (HasMultipleSelection() && index == AnchorRow()) {
      nameColor.Scale(1.35f);
      TColor frame = BackgroundColor();
      frame.Scale(1.35f);
      const TRect inner{row.mX + 1, row.mY + 1, row.mWidth - 2, row.mHeight - 2};
      surface.DrawRect(inner, frame, 1.0f);
    }
  } else if (sample->IsAlias() || !sample->HasSampleData()) {
    nameColor = MixColors(nameColor, 128, back);
    columnColor = MixColors(columnColor, 128, back);
  }
  const int32_t nameSpace = RowsWidth() - ExtraColumnsWidth();
  // The name starts 16 pixels in when there is no index column, so below 17 nothing of it would be
  // visible.
  if (nameSpace < 17) return;
  int32_t x = row.mX;
  const int32_t indexWidth = IsColumnShown(kIndexColumn) ? ColumnWidth(kIndexColumn) : 0;
  if (indexWidth > 0) {
    skin->DrawText(surface, TRect{x + 2, y, indexWidth, RowHeight()}, HexText(sample->SampleIndex()), 0,
                   columnColor, TFontRole::kMonospaced);
  }
  const int32_t lampX = indexWidth > 0 ? x + indexWidth : x + 2;
  // Centres the 10 pixel lamp vertically: in a row of 14 it begins 2 pixels down.
  const TRect lamp{lampX, y + (RowHeight() - 10) / 2, 10, 10};
  TColor lampFrame = lampFill;
  lampFrame.Scale(0.75f);
  skin->DrawLed(surface, lamp, lampFill, lampFrame);
  const int muteGroup = sample->MuteGroupIndex().Value();
  // -1 stands for no mute group. Others are shown one-based in hexadecimal, so index 0 reads "1"
  // and index 9 reads "A".
  if (muteGroup != -1) {
    char digit[8];
    std::snprintf(digit, sizeof(digit), "%X", unsigned(muteGroup + 1));
    skin->DrawText(surface, lamp, TString(digit), 2, lampDigits, TFontRole::kMonospaced);
  }
  const TString name =
      FitTextToWidth(ItemText(index), nameSpace - indexWidth - 18, TFontRole::kStandard);
  skin->DrawText(surface, TRect{x + indexWidth + 16, y, nameSpace - indexWidth - 16, RowHeight() + 1},
                 name, 0, nameColor, TFontRole::kStandard);
  TSampleSplitMapping& mapping = sample->Mapping();
  // For a mapping with this layer value the row ends after the name, and its columns stay blank.
  if (mapping.Layer().Value() == 2) return;
  x = row.mX + nameSpace;
  // x advances only past shown columns, so the calls below must keep the order note, velocity,
  // modulation, FX. Draw walks the same order backwards for its separator lines, and both must
  // change together.
  const auto column = [&](TColumn kind, const TString& text, const TColor& color) {
    if (!IsColumnShown(kind)) return;
    skin->DrawText(surface, TRect{x, y, ColumnWidth(kind), 14}, text, 2, color, TFontRole::kMonospaced);
    x += ColumnWidth(kind);
  };
  const TRange<int> notes = mapping.NoteRange();
  const TRange<int> noteRange{0, 119};
  TString noteText = NoteValueToString(notes.mMin, noteRange, 120);
  // A range of a single note is written once, without a dash; velocities below follow the same
  // rule.
  if (notes.mMax != notes.mMin) noteText += TString(u"-") + NoteValueToString(notes.mMax, noteRange, 120);
  column(kNoteColumn, noteText, columnColor);
  const TRange<int> velocities = mapping.VelocityRange();
  TString velocityText = HexText(velocities.mMin);
  if (velocities.mMax != velocities.mMin) velocityText += TString(u"-") + HexText(velocities.mMax);
  column(kVelocityColumn, velocityText, columnColor);
  // Indexes are zero-based and shown from one: set 0 reads "Mod 01". An index outside the existing
  // sets or chains reads "None".
  const auto numbered = [](const char* prefix, int index, bool exists) {
    if (!exists) return TString(u"None");
    char text[32];
    std::snprintf(text, sizeof(text), "%s%.2d", prefix, index + 1);
    return TString(text);
  };
  const int set = sample->ModulationSetIndex().Value();
  const bool setHighlighted =
      IsColumnHighlighted(kModulationColumn) && generator->SelectedModulationSetIndex() == set;
  column(kModulationColumn, numbered("Mod ", set, set >= 0 && set < generator->ModulationSetCount()),
         setHighlighted ? highlightColor : columnColor);
  const int chain = sample->DeviceChainIndex().Value();
  const bool chainHighlighted =
      IsColumnHighlighted(kEffectColumn) && generator->SelectedDeviceChainIndex() == chain;
  column(kEffectColumn, numbered("FX ", chain, chain >= 0 && chain < generator->DeviceChainCount()),
         chainHighlighted ? highlightColor : columnColor);
}

// The separators and the empty text are drawn after the base class so that they lie on top of the
// rows. The lines start at the right edge and step left by each shown column's width, which puts
// each line at its column's left edge.
void TSampleNavigatorListView::Draw(TSurface& surface) {
  TListView::Draw(surface);
  TSkin* skin = TSkin::Instance();
  if (!skin) return;
  const TColor back = MainThemeColor(TSkinColors::kMainBack);
  const TColor font = MainThemeColor(TSkinColors::kMainFont);
  if (ExtraColumnsWidth() > 0) {
    const TColor line = MixColors(back, 218, font);
    int32_t x = AbsoluteOrigin().mX + RowsWidth();
    for (TColumn column : {kEffectColumn, kModulationColumn, kVelocityColumn, kNoteColumn}) {
      if (!IsColumnShown(column)) continue;
      x -= ColumnWidth(column);
      surface.FillRect(TRect{x, RowsTop() + 2, 1, std::max(RowsHeight() - 4, 0)}, line, 1.0f);
    }
  }
  TInstrumentSampleGenerator* generator = SampleGenerator();
  // A missing generator, such as with no instrument selected, shows the same text as an empty one.
  if (!generator || generator->SampleCount() == 0) {
    skin->DrawText(surface, AbsoluteRect(), TString(kNoSamplesText), 2, MixColors(back, 128, font),
                   TFontRole::kStandard);
  }
}

// Gives the full text only when it is wider than the room left beside the index, lamp and extra
// columns. An empty string stands for no tip, also when the mouse is over no row.
TString TSampleNavigatorListView::ToolTip() const {
  const TPoint mouse = LastMousePoint();
  const int32_t row = RowAt(mouse.mX, mouse.mY);
  if (row < 0) return TString();
  const int32_t indexWidth = IsColumnShown(kIndexColumn) ? ColumnWidth(kIndexColumn) : 0;
  const TString& text = ItemText(row);
  const int32_t room = RowsWidth() - indexWidth - 16 - ExtraColumnsWidth();
  return TextWidthInRole(text, TFontRole::kStandard) > room ? text : TString();
}

bool TSampleNavigatorListView::IsShownWithParents() const { return IsShownInTree(); }

}  // namespace velmora
