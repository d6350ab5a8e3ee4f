/*
 * Compares the sample editor's context menu and the slice markers' own menu with expected text,
 * and runs some entries to see their effect on the sample, the markers and the preferences.
 * Describe flattens an entry tree into one string, Find picks one entry out of it by caption, and
 * Enabled rebuilds the editor's menu and lists what can be chosen. The tests first put the
 * fixture's song, sample, selection and markers into a state, then build the entries, since a menu
 * is compared with the state it was built from. Entries are run by Invoke or reached by a
 * simulated right click.
 */
#include <gtest/gtest.h>

#include <string>

#include "SampleWaveViewTestSupport.h"
#include "editors/envelopes_presets/MeterTestSupport.h"
#include "gui/views/ContextMenu.h"
#include "editors/sample/SampleEditorKeyBindings.h"
#include "editors/sample/SampleSliceMarkerView.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/song/PlexaSong.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;

// The editor's menus read as text: "|" before a separated group, "-"
// before a disabled entry, "*" after a ticked one, sub-menus in brackets.
class SampleEditorMenusTest : public SampleEditorViewTest {
 protected:
  // Walks the entries depth first and calls itself for sub-menus. With `nested` false a sub-menu
  // shows only its own caption, so the marker menu can be compared without spelling out the render
  // options.
  static std::string Describe(const TMenuEntry::TEntries& entries, bool nested = true) {
    std::string text;
    for (const TPtr<TMenuEntry>& entry : entries) {
      // The first entry of each level gets no prefix, so its mSeparatorAbove never shows in the
      // text and has to be tested directly.
      if (!text.empty()) text += entry->mSeparatorAbove ? " | " : ", ";
      if (!entry->IsEnabled()) text += "-";
      text += Utf8(entry->mCaption);
      if (entry->IsChecked()) text += "*";
      if (nested && entry->HasChildren()) text += " [" + Describe(entry->Children()) + "]";
    }
    return text;
  }
  // Searches depth first, each entry before its children, and the first match wins. In the
  // editor's full menu "Delete" is therefore the top-level entry, not the one under "Slices". The
  // match is exact: "Zoom In" does not find "Zoom In Vertical". The result points into the list,
  // which has to outlive it.
  static const TMenuEntry* Find(const TMenuEntry::TEntries& entries, const std::string& caption) {
    for (const TPtr<TMenuEntry>& entry : entries) {
      if (Utf8(entry->mCaption) == caption) return entry.Get();
      if (const TMenuEntry* found = Find(entry->Children(), caption)) return found;
    }
    return nullptr;
  }
  // The enabled entries of the top level and of "Process".
  std::string Enabled() {
    // Held in a local because the loop below keeps pointers into this list and into the children
    // of its "Process" entry.
    const TMenuEntry::TEntries entries = Editor().ContextMenuEntries();
    std::string text;
    // The children of "Process" are read whether or not "Process" itself is enabled, so they can
    // appear in the result without it. "Slices" and "Zoom" contribute only their own captions.
    for (const TMenuEntry::TEntries* level : {&entries, &Find(entries, "Process")->Children()}) {
      for (const TPtr<TMenuEntry>& entry : *level) {
        if (entry->IsEnabled()) text += (text.empty() ? "" : ", ") + Utf8(entry->mCaption);
      }
    }
    return text;
  }
  TSampleSliceMarkerViewList& Markers() { return Editor().WaveView().SliceMarkerViews(); }
};

TEST_F(SampleEditorMenusTest, TheMenuHoldsTheEntriesGroupsAndSubMenusInOrder) {
  TSample& sample = AddSample(4000, 2);
  sample.SetSelectionRange(TRange<int>{100, 300});
  Editor();
  EXPECT_EQ(
      Describe(Editor().ContextMenuEntries()),
      "Cut, Copy, -Paste, -Mix Paste... | Insert Silence..., Delete, Trim | Load Sample..., Save Sample... | "
      "Adjust Sample Format... | Copy Into New Sample, Copy Into New Instrument | Select All, -Select Loop, "
      "-Select Current Slice | Process [Adjust Volume..., Maximize Volume, Silence Selection | Fade In Linear, "
      "Fade In Logarithmic, Fade Out Linear, Fade Out Logarithmic, Cross Fade | Reverse, Cross Reverse, Adjust DC "
      "Offset, Invert Phase, Swap Stereo Channels | Process DSP FX, Smooth / Interpolate | Cross Fade Loop, Set "
      "Loop Start, Set Loop End] | Slices [-Add Marker | -Select All Markers, -Delete, -Delete All Markers | "
      "-Render Slices to Phrase, Render Slices Options [Use Sample Column, Lines Per Beat [4, 6, 8*, 12, 16, 24], "
      "Quantize [None*, 1/32 Line, 1/16 Line, 1/8 Line, 1/4 Line, 1/2 Line, Lines]] | -Destructively Render "
      "Slices] | Zoom [-Show All, Zoom to Selection, Zoom In, -Zoom Out, Zoom In Vertical, -Zoom Out Vertical]");
}

// The entries the sample, its selection and its markers allow.
TEST_F(SampleEditorMenusTest, EnablingFollowsTheSampleAndTheSelection) {
  // Captions of "Process" expected for a mono sample without a range. "Cross Reverse" would stand
  // between the two strings and "Swap Stereo Channels" after "Invert Phase"; leaving them out
  // demands that both are disabled.
  const std::string process = "Adjust Volume..., Maximize Volume, Silence Selection, Fade In Linear, "
                              "Fade In Logarithmic, Fade Out Linear, Fade Out Logarithmic, Cross Fade, Reverse";
  const std::string tail = "Adjust DC Offset, Invert Phase, Process DSP FX, Smooth / Interpolate, "
                           "Cross Fade Loop, Set Loop Start, Set Loop End";
  Editor();
  // "Create Sample..." does not occur in the full menu of the test above, so the presence of a
  // sample changes which entries exist, not just which are enabled.
  EXPECT_EQ(Enabled(), "Load Sample..., Create Sample...") << "no sample";

  TSample& mono = AddSample(4000, 1);
  EXPECT_EQ(Enabled(), "Insert Silence..., Load Sample..., Save Sample..., Adjust Sample Format..., Copy Into "
                       "New Sample, Copy Into New Instrument, Select All, Process, Slices, Zoom, " +
                           process + ", " + tail)
      << "mono, no selection";

  // Start and end are equal, so the range is empty and acts as a cursor: "Cut" and "Copy" stay
  // disabled. At 200 it lies between the markers at 0 and 1000, and "Select Current Slice" becomes
  // available.
  mono.SetSelectionRange(TRange<int>{200, 200});
  mono.SliceMarkers().AddMarker(new TSampleSliceMarker(0u), false);
  mono.SliceMarkers().AddMarker(new TSampleSliceMarker(1000u), false);
  EXPECT_EQ(Enabled(), "Insert Silence..., Load Sample..., Save Sample..., Adjust Sample Format..., Copy Into "
                       "New Sample, Copy Into New Instrument, Select All, Select Current Slice, Process, Slices, Zoom, " +
                           process + ", " + tail)
      << "a cursor on a sliced sample";
  Markers().SelectOnly(1);
  // A plain substring search is enough here: the captions under "Slices", such as "Delete All
  // Markers", are not part of Enabled(), so only the top-level "Delete" can match.
  EXPECT_NE(Enabled().find("Delete"), std::string::npos) << "a selected marker without a range";

  Instrument().SampleGenerator().SetSelectedSampleIndex(1);
  // With the markers in place the sample at index 1 is an alias. The test stops here if it is not,
  // as the list below holds only for an alias.
  ASSERT_TRUE(Selected().IsAlias());
  Selected().SetSelectionRange(TRange<int>{10, 20});
  // Only what leaves the data as it is.
  EXPECT_EQ(Enabled(), "Copy, Save Sample..., Copy Into New Instrument, Select All, Slices, Zoom, Set Loop Start, "
                       "Set Loop End")
      << "an alias with a range";
}

// The plug-in's song holds its one instrument: no copy into a new one,
// by menu or by key.
TEST_F(SampleEditorMenusTest, CopyIntoNewInstrumentIsOffInThePluginsSong) {
  mpProcessor = nullptr;
  // The one-instrument song has to be in place before the sample is added and the editor is
  // requested.
  mpSong = new TPlexaSong();
  mpSong->SetNumberOfInstruments(1);
  TSample& sample = AddSample(4000, 1);
  sample.SetSelectionRange(TRange<int>{100, 300});
  Editor();
  const TMenuEntry::TEntries entries = Editor().ContextMenuEntries();
  const TMenuEntry* entry = Find(entries, "Copy Into New Instrument");
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->IsEnabled());
  // The neighbouring entry is enabled in the same state, which rules out the sample or its range
  // as the reason for the disabled one.
  EXPECT_TRUE(Find(entries, "Copy Into New Sample")->IsEnabled());
  // Drops whatever steps the set-up recorded, so that CanUndo() at the end speaks only for the key
  // handler.
  mpSong->ClearUndoHistory();
  SampleEditorKeyHandler(kSampleCopyIntoNewInstrumentCommand)(false, false);
  EXPECT_EQ(mpSong->InstrumentCount(), 1);
  EXPECT_FALSE(mpSong->CanUndo());
}

TEST_F(SampleEditorMenusTest, EntriesRunTheirKeysHandlers) {
  // The values rise with the frame index, so the first and last frames differ and a reversal can
  // be seen.
  AddSample(1000, 2, 16, 44100, [](int, int i) { return float(i); });
  Editor();
  const TMenuEntry::TEntries entries = Editor().ContextMenuEntries();
  const std::pair<const char*, TSampleEditorCommand> cases[] = {
      {"Cut", kSampleCutCommand},         {"Select All", kSampleSelectAll},
      {"Reverse", kSampleReverseCommand}, {"Maximize Volume", kSampleNormalizeCommand},
      {"Zoom In", kSampleZoomIn},         {"Add Marker", kSampleAddSliceMarker}};
  for (const auto& [caption, command] : cases) {
    const TMenuEntry* entry = Find(entries, caption);
    ASSERT_NE(entry, nullptr) << caption;
    // The handlers are compared whether or not the entry is enabled; "Cut" is included although no
    // range is set.
    EXPECT_EQ(entry->KeyBindingHandler(), TKeyBindingHandler(SampleEditorKeyHandler(command))) << caption;
  }
  // Read before the reversal changes the data. With no range set the whole sample is reversed, so
  // frame 0 of 1000 ends up at frame 999.
  const float first = Channel(0)[0];
  const_cast<TMenuEntry*>(Find(entries, "Reverse"))->Invoke();
  EXPECT_EQ(Channel(0)[999], first);
  EXPECT_EQ(LastStepName(), "Reverse Sample");
}

TEST_F(SampleEditorMenusTest, SliceMarkerMenuGroupsOptionsAndDelete) {
  TSample& sample = AddSample(4000, 1);
  for (const unsigned frame : {0u, 1000u, 2000u}) sample.SliceMarkers().AddMarker(new TSampleSliceMarker(frame), false);
  Editor();
  TMenuEntry::TEntries entries;
  Markers().AddMenuEntries(entries);
  // No marker is selected yet, so "Delete" is disabled while "Delete All Markers" is not.
  EXPECT_EQ(Describe(entries, false),
            "Select All Markers, -Delete, Delete All Markers | Render Slices to Phrase, Render Slices Options | "
            "Destructively Render Slices");
  // Appended to a list that holds entries, the first one opens a group.
  TMenuEntry::TEntries appended;
  appended.Append(NewMenuEntry(TString(u"Other"), [] {}));
  Markers().AddMenuEntries(appended);
  // Index 0 is "Other", index 1 the first entry the markers added.
  EXPECT_TRUE(appended[1]->mSeparatorAbove);

  Markers().SelectOnly(1);
  // AddMenuEntries appends, so the list is emptied first; otherwise Find would return the old,
  // disabled "Delete".
  entries = TMenuEntry::TEntries();
  Markers().AddMenuEntries(entries);
  EXPECT_TRUE(Find(entries, "Delete")->IsEnabled());

  // One tick each; the chosen entry sets the preference.
  const TMenuEntry* lines = Find(entries, "Lines Per Beat");
  // Counting from 0 in 4, 6, 8, 12, 16, 24, index 4 is the entry for 16.
  const_cast<TMenuEntry*>(lines->Children()[4].Get())->Invoke();
  EXPECT_EQ(Prefs().mRenderSlicesLinesPerBeat.Value(), 16);
  const_cast<TMenuEntry*>(Find(entries, "1/4 Line"))->Invoke();
  EXPECT_EQ(Prefs().mRenderSlicesDelayValueQuantum.Value(), 64);
  const_cast<TMenuEntry*>(Find(entries, "Use Sample Column"))->Invoke();
  EXPECT_TRUE(Prefs().mRenderSlicesUseInstrumentColumn.Value());
  // Built after the three changes, the list shows them as ticks: the column option, 16 in place of
  // 8, and "1/4 Line" in place of "None".
  TMenuEntry::TEntries options;
  Markers().AddRenderOptionsEntries(options);
  EXPECT_EQ(Describe(options), "Use Sample Column*, Lines Per Beat [4, 6, 8, 12, 16*, 24], Quantize [None, 1/32 "
                               "Line, 1/16 Line, 1/8 Line, 1/4 Line*, 1/2 Line, Lines]");
  // 5 is not among the choices offered. No entry is ticked then, rather than the nearest one.
  Prefs().mRenderSlicesLinesPerBeat = 5;
  options = TMenuEntry::TEntries();
  Markers().AddRenderOptionsEntries(options);
  EXPECT_EQ(Describe(options[1]->Children()), "4, 6, 8, 12, 16, 24");
}

// A right click on a marker's handle selects it and opens the markers'
// menu, whose "Delete" then takes it.
TEST_F(SampleEditorMenusTest, ARightClickedMarkerOpensItsMenuWithDelete) {
  TSample& sample = AddSample(4000, 1);
  for (const unsigned frame : {0u, 1000u, 2000u}) sample.SliceMarkers().AddMarker(new TSampleSliceMarker(frame), false);
  Editor();
  Draw();
  // Makes sure that the selection seen later comes from the click.
  ASSERT_FALSE(Markers().HasSelectedMarkers());
  const TRect handle = Markers().View(1)->AbsoluteRect();
  // Halfway across the handle and 2 pixels below its top edge.
  const TPoint at{handle.mX + handle.mWidth / 2, handle.mY + 2};
  mpFrame->HandleMouseEvent(at.mX, at.mY, kMouseRightDown, kMouseFlagRightHeld);
  mpFrame->HandleMouseEvent(at.mX, at.mY, kMouseRightUp, 0);
  const std::vector<TContextMenu*> menus = MeterTest::OpenMenusOf(*mpWindow);
  ASSERT_EQ(menus.size(), 1u);
  // An enabled "Delete" shows that the click selected the marker before the menu was built.
  EXPECT_EQ(Describe(menus[0]->RootLevel()->Content()->Entries(), false),
            "Select All Markers, Delete, Delete All Markers | Render Slices to Phrase, Render Slices Options | "
            "Destructively Render Slices");
  const_cast<TMenuEntry*>(Find(menus[0]->RootLevel()->Content()->Entries(), "Delete"))->Invoke();
  // The entry was invoked directly rather than clicked, so the open menu is closed by hand.
  mpWindow->CloseOpenChildWindows();
  EXPECT_EQ(sample.SliceMarkers().MarkerCount(), 2);
  // Of 0, 1000 and 2000 the clicked marker at 1000 is gone, which moves 2000 from index 2 to index
  // 1.
  EXPECT_EQ(sample.SliceMarkers().Marker(1)->Position(), 2000u);
}

}  // namespace

}  // namespace velmora
