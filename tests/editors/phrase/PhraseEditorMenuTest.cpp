/*
 * Drives the phrase editor's context menu through its entry objects and checks captions, groups
 * and enabled states, then the notes, undo steps and selection that result. Tests name an entry by
 * a path such as Column/Cut. The helpers fetch the menu anew for each path, find the entry by its
 * caption and invoke it inside a gesture, so selection, cursor and clipboard have to be set up
 * first. Notes read back as one number per line, 0 where none stands.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhraseEditorViewTestSupport.h"
#include "model/instrument/InstrumentPhrase.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Utf8;

// The phrase editor's context menu as its entries: captions, groups and
// enabled states, and what choosing one does to the phrase.
class PhraseEditorMenuTest : public PhraseEditorViewFixture {
 protected:
  // "Caption" for each entry, "|Caption" where a group begins, "-" after a
  // disabled one.
  static std::vector<std::string> Captions(const TMenuEntry::TEntries& entries) {
    std::vector<std::string> captions;
    for (const TPtr<TMenuEntry>& entry : entries) {
      captions.push_back((entry->mSeparatorAbove ? "|" : "") + Utf8(entry->mCaption) +
                         (entry->IsEnabled() ? "" : "-"));
    }
    return captions;
  }
  // The entry at "Sub-menu/Caption" or "Caption" of a fresh menu.
  TPtr<TMenuEntry> Entry(const std::string& path) {
    TMenuEntry::TEntries entries = View().ContextMenuEntries();
    // Only the first slash divides the path, so a caption may hold one itself: Column/View/Hide
    // Delay Column looks in Column for View/Hide Delay Column.
    const size_t slash = path.find('/');
    if (slash != std::string::npos) {
      const TPtr<TMenuEntry> menu = Find(entries, path.substr(0, slash));
      if (!menu) return nullptr;
      return Find(menu->Children(), path.substr(slash + 1));
    }
    return Find(entries, path);
  }
  static TPtr<TMenuEntry> Find(const TMenuEntry::TEntries& entries, const std::string& caption) {
    for (const TPtr<TMenuEntry>& entry : entries) {
      // The whole caption must match, since Transpose Notes Up 1 is also the beginning of
      // Transpose Notes Up 12.
      if (Utf8(entry->mCaption) == caption) return entry;
    }
    return nullptr;
  }
  // Chosen as the menu chooses: one gesture.
  void Choose(const std::string& path) {
    const TPtr<TMenuEntry> entry = Entry(path);
    // A failed assertion leaves only this helper; the calling test goes on to its own checks.
    ASSERT_TRUE(entry) << path;
    ASSERT_TRUE(entry->IsEnabled()) << path;
    Gesture([&] { entry->Invoke(); });
  }
  void Select(int firstColumn, int lastColumn, int firstLine, int lastLine) {
    SelectBlock(*View().Selection(), firstColumn, lastColumn, firstLine, lastLine);
  }
  std::vector<int> Notes(int column, int lines = 6) const { return NotesOf(column, lines); }
};

TEST_F(PhraseEditorMenuTest, TheLevelsReadInGroupsAndFollowTheSelectionAndClipboard) {
  using TCaptions = std::vector<std::string>;
  const TCaptions operations = {"Cut", "Copy", "Paste", "|Flip", "Randomize", "Shrink", "Expand",
                                "Humanize", "|Quantize", "Quantize (Preserve Lengths)",
                                "|Interpolate Linear", "Interpolate Logarithmic",
                                "Interpolate Exponential", "|Transpose Notes Up 1",
                                "Transpose Notes Down 1", "Transpose Notes Up 12",
                                "Transpose Notes Down 12"};
  // With no selection made and nothing copied by the test, the four clipboard entries and the
  // Selection sub-menu are disabled, while Column and Phrase stay open.
  EXPECT_EQ(Captions(View().ContextMenuEntries()),
            (TCaptions{"Cut-", "Copy-", "Paste-", "Paste Continuously-", "|Selection-", "Column",
                       "Phrase"}));
  Put(0, 0, 48, 255, "FF", "FF");
  Select(0, 0, 0, 1);
  Choose("Copy");
  const TMenuEntry::TEntries entries = View().ContextMenuEntries();
  EXPECT_EQ(Captions(entries), (TCaptions{"Cut", "Copy", "Paste", "Paste Continuously",
                                          "|Selection", "Column", "Phrase"}));
  // Indexes 4, 5 and 6 are Selection, Column and Phrase, after the four clipboard entries.
  EXPECT_EQ(Captions(entries[4]->Children()), operations);
  TCaptions column = {"Select"};
  column.insert(column.end(), operations.begin(), operations.end());
  for (const char* name : {"Volume", "Panning", "Delay", "Sample FX"}) {
    // Select and the 17 operations make 18 entries, so only Volume, the first switch added, gets
    // the group mark; at Panning the size is 19.
    column.push_back(std::string(column.size() == 18 ? "|" : "") + "Hide " + name + " Column");
  }
  EXPECT_EQ(Captions(entries[5]->Children()), column);
  TCaptions phrase = {"Select"};
  phrase.insert(phrase.end(), operations.begin(), operations.end());
  EXPECT_EQ(Captions(entries[6]->Children()), phrase);
}

TEST_F(PhraseEditorMenuTest, TheColumnSwitchesNameWhatTheyWouldDo) {
  Choose("Column/Hide Volume Column");
  EXPECT_FALSE(Phrase().VolumeColumnIsVisible());
  EXPECT_EQ(Utf8(Entry("Column/View Volume Column")->mCaption), "View Volume Column");
  EXPECT_TRUE(Entry("Column/Hide Panning Column"));
  Choose("Column/View Volume Column");
  EXPECT_TRUE(Phrase().VolumeColumnIsVisible());

  // Without a phrase shown (so without note columns): neutral and
  // disabled.
  Generator().SetSelectedPhraseIndex(-1);
  ASSERT_EQ(View().Phrase(), nullptr);
  for (const char* name : {"Volume", "Panning", "Delay", "Sample FX"}) {
    const TPtr<TMenuEntry> entry = Entry(std::string("Column/View/Hide ") + name + " Column");
    ASSERT_TRUE(entry) << name;
    EXPECT_FALSE(entry->IsEnabled()) << name;
  }
}

// Without a phrase shown every entry still offered does nothing.
TEST_F(PhraseEditorMenuTest, WithoutAPhraseTheEntriesChangeNothing) {
  // A note, a selection and a copied block come first, so that the entries would have something to
  // act on if the phrase were still shown.
  Put(0, 0, 48, 255, "FF", "FF");
  Select(0, 0, 0, 1);
  Choose("Copy");
  Settle();
  const std::string before = PhraseXml();
  Generator().SetSelectedPhraseIndex(-1);
  ASSERT_EQ(View().Phrase(), nullptr);
  int chosen = 0;
  for (const TPtr<TMenuEntry>& entry : View().ContextMenuEntries()) {
    TMenuEntry::TEntries leaves = entry->Children();
    if (!entry->HasChildren()) leaves.Append(entry);
    for (const TPtr<TMenuEntry>& leaf : leaves) {
      if (!leaf->IsEnabled()) continue;
      Gesture([&] { leaf->Invoke(); });
      ++chosen;
    }
  }
  // Guards against an empty pass: were all entries disabled, nothing would be invoked and the two
  // checks below would hold anyway.
  EXPECT_GT(chosen, 30);
  EXPECT_EQ(StepCount(), 0);
  EXPECT_EQ(PhraseXml(), before);
}

TEST_F(PhraseEditorMenuTest, ColumnTranspositionsOnlyInANoteColumn) {
  const char* const transpositions[] = {"Transpose Notes Up 1", "Transpose Notes Down 1",
                                        "Transpose Notes Up 12", "Transpose Notes Down 12"};
  for (const bool inEffects : {false, true}) {
    if (inEffects) {
      Phrase().SetCursorInEffectColumn(0, 0);
    } else {
      CursorOnNoteField(1, 0);
    }
    for (const char* caption : transpositions) {
      // Column takes its scope from the cursor, so an effect column offers no notes to transpose;
      // Phrase reaches the note columns wherever the cursor stands.
      EXPECT_EQ(Entry(std::string("Column/") + caption)->IsEnabled(), !inEffects) << caption;
      EXPECT_TRUE(Entry(std::string("Phrase/") + caption)->IsEnabled()) << caption;
    }
  }
}

// Each editing entry changes exactly its scope's lines as one named step,
// which undo takes back to the phrase before.
TEST_F(PhraseEditorMenuTest, EntriesEditTheirScopeInOneStep) {
  struct TCase {
    const char* mPath;
    const char* mStep;
    std::vector<int> mColumn0;
    std::vector<int> mColumn1;
  };
  // Notes start as 48, 50, 52 in column 0 and 60, 62 in column 1. Up 1 on the selection turns 50
  // and 52 into 51 and 53 and leaves 48; Down 12 on the column turns 60 and 62 into 48 and 50.
  const TCase cases[] = {
      // The selection covers lines 1 .. 2 of column 0.
      {"Selection/Transpose Notes Up 1", "Transpose Notes in Phrase", {48, 51, 53, 0, 0, 0},
       {60, 62, 0, 0, 0, 0}},
      {"Cut", "Cut in Phrase", {48, 0, 0, 0, 0, 0}, {60, 62, 0, 0, 0, 0}},
      {"Selection/Flip", "Flip in Phrase", {48, 52, 50, 0, 0, 0}, {60, 62, 0, 0, 0, 0}},
      // The cursor stands in column 1.
      {"Column/Transpose Notes Down 12", "Transpose Notes in Phrase", {48, 50, 52, 0, 0, 0},
       {48, 50, 0, 0, 0, 0}},
      {"Column/Cut", "Cut in Phrase", {48, 50, 52, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
      {"Phrase/Transpose Notes Up 12", "Transpose Notes in Phrase", {60, 62, 64, 0, 0, 0},
       {72, 74, 0, 0, 0, 0}},
      {"Phrase/Cut", "Cut in Phrase", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mPath);
    Put(0, 0, 48, 255, "FF", "FF");
    Put(1, 0, 50, 255, "FF", "FF");
    Put(2, 0, 52, 255, "FF", "FF");
    Put(0, 1, 60, 255, "FF", "FF");
    Put(1, 1, 62, 255, "FF", "FF");
    // The cursor and the selection stand in different columns, so an entry that took the wrong
    // scope would show up in the wrong list.
    CursorOnNoteField(1, 0);
    Select(0, 0, 1, 2);
    Settle();
    // Taken after the notes are in place, so the undo below must take back the chosen entry and
    // nothing earlier.
    const std::string before = PhraseXml();
    Choose(c.mPath);
    EXPECT_EQ(Notes(0), c.mColumn0);
    EXPECT_EQ(Notes(1), c.mColumn1);
    EXPECT_EQ(StepCount(), 1);
    EXPECT_EQ(LastStepName(), c.mStep);
    mpSong->Undo();
    EXPECT_EQ(PhraseXml(), before);
  }
}

// What was cut comes back where the cursor stands, and again below it
// with Paste Continuously; Select marks the cursor's column or all.
TEST_F(PhraseEditorMenuTest, PasteAndSelectFollowTheCursor) {
  Put(0, 0, 48, 255, "FF", "FF");
  Put(1, 0, 50, 255, "FF", "FF");
  Select(0, 0, 0, 1);
  Choose("Copy");
  EXPECT_EQ(StepCount(), 0);
  CursorOnNoteField(1, 0);
  View().SetCursorLine(2, 1);
  Choose("Paste");
  EXPECT_EQ(Notes(1, 8), (std::vector<int>{0, 0, 48, 50, 0, 0, 0, 0}));
  View().SetCursorLine(0, 1);
  Choose("Paste Continuously");
  EXPECT_EQ(Notes(1, 8), (std::vector<int>{48, 50, 48, 50, 48, 50, 48, 50}));
  EXPECT_EQ(LastStepName(), "Paste Continuously in Phrase");

  Choose("Column/Select");
  // Ranges include both ends, so 1 to 1 is the cursor's column alone.
  EXPECT_EQ(View().Selection()->mColumns, (TRange<int>{1, 1}));
  EXPECT_EQ(View().Selection()->mLines, (TRange<int>{0, Phrase().NumberOfLines() - 1}));
  Choose("Phrase/Select");
  // Effect columns are numbered on after the note columns: two note columns and one effect column
  // would give 0 to 2.
  EXPECT_EQ(View().Selection()->mColumns,
            (TRange<int>{0, Phrase().NumberOfVisibleNoteColumns() +
                                Phrase().NumberOfVisibleEffectColumns() - 1}));
}

}  // namespace velmora
