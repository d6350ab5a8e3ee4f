/*
 * Handles what is dropped on the sample list and lets played notes select their sample. A drop row
 * is turned into a sample index first; a dragged list item is then moved or copied there within
 * its own generator, while files are loaded into new samples from that index on. Live notes take a
 * separate path: they are matched against the key zones of the layer shown, and the selection
 * changes only if the selected sample isn't among the matches.
 */
#include <algorithm>

#include "editors/instrument/InstrumentEditorPrefs.h"
#include "editors/instrument/SampleGeneratorView.h"
#include "editors/instrument/keyzones/SampleSplitMapContainerView.h"
#include "editors/instrument/keyzones/SampleSplitMapView.h"
#include "editors/instrument/samples/SampleNavigatorListView.h"
#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "foundation/files/Directory.h"
#include "foundation/system/Messages.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleSplitMap.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/NoteOnOffInputHandler.h"

namespace velmora {

// ---- drag content

TSampleNavigatorListDragContent::TSampleNavigatorListDragContent(TView* source, TSample* sample)
    : TDragContent(source, TString(kType), TDragImages()) {
  // Without a sample the content stays empty and names no generator, which CanAcceptDrop then
  // refuses.
  if (!sample) return;
  mSamples.Append(TWeakPtr<TSample>(sample));
  mSampleGenerator = sample->SampleGenerator();
}

TSampleNavigatorListDragContent::~TSampleNavigatorListDragContent() = default;

// ---- drags and drops

bool TSampleNavigatorListView::CanDragRows(const TList<int32_t>& /*indexes*/) { return CanEditSamples(); }

TPtr<TDragContent> TSampleNavigatorListView::CreateDragContent(const TList<int32_t>& /*indexes*/) {
  // The row indexes are ignored: a drag carries the anchor sample alone.
  return TPtr<TDragContent>(new TSampleNavigatorListDragContent(this, SelectedRowSample()));
}

bool TSampleNavigatorListView::CanAcceptDrop(int32_t /*x*/, int32_t /*y*/, TDragContent* content,
                                             int32_t /*flags*/) {
  if (!content || !CanEditSamples()) return false;
  if (auto* item = dynamic_cast<TSampleNavigatorListDragContent*>(content)) {
    // A list item is taken only with at most one row selected and only from the same generator; a
    // sample of another instrument is refused.
    return SelectedIndexes().Count() <= 1 && item->SampleGenerator() &&
           item->SampleGenerator() == SampleGenerator();
  }
  return !TSampleSplitMapContainerView::SampleFiles(content).IsEmpty();
}

int32_t TSampleNavigatorListView::DropTargetIndex(int32_t row) const {
  if (row <= 0) return 0;
  // The drop lands behind the sample shown above the gap. If the rows show samples 0, 2 and 5, row
  // 2 gives 3. A row past the end counts as the end.
  TSample* before = RowSample(std::min(row, RowCount()) - 1);
  return before ? before->SampleIndex() + 1 : 0;
}

void TSampleNavigatorListView::OnDropAtRow(int32_t /*x*/, int32_t /*y*/, TDragContent* content,
                                           int32_t modifiers, int32_t row) {
  // Tested again at the drop itself; the zeros are harmless because CanAcceptDrop ignores the
  // position.
  if (!content || !CanAcceptDrop(0, 0, content, modifiers)) return;
  if (auto* item = dynamic_cast<TSampleNavigatorListDragContent*>(content)) {
    DropListItem(*item, CurrentDragOperation(), row);
  } else {
    DropFiles(TSampleSplitMapContainerView::SampleFiles(content), row);
  }
}

void TSampleNavigatorListView::DropListItem(TSampleNavigatorListDragContent& content, int32_t operation,
                                            int32_t row) {
  TInstrumentSampleGenerator* generator = SampleGenerator();
  TSample* dragged = content.Samples().IsEmpty() ? nullptr : content.Samples().First().Get();
  // A sample gone meanwhile, or one of another instrument, drops nothing.
  if (!generator || !dragged || dragged->SampleGenerator() != generator ||
      content.SampleGenerator() != generator || (operation != 0 && operation != 1)) {
    return;
  }
  const int n = DropTargetIndex(row);
  const int d = dragged->SampleIndex();
  // Where the dragged sample sits once a blank has been inserted at n: one further if it was at or
  // behind n, else unchanged.
  const int e = d >= n ? d + 1 : d;
  if (operation == 0) {
    // Before or after itself, the order stays: no step.
    if (n == d || n == d + 1) return;
    generator->InsertSample(n, true, false, 0);
    // The sample trades places with the blank, which is then deleted at e. Moving 1 to gap 4:
    // blank at 4, swap 1 and 4, delete 1, and the sample ends at 3. Moving 4 to gap 1: the sample
    // shifts to 5, swap 5 and 1, delete 5, and it ends at 1.
    generator->SwapSamples(e, n, true);
    generator->DeleteSample(e, true, true);
    generator->SetSelectedSampleIndex(d < n ? n - 1 : n);
  } else {
    generator->InsertSample(n, true, false, 0);
    // Copies from e rather than d, because the insert may have shifted the source.
    generator->CopySample(e, n);
    generator->SetSelectedSampleIndex(n);
  }
}

void TSampleNavigatorListView::DropFiles(const TList<TString>& files, int32_t row) {
  TInstrumentSampleGenerator* generator = SampleGenerator();
  TFileHandler* handler = TFileHandler::Instance();
  if (!generator || !handler || files.IsEmpty()) return;
  TSampleSplitMapContainerView* container = Container();
  int index = DropTargetIndex(row);
  for (int i = 0; i < files.Count(); ++i) {
    // Asked before each file, so a cancel keeps the samples imported so far.
    if (container && container->IsEscapeHeld()) {
      ShowMessage(TString(u"Import was canceled."), kInfoMessage);
      return;
    }
    generator->InsertSample(index, true, true, CurrentLayer());
    // Load is given no target index, so the new sample is selected first. Raising the index after
    // each file keeps the files in their given order.
    generator->SetSelectedSampleIndex(index);
    TLoadOptions options;
    handler->Load(ExtractDirectory(files[i]), ExtractFileName(files[i]), kFileKindDetect, options);
    ++index;
  }
}

// ---- live notes

void TSampleNavigatorListView::LiveNoteCallback(void* context, int32_t instrument, int32_t note,
                                                int32_t velocity, bool noteOn) {
  static_cast<TSampleNavigatorListView*>(context)->OnLiveNote(instrument, note, velocity, noteOn);
}

void TSampleNavigatorListView::OnLiveNote(int32_t instrumentIndex, int32_t note, int32_t velocity,
                                          bool noteOn) {
  TInstrumentEditorPrefs* prefs = TInstrumentEditorPrefs::Instance();
  TVelmoraInstrument* instrument = Instrument();
  if (!IsShownWithParents() || !prefs || !prefs->mAutoSelectPlayedSample.Value() || !instrument ||
      !mpSong || instrumentIndex != mpSong->SelectedInstrumentIndex()) {
    return;
  }
  const int layer = CurrentLayer();
  // The note-on layer (0) follows pressed notes and the note-off layer (1) released ones.
  if ((noteOn && layer != 0) || (!noteOn && layer != 1)) return;
  TInstrumentPhraseGenerator& phrases = instrument->PhraseGenerator();
  // A note that belongs to a phrase changes the selection only while the phrase editor is visible.
  if (phrases.PhraseForNote(note) && !instrument->PhraseEditorVisible().Value()) return;
  TNoteOnOffInputHandler* input = TNoteOnOffInputHandler::Instance();
  TInstrumentPhrase* selectedPhrase = phrases.SelectedPhrase();
  if (selectedPhrase && input && input->PhraseEditorShown() && selectedPhrase->InstrumentColumnIsVisible()) {
    return;
  }
  TInstrumentSampleGenerator& generator = instrument->SampleGenerator();
  const TSampleSplitMap& map = generator.SplitMap();
  TList<int> matches;
  for (int i = 0; i < map.MappingCount(layer); ++i) {
    TSampleSplitMapping* mapping = map.Mapping(layer, i);
    const TRange<int> notes = mapping->NoteRange();
    const TRange<int> velocities = mapping->VelocityRange();
    auto* sample = dynamic_cast<TSample*>(mapping->Parent());
    // Both ranges include their ends: note 60 at velocity 100 matches a zone of notes 48 to 60 and
    // velocities 100 to 127. A mapping whose parent is no sample is skipped.
    if (sample && note >= notes.mMin && note <= notes.mMax && velocity >= velocities.mMin &&
        velocity <= velocities.mMax) {
      matches.Append(sample->SampleIndex());
    }
  }
  // With overlapping zones the selection stays put if it matches too: for matches 2 and 5, a
  // selected 5 remains, while a selected 3 changes to 2.
  if (!matches.IsEmpty() && !matches.Contains(generator.SelectedSampleIndex())) {
    generator.SetSelectedSampleIndex(matches.First());
  }
}

}  // namespace velmora
