/*
 * Drives the plug-in's keyboard handler with key presses and releases and checks both whether a
 * key counts as used and what it caused. The tests settle which taker comes first: sample loading,
 * mapping frame, recording dialog, colour picker, key bindings, focused view, phrase editor or
 * piano keys. Views are simulated by flags on TTestKeyboardViews, and notes end up as text in a
 * recording live input. The fakes for live input, phrase editor and editor frame are never passed
 * to the handler; constructing them is enough. A last fixture uses the player's own input instead,
 * to check the note that sounds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlexaKeyboardFakes.h"
#include "PlexaTestSupport.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "files/FileHandler.h"
#include "foundation/application/Clipboard.h"
#include "gui/views/BaseViewsPrefs.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/GlobalSongData.h"
#include "model/song/PlexaSong.h"
#include "player/engine/NoteOnOffInputHandler.h"
#include "plugin_shell/plugin/PlexaKeyBindings.h"
#include "plugin_shell/plugin/PlexaKeyboardHandler.h"

namespace velmora {

// The Q key, the upper row's C.
constexpr int32_t kKeyQ = 27;

// Empty types that serve only as arguments of KeyBindingScopeOf, which gives the window and the
// focused view a scope each.
struct TTestFocusedView {};
struct TTestPluginWindowView {};

// The plug-in window's views as a test arranges them.
class TTestKeyboardViews : public TPlexaKeyboardViews {
 public:
  TKeyboardBindings* KeyBindings() override { return &mBindings; }
  TKeyBindingScope WindowScope() override { return KeyBindingScopeOf<TTestPluginWindowView>(); }
  bool IsEditorAreaHidden() override { return mCompact; }
  // A null scope stands for no focused view, so bindings made for TTestFocusedView stay out of
  // reach until mViewFocused is set.
  TKeyBindingScope FocusedViewScope() override {
    return mViewFocused ? KeyBindingScopeOf<TTestFocusedView>() : nullptr;
  }
  bool FocusedViewHandlesKey(const TKeyboardKey& key, bool released, bool) override {
    // Recorded before the answer is given, so a test can tell a view that refused the key from one
    // that was never asked.
    mCalls.push_back("focused view " + std::to_string(key.KeyCode()) +
                     (released ? " up" : " down"));
    return mFocusedViewUsesKeys;
  }
  bool IsMappingFrameSelected() override { return mMappingFrame; }
  void RemoveSelectedMapping() override { mCalls.push_back("unmap"); }
  bool IsRecordingDialogOpen() override { return mRecordingDialog; }
  void CancelRecordingDialog() override { mCalls.push_back("cancel recording"); }
  void StartStopRecording() override { mCalls.push_back("start/stop recording"); }
  bool IsColourPickerOpen() override { return mColourPicker; }
  void CloseColourPicker() override { mCalls.push_back("close colour picker"); }
  std::vector<std::string> Take() { return std::move(mCalls); }

  TKeyboardBindings mBindings;
  bool mCompact = false;
  bool mViewFocused = false;
  bool mFocusedViewUsesKeys = false;
  bool mMappingFrame = false;
  bool mRecordingDialog = false;
  bool mColourPicker = false;
  std::vector<std::string> mCalls;
};

class PlexaKeyboardHandlerTest : public PlexaInstanceTest {
 protected:
  PlexaKeyboardHandlerTest() : mHandler(mViews) {}
  // Tests change these preferences through the shared Instance(), so both fields are put back for
  // whichever test runs next.
  ~PlexaKeyboardHandlerTest() override {
    TPlayerPrefs& prefs = *TPlayerPrefs::Instance();
    prefs.mComputerKeyboardVelocityEnabled = false;
    prefs.mComputerKeyboardVelocity = 127;
  }

  bool Press(int32_t code, int32_t modifiers = 0, bool repeat = false) {
    // The second argument is 0 for a press and 1 for a release; the result says whether the key
    // was used.
    return mHandler.HandleKeyEvent(TKeyboardKey(code, modifiers), 0, repeat);
  }
  bool Release(int32_t code, int32_t modifiers = 0) {
    return mHandler.HandleKeyEvent(TKeyboardKey(code, modifiers), 1, false);
  }

  // Must stay above mHandler, whose constructor takes it: members are built in this order and
  // destroyed in reverse. The handler goes on asking this object, so flags changed in the middle
  // of a test take effect with the next key.
  TTestKeyboardViews mViews;
  TPlexaKeyboardHandler mHandler;
  PlexaTest::TRecordingLiveInput mLiveInput;
};

TEST_F(PlexaKeyboardHandlerTest, PianoKeysPostOneNoteOnUntilReleasedAndNoneWithModifiers) {
  EXPECT_TRUE(Press(kKeyCodeZ));
  EXPECT_FALSE(Press(kKeyCodeZ, 0, true));  // auto-repeat: no stage takes it
  EXPECT_TRUE(Press(kKeyCodeZ));            // still held
  EXPECT_TRUE(Press(kKeyCodeComma));
  // Z is still held at this point. The refused press neither repeats nor ends its note; the one
  // "off 48" in the list comes from the plain release that follows.
  EXPECT_FALSE(Press(kKeyCodeZ, kKeyModifierShift));
  EXPECT_TRUE(Release(kKeyCodeZ));
  EXPECT_TRUE(Release(kKeyCodeZ));  // used, though nothing was held
  EXPECT_TRUE(Press(kKeyCodeEquals));
  EXPECT_FALSE(Press(kKeyCodeA));  // no piano key
  EXPECT_EQ(mLiveInput.Take(),
            (std::vector<std::string>{"on 48 velocity -1 sample -1", "on 60 velocity -1 sample -1",
                                      "off 48", "on 78 velocity -1 sample -1"}));
  // Comma and Equals were never released; Z was.
  EXPECT_EQ(mHandler.PressedPianoKeyCount(), 2);
}

TEST_F(PlexaKeyboardHandlerTest, TheKeyboardVelocityPlaysOnlyWhileEnabled) {
  TPlayerPrefs& prefs = *TPlayerPrefs::Instance();
  prefs.mComputerKeyboardVelocity = 100;
  // The velocity is already 100 here but not yet enabled, so the note is posted with -1 in its
  // place.
  Press(kKeyCodeZ);
  prefs.mComputerKeyboardVelocityEnabled = true;
  Press(kKeyQ);
  EXPECT_EQ(mLiveInput.Take(), (std::vector<std::string>{"on 48 velocity -1 sample -1",
                                                         "on 60 velocity 100 sample -1"}));
}

TEST_F(PlexaKeyboardHandlerTest, LosingTheFocusEndsHeldKeysHighestFirst) {
  Press(kKeyQ);
  Press(kKeyCodeZ);
  Press(kKeyCodeRBracket);
  // Discards the three note-ons, so that the next comparison sees note-offs only.
  mLiveInput.Take();
  mHandler.ReleaseAllPianoKeys();
  // By key code: RBracket 47, Z 36, Q 27.
  EXPECT_EQ(mLiveInput.Take(), (std::vector<std::string>{"off 79", "off 48", "off 60"}));
  EXPECT_EQ(mHandler.PressedPianoKeyCount(), 0);
  // The first call also cleared the held keys, so a second one has nothing to end and posts no
  // duplicate note-offs.
  mHandler.ReleaseAllPianoKeys();
  EXPECT_TRUE(mLiveInput.Take().empty());
}

TEST_F(PlexaKeyboardHandlerTest, APianoKeyReleasedWithAModifierDownEndsItsNote) {
  Press(kKeyCodeZ);
  Press(kKeyQ);
  mLiveInput.Take();
  // The result is false because of the modifier, yet the note-off is posted. Without that, letting
  // go of Z after pressing Shift would leave note 48 sounding.
  EXPECT_FALSE(Release(kKeyCodeZ, kKeyModifierShift));
  EXPECT_FALSE(Release(kKeyQ, kKeyModifierControl | kKeyModifierAlt));
  EXPECT_EQ(mLiveInput.Take(), (std::vector<std::string>{"off 48", "off 60"}));
  EXPECT_EQ(mHandler.PressedPianoKeyCount(), 0);
}

TEST_F(PlexaKeyboardHandlerTest, TheCompactWindowUsesNoKeyButEndsHeldNotes) {
  mViews.mCompact = true;
  mViews.mBindings.AddCategory(u"Global", KeyBindingScopeOf<TTestPluginWindowView>());
  // Gives key 72 a binding in the window's scope, so that its refusal below comes from the compact
  // window and not from a missing binding.
  mViews.mBindings.AddBinding(
      u"Global", u"View", u"Any", +[](bool, bool) {}, TKeyboardKey(72, 0), false);
  EXPECT_FALSE(Press(kKeyCodeZ));
  EXPECT_FALSE(Press(72));
  EXPECT_FALSE(Release(kKeyCodeEscape));
  EXPECT_TRUE(mLiveInput.Take().empty());
  // A key held when the editor went compact still ends its note.
  mViews.mCompact = false;
  EXPECT_TRUE(Press(kKeyQ));
  mViews.mCompact = true;
  EXPECT_FALSE(Release(kKeyQ));
  // Z was refused while the window was compact and so never became a held key; its release posts
  // nothing, and the list holds Q's two entries only.
  EXPECT_FALSE(Release(kKeyCodeZ));
  EXPECT_EQ(mLiveInput.Take(), (std::vector<std::string>{"on 60 velocity -1 sample -1", "off 60"}));
  EXPECT_EQ(mHandler.PressedPianoKeyCount(), 0);
}

TEST_F(PlexaKeyboardHandlerTest, TheApplicationsKeysReachTheGlobalCommands) {
  RegisterPlexaKeyBindings(mViews.mBindings, KeyBindingScopeOf<TTestPluginWindowView>());
  RegisterGlobalKeyBindings(mViews.mBindings);
  mViews.mBindings.SetNoteInputEnabled(true);
  mViews.mBindings.RemoveInvalidBindings();
  PlexaTest::TMessages messages;
  EXPECT_TRUE(Press(kKeyCodeZ, kKeyModifierControl));
  // Unlike a piano key, a bound command accepts auto-repeat: this press shows the second "Nothing
  // to undo." message. The release after it is used as well but shows nothing.
  EXPECT_TRUE(Press(kKeyCodeZ, kKeyModifierControl, true));
  EXPECT_TRUE(Release(kKeyCodeZ, kKeyModifierControl));
  // Z has code 36, so this is key 35 with Control, which runs redo.
  EXPECT_TRUE(Press(kKeyCodeZ - 1, kKeyModifierControl));
  EXPECT_EQ(messages.mShown, (std::vector<std::string>{"0: Nothing to undo.", "0: Nothing to undo.",
                                                       "0: Nothing to redo."}));
  const int current = TClipboard::CurrentClipboard();
  // Clipboards count from 0 and the digit keys from 1: clipboard 0 is chosen with Alt+1. Choosing
  // the current one is still a used key.
  EXPECT_TRUE(Press(kKeyCodeDigit0 + 1 + current, kKeyModifierAlt));
  EXPECT_EQ(TClipboard::CurrentClipboard(), current);
  // The remainder wraps the last clipboard to the first: from 3, (3 + 1) % 4 is 0, chosen with
  // Alt+1.
  EXPECT_TRUE(Press(kKeyCodeDigit0 + 1 + (current + 1) % 4, kKeyModifierAlt));
  EXPECT_EQ(TClipboard::CurrentClipboard(), (current + 1) % 4);
  // The selection is reached through static functions and would carry over to other tests, so the
  // one found at the start is put back.
  TClipboard::SelectClipboard(current);
  // Z is also a piano key, but with Control held it played nothing.
  EXPECT_TRUE(mLiveInput.Take().empty());
}

TEST_F(PlexaKeyboardHandlerTest, EscapeWhileASampleLoadsAbortsOnlyTheLoadingOnRelease) {
  TFileHandler& files = *TFileHandler::Instance();
  const TPtr<TSampleLoadCounters> counters = files.Counters();
  std::vector<std::string> aborts;
  // The wait's pause plays the loading thread that sees the request.
  files.SetWaitClock([] { return uint64_t{0}; },
                     [&](int) {
                       // Prehearing is looked at first, and one pause clears one counter at most.
                       // That keeps the two requests apart in the list of aborts.
                       if (counters->mAbortPrehearing.load() != 0) {
                         aborts.push_back("prehearing");
                         counters->mPrehearing = 0;
                       } else if (counters->mAbortLoading.load() != 0) {
                         aborts.push_back("loading");
                         counters->mLoading = 0;
                       }
                     });
  // The dialog stays open for the whole test and would take Escape too, so an empty call list
  // shows that loading comes before it.
  mViews.mRecordingDialog = true;
  counters->mLoading = 1;
  // The press is used up while a sample loads but requests no abort; only the release does.
  EXPECT_TRUE(Press(kKeyCodeEscape));
  EXPECT_TRUE(aborts.empty());
  EXPECT_TRUE(Release(kKeyCodeEscape));
  EXPECT_EQ(aborts, (std::vector<std::string>{"loading"}));
  EXPECT_TRUE(mViews.Take().empty());  // the dialog stays

  counters->mLoading = 1;
  counters->mPrehearing = 1;
  // With both counters at 1, one release ends the prehearing alone: the list grows by a single
  // entry and mLoading stays at 1.
  EXPECT_TRUE(Release(kKeyCodeEscape));
  EXPECT_EQ(aborts, (std::vector<std::string>{"loading", "prehearing"}));
  // Cleared by hand, since the last abort left the loading running and the next Escape would go to
  // it instead of the dialog.
  counters->mLoading = 0;
  // Nothing loads: the dialog takes Escape.
  EXPECT_TRUE(Release(kKeyCodeEscape));
  EXPECT_EQ(mViews.Take(), (std::vector<std::string>{"cancel recording"}));
  // The pause function refers to this test's local variables, so it has to be removed before they
  // go out of scope.
  files.SetWaitClock(nullptr, nullptr);
}

TEST_F(PlexaKeyboardHandlerTest, DialogsPickersAndMappingFramesTakeTheirKeys) {
  // Each case is pressed and then released, and mCalls lists what both events caused together; a
  // single entry means that only one of them acted. Where two flags are set, the case also fixes
  // the order: the mapping frame takes Back ahead of an open recording dialog, and the dialog
  // takes Escape ahead of the colour picker.
  struct TCase {
    const char* mWhat;
    bool mMapping, mRecording, mPicker;
    int32_t mCode;
    int32_t mModifiers;
    bool mPressUsed, mReleaseUsed;
    std::vector<std::string> mCalls;
  } const cases[] = {
      {"Delete unmaps", true, false, false, kKeyCodeDelete, 0, true, true, {"unmap"}},
      {"Back unmaps", true, true, false, kKeyCodeBack, 0, true, true, {"unmap"}},
      {"Shift+Delete does not", true, false, false, kKeyCodeDelete, 1, false, false, {}},
      {"Return starts recording on the press",
       false,
       true,
       false,
       kKeyCodeReturn,
       0,
       true,
       true,
       {"start/stop recording"}},
      {"Escape cancels recording on the release",
       false,
       true,
       true,
       kKeyCodeEscape,
       0,
       true,
       true,
       {"cancel recording"}},
      {"other keys pass the dialog", false, true, true, 72, 0, false, false, {}},
      {"Escape closes the picker",
       false,
       false,
       true,
       kKeyCodeEscape,
       0,
       true,
       true,
       {"close colour picker"}},
      {"no such view", false, false, false, kKeyCodeEscape, 0, false, false, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    // All three flags are written in each round, so nothing carries over from the case before.
    mViews.mMappingFrame = c.mMapping;
    mViews.mRecordingDialog = c.mRecording;
    mViews.mColourPicker = c.mPicker;
    EXPECT_EQ(Press(c.mCode, c.mModifiers), c.mPressUsed);
    EXPECT_EQ(Release(c.mCode, c.mModifiers), c.mReleaseUsed);
    EXPECT_EQ(mViews.Take(), c.mCalls);
  }
}

TEST_F(PlexaKeyboardHandlerTest, DeleteReleasedUnmapsTheSelectedFrameThroughThePlainViews) {
  TMidiMappingFrameStatics* statics = TMidiMappingFrameStatics::Instance();
  TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  ASSERT_NE(statics, nullptr);
  ASSERT_NE(prefs, nullptr);
  // The base class itself, without the overrides of TTestKeyboardViews, so the selected
  // TMidiMappingFrame and the preferences give the answers. It needs a handler of its own, as
  // mHandler is bound to mViews.
  TPlexaKeyboardViews plain;
  TPlexaKeyboardHandler handler(plain);
  const TPtr<TFilterDeviceParameter> parameter(new TFilterDeviceParameter(
      TString(u"Cutoff"), TRange<float>{0.0f, 1.0f}, 0.5f,
      TFilterDeviceParameter::kContinuousParameter, 0, TFilterDeviceParameter::kDeviceOnly));
  // The one mapping whose removal the node counts below show, going from 1 to 0.
  parameter->AddDefaultMidiMapping(TMidiMapping::kControllers, 0, 74);
  const TPtr<TMidiMappingFrame> frame(new TMidiMappingFrame(parameter.Get()));
  const auto deleteKey = [&](int32_t released) {
    return handler.HandleKeyEvent(TKeyboardKey(kKeyCodeDelete, 0), released, false);
  };
  // Selected, but no mapping mode: the frame does not take Delete.
  frame->Select();
  EXPECT_FALSE(plain.IsMappingFrameSelected());
  deleteKey(0);
  deleteKey(1);
  EXPECT_EQ(parameter->MidiMappings().NodeCount(), 1);

  prefs->mMappingFrameMode.SetEnumValue(TBaseViewsPrefs::kMidiMapping);
  EXPECT_TRUE(plain.IsMappingFrameSelected());
  // The press is used but leaves the mapping in place; the release removes it, as the two node
  // counts around it show.
  EXPECT_TRUE(deleteKey(0));
  EXPECT_EQ(parameter->MidiMappings().NodeCount(), 1);
  EXPECT_TRUE(deleteKey(1));
  EXPECT_EQ(parameter->MidiMappings().NodeCount(), 0);
  // Unmapping also ends the selection, both in the shared statics and in the frame itself.
  EXPECT_EQ(statics->CurrentFrame(), nullptr);
  EXPECT_FALSE(frame->IsSelected());
  EXPECT_FALSE(plain.IsMappingFrameSelected());
  // The mode belongs to shared preferences, so it is switched off again for later tests.
  prefs->mMappingFrameMode.SetEnumValue(TBaseViewsPrefs::kNoMapping);
}

TEST_F(PlexaKeyboardHandlerTest, BindingsOfTheWindowThenOfTheFocusedView) {
  std::vector<std::string> ran;
  // The unary plus below turns each lambda into a plain function pointer, which is possible only
  // without captures. This static pointer is their way to the local vector; it is assigned
  // separately because a static's initializer runs just once.
  static std::vector<std::string>* sRan = nullptr;
  sRan = &ran;
  TKeyboardBindings& bindings = mViews.mBindings;
  bindings.AddCategory(u"Global", KeyBindingScopeOf<TTestPluginWindowView>());
  bindings.AddCategory(u"View", KeyBindingScopeOf<TTestFocusedView>());
  bindings.AddBinding(
      u"Global", u"T", u"Window F1", +[](bool, bool) { sRan->push_back("window"); },
      TKeyboardKey(72, 0), false);
  // Bound to the same key 72 as the window's command. It never runs here, since 72 is pressed only
  // while no view is focused.
  bindings.AddBinding(
      u"View", u"T", u"View F1", +[](bool, bool) { sRan->push_back("view F1"); },
      TKeyboardKey(72, 0), false);
  bindings.AddBinding(
      u"View", u"T", u"View F2", +[](bool, bool) { sRan->push_back("view F2"); },
      TKeyboardKey(73, 0), false);
  EXPECT_TRUE(Press(72));
  EXPECT_FALSE(Press(73));  // no focused view
  mViews.mViewFocused = true;
  mViews.mFocusedViewUsesKeys = true;  // not asked: the view has a category
  EXPECT_TRUE(Press(73));
  EXPECT_EQ(ran, (std::vector<std::string>{"window", "view F2"}));
  EXPECT_TRUE(mViews.Take().empty());
}

TEST_F(PlexaKeyboardHandlerTest, FocusedViewsWithoutCategorySeeKeysFirst) {
  mViews.mViewFocused = true;
  mViews.mFocusedViewUsesKeys = true;
  // The focused view uses the key, so no note is posted and Z does not count as held. That is why
  // the second press below can still post its note-on.
  EXPECT_TRUE(Press(kKeyCodeZ));
  EXPECT_TRUE(mLiveInput.Take().empty());
  mViews.mFocusedViewUsesKeys = false;
  EXPECT_TRUE(Press(kKeyCodeZ));
  EXPECT_EQ(mLiveInput.Take(), (std::vector<std::string>{"on 48 velocity -1 sample -1"}));
  EXPECT_EQ(mViews.Take(),
            (std::vector<std::string>{"focused view 36 down", "focused view 36 down"}));
}

TEST_F(PlexaKeyboardHandlerTest, ThePhraseEditorTakesEditPianoAndSelectionKeys) {
  PlexaTest::TRecordingPhraseEditor editor;
  editor.mFocused = true;
  editor.mUsesEditKeys = true;
  editor.mUsesSelectionKeys = false;
  // Focused but not shown: the editor takes Z as an edit key and is then offered it as a selection
  // key too, but not as a piano key.
  EXPECT_TRUE(Press(kKeyCodeZ));
  EXPECT_EQ(editor.Take(), (std::vector<std::string>{"edit 36/0 down", "selection 36/0 down"}));
  editor.mUsesEditKeys = false;
  editor.mShown = true;
  editor.mUsesPianoKeys = true;
  // Shown, focused and refusing edit keys: Z now goes on to the piano stage, which takes it, and
  // the selection stage is asked after that all the same.
  EXPECT_TRUE(Press(kKeyCodeZ));
  EXPECT_EQ(editor.Take(),
            (std::vector<std::string>{"edit 36/0 down", "piano 36/0 down", "selection 36/0 down"}));
  editor.mUsesPianoKeys = false;
  editor.mFocused = false;
  editor.mUsesSelectionKeys = true;
  // Shown without the focus, the editor is asked for piano keys only. It would accept selection
  // keys but is never offered this one, so the key goes unused.
  EXPECT_FALSE(Press(72));
  EXPECT_EQ(editor.Take(), (std::vector<std::string>{"piano 72/0 down"}));
  EXPECT_TRUE(mLiveInput.Take().empty());
  mHandler.ResetPhraseEditorKeyState();
  EXPECT_EQ(editor.Take(), (std::vector<std::string>{"reset"}));
}

TEST_F(PlexaKeyboardHandlerTest, NotesPlayTheSelectedSampleWhileTheShownPhrasePlaysItsColumn) {
  using TMode = TInstrumentTypes::TPhrasePlaybackMode;
  TVelmoraSong& song = *mpDocument->Song();
  PlexaTest::TRecordingEditorFrame frame(&song);
  PlexaTest::TRecordingPhraseEditor editor;
  // Two samples are added so that index 1, selected below, exists and differs from the first
  // sample's 0.
  Instrument().AppendSample();
  Instrument().AppendSample();
  TInstrumentPhraseGenerator& phrases = Instrument().PhraseGenerator();
  TInstrumentPhrase& phrase = *phrases.InsertPhrase(0);
  phrases.SetSelectedPhraseIndex(0);
  song.SetSelectedSampleIndex(1);
  // The selected sample, 1, is posted only if the phrase editor is shown, the playback mode is not
  // kOff and the phrase's instrument column is visible. Each of the last three cases breaks one of
  // these conditions and gets -1.
  struct TCase {
    bool mShown;
    TMode mMode;
    bool mInstrumentColumn;
    int mSample;
  } const cases[] = {
      {true, TMode::kSelective, true, 1},   {true, TMode::kKeymap, true, 1},
      {false, TMode::kSelective, true, -1}, {true, TMode::kOff, true, -1},
      {true, TMode::kSelective, false, -1},
  };
  for (const TCase& c : cases) {
    // mUsesPianoKeys stays false, so even a shown editor lets Z through to the live input.
    editor.mShown = c.mShown;
    phrases.PlaybackMode().SetEnumValue(c.mMode);
    phrase.SetInstrumentColumnVisible(c.mInstrumentColumn);
    Press(kKeyCodeZ);
    Release(kKeyCodeZ);
    EXPECT_EQ(mLiveInput.Take(),
              (std::vector<std::string>{"on 48 velocity -1 sample " + std::to_string(c.mSample),
                                        "off 48"}))
        << c.mShown << " " << static_cast<int>(c.mMode) << " " << c.mInstrumentColumn;
  }
}

// The live note input of the player itself: the note that sounds.
class PlexaKeyboardPianoNoteTest : public PlexaInstanceTest {
 protected:
  // The input handler is reached through Instance(), so a note left held is ended here, in the
  // audio role. That role is left before the base fixture's destructor runs.
  ~PlexaKeyboardPianoNoteTest() override {
    TScopedThreadRole audio(kThreadRoleAudio);
    TNoteOnOffInputHandler::Instance()->ResetAllNotes();
  }
  TTestKeyboardViews mViews;
  TPlexaKeyboardHandler mHandler{mViews};
};

// The sounding note is the posted one plus 12 * (octave - 4). Z posts 48, which gives 36 in octave
// 3 and 0 in octave 0. Key 47 posts 79, which gives 31 in octave 0 but 127 in octave 8; that is
// above 119, so it stays silent.
TEST_F(PlexaKeyboardPianoNoteTest, TheNoteSoundsInTheSongsOctaveUpTo119) {
  struct TCase {
    int mOctave;
    int32_t mCode;
    int mSounding;  // -1: nothing
  } const cases[] = {
      {3, kKeyCodeZ, 36}, {3, kKeyQ, 48}, {3, kKeyCodeComma, 48}, {8, 31, 119},
      {8, 19, -1},        {8, 47, -1},    {0, kKeyCodeZ, 0},      {0, 47, 31},
  };
  TNoteOnOffInputHandler& input = *TNoteOnOffInputHandler::Instance();
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.mOctave) + " " + std::to_string(c.mCode));
    mpDocument->Song()->GlobalSongData()->Octave() = c.mOctave;
    RunRole(kThreadRoleAudio);
    mHandler.HandleKeyEvent(TKeyboardKey(c.mCode, 0), 0, false);
    RunRole(kThreadRoleAudio);
    {
      // The enclosing block ends this role before the release below is handled, which happens
      // outside it just like the press.
      TScopedThreadRole audio(kThreadRoleAudio);
      EXPECT_EQ(input.HeldNoteCount(), c.mSounding == -1 ? 0 : 1);
      if (c.mSounding != -1) {
        EXPECT_EQ(input.LastNote(), c.mSounding);
        // Nothing in this test enables the keyboard velocity, and the note sounds with 127.
        EXPECT_EQ(input.LastVelocity(), 127);
      }
    }
    mHandler.HandleKeyEvent(TKeyboardKey(c.mCode, 0), 1, false);
    RunRole(kThreadRoleAudio);
    TScopedThreadRole audio(kThreadRoleAudio);
    // Holds for the silent cases too: releasing a key whose note was dropped leaves nothing
    // behind.
    EXPECT_EQ(input.HeldNoteCount(), 0);
  }
}

}  // namespace velmora
