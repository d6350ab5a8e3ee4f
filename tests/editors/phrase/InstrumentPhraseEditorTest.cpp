#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "editors/phrase/InstrumentPhraseEditor.h"
#include "editors/phrase/PatternLineEditorTestSupport.h"
#include "foundation/application/Clipboard.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "support/TestText.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/VelmoraInstrument.h"

namespace velmora {

using LineEditTest::FullFieldMask;
using LineEditTest::LineEditFixture;
using LineEditTest::ShapeFixturePhrase;
using VelmoraTest::Utf8;

namespace {

// What NoteAt is expected to give for a line whose note was cut, cleared or not reached by a
// paste.
constexpr int kNoNote = kPatternLineNoteEmpty;

// A phrase that fails as a damaged clipboard buffer does while it copies
// or pastes: writes from an armed line on throw, and an armed read throws
// once.
class TFailingPhrase : public TInstrumentPhrase {
 public:
  void SetLine(int index, const TPatternLine& line, bool notify) override {
    if (mFailWritesFrom >= 0 && index >= mFailWritesFrom) {
      throw TReadableException(TString(u"The clipboard buffer is damaged."));
    }
    TInstrumentPhrase::SetLine(index, line, notify);
  }
  // The flag is dropped before the throw, so one armed read fails and the reads after it succeed.
  // Tests can therefore look at the phrase again without disarming anything. The method is const,
  // which is why the flag is mutable.
  const TPatternLine& Line(int index) const override {
    if (mFailNextRead) {
      mFailNextRead = false;
      throw TReadableException(TString(u"The clipboard buffer is damaged."));
    }
    return TInstrumentPhrase::Line(index);
  }

  // A negative value disarms the failure. Zero would not, since every line index from 0 up would
  // then throw.
  int mFailWritesFrom = -1;
  mutable bool mFailNextRead = false;
};

}  // namespace

class InstrumentPhraseEditorTest : public LineEditFixture {
 protected:
  using TScope = TInstrumentPhraseEditor::TScope;
  // The editor receives the song and no phrase, so a test redirects the commands by changing the
  // selected phrase index.
  InstrumentPhraseEditorTest() : mpCommands(new TInstrumentPhraseEditor(mpSong.Get())) {
    // The four clipboards of the instance.
    TClipboard::CreateInstance();
  }
  // The presenter holds a raw pointer to this object, so it has to go before the object does. It
  // is cleared with the same owner and function it was set with, also in tests that did not set
  // one. Destroying the clipboards keeps copied lines from reaching the next test.
  ~InstrumentPhraseEditorTest() override {
    ClearStatusViewMessagePresenter(this, &InstrumentPhraseEditorTest::Present);
    TClipboardGlobals::Destroy();
  }

  // Static because the presenter is registered as a plain function plus an owner pointer; the cast
  // relies on the owner being the object passed at registration.
  static void Present(void* owner, const TString& text, TMessageKind kind) {
    static_cast<InstrumentPhraseEditorTest*>(owner)->mMessages.emplace_back(kind, Utf8(text));
  }
  // Selects a failing phrase of the fixture's shape in place of the
  // fixture's phrase.
  TFailingPhrase& UseFailingPhrase() {
    // The local pointer ends with this method while the returned reference lives on, so callers
    // depend on the phrase list keeping the phrase at index 1. The song's selection and the
    // fixture's own phrase both move to it, otherwise the editor and the fixture's helpers would
    // work on different phrases.
    TPtr<TFailingPhrase> phrase(new TFailingPhrase());
    Phrases().InsertPhraseNode(phrase.Get(), 1);
    Phrases().SetSelectedPhraseIndex(1);
    ShapeFixturePhrase(*phrase);
    UsePhrase(phrase.Get());
    SetStatusViewMessagePresenter(this, &InstrumentPhraseEditorTest::Present);
    return *phrase;
  }

  // The cast requires instrument 0 to be a TVelmoraInstrument, the type that gives access to the
  // phrase generator.
  TInstrumentPhraseGenerator& Phrases() const {
    return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(0)).PhraseGenerator();
  }
  // Notes 10, 20, ... on lines 0-7 of note column 0 with volumes, and an
  // effect on each of both effect columns.
  void PutLines() {
    for (int line = 0; line < 8; ++line) {
      Put(line, 0, 10 * (line + 1), 0, "30", "40", 0x10);
      PutFx(line, 0, "0A", line);
      PutFx(line, 1, "0B", line);
    }
    Settle();
  }
  // Both ends are included, so Lines(5, 5) is a block of one line and Lines(0, 7) covers all that
  // PutLines writes.
  TPatternSelection Lines(int first, int last) const {
    TPatternSelection selection;
    selection.SelectAllColumns(Phrase(), {0, 0}, {first, last});
    return selection;
  }

  TPtr<TInstrumentPhraseEditor> mpCommands;
  // Stays empty unless UseFailingPhrase has registered the presenter.
  std::vector<std::pair<TMessageKind, std::string>> mMessages;
};

// Each command is one step under the first name given in it, and undo
// gives the phrase back.
TEST_F(InstrumentPhraseEditorTest, EachCommandIsOneStepNamedFirst) {
  const TPatternLineEditor::TMask mask = FullFieldMask();
  // The selection is handed over as a modifiable reference because commands may change it, as
  // Shrink does with its end. The scopes are mixed on purpose: step naming has to hold for blocks,
  // the whole phrase and a single column.
  const struct {
    const char* mName;
    std::function<void(TInstrumentPhraseEditor&, TPatternSelection&)> mRun;
  } cases[] = {
      {"Cut in Phrase", [&](auto& e, auto& s) { e.Cut(TScope::kBlockScope, s, mask); }},
      {"Clear in Phrase", [&](auto& e, auto& s) { e.Clear(TScope::kBlockScope, s, mask); }},
      {"Randomize in Phrase", [&](auto& e, auto& s) { e.Randomize(TScope::kBlockScope, s, mask); }},
      {"Flip in Phrase", [&](auto& e, auto& s) { e.Flip(TScope::kPhraseScope, s, mask); }},
      {"Shrink in Phrase", [&](auto& e, auto& s) { e.Shrink(TScope::kBlockScope, s, mask); }},
      {"Expand in Phrase", [&](auto& e, auto& s) { e.Expand(TScope::kPhraseScope, s, mask); }},
      {"Interpolate in Phrase",
       [&](auto& e, auto& s) { e.InterpolateLinear(TScope::kBlockScope, s, mask); }},
      {"Humanize in Phrase",
       [&](auto& e, auto& s) { e.HumanizeDefault(TScope::kBlockScope, s, mask); }},
      {"Quantize Notes in Phrase",
       [&](auto& e, auto& s) { e.QuantizeNotes(256, TScope::kBlockScope, s, false); }},
      {"Transpose Notes in Phrase",
       [&](auto& e, auto& s) { e.TransposeNotes(12, TScope::kColumnScope, s, false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    PutLines();
    Put(0, 0, 10, 0, "00", "40", 0x90);
    Settle();
    const std::string before = PhraseXml();
    TPatternSelection selection = Lines(0, 7);
    Gesture([&] { c.mRun(*mpCommands, selection); });
    EXPECT_EQ(StepCount(), 1);
    EXPECT_EQ(LastStepName(), c.mName);
    // Comparing the XML covers the whole phrase, so a change outside the selected lines that undo
    // missed would show too.
    mpSong->Undo();
    EXPECT_EQ(PhraseXml(), before);
  }
}

TEST_F(InstrumentPhraseEditorTest, WithoutAPhraseNothingIsNamed) {
  PutLines();
  // An index of -1 selects no phrase, though the phrase itself stays in the song. Its note can
  // still be read at the end to show that the commands did not fall back on it.
  Phrases().SetSelectedPhraseIndex(-1);
  Settle();
  TPatternSelection selection = Lines(0, 7);
  Gesture([&] {
    mpCommands->Clear(TScope::kBlockScope, selection, FullFieldMask());
    mpCommands->Cut(TScope::kPhraseScope, selection, FullFieldMask());
    mpCommands->Paste(TScope::kBlockScope, FullFieldMask(), false);
  });
  EXPECT_EQ(StepCount(), 0);
  EXPECT_EQ(NoteAt(0), 10);
}

TEST_F(InstrumentPhraseEditorTest, BlockScopeClampsTheSelectionInPlace) {
  PutLines();
  TPatternSelection selection = Lines(60, 63);
  // The columns come from a valid selection and just the line range is stretched. Copy then cuts
  // the end from 200 back to 63, the last line, in the caller's own object.
  selection.mLines = {60, 200};
  mpCommands->Copy(TScope::kBlockScope, selection, FullFieldMask());
  EXPECT_EQ(selection.mLines, (TRange<int>{60, 63}));
  // An invalid selection changes nothing.
  TPatternSelection none;
  const std::string before = PhraseXml();
  Gesture([&] { mpCommands->Clear(TScope::kBlockScope, none, FullFieldMask()); });
  EXPECT_EQ(PhraseXml(), before);
}

TEST_F(InstrumentPhraseEditorTest, ColumnScopeClearsTheCursorsColumnWhole) {
  PutLines();
  Phrase().SetCursorInEffectColumn(1, 0);
  TPatternSelection unused;
  Gesture([&] { mpCommands->Clear(TScope::kColumnScope, unused, FullFieldMask()); });
  for (int line = 0; line < 8; ++line) {
    EXPECT_TRUE(Phrase().Line(line).EffectColumn(1).IsEmpty()) << line;
    EXPECT_EQ(Phrase().Line(line).EffectColumn(0).mValue.mValue, line);
    EXPECT_EQ(NoteAt(line), 10 * (line + 1));
  }
  // A hidden field of a note column is cleared all the same.
  Phrase().SetVolumeColumnVisible(false);
  Phrase().SetCursorInNoteColumn(0, 0);
  Gesture([&] { mpCommands->Clear(TScope::kColumnScope, unused, FullFieldMask()); });
  EXPECT_TRUE(Phrase().Line(3).NoteColumn(0).IsEmpty());
}

TEST_F(InstrumentPhraseEditorTest, ABlockOfTheVolumeDigitsClearsOnlyVolume) {
  for (const bool volumeShown : {true, false}) {
    SCOPED_TRACE(volumeShown ? "volume shown" : "volume hidden");
    PutLines();
    // Volume as the last shown field, so that hiding it leaves no other
    // field under the selected digits.
    Phrase().SetPanningColumnVisible(false);
    Phrase().SetDelayColumnVisible(false);
    Phrase().SetSampleEffectsColumnVisible(false);
    Phrase().SetVolumeColumnVisible(true);
    TPatternSelection selection;
    // The position has to be taken while the volume is shown, because the selection stores digit
    // positions and hiding a field changes what lies under them. The column is hidden only after
    // the selection is built.
    const int volume = Phrase().NoteColumnFieldPosition(TPatternLineContainer::kVolumeField);
    selection.SelectField(Phrase(), 0, 0, volume, {0, 7});
    Phrase().SetVolumeColumnVisible(volumeShown);
    Settle();
    Gesture([&] { mpCommands->Clear(TScope::kBlockScope, selection, FullFieldMask()); });
    EXPECT_EQ(VolumeAt(2), volumeShown ? ".." : "30");
    EXPECT_EQ(PanningAt(2), "40");
    EXPECT_EQ(NoteAt(2), 30);
    EXPECT_EQ(DelayAt(2), 0x10);
  }
}

TEST_F(InstrumentPhraseEditorTest, ClipboardsRoundTripAndKeepApart) {
  PutLines();
  const TPatternLineEditor::TMask mask = FullFieldMask();
  // Clipboard i receives line i, so the four hold notes 10, 20, 30 and 40 and a mix-up between
  // them is visible in the pasted note.
  for (int index = 0; index < 4; ++index) {
    TClipboard::SelectClipboard(index);
    TPatternSelection selection = Lines(index, index);
    mpCommands->Copy(TScope::kBlockScope, selection, mask);
  }
  // Cut then paste elsewhere from each index.
  TClipboard::SelectClipboard(2);
  TPatternSelection block = Lines(5, 5);
  Gesture([&] { mpCommands->Cut(TScope::kBlockScope, block, mask); });
  EXPECT_EQ(NoteAt(5), kNoNote);
  EXPECT_EQ(LastStepName(), "Cut in Phrase");
  for (int index = 0; index < 4; ++index) {
    TClipboard::SelectClipboard(index);
    Phrase().SetCurrentLine(20 + index);
    Phrase().SetCursorInNoteColumn(0, 0);
    Gesture([&] { mpCommands->Paste(TScope::kBlockScope, mask, false); });
    EXPECT_EQ(NoteAt(20 + index), 10 * (index + 1) + (index == 2 ? 30 : 0)) << index;
  }
  EXPECT_EQ(LastStepName(), "Paste in Phrase");
}

TEST_F(InstrumentPhraseEditorTest, PasteContinuouslyPastesWholeCopies) {
  PutLines();
  TPatternSelection block = Lines(0, 3);
  mpCommands->Copy(TScope::kBlockScope, block, FullFieldMask());
  // Emptying the source lines leaves note 10 as the mark of a pasted copy's first line, so
  // counting it counts copies.
  for (int line = 0; line < 8; ++line) Phrase().SetLine(line, TPatternLine(), false);
  Phrase().SetCurrentLine(10);
  Phrase().SetCursorInNoteColumn(0, 0);
  Settle();
  Gesture([&] { mpCommands->PasteContinuously(FullFieldMask(), false); });
  EXPECT_EQ(LastStepName(), "Paste Continuously in Phrase");
  std::vector<int> starts;
  for (int line = 0; line < 64; ++line) {
    if (NoteAt(line) == 10) starts.push_back(line);
  }
  ASSERT_EQ(starts.size(), 13u);
  EXPECT_EQ(starts.front(), 10);
  EXPECT_EQ(starts.back(), 58);
  EXPECT_EQ(NoteAt(61), 40);
  EXPECT_EQ(NoteAt(62), kNoNote);
}

// A buffer failing in the middle of a paste: a warning with its text, the
// lines pasted before it stay as one step that undo takes back whole. (The
// block buffer skips a column that fails and goes on.)
TEST_F(InstrumentPhraseEditorTest, AFailingPasteWarnsAndKeepsWhatWasPasted) {
  const struct {
    const char* mName;
    TScope mScope;
    int mFailFrom;
  } cases[] = {
      {"column", TScope::kColumnScope, 2},
      {"phrase", TScope::kPhraseScope, 5},
  };
  TFailingPhrase& phrase = UseFailingPhrase();
  const std::vector<std::pair<TMessageKind, std::string>> kWarning = {
      {kWarningMessage, "The clipboard buffer is damaged."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    PutLines();
    phrase.SetCursorInNoteColumn(0, 0);
    TPatternSelection none;
    ASSERT_TRUE(mpCommands->Copy(c.mScope, none, FullFieldMask()));
    // The lines are emptied after the copy and before arming, so whatever notes appear later came
    // from the clipboard and these writes do not throw.
    for (int line = 0; line < 8; ++line) phrase.SetLine(line, TPatternLine(), false);
    Settle();
    const std::string before = PhraseXml();
    mMessages.clear();
    phrase.mFailWritesFrom = c.mFailFrom;
    Gesture([&] { mpCommands->Paste(c.mScope, FullFieldMask(), false); });
    // Arming is limited to the paste. Later writes from the threshold line on would throw as well.
    phrase.mFailWritesFrom = -1;
    EXPECT_EQ(mMessages, kWarning);
    for (int line = 0; line < 8; ++line) {
      EXPECT_EQ(NoteAt(line), line < c.mFailFrom ? 10 * (line + 1) : kNoNote) << line;
    }
    EXPECT_EQ(StepCount(), 1);
    EXPECT_EQ(LastStepName(), "Paste in Phrase");
    mpSong->Undo();
    EXPECT_EQ(PhraseXml(), before);
  }
}

// A buffer failing while it copies: a warning, and a cut clears nothing,
// since the lines it would clear did not reach the clipboard.
TEST_F(InstrumentPhraseEditorTest, AFailingCopyWarnsAndACutKeepsTheLines) {
  TFailingPhrase& phrase = UseFailingPhrase();
  PutLines();
  const std::string before = PhraseXml();
  TPatternSelection block = Lines(0, 3);
  phrase.mFailNextRead = true;
  EXPECT_FALSE(mpCommands->Copy(TScope::kBlockScope, block, FullFieldMask()));
  // The failed copy used up the flag, so the cut needs it armed again.
  phrase.mFailNextRead = true;
  Gesture([&] { mpCommands->Cut(TScope::kBlockScope, block, FullFieldMask()); });
  // One warning from the copy and one from the cut; the constructor repeats the given pair twice.
  const std::vector<std::pair<TMessageKind, std::string>> kWarnings(
      2, {kWarningMessage, "The clipboard buffer is damaged."});
  EXPECT_EQ(mMessages, kWarnings);
  EXPECT_EQ(PhraseXml(), before);
  EXPECT_EQ(StepCount(), 0);
}

TEST_F(InstrumentPhraseEditorTest, ShrinkAndExpandMoveTheSelectionsEnd) {
  PutLines();
  TPatternSelection selection = Lines(0, 7);
  Gesture([&] { mpCommands->Shrink(TScope::kBlockScope, selection, FullFieldMask()); });
  // Eight lines halve to four, so the end moves from 7 to 3. Expanding a fresh 0-7 block doubles
  // it to sixteen lines, ending at 15.
  EXPECT_EQ(selection.mLines, (TRange<int>{0, 3}));
  selection = Lines(0, 7);
  Gesture([&] { mpCommands->Expand(TScope::kBlockScope, selection, FullFieldMask()); });
  EXPECT_EQ(selection.mLines, (TRange<int>{0, 15}));
}

TEST_F(InstrumentPhraseEditorTest, PhraseSelectionFollowsItsTable) {
  // Together with the fixture's phrase at index 0 this makes three phrases, indices 0-2.
  Phrases().InsertPhrase(1);
  Phrases().InsertPhrase(2);
  // Stepping stops at both ends and does not wrap. From no selection, previous lands on the last
  // phrase and next on the first.
  const struct {
    const char* mName;
    int mSelected;
    void (TInstrumentPhraseEditor::*mCommand)();
    int mExpected;
  } cases[] = {
      {"previous of none", -1, &TInstrumentPhraseEditor::SelectPreviousPhrase, 2},
      {"previous of the first", 0, &TInstrumentPhraseEditor::SelectPreviousPhrase, 0},
      {"previous", 2, &TInstrumentPhraseEditor::SelectPreviousPhrase, 1},
      {"next of none", -1, &TInstrumentPhraseEditor::SelectNextPhrase, 0},
      {"next of the last", 2, &TInstrumentPhraseEditor::SelectNextPhrase, 2},
      {"next", 0, &TInstrumentPhraseEditor::SelectNextPhrase, 1},
      {"first", 2, &TInstrumentPhraseEditor::SelectFirstPhrase, 0},
      {"last", 0, &TInstrumentPhraseEditor::SelectLastPhrase, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    Phrases().SetSelectedPhraseIndex(c.mSelected);
    ((*mpCommands).*c.mCommand)();
    EXPECT_EQ(Phrases().SelectedPhraseIndex(), c.mExpected);
  }
}

}  // namespace velmora
