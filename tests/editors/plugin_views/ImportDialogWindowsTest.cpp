/*
 * Opens the import option dialogs as real windows, works them with keys, clicks and typed values,
 * and checks what is loaded and what is stored as default. The fixture makes its window the
 * platform's main window and installs the dialog windows as presenter; PresentImportDialog() then
 * opens a child window, which OpenWindow() finds. A dialog works on its own copy of the options,
 * and the stored preferences change only when it is loaded with "Use as default" on. Those
 * preferences are shared by the process, so the tests put back what they change.
 */
#include "editors/plugin_views/ImportDialogWindows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlexaViewsTestSupport.h"
#include "editors/plugin_views/ImportOptionsViews.h"
#include "files/MidiDevicePopup.h"
#include "files/MidiFileBytes.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/views/Button.h"
#include "gui/views/TextField.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;
using ViewsTest::ViewsOf;

// The song's views window parents the dialogs; the file handler's presenter
// is these windows while a test runs.
class ImportDialogWindowsTest : public PlexaViewsTest {
 protected:
  // The main window is set before the presenter is installed, as it is what the dialogs take for
  // their parent; one test clears it again to see them cancelled.
  ImportDialogWindowsTest() {
    mRig.mpPlatform->mpMainWindow = mpWindow.Get();
    mpWindow->Show(false, false);
    InstallImportDialogWindows(true);
  }
  ~ImportDialogWindowsTest() override {
    // Takes the presenter away first, then closes dialogs a failed test may have left open, and
    // only then withdraws the main window they belong to.
    InstallImportDialogWindows(false);
    mpWindow->CloseChildWindowsOfKind(kModelessDialogKind);
    mRig.mpPlatform->mpMainWindow = nullptr;
  }
  TImportDialogWindow* OpenWindow() const {
    for (const TPtr<TWindow>& child : mpWindow->ChildWindows()) {
      // The handle is checked too, so a closed window that is still among the children doesn't
      // count as open.
      if (auto* window = dynamic_cast<TImportDialogWindow*>(child.Get()); window && child->HasHandle()) {
        return window;
      }
    }
    return nullptr;
  }
  // The numbers follow the order of the titles in the key test. The files named here don't exist,
  // which is enough where only the window and its closing are checked. The MIDI dialog stands for
  // 3 and any other number.
  TPtr<TImportDialog> NewDialog(int kind) const {
    const TDirectory folder(Text(mFolder));
    switch (kind) {
      case 0: return TPtr<TImportDialog>(new TWavImportDialog(folder, Text("missing.wav")));
      case 1: return TPtr<TImportDialog>(new TRawImportDialog(folder, Text("missing.raw")));
      case 2: return TPtr<TImportDialog>(new TDeviceChainImportDialog(folder, Text("missing.xvmt"), true));
      default: return TPtr<TImportDialog>(new TMidiImportDialog(folder, Text("missing.mid")));
    }
  }
  // Gives the stored object itself and not a copy, so writing through it changes the defaults that
  // the next dialog starts from.
  TMidiImportPrefs& StoredMidiOptions() const {
    return *TVelmoraSongViewsPrefs::Instance()->mpMidiImportPrefs;
  }
  // Types the text into the box as a user does, ending with Return.
  static void TypeInto(TValueBox<int>& box, const char* text) {
    box.Dragger().BeginTyping();
    // A failed assertion here leaves only this helper; the test goes on and fails at its own
    // comparison.
    ASSERT_TRUE(box.Dragger().IsEditingText());
    box.Dragger().TextField()->SetText(Text(text));
    box.Dragger().TextField()->EndEditing();
  }

  // The stored MIDI options are put back after each test.
  const TPtr<TMidiImportPrefs> mpStoredMidiOptions = [this] {
    TPtr<TMidiImportPrefs> copy(new TMidiImportPrefs());
    copy->Assign(StoredMidiOptions());
    return copy;
  }();
  // Restores the options from its destructor, which also runs when an assertion ends the test
  // early. It has to be declared after the copy: members are destroyed in reverse order, so the
  // copy is still there when it is read.
  struct TRestoreMidiOptions {
    ImportDialogWindowsTest& mTest;
    ~TRestoreMidiOptions() { mTest.StoredMidiOptions().Assign(*mTest.mpStoredMidiOptions); }
  } mRestoreMidiOptions{*this};
  // The MIDI tests count on these two names in this order; the device menu's indexes follow from
  // them.
  VelmoraTest::TScopedMidiOutputs mMidiOutputs{{"Synth A", "Synth B"}};
};

// Each dialog with a panel gets its window: its title, the panel, "Use as
// default" and the two 80 x 22 buttons; l, c, Return and Escape close it,
// loading or cancelling.
TEST_F(ImportDialogWindowsTest, EachDialogShowsItsPanelAndClosesByItsKeys) {
  const char* const titles[] = {"Audio file Import Options", "Raw Audio file Import Options",
                                "Device Chain Import Options", "MIDI file Import Options"};
  struct TKey {
    TKeyboardKey mKey;
    const char* mName;
  };
  const TKey keys[] = {{TKeyboardKey::ForCharacter(u'l', kKeyModifierNone), "l"},
                       {TKeyboardKey::ForCharacter(u'c', kKeyModifierNone), "c"},
                       {TKeyboardKey(kKeyCodeReturn, kKeyModifierNone), "Return"},
                       {TKeyboardKey(kKeyCodeEscape, kKeyModifierNone), "Escape"}};
  for (int kind = 0; kind < 4; ++kind) {
    for (const TKey& key : keys) {
      SCOPED_TRACE(std::string(titles[kind]) + " " + key.mName);
      // A closed dialog is finished, so each key gets a new one: four kinds with four keys make
      // sixteen windows.
      const TPtr<TImportDialog> dialog = NewDialog(kind);
      PresentImportDialog(dialog);
      TImportDialogWindow* window = OpenWindow();
      ASSERT_NE(window, nullptr);
      EXPECT_EQ(Utf8(dialog->Caption()), titles[kind]);
      EXPECT_EQ(Utf8(window->SubTitle()), titles[kind]);
      EXPECT_EQ(window->LoadButton().Size(), (TSurfaceSize{80, 22}));
      EXPECT_EQ(window->CancelButton().Size(), (TSurfaceSize{80, 22}));
      EXPECT_EQ(Utf8(window->LoadButton().Caption()), "Load");
      EXPECT_EQ(Utf8(window->CancelButton().Caption()), "Cancel");
      EXPECT_TRUE(window->UseAsDefaultSwitch().IsVisible());
      // One picture for each kind is enough, taken in the round of the first key while the window
      // is still open.
      if (key.mName[0] == 'l') {
        const TMemorySurface* surface = mRig.Draw(window);
        ASSERT_NE(surface, nullptr);
        EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "plexa-views-screenshots",
                                               "import-dialog-" + std::to_string(kind))
                         .empty());
      }
      Stroke(window, key.mKey);
      EXPECT_TRUE(dialog->IsClosed());
      EXPECT_EQ(OpenWindow(), nullptr);
    }
  }
}

// "Use as default" off keeps the stored defaults; on, Load stores the
// dialog's options. Cancel stores nothing.
TEST_F(ImportDialogWindowsTest, LoadStoresTheOptionsOnlyAsDefaultsWhenAsked) {
  TVelmoraSongViewsPrefs& prefs = *TVelmoraSongViewsPrefs::Instance();
  // Read instead of assumed, so the test works whichever way the option is stored at the start.
  const bool stored = prefs.mpWavImportPrefs->mImportLoops.Value();
  // 0 loads without storing, 1 loads and stores, 2 cancels.
  for (const int variant : {0, 1, 2}) {
    SCOPED_TRACE(variant);
    const TPtr<TWavImportDialog> dialog(new TWavImportDialog(TDirectory(Text(mFolder)), Text("missing.wav")));
    PresentImportDialog(TPtr<TImportDialog>(dialog.Get()));
    TImportDialogWindow* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    // Set to the opposite of the stored value, so that storing it shows. If true is stored,
    // variant 1 must leave false behind and the other two true.
    dialog->Options().mImportLoops = !stored;
    dialog->mUseAsDefault = variant == 1;
    mRig.Draw(window);
    // The casts give both branches the common type TView&, which the conditional operator needs.
    ClickIn(window, variant == 2 ? static_cast<TView&>(window->CancelButton())
                                 : static_cast<TView&>(window->LoadButton()));
    EXPECT_TRUE(dialog->IsClosed());
    EXPECT_EQ(prefs.mpWavImportPrefs->mImportLoops.Value(), variant == 1 ? !stored : stored);
    // Puts the option back for the next variant, which compares with the same stored value, and
    // for the tests that follow.
    prefs.mpWavImportPrefs->mImportLoops = stored;
  }
}

// Without a window to parent it the dialog is cancelled.
TEST_F(ImportDialogWindowsTest, ADialogWithoutParentIsCancelled) {
  // Only the platform's main window is withdrawn; the test's own window stays, so OpenWindow() can
  // still search it for a dialog opened by mistake.
  mRig.mpPlatform->mpMainWindow = nullptr;
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    const TPtr<TImportDialog> dialog = NewDialog(kind);
    PresentImportDialog(dialog);
    EXPECT_TRUE(dialog->IsClosed());
    EXPECT_EQ(OpenWindow(), nullptr);
  }
}

// The MIDI panel shows the stored options in its rows with their tooltips;
// the line boxes keep typed values in their ranges.
TEST_F(ImportDialogWindowsTest, TheMidiPanelShowsTheStoredOptionsWithinTheirRanges) {
  TMidiImportPrefs& stored = StoredMidiOptions();
  // Set before the dialog is made, since it copies the stored options for itself. The two switches
  // get different values, so a mix-up between them would be noticed.
  stored.mCreateInstruments = false;
  stored.mCreateMidiCCDevices = true;
  stored.mLinesPerBeat = 8;
  stored.mLinesPerPattern = 128;
  stored.mMidiDeviceName = Text("Synth B");
  const TPtr<TMidiImportDialog> dialog(new TMidiImportDialog(TDirectory(Text(mFolder)), Text("song.mid")));
  PresentImportDialog(TPtr<TImportDialog>(dialog.Get()));
  TImportDialogWindow* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  TView& content = *window->ContentView();

  std::vector<std::string> texts;
  // The whole list is compared, so a text that is missing, added or out of order fails, and not
  // only a wrong one.
  for (TTextView* text : ViewsOf<TTextView>(content)) texts.push_back(Utf8(text->FullText()));
  EXPECT_EQ(texts, (std::vector<std::string>{"Create instruments", "Create *Instr. MIDI Control devices",
                                             "Lines per beat", "Lines per pattern", "MIDI device",
                                             "Use as default"}));
  const std::vector<TSwitchButtonViewPair<bool>*> switches = ViewsOf<TSwitchButtonViewPair<bool>>(content);
  // The two options of the panel and "Use as default", which comes last and belongs to the window.
  ASSERT_EQ(switches.size(), 3u);
  EXPECT_EQ(Utf8(switches[0]->ToolTipText()),
            "Creates Velmora instruments based on instruments used in the MIDI file. If disabled, "
            "only note and CC events are imported.");
  EXPECT_EQ(Utf8(switches[1]->ToolTipText()),
            "Creates Instrument MIDI Control meta devices for importing and sending MIDI CC messages "
            "(e.g. modulation wheel) used in the MIDI file.");
  EXPECT_FALSE(switches[0]->Switch().IsOn());
  EXPECT_TRUE(switches[1]->Switch().IsOn());
  const std::vector<TViewPair*> rows = ViewsOf<TViewPair>(content);
  ASSERT_EQ(rows.size(), 3u);
  const char* const tips[] = {"LPB to use for song created from MIDI file.",
                              "Created song will be split into patterns of this size.",
                              "MIDI device to use for created instruments and output."};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Utf8(rows[i]->ToolTipText()), tips[i]);
    // The same label width in each row lines up the boxes beside them.
    EXPECT_EQ(rows[i]->First()->Width(), 110) << i;
  }

  const std::vector<TValueBox<int>*> boxes = ViewsOf<TValueBox<int>>(content);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(Utf8(boxes[0]->Text()), "8");
  EXPECT_EQ(Utf8(boxes[1]->Text()), "128");
  EXPECT_EQ(boxes[0]->Size(), (TSurfaceSize{66, 18}));
  struct TTyped {
    int mBox;
    const char* mText;
    int mKept;
  };
  // Each box gets a value below its range, one above it and one inside: 0 becomes 1 in both, 300
  // is held at 256 lines per beat, 600 at 512 lines per pattern, while 16 and 96 stay as typed.
  const TTyped typed[] = {{0, "0", 1}, {0, "300", 256}, {0, "16", 16},
                          {1, "0", 1}, {1, "600", 512}, {1, "96", 96}};
  for (const TTyped& c : typed) {
    SCOPED_TRACE(c.mText);
    TypeInto(*boxes[c.mBox], c.mText);
    EXPECT_EQ((c.mBox == 0 ? dialog->Options().mLinesPerBeat : dialog->Options().mLinesPerPattern).Value(),
              c.mKept);
  }
  // The dialog's copy changed, the stored options did not.
  EXPECT_EQ(stored.mLinesPerBeat.Value(), 8);

  const std::vector<TMidiDevicePopUpMenu*> devices = ViewsOf<TMidiDevicePopUpMenu>(content);
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0]->Size(), (TSurfaceSize{150, 18}));
  const TMemorySurface* surface = mRig.Draw(window);
  ASSERT_NE(surface, nullptr);
  EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "plexa-views-screenshots", "midi-import-dialog").empty());
  Stroke(window, TKeyboardKey(kKeyCodeEscape, kKeyModifierNone));
  EXPECT_EQ(OpenWindow(), nullptr);
}

// The device menu lists "None" and the MIDI outputs, follows a changed
// list, shows "None" for a device no longer there and names the pick.
TEST_F(ImportDialogWindowsTest, TheMidiDeviceMenuFollowsTheOutputsAndNamesThePick) {
  TMidiImportPrefs options;
  options.mMidiDeviceName = Text("Synth B");
  // The panel works directly on these local options, without a dialog or a window of its own, so a
  // pick in the menu can be read from them at once.
  const TPtr<TView> panel = BuildMidiImportOptionsView(true, options);
  panel->SetPosition(10, 10);
  mpWindowFrame->AddChild(panel);
  Draw();
  const std::vector<TMidiDevicePopUpMenu*> found = ViewsOf<TMidiDevicePopUpMenu>(*panel);
  ASSERT_EQ(found.size(), 1u);
  TMidiDevicePopUpMenu& menu = *found[0];
  // Asks the menu again on each call, so the same lambda serves before and after the outputs
  // change.
  const auto names = [&] {
    std::vector<std::string> texts;
    for (const TString& name : menu.Names()) texts.push_back(Utf8(name));
    return texts;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"None", "Synth A", "Synth B"}));
  // "None" takes index 0, so each output stands one place after its position in the list: "Synth
  // B", the second output, is at 2.
  EXPECT_EQ(menu.SelectedIndex(), 2);
  menu.SelectIndex(1);
  EXPECT_EQ(Utf8(options.mMidiDeviceName.Value()), "Synth A");
  menu.SelectIndex(0);
  EXPECT_EQ(Utf8(options.mMidiDeviceName.Value()), "");

  // Synth B went away: the stored name stays, the menu shows "None".
  options.mMidiDeviceName = Text("Synth B");
  // Replaces one output and changes the order as well. The Draw after it comes before the checks,
  // so that the menu can take over the new list.
  mMidiOutputs.Set({"Synth C", "Synth A"});
  Draw();
  EXPECT_EQ(names(), (std::vector<std::string>{"None", "Synth C", "Synth A"}));
  EXPECT_EQ(menu.SelectedIndex(), 0);
  EXPECT_EQ(Utf8(options.mMidiDeviceName.Value()), "Synth B");
  // Index 2 was "Synth B" before and is "Synth A" now; the pick must go by the current list.
  menu.SelectIndex(2);
  EXPECT_EQ(Utf8(options.mMidiDeviceName.Value()), "Synth A");
  // The frame would otherwise keep the panel after the local options it works on are gone.
  mpWindowFrame->RemoveChild(panel.Get());
}

// "Load" imports the file with the dialog's options; the stored defaults
// take them only with "Use as default" on. Cancel imports nothing.
TEST_F(ImportDialogWindowsTest, TheMidiDialogImportsWithItsOptionsAndStoresThemWhenAsked) {
  // A real file with a single note, because "Load" has to import it here and not just close the
  // dialog.
  VelmoraTest::WriteFileBytes(
      mFolder + "Tune.mid",
      VelmoraTest::MidiFileOfTracks(96, {VelmoraTest::TMidiBytes().NoteOn(0, 0, 60, 127)}));
  StoredMidiOptions().mLinesPerBeat = 4;
  struct TCase {
    const char* mName;
    bool mUseAsDefault;
    bool mLoad;
    int mStoredAfter;
  };
  // Each round starts from 4 stored and types 8, so the last number tells whether the 8 was
  // stored. "Cancel" leaves "Use as default" on, which shows that the button alone is enough to
  // prevent storing.
  const TCase cases[] = {{"load as default", true, true, 8},
                         {"load only", false, true, 4},
                         {"cancel", true, false, 4}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    // The first case leaves 8 behind, so the start value is set again in each round.
    StoredMidiOptions().mLinesPerBeat = 4;
    // A counted reference and not a plain pointer: the old song stays alive during the import, so
    // the new one can't come to lie at the same address and pass for it.
    const TPtr<TVelmoraSong> before(Handler().LoadedSong());
    const TPtr<TMidiImportDialog> dialog(new TMidiImportDialog(TDirectory(Text(mFolder)), Text("Tune.mid")));
    PresentImportDialog(TPtr<TImportDialog>(dialog.Get()));
    TImportDialogWindow* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(dialog->Options().mLinesPerBeat.Value(), 4);
    // The first value box is the one for lines per beat.
    TypeInto(*ViewsOf<TValueBox<int>>(*window->ContentView())[0], "8");
    // The switch starts on, so one click turns it off. Casting to a reference throws if the view
    // is of another type, instead of giving a null.
    if (!c.mUseAsDefault) ClickIn(window, dynamic_cast<TSwitchButtonViewPair<bool>&>(window->UseAsDefaultSwitch()).Switch());
    EXPECT_EQ(dialog->mUseAsDefault.Value(), c.mUseAsDefault);
    mRig.Draw(window);
    ClickIn(window, c.mLoad ? static_cast<TView&>(window->LoadButton()) : static_cast<TView&>(window->CancelButton()));
    EXPECT_TRUE(dialog->IsClosed());
    EXPECT_EQ(OpenWindow(), nullptr);
    EXPECT_EQ(StoredMidiOptions().mLinesPerBeat.Value(), c.mStoredAfter);
    TVelmoraSong* loaded = Handler().LoadedSong();
    if (c.mLoad) {
      ASSERT_NE(loaded, nullptr);
      ASSERT_NE(loaded, before.Get());
      EXPECT_EQ(Utf8(loaded->FileName()), mFolder + "Tune.mid");
      // The song takes the 8 typed in the dialog even when the stored default stays at 4, so the
      // import reads the dialog's copy.
      EXPECT_EQ(loaded->GlobalSongData()->LinesPerBeat().Value(), 8);
    } else {
      EXPECT_EQ(loaded, before.Get());
    }
  }
}

}  // namespace

}  // namespace velmora
