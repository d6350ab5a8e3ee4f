// The song's edits of its instrument list: the number of instruments,
// inserting, deleting and replacing one, and clearing out empty ones after
// an import. Each is one step that keeps every instrument number right:
// the patterns' notes, the track devices and the instruments' plug-in
// aliases.

#include <algorithm>

#include "model/devices/TrackFilterDeviceChain.h"
#include "model/song/PatternPool.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// An instrument an import left with nothing, not even a name.
bool IsEmptyInstrument(TSongInstrument& instrument) {
  // A silent instrument that has a name doesn't count as empty and so survives DeleteInstruments.
  return instrument.Name().Value().IsEmpty() && instrument.PlaysNothing();
}

}  // namespace

// Moves the numbers first to last, both included, by delta. Callers change the list before this,
// so the loop runs over the new count. Plug-in aliases name instruments by their position and must
// follow each change; notes and track devices follow only when shift is set.
void TVelmoraSong::ShiftInstrumentReferences(int first, int last, int delta, bool shift) {
  if (shift) {
    mpPatternPool->ShiftInstrumentNumbers(first, last, delta);
    ForEachTrackDevice([&](TFilterDevice& device) {
      device.BroadcastSamplesShifted({first, last}, delta);
    });
  }
  for (int i = 0; i < InstrumentCount(); ++i) {
    mpInstruments->At(i)->ShiftPluginAlias(first, last, delta);
  }
}

void TVelmoraSong::SetNumberOfInstruments(int count) {
  NameUndoStep(u"Change Number of Instruments");
  THoldCommandQueues hold(this);
  count = std::clamp(count, 0, kMaxInstruments);
  while (InstrumentCount() < count) {
    const int before = InstrumentCount();
    InsertInstrument(before, false);
    // InsertInstrument returns without adding when no instrument could be created; without this
    // test the loop would never end.
    if (InstrumentCount() == before) {
      break;
    }
  }
  while (InstrumentCount() > count) {
    // Removing from the end moves no other instrument, and with shift off the notes of the removed
    // numbers stay in the patterns.
    DeleteInstrument(InstrumentCount() - 1, false);
  }
}

void TVelmoraSong::InsertInstrument(int index, bool shift) {
  const int countBefore = InstrumentCount();
  // An index equal to the count is allowed and appends.
  if (index < 0 || index > countBefore || countBefore >= kMaxInstruments) {
    return;
  }
  const TPtr<TSongInstrument> pInstrument = CreateInstrument();
  if (!pInstrument) {
    return;
  }
  NameUndoStep(u"Insert Instrument");
  THoldCommandQueues hold(this);
  mpInstruments->Insert(pInstrument.Get(), index);
  // Appending moves nobody. With five instruments and index 2, the old numbers 2 to 4 become 3 to
  // 5.
  if (index < countBefore) {
    ShiftInstrumentReferences(index, countBefore, 1, shift);
  }
}

void TVelmoraSong::DeleteInstrument(int index, bool shift) {
  const int countBefore = InstrumentCount();
  if (index < 0 || index >= countBefore) {
    return;
  }
  NameUndoStep(u"Delete Instrument");
  THoldCommandQueues hold(this);
  const int last = countBefore - 1;
  // Only a selection on the last index would point past the shortened list, so it steps back while
  // the old count still holds. Any other selection keeps its index.
  if (SelectedInstrumentIndex() == last && last > 0) {
    SetSelectedInstrumentIndex(last - 1);
  }
  if (shift) {
    // Must come before the shift: afterwards the notes of the next instrument carry this same
    // number and could not be told apart.
    mpPatternPool->DeleteInstrumentNotes(index);
    ForEachTrackDevice([&](TFilterDevice& device) { device.BroadcastSampleRemoved(index); });
  }
  // Aliases onto the deleted instrument are released before the shift for the same reason: the
  // next instrument is about to take over its index.
  for (int i = 0; i < countBefore; ++i) {
    if (i != index && mpInstruments->At(i)->PluginAliasIndex() == index) {
      mpInstruments->At(i)->ReleasePluginAlias();
    }
  }
  mpInstruments->At(index)->EnsureSampleTempFilesHoldingSong();
  mpInstruments->Erase(index);
  if (index < last) {
    // Deleting index 1 of five moves the numbers 2 to 4 down to 1 to 3.
    ShiftInstrumentReferences(index + 1, last, -1, shift);
  }
}

void TVelmoraSong::ReplaceInstrument(TSongInstrument* instrument, int index) {
  // An instrument that already has a parent is refused, so one that sits in a list can't be
  // inserted a second time.
  if (!instrument || instrument->Parent() || index < 0 || index >= InstrumentCount()) {
    return;
  }
  const TPtr<TSongInstrument> keep(instrument);
  NameUndoStep(u"Replace Instrument");
  THoldCommandQueues hold(this);
  // Aliases onto the old instrument are let go before it leaves; the last loop has every
  // instrument assign its alias again once the new one is in place.
  for (int i = 0; i < InstrumentCount(); ++i) {
    if (mpInstruments->At(i)->PluginAliasIndex() == index) {
      mpInstruments->At(i)->ReleasePluginAlias();
    }
  }
  instrument->FitIntoSong(*this, index);

  // Inserted behind the old one, which is then erased, so the new one slides into the index. All
  // other instruments end at their old numbers, and no references need shifting.
  mpInstruments->Insert(instrument, index + 1);
  mpInstruments->At(index)->EnsureSampleTempFilesHoldingSong();
  mpInstruments->Erase(index);
  instrument->EnsureSampleTempFiles();
  for (int i = 0; i < InstrumentCount(); ++i) {
    mpInstruments->At(i)->AssignPluginAliasAgain();
  }
}

void TVelmoraSong::DeleteInstruments() {
  NameUndoStep(u"Delete Instruments");
  THoldCommandQueues hold(this);
  int lastUsed = InstrumentCount() - 1;
  while (lastUsed >= 0 && IsEmptyInstrument(*mpInstruments->At(lastUsed))) {
    --lastUsed;
  }
  // Only empty instruments at the end go; with 0 and 2 in use and 1, 3 and 4 empty, three remain.
  // When all are empty, one is still kept.
  while (InstrumentCount() > std::max(lastUsed + 1, 1)) {
    DeleteInstrument(InstrumentCount() - 1, false);
  }
  // Done after the trimming, so an instrument that loses its name here stays in the list.
  for (int i = 0; i < InstrumentCount(); ++i) {
    TSongInstrument& instrument = *mpInstruments->At(i);
    if (instrument.Name().Value().StartsWith(TString(u"Midi")) && instrument.PlaysNothing()) {
      instrument.Name() = TString();
    }
  }
}

void TVelmoraSong::UpdateAllSampleMappings() {
  for (int i = 0; i < InstrumentCount(); ++i) {
    mpInstruments->At(i)->UpdateSampleMappings();
  }
}

void TVelmoraSong::FinalizeLoadedSamples() {
  for (int i = 0; i < InstrumentCount(); ++i) {
    mpInstruments->At(i)->FinalizeLoadedSamples();
  }
}

// Searches from the selected instrument to the end, or from 0 when the selection is negative, and
// otherwise appends one. Free means that it plays nothing; it may have a name. Gives -1 when no
// instrument could be added.
int TVelmoraSong::TakeFreeInstrumentIndex() {
  for (int i = std::max(SelectedInstrumentIndex(), 0); i < InstrumentCount(); ++i) {
    if (mpInstruments->At(i)->PlaysNothing()) {
      return i;
    }
  }
  const int countBefore = InstrumentCount();
  InsertInstrument(countBefore, false);
  return InstrumentCount() > countBefore ? countBefore : -1;
}

bool TVelmoraSong::SelectFirstFreeInstrument() {
  const int index = TakeFreeInstrumentIndex();
  if (index < 0) {
    return false;
  }
  SetSelectedInstrumentIndex(index);
  return true;
}

}  // namespace velmora
