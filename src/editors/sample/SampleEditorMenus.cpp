/*
 * Builds the context menus of the sample editor and of its slice markers. Command entries run the
 * handlers of the key table, so a menu item and its shortcut share one implementation, and what is
 * decided here is mainly the caption, grouping and enabled state. The render options have no key
 * and instead write preferences through static callbacks, which receive a command id and read the
 * chosen number back from the entry's payload. The marker menu's entries are built in one place
 * and serve both the marker's own menu and the editor's "Slices" submenu.
 */
#include <string>

#include "editors/sample/SampleEditorKeyBindings.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "editors/sample/SampleEditorView.h"
#include "editors/sample/SampleProcessor.h"
#include "editors/sample/SampleSliceMarkerView.h"
#include "editors/sample/SampleWaveView.h"
#include "foundation/product/ProductMacros.h"
#include "gui/views/ContextMenu.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/instrument/VelmoraInstrument.h"

namespace velmora {

namespace {

// An entry that runs the command's key handler, as its key does.
TPtr<TMenuEntry> CommandEntry(const char16_t* caption, TSampleEditorCommand command, bool enabled,
                              bool separatorAbove = false) {
  // The handler is taken from the key table by command, so changing a table row's handler changes
  // the menu entry too.
  TPtr<TMenuEntry> entry = TMenuEntry::ConstructWithThirdHandler(SampleEditorKeyHandler(command));
  entry->SetCaption(ExpandProductMacros(TString(caption)));
  entry->SetEnabled(enabled);
  if (separatorAbove) {
    // The flag set to true requests the separator; the text that goes with it is left empty.
    entry->SetSecondaryText(true, TString());
  }
  return entry;
}

// The children are passed in complete, so a submenu has to be filled before this call. Its enabled
// flag is independent of those of its children.
TPtr<TMenuEntry> SubMenu(const char16_t* caption, const TMenuEntry::TEntries& children, bool enabled,
                         bool separatorAbove) {
  TPtr<TMenuEntry> entry = TMenuEntry::ConstructSubMenu(children);
  entry->SetCaption(ExpandProductMacros(TString(caption)));
  entry->SetEnabled(enabled);
  if (separatorAbove) {
    entry->SetSecondaryText(true, TString());
  }
  return entry;
}

// An option entry carrying its number, ticked while the preference holds it.
TPtr<TMenuEntry> NumberEntry(const TString& caption, int value, int current, void (*choose)(int32_t)) {
  TPtr<TMenuEntry> entry = TMenuEntry::ConstructWithSecondHandler(choose);
  entry->SetCaption(caption);
  // The callback is a plain function pointer that is given a command id and not the value, so the
  // number travels in the payload and PayloadOf fetches it again.
  entry->SetPayload(uint64_t(value));
  entry->SetChecked(value == current);
  return entry;
}

// Returns 0 for an id that has no entry. No option uses 0, the smallest being 1 for "None", so the
// setters can treat it as no choice.
int PayloadOf(int32_t commandId) {
  const TMenuEntry* entry = TMenuEntry::LookupById(commandId);
  return entry ? int(entry->GetMenuCommandPayload()) : 0;
}

}  // namespace

// ---- the slice markers' menu

void TSampleSliceMarkerViewList::AddMenuEntries(TMenuEntry::TEntries& entries) const {
  const TSample* sample = mpSample.Get();
  const bool alias = sample && sample->IsAlias();
  const bool hasMarkers = sample && sample->SliceMarkers().MarkerCount() > 0;
  const TVelmoraInstrument* instrument = sample ? sample->Instrument() : nullptr;
  // The generator is asked as well as the sample, so the render entries are also available while a
  // slice is selected and not its source.
  const bool sliced =
      sample && (sample->IsSliced() || (instrument && instrument->SampleGenerator().IsSliced()));
  // Asks for a separator only if the caller has already put something in the list. The marker's
  // own menu starts empty and gets none, while the "Slices" submenu starts with "Add Marker" and
  // does.
  const bool grouped = entries.Count() > 0;
  entries.Append(CommandEntry(u"Select All Markers", kSampleSelectAllSliceMarkers, hasMarkers && !alias, grouped));
  entries.Append(CommandEntry(u"Delete", kSampleDeleteSliceMarker, mpCurrentMarkerView && !alias));
  entries.Append(CommandEntry(u"Delete All Markers", kSampleDeleteAllSliceMarkers, hasMarkers && !alias));
  entries.Append(CommandEntry(u"Render Slices to Phrase", kSampleRenderSlicesToPhrase, sliced, true));
  TMenuEntry::TEntries options;
  AddRenderOptionsEntries(options);
  entries.Append(SubMenu(u"Render Slices Options", options, sample != nullptr, false));
  entries.Append(CommandEntry(u"Destructively Render Slices", kSampleDestructivelyRenderSlices, sliced, true));
}

void TSampleSliceMarkerViewList::AddRenderOptionsEntries(TMenuEntry::TEntries& entries) const {
  const TSampleEditorPrefs* prefs = TSampleEditorPrefs::Instance();
  // The entry expects a callback with a command id, which a toggle has no use for, so the lambda
  // drops it.
  TPtr<TMenuEntry> column = TMenuEntry::ConstructWithSecondHandler([](int32_t) { ToggleRenderUseSampleColumn(); });
  column->SetCaption(ExpandProductMacros(TString(u"Use Sample Column")));
  column->SetChecked(prefs && prefs->mRenderSlicesUseInstrumentColumn.Value());
  entries.Append(column);

  // Without preferences this is 0, which matches none of the values below, so no entry is ticked.
  // A stored value outside the list, such as 5, has the same effect.
  const int linesPerBeat = prefs ? prefs->mRenderSlicesLinesPerBeat.Value() : 0;
  TMenuEntry::TEntries lines;
  for (const int value : {4, 6, 8, 12, 16, 24}) {
    lines.Append(NumberEntry(TString(std::to_string(value).c_str()), value, linesPerBeat, &SetRenderLinesPerBeat));
  }
  entries.Append(SubMenu(u"Lines Per Beat", lines, true, false));

  // Steps of the delay column, in which a line spans 256.
  const int quantum = prefs ? prefs->mRenderSlicesDelayValueQuantum.Value() : 0;
  // Each value is 256 divided by the fraction's denominator: 1/32 of a line is 256 / 32 = 8 and
  // 1/4 is 64. "None" is 1, the smallest step, and "Lines" is a full 256.
  const std::pair<const char16_t*, int> quanta[] = {{u"None", 1},      {u"1/32 Line", 8}, {u"1/16 Line", 16},
                                                    {u"1/8 Line", 32}, {u"1/4 Line", 64}, {u"1/2 Line", 128},
                                                    {u"Lines", 256}};
  TMenuEntry::TEntries quantize;
  for (const auto& [caption, value] : quanta) {
    quantize.Append(NumberEntry(ExpandProductMacros(TString(caption)), value, quantum, &SetRenderQuantum));
  }
  entries.Append(SubMenu(u"Quantize", quantize, true, false));
}

// Does nothing without preferences, in which case the entry was also shown without a tick.
void TSampleSliceMarkerViewList::ToggleRenderUseSampleColumn() {
  if (TSampleEditorPrefs* prefs = TSampleEditorPrefs::Instance()) {
    prefs->mRenderSlicesUseInstrumentColumn = !prefs->mRenderSlicesUseInstrumentColumn.Value();
  }
}

void TSampleSliceMarkerViewList::SetRenderLinesPerBeat(int32_t commandId) {
  TSampleEditorPrefs* prefs = TSampleEditorPrefs::Instance();
  // An id that no longer resolves gives 0 and leaves the preference as it was, so it can't become
  // zero lines per beat.
  if (const int value = PayloadOf(commandId); prefs && value > 0) {
    prefs->mRenderSlicesLinesPerBeat = value;
  }
}

void TSampleSliceMarkerViewList::SetRenderQuantum(int32_t commandId) {
  TSampleEditorPrefs* prefs = TSampleEditorPrefs::Instance();
  // The same rule as for lines per beat: a quantum of 0 is refused, and no quantization is stored
  // as 1.
  if (const int value = PayloadOf(commandId); prefs && value > 0) {
    prefs->mRenderSlicesDelayValueQuantum = value;
  }
}

void TSampleSliceMarkerViewList::ShowMenu(const TPoint& point) {
  // The entries are built anew each time, so ticks and enabled states show the situation at the
  // moment the menu opens.
  TMenuEntry::TEntries entries;
  AddMenuEntries(entries);
  const TPtr<TContextMenu> menu(
      new TContextMenu(mpWaveView, TString(u"Sample Editor Slice Markers"), entries, point, true));
}

bool TSampleSliceMarkerView::OnRightMouseUp(int32_t x, int32_t y, int32_t /*flags*/) {
  // The selection has to come first, because ShowMenu builds the entries from the list's current
  // state and the delete command acts on the selected markers.
  mpList->SelectForMenu(mMarkerIndex);
  mpList->ShowMenu(TPoint{x, y});
  return true;
}

// ---- the editor's menu

TMenuEntry::TEntries TSampleEditorView::ContextMenuEntries() const {
  const TSampleWaveView& wave = *mpWaveView;
  const TSample* sample = SelectedSample();
  const bool has = wave.HasSampleData();
  const bool alias = sample && sample->IsAlias();
  const bool range = wave.HasRangeSelection();
  const bool cursor = wave.IsSelectionCollapsed();
  // The test of has comes first so that the buffer is touched only when the waveform view reports
  // data. The same order protects the sliced test below.
  const bool stereo = has && sample->Buffer()->ChannelCount() == 2;
  const bool loop = has && wave.IsLoopOn();
  const bool sliced = has && sample->IsSliced();
  const bool marker = wave.SliceMarkerViews().HasSelectedMarkers();
  const bool clipboard = SampleClipboardHasContent();
  const bool zoomed = has && wave.IsZoomedIn();
  // Separates reading from changing: a slice can still be copied or saved, but entries that alter
  // the data need a sample that is not an alias.
  const bool edit = has && !alias;
  // The song's processor refuses a new instrument in the plug-in's song.
  const bool newInstrument = has && mpSampleProcessor->IsAvailable(kSampleCopyIntoNewInstrument);

  TMenuEntry::TEntries entries;
  entries.Append(CommandEntry(u"Cut", kSampleCutCommand, edit && range));
  entries.Append(CommandEntry(u"Copy", kSampleCopyCommand, has && range));
  // Pasting needs no existing data, so it is offered for an empty sample. Mix paste needs
  // something to mix with and therefore asks for edit.
  entries.Append(CommandEntry(u"Paste", kSamplePasteCommand, clipboard && !alias));
  entries.Append(CommandEntry(u"Mix Paste...", kSampleMixPaste, clipboard && edit));
  entries.Append(CommandEntry(u"Insert Silence...", kSampleInsertSilenceCommand, edit, true));
  // Follows the Delete handler, which accepts either selected markers or a range. Selected markers
  // are enough by themselves.
  entries.Append(CommandEntry(u"Delete", kSampleDelete, (edit && range) || marker));
  entries.Append(CommandEntry(u"Trim", kSampleTrimCommand, edit && range));
  entries.Append(CommandEntry(u"Load Sample...", kSampleLoadSample, !alias, true));
  entries.Append(CommandEntry(u"Save Sample...", kSampleSaveSampleAs, has));
  // One command with two captions. Its handler makes the same distinction when it tells the dialog
  // whether data exists.
  entries.Append(CommandEntry(has ? u"Adjust Sample Format..." : u"Create Sample...", kSampleCreateOrAdjustType,
                              !alias, true));
  entries.Append(CommandEntry(u"Copy Into New Sample", kSampleCopyIntoNewSampleCommand, edit, true));
  entries.Append(CommandEntry(u"Copy Into New Instrument", kSampleCopyIntoNewInstrumentCommand, newInstrument));
  entries.Append(CommandEntry(u"Select All", kSampleSelectAll, has, true));
  entries.Append(CommandEntry(u"Select Loop", kSampleSelectLoop, loop));
  // Needs a bare cursor, since a range could cover several slices and would not point to one.
  entries.Append(CommandEntry(u"Select Current Slice", kSampleSelectCurrentSlice, has && cursor && sliced));

  TMenuEntry::TEntries process;
  process.Append(CommandEntry(u"Adjust Volume...", kSampleAdjustVolumeCommand, edit));
  process.Append(CommandEntry(u"Maximize Volume", kSampleNormalizeCommand, edit));
  process.Append(CommandEntry(u"Silence Selection", kSampleMuteCommand, edit));
  process.Append(CommandEntry(u"Fade In Linear", kSampleFadeInCommand, edit, true));
  process.Append(CommandEntry(u"Fade In Logarithmic", kSampleFadeInLogCommand, edit));
  process.Append(CommandEntry(u"Fade Out Linear", kSampleFadeOutCommand, edit));
  process.Append(CommandEntry(u"Fade Out Logarithmic", kSampleFadeOutLogCommand, edit));
  process.Append(CommandEntry(u"Cross Fade", kSampleCrossFadeCommand, edit));
  process.Append(CommandEntry(u"Reverse", kSampleReverseCommand, edit, true));
  // Exchanging or crossing channels needs two of them, so this entry and "Swap Stereo Channels"
  // are disabled for mono samples.
  process.Append(CommandEntry(u"Cross Reverse", kSampleCrossReverseCommand, edit && stereo));
  process.Append(CommandEntry(u"Adjust DC Offset", kSampleDcAdjustCommand, edit));
  process.Append(CommandEntry(u"Invert Phase", kSampleInvertCommand, edit));
  process.Append(CommandEntry(u"Swap Stereo Channels", kSampleSwapChannelsCommand, edit && stereo));
  process.Append(CommandEntry(u"Process DSP FX", kSampleProcessFxCommand, edit, true));
  process.Append(CommandEntry(u"Smooth / Interpolate", kSampleSmoothCommand, edit));
  process.Append(CommandEntry(u"Cross Fade Loop", kSampleCrossFadeLoopCommand, edit, true));
  process.Append(CommandEntry(u"Set Loop Start", kSampleSetLoopStartOrRange, has));
  process.Append(CommandEntry(u"Set Loop End", kSampleSetLoopEndOrRange, has));
  entries.Append(SubMenu(u"Process", process, edit, true));

  TMenuEntry::TEntries slices;
  // Appended before the shared marker entries, which makes the list non-empty and so gives them
  // their separator.
  slices.Append(CommandEntry(u"Add Marker", kSampleAddSliceMarker, edit && cursor));
  wave.SliceMarkerViews().AddMenuEntries(slices);
  entries.Append(SubMenu(u"Slices", slices, has, true));

  TMenuEntry::TEntries zoom;
  // Showing all and zooming out are offered only while zoomed in, as otherwise the whole sample is
  // already visible.
  zoom.Append(CommandEntry(u"Show All", kSampleZoomOutFull, zoomed));
  zoom.Append(CommandEntry(u"Zoom to Selection", kSampleZoomSelection, has && range));
  zoom.Append(CommandEntry(u"Zoom In", kSampleZoomIn, has));
  zoom.Append(CommandEntry(u"Zoom Out", kSampleZoomOut, zoomed));
  zoom.Append(CommandEntry(u"Zoom In Vertical", kSampleZoomInVertical, has));
  zoom.Append(CommandEntry(u"Zoom Out Vertical", kSampleZoomOutVertical, has && wave.IsZoomedInVertically()));
  entries.Append(SubMenu(u"Zoom", zoom, has, true));
  return entries;
}

void TSampleEditorView::ShowContextMenu(const TPoint& point) {
  const TPtr<TContextMenu> menu(new TContextMenu(this, TString(u"Sample Editor"), ContextMenuEntries(), point, true));
}

}  // namespace velmora
