/*
 * Exercises the plug-in's key command table end to end: each test registers the commands on an
 * empty registry, triggers them by name or through key dispatch, and then checks the result.
 * Octave and sample commands are judged by the song's own state, while view, note-off and playback
 * commands are judged by short strings that recording doubles collect. Taking a recording also
 * empties it, so successive checks in one test see just the calls made since the previous check.
 * Registration is an explicit step in each test because the last one has to load a saved key
 * document before it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "PlexaKeyboardFakes.h"
#include "PlexaTestSupport.h"
#include "gui/platform/windows/Window.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/GlobalSongData.h"
#include "model/song/PlexaSong.h"
#include "plugin_shell/plugin/PlexaKeyBindings.h"

namespace velmora {

// Serves purely as a template argument that yields a scope. Registration and key dispatch must use
// the scope of the same type for a key to find its command.
struct TTestPluginGuiView {};

// The plug-in's key commands registered on a fresh registry, acting on the
// instance's song through a recording editor frame.
class PlexaKeyBindingsTest : public PlexaInstanceTest {
 protected:
  // The base class is constructed first, so the document and its song already exist when the frame
  // is bound to them.
  PlexaKeyBindingsTest() : mFrame(mpDocument->Song()) {}

  void Register() { RegisterPlexaKeyBindings(mBindings, KeyBindingScopeOf<TTestPluginGuiView>()); }
  // Searches the first category, so Register() has to run before this or Run(). The name must
  // match the registered text exactly, including suffixes such as "(2nd)".
  TKeyBinding& Binding(const char16_t* name) {
    TKeyBinding* binding = mBindings.CategoryAt(0)->BindingByName(TString(name));
    EXPECT_NE(binding, nullptr) << PlexaTest::Utf8(TString(name));
    return *binding;
  }
  // The command's handler on a key press (or release).
  void Run(const char16_t* name, bool released = false) { Binding(name).mHandler(released, false); }
  // Returns a reference to the song's live value, so a test can seed the octave by assignment and
  // later read what a command left there.
  TObservableBaseType<int>& Octave() { return mpDocument->Song()->GlobalSongData()->Octave(); }
  // Adds to whatever samples are already present; a caller that needs an exact count has to empty
  // the generator first.
  void GiveSamples(int count) {
    for (int i = 0; i < count; ++i) Instrument().AppendSample();
  }

  TKeyboardBindings mBindings;
  // Records what Play/Stop posts, and its mSoundingTrack decides which track that command finds
  // sounding.
  PlexaTest::TRecordingLiveInput mLiveInput;
  PlexaTest::TRecordingEditorFrame mFrame;
};

TEST_F(PlexaKeyBindingsTest, FortyEightGlobalCommandsWithTheirTopicsDefaultKeysAndRepeat) {
  Register();
  ASSERT_EQ(mBindings.CategoryCount(), 1);
  const TKeyboardCategory& global = *mBindings.CategoryAt(0);
  EXPECT_EQ(PlexaTest::Utf8(global.mIdentifier), "Global");
  EXPECT_EQ(global.mViewClass, KeyBindingScopeOf<TTestPluginGuiView>());
  std::vector<std::string> rows;
  for (int i = 0; i < global.mKeyBindings.NodeCount(); ++i) {
    const TKeyBinding& binding = *global.mKeyBindings.At(i);
    // Commands without a default key need a handler too, since a user may bind a key to them
    // later.
    EXPECT_TRUE(binding.mHandler.IsSet());
    // An unassigned key turns into empty text but keeps its separators, so "Note Off Row (2nd)"
    // ends in "| " and "Smart Note Off Row (2nd)" shows two spaces before "| repeats".
    rows.push_back(PlexaTest::Utf8(binding.mTopic) + " | " + PlexaTest::Utf8(binding.mBinding) +
                   " | " + PlexaTest::Utf8(binding.mKey.ToString()) +
                   (binding.mAutoRepeat ? " | repeats" : ""));
  }
  // Comparing the whole list pins registration order as well as content: 11 view, 9 playback, 13
  // octave and 15 sample commands make 48. Adding, moving or renaming a command means updating
  // this table.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "View | Toggle DiskBrowser | Alt + B",
                      "View | Toggle Phrase Editor | Alt + P",
                      "View | Show/Focus Phrase Editor | F1",
                      "View | Show/Focus Sample Keyzones | F2",
                      "View | Show/Focus Sample Editor | F3",
                      "View | Show/Focus Sample Modulation | F4",
                      "View | Show/Focus Sample Effects | F5",
                      "View | Show/Focus Sample Navigator | F6",
                      "View | Show/Focus Disk Browser | F7",
                      "View | Focus Next View | Control + Tab",
                      "View | Focus Previous View | Shift + Control + Tab",
                      "Playback | Play/Stop | Space",
                      "Playback | Note Off | Shift + Capital",
                      "Playback | Note Off (2nd) | Shift + A",
                      "Playback | Smart Note Off | Capital | repeats",
                      "Playback | Smart Note Off (2nd) | A | repeats",
                      "Playback | Note Off Row | Shift + Control + Capital",
                      "Playback | Note Off Row (2nd) | ",
                      "Playback | Smart Note Off Row | Control + Capital | repeats",
                      "Playback | Smart Note Off Row (2nd) |  | repeats",
                      "Octave | Increase Octave | NumpadMultiply | repeats",
                      "Octave | Decrease Octave | NumpadDivide | repeats",
                      "Octave | Increase Octave (2nd) | Control + RBracket | repeats",
                      "Octave | Decrease Octave (2nd) | Control + LBracket | repeats",
                      "Octave | Set Octave to 0 | ",
                      "Octave | Set Octave to 1 | ",
                      "Octave | Set Octave to 2 | ",
                      "Octave | Set Octave to 3 | ",
                      "Octave | Set Octave to 4 | ",
                      "Octave | Set Octave to 5 | ",
                      "Octave | Set Octave to 6 | ",
                      "Octave | Set Octave to 7 | ",
                      "Octave | Set Octave to 8 | ",
                      "Samples | Select Previous Sample | NumpadMinus | repeats",
                      "Samples | Select Previous Sample (2nd) | Alt + Up | repeats",
                      "Samples | Select Next Sample | NumpadPlus | repeats",
                      "Samples | Select Next Sample (2nd) | Alt + Down | repeats",
                      "Samples | Select First Sample | Alt + Home",
                      "Samples | Select Last Sample | Alt + End",
                      "Samples | Select 1st Sample | Numpad1",
                      "Samples | Select 2nd Sample | Numpad2",
                      "Samples | Select 3rd Sample | Numpad3",
                      "Samples | Select 4th Sample | Numpad4",
                      "Samples | Select 5th Sample | Numpad5",
                      "Samples | Select 6th Sample | Numpad6",
                      "Samples | Select 7th Sample | Numpad7",
                      "Samples | Select 8th Sample | Numpad8",
                      "Samples | Select 9th Sample | Numpad9",
                  }));
  // The two commands must share one handler, not merely behave alike.
  EXPECT_EQ(Binding(u"Select First Sample").mHandler, Binding(u"Select 1st Sample").mHandler);
}

TEST_F(PlexaKeyBindingsTest, OctaveCommandsStayWithinZeroToEight) {
  Register();
  struct TCase {
    int mOctave;
    const char16_t* mCommand;
    int mExpected;
  } const cases[] = {
      {3, u"Increase Octave", 4},       {8, u"Increase Octave", 8},
      {8, u"Increase Octave (2nd)", 8}, {0, u"Decrease Octave", 0},
      {1, u"Decrease Octave (2nd)", 0}, {5, u"Set Octave to 8", 8},
      {5, u"Set Octave to 0", 0},       {0, u"Set Octave to 3", 3},
  };
  // The octave is set anew for each case, so no case depends on the one before. At the ends the
  // value stays put instead of wrapping: increasing 8 gives 8, and decreasing 0 gives 0.
  for (const TCase& c : cases) {
    Octave() = c.mOctave;
    Run(c.mCommand);
    EXPECT_EQ(Octave().Value(), c.mExpected)
        << PlexaTest::Utf8(TString(c.mCommand)) << " at " << c.mOctave;
  }
}

// Covers two kinds of limit. Stepping stops at the first and last sample, whereas a direct choice
// beyond the end is ignored rather than clamped: with 3 samples, "Select 4th Sample" leaves index
// 0 selected instead of moving to 2. With nothing selected (-1), both Next and Previous land on 0
// if samples exist, and the selection stays -1 if there are none.
TEST_F(PlexaKeyBindingsTest, SampleCommandsSelectWithinTheSelectedInstrumentsSamples) {
  Register();
  struct TCase {
    int mSamples;
    int mSelected;
    const char16_t* mCommand;
    int mExpected;
  } const cases[] = {
      {3, 0, u"Select 4th Sample", 0},
      {3, 0, u"Select 3rd Sample", 2},
      {3, 0, u"Select Last Sample", 2},
      {3, 2, u"Select Next Sample", 2},
      {3, 1, u"Select Next Sample (2nd)", 2},
      {3, 0, u"Select Previous Sample", 0},
      {3, 2, u"Select Previous Sample (2nd)", 1},
      {3, 2, u"Select First Sample", 0},
      {3, -1, u"Select Next Sample", 0},
      {3, -1, u"Select Previous Sample", 0},
      {0, -1, u"Select Next Sample", -1},
      {0, -1, u"Select Previous Sample", -1},
      {0, -1, u"Select First Sample", -1},
      {0, -1, u"Select Last Sample", -1},
      {0, -1, u"Select 1st Sample", -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(PlexaTest::Utf8(TString(c.mCommand)) + " with " + std::to_string(c.mSamples));
    TVelmoraSong& song = *mpDocument->Song();
    // Without this, samples would pile up across cases: the second case would run with 6 instead
    // of 3, and "Select Last Sample" would no longer give 2.
    Instrument().SampleGenerator().RemoveAllSamples();
    GiveSamples(c.mSamples);
    song.SetSelectedSampleIndex(c.mSelected);
    // Confirms that the song accepted the starting selection, including -1 alongside existing
    // samples; otherwise the result after the command would prove nothing.
    ASSERT_EQ(song.SelectedSampleIndex(), c.mSelected);
    Run(c.mCommand);
    EXPECT_EQ(song.SelectedSampleIndex(), c.mExpected);
  }
}

TEST_F(PlexaKeyBindingsTest, ViewCommandsReachTheEditorFrameAndThePhraseEditorWhenShown) {
  Register();
  // Created after registration and never passed to it, so the handlers have to find the phrase
  // editor when they run, not when they are registered.
  PlexaTest::TRecordingPhraseEditor phraseEditor;
  Run(u"Toggle DiskBrowser");
  EXPECT_TRUE(mFrame.mDiskBrowserIsVisible.Value());
  Run(u"Toggle DiskBrowser");
  EXPECT_FALSE(mFrame.mDiskBrowserIsVisible.Value());
  // The browser was just toggled off, so a visible result shows that this command opens it. It
  // also asks for focus, which is the first entry expected from the frame below; the two toggles
  // leave no entry there.
  Run(u"Show/Focus Disk Browser");
  EXPECT_TRUE(mFrame.mDiskBrowserIsVisible.Value());
  // The toggle runs twice to cover both directions, leaving the phrase editor hidden so that the
  // following Show/Focus command has something to do.
  for (const char16_t* command :
       {u"Toggle Phrase Editor", u"Toggle Phrase Editor", u"Show/Focus Phrase Editor",
        u"Show/Focus Sample Keyzones", u"Show/Focus Sample Editor", u"Show/Focus Sample Modulation",
        u"Show/Focus Sample Effects", u"Show/Focus Sample Navigator"}) {
    Run(command);
  }
  EXPECT_EQ(mFrame.Take(),
            (std::vector<std::string>{"focus disk browser", "show phrase editor",
                                      "hide phrase editor", "show phrase editor", "keyzones",
                                      "waveform", "modulation", "effects", "navigator"}));

  const char16_t* const noteOffs[] = {
      u"Note Off",     u"Note Off (2nd)",     u"Smart Note Off",     u"Smart Note Off (2nd)",
      u"Note Off Row", u"Note Off Row (2nd)", u"Smart Note Off Row", u"Smart Note Off Row (2nd)"};
  for (const char16_t* command : noteOffs) Run(command);
  EXPECT_TRUE(phraseEditor.Take().empty());  // hidden: nothing
  phraseEditor.mShown = true;
  for (const char16_t* command : noteOffs) Run(command);
  // Eight commands give four different calls in pairs, because each "(2nd)" entry is another key
  // for the same action.
  EXPECT_EQ(phraseEditor.Take(),
            (std::vector<std::string>{"note off", "note off", "smart note off", "smart note off",
                                      "note off row", "note off row", "smart note off row",
                                      "smart note off row"}));
}

TEST_F(PlexaKeyBindingsTest, CommandsActOnThePressOnly) {
  Register();
  PlexaTest::TRecordingPhraseEditor phraseEditor;
  // The editor is shown so that a note-off acting on release would be recorded instead of being
  // dropped for a hidden editor.
  phraseEditor.mShown = true;
  // These starting values make a wrongly acting release visible. If releases ran the commands in
  // registration order, the octave would end at 8 and the selection at 1, not at 3 and 0.
  GiveSamples(2);
  mpDocument->Song()->SetSelectedSampleIndex(0);
  Octave() = 3;
  const TKeyboardCategory& global = *mBindings.CategoryAt(0);
  for (int i = 0; i < global.mKeyBindings.NodeCount(); ++i) {
    // A release must be ignored for both values of the second flag.
    global.mKeyBindings.At(i)->mHandler(true, false);
    global.mKeyBindings.At(i)->mHandler(true, true);
  }
  EXPECT_EQ(Octave().Value(), 3);
  EXPECT_EQ(mpDocument->Song()->SelectedSampleIndex(), 0);
  EXPECT_FALSE(mFrame.mDiskBrowserIsVisible.Value());
  EXPECT_TRUE(mFrame.Take().empty());
  EXPECT_TRUE(phraseEditor.Take().empty());
  EXPECT_TRUE(mLiveInput.Take().empty());
}

TEST_F(PlexaKeyBindingsTest, PlayStopStopsSoundingTracksOrElseTogglesThePreview) {
  Register();
  PlexaTest::TRecordingPhraseEditor phraseEditor;
  const int tracks = mpDocument->Song()->SequencerTrackCount();
  // With no sequencer tracks, index 0 would be the same as the index after the last track, and the
  // first two cases would test the same thing.
  ASSERT_GT(tracks, 0);
  struct TCase {
    int mSoundingTrack;
    std::vector<std::string> mPosted;
    std::vector<std::string> mEditor;
  } const cases[] = {
      {0, {"stop all"}, {}},
      {tracks, {"stop all"}, {}},  // the track after the sequencer tracks counts
      {tracks + 1, {}, {"preview"}},
      {-2, {}, {"preview"}},
  };
  // Indices from 0 up to and including the track count are treated as sounding and lead to "stop
  // all" alone; tracks + 1 and -2 fall outside and toggle the preview. The preview call arrives
  // although this test never marks the phrase editor as shown, unlike the note-off commands, which
  // need that.
  for (const TCase& c : cases) {
    mLiveInput.mSoundingTrack = c.mSoundingTrack;
    // Dispatches a key instead of calling the handler by name, so the default key and the scope
    // lookup are covered too. The key counts as handled in both outcomes.
    EXPECT_TRUE(mBindings.HandleKey(KeyBindingScopeOf<TTestPluginGuiView>(), TKeyboardKey(37, 0),
                                    false, false));
    EXPECT_EQ(mLiveInput.Take(), c.mPosted) << c.mSoundingTrack;
    EXPECT_EQ(phraseEditor.Take(), c.mEditor) << c.mSoundingTrack;
  }
}

TEST_F(PlexaKeyBindingsTest, FocusCyclesInTheActiveWindowOrTheMainWindow) {
  Register();
  Run(u"Focus Next View");
  EXPECT_TRUE(mFrame.Take().empty());  // no window at all
  const TPtr<TWindow> main(new TWindow(nullptr, kMainWindowKind));
  // Static because the hook below is a lambda without captures, which can't use an automatic local
  // variable of this function.
  static TWindow* sMain = nullptr;
  sMain = main.Get();
  TWindowApplicationHooks& hooks = WindowApplicationHooks();
  // The hooks are shared by the whole process, so a copy is kept and put back before the checks. A
  // hook left in place would outlive the window it returns.
  const TWindowApplicationHooks saved = hooks;
  hooks.mpMainWindow = [] { return sMain; };
  Run(u"Focus Next View");
  Run(u"Focus Previous View");
  hooks = saved;
  EXPECT_EQ(mFrame.Take(), (std::vector<std::string>{"focus next", "focus previous"}));
  EXPECT_EQ(mFrame.mpFocusWindow, main.Get());
}

TEST_F(PlexaKeyBindingsTest, AUsersKeysSurviveAndCommandsWithoutKeysWorkOnceBound) {
  // A second registry plays the user's earlier session: one default key is replaced, and one
  // command that had no key receives one.
  TKeyboardBindings user;
  RegisterPlexaKeyBindings(user, KeyBindingScopeOf<TTestPluginGuiView>());
  user.CategoryAt(0)->BindingByName(u"Toggle DiskBrowser")->mKey.Assign(TKeyboardKey(72, 2));
  user.CategoryAt(0)->BindingByName(u"Set Octave to 7")->mKey.Assign(TKeyboardKey(20, 4));
  TByteArray file;
  user.Document().SaveToMemory(file, true);

  // Loading comes before registering, so registration meets entries that already exist. It has to
  // keep their keys while giving them working handlers.
  mBindings.Document().LoadFromMemory(file);
  Register();
  mBindings.RemoveInvalidBindings();
  // The count equals that of a fresh registration, so the loaded entries were merged rather than
  // duplicated, and removing invalid bindings dropped none of them.
  EXPECT_EQ(mBindings.CategoryAt(0)->mKeyBindings.NodeCount(), 48);
  EXPECT_EQ(Binding(u"Toggle DiskBrowser").mKey, TKeyboardKey(72, 2));
  const TKeyBindingScope gui = KeyBindingScopeOf<TTestPluginGuiView>();
  // False means that no binding took this key, while both keys from the user's document are
  // accepted below.
  EXPECT_FALSE(mBindings.HandleKey(gui, TKeyboardKey(12, 4), false, false));
  EXPECT_TRUE(mBindings.HandleKey(gui, TKeyboardKey(72, 2), false, false));
  EXPECT_TRUE(mFrame.mDiskBrowserIsVisible.Value());
  // Starts away from 7, so the final value can come only from the newly bound command.
  Octave() = 2;
  EXPECT_TRUE(mBindings.HandleKey(gui, TKeyboardKey(20, 4), false, false));
  EXPECT_EQ(Octave().Value(), 7);
}

}  // namespace velmora
