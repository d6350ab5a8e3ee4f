/*
 * Carries out the edit commands of the sample list, together with the keys and the context menu
 * that start them. Both draw on one key table, so the shortcuts the menu shows are those the key
 * handler matches. The commands fetch the generator when they run, and most refuse or take another
 * path while it is sliced. Insert, delete and duplicate abort a running sample load before they
 * change the list. Renaming spans several calls: a text field lives over the anchor row from
 * BeginRename to EndRename, and the list's keys stay off meanwhile.
 */
#include <algorithm>
#include <cstdio>

#include "editors/instrument/samples/SampleNavigatorListView.h"
#include "editors/sample/SampleEditorView.h"
#include "editors/sample/SampleProcessor.h"
#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "foundation/application/Clipboard.h"
#include "foundation/files/Directory.h"
#include "foundation/system/FileDialogs.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/NoteText.h"
#include "gui/keybindings/KeyBindingRow.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/TextField.h"
#include "model/devices/ClipboardDocuments.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// Slot lookup, writing and reading all use this one string; a different name in any of them would
// part copy from paste.
const char16_t* const kSampleClipboardClass = u"TSample";

TClipboard* ListClipboardSlot() { return TClipboard::Find(ClipboardSlotNameOf(TString(kSampleClipboardClass))); }

// Nothing is cached: CanPaste and a later PasteSample each ask again and may get different
// answers.
TSampleNavigatorListView::TPasteSource CurrentPasteSource() {
  const TClipboard* slot = ListClipboardSlot();
  return TSampleNavigatorListView::ChoosePasteSource(TClipboard::HasContent(slot), TClipboard::TimeSinceChange(slot),
                                                     SampleClipboardHasContent(),
                                                     SampleClipboardTimeSinceChange());
}

void RunSampleEditorOperation(TVelmoraSong* song, TSampleOperation kind) {
  const TPtr<TSampleProcessor> processor(new TSampleProcessor(song, nullptr));
  processor->Process(kind);
}

// The letter a key gives, upper-cased; 0 for none. Letter keys name their
// letter by code; with Control held a character may come as its control
// code.
char16_t KeyLetter(const TKeyboardKey& key) {
  // The key code goes first, so a letter key gives its letter whatever character came with it.
  if (key.KeyCode() >= kKeyCodeA && key.KeyCode() <= kKeyCodeZ) return char16_t(u'A' + key.KeyCode() - kKeyCodeA);
  char16_t c = key.Character();
  // Control codes 1 to 26 stand for A to Z: 4 gives u'A' + 3, which is D.
  if (c >= 1 && c <= 26) return char16_t(u'A' + c - 1);
  if (c == 0) c = LayoutCharacterForKeyCode(key.KeyCode());
  // Characters other than a to z pass through unchanged and so match no letter in the key table.
  return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
}

// The two delete commands are separate because they leave different samples selected afterwards.
enum TNavigatorListCommand {
  kNavigatorInsert,
  kNavigatorDelete,
  kNavigatorDeleteBackward,
  kNavigatorDuplicate,
  kNavigatorCut,
  kNavigatorCopy,
  kNavigatorPaste,
  kNavigatorSelectAll,
  kNavigatorRename,
};

// The list's keys, which its context menu shows as shortcuts: a plain key
// by code, or a letter with Control.
struct TNavigatorListKey {
  // Compared only when mControlLetter is 0.
  int32_t mKeyCode;
  // Must be upper case, as KeyLetter returns it; 0 marks a plain key.
  char16_t mControlLetter;
  TNavigatorListCommand mCommand;
};

// Searched from the top both by key and by command, so if a command had two rows the menu would
// show the first.
constexpr TNavigatorListKey kNavigatorListKeys[] = {
    {kKeyCodeInsert, 0, kNavigatorInsert},      {kKeyCodeDelete, 0, kNavigatorDelete},
    {kKeyCodeBack, 0, kNavigatorDeleteBackward}, {0, u'D', kNavigatorDuplicate},
    {0, u'X', kNavigatorCut},                    {0, u'C', kNavigatorCopy},
    {0, u'V', kNavigatorPaste},                  {0, u'A', kNavigatorSelectAll},
    {0, u'R', kNavigatorRename},
};

const TNavigatorListKey* FindNavigatorListKey(const TKeyboardKey& key) {
  const int32_t modifiers = key.Modifiers();
  // The modifiers must be none or exactly Control; Control with Shift, for instance, finds nothing
  // and the key stays unhandled.
  if (modifiers != kKeyModifierNone && modifiers != kKeyModifierControl) return nullptr;
  const bool control = modifiers == kKeyModifierControl;
  const char16_t letter = control ? KeyLetter(key) : 0;
  for (const TNavigatorListKey& entry : kNavigatorListKeys) {
    // The test against 0 keeps Control with a key that yields no letter from matching the
    // plain-key rows, whose letter is also 0; the first of them would insert a sample.
    const bool matches = control ? entry.mControlLetter != 0 && entry.mControlLetter == letter
                                 : entry.mControlLetter == 0 && entry.mKeyCode == key.KeyCode();
    if (matches) return &entry;
  }
  return nullptr;
}

// The reverse lookup for the menu; a command without a row gets a default-constructed key.
TKeyboardKey NavigatorListShortcut(TNavigatorListCommand command) {
  for (const TNavigatorListKey& entry : kNavigatorListKeys) {
    if (entry.mCommand != command) continue;
    if (entry.mControlLetter == 0) return TKeyboardKey(entry.mKeyCode, kKeyModifierNone);
    return TKeyboardKey(LetterKeyCode(entry.mControlLetter), kKeyModifierControl);
  }
  return TKeyboardKey();
}

}  // namespace

void TSampleNavigatorListView::StopSampleLoading() const {
  TFileHandler* handler = TFileHandler::Instance();
  if (handler && handler->IsLoadingSample()) handler->AbortSampleLoading();
}

// ---- insert, delete, duplicate, move

void TSampleNavigatorListView::InsertNewSample() {
  TInstrumentSampleGenerator* generator = SampleGenerator();
  if (!generator || generator->IsSliced()) return;
  StopSampleLoading();
  // The new sample goes right behind the selected one; with no selection the index is -1 and the
  // sum 0, the front of the list.
  const int index = generator->SelectedSampleIndex() + 1;
  // Rows and sample indexes are separate counts, so the anchor row is noted on its own, before the
  // insert can change the rows.
  const int32_t row = AnchorRow();
  generator->InsertSample(index, true, true, CurrentLayer());
  generator->SetSelectedSampleIndex(index);
  SelectRowAndShow(std::min(row + 1, RowCount() - 1));
}

void TSampleNavigatorListView::DeleteSelectedSamples() {
  TInstrumentSampleGenerator* generator = SampleGenerator();
  TVelmoraInstrument* instrument = Instrument();
  if (!generator || !instrument) return;
  StopSampleLoading();
  if (generator->IsSliced()) {
    // A sliced generator loses no entry here: sample 0 is replaced by a blank sample, whichever
    // rows are selected.
    generator->ReplaceSample(new TSample(), 0);
  } else if (HasSelection()) {
    const int32_t first = FirstSelectedIndex();
    TList<int> indexes = SelectedSampleIndexes();
    std::sort(indexes.begin(), indexes.end());
    // Runs from the highest index down so the remaining indexes stay valid. With 2 and 5 selected,
    // deleting 2 first would move the other sample to 4 and the next call would hit the wrong one.
    for (int i = indexes.Count() - 1; i >= 0; --i) generator->DeleteSample(indexes[i], true, true);
    // Selects the row that moved up into the first gap, or the last row when the end of the list
    // was deleted.
    SelectRowAndShow(std::min(first, RowCount() - 1));
  }
  instrument->ActiveGeneratorTab().SetEnumValue(TVelmoraInstrument::TActiveGenerator::kSamples);
}

void TSampleNavigatorListView::DuplicateSelectedSamples() {
  TInstrumentSampleGenerator* generator = SampleGenerator();
  if (!generator || generator->SampleCount() == 0 || generator->IsSliced()) return;
  TList<int> indexes = SelectedSampleIndexes();
  if (indexes.IsEmpty()) return;
  StopSampleLoading();
  // Sorting keeps the copies in list order and makes Last() the highest selected index.
  std::sort(indexes.begin(), indexes.end());
  const int last = indexes.Last();
  const int layer = CurrentLayer();
  TList<TSample*> copies;
  for (int j = 0; j < indexes.Count(); ++j) {
    // Every insert lands behind the highest source, so the source indexes never shift: with 1 and
    // 3 selected, the copies go to 4 and 5.
    generator->InsertSample(last + 1 + j, true, false, layer);
    generator->CopySample(indexes[j], last + 1 + j);
    copies.Append(generator->Sample(last + 1 + j));
  }
  SelectRowsOfSamples(copies);
}

void TSampleNavigatorListView::MoveSelectedSamplesToOtherLayer() {
  if (IsSliced()) return;
  // Taken before the layer switch, because the selection is restored from these pointers once the
  // rows are rebuilt.
  const TList<TSample*> samples = SelectedSamples();
  // There are two layers, 0 for note-on and 1 for note-off, and the whole selection goes to the
  // one not shown now.
  const int target = CurrentLayer() == 0 ? 1 : 0;
  for (TSample* sample : samples) sample->Mapping().Layer().SetValue(target);
  SetCurrentLayer(target);
  // The rows must show the target layer before the moved samples can be found and selected in
  // them.
  RebuildRows();
  SelectRowsOfSamples(samples);
  CopyListToKeyzones();
}

void TSampleNavigatorListView::SelectAllRows() {
  // An empty list would otherwise ask for the range 0 to -1.
  if (RowCount() == 0) return;
  SelectRange(0, RowCount() - 1);
  ScrollToSelection();
}

// ---- clipboard

TSampleNavigatorListView::TPasteSource TSampleNavigatorListView::ChoosePasteSource(bool list, float listAgeMs,
                                                                                 bool editor,
                                                                                 float editorAgeMs) {
  // The smaller age is the more recent change: a list copy 200 ms old beats an editor copy 5000 ms
  // old. On equal ages the list wins.
  if (list && editor) return listAgeMs <= editorAgeMs ? TPasteSource::kList : TPasteSource::kSampleEditor;
  return list ? TPasteSource::kList : editor ? TPasteSource::kSampleEditor : TPasteSource::kNone;
}

// Looks at the clipboards only; whether the generator takes a paste is checked by PasteSample and
// by the menu entry.
bool TSampleNavigatorListView::CanPaste() const { return CurrentPasteSource() != TPasteSource::kNone; }

// Copies the anchor sample alone. The result tells CutSelectedSample whether it may go on to
// delete.
bool TSampleNavigatorListView::CopySelectedSample() {
  TSample* anchor = SelectedRowSample();
  if (!anchor) return false;
  if (IsSliced()) {
    RunSampleEditorOperation(mpSong.Get(), kSampleCopy);
    return true;
  }
  try {
    // Without the slot the copy would seem to work and store nothing.
    if (!ListClipboardSlot()) throw TReadableException(TString(u"There is no clipboard for samples."));
    // The temp-file calls stay inside the try with the write, so a readable exception from any of
    // them ends in a message and false.
    anchor->EnsureTempFileHoldingSong();
    WriteClipboardDocument(TString(kSampleClipboardClass), *anchor);
    anchor->ReportTempFileToSong();
    return true;
  } catch (const TReadableException& exception) {
    ShowMessage(TString::Format(TString(u"Failed to copy the sample (%s)."), exception.Message()),
                kErrorMessage);
    return false;
  }
}

bool TSampleNavigatorListView::PasteSample() {
  TInstrumentSampleGenerator* generator = SampleGenerator();
  if (!generator || generator->IsSliced()) return false;
  const TPasteSource source = CurrentPasteSource();
  if (source == TPasteSource::kNone) return false;
  if (source == TPasteSource::kSampleEditor) {
    RunSampleEditorOperation(mpSong.Get(), kSamplePaste);
    return true;
  }
  try {
    const TPtr<TDocumentNode> node = ReadClipboardDocument(TString(kSampleClipboardClass));
    TPtr<TSample> pasted(dynamic_cast<TSample*>(node.Get()));
    // Content of another type makes the cast give null. Throwing here, before any insert, leaves
    // the list as it was.
    if (!pasted) throw TReadableException(TString(u"The clipboard holds no sample."));
    // Without a selected sample a new one at the end takes the paste: the
    // index -1 names no sample to replace.
    int index = generator->SelectedSampleIndex();
    if (index < 0 || index >= generator->SampleCount()) {
      index = generator->SampleCount();
      generator->InsertSample(index, true, false, CurrentLayer());
      generator->SetSelectedSampleIndex(index);
    }
    // An existing selected sample is overwritten in place; the list grows only when the branch
    // above added a sample.
    generator->ReplaceSample(pasted.Get(), index);
    return true;
  } catch (const TReadableException& exception) {
    ShowMessage(TString::Format(TString(u"Failed to paste the sample (%s)."), exception.Message()),
                kErrorMessage);
    return false;
  }
}

void TSampleNavigatorListView::CutSelectedSample() {
  // The copy must come first and succeed, or the sample would be gone without a copy to paste.
  if (CopySelectedSample()) DeleteSelectedSamples();
}

// ---- renaming in place

void TSampleNavigatorListView::BeginRename() {
  // Closes a rename still open, so there is at most one field at a time.
  EndRename();
  TSample* anchor = SelectedRowSample();
  if (!anchor) return;
  ScrollToSelection();
  // Both orders stay raised while the field exists; EndRename puts them back to 0.
  SetEventOrder(1);
  SetDrawOrder(1);
  // Kept because the field edits the name value itself: by the time FinishRename runs, the old
  // name can't be read from the sample any more.
  mNameBeforeRename = anchor->Name().Value();
  mpRenameField = new TTextField(anchor->Name(), 1);
  const TRect row = RowRect(AnchorRow());
  const TPoint origin = AbsoluteOrigin();
  // The row rectangle is absolute while a child is placed relative to its parent: a row at y 340
  // in a list at y 300 puts the field at 40.
  mpRenameField->SetPosition(row.mX - origin.mX, row.mY - origin.mY);
  mpRenameField->SetSize(RowsWidth(), RowHeight() + 1);
  AddChild(mpRenameField);
  // Cleared before the callback is set, and the callback is set before editing begins, so
  // OnRenameStateChanged sees the start and can tell it from the end.
  mRenameStarted = false;
  mpRenameField->SetEditStateCallback(
      TTextField::TEditStateCallback(this, &TSampleNavigatorListView::OnRenameStateChanged));
  mpRenameField->BeginEditing();
}

// Finishes only on a change from editing to not editing; a call that comes before editing has
// begun is ignored.
void TSampleNavigatorListView::OnRenameStateChanged() {
  if (!mpRenameField) return;
  if (mpRenameField->IsEditing()) {
    mRenameStarted = true;
  } else if (mRenameStarted) {
    FinishRename();
  }
}

void TSampleNavigatorListView::FinishRename() {
  if (!mpRenameField || mpRenameField->IsEditing()) return;
  TSample* anchor = SelectedRowSample();
  const TList<TSample*> samples = SelectedSamples();
  // A single sample already has its new name from the field. Only a changed name on a multiple
  // selection is spread to the others.
  if (anchor && samples.Count() > 1 && anchor->Name().Value() != mNameBeforeRename) {
    // A copy, since the anchor is renamed in the loop below too; reading its name there would pile
    // one suffix on another.
    const TString name = anchor->Name().Value();
    bool sharedBaseNote = false;
    // The break leaves the inner loop only; the flag in this condition ends the outer one.
    for (int i = 0; i < samples.Count() && !sharedBaseNote; ++i) {
      for (int j = i + 1; j < samples.Count(); ++j) {
        if (samples[i]->Mapping().BaseNote().Value() == samples[j]->Mapping().BaseNote().Value()) {
          sharedBaseNote = true;
          break;
        }
      }
    }
    for (int i = 0; i < samples.Count(); ++i) {
      TString suffix;
      if (sharedBaseNote) {
        char number[16];
        // Base notes that repeat would give equal names, so the position in the selection is used
        // instead: "Kick" becomes "Kick 01", "Kick 02" and so on.
        std::snprintf(number, sizeof(number), "%02d", i + 1);
        suffix = TString(number);
      } else {
        suffix = NoteValueToString(samples[i]->Mapping().BaseNote().Value(), TRange<int32_t>{0, 119}, 120);
      }
      samples[i]->Name().SetValue(name + TString(u" ") + suffix);
    }
  }
  EndRename();
}

void TSampleNavigatorListView::EndRename() {
  // Held until the field's own callback has returned.
  const TPtr<TTextField> field = mpRenameField;
  if (!field) return;
  // Cleared before the child is removed, so a state callback arriving during the removal finds no
  // field and returns.
  mpRenameField.Reset();
  RemoveChild(field.Get());
  SetEventOrder(0);
  SetDrawOrder(0);
  Invalidate();
}

// ---- saving every sample

TList<TString> TSampleNavigatorListView::SaveAllFileNames(const TInstrumentSampleGenerator& generator) {
  // The result runs parallel to the sample indexes: a sample without data adds an empty name, so
  // names[i] always belongs to sample i.
  TList<TString> names;
  for (int i = 0; i < generator.SampleCount(); ++i) {
    TSample* sample = generator.Sample(i);
    if (!sample->HasSampleData()) {
      names.Append(TString());
      continue;
    }
    TString name = MakeValidFileName(sample->Name().Value());
    if (name.IsEmpty()) name = TString(u"Untitled");
    // A suffixed name taken already in the run takes the next free one.
    if (names.Contains(name)) {
      const TString base = name;
      // Counting starts at the sample's own index: three samples named "Kick" at 0, 1 and 2 give
      // "Kick", "Kick-01" and "Kick-02". A suffix already taken moves on to the next number.
      for (int n = i;; ++n) {
        char suffix[16];
        std::snprintf(suffix, sizeof(suffix), "-%02d", n);
        name = base + TString(suffix);
        if (!names.Contains(name)) break;
      }
    }
    names.Append(name);
  }
  return names;
}

void TSampleNavigatorListView::SaveAllSamplesIntoFolder() {
  TInstrumentSampleGenerator* generator = SampleGenerator();
  TFileHandler* handler = TFileHandler::Instance();
  if (!generator || !handler) return;
  const TDirectory folder = BrowseForFolder(TDirectory(), TString(u"Save all samples into folder:"));
  if (folder.IsEmpty()) return;
  if (!folder.Create(true)) {
    ShowMessage(TString(u"Failed to create the destination directory."), kErrorMessage);
    return;
  }
  const TString extension = TString(u".wav");
  const TList<TString> names = SaveAllFileNames(*generator);
  // All targets are checked before the first write, so one question covers the whole run and
  // declining it leaves every file untouched.
  bool overwrites = false;
  for (const TString& name : names) {
    if (!name.IsEmpty() && FileExists(folder.Path() + name + extension)) overwrites = true;
  }
  if (overwrites && AskYesNo(TString(u"Overwrite existing file(s)?"),
                             TString(u"Overwrite Existing File(s)")) != 1) {
    return;
  }
  const int selected = generator->SelectedSampleIndex();
  for (int i = 0; i < names.Count() && i < generator->SampleCount(); ++i) {
    if (names[i].IsEmpty()) continue;
    // SaveSample is given no sample, so each one is selected before its save; the user's selection
    // is put back after the loop.
    generator->SetSelectedSampleIndex(i);
    handler->SaveSample(folder, names[i] + extension);
  }
  generator->SetSelectedSampleIndex(selected);
}

// ---- keys

bool TSampleNavigatorListView::HandleKey(void* owner, const TKeyboardKey& key, int32_t released,
                                         bool repeat) {
  // The owner must have been registered as a pointer to this very class, since a cast from void*
  // checks nothing.
  return static_cast<TSampleNavigatorListView*>(owner)->HandleCommandKey(key, released, repeat);
}

bool TSampleNavigatorListView::HandleCommandKey(const TKeyboardKey& key, int32_t released, bool repeat) {
  // While a name is being edited, keys such as Delete or Control+C are left for the text field.
  if (mpRenameField) return false;
  const TNavigatorListKey* found = FindNavigatorListKey(key);
  if (!found) return false;
  const bool pressed = released == 0;
  // The Control letters act once per press.
  const bool once = pressed && !repeat;
  switch (found->mCommand) {
    case kNavigatorInsert:
      if (pressed && CanEditSamples()) InsertNewSample();
      break;
    case kNavigatorDelete:
      if (pressed && CanDeleteSamples()) DeleteSelectedSamples();
      break;
    case kNavigatorDeleteBackward:
      if (pressed && CanDeleteSamples() && mpSong) {
        // Read before the delete changes it. Deleting at 5 selects 4, and deleting at 0 stays at
        // 0.
        const int first = mpSong->SelectedSampleIndex();
        DeleteSelectedSamples();
        mpSong->SetSelectedSampleIndex(std::max(first - 1, 0));
      }
      break;
    case kNavigatorDuplicate:
      if (once && CanEditSamples()) DuplicateSelectedSamples();
      break;
    case kNavigatorCut:
      if (once && CanEditSamples()) CutSelectedSample();
      break;
    case kNavigatorCopy:
      if (once && CanEditSamples()) CopySelectedSample();
      break;
    case kNavigatorPaste:
      if (once && CanEditSamples() && CanPaste()) PasteSample();
      break;
    case kNavigatorSelectAll:
      if (once) SelectAllRows();
      break;
    case kNavigatorRename:
      // No anchor, nothing to rename.
      if (once && CanDeleteSamples() && SelectedRowSample()) BeginRename();
      break;
  }
  // A key from the table counts as handled even on release or when its command was not allowed.
  return true;
}

// ---- context menu

TList<TPtr<TMenuEntry>> TSampleNavigatorListView::ContextMenuEntries() {
  TList<TPtr<TMenuEntry>> entries;
  // Weak, so an entry chosen after the list is gone does nothing and an open menu doesn't keep the
  // list alive.
  const TWeakPtr<TSampleNavigatorListView> self(this);
  // The action is a plain function pointer, so it takes only lambdas without captures; the sort
  // entries need their kind and are built by hand. The item is returned so that a shortcut can be
  // added.
  const auto entry = [&](const TString& caption, bool separator, bool enabled,
                         void (*action)(TSampleNavigatorListView&)) {
    TPtr<TMenuEntry> item(new TMenuEntry([self, action] {
      if (TSampleNavigatorListView* list = self.Get()) action(*list);
    }));
    item->SetCaption(caption);
    item->SetEnabled(enabled);
    if (separator) item->SetSecondaryText(true, TString());
    entries.Append(item);
    return item;
  };
  TInstrumentSampleGenerator* generator = SampleGenerator();
  const bool sliced = IsSliced();
  const bool selected = HasSelection();
  TSample* anchor = SelectedRowSample();
  // In a sliced generator an alias as anchor disables both Delete and Rename.
  const bool aliasAnchor = anchor && anchor->IsAlias();
  const bool oneWithData = HasSingleSelection() && anchor && anchor->HasSampleData();
  const int samples = generator ? generator->SampleCount() : 0;
  int withData = 0;
  for (int i = 0; i < samples; ++i) withData += generator->Sample(i)->HasSampleData() ? 1 : 0;

  entry(TString(u"Insert"), false, !sliced, [](TSampleNavigatorListView& l) { l.InsertNewSample(); })
      ->SetShortcut(NavigatorListShortcut(kNavigatorInsert));
  entry(TString(u"Delete"), false, selected && (!sliced || !aliasAnchor),
        [](TSampleNavigatorListView& l) { l.DeleteSelectedSamples(); })
      ->SetShortcut(NavigatorListShortcut(kNavigatorDelete));
  entry(TString(u"Duplicate"), false, selected && !sliced,
        [](TSampleNavigatorListView& l) { l.DuplicateSelectedSamples(); })
      ->SetShortcut(NavigatorListShortcut(kNavigatorDuplicate));
  entry(TString(CurrentLayer() == 0 ? u"Move to 'Note-Off Layer'" : u"Move to 'Note-On Layer'"), true,
        selected && !sliced, [](TSampleNavigatorListView& l) { l.MoveSelectedSamplesToOtherLayer(); });
  TList<TPtr<TMenuEntry>> sorts;
  // The position in this array is the number handed to SortSamples, so the captions can't be
  // reordered on their own.
  const char16_t* const criteria[] = {u"Note", u"Velocity", u"Mod Set", u"FX Chain"};
  for (int kind = 0; kind < 4; ++kind) {
    TPtr<TMenuEntry> sort(new TMenuEntry([self, kind] {
      TSampleNavigatorListView* list = self.Get();
      if (TInstrumentSampleGenerator* g = list ? list->SampleGenerator() : nullptr) g->SortSamples(kind);
    }));
    sort->SetCaption(TString(criteria[kind]));
    sorts.Append(sort);
  }
  TPtr<TMenuEntry> sortBy = TMenuEntry::ConstructSubMenu(sorts);
  sortBy->SetCaption(TString(u"Sort by"));
  sortBy->SetEnabled(!sliced && samples > 0);
  sortBy->SetSecondaryText(true, TString());
  entries.Append(sortBy);
  entry(TString(u"Select All"), true, samples > 1, [](TSampleNavigatorListView& l) { l.SelectAllRows(); })
      ->SetShortcut(NavigatorListShortcut(kNavigatorSelectAll));
  entry(TString(u"Cut"), false, oneWithData && !sliced, [](TSampleNavigatorListView& l) { l.CutSelectedSample(); })
      ->SetShortcut(NavigatorListShortcut(kNavigatorCut));
  entry(TString(u"Copy"), false, oneWithData, [](TSampleNavigatorListView& l) { l.CopySelectedSample(); })
      ->SetShortcut(NavigatorListShortcut(kNavigatorCopy));
  entry(TString(u"Paste"), false, !sliced && CanPaste(), [](TSampleNavigatorListView& l) { l.PasteSample(); })
      ->SetShortcut(NavigatorListShortcut(kNavigatorPaste));
  entry(TString(HasMultipleSelection() ? u"Batch Rename" : u"Rename"), false, selected && !(sliced && aliasAnchor),
        [](TSampleNavigatorListView& l) {
          // Checked again when the entry runs, because the anchor may have changed since the menu
          // was built.
          TSample* sample = l.SelectedRowSample();
          if (sample && sample->IsNotAlias()) l.BeginRename();
        })
      ->SetShortcut(NavigatorListShortcut(kNavigatorRename));
  if (sliced) {
    entry(TString(u"Destructively Render Slices"), true, true, [](TSampleNavigatorListView& l) {
      if (TInstrumentSampleGenerator* g = l.SampleGenerator(); g && g->IsSliced()) g->RenderSlicedInstrument();
    });
  }
  entry(TString(u"Load Sample..."), true, true, [](TSampleNavigatorListView&) { LoadSampleFromDialog(); });
  entry(TString(u"Save Sample As..."), false, oneWithData, [](TSampleNavigatorListView&) {
    if (TFileHandler* handler = TFileHandler::Instance()) handler->SaveSampleAsFromDialog(false, 0);
  });
  // Offered from two samples with data upwards; samples without any don't count, as the save skips
  // them.
  entry(TString(u"Save All Samples As..."), false, withData > 1,
        [](TSampleNavigatorListView& l) { l.SaveAllSamplesIntoFolder(); });
  return entries;
}

void TSampleNavigatorListView::ShowContextMenu(const TPoint& point) {
  // The entries are built anew for each opening, so captions and enabled states fit the list at
  // that moment.
  const TPtr<TContextMenu> menu(
      new TContextMenu(this, TString(u"Sample Navigator"), ContextMenuEntries(), point, false));
}

}  // namespace velmora
