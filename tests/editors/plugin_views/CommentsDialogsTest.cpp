/*
 * Drives the instrument and song comment dialogs with simulated clicks and key strokes, then
 * checks what reached the song, how many undo steps it took and which windows are open. A typical
 * test fills the model, opens a dialog, draws it, clicks into a field, types, and reads the result
 * back from the song rather than from the field. The song, its window and the rig come from the
 * fixture's base and are shared by the helpers. Each test that clicks draws the dialog beforehand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/plugin_views/CommentsDialogs.h"
#include "editors/plugin_views/PlexaViewsTestSupport.h"
#include "files/CommentDialogHooks.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/views/TextField.h"
#include "gui/views/TextView.h"
#include "gui/widgets/MultilineTextField.h"
#include "gui/widgets/SwitchButton.h"
#include "model/song/GlobalSongData.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;
using TTexts = std::vector<std::string>;

// Walks depth first, a view before its children, so the texts come out in child order and can be
// compared as an exact list. A hidden view ends the walk for its whole subtree. Results are
// appended, so the caller passes an empty list.
void CollectDialogTexts(TView& view, TTexts& texts) {
  if (!view.IsVisible()) return;
  if (auto* text = dynamic_cast<TTextView*>(&view)) texts.push_back(Utf8(text->FullText()));
  for (const TPtr<TView>& child : view.Children()) CollectDialogTexts(*child, texts);
}

TTexts DialogLines(const TStringList& list) {
  TTexts lines;
  for (const TString& line : list) lines.push_back(Utf8(line));
  return lines;
}

// Takes a non-const reference and reads each paragraph's value by index. Like the overload above
// it returns copies, so a result taken before an action can be compared with one taken after it.
TTexts DialogLines(TParagraphStrings& list) {
  TTexts lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(Utf8(list[i].Value()));
  return lines;
}

// The song's views window is the dialogs' parent; the dialogs' windows get
// their input from the rig as the platform sends it.
class CommentsDialogsTest : public PlexaViewsTest {
 protected:
  CommentsDialogsTest() { mRig.mpPlatform->mpMainWindow = mpWindow.Get(); }
  // Tests may leave dialogs open. This body runs before the base class is torn down, so the parent
  // window still exists while its dialogs close, and the platform's pointer to it is cleared only
  // after that.
  ~CommentsDialogsTest() override {
    mpWindow->CloseChildWindowsOfKind(kModelessDialogKind);
    mRig.mpPlatform->mpMainWindow = nullptr;
  }

  // Sends one stroke for each char16_t up to the terminating zero, without modifiers even for
  // capitals. The strokes go to the window, not to a field, so click into the target field first.
  static void TypeText(TWindow* window, const char16_t* text) {
    for (const char16_t* c = text; *c; ++c)
      Stroke(window, TKeyboardKey::ForCharacter(*c, kKeyModifierNone));
  }
  // Opens through Show, so an already open dialog is reused. The returned reference is good only
  // until the dialog closes; after that, ask Instance() instead.
  TInstrumentCommentsDialog& OpenInstrumentDialog() {
    TInstrumentCommentsDialog::Show(mpSong.Get());
    TInstrumentCommentsDialog* dialog = TInstrumentCommentsDialog::Instance();
    EXPECT_NE(dialog, nullptr);
    mRig.Draw(dialog);
    return *dialog;
  }
  // The ASSERT leaves only this helper, so the calling test runs on after a failure here. An empty
  // result from the writer counts as a failed screenshot.
  void Shoot(TWindow& dialog, const std::string& name) {
    TMemorySurface* surface = mRig.Draw(&dialog);
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "plexa-views-screenshots", name).empty());
  }
};

TEST_F(CommentsDialogsTest, InstrumentInfoShowsTheInstrumentOnce) {
  Properties().Comments().Append(TString(u"Warm pad"));
  Properties().Comments().Append(TString(u"Slow attack"));
  TInstrumentCommentsDialog& dialog = OpenInstrumentDialog();
  EXPECT_EQ(Utf8(dialog.SubTitle()), "Instrument Info");
  ASSERT_NE(dialog.View(), nullptr);
  TTexts texts;
  CollectDialogTexts(*dialog.View(), texts);
  // The whole list must match, so a subtitle repeated inside the view or a doubled label fails
  // here.
  EXPECT_EQ(texts, (TTexts{"Name", "Comments", "Show comments after loading"}));
  EXPECT_EQ(dialog.View()->CommentsField().ParagraphCount(), 2);
  EXPECT_GE(dialog.View()->NameField().Width(), 200);
  EXPECT_EQ(dialog.View()->NameField().Height(), 18);
  EXPECT_EQ(dialog.View()->CommentsField().Height(), 280);
  EXPECT_FALSE(dialog.View()->CommentsField().IsReadOnly());
  EXPECT_EQ(dialog.ContentView()->Size(), dialog.View()->Size());
  Shoot(dialog, "instrument-info");

  // A second request brings the open one forward instead of a new one.
  TInstrumentCommentsDialog::Show(mpSong.Get());
  EXPECT_EQ(TInstrumentCommentsDialog::Instance(), &dialog);
  EXPECT_EQ(mpWindow->ChildWindows().Count(), 1);
}

// A typed name becomes the instrument's name and tells the preset views;
// Escape closes the dialog and changes nothing.
TEST_F(CommentsDialogsTest, TypedNameRenamesTheInstrument) {
  int presetBangs = 0;
  struct TCounter : TObserver {
    explicit TCounter(int* count) : TObserver(kThreadRoleGui), mpCount(count) {}
    int* mpCount;
    void Changed(TObservable*, TNotificationKind kind) {
      // Other notification kinds are ignored, so one rename adds one to the count.
      if (kind == kNotifyAfterChange) ++*mpCount;
    }
  };
  const TPtr<TCounter> counter(new TCounter(&presetBangs));
  // Registered before the dialog opens, so a bang sent by merely opening it would also break the
  // expected count of 1.
  Instrument().PresetChangedBang().AddObserver(counter.Get(), &TCounter::Changed);
  TInstrumentCommentsDialog& dialog = OpenInstrumentDialog();
  TTextField& name = dialog.View()->NameField();
  ClickIn(&dialog, name);
  ASSERT_TRUE(name.IsEditing());
  // Control+A selects the old name, so the typing replaces it instead of adding to it.
  Stroke(&dialog, TKeyboardKey::ForCharacter(u'a', kKeyModifierControl));
  TypeText(&dialog, u"Bass");
  Stroke(&dialog, TKeyboardKey(kKeyCodeReturn, kKeyModifierNone));
  EXPECT_EQ(Utf8(Instrument().Name().Value()), "Bass");
  EXPECT_EQ(presetBangs, 1);
  // The counter is released at the end of this test while the instrument lives on in the fixture,
  // so it has to be detached first.
  Instrument().PresetChangedBang().RemoveObserver(counter.Get(), &TCounter::Changed);

  // The baseline is taken after the rename, so only steps added by Escape could make a difference.
  const int steps = Steps();
  const TTexts comments = DialogLines(Properties().CommentLines());
  Stroke(&dialog, TKeyboardKey(kKeyCodeEscape, kKeyModifierNone));
  EXPECT_EQ(TInstrumentCommentsDialog::Instance(), nullptr);
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(DialogLines(Properties().CommentLines()), comments);
}

// An emptied name is taken as typed, as one step the undo takes back; the
// dialog stays.
TEST_F(CommentsDialogsTest, AnEmptiedNameIsOneUndoableStep) {
  Instrument().Name().SetValue(TString(u"Lead"));
  TInstrumentCommentsDialog& dialog = OpenInstrumentDialog();
  // Clears the step left by setting the name above, so the count of 1 below belongs to the edit
  // alone.
  mpSong->ClearUndoHistory();
  TTextField& name = dialog.View()->NameField();
  ClickIn(&dialog, name);
  ASSERT_TRUE(name.IsEditing());
  Stroke(&dialog, TKeyboardKey::ForCharacter(u'a', kKeyModifierControl));
  Stroke(&dialog, TKeyboardKey(kKeyCodeBack, kKeyModifierNone));
  Stroke(&dialog, TKeyboardKey(kKeyCodeReturn, kKeyModifierNone));
  EXPECT_TRUE(Instrument().Name().Value().IsEmpty());
  EXPECT_EQ(Steps(), 1);
  // An ASSERT, because the next line uses the reference, which would dangle if Return had closed
  // the dialog.
  ASSERT_EQ(TInstrumentCommentsDialog::Instance(), &dialog);
  mRig.Draw(&dialog);
  mpSong->Undo();
  EXPECT_EQ(Utf8(Instrument().Name().Value()), "Lead");
}

// Typed comments are the instrument's member: undoing the typing takes
// them away again.
TEST_F(CommentsDialogsTest, TypedCommentsAreTheInstrumentsAndUndoable) {
  TInstrumentCommentsDialog& dialog = OpenInstrumentDialog();
  mpSong->ClearUndoHistory();
  ClickIn(&dialog, dialog.View()->CommentsField());
  TypeText(&dialog, u"Hi");
  // No Return is sent: the text must reach the instrument as it is typed.
  EXPECT_EQ(DialogLines(Properties().CommentLines()), (TTexts{"Hi"}));
  // How keys are grouped into steps is left open. If "Hi" made two steps, the loop undoes twice.
  // The count is saved first because undoing may change it.
  const int steps = Steps();
  EXPECT_GE(steps, 1);
  for (int i = 0; i < steps; ++i) mpSong->Undo();
  EXPECT_TRUE(Properties().CommentLines().IsEmpty());
}

// The switch writes the instrument's show-after-loading member.
TEST_F(CommentsDialogsTest, SwitchesWriteShowAfterLoading) {
  TInstrumentCommentsDialog& instrumentDialog = OpenInstrumentDialog();
  // A reference cast throws on a wrong type, so the test fails here instead of going on with a
  // null pointer.
  auto& instrumentSwitch =
      dynamic_cast<TSwitchButtonViewPair<bool>&>(instrumentDialog.View()->ShowAfterLoadingSwitch());
  ClickIn(&instrumentDialog, instrumentSwitch.Switch());
  EXPECT_TRUE(Properties().ShowCommentsAfterLoading().Value());

  TSongCommentsDialog* songDialog = new TSongCommentsDialog(mpSong.Get());
  mRig.Draw(songDialog);
  auto& songSwitch =
      dynamic_cast<TSwitchButtonViewPair<bool>&>(songDialog->View()->ShowAfterLoadingSwitch());
  ClickIn(songDialog, songSwitch.Switch());
  EXPECT_TRUE(mpSong->GlobalSongData()->ShowSongCommentsAfterLoading().Value());
}

// Another selected instrument replaces the content at the dialog's size.
TEST_F(CommentsDialogsTest, FollowsTheSelectedInstrumentAtItsSize) {
  mpSong->InsertInstrument(1, false);
  auto& second = static_cast<TVelmoraInstrument&>(*mpSong->Instrument(1));
  second.GlobalProperties().Comments().Append(TString(u"Second"));
  TInstrumentCommentsDialog& dialog = OpenInstrumentDialog();
  TInstrumentCommentsDialogView* first = dialog.View();
  EXPECT_EQ(first->Instrument(), mpSong->Instrument(0));
  // The enlarged size differs from the one the view opened with, so a replacement that just took
  // its default size would not pass.
  const TSurfaceSize size{first->Width() + 40, first->Height() + 30};
  first->SetSize(size.mWidth, size.mHeight);

  mpSong->SetSelectedInstrumentIndex(1);
  ASSERT_NE(dialog.View(), nullptr);
  // From here on the old view is only compared by address, never dereferenced.
  EXPECT_NE(dialog.View(), first);
  EXPECT_EQ(dialog.View()->Instrument(), &second);
  EXPECT_EQ(dialog.View()->Size(), size);
  EXPECT_EQ(dialog.View()->CommentsField().ParagraphCount(), 1);
  // One child means the old view was taken out, not covered by the new one.
  EXPECT_EQ(dialog.ContentView()->Children().Count(), 1);
}

// A second dialog of a class made and destroyed leaves the first current.
TEST_F(CommentsDialogsTest, ASecondDialogGoneLeavesTheFirstCurrent) {
  TInstrumentCommentsDialog* first = new TInstrumentCommentsDialog(mpSong.Get());
  // Calling the constructor directly makes a second dialog, where Show would have brought the
  // first forward. The newest becomes current.
  TInstrumentCommentsDialog* second = new TInstrumentCommentsDialog(mpSong.Get());
  EXPECT_EQ(TInstrumentCommentsDialog::InstanceOrNull(), second);
  second->Destroy();
  EXPECT_EQ(TInstrumentCommentsDialog::InstanceOrNull(), first);
  first->Destroy();
  EXPECT_FALSE(TInstrumentCommentsDialog::HasInstance());

  TSongCommentsDialog* song = new TSongCommentsDialog(mpSong.Get());
  TSongCommentsDialog* other = new TSongCommentsDialog(mpSong.Get());
  other->Destroy();
  EXPECT_EQ(TSongCommentsDialog::InstanceOrNull(), song);
  song->Destroy();
  EXPECT_FALSE(TSongCommentsDialog::HasInstance());
}

// Checks the labels, then edits name and artist through the same steps, each ending in the
// matching song member.
TEST_F(CommentsDialogsTest, SongCommentsEditTheSongsTexts) {
  mpSong->GlobalSongData()->SongComments().Append(TString(u"Intro"));
  TSongCommentsDialog* dialog = new TSongCommentsDialog(mpSong.Get());
  mRig.Draw(dialog);
  EXPECT_EQ(Utf8(dialog->SubTitle()), "Song Comments");
  TTexts texts;
  CollectDialogTexts(*dialog->View(), texts);
  EXPECT_EQ(texts, (TTexts{"by", "Show comments after loading"}));
  EXPECT_EQ(dialog->View()->CommentsField().Height(), 200);
  EXPECT_EQ(DialogLines(mpSong->GlobalSongData()->SongComments()), (TTexts{"Intro"}));
  Shoot(*dialog, "song-comments");

  // Pairs a field with the member it must write. Both are references, so the value read after
  // Return is the song's live one.
  struct TCase {
    TTextField& mField;
    TObservableBaseType<TString>& mMember;
    const char16_t* mText;
  };
  TCase cases[] = {
      {dialog->View()->NameField(), mpSong->GlobalSongData()->SongName(), u"Dawn"},
      {dialog->View()->ArtistField(), mpSong->GlobalSongData()->Artist(), u"Mira"},
  };
  for (TCase& c : cases) {
    ClickIn(dialog, c.mField);
    ASSERT_TRUE(c.mField.IsEditing());
    Stroke(dialog, TKeyboardKey::ForCharacter(u'a', kKeyModifierControl));
    TypeText(dialog, c.mText);
    Stroke(dialog, TKeyboardKey(kKeyCodeReturn, kKeyModifierNone));
    EXPECT_EQ(c.mMember.Value(), TString(c.mText));
  }
}

// The hooks the file handler calls: each opens its dialog once, and the
// close hook takes both away.
TEST_F(CommentsDialogsTest, FileHandlerHooksOpenAndCloseTheDialogs) {
  // The destructor uninstalls the hooks however the test body ends, so they don't stay installed
  // for later tests.
  struct TInstalled {
    TInstalled() { InstallCommentDialogs(true); }
    ~TInstalled() { InstallCommentDialogs(false); }
  } installed;
  EXPECT_NE(InstalledCommentDialogHooks(), TCommentDialogHooks());
  // The second round meets dialogs that are already open, so the window count must be 2, not 4.
  for (int i = 0; i < 2; ++i) {
    ShowInstrumentCommentsAfterLoad(mpSong.Get());
    ShowSongCommentsAfterLoad(mpSong.Get());
  }
  EXPECT_TRUE(TInstrumentCommentsDialog::HasInstance());
  EXPECT_TRUE(TSongCommentsDialog::HasInstance());
  EXPECT_EQ(mpWindow->ChildWindows().Count(), 2);
  CloseCommentDialogs();
  EXPECT_FALSE(TInstrumentCommentsDialog::HasInstance());
  EXPECT_FALSE(TSongCommentsDialog::HasInstance());
  EXPECT_EQ(mpWindow->ChildWindows().Count(), 0);
}

}  // namespace

}  // namespace velmora
