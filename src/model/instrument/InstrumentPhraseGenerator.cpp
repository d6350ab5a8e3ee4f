/*
 * Keeps an instrument's phrase list, selection, playback mode and program number in agreement, and
 * rewrites the sample and slice references stored in phrase lines. An edit changes the list, whose
 * direct observers refresh the selection and the program, and then moves the phrase map's indices
 * to match. A program change runs the other way, from a number to a mode and a selection, while
 * mApplyingProgram holds back the recalculation. During loading the selection is left alone until
 * LoadingEnds repairs it. The sample and slice methods pass a callback to EditStoredLines that
 * edits one line and returns whether it changed.
 */
#include "model/instrument/InstrumentPhraseGenerator.h"

#include <algorithm>

#include "foundation/product/ProductMacros.h"
#include "foundation/text/ValueText.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/instrument/DefaultNames.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// Used for the mode, the phrases and the phrase map. Playback sync and the selected index are
// registered with kMemberWritten alone, so they are stored without being undoable.
constexpr int kPhraseGeneratorStored = kMemberWritten | kMemberUndoable;

void NamePhraseStep(TDocumentNode& node, const char16_t* name) {
  node.SetUndoActionName(ExpandProductMacros(TString(name)));
}

// Carries a program change made outside the GUI role there: the document
// changes only in the GUI role.
class TSetActivePhraseProgramCommand : public TCommand {
 public:
  // Holds the generator by TPtr, so that it still exists when the queued command runs.
  TSetActivePhraseProgramCommand(TInstrumentPhraseGenerator* generator, int program)
      : mpGenerator(generator), mProgram(program) {}
  void Execute() override { mpGenerator->SetActivePhraseProgramNow(mProgram); }

 private:
  TPtr<TInstrumentPhraseGenerator> mpGenerator;
  int mProgram;
};

// Both ends belong to the range, and a range whose minimum exceeds its maximum holds nothing.
bool InClosedRange(const TRange<int>& range, int value) {
  return value >= range.mMin && value <= range.mMax;
}

}  // namespace

// The active program is not registered as a member, because it can be worked out again from the
// mode and the selection after loading.
TInstrumentPhraseGenerator::TInstrumentPhraseGenerator()
    : mpPhrases(new TDocumentList<TInstrumentPhrase>()), mpPhraseMap(new TInstrumentPhraseMap()) {
  VELMORA_ADD_MEMBER(mPlaybackSync, kMemberWritten);
  VELMORA_ADD_MEMBER(mPlaybackMode, kPhraseGeneratorStored);
  VELMORA_ADD_MEMBER(mSelectedPhraseIndex, kMemberWritten);
  AddChildNode(mpPhrases.Get(), MemberElementName(u"mpPhrases"), kPhraseGeneratorStored);
  AddChildNode(mpPhraseMap.Get(), MemberElementName(u"mpPhraseMap"), kPhraseGeneratorStored);
  UpdateElementName();
  mPlaybackMode.AddObserver(this, &TInstrumentPhraseGenerator::ModeChanged, kDeliverDirect);
  mpPhrases->AddedObservable().AddObserver(this, &TInstrumentPhraseGenerator::PhraseListChanged,
                                           kDeliverDirect);
  mpPhrases->RemovedObservable().AddObserver(this, &TInstrumentPhraseGenerator::PhraseListChanged,
                                             kDeliverDirect);
  mpPhrases->SwappedObservable().AddObserver(this, &TInstrumentPhraseGenerator::PhraseListChanged,
                                             kDeliverDirect);
}

TInstrumentPhraseGenerator::~TInstrumentPhraseGenerator() { DetachAll(); }

// Null while the generator has no instrument above it, so callers have to check.
TVelmoraInstrument* TInstrumentPhraseGenerator::Instrument() const {
  return dynamic_cast<TVelmoraInstrument*>(ParentSkippingLists());
}

int TInstrumentPhraseGenerator::IndexOfPhrase(const TInstrumentPhrase* phrase) const {
  for (int i = 0; i < PhraseCount(); ++i) {
    if (PhraseAt(i) == phrase) {
      return i;
    }
  }
  return -1;
}

// The stored index can lie outside the list for a while, for example just after the last phrase
// was erased, hence the check at both ends.
TInstrumentPhrase* TInstrumentPhraseGenerator::SelectedPhrase() const {
  const int index = SelectedPhraseIndex();
  return index >= 0 && index < PhraseCount() ? PhraseAt(index) : nullptr;
}

// Listeners hear of the change before the index moves, while SelectedPhrase still gives the old
// phrase. The notification afterwards comes from UpdateSelectedPhrase.
void TInstrumentPhraseGenerator::SetSelectedPhraseIndex(int index) {
  if (index == SelectedPhraseIndex() || index < -1 || index >= PhraseCount()) {
    return;
  }
  mSelectedPhraseBang.NotifyBeforeChange();
  mSelectedPhraseIndex = index;
  UpdateSelectedPhrase();
  // Stays -1 when the selection is cleared or no mapping plays the phrase, which also clears the
  // mapping selection.
  int mapping = -1;
  for (int i = 0; index != -1 && i < mpPhraseMap->MappingCount(); ++i) {
    if (mpPhraseMap->MappingAt(i)->PhraseIndexValue() == index) {
      mapping = i;
      break;
    }
  }
  mpPhraseMap->SetSelectedMappingIndex(mapping);
}

// Compares phrase objects instead of indices, because a list edit can put another phrase behind an
// unchanged index. With index 2 selected, an insertion at 0 leaves the index at 2 but moves the
// former phrase 1 there.
void TInstrumentPhraseGenerator::UpdateSelectedPhrase() {
  TInstrumentPhrase* pSelected = SelectedPhrase();
  if (pSelected != mSelectedPhrase.Get()) {
    mSelectedPhrase = pSelected;
    mSelectedPhraseBang.NotifyAfterChange();
    UpdateActivePhraseProgram();
  }
}

// Selective mode ignores the note and may give null when nothing is selected; Keymap mode gives
// null for a key without a mapping.
TInstrumentPhrase* TInstrumentPhraseGenerator::PhraseForNote(int note) const {
  switch (PlaybackModeValue()) {
    case TInstrumentTypes::TPhrasePlaybackMode::kSelective: return SelectedPhrase();
    case TInstrumentTypes::TPhrasePlaybackMode::kKeymap: {
      const int mapping = mpPhraseMap->MappingIndexAtNote(note);
      return mapping >= 0 ? mpPhraseMap->MappingAt(mapping)->Phrase() : nullptr;
    }
    case TInstrumentTypes::TPhrasePlaybackMode::kOff: break;
  }
  return nullptr;
}

// ---- programs

void TInstrumentPhraseGenerator::SetActivePhraseProgram(int program) {
  TThreadManager* pManager = TThreadManager::Instance();
  // Without a thread manager there is no role to check, so the program is applied directly.
  if (!pManager || pManager->IsCurrentThread(kThreadRoleGui)) {
    SetActivePhraseProgramNow(program);
    return;
  }
  TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance();
  // Without a communicator no command is created and the request is dropped.
  if (TCommand* pCommand = pCommunicator ? new TSetActivePhraseProgramCommand(this, program) : nullptr) {
    pCommunicator->PostCommand(kThreadRoleGui, pCommand);
  }
}

// Numbers outside 0 to 127 are ignored. The number is stored as requested, even when it has no
// phrase behind it, and the mode and the selection are then set to match.
void TInstrumentPhraseGenerator::SetActivePhraseProgramNow(int program) {
  if (program < 0 || program >= kProgramCount) {
    return;
  }
  const bool wasApplying = mApplyingProgram;
  // Setting the mode calls ModeChanged, which would recompute the program from the old selection.
  // The flag prevents this and also keeps the number of an empty program: with 3 phrases, program
  // 5 stays 5 although the cleared selection would derive 0.
  mApplyingProgram = true;
  mActivePhraseProgram = program;
  if (program == kNoPhraseProgram) {
    mPlaybackMode.SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kOff);
  } else if (program == kKeymapProgram) {
    mPlaybackMode.SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kKeymap);
  } else {
    mPlaybackMode.SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kSelective);
    // Program 1 is phrase index 0. With 3 phrases, program 3 selects index 2, while program 4
    // gives 3, which is past the end, and clears the selection.
    SetSelectedPhraseIndex(program - 1 < PhraseCount() ? program - 1 : -1);
  }
  // Restores the earlier value instead of false, so that a nested call does not lift the guard of
  // the outer one.
  mApplyingProgram = wasApplying;
}

TString TInstrumentPhraseGenerator::ProgramName(int program) const {
  if (program == kNoPhraseProgram) {
    return TString(u"No Phrase");
  }
  // Tested before the phrase range, because a list of 127 or more phrases would otherwise give
  // this program the name of phrase index 126.
  if (program == kKeymapProgram) {
    return TString(u"Phrase Keymap");
  }
  if (program > 0 && program - 1 < PhraseCount()) {
    return PhraseAt(program - 1)->DisplayName();
  }
  // The number has at least two digits, so program 5 without a phrase reads "05 - Empty".
  return IntToString(program, TString(u"%.2d")) + u" - Empty";
}

void TInstrumentPhraseGenerator::SetProgramName(int program, const TString& name) {
  if (program <= kNoPhraseProgram || program >= kKeymapProgram || program - 1 >= PhraseCount()) {
    return;
  }
  PhraseAt(program - 1)->Name() = name;
}

void TInstrumentPhraseGenerator::ModeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    UpdateActivePhraseProgram();
  }
}

// Works out the program from the mode and the selection. An empty list gives 0 in every mode, and
// so does Selective mode without a selected phrase.
void TInstrumentPhraseGenerator::UpdateActivePhraseProgram() {
  if (mApplyingProgram) {
    return;
  }
  int program = kNoPhraseProgram;
  if (PhraseCount() > 0) {
    switch (PlaybackModeValue()) {
      case TInstrumentTypes::TPhrasePlaybackMode::kOff: break;
      case TInstrumentTypes::TPhrasePlaybackMode::kSelective:
        if (SelectedPhrase()) {
          // Index 0 gives 1 and index 125 gives 126. Higher indices also give 126, because 127 is
          // taken by the keymap.
          program = std::min(SelectedPhraseIndex() + 1, kKeymapProgram - 1);
        }
        break;
      case TInstrumentTypes::TPhrasePlaybackMode::kKeymap: program = kKeymapProgram; break;
    }
  }
  mActivePhraseProgram = program;
}

// ---- list edits

TInstrumentPhrase* TInstrumentPhraseGenerator::InsertPhrase(int index) {
  // An index equal to the count is allowed and appends the phrase.
  if (index < 0 || index > PhraseCount()) {
    return nullptr;
  }
  NamePhraseStep(*this, u"Insert Phrase");
  THoldCommandQueues hold(this);
  TPtr<TInstrumentPhrase> pPhrase(new TInstrumentPhrase());
  pPhrase->Name() = NumberedDefaultName(u"Phrase ", index);
  pPhrase->ApplyFirstPreset();
  // Set after the preset was applied, so that the song's lines per beat win over the preset's.
  // Outside a song the phrase keeps the value it has.
  if (const auto* pSong = dynamic_cast<const TVelmoraSong*>(DocumentRoot())) {
    pPhrase->LinesPerBeat() = pSong->GlobalSongData()->LinesPerBeat().Value();
  }
  InsertPhraseNode(pPhrase.Get(), index);
  // The phrases behind the new one moved up a place, so their default names have to follow.
  RenumberDefaultPhraseNames();
  return pPhrase.Get();
}

void TInstrumentPhraseGenerator::InsertPhraseNode(TInstrumentPhrase* phrase, int index) {
  if (!phrase || index < 0 || index > PhraseCount()) {
    return;
  }
  NamePhraseStep(*this, u"Insert Phrase");
  THoldCommandQueues hold(this);
  // Taken before the insertion, so that the test below can tell an append, which moves no other
  // phrase, from an insertion further forward.
  const int count = PhraseCount();
  mpPhrases->Insert(phrase, index);
  if (index != count) {
    // Mappings refer to phrases by index. Inserting at 1 into 3 phrases passes the range 1 to 3
    // with +1, so that mappings of the old phrases 1 and 2 find them at 2 and 3.
    mpPhraseMap->ShiftPhraseIndices(TRange<int>{index, PhraseCount() - 1}, 1);
  }
}

TInstrumentPhrase* TInstrumentPhraseGenerator::DuplicatePhrase(int index) {
  if (index < 0 || index >= PhraseCount()) {
    return nullptr;
  }
  NamePhraseStep(*this, u"Duplicate Phrase");
  THoldCommandQueues hold(this);
  // Remembered before the insertion, since the list observers may update the selection while the
  // phrase is inserted.
  const int selected = SelectedPhraseIndex();
  TPtr<TInstrumentPhrase> pClone;
  // A clone that throws and a clone of another type both end as null, and the list stays
  // untouched.
  try {
    pClone = dynamic_cast<TInstrumentPhrase*>(PhraseAt(index)->Clone().Get());
  } catch (const std::exception&) {
    pClone = nullptr;
  }
  if (!pClone) {
    return nullptr;
  }
  const TString name = pClone->NameValue();
  // Adds a single mark however often a phrase is copied: "Kick" becomes "#Kick", and a copy of
  // "#Kick" keeps that name.
  if (name.Length() == 0 || name.CharAt(0) != u'#') {
    pClone->Name() = TString(u"#") + name;
  }
  InsertPhraseNode(pClone.Get(), index + 1);
  // A selected original hands the selection to its copy; otherwise the selected index is left as
  // it is.
  if (index == selected) {
    SetSelectedPhraseIndex(index + 1);
  }
  RenumberDefaultPhraseNames();
  return pClone.Get();
}

void TInstrumentPhraseGenerator::DeletePhrase(int index) {
  if (index < 0 || index >= PhraseCount()) {
    return;
  }
  NamePhraseStep(*this, u"Delete Phrase");
  THoldCommandQueues hold(this);
  const int selected = SelectedPhraseIndex();
  const int count = PhraseCount();
  // The cap at count - 2 is the last index left after the removal, so deleting the only phrase
  // gives -1.
  SetSelectedPhraseIndex(std::min(selected == index ? index - 1 : index, count - 2));
  // Has to come before the shift below, while the index still means the deleted phrase. Afterwards
  // it would match the mappings of the phrase that moved into its place.
  mpPhraseMap->RemoveMappingsOfPhrase(index);
  mpPhrases->Erase(index);
  if (index != PhraseCount()) {
    // The range is in the old numbering. Deleting index 1 of 4 leaves a count of 3, so old indices
    // 2 and 3 are shifted to 1 and 2.
    mpPhraseMap->ShiftPhraseIndices(TRange<int>{index + 1, PhraseCount()}, -1);
  }
  RenumberDefaultPhraseNames();
}

void TInstrumentPhraseGenerator::SwapPhrases(int a, int b) {
  if (a < 0 || b < 0 || a >= PhraseCount() || b >= PhraseCount() || a == b) {
    return;
  }
  NamePhraseStep(*this, u"Swap Phrases");
  THoldCommandQueues hold(this);
  // The selection follows the phrase to its new place. It is read first because the swap notifies
  // the observers, which see the other phrase at the selected index.
  const int selected = SelectedPhraseIndex();
  mpPhrases->Swap(a, b);
  mpPhraseMap->SwapPhraseIndices(a, b);
  if (selected == a) {
    SetSelectedPhraseIndex(b);
  } else if (selected == b) {
    SetSelectedPhraseIndex(a);
  }
  RenumberDefaultPhraseNames();
}

// Goes by the name alone, so a phrase that the user named in the default pattern is renumbered
// too.
void TInstrumentPhraseGenerator::RenumberDefaultPhraseNames() {
  for (int i = 0; i < PhraseCount(); ++i) {
    TInstrumentPhrase& phrase = *PhraseAt(i);
    if (IsNumberedDefaultName(phrase.NameValue(), TString(u"Phrase "))) {
      phrase.Name() = NumberedDefaultName(u"Phrase ", i);
    }
  }
}

// ---- observers

void TInstrumentPhraseGenerator::PhraseListChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // Each phrase's name is observed while it is in the list. A swap matches neither cast, since the
  // same phrases stay in it.
  if (auto* pAdded = dynamic_cast<TDocumentWasAddedObservable*>(sender)) {
    if (auto* pPhrase = dynamic_cast<TInstrumentPhrase*>(pAdded->Node())) {
      pPhrase->Name().AddObserver(this, &TInstrumentPhraseGenerator::PhraseNameChanged,
                                  kDeliverDirect);
    }
  } else if (auto* pRemoved = dynamic_cast<TDocumentWasRemovedObservable*>(sender)) {
    if (auto* pPhrase = dynamic_cast<TInstrumentPhrase*>(pRemoved->Node())) {
      pPhrase->Name().RemoveObserver(this, &TInstrumentPhraseGenerator::PhraseNameChanged);
    }
  }
  // During loading the stored index may be ahead of the phrases added so far, and clamping it now
  // would lose it.
  if (!IsLoading()) {
    if (SelectedPhraseIndex() >= PhraseCount()) {
      // Written directly, so the selected mapping is not touched here. When the list becomes empty
      // this gives -1.
      mSelectedPhraseIndex = PhraseCount() - 1;
    }
    UpdateSelectedPhrase();
    // A program number may now name another phrase, or none.
    UpdateActivePhraseProgram();
  }
  mPhrasesChanged.NotifyAfterChange();
}

void TInstrumentPhraseGenerator::PhraseNameChanged(TObservable* /*sender*/,
                                                   TNotificationKind kind) {
  if (IsChangeKind(kind)) {
    mPhraseNamesChanged.Notify(kind);
    mPhrasesChanged.Notify(kind);
  }
}

void TInstrumentPhraseGenerator::LoadingEnds(bool success) {
  TDocumentNode::LoadingEnds(success);
  // A stored index of 5 with 3 phrases becomes 2, and -1 becomes 0 as soon as there is a phrase.
  // An empty list ends at -1.
  if (SelectedPhraseIndex() >= PhraseCount()) {
    mSelectedPhraseIndex = PhraseCount() - 1;
  } else if (SelectedPhraseIndex() < 0 && PhraseCount() > 0) {
    mSelectedPhraseIndex = 0;
  }
  UpdateSelectedPhrase();
  UpdateActivePhraseProgram();
}

// ---- sample references

template <typename TEdit>
void TInstrumentPhraseGenerator::EditInstrumentColumns(TEdit edit) {
  for (int p = 0; p < PhraseCount(); ++p) {
    TInstrumentPhrase& phrase = *PhraseAt(p);
    // With the column hidden, its values do not choose the samples, so they are left alone.
    if (!phrase.InstrumentColumnIsVisible()) {
      continue;
    }
    phrase.EditStoredLines([&](int /*index*/, TPatternLine& line) {
      bool changed = false;
      for (int c = 0; c < line.NoteColumnCount(); ++c) {
        const TPatternLineInstr instrument = line.NoteColumn(c).mInstrument;
        // An empty field must not reach the edit, which would take its marker value for a sample
        // number.
        if (instrument.IsEmpty()) {
          continue;
        }
        const int value = edit(int(instrument.mValue));
        if (value != int(instrument.mValue)) {
          // The value is stored in one byte, so an edit has to return a number from 0 to 255.
          line.SetInstrument(c, TPatternLineInstr(uint8_t(value)));
          changed = true;
        }
      }
      return changed;
    });
  }
}

// With the range 2 to 5 and a delta of -1, 2 becomes 1 and 5 becomes 4, while 6 stays.
void TInstrumentPhraseGenerator::ShiftSampleColumnValues(const TRange<int>& range, int delta) {
  EditInstrumentColumns(
      [&](int value) { return InClosedRange(range, value) ? value + delta : value; });
}

void TInstrumentPhraseGenerator::SwapSampleColumnValues(int a, int b) {
  // Both directions are decided from the old value in one pass. Replacing a by b and then b by a
  // would turn both into a.
  EditInstrumentColumns([&](int value) { return value == a ? b : (value == b ? a : value); });
}

// Clears what played the removed sample but leaves higher sample numbers as they are; moving those
// down is a separate call to ShiftSampleColumnValues.
void TInstrumentPhraseGenerator::RemapSampleColumnAfterRemoval(int sample) {
  for (int p = 0; p < PhraseCount(); ++p) {
    TInstrumentPhrase& phrase = *PhraseAt(p);
    if (!phrase.InstrumentColumnIsVisible()) {
      continue;
    }
    const int lastColumn = phrase.NumberOfVisibleNoteColumns() - 1;
    // Note-offs that end a cleared note, by column: the lines to search
    // from.
    TList<TPair<int, int>> endings;
    phrase.EditStoredLines([&](int index, TPatternLine& line) {
      bool changed = false;
      // A MIDI command is split between the last shown note column and effect column 0, so both
      // halves are cleared together and neither is left to be read alone.
      if (phrase.EffectColumnHoldsMidiValue(line, 0) &&
          line.NoteColumn(lastColumn).mInstrument.mValue == sample) {
        line.ClearNoteColumn(lastColumn);
        line.ClearEffectColumn(0);
        changed = true;
      }
      for (int c = 0; c < line.NoteColumnCount(); ++c) {
        const TPatternLineNoteColumn column = line.NoteColumn(c);
        if (column.mInstrument.IsEmpty() || column.mInstrument.mValue != sample) {
          continue;
        }
        // Values below the note-off are real notes. A cleared note-off or an instrument without a
        // note started nothing that needs an ending removed.
        if (column.mNote.mValue < kPatternLineNoteOff) {
          endings.Append(TPair<int, int>{c, index});
        }
        line.ClearNoteColumn(c);
        changed = true;
      }
      return changed;
    });
    for (const TPair<int, int>& ending : endings) {
      const int c = ending.mFirst;
      // Searches the container's whole line range instead of the phrase's current length, so
      // endings behind the last played line are found as well.
      for (int l = ending.mSecond + 1; l < TPatternLineContainer::kNumberOfLines; ++l) {
        if (phrase.LineIsEmpty(l)) {
          continue;
        }
        const TPatternLine& stored = phrase.Line(l);
        if (c >= stored.NoteColumnCount() || stored.NoteColumn(c).mNote.IsEmpty()) {
          continue;
        }
        if (stored.NoteColumn(c).mNote.mValue == kPatternLineNoteOff) {
          // Line gives a const reference, so the change is made on a copy and stored with SetLine.
          TPatternLine line(stored);
          line.ClearNoteColumn(c);
          phrase.SetLine(l, line, false);
        }
        break;
      }
    }
  }
}

// Without an instrument above the generator, the instrument columns alone decide. A line with no
// notes and no instruments passes for any sample.
bool TInstrumentPhraseGenerator::LinePlaysOnlySample(const TPatternLine& line, int sample) const {
  const TVelmoraInstrument* pInstrument = Instrument();
  for (int c = 0; c < line.NoteColumnCount(); ++c) {
    const TPatternLineNoteColumn& column = line.NoteColumn(c);
    if (!column.mInstrument.IsEmpty() && column.mInstrument.mValue != sample) {
      return false;
    }
    if (pInstrument && column.mNote.mValue < kPatternLineNoteOff &&
        !pInstrument->NotePlaysOnlySample(column, sample)) {
      return false;
    }
  }
  return true;
}

template <typename TRewrite>
void TInstrumentPhraseGenerator::RewriteSliceCommands(int sample, TRewrite rewrite) {
  for (int p = 0; p < PhraseCount(); ++p) {
    TInstrumentPhrase& phrase = *PhraseAt(p);
    phrase.EditStoredLines([&](int /*index*/, TPatternLine& line) {
      // A line that may also play another sample is reported as unchanged and keeps its commands,
      // since they could be meant for that sample.
      return LinePlaysOnlySample(line, sample) && RewriteLineSliceCommands(line, rewrite);
    });
  }
}

void TInstrumentPhraseGenerator::RemoveSliceCommands(int sample, int slice) {
  // The rewrite answers -1 for the removed slice and returns other numbers unchanged, so closing
  // the gap behind it is left to ShiftSliceCommands.
  RewriteSliceCommands(sample, [slice](int value) { return value == slice ? -1 : value; });
}

void TInstrumentPhraseGenerator::ShiftSliceCommands(int sample, const TRange<int>& range,
                                                    int delta) {
  RewriteSliceCommands(sample, [&](int value) {
    // The mask keeps the result within one byte: 255 shifted by 1 becomes 0, and 0 shifted by -1
    // becomes 255.
    return InClosedRange(range, value) ? ((value + delta) & 0xFF) : value;
  });
}

void TInstrumentPhraseGenerator::SwapSliceCommands(int sample, int a, int b) {
  RewriteSliceCommands(sample,
                       [a, b](int value) { return value == a ? b : (value == b ? a : value); });
}

void TInstrumentPhraseGenerator::RemapPhraseNotes(const TList<TPair<int, int>>& notes) {
  for (int p = 0; p < PhraseCount(); ++p) {
    TInstrumentPhrase& phrase = *PhraseAt(p);
    // With the instrument column shown a note names its slice itself.
    if (phrase.InstrumentColumnIsVisible()) {
      continue;
    }
    phrase.EditStoredLines([&](int /*index*/, TPatternLine& line) {
      bool changed = false;
      for (int c = 0; c < line.NoteColumnCount(); ++c) {
        // RemapNote has to stand on the left. With changed first, the short circuit would skip the
        // remaining columns after the first moved note.
        changed = line.RemapNote(c, notes) || changed;
      }
      return changed;
    });
  }
}

}  // namespace velmora
