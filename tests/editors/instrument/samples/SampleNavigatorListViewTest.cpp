#include "editors/instrument/samples/SampleNavigatorListView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "editors/SongEngineTestSupport.h"
#include "editors/instrument/InstrumentEditorPrefs.h"
#include "editors/instrument/SampleGeneratorView.h"
#include "editors/instrument/keyzones/KeyzonesTestSupport.h"
#include "editors/instrument/keyzones/SamplePaneHooks.h"
#include "editors/instrument/samples/SampleNavigatorView.h"
#include "editors/instrument/samples/SamplePropertiesView.h"
#include "editors/sample/SamplePreviewView.h"
#include "editors/sample/SampleProcessor.h"
#include "foundation/application/Clipboard.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/system/Colour.h"
#include "foundation/system/FileDialogs.h"
#include "foundation/threads/Timers.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/keybindings/KeyBindingRow.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/Button.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/TextField.h"
#include "gui/widgets/DragImages.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "model/devices/ClipboardDocuments.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/song/GlobalSongData.h"
#include "player/engine/NoteOnOffInputHandler.h"

namespace velmora {

using VelmoraTest::TDialogScript;
using VelmoraTest::TMessageRecorder;
using VelmoraTest::Utf8;

namespace {

// The lamps' answer in tests: the samples in the set sound.
std::vector<int> sSounding;
int sSoundQueries = 0;

bool FakeSounds(void* /*owner*/, int32_t /*instrument*/, int32_t sample) {
  ++sSoundQueries;
  for (const int s : sSounding) {
    if (s == sample) return true;
  }
  return false;
}

// The instrument editor's body at the left, the list at the right.
class TSamplePaneHost : public TView {
 public:
  void OnResized() override {
    for (int i = 0; i < Children().Count(); ++i) {
      TView* child = Children()[i].Get();
      if (i == 0) {
        child->SetPosition(0, 0);
        child->SetSize(Width() - 260, Height());
      } else {
        child->SetPosition(Width() - 250, i == 1 ? 30 : 4);
        child->SetSize(240, i == 1 ? Height() - 40 : 18);
      }
    }
  }
};

}  // namespace

class SampleNavigatorListTest : public KeyzonesTest {
 protected:
  SampleNavigatorListTest() {
    TClipboard::CreateInstance();
    TClipboard::RegisterSlot(ClipboardSlotNameOf(TString(u"TSample")));
    if (!TInstrumentEditorPrefs::Instance()) {
      TInstrumentEditorPrefs::Create(false);
      mOwnEditorPrefs = true;
    }
    sSounding.clear();
    sSoundQueries = 0;
  }
  ~SampleNavigatorListTest() override {
    mpList = nullptr;
    if (mOwnEditorPrefs) TInstrumentEditorPrefs::Destroy();
    TClipboard::DestroyInstance();
  }
  // The body and the list, after the samples a test made.
  TSampleNavigatorListView& MakeList() {
    mpBody = new TSampleGeneratorView(mpSong.Get());
    mpMap = &mpBody->SampleSplitMapView();
    mpList = new TSampleNavigatorListView(mpBody.Get(), mpSong.Get());
    mpList->SetPlayingQuery(&FakeSounds, nullptr);
    TPtr<TView> host(new TSamplePaneHost());
    host->AddChild(mpBody);
    host->AddChild(mpList);
    host->AddChild(mpList->CreateLayerSwitch());
    Show(host);
    return *mpList;
  }
  TSampleNavigatorListView& List() const { return *mpList; }
  void Shot(const std::string& name) {
    TMemorySurface* surface = Draw();
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "samples-screenshots", name).empty());
  }
  // Samples named by the list, each with a full keyzone and data when asked.
  void AddNamed(const std::vector<std::string>& names, bool withData = false) {
    for (const std::string& name : names) {
      TSample* sample = Samples().InsertSample(Samples().SampleCount(), false, false, 0);
      sample->Name().SetValue(VelmoraTest::Text(name));
      if (withData) {
        const int salt = Samples().SampleCount();
        ASSERT_TRUE(sample->CreateSampleData(64, 1, 16, 44100));
        // Frames count in the depth's own steps.
        for (int i = 0; i < 64; ++i) sample->Buffer()->ChannelData(0)[i] = float((i * salt) % 17 * 100);
        // What a file held of the silence is stale now.
        sample->MarkFileReferenceModified();
      }
    }
    mpSong->ClearUndoHistory();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < Samples().SampleCount(); ++i) names.push_back(Utf8(Samples().Sample(i)->Name().Value()));
    return names;
  }
  std::vector<int> SelectedIndexes() const {
    std::vector<int> indexes;
    for (const int i : List().SelectedSampleIndexes()) indexes.push_back(i);
    return indexes;
  }
  std::vector<int> SelectedRows() const {
    std::vector<int> rows;
    for (const int32_t row : List().SelectedIndexes()) rows.push_back(row);
    return rows;
  }
  int SongSample() const { return mpSong->SelectedSampleIndex(); }
  void SelectRows(const std::vector<int>& rows) {
    TList<int32_t> list;
    for (const int row : rows) list.Append(row);
    List().SelectIndexes(list);
  }
  bool Key(int32_t code, int32_t modifiers = kKeyModifierNone, bool repeat = false) {
    bool handled = false;
    Gesture([&] { handled = List().OnKeyboardEvent(TKeyboardKey(code, modifiers), 0, repeat); });
    return handled;
  }
  bool Control(char16_t letter, bool repeat = false) {
    bool handled = false;
    Gesture([&] {
      handled = List().OnKeyboardEvent(TKeyboardKey::ForCharacter(letter, kKeyModifierControl), 0, repeat);
    });
    return handled;
  }
  std::string LastStepName() const {
    return mpSong->CanUndo() ? Utf8(mpSong->UndoChain()->UndoName()) : std::string();
  }
  void Undo() { mpSong->Undo(); }
  void MakeSliced() {
    TSample& sample = *Samples().Sample(0);
    ASSERT_TRUE(sample.CreateSampleData(4000, 1, 16, 44100));
    sample.SliceMarkers().AddMarker(new TSampleSliceMarker(1000), false);
    mpSong->ClearUndoHistory();
  }

  TPtr<TSampleGeneratorView> mpBody;
  TPtr<TSampleNavigatorListView> mpList;
  bool mOwnEditorPrefs = false;
};

// ---- selection

// The four one-way copies: each source moves the others, and none echoes
// back into the one that moved.
TEST_F(SampleNavigatorListTest, SelectionFollowsSongAndKeyzonesAndWritesBothBack) {
  AddZones({{0, 29, 0, 127, 0}, {30, 59, 0, 127, 30}, {60, 89, 0, 127, 60}, {90, 119, 0, 127, 90}});
  MakeList();
  mpSong->SetSelectedSampleIndex(-1);
  EXPECT_TRUE(List().SelectedSamples().IsEmpty());
  EXPECT_EQ(List().SelectedRowSample(), nullptr);
  const struct {
    const char* mWhat;
    std::function<void()> mAct;
    std::vector<int> mRows;
    int mSongSample;
    std::vector<int> mZones;  // the current zone first
  } steps[] = {
      {"song selects 2", [this] { mpSong->SetSelectedSampleIndex(2); }, {2}, 2, {2}},
      {"list selects 0 and 3", [this] { SelectRows({0, 3}); }, {0, 3}, 3, {3, 0}},
      {"keyzones select 1 and 2",
       [this] { Container().SetSelection(Mappings({1, 2})); }, {1, 2}, 2, {2, 1}},
      {"keyzones current 0", [this] { Container().SetCurrentZone(&Mapping(0), true); },
       {0}, 0, {0}},
      {"song selects none", [this] { mpSong->SetSelectedSampleIndex(-1); }, {}, -1, {}},
      {"list selects 1", [this] { SelectRows({1}); }, {1}, 1, {1}},
  };
  // Each step writes the song's selected sample once: no copy echoes back.
  VelmoraTest::TBangCounter songWrites;
  mpSong->SelectedSampleBang().AddObserver(&songWrites, &VelmoraTest::TBangCounter::Heard, kDeliverDirect);
  for (const auto& step : steps) {
    songWrites.mCount = 0;
    step.mAct();
    EXPECT_EQ(songWrites.mCount, 1) << step.mWhat;
    EXPECT_EQ(SelectedRows(), step.mRows) << step.mWhat;
    EXPECT_EQ(SongSample(), step.mSongSample) << step.mWhat;
    EXPECT_EQ(Selected(), step.mZones) << step.mWhat;
  }
  mpSong->SelectedSampleBang().RemoveObserver(&songWrites, &VelmoraTest::TBangCounter::Heard);
  // The queries in row order; the anchor is the row chosen last.
  SelectRows({3, 1});
  EXPECT_EQ(SelectedIndexes(), (std::vector<int>{1, 3}));
  ASSERT_EQ(List().SelectedSamples().Count(), 2);
  EXPECT_EQ(List().SelectedSamples()[0], Samples().Sample(1));
  EXPECT_EQ(List().SelectedRowSample(), Samples().Sample(1));
  EXPECT_EQ(SongSample(), 1);
  EXPECT_EQ(Steps(), 0) << "selecting records nothing";
}

// Selecting a row hands the anchor's modulation set and FX chain to the
// generator's selections.
TEST_F(SampleNavigatorListTest, TheAnchorsSetAndChainBecomeTheSelectedOnes) {
  AddNamed({"a", "b"});
  Samples().InsertModulationSet(0);
  Samples().InsertModulationSet(1);
  Samples().Sample(1)->ModulationSetIndex().SetValue(1);
  Samples().Sample(0)->ModulationSetIndex().SetValue(0);
  MakeList();
  SelectRows({1});
  EXPECT_EQ(Samples().SelectedModulationSetIndex(), 1);
  SelectRows({0});
  EXPECT_EQ(Samples().SelectedModulationSetIndex(), 0);
}

// ---- rows and columns

// Keyzone mode shows the note and velocity columns for every row as soon
// as one zone is narrower than the whole range; all-samples mode lists the
// samples in order with the note column.
TEST_F(SampleNavigatorListTest, ColumnsFollowTheZonesAndTheMode) {
  AddZones({{0, 119, 0, 127, 48}, {0, 119, 0, 127, 48}});
  MakeList();
  EXPECT_EQ(List().RowCount(), 2);
  EXPECT_FALSE(List().IsAllSamplesMode());
  EXPECT_EQ(Utf8(List().ItemText(1)), "Sample 01") << "an unnamed sample";
  const struct {
    const char* mWhat;
    TRange<int> mNotes;
    TRange<int> mVelocities;
    bool mNote;
    bool mVelocity;
  } cases[] = {
      {"whole ranges", {0, 119}, {0, 127}, false, false},
      {"narrow notes", {0, 60}, {0, 127}, true, false},
      {"narrow velocities", {0, 119}, {10, 127}, false, true},
      {"both", {5, 119}, {0, 100}, true, true},
  };
  for (const auto& c : cases) {
    Mapping(1).SetNoteRange(c.mNotes);
    Mapping(1).SetVelocityRange(c.mVelocities);
    EXPECT_EQ(List().IsColumnShown(TSampleNavigatorListView::kNoteColumn), c.mNote) << c.mWhat;
    EXPECT_EQ(List().IsColumnShown(TSampleNavigatorListView::kVelocityColumn), c.mVelocity) << c.mWhat;
    EXPECT_FALSE(List().IsColumnShown(TSampleNavigatorListView::kIndexColumn)) << c.mWhat;
  }
  // The widths come from the monospaced font.
  EXPECT_EQ(List().ColumnWidth(TSampleNavigatorListView::kIndexColumn),
            TextWidthInRole(TString(u"FF"), TFontRole::kMonospaced) + 5);
  EXPECT_EQ(List().ColumnWidth(TSampleNavigatorListView::kNoteColumn),
            TextWidthInRole(TString(u"C#0-C#9"), TFontRole::kMonospaced) + 10);

  // A zone on the other layer leaves keyzone mode's rows; a sliced
  // instrument lists every sample in sample order.
  Mapping(0).Layer().SetValue(1);
  EXPECT_EQ(List().RowCount(), 1);
  MakeSliced();
  EXPECT_TRUE(List().IsAllSamplesMode());
  EXPECT_EQ(List().RowCount(), 2);
  EXPECT_TRUE(List().IsColumnShown(TSampleNavigatorListView::kNoteColumn));
  EXPECT_FALSE(List().IsColumnShown(TSampleNavigatorListView::kVelocityColumn));
}

// Without keyzones on the note-off layer the list shows layer 0 and hides
// the switch, whatever the keyzone editor shows.
TEST_F(SampleNavigatorListTest, TheLayerSwitchShowsOnlyWithNoteOffZones) {
  AddZones({{0, 59, 0, 127, 0}, {60, 119, 0, 127, 60}});
  MakeList();
  mpMap->SetLayer(1);
  EXPECT_EQ(List().CurrentLayer(), 0);
  EXPECT_FALSE(List().LayerSwitch()->IsVisible());
  EXPECT_EQ(List().RowCount(), 2);
  Mapping(1).Layer().SetValue(1);
  EXPECT_TRUE(List().LayerSwitch()->IsVisible());
  EXPECT_EQ(List().CurrentLayer(), 1);
  EXPECT_EQ(List().RowCount(), 1);
  EXPECT_EQ(List().RowSample(0), Samples().Sample(1));
  List().SetCurrentLayer(0);
  EXPECT_EQ(mpMap->Layer(), 0);
  EXPECT_EQ(List().RowSample(0), Samples().Sample(0));
}

// An empty instrument says so and the wheel does nothing; otherwise the
// wheel steps the selection and stops at the ends.
TEST_F(SampleNavigatorListTest, TheWheelStepsTheSelection) {
  MakeList();
  EXPECT_TRUE(List().OnMouseWheelDown(0, 0, 0));
  EXPECT_FALSE(List().HasSelection());
  AddNamed({"a", "b", "c"});
  mpSong->SetSelectedSampleIndex(-1);
  const struct {
    bool mDown;
    int mRow;
  } steps[] = {{true, 0}, {true, 1}, {true, 2}, {true, 2}, {false, 1}, {false, 0}, {false, 0}};
  for (const auto& step : steps) {
    EXPECT_TRUE(step.mDown ? List().OnMouseWheelDown(0, 0, 0) : List().OnMouseWheelUp(0, 0, 0));
    EXPECT_EQ(SelectedRows(), std::vector<int>{step.mRow});
    EXPECT_EQ(SongSample(), step.mRow);
  }
  mpSong->SetSelectedSampleIndex(-1);
  List().OnMouseWheelUp(0, 0, 0);
  EXPECT_EQ(SelectedRows(), std::vector<int>{2}) << "nothing selected: the last row";
}

// ---- lamps

// Only visible rows ask the player; the list redraws only when a lamp
// changed.
TEST_F(SampleNavigatorListTest, LampsLightForSoundingVisibleRowsOnly) {
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) names.push_back("s" + std::to_string(i));
  AddNamed(names);
  MakeList();
  sSounding = {1, 150};
  sSoundQueries = 0;
  List().RefreshPlayingFlags();
  const int visible = List().VisibleRowCount();
  EXPECT_LT(sSoundQueries, visible + 3) << "rows outside the view ask nothing";
  EXPECT_TRUE(List().PlayingFlags()[1]);
  EXPECT_FALSE(List().PlayingFlags()[150]) << "not visible";
  EXPECT_FALSE(List().PlayingFlags()[0]);
  Draw();
  List().RefreshPlayingFlags();
  EXPECT_TRUE(mpWindowFrame->DirtyRects().IsEmpty()) << "no change, no redraw";
  sSounding = {};
  List().RefreshPlayingFlags();
  EXPECT_FALSE(List().PlayingFlags()[1]);
  EXPECT_FALSE(mpWindowFrame->DirtyRects().IsEmpty());
}

// Without a query of its own the list asks the engine's player song: the
// sample a note sounds lights its lamp, the others stay dark.
TEST_F(SampleNavigatorListTest, LampsAskTheEnginesPlayerSong) {
  AddZones({{0, 59, 0, 127, 48}, {60, 119, 0, 127, 60}});
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(Samples().Sample(i)->CreateSampleData(44100, 1, 16, 44100));
  TScopedSongEngine engine(mpSong.Get(), 44100, 256);
  engine.Render(1);
  MakeList();
  List().SetPlayingQuery(nullptr, nullptr);
  List().RefreshPlayingFlags();
  EXPECT_FALSE(List().PlayingFlags()[0]) << "before the note";
  {
    TScopedThreadRole role(kThreadRoleAudio);
    engine.Get()->PlayerSong().TriggerNote(0, 0, 48, 0, 0, 1.0f, false, true);
  }
  engine.Render(4);
  List().RefreshPlayingFlags();
  EXPECT_TRUE(List().PlayingFlags()[0]);
  EXPECT_FALSE(List().PlayingFlags()[1]);
}

// ---- commands

// Insert goes after the selected sample, at 0 without one; each is one
// step "Insert Sample" on the list's layer.
TEST_F(SampleNavigatorListTest, InsertGoesAfterTheSelectionOrAtZero) {
  AddNamed({"a", "b"});
  MakeList();
  mpSong->SetSelectedSampleIndex(-1);
  EXPECT_TRUE(Key(kKeyCodeInsert));
  EXPECT_EQ(Names(), (std::vector<std::string>{"", "a", "b"}));
  EXPECT_EQ(SongSample(), 0);
  EXPECT_EQ(LastStepName(), "Insert Sample");
  EXPECT_EQ(Steps(), 1);
  mpSong->SetSelectedSampleIndex(1);
  Key(kKeyCodeInsert);
  EXPECT_EQ(Names(), (std::vector<std::string>{"", "a", "", "b"}));
  EXPECT_EQ(SongSample(), 2);
  EXPECT_EQ(List().SelectedRowSample(), Samples().Sample(2));
}

// Deleting rows 2 and 5 of six in one step leaves row 2 selected; the
// last row's deletion selects the new last; Back on the first deletes it
// and selects 0.
TEST_F(SampleNavigatorListTest, DeletesKeepTheSelectionInPlace) {
  AddNamed({"s0", "s1", "s2", "s3", "s4", "s5"});
  MakeList();
  SelectRows({2, 5});
  EXPECT_TRUE(Key(kKeyCodeDelete));
  EXPECT_EQ(Names(), (std::vector<std::string>{"s0", "s1", "s3", "s4"}));
  EXPECT_EQ(SelectedRows(), std::vector<int>{2});
  EXPECT_EQ(Utf8(List().SelectedRowSample()->Name().Value()), "s3");
  EXPECT_EQ(Steps(), 1);
  SelectRows({3});
  Key(kKeyCodeDelete);
  EXPECT_EQ(SelectedRows(), std::vector<int>{2});
  SelectRows({0});
  EXPECT_TRUE(Key(kKeyCodeBack));
  EXPECT_EQ(Names(), (std::vector<std::string>{"s1", "s3"}));
  EXPECT_EQ(SongSample(), 0);
  Undo();
  EXPECT_EQ(Names(), (std::vector<std::string>{"s0", "s1", "s3"}));
}

// Duplicating samples 1 and 3 of five puts the copies at 4 and 5, selected;
// the samples between keep their places.
TEST_F(SampleNavigatorListTest, DuplicatesGoAfterTheLastSelected) {
  AddNamed({"s0", "s1", "s2", "s3", "s4"}, true);
  MakeList();
  SelectRows({1, 3});
  EXPECT_TRUE(Control(u'd'));
  EXPECT_EQ(Names(), (std::vector<std::string>{"s0", "s1", "s2", "s3", "s1", "s3", "s4"}));
  EXPECT_EQ(SelectedIndexes(), (std::vector<int>{4, 5}));
  EXPECT_EQ(Samples().Sample(4)->Buffer()->ChannelData(0)[5], Samples().Sample(1)->Buffer()->ChannelData(0)[5]);
  EXPECT_EQ(Steps(), 1);
  // A repeat duplicates nothing.
  Control(u'd', true);
  EXPECT_EQ(Samples().SampleCount(), 7);
}

// A sliced instrument: Delete replaces the first sample in one step
// "Replace Sample"; Insert and the edits that need editable samples do
// nothing, yet the keys count as handled.
TEST_F(SampleNavigatorListTest, ASlicedInstrumentOnlyReplacesItsFirstSample) {
  AddNamed({"loop", "slice"});
  MakeSliced();
  MakeList();
  ASSERT_TRUE(List().IsSliced());
  EXPECT_FALSE(List().CanEditSamples());
  SelectRows({0});
  EXPECT_FALSE(List().CanDragRows(TList<int32_t>()));
  EXPECT_TRUE(Key(kKeyCodeInsert));
  EXPECT_TRUE(Control(u'd'));
  EXPECT_EQ(Samples().SampleCount(), 2);
  EXPECT_EQ(Steps(), 0);
  Key(kKeyCodeDelete);
  EXPECT_EQ(LastStepName(), "Replace Sample");
  EXPECT_EQ(Steps(), 1);
  EXPECT_FALSE(Samples().Sample(0)->HasSampleData());
}

// A sliced instrument takes neither rows nor files.
TEST_F(SampleNavigatorListTest, ASlicedInstrumentTakesNoDrops) {
  AddNamed({"loop", "slice"});
  MakeList();
  SelectRows({1});
  const TPtr<TDragContent> row = List().CreateDragContent(TList<int32_t>());
  WriteSilentWav(mFolder + "x.wav", 10);
  TList<TString> paths;
  paths.Append(VelmoraTest::Text(mFolder + "x.wav"));
  const TPtr<TFileDragContent> files(new TFileDragContent(nullptr, paths, TDragContent::TDragImages()));
  EXPECT_TRUE(List().CanAcceptDrop(0, 0, row.Get(), 0));
  EXPECT_TRUE(List().CanAcceptDrop(0, 0, files.Get(), 0));
  // Two rows selected take no row.
  SelectRows({0, 1});
  EXPECT_FALSE(List().CanAcceptDrop(0, 0, row.Get(), 0));
  SelectRows({1});
  MakeSliced();
  EXPECT_FALSE(List().CanAcceptDrop(0, 0, row.Get(), 0));
  EXPECT_FALSE(List().CanAcceptDrop(0, 0, files.Get(), 0));
}

// A right release over the rows opens the menu; a repeated one, or one
// below the rows' area, does not.
TEST_F(SampleNavigatorListTest, ARightReleaseOverTheRowsOpensTheMenu) {
  AddNamed({"a", "b"});
  MakeList();
  const auto menus = [&] {
    int count = 0;
    for (const TPtr<TWindow>& child : mpWindow->ChildWindows()) {
      if (child->HasHandle() && child->WindowKind() == kPopupWindowKind) ++count;
    }
    return count;
  };
  const TRect row = List().RowRect(0);
  EXPECT_FALSE(List().OnRightMouseUp(row.mX + 5, row.mY + 3, 0x10));
  EXPECT_EQ(menus(), 0);
  const TRect all = List().AbsoluteRect();
  EXPECT_FALSE(List().OnRightMouseUp(all.mX + 5, all.mY + all.mHeight + 5, 0));
  EXPECT_TRUE(List().OnRightMouseUp(row.mX + 5, row.mY + 3, 0));
  EXPECT_EQ(menus(), 1);
  mpWindow->CloseChildWindowsOfKind(kPopupWindowKind);
}

// The menu's entries by state.
TEST_F(SampleNavigatorListTest, TheMenuEntriesFollowTheSelection) {
  AddNamed({"a", "b"}, true);
  MakeList();
  const auto entries = [&] {
    std::vector<std::string> lines;
    for (const TPtr<TMenuEntry>& entry : List().ContextMenuEntries()) {
      lines.push_back(std::string(entry->mSeparatorAbove ? "--" : "") + Utf8(entry->mCaption) +
                      (entry->IsEnabled() ? "" : " (off)"));
    }
    return lines;
  };
  mpSong->SetSelectedSampleIndex(-1);
  EXPECT_EQ(entries(), (std::vector<std::string>{"Insert", "Delete (off)", "Duplicate (off)",
                                                 "--Move to 'Note-Off Layer' (off)", "--Sort by",
                                                 "--Select All", "Cut (off)", "Copy (off)", "Paste (off)",
                                                 "Rename (off)", "--Load Sample...", "Save Sample As... (off)",
                                                 "Save All Samples As..."}));
  SelectRows({0, 1});
  EXPECT_EQ(entries()[1], "Delete");
  EXPECT_EQ(entries()[6], "Cut (off)") << "two rows";
  EXPECT_EQ(entries()[9], "Batch Rename");
  // "Move to 'Note-Off Layer'" moves both and shows that layer.
  Gesture([&] { List().ContextMenuEntries()[3]->Invoke(); });
  EXPECT_EQ(Mapping(0).Layer().Value(), 1);
  EXPECT_EQ(Mapping(1).Layer().Value(), 1);
  EXPECT_EQ(mpMap->Layer(), 1);
  EXPECT_EQ(SelectedIndexes(), (std::vector<int>{0, 1}));
  EXPECT_EQ(Steps(), 1);
}

// ---- clipboard

// The clipboard filled last wins; with one filled, that one.
TEST_F(SampleNavigatorListTest, PasteTakesTheClipboardFilledLast) {
  using TSource = TSampleNavigatorListView::TPasteSource;
  const struct {
    bool mList;
    float mListAge;
    bool mEditor;
    float mEditorAge;
    TSource mSource;
  } cases[] = {
      {false, 0, false, 0, TSource::kNone},        {true, 500, false, 0, TSource::kList},
      {false, 0, true, 500, TSource::kSampleEditor}, {true, 10, true, 500, TSource::kList},
      {true, 500, true, 10, TSource::kSampleEditor},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TSampleNavigatorListView::ChoosePasteSource(c.mList, c.mListAge, c.mEditor, c.mEditorAge), c.mSource)
        << c.mList << c.mListAge << c.mEditor << c.mEditorAge;
  }
}

// A copy stores the sample's document and audio; a paste replaces the
// selected sample in one step, fills a new last sample where none is
// selected (the index -1 named none), and makes one in an empty
// instrument.
TEST_F(SampleNavigatorListTest, CopyAndPasteCarryTheSampleWhereverTheSelectionIs) {
  AddNamed({"kick", "snare", "hat"}, true);
  MakeList();
  SelectRows({0});
  EXPECT_TRUE(Control(u'c'));
  // The slot the song model registers for its samples.
  EXPECT_EQ(Utf8(ClipboardSlotNameOf(TString(u"TSample"))), "Sample");
  EXPECT_TRUE(TClipboard::HasContent(TClipboard::Find(ClipboardSlotNameOf(TString(u"TSample")))));
  EXPECT_EQ(Steps(), 0);
  const float kickValue = Samples().Sample(0)->Buffer()->ChannelData(0)[7];

  SelectRows({2});
  EXPECT_TRUE(Control(u'v'));
  EXPECT_EQ(Names(), (std::vector<std::string>{"kick", "snare", "kick"}));
  EXPECT_EQ(Samples().Sample(2)->Buffer()->ChannelData(0)[7], kickValue);
  EXPECT_EQ(Steps(), 1);

  mpSong->SetSelectedSampleIndex(-1);
  Gesture([&] { EXPECT_TRUE(List().PasteSample()); });
  EXPECT_EQ(Names(), (std::vector<std::string>{"kick", "snare", "kick", "kick"}));
  EXPECT_EQ(SongSample(), 3);

  Gesture([&] { Samples().RemoveAllSamples(); });
  Gesture([&] { EXPECT_TRUE(List().PasteSample()); });
  EXPECT_EQ(Names(), std::vector<std::string>{"kick"});
  EXPECT_TRUE(Samples().Sample(0)->HasSampleData());
}

// With only the sample editor's clipboard filled, the paste key and entry
// run the sample editor's paste into the selected sample.
TEST_F(SampleNavigatorListTest, PasteTakesTheSampleEditorsClipboardWhenOnlyItIsFilled) {
  AddNamed({"source"}, true);
  AddNamed({"empty"});
  MakeList();
  SelectRows({0});
  Samples().Sample(0)->SetSelectionRange(TRange<int>{10, 40});
  const TPtr<TSampleProcessor> processor(new TSampleProcessor(mpSong.Get(), nullptr));
  processor->Process(kSampleCopy);
  ASSERT_TRUE(SampleClipboardHasContent());
  ASSERT_FALSE(TClipboard::HasContent(TClipboard::Find(ClipboardSlotNameOf(TString(u"TSample")))));
  mpSong->ClearUndoHistory();
  SelectRows({1});
  EXPECT_EQ(Utf8(List().ContextMenuEntries()[8]->mCaption), "Paste");
  EXPECT_TRUE(List().ContextMenuEntries()[8]->IsEnabled());
  EXPECT_TRUE(Control(u'v'));
  ASSERT_TRUE(Samples().Sample(1)->HasSampleData());
  EXPECT_GE(Samples().Sample(1)->FrameCount(), 30);
  EXPECT_EQ(Samples().SampleCount(), 2);
}

// With both clipboards filled, paste takes the one filled last, however
// close together the two copies came (a microsecond here).
TEST_F(SampleNavigatorListTest, WithBothClipboardsFilledPasteTakesTheLaterOne) {
  static int64_t sReading = 0;
  sReading = 1000000000;
  THighResolutionTimer::SetReadingSource([] { return sReading; });
  const TScopeExit restore([] { THighResolutionTimer::SetReadingSource(nullptr); });
  AddNamed({"source"}, true);
  AddNamed({"first", "second"});
  MakeList();
  const int whole = Samples().Sample(0)->FrameCount();
  ASSERT_GT(whole, 40);
  const TPtr<TSampleProcessor> processor(new TSampleProcessor(mpSong.Get(), nullptr));
  const auto copyInTheEditor = [&] {
    SelectRows({0});
    Samples().Sample(0)->SetSelectionRange(TRange<int>{10, 40});
    processor->Process(kSampleCopy);
    sReading += 1000;
  };
  const auto copyInTheList = [&] {
    SelectRows({0});
    EXPECT_TRUE(Control(u'c'));
    sReading += 1000;
  };
  const auto pastedFrames = [&](int row) {
    SelectRows({row});
    EXPECT_TRUE(Control(u'v'));
    return Samples().Sample(row)->FrameCount();
  };
  copyInTheList();
  copyInTheEditor();
  EXPECT_EQ(pastedFrames(1), 30);
  copyInTheList();
  EXPECT_EQ(pastedFrames(2), whole);
}

// A slot holding no sample fails with the message and changes nothing; a
// cut whose copy found nothing to copy deletes nothing.
TEST_F(SampleNavigatorListTest, FailedPastesAndCutsChangeNothing) {
  AddNamed({"kick", "snare"}, true);
  MakeList();
  TMessageRecorder messages;
  const std::string junk = "not a sample";
  TByteArray bytes(int(junk.size()));
  for (size_t i = 0; i < junk.size(); ++i) bytes[int(i)] = junk[i];
  TClipboard::SetContent(TClipboard::Find(ClipboardSlotNameOf(TString(u"TSample"))), bytes);
  SelectRows({1});
  Gesture([&] { EXPECT_FALSE(List().PasteSample()); });
  ASSERT_EQ(messages.mMessages.size(), 1u);
  EXPECT_EQ(messages.mMessages[0].rfind("2: Failed to paste the sample (", 0), 0u) << messages.mMessages[0];
  EXPECT_EQ(Names(), (std::vector<std::string>{"kick", "snare"}));
  EXPECT_EQ(Steps(), 0);
  mpSong->SetSelectedSampleIndex(-1);
  Gesture([&] { List().CutSelectedSample(); });
  EXPECT_EQ(Samples().SampleCount(), 2);
  // Without the sample slot a copy stores nothing and says so; the cut
  // then deletes nothing.
  TClipboard::DestroyInstance();
  TClipboard::CreateInstance();
  SelectRows({0});
  Gesture([&] { List().CutSelectedSample(); });
  ASSERT_EQ(messages.mMessages.size(), 2u);
  EXPECT_EQ(messages.mMessages[1].rfind("2: Failed to copy the sample (", 0), 0u) << messages.mMessages[1];
  EXPECT_EQ(Samples().SampleCount(), 2);
  // Control+R without a row renames nothing.
  mpSong->SetSelectedSampleIndex(-1);
  EXPECT_TRUE(Control(u'r'));
  EXPECT_EQ(List().RenameField(), nullptr);
}

// ---- renaming

// Confirming a new name renames the selection by base notes, or by number
// where two share one; the unchanged name renames nothing. The field goes
// from inside its own callback.
TEST_F(SampleNavigatorListTest, BatchRenameSuffixesNotesOrNumbers) {
  const struct {
    const char* mWhat;
    std::vector<int> mBaseNotes;
    const char* mTyped;
    std::vector<std::string> mNames;
  } cases[] = {
      {"distinct notes", {48, 50, 52}, "Pad", {"Pad C-4", "Pad D-4", "Pad E-4"}},
      {"shared note", {48, 50, 48}, "Pad", {"Pad 01", "Pad 02", "Pad 03"}},
      {"unchanged", {48, 50, 52}, "b", {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    Gesture([&] { Samples().RemoveAllSamples(); });
    AddNamed({"a", "b", "c"});
    for (int i = 0; i < 3; ++i) Mapping(i).BaseNote().SetValue(c.mBaseNotes[size_t(i)]);
    if (!mpList) MakeList();
    SelectRows({0, 2, 1});
    ASSERT_EQ(List().SelectedRowSample(), Samples().Sample(1)) << c.mWhat;
    EXPECT_TRUE(Control(u'r'));
    TTextField* field = List().RenameField();
    ASSERT_NE(field, nullptr) << c.mWhat;
    ASSERT_TRUE(field->IsEditing());
    Gesture([&] {
      field->SetText(VelmoraTest::Text(c.mTyped));
      field->EndEditing();
    });
    EXPECT_EQ(List().RenameField(), nullptr) << c.mWhat;
    EXPECT_EQ(Names(), c.mNames) << c.mWhat;
  }
}

// ---- saving every sample

// Names per sample with data: repeats take the sample's index, or the next
// free one when that is taken too; samples without data take no part.
TEST_F(SampleNavigatorListTest, SaveAllNamesAreUniqueInTheRun) {
  const struct {
    std::vector<std::string> mNames;
    std::vector<bool> mData;
    std::vector<std::string> mFiles;
  } cases[] = {
      {{"Kick", "Kick", ""}, {true, true, true}, {"Kick", "Kick-01", "Untitled"}},
      {{"Kick", "Kick-02", "Kick"}, {true, true, true}, {"Kick", "Kick-02", "Kick-03"}},
      {{"Kick", "Kick", "Kick"}, {true, false, true}, {"Kick", "", "Kick-02"}},
      {{"a/b", "a/b"}, {true, true}, {"", ""}},
  };
  for (const auto& c : cases) {
    Gesture([&] { Samples().RemoveAllSamples(); });
    for (size_t i = 0; i < c.mNames.size(); ++i) {
      TSample* sample = Samples().InsertSample(int(i), false, false, 0);
      sample->Name().SetValue(VelmoraTest::Text(c.mNames[i]));
      if (c.mData[i]) ASSERT_TRUE(sample->CreateSampleData(8, 1, 16, 44100));
    }
    const TList<TString> files = TSampleNavigatorListView::SaveAllFileNames(Samples());
    std::vector<std::string> names;
    for (const TString& file : files) names.push_back(Utf8(file));
    if (c.mNames[0] == "a/b") {
      // Invalid characters go; the repeat still differs.
      EXPECT_NE(names[0], names[1]);
      EXPECT_EQ(names[0].find('/'), std::string::npos);
      continue;
    }
    EXPECT_EQ(names, c.mFiles) << c.mNames[0] << c.mNames[1];
  }
}

namespace {

std::string sChosenFolder;

TDirectory ChooseFolder(const TDirectory& /*start*/, const TString& /*title*/) {
  return TDirectory(VelmoraTest::Text(sChosenFolder));
}

}  // namespace

// The folder is made with its parents; the files read back as the samples'
// audio; an existing file asks first and anything but Yes writes nothing.
TEST_F(SampleNavigatorListTest, SaveAllWritesIntoANewFolderAndAsksBeforeOverwriting) {
  AddNamed({"Kick", "Kick", ""}, true);
  MakeList();
  TDialogScript script;
  TFileDialogHooks hooks = InstalledFileDialogHooks();
  const TFileDialogHooks before = hooks;
  hooks.mpBrowseForFolder = &ChooseFolder;
  InstallFileDialogHooks(hooks);
  sChosenFolder = mFolder + "out/deeper/";
  mpSong->SetSelectedSampleIndex(1);
  List().SaveAllSamplesIntoFolder();
  for (const auto& [name, index] : std::vector<std::pair<std::string, int>>{
           {"Kick.wav", 0}, {"Kick-01.wav", 1}, {"Untitled.wav", 2}}) {
    ASSERT_TRUE(VelmoraTest::FileThere(sChosenFolder + name)) << name;
    TPtr<TSample> read(new TSample());
    read->LoadFromFile(VelmoraTest::Text(sChosenFolder + name), false);
    ASSERT_EQ(read->FrameCount(), 64) << name;
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(read->Buffer()->ChannelData(0)[i], Samples().Sample(index)->Buffer()->ChannelData(0)[i]) << name << i;
    }
  }
  EXPECT_EQ(SongSample(), 1) << "the selection comes back";
  EXPECT_TRUE(script.mShown.empty());

  Samples().Sample(0)->Buffer()->ChannelData(0)[9] = 3000.0f;
  script.mAnswers = {"No"};
  List().SaveAllSamplesIntoFolder();
  EXPECT_EQ(script.mShown,
            std::vector<std::string>{"Overwrite Existing File(s): Overwrite existing file(s)?"});
  TPtr<TSample> read(new TSample());
  read->LoadFromFile(VelmoraTest::Text(sChosenFolder + "Kick.wav"), false);
  EXPECT_NE(read->Buffer()->ChannelData(0)[9], 3000.0f) << "declined: nothing written";

  // A folder that cannot be made.
  TMessageRecorder messages;
  VelmoraTest::WriteFileBytes(mFolder + "file", "x", 1);
  sChosenFolder = mFolder + "file/sub/";
  List().SaveAllSamplesIntoFolder();
  EXPECT_EQ(messages.mMessages, std::vector<std::string>{"2: Failed to create the destination directory."});
  InstallFileDialogHooks(before);
}

// ---- drags, drops and live notes

// Moving the last of four to the top leaves it selected at 0; a row onto
// its own place changes nothing; Control copies sample 0 to the end.
TEST_F(SampleNavigatorListTest, RowDropsMoveAndCopySamples) {
  AddNamed({"a", "b", "c", "d"});
  MakeList();
  SelectRows({3});
  TPtr<TDragContent> content = List().CreateDragContent(TList<int32_t>());
  auto* item = dynamic_cast<TSampleNavigatorListDragContent*>(content.Get());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Utf8(item->Type()), "SampleNavigatorListItem");
  ASSERT_TRUE(List().CanAcceptDrop(0, 0, item, 0));
  Gesture([&] { List().DropListItem(*item, 0, 0); });
  EXPECT_EQ(Names(), (std::vector<std::string>{"d", "a", "b", "c"}));
  EXPECT_EQ(SongSample(), 0);
  EXPECT_EQ(Steps(), 1);

  content = List().CreateDragContent(TList<int32_t>());
  item = dynamic_cast<TSampleNavigatorListDragContent*>(content.Get());
  Gesture([&] { List().DropListItem(*item, 0, 1); });
  Gesture([&] { List().DropListItem(*item, 0, 0); });
  EXPECT_EQ(Names(), (std::vector<std::string>{"d", "a", "b", "c"})) << "onto its own place, above or below";
  EXPECT_EQ(Steps(), 1);

  Gesture([&] { Samples().DeleteSample(3, true, true); });
  Gesture([&] { List().DropListItem(*item, 1, 3); });
  EXPECT_EQ(Names(), (std::vector<std::string>{"d", "a", "b", "d"}));
  EXPECT_EQ(SongSample(), 3);

  // A sample gone meanwhile, and another drag type, drop nothing.
  Gesture([&] { Samples().DeleteSample(0, true, true); });
  Gesture([&] { List().DropListItem(*item, 0, 2); });
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "d"}));
  const TPtr<TDragContent> other(new TDragContent(nullptr, TString(u"SampleFilterDeviceChain"), TDragContent::TDragImages()));
  EXPECT_FALSE(List().CanAcceptDrop(0, 0, other.Get(), 0));
}

// Three dropped files of which the second is no sample import two, the
// second selected; Escape held stops before the next file.
TEST_F(SampleNavigatorListTest, DroppedFilesBecomeSamplesAtTheRow) {
  AddNamed({"a", "b"});
  WriteSilentWav(mFolder + "x.wav", 100);
  WriteSilentWav(mFolder + "y.wav", 100);
  VelmoraTest::WriteFileBytes(mFolder + "notes.txt", "text", 4);
  MakeList();
  TList<TString> paths;
  for (const char* name : {"x.wav", "notes.txt", "y.wav"}) paths.Append(VelmoraTest::Text(mFolder + name));
  const TPtr<TFileDragContent> files(new TFileDragContent(nullptr, paths, TDragContent::TDragImages()));
  ASSERT_TRUE(List().CanAcceptDrop(0, 0, files.Get(), 0));
  Gesture([&] { List().DropFiles(TSampleSplitMapContainerView::SampleFiles(files.Get()), 1); });
  ASSERT_EQ(Samples().SampleCount(), 4);
  EXPECT_TRUE(Samples().Sample(1)->HasSampleData());
  EXPECT_TRUE(Samples().Sample(2)->HasSampleData());
  EXPECT_EQ(Utf8(Samples().Sample(3)->Name().Value()), "b");
  EXPECT_EQ(SongSample(), 2);

  // Escape held in the window stops the import before the next file.
  TMessageRecorder messages;
  const auto escape = [&](int32_t released) {
    ViewTest::TViewRig::Send(
        new TKeyboardEvent(TKeyboardKey(kKeyCodeEscape, kKeyModifierNone), released, false, mpWindow.Get()));
  };
  escape(0);
  Gesture([&] { List().DropFiles(TSampleSplitMapContainerView::SampleFiles(files.Get()), 0); });
  escape(1);
  EXPECT_EQ(messages.mMessages, std::vector<std::string>{"0: Import was canceled."});
  EXPECT_EQ(Samples().SampleCount(), 4);
}

// Live notes pick the sample under the rules: shown, preference on, the
// selected instrument, the layer of the note's kind, a zone holding note
// and velocity, and a selection already among the matches stays.
TEST_F(SampleNavigatorListTest, LiveNotesSelectTheSampleTheyPlay) {
  AddZones({{0, 59, 0, 127, 0}, {60, 119, 0, 63, 60}, {60, 119, 64, 127, 60}});
  MakeList();
  mpSong->SetSelectedSampleIndex(0);
  TInstrumentEditorPrefs& prefs = *TInstrumentEditorPrefs::Instance();
  const struct {
    const char* mWhat;
    int mInstrument;
    int mNote;
    int mVelocity;
    bool mNoteOn;
    bool mPreference;
    int mSelected;
  } cases[] = {
      {"note-on in zone 1", 0, 70, 10, true, true, 1},
      {"note-off on the note-on layer", 0, 70, 100, false, true, 1},
      {"another instrument", 1, 70, 100, true, true, 1},
      {"preference off", 0, 70, 100, true, false, 1},
      {"outside every zone's velocity", 0, 30, 100, true, true, 0},
      {"the upper velocity zone", 0, 80, 100, true, true, 2},
      {"both zones hold it: kept", 0, 80, 100, true, true, 2},
  };
  for (const auto& c : cases) {
    prefs.mAutoSelectPlayedSample.SetValue(c.mPreference);
    List().OnLiveNote(c.mInstrument, c.mNote, c.mVelocity, c.mNoteOn);
    EXPECT_EQ(SongSample(), c.mSelected) << c.mWhat;
    EXPECT_EQ(List().SelectedRowSample(), Samples().Sample(c.mSelected)) << c.mWhat;
  }
  List().SetVisible(false);
  List().OnLiveNote(0, 10, 10, true);
  EXPECT_EQ(SongSample(), 2) << "hidden";
}

// ---- drawing

TEST_F(SampleNavigatorListTest, DrawsRowsLampsAndTheEmptyText) {
  MakeList();
  Shot("sample-list-empty");
  AddZones({{0, 59, 0, 127, 36}, {60, 119, 0, 100, 60}, {60, 119, 101, 127, 60}});
  Samples().Sample(0)->Name().SetValue(TString(u"Kick"));
  Samples().Sample(1)->MuteGroupIndex().SetValue(2);
  ASSERT_TRUE(Samples().Sample(1)->CreateSampleData(64, 1, 16, 44100));
  SelectRows({0, 1});
  sSounding = {1};
  Draw();
  List().RefreshPlayingFlags();
  EXPECT_TRUE(List().PlayingFlags()[1]);
  Shot("sample-list-rows");
  // A zone on the note-off layer brings the switch.
  Mapping(2).Layer().SetValue(1);
  EXPECT_TRUE(List().LayerSwitch()->IsVisible());
  Shot("sample-list-layer-switch");
}


// ---- audit: keys and menu entries, colours, phrases, drops

// Each command reached by its key and by its menu entry, which shows that
// key: the same samples and selection, one step for each change.
TEST_F(SampleNavigatorListTest, CommandsByKeyAndByMenuEntryAgree) {
  MakeList();
  const TKeyboardKey control[] = {TKeyboardKey(LetterKeyCode(u'D'), kKeyModifierControl),
                                  TKeyboardKey(LetterKeyCode(u'A'), kKeyModifierControl),
                                  TKeyboardKey(LetterKeyCode(u'X'), kKeyModifierControl)};
  const struct {
    const char* mEntry;
    TKeyboardKey mKey;
    std::vector<int> mRows;
    std::vector<std::string> mNames;
    std::vector<int> mSelected;
    int mSteps;
  } cases[] = {
      {"Insert", TKeyboardKey(kKeyCodeInsert, kKeyModifierNone), {1}, {"s0", "s1", "", "s2", "s3"}, {2}, 1},
      {"Delete", TKeyboardKey(kKeyCodeDelete, kKeyModifierNone), {1, 2}, {"s0", "s3"}, {1}, 1},
      {"Duplicate", control[0], {0, 2}, {"s0", "s1", "s2", "s0", "s2", "s3"}, {3, 4}, 1},
      {"Select All", control[1], {1}, {"s0", "s1", "s2", "s3"}, {0, 1, 2, 3}, 0},
      {"Cut", control[2], {1}, {"s0", "s2", "s3"}, {1}, 1},
  };
  for (const auto& c : cases) {
    for (const bool byMenu : {false, true}) {
      SCOPED_TRACE(std::string(c.mEntry) + (byMenu ? " by menu" : " by key"));
      Gesture([&] { Samples().RemoveAllSamples(); });
      AddNamed({"s0", "s1", "s2", "s3"}, true);
      SelectRows(c.mRows);
      if (byMenu) {
        TPtr<TMenuEntry> found;
        for (const TPtr<TMenuEntry>& entry : List().ContextMenuEntries()) {
          if (Utf8(entry->mCaption) == c.mEntry) found = entry;
        }
        ASSERT_TRUE(found);
        EXPECT_TRUE(found->IsEnabled());
        EXPECT_TRUE(found->ShortcutKey() == c.mKey) << "the entry shows the list's key";
        Gesture([&] { found->Invoke(); });
      } else {
        Gesture([&] { EXPECT_TRUE(List().OnKeyboardEvent(c.mKey, 0, false)); });
      }
      EXPECT_EQ(Names(), c.mNames);
      EXPECT_EQ(SelectedIndexes(), c.mSelected);
      EXPECT_EQ(Steps(), c.mSteps);
    }
  }
}

namespace {

// Whether any pixel of the rectangle has the colour.
bool HasPixel(const TMemorySurface& surface, const TRect& rect, const TColor& color) {
  for (int32_t y = rect.mY; y < rect.mY + rect.mHeight; ++y) {
    for (int32_t x = rect.mX; x < rect.mX + rect.mWidth; ++x) {
      if (surface.Pixel(TPoint{x, y}) == color) return true;
    }
  }
  return false;
}

}  // namespace

// The lamps, names, column separator and empty text in the theme's mixes
// of S (selection back), B (main back) and F (main font).
TEST_F(SampleNavigatorListTest, RowsDrawInTheThemesMixes) {
  MakeList();
  const TColor s = MainThemeColor(TSkinColors::kSelectionBack);
  const TColor b = MainThemeColor(TSkinColors::kMainBack);
  const TColor f = MainThemeColor(TSkinColors::kMainFont);
  TMemorySurface* surface = Draw();
  ASSERT_NE(surface, nullptr);
  EXPECT_TRUE(HasPixel(*surface, List().AbsoluteRect(), MixColors(b, 128, f))) << "the empty text";

  AddZones({{0, 59, 0, 127, 36}, {60, 119, 0, 127, 60}});
  ASSERT_TRUE(Samples().Sample(0)->CreateSampleData(64, 1, 16, 44100));
  mpSong->SetSelectedSampleIndex(-1);
  sSounding = {0};
  List().RefreshPlayingFlags();
  surface = Draw();
  const struct {
    int mRow;
    TColor mFill;
    TColor mName;
    TColor mNotName;
  } rows[] = {
      {0, MixColors(s, 179, b), f, MixColors(f, 128, b)},
      // No sample data: the name mixed with B once more.
      {1, MixColors(b, 218, f), MixColors(f, 128, b), f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mRow);
    const TRect rect = List().RowRect(row.mRow);
    const TRect lamp{rect.mX + 2, rect.mY + 2, 10, 10};
    EXPECT_EQ(surface->Pixel(TPoint{lamp.mX + 4, lamp.mY + 6}), row.mFill);
    TColor frame = row.mFill;
    frame.Scale(0.75f);
    EXPECT_EQ(surface->Pixel(TPoint{lamp.mX, lamp.mY + 6}), frame);
    const TRect name{rect.mX + 16, rect.mY, 40, rect.mHeight};
    EXPECT_TRUE(HasPixel(*surface, name, row.mName));
    EXPECT_FALSE(HasPixel(*surface, name, row.mNotName));
  }
  // The narrow zones show the note column behind its separator.
  ASSERT_TRUE(List().IsColumnShown(TSampleNavigatorListView::kNoteColumn));
  const int32_t separator =
      List().RowRect(0).mX + List().RowsWidth() - List().ColumnWidth(TSampleNavigatorListView::kNoteColumn);
  EXPECT_EQ(surface->Pixel(TPoint{separator, List().RowsTop() + 40}), MixColors(b, 218, f));
}

// The widths of all five columns come from the monospaced font; the
// layer switch names its layers.
TEST_F(SampleNavigatorListTest, ColumnWidthsAndLayerSwitchCaptions) {
  MakeList();
  const struct {
    TSampleNavigatorListView::TColumn mColumn;
    const char16_t* mText;
    int32_t mExtra;
  } columns[] = {
      {TSampleNavigatorListView::kIndexColumn, u"FF", 5},
      {TSampleNavigatorListView::kModulationColumn, u"Mod 99", 10},
      {TSampleNavigatorListView::kEffectColumn, u"FX 99", 10},
      {TSampleNavigatorListView::kVelocityColumn, u"7F-7F", 10},
      {TSampleNavigatorListView::kNoteColumn, u"C#0-C#9", 10},
  };
  for (const auto& c : columns) {
    EXPECT_EQ(List().ColumnWidth(c.mColumn), TextWidthInRole(TString(c.mText), TFontRole::kMonospaced) + c.mExtra)
        << Utf8(TString(c.mText));
  }
  auto* layers = dynamic_cast<TButtonField*>(List().LayerSwitch());
  ASSERT_NE(layers, nullptr);
  ASSERT_EQ(layers->ButtonCount(), 2);
  EXPECT_EQ(Utf8(layers->ButtonAt(0)->Caption()), "Note-On");
  EXPECT_EQ(Utf8(layers->ButtonAt(1)->Caption()), "Note-Off");
  EXPECT_EQ(layers->Height(), 18);
  EXPECT_GE(layers->Width(), 120);
}

// While the note-off layer shows, note-offs pick among its zones and
// note-ons change nothing.
TEST_F(SampleNavigatorListTest, NoteOffsSelectOnTheNoteOffLayer) {
  AddZones({{0, 119, 0, 127, 0}, {0, 59, 0, 127, 0}, {60, 119, 0, 127, 60}});
  Mapping(1).Layer().SetValue(1);
  Mapping(2).Layer().SetValue(1);
  MakeList();
  List().SetCurrentLayer(1);
  ASSERT_EQ(List().CurrentLayer(), 1);
  mpSong->SetSelectedSampleIndex(1);
  List().OnLiveNote(0, 70, 100, true);
  EXPECT_EQ(SongSample(), 1) << "a note-on on the note-off layer";
  List().OnLiveNote(0, 70, 100, false);
  EXPECT_EQ(SongSample(), 2);
  List().OnLiveNote(0, 30, 100, false);
  EXPECT_EQ(SongSample(), 1) << "zone 0 lies on the note-on layer";
}

// A phrase that plays the note keeps it from the samples unless the phrase
// editor is up; a shown phrase editor with its instrument column keeps
// every note from them.
TEST_F(SampleNavigatorListTest, LiveNotesYieldToPhrases) {
  TNoteOnOffInputHandler::Create();
  const TScopeExit input([] { TNoteOnOffInputHandler::Destroy(); });
  AddZones({{0, 59, 0, 127, 0}, {60, 119, 0, 127, 60}});
  MakeList();
  TInstrumentPhraseGenerator& phrases = Instrument().PhraseGenerator();
  TInstrumentPhrase* phrase = phrases.InsertPhrase(0);
  ASSERT_NE(phrase, nullptr);
  phrases.SetSelectedPhraseIndex(0);
  using TMode = TInstrumentTypes::TPhrasePlaybackMode;
  const struct {
    const char* mWhat;
    TMode mMode;
    bool mEditorVisible;
    bool mEditorShown;
    bool mInstrumentColumn;
    bool mSelects;
  } cases[] = {
      {"a phrase plays it, editor hidden", TMode::kSelective, false, false, false, false},
      {"a phrase plays it, editor visible", TMode::kSelective, true, false, false, true},
      {"editor shown without the instrument column", TMode::kSelective, true, true, false, true},
      {"editor shown with the instrument column", TMode::kSelective, true, true, true, false},
      {"phrases off, editor shown with the column", TMode::kOff, false, true, true, false},
      {"phrases off", TMode::kOff, false, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mWhat);
    mpSong->SetSelectedSampleIndex(0);
    phrases.PlaybackMode().SetEnumValue(c.mMode);
    Instrument().PhraseEditorVisible().SetValue(c.mEditorVisible);
    TNoteOnOffInputHandler::Instance()->SetPhraseEditorShown(c.mEditorShown);
    phrase->InstrumentColumnIsVisibleObservable().SetValue(c.mInstrumentColumn);
    List().OnLiveNote(0, 70, 100, true);
    EXPECT_EQ(SongSample(), c.mSelects ? 1 : 0);
  }
}

// A row of another instrument is refused and drops nothing, moved or
// copied.
TEST_F(SampleNavigatorListTest, RowsOfAnotherInstrumentDropNothing) {
  mpSong->SetNumberOfInstruments(2);
  auto& other = static_cast<TVelmoraInstrument&>(*mpSong->Instrument(1));
  TSample* foreign = other.SampleGenerator().InsertSample(0, false, false, 0);
  ASSERT_NE(foreign, nullptr);
  AddNamed({"a", "b"});
  MakeList();
  SelectRows({0});
  const TPtr<TSampleNavigatorListDragContent> item(new TSampleNavigatorListDragContent(nullptr, foreign));
  EXPECT_FALSE(List().CanAcceptDrop(0, 0, item.Get(), 0));
  for (const int operation : {0, 1}) {
    Gesture([&] { List().DropListItem(*item, operation, 0); });
    Gesture([&] { List().OnDropAtRow(0, 0, item.Get(), 0, 0); });
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(other.SampleGenerator().SampleCount(), 1);
  EXPECT_EQ(Steps(), 0);
}

namespace {

// Runs the action at the first change it hears.
class TFirstChangeAction : public TObserver {
 public:
  explicit TFirstChangeAction(std::function<void()> action)
      : TObserver(kThreadRoleGui), mAction(std::move(action)) {}
  void Heard(TObservable* /*sender*/, TNotificationKind kind) {
    if (kind != kNotifyAfterChange || mDone) return;
    mDone = true;
    mAction();
  }

 private:
  std::function<void()> mAction;
  bool mDone = false;
};

}  // namespace

// Escape pressed while the first of three files imports: the import stops
// before the second with the message, the first sample stays loaded.
TEST_F(SampleNavigatorListTest, EscapeBetweenDroppedFilesKeepsTheEarlierImports) {
  AddNamed({"a"});
  for (const char* name : {"x.wav", "y.wav", "z.wav"}) WriteSilentWav(mFolder + name, 100);
  MakeList();
  TList<TString> paths;
  for (const char* name : {"x.wav", "y.wav", "z.wav"}) paths.Append(VelmoraTest::Text(mFolder + name));
  const auto escape = [&](int32_t released) {
    ViewTest::TViewRig::Send(
        new TKeyboardEvent(TKeyboardKey(kKeyCodeEscape, kKeyModifierNone), released, false, mpWindow.Get()));
  };
  const TPtr<TFirstChangeAction> press(new TFirstChangeAction([&] { escape(0); }));
  Samples().SamplesChangedObservable().AddObserver(press.Get(), &TFirstChangeAction::Heard);
  TMessageRecorder messages;
  Gesture([&] { List().DropFiles(paths, 0); });
  Samples().SamplesChangedObservable().RemoveObserverObject(press.Get());
  escape(1);
  // The first file's load reports its progress first.
  ASSERT_FALSE(messages.mMessages.empty());
  EXPECT_EQ(messages.mMessages.back(), "0: Import was canceled.");
  EXPECT_EQ(std::count(messages.mMessages.begin(), messages.mMessages.end(), "0: Import was canceled."), 1);
  ASSERT_EQ(Samples().SampleCount(), 2);
  EXPECT_TRUE(Samples().Sample(0)->HasSampleData()) << "the first file stays";
  EXPECT_EQ(Utf8(Samples().Sample(1)->Name().Value()), "a");
  EXPECT_EQ(SongSample(), 0);
}

}  // namespace velmora

namespace velmora {

namespace {

int sKeyzoneHookCalls = 0;
int sWaveformHookCalls = 0;

}  // namespace

class SampleNavigatorPaneTest : public SampleNavigatorListTest {
 protected:
  ~SampleNavigatorPaneTest() override {
    SamplePaneHooks::Install(SamplePaneHooks::kKeyzones, nullptr);
    SamplePaneHooks::Install(SamplePaneHooks::kWaveform, nullptr);
  }
  TSampleNavigatorView& MakePane() {
    mpBody = new TSampleGeneratorView(mpSong.Get());
    mpMap = &mpBody->SampleSplitMapView();
    mpPane = new TSampleNavigatorView(mpBody.Get(), mpSong.Get());
    mpList = &mpPane->SampleList();
    mpList->SetPlayingQuery(&FakeSounds, nullptr);
    TPtr<TView> host(new TSamplePaneHost());
    host->AddChild(mpBody);
    host->AddChild(mpPane);
    Show(host);
    mpPane->SetPosition(kW - 250, 4);
    mpPane->SetSize(240, kH - 8);
    Draw();
    return *mpPane;
  }
  TPoint Centre(const TView& view) const {
    const TRect rect = view.AbsoluteRect();
    return TPoint{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
  }
  // A press, releases the platform repeats while held, and the release.
  void Hold(const TView& view, int repeats) {
    const TPoint at = Centre(view);
    Gesture([&] {
      Mouse(kMouseMove, at);
      Mouse(kMouseLeftDown, at);
      for (int i = 0; i < repeats; ++i) ViewTest::TViewRig::Mouse(kMouseLeftUp, mpWindow.Get(), true, at);
      Mouse(kMouseLeftUp, at);
    });
    Draw();
  }

  TPtr<TSampleNavigatorView> mpPane;
};

// The caption and the queries follow the list; the thumbnail shows the
// song's selected sample also while two rows are selected.
TEST_F(SampleNavigatorPaneTest, TheCaptionAndQueriesFollowTheList) {
  AddNamed({"Kick", ""}, true);
  MakePane();
  mpSong->SetSelectedSampleIndex(-1);
  EXPECT_EQ(Utf8(mpPane->SelectionCaption()), "");
  EXPECT_FALSE(mpPane->WaveformEditButton().IsEnabled());
  EXPECT_FALSE(mpPane->PreviewButton().IsEnabled());
  mpSong->SetSelectedSampleIndex(1);
  EXPECT_EQ(Utf8(mpPane->SelectionCaption()), "Sample 01");
  EXPECT_EQ(mpPane->WaveformThumbnail().Sample(), Samples().Sample(1));
  EXPECT_TRUE(mpPane->WaveformEditButton().IsEnabled());
  SelectRows({1, 0});
  EXPECT_EQ(Utf8(mpPane->SelectionCaption()), "<Multiple samples>");
  EXPECT_EQ(mpPane->SelectedRowSample(), Samples().Sample(0));
  EXPECT_EQ(mpPane->SelectedSamples().Count(), 2);
  EXPECT_EQ(mpPane->SelectedSampleIndexes().Count(), 2);
  EXPECT_EQ(mpPane->WaveformThumbnail().Sample(), Samples().Sample(0));
  ASSERT_EQ(mpPane->FocusRoots().Count(), 1);
  EXPECT_EQ(mpPane->FocusRoots()[0], static_cast<TFocusRootView*>(mpList.Get()));
  Shot("sample-pane-two-selected");
}

// Held down, plus keeps inserting after the selected sample and minus
// keeps deleting; in a sliced instrument plus is off.
TEST_F(SampleNavigatorPaneTest, PlusAndMinusRepeatWhileHeld) {
  AddNamed({"a", "b"});
  MakePane();
  mpSong->SetSelectedSampleIndex(0);
  Hold(mpPane->PlusButton(), 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "", "", "", "b"}));
  EXPECT_EQ(SongSample(), 3);
  EXPECT_EQ(Steps(), 1) << "one gesture";
  Hold(mpPane->MinusButton(), 1);
  EXPECT_EQ(Samples().SampleCount(), 3);
  MakeSliced();
  Draw();
  EXPECT_FALSE(mpPane->PlusButton().IsEnabled());
}

// "Edit" reaches its pane through the frame's hook, and does nothing
// before the frame installed one.
TEST_F(SampleNavigatorPaneTest, EditCallsTheHookOnceInstalled) {
  AddNamed({"a"});
  MakePane();
  mpSong->SetSelectedSampleIndex(0);
  Draw();
  sKeyzoneHookCalls = sWaveformHookCalls = 0;
  Hold(mpPane->KeyzonesEditButton(), 0);
  Hold(mpPane->WaveformEditButton(), 0);
  EXPECT_EQ(sKeyzoneHookCalls + sWaveformHookCalls, 0);
  SamplePaneHooks::Install(SamplePaneHooks::kKeyzones, [] { ++sKeyzoneHookCalls; });
  SamplePaneHooks::Install(SamplePaneHooks::kWaveform, [] { ++sWaveformHookCalls; });
  Hold(mpPane->KeyzonesEditButton(), 0);
  Hold(mpPane->WaveformEditButton(), 0);
  Hold(mpPane->WaveformThumbnail(), 0);
  EXPECT_EQ(sKeyzoneHookCalls, 1);
  EXPECT_EQ(sWaveformHookCalls, 2) << "the button and the thumbnail";
}


// ---- the sample properties under the list

class SamplePropertiesTest : public SampleNavigatorPaneTest {
 public:
  // The case table reaches these.
  TSamplePropertiesView& Properties() const { return mpPane->SampleProperties(); }
  // As the user meets a switch: a click on it, one gesture.
  void ClickSwitch(const TSwitchButton<bool>& button) { Hold(button, 0); }
  // A choice from the open popup list: the value, then the select handler.
  void Choose(TPopUpMenu& menu, int entry) {
    Gesture([&] {
      menu.Value()->SetValue(entry);
      menu.NotifySelect(false);
    });
    Draw();
  }
  template <typename TCall>
  void Act(TCall call) {
    Gesture(call);
    Draw();
  }
};

namespace {

class TSizeBangCounter : public TObserver {
 public:
  TSizeBangCounter() : TObserver(kThreadRoleGui) {}
  void Count(TObservable* /*sender*/, TNotificationKind kind) {
    if (kind == kNotifyBeforeChange) ++mBefore;
    if (kind == kNotifyAfterChange) ++mAfter;
  }
  int mBefore = 0;
  int mAfter = 0;
};

struct TPropertyCase {
  const char* mName;
  std::function<void(SamplePropertiesTest&, TSamplePropertiesView&)> mAction;
  std::function<double(TSample&)> mMember;
};

}  // namespace

// Each control writes its member into every selected sample, the others
// kept, as one undo step that restores all.
TEST_F(SamplePropertiesTest, EveryControlWritesItsMemberIntoTheSelection) {
  using TT = SamplePropertiesTest;
  using TV = TSamplePropertiesView;
  const std::vector<TPropertyCase> cases = {
      {"Volume", [](TT& t, TV& v) { t.Act([&] { v.VolumeBox().StepDownLarge(); }); },
       [](TSample& s) { return s.Volume().Value(); }},
      {"Panning", [](TT& t, TV& v) { t.Act([&] { v.PanningBox().StepUpLarge(); }); },
       [](TSample& s) { return s.Panning().Value(); }},
      {"Transpose", [](TT& t, TV& v) { t.Act([&] { v.TransposeBox().StepUpLarge(); }); },
       [](TSample& s) { return s.Transpose().Value(); }},
      {"Finetune", [](TT& t, TV& v) { t.Act([&] { v.FinetuneBox().StepDownLarge(); }); },
       [](TSample& s) { return s.Finetune().Value(); }},
      {"Beatsync lines", [](TT& t, TV& v) { t.Act([&] { v.BeatSyncLinesBox().StepUpLarge(); }); },
       [](TSample& s) { return s.BeatSyncLines().Value(); }},
      {"Beatsync", [](TT& t, TV& v) { t.ClickSwitch(v.BeatSyncSwitch()); },
       [](TSample& s) { return s.BeatSyncIsActive().Value(); }},
      {"One-Shot", [](TT& t, TV& v) { t.ClickSwitch(v.OneShotSwitch()); },
       [](TSample& s) { return s.OneShotTrigger().Value(); }},
      {"Mute Group", [](TT& t, TV& v) { t.Choose(v.MuteGroupMenu(), 3); },
       [](TSample& s) { return s.MuteGroupIndex().Value(); }},
      {"NNA", [](TT& t, TV& v) { t.Choose(v.NewNoteActionMenu(), 2); },
       [](TSample& s) { return int(s.NewNoteAction().Value()); }},
      {"Declick", [](TT& t, TV& v) { t.ClickSwitch(v.DeclickSwitch()); },
       [](TSample& s) { return s.AutoFade().Value(); }},
      {"Autoseek", [](TT& t, TV& v) { t.ClickSwitch(v.AutoSeekSwitch()); },
       [](TSample& s) { return s.AutoSeek().Value(); }},
      {"Oversample", [](TT& t, TV& v) { t.ClickSwitch(v.OversampleSwitch()); },
       [](TSample& s) { return s.Oversample().Value(); }},
      {"Interpolation", [](TT& t, TV& v) { t.Choose(v.InterpolationMenu(), 3); },
       [](TSample& s) { return int(s.InterpolationMode().Value()); }},
  };
  AddNamed({"a", "b", "c"});
  MakePane();
  SelectRows({0, 2});
  Draw();
  ASSERT_EQ(Properties().AnchorSample(), Samples().Sample(2));
  for (const TPropertyCase& c : cases) {
    SCOPED_TRACE(c.mName);
    TSample& a = *Samples().Sample(0);
    TSample& b = *Samples().Sample(1);
    TSample& anchor = *Samples().Sample(2);
    const double before = c.mMember(anchor);
    ASSERT_EQ(c.mMember(a), before);
    const int steps = Steps();
    c.mAction(*this, Properties());
    const double after = c.mMember(anchor);
    EXPECT_NE(after, before);
    EXPECT_EQ(c.mMember(a), after);
    EXPECT_EQ(c.mMember(b), before) << "not selected";
    EXPECT_EQ(Steps(), steps + 1);
    mpSong->UndoChain()->Undo();
    EXPECT_EQ(c.mMember(anchor), before);
    EXPECT_EQ(c.mMember(a), before);
    mpSong->UndoChain()->Redo();
    EXPECT_EQ(c.mMember(a), after);
  }
  Shot("sample-properties-two-selected");
}

// Choosing what the anchor already shows still gives the whole selection
// that value, from a menu, a typed-like box step back and a switch.
TEST_F(SamplePropertiesTest, AnActionGivesTheSelectionTheAnchorsValue) {
  AddNamed({"a", "b", "c"});
  TSample& anchor = *Samples().Sample(0);
  anchor.NewNoteAction().SetValue(0);  // Cut
  anchor.OneShotTrigger().SetValue(true);
  Samples().Sample(1)->Transpose().SetValue(5);
  mpSong->ClearUndoHistory();
  MakePane();
  SelectRows({1, 2, 0});
  Draw();
  ASSERT_EQ(Properties().AnchorSample(), &anchor);
  Choose(Properties().NewNoteActionMenu(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(int(Samples().Sample(i)->NewNoteAction().Value()), 0) << i;
  EXPECT_EQ(Steps(), 1);
  Act([&] {
    Properties().TransposeBox().StepUpSmall();
    Properties().TransposeBox().StepDownSmall();
  });
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Samples().Sample(i)->Transpose().Value(), 0) << i;
  // The switch turns the anchor off and the rest with it.
  ClickSwitch(Properties().OneShotSwitch());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Samples().Sample(i)->OneShotTrigger().Value()) << i;
  EXPECT_EQ(Steps(), 3);
}

// Without a selected row every control is off and shows its default;
// beat sync on the anchor locks Transpose and Finetune.
TEST_F(SamplePropertiesTest, DefaultsWithoutASelectionAndBeatSyncLocksThePitch) {
  AddNamed({"a", "b"});
  MakePane();
  mpSong->SetSelectedSampleIndex(-1);
  Draw();
  TSamplePropertiesView& p = Properties();
  EXPECT_EQ(Utf8(p.VolumeBox().Text()), "-INF dB");
  EXPECT_EQ(Utf8(p.PanningBox().Text()), "Center");
  EXPECT_EQ(Utf8(p.TransposeBox().Text()), "0 st");
  EXPECT_EQ(p.NewNoteActionMenu().SelectedIndex(), 1);
  EXPECT_EQ(p.MuteGroupMenu().SelectedIndex(), 0);
  EXPECT_EQ(p.InterpolationMenu().SelectedIndex(), 0);
  for (TControl* control : std::initializer_list<TControl*>{
           &p.VolumeBox(), &p.PanningBox(), &p.TransposeBox(), &p.FinetuneBox(), &p.BeatSyncSwitch(),
           &p.BeatSyncLinesBox(), &p.OneShotSwitch(), &p.MuteGroupMenu(), &p.NewNoteActionMenu(),
           &p.DeclickSwitch(), &p.AutoSeekSwitch(), &p.OversampleSwitch(), &p.InterpolationMenu()}) {
    EXPECT_FALSE(control->IsEnabled());
  }
  // Clicks on disabled controls write nothing.
  ClickSwitch(p.OneShotSwitch());
  EXPECT_EQ(Steps(), 0);

  mpSong->SetSelectedSampleIndex(1);
  Draw();
  EXPECT_EQ(Utf8(p.VolumeBox().Text()), "0.000 dB");
  ASSERT_EQ(p.MuteGroupMenu().EntryCount(), 16);
  EXPECT_EQ(Utf8(p.MuteGroupMenu().Names()[15]), "Group F");
  EXPECT_EQ(p.InterpolationMenu().SelectedIndex(), 2);
  EXPECT_TRUE(p.TransposeBox().IsEnabled());
  ClickSwitch(p.BeatSyncSwitch());
  EXPECT_TRUE(Samples().Sample(1)->BeatSyncIsActive().Value());
  EXPECT_FALSE(p.TransposeBox().IsEnabled());
  EXPECT_FALSE(p.FinetuneBox().IsEnabled());
  EXPECT_TRUE(p.BeatSyncLinesBox().IsEnabled());
}

// Autoseek takes input only above engine version 3; its tooltip names the
// old-school songs below 3 only.
TEST_F(SamplePropertiesTest, AutoseekFollowsThePlaybackEngineVersion) {
  AddNamed({"a"});
  MakePane();
  mpSong->SetSelectedSampleIndex(0);
  TObservableBaseType<int>& version = mpSong->GlobalSongData()->PlaybackEngineVersion();
  struct TCase {
    int mVersion;
    bool mEnabled;
    const char* mToolTipStart;
  };
  for (const TCase& c : {TCase{2, false, "Autoseek is disabled"}, TCase{3, false, "If enabled"},
                         TCase{4, true, "If enabled"}, TCase{6, true, "If enabled"}}) {
    SCOPED_TRACE(c.mVersion);
    version.SetValue(c.mVersion);
    Draw();
    EXPECT_EQ(Properties().AutoSeekSwitch().IsEnabled(), c.mEnabled);
    EXPECT_EQ(Utf8(Properties().AutoSeekSwitch().ToolTipText()).rfind(c.mToolTipStart, 0), 0u);
  }
}

// Collapsing hides the body; the list gets the height the panel frees,
// and expanding gives it back.
TEST_F(SamplePropertiesTest, CollapsingGivesTheListTheHeight) {
  AddNamed({"a", "b"});
  MakePane();
  mpSong->SetSelectedSampleIndex(0);
  Draw();
  TInstrumentEditorPrefs& prefs = *TInstrumentEditorPrefs::Instance();
  prefs.mSamplePropertiesExpanded.SetValue(true);
  Draw();
  const int32_t listHeight = List().Height();
  const int32_t panelHeight = Properties().Height();
  const int32_t bodyHeight = Properties().PropertiesBody().Height();
  ASSERT_GT(bodyHeight, 100);
  const TPtr<TSizeBangCounter> bangs(new TSizeBangCounter());
  Properties().SizeBang().AddObserver(bangs.Get(), &TSizeBangCounter::Count);
  prefs.mSamplePropertiesExpanded.SetValue(false);
  Draw();
  EXPECT_FALSE(Properties().PropertiesBody().IsVisible());
  EXPECT_EQ(Properties().Height(), panelHeight - bodyHeight);
  EXPECT_EQ(List().Height(), listHeight + bodyHeight);
  EXPECT_EQ(bangs->mBefore, 1);
  EXPECT_EQ(bangs->mAfter, 1);
  Shot("sample-properties-collapsed");
  prefs.mSamplePropertiesExpanded.SetValue(true);
  Draw();
  EXPECT_EQ(List().Height(), listHeight);
  Properties().SizeBang().RemoveObserverObject(bangs.Get());
}

int sModulationHookCalls = 0;

std::vector<std::string> EntriesOf(const TPopUpMenu& menu) {
  std::vector<std::string> entries;
  for (const TString& name : menu.Names()) entries.push_back(Utf8(name));
  return entries;
}

// "Create and assign new..." from the open list: the first set serves
// every sample, a second only the selection, and the modulation editor
// opens; stepping onto it creates nothing; other entries assign.
TEST_F(SamplePropertiesTest, ChoosersCreateAndAssignSets) {
  AddNamed({"a", "b", "c"});
  while (Samples().ModulationSetCount() > 0) Samples().DeleteModulationSet(0);
  while (Samples().DeviceChainCount() > 0) Samples().DeleteDeviceChain(0);
  for (int i = 0; i < 3; ++i) Samples().Sample(i)->ModulationSetIndex().SetValue(-1);
  mpSong->ClearUndoHistory();
  MakePane();
  SamplePaneHooks::Install(SamplePaneHooks::kModulation, [] { ++sModulationHookCalls; });
  sModulationHookCalls = 0;
  SelectRows({1});
  Draw();
  TPopUpMenu& mod = Properties().ModulationChooser();
  EXPECT_EQ(EntriesOf(mod), (std::vector<std::string>{"None", "Create and assign new..."}));
  EXPECT_EQ(EntriesOf(Properties().EffectChooser()), (std::vector<std::string>{"None", "Create and assign new..."}));
  // The arrows step past the last entry without creating.
  Act([&] { mod.StepNext(); });
  EXPECT_EQ(Samples().ModulationSetCount(), 0);
  mod.OpenPopup();
  ASSERT_TRUE(mod.IsPopupOpen());
  Choose(mod, 1);
  mod.PopupWindow()->Destroy();
  ASSERT_EQ(Samples().ModulationSetCount(), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Samples().Sample(i)->ModulationSetIndex().Value(), 0) << i;
  EXPECT_EQ(sModulationHookCalls, 1);
  EXPECT_EQ(EntriesOf(mod), (std::vector<std::string>{"None", "01: Set 01", "Create and assign new..."}));
  SelectRows({0, 2});
  mod.OpenPopup();
  Choose(mod, 2);
  mod.PopupWindow()->Destroy();
  ASSERT_EQ(Samples().ModulationSetCount(), 2);
  EXPECT_EQ(Samples().Sample(0)->ModulationSetIndex().Value(), 1);
  EXPECT_EQ(Samples().Sample(1)->ModulationSetIndex().Value(), 0) << "not selected";
  EXPECT_EQ(Samples().Sample(2)->ModulationSetIndex().Value(), 1);
  Samples().ModulationSet(1)->NameObservable().SetValue(TString(u"Wobble"));
  EXPECT_EQ(EntriesOf(mod)[2], "02: Wobble");
  // "None" for the selection; the song's sample among them deselects the set.
  Choose(mod, 0);
  EXPECT_EQ(Samples().Sample(0)->ModulationSetIndex().Value(), -1);
  EXPECT_EQ(Samples().Sample(2)->ModulationSetIndex().Value(), -1);
  EXPECT_EQ(Samples().SelectedModulationSetIndex(), -1);
  EXPECT_EQ(mod.SelectedIndex(), 0);
  SamplePaneHooks::Install(SamplePaneHooks::kModulation, nullptr);
}

TSamplePropertiesView::TBeatSyncTiming sTiming;
TSamplePropertiesView::TBeatSyncTiming FakeTiming() { return sTiming; }

// The lines box's tooltip gives the pitch that makes the sample last its
// lines, and "T" writes it into the selection; beyond 120 semitones the
// tooltip says so and "T" changes nothing.
TEST_F(SamplePropertiesTest, BeatSyncValuesShowAndApply) {
  AddNamed({"a", "b"});
  ASSERT_TRUE(Samples().Sample(0)->CreateSampleData(44100, 1, 16, 44100));
  mpSong->ClearUndoHistory();
  MakePane();
  Properties().SetTimingQuery(&FakeTiming);
  sTiming = {2756.25, 44100, 125.0f};
  SelectRows({1});
  Draw();
  EXPECT_EQ(Utf8(Properties().BeatSyncMessage()), "No sample present.");
  SelectRows({1, 0});
  Draw();
  Samples().Sample(0)->BeatSyncLines().SetValue(8);
  EXPECT_EQ(Utf8(Properties().BeatSyncLinesBox().ToolTipText()),
            "Transpose values for Sync '8', Note 'C-4', Tempo '125':\nTranspose: '12', Finetune: '0'");
  const int steps = Steps();
  Hold(Properties().ApplyBeatSyncButton(), 0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Samples().Sample(i)->Transpose().Value(), 12) << i;
    EXPECT_EQ(Samples().Sample(i)->Finetune().Value(), 0) << i;
  }
  EXPECT_EQ(Steps(), steps + 1);

  sTiming = {10.0, 44100, 140.5f};
  Samples().Sample(0)->BeatSyncLines().SetValue(1);
  EXPECT_EQ(Utf8(Properties().BeatSyncMessage()),
            "Transpose values for Sync '1', Note 'C-4', Tempo '140.5':\nSample is too large or to small to be transposed.");
  const int stepsBefore = Steps();
  Hold(Properties().ApplyBeatSyncButton(), 0);
  EXPECT_EQ(Samples().Sample(1)->Transpose().Value(), 12);
  EXPECT_EQ(Steps(), stepsBefore);
}

// Autoseek on meets NNA "Continue" in the selection: one notice per
// action, from the switch and from the menu; none once the clash is gone.
TEST_F(SamplePropertiesTest, AutoseekAndContinueWarnOncePerAction) {
  AddNamed({"a", "b", "c"});
  Samples().Sample(1)->NewNoteAction().SetValue(2);  // Continue
  mpSong->ClearUndoHistory();
  MakePane();
  TDialogScript dialogs;
  const std::string notice =
      "Autoseek & NNA Continue: Please note: Autoseek is not compatible with an NNA setting of 'Continue'. Regular "
      "playback will work as expected but autoseek samples that have 'continued' through several new note triggers "
      "might not get heard when the song is started somewhere in the middle.";
  SelectRows({1, 0});
  ClickSwitch(Properties().AutoSeekSwitch());
  EXPECT_EQ(dialogs.mShown, (std::vector<std::string>{notice}));
  EXPECT_TRUE(Samples().Sample(1)->AutoSeek().Value());
  Choose(Properties().NewNoteActionMenu(), 2);
  EXPECT_EQ(dialogs.mShown, (std::vector<std::string>{notice, notice}));
  Choose(Properties().NewNoteActionMenu(), 0);
  EXPECT_EQ(dialogs.mShown.size(), 2u);
}

// ---- audit: notices, ranges, typed values, the FX chooser

// Autoseek switched on where a modulation set drives the pitch shows the
// notice once per action with its title; switching off, or no pitch
// device, shows none; with NNA "Continue" in the selection both notices
// come, each once.
TEST_F(SamplePropertiesTest, AutoseekOnWarnsOfPitchModulationOncePerAction) {
  AddNamed({"a", "b"});
  while (Samples().ModulationSetCount() > 0) Samples().DeleteModulationSet(0);
  Samples().InsertModulationSet(0);
  Samples().InsertModulationSet(1);
  mpSong->GlobalSongData()->PlaybackEngineVersion().SetValue(4);
  mpSong->ClearUndoHistory();
  MakePane();
  TDialogScript dialogs;
  const std::string pitch =
      "Pitch envelope disabled: Please note: The sample autoseek feature unfortunately does not work together with "
      "instrument pitch modulation. Instrument pitch modulation will thus not be applied as long as autoseek is "
      "enabled.";
  const std::string nna = "Autoseek & NNA Continue: Please note: Autoseek is not compatible";
  SelectRows({1, 0});
  Draw();
  TSwitchButton<bool>& autoseek = Properties().AutoSeekSwitch();
  ASSERT_TRUE(autoseek.IsEnabled());
  ClickSwitch(autoseek);
  ASSERT_TRUE(Samples().Sample(0)->AutoSeek().Value());
  ClickSwitch(autoseek);
  EXPECT_TRUE(dialogs.mShown.empty()) << "no pitch device";

  // A pitch device in a set that no sample uses still counts.
  const TPtr<TSampleStepperModulationDevice> stepper(new TSampleStepperModulationDevice());
  Samples().ModulationSet(1)->InsertDeviceForTarget(stepper.Get(), TInstrumentTypes::kPitch);
  ClickSwitch(autoseek);
  EXPECT_TRUE(Samples().Sample(1)->AutoSeek().Value());
  EXPECT_EQ(dialogs.mShown, std::vector<std::string>{pitch});
  ClickSwitch(autoseek);
  EXPECT_EQ(dialogs.mShown.size(), 1u) << "switched off";

  Samples().Sample(1)->NewNoteAction().SetValue(2);  // Continue
  ClickSwitch(autoseek);
  ASSERT_EQ(dialogs.mShown.size(), 3u);
  EXPECT_EQ(dialogs.mShown[1], pitch);
  EXPECT_EQ(dialogs.mShown[2].rfind(nna, 0), 0u) << dialogs.mShown[2];
}

// The boxes' ranges and steps, a typed value beyond the range, and the
// menus' entries.
TEST_F(SamplePropertiesTest, RangesStepsAndEntries) {
  AddNamed({"a"});
  MakePane();
  mpSong->SetSelectedSampleIndex(0);
  Draw();
  TSamplePropertiesView& p = Properties();
  TSample& sample = *Samples().Sample(0);
  const struct {
    const char* mName;
    float mMin;
    float mMax;
    float mFrom;
    float mTo;
  } floats[] = {
      {"Volume", 0, 4, p.VolumeBox().Dragger().Range().mMin, p.VolumeBox().Dragger().Range().mMax},
      {"Panning", 0, 1, p.PanningBox().Dragger().Range().mMin, p.PanningBox().Dragger().Range().mMax},
  };
  for (const auto& c : floats) {
    EXPECT_EQ(c.mFrom, c.mMin) << c.mName;
    EXPECT_EQ(c.mTo, c.mMax) << c.mName;
  }
  const struct {
    const char* mName;
    TValueBox<int>& mBox;
    std::function<int()> mMember;
    int mMin;
    int mMax;
    int mSmall;
    int mLarge;
  } ints[] = {
      {"Transpose", p.TransposeBox(), [&] { return sample.Transpose().Value(); }, -120, 120, 1, 12},
      {"Finetune", p.FinetuneBox(), [&] { return sample.Finetune().Value(); }, -127, 127, 1, 10},
      {"Beatsync lines", p.BeatSyncLinesBox(), [&] { return sample.BeatSyncLines().Value(); }, 1, 512, 1, 16},
  };
  for (const auto& c : ints) {
    SCOPED_TRACE(c.mName);
    EXPECT_EQ(c.mBox.Dragger().Range().mMin, c.mMin);
    EXPECT_EQ(c.mBox.Dragger().Range().mMax, c.mMax);
    const int before = c.mMember();
    Act([&] { c.mBox.StepUpSmall(); });
    EXPECT_EQ(c.mMember(), before + c.mSmall);
    Act([&] { c.mBox.StepUpLarge(); });
    EXPECT_EQ(c.mMember(), before + c.mSmall + c.mLarge);
    Act([&] {
      c.mBox.Dragger().BeginTyping();
      ASSERT_TRUE(c.mBox.Dragger().IsEditingText());
      c.mBox.Dragger().TextField()->SetText(TString(u"9999"));
      c.mBox.Dragger().TextField()->EndEditing();
    });
    EXPECT_EQ(c.mMember(), c.mMax) << "typed beyond the range";
  }
  EXPECT_EQ(EntriesOf(p.NewNoteActionMenu()), (std::vector<std::string>{"Cut", "Note-Off", "Continue"}));
  EXPECT_EQ(EntriesOf(p.InterpolationMenu()), (std::vector<std::string>{"None", "Linear", "Cubic", "Sinc"}));
  const std::vector<std::string> groups = EntriesOf(p.MuteGroupMenu());
  ASSERT_EQ(groups.size(), 16u);
  EXPECT_EQ(groups[0], "None");
  EXPECT_EQ(groups[1], "Group 1");
  EXPECT_EQ(groups[10], "Group A");
}

// Typing the value the anchor already has gives it to the whole
// selection, in one step.
TEST_F(SamplePropertiesTest, ATypedValueTheAnchorHasReachesTheSelection) {
  AddNamed({"a", "b", "c"});
  Samples().Sample(0)->Volume().SetValue(0.5f);
  Samples().Sample(1)->Volume().SetValue(2.0f);
  mpSong->ClearUndoHistory();
  MakePane();
  SelectRows({0, 1, 2});
  Draw();
  ASSERT_EQ(Properties().AnchorSample(), Samples().Sample(2));
  TValueBox<float>& box = Properties().VolumeBox();
  Act([&] {
    box.Dragger().BeginTyping();
    ASSERT_TRUE(box.Dragger().IsEditingText());
    box.Dragger().TextField()->EndEditing();
  });
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Samples().Sample(i)->Volume().Value(), 1.0f) << i;
  EXPECT_EQ(Steps(), 1);
}

int sEffectsHookCalls = 0;

// The FX chooser as the modulation one: "01: FX Chain 01" entries, the
// first created chain for every sample, a second for the selection only,
// and the sample FX editor opened.
TEST_F(SamplePropertiesTest, TheEffectChooserCreatesAndAssignsChains) {
  AddNamed({"a", "b", "c"});
  while (Samples().DeviceChainCount() > 0) Samples().DeleteDeviceChain(0);
  for (int i = 0; i < 3; ++i) Samples().Sample(i)->DeviceChainIndex().SetValue(-1);
  mpSong->ClearUndoHistory();
  MakePane();
  SamplePaneHooks::Install(SamplePaneHooks::kEffects, [] { ++sEffectsHookCalls; });
  sEffectsHookCalls = 0;
  SelectRows({1});
  Draw();
  TPopUpMenu& fx = Properties().EffectChooser();
  Act([&] { fx.StepNext(); });
  EXPECT_EQ(Samples().DeviceChainCount(), 0) << "stepping creates nothing";
  fx.OpenPopup();
  ASSERT_TRUE(fx.IsPopupOpen());
  Choose(fx, 1);
  fx.PopupWindow()->Destroy();
  ASSERT_EQ(Samples().DeviceChainCount(), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Samples().Sample(i)->DeviceChainIndex().Value(), 0) << i;
  EXPECT_EQ(sEffectsHookCalls, 1);
  EXPECT_EQ(EntriesOf(fx), (std::vector<std::string>{"None", "01: FX Chain 01", "Create and assign new..."}));
  SelectRows({2});
  fx.OpenPopup();
  Choose(fx, 2);
  fx.PopupWindow()->Destroy();
  ASSERT_EQ(Samples().DeviceChainCount(), 2);
  EXPECT_EQ(Samples().Sample(2)->DeviceChainIndex().Value(), 1);
  EXPECT_EQ(Samples().Sample(0)->DeviceChainIndex().Value(), 0) << "not selected";
  EXPECT_EQ(EntriesOf(fx)[2], "02: FX Chain 02");
  SamplePaneHooks::Install(SamplePaneHooks::kEffects, nullptr);
}

}  // namespace velmora
