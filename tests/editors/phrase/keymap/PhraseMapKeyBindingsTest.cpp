/*
 * Checks the phrase map's key bindings: the table of default keys, the choice of the map a key
 * acts on, and what the handlers do to the song. The fixture stacks two maps of one instrument, so
 * both views share one model and are told apart by focus or by the last press. Keys go straight
 * into the binding table, so a test that wants an effect focuses a map first. Status messages land
 * in a list and undo steps are counted, which shows when a key did nothing. The playing tests add
 * an engine and read its state after rendering.
 */
#include "editors/phrase/keymap/PhraseMapKeyBindings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editors/SongEngineTestSupport.h"
#include "editors/phrase/InstrumentPhraseEditorPreview.h"
#include "editors/phrase/InstrumentPhraseEditorView.h"
#include "editors/phrase/PatternEditorPrefs.h"
#include "editors/phrase/PatternLineEditorTestSupport.h"
#include "editors/phrase/PhraseLinesTestSupport.h"
#include "editors/phrase/keymap/InstrumentPhraseMapView.h"
#include "foundation/system/Messages.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/keybindings/KeyboardTranslator.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/ViewTestSupport.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentPhraseMap.h"
#include "model/instrument/VelmoraInstrument.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;

// What the lookup answers from inside a chosen menu entry.
TInstrumentPhraseMapView* gMenuTarget = nullptr;
// Leaves its answer in a global because the menu entry takes a plain function, which can neither
// capture nor return the view.
void FindTargetFromMenu(bool, bool) { gMenuTarget = FocusedPhraseMapView(); }

}  // namespace

// Two phrase maps of the fixture's instrument (Keymap mode) one above the
// other in the main window's frame; keys go to the "Phrase Map" category.
class PhraseMapKeyBindingsTest : public LineEditTest::LineEditFixture {
 protected:
  static constexpr int kWidth = 1200;

  // Order matters here: the maps need the window, its frame and the song as document root, and the
  // mappings come after the maps so that these follow the change as they would in the editor.
  PhraseMapKeyBindingsTest() {
    TKeyboardTranslator::Create(false);
    mpWindow = mRig.Window(kFrameWindowKind);
    mpWindow->Impl()->SetClientSize(TSurfaceSize{kWidth + 20, 200});
    mpFrame = mRig.FrameIn(*mpWindow);
    mpWindow->SetDocumentRoot(mpSong.Get());
    // The platform holds a bare pointer, so the destructor resets it before the window goes.
    mRig.mpPlatform->mpMainWindow = mpWindow.Get();
    Gesture([&] { Generator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kKeymap); });
    for (int i = 0; i < 2; ++i) {
      mpMaps[i] = new TInstrumentPhraseMapView(mpSong.Get());
      // The maps cover y 10 to 37 and 70 to 97, which the presses in the tests rely on: y 75 hits
      // the second map and y 150 neither.
      mpMaps[i]->SetPosition(10, 10 + 60 * i);
      mpMaps[i]->SetSize(kWidth, 28);
      mpFrame->AddChild(mpMaps[i]);
    }
    SetStatusViewMessagePresenter(this, &PhraseMapKeyBindingsTest::Present);
    RegisterPhraseMapKeyBindings(mBindings);
    Gesture([&] {
      // Three mappings without gaps, each appended so that its index follows its keys. Keys 36 to
      // 119 stay free, and with the middle mapping current a move has room both ways.
      for (const auto& [start, end] : {std::pair{0, 11}, {12, 23}, {24, 35}}) {
        Map().InsertNewPhrase(Map().MappingCount(), nullptr)->SetNoteRange(TRange<int>{start, end});
      }
      Map().SetSelectedMappingIndex(1);
    });
    // Closes the setup's own undo steps, so that tests expecting a step count of zero count from
    // here.
    Settle();
  }
  // Undoes the constructor while the members still exist: the presenter goes first, as it holds a
  // pointer to this fixture, and the translator last.
  ~PhraseMapKeyBindingsTest() override {
    ClearStatusViewMessagePresenter(this, &PhraseMapKeyBindingsTest::Present);
    for (auto& map : mpMaps) mpFrame->RemoveChild(map.Get());
    mRig.mpPlatform->mpMainWindow = nullptr;
    TKeyboardTranslator::Destroy();
  }
  // Static because the presenter is a plain function with an owner pointer; clearing it takes the
  // same pair of owner and function. The message kind is dropped, so tests compare texts alone.
  static void Present(void* owner, const TString& text, TMessageKind) {
    static_cast<PhraseMapKeyBindingsTest*>(owner)->mMessages.push_back(Utf8(text));
  }
  TInstrumentPhraseGenerator& Generator() const {
    return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(0)).PhraseGenerator();
  }
  TInstrumentPhraseMap& Map() const { return Generator().PhraseMap(); }
  // Spells a key as the table test writes it, such as "Control + D". An unbound key gives an empty
  // text, which is what the "Stop Phrase" row expects.
  static std::string KeyText(const TKeyboardKey& key) {
    if (key.KeyCode() == kKeyCodeNone) return "";
    const TKeyboardTranslator* names = TKeyboardTranslator::Instance();
    return Utf8(names->ModifierPrefix(key.Modifiers()) + names->KeyName(key.KeyCode()));
  }
  // Sends a press, not a release, which is the first of the two flags. No view is passed: the
  // handler itself looks up the map to act on.
  void Press(int32_t code, int32_t modifiers) {
    Gesture([&] {
      mBindings.HandleKey(KeyBindingScopeOf<TInstrumentPhraseMapView>(), TKeyboardKey(code, modifiers),
                          false, false);
    });
  }
  // A whole click in frame coordinates; the release keeps the button from staying held into the
  // next step.
  void PressAt(int x, int y) {
    mpFrame->HandleMouseEvent(x, y, kMouseLeftDown, kMouseFlagLeftHeld);
    mpFrame->HandleMouseEvent(x, y, kMouseLeftUp, 0);
  }
  // The lookup while a menu entry runs.
  TInstrumentPhraseMapView* TargetFromMenu() {
    // Cleared first, so that an entry that never ran reads as no target instead of an earlier
    // answer.
    gMenuTarget = nullptr;
    TMenuEntry::ConstructWithThirdHandler(&FindTargetFromMenu)->Invoke();
    return gMenuTarget;
  }

  // Members are destroyed in reverse order, so fonts, rig and skin must stand before the window
  // and views that are built on them.
  ControlsTest::TScopedFonts mFonts;
  ViewsTest::TViewsRig mRig;
  ViewsTest::TScopedSkin mSkin;
  TPtr<TViewWindow> mpWindow;
  TPtr<ViewsTest::TTestMainFrame> mpFrame;
  TPtr<TInstrumentPhraseMapView> mpMaps[2];
  TKeyboardBindings mBindings;
  std::vector<std::string> mMessages;
};

TEST_F(PhraseMapKeyBindingsTest, FourteenRowsInFourTopics) {
  const struct {
    const char* mTopic;
    const char* mName;
    const char* mKey;
    bool mRepeats;
  } rows[] = {
      {"Navigation", "Move to Previous", "Control + Down", true},
      {"Navigation", "Move to Next", "Control + Up", true},
      {"Navigation", "Move to First", "Control + Home", false},
      {"Navigation", "Move to Last", "Control + End", false},
      {"Selection", "Move Selection to Previous", "Left", true},
      {"Selection", "Move Selection to Next", "Right", true},
      {"Selection", "Move Selection to First", "Home", false},
      {"Selection", "Move Selection to Last", "End", false},
      {"Selection", "Select All", "Control + A", false},
      {"Playback", "Play/Stop Phrase", "Return", false},
      {"Playback", "Stop Phrase", "", false},
      {"Edit", "Insert", "Insert", false},
      {"Edit", "Duplicate", "Control + D", false},
      {"Edit", "Delete", "Delete", false},
  };
  const TKeyboardCategory* category = mBindings.CategoryByName(u"Phrase Map");
  ASSERT_NE(category, nullptr);
  EXPECT_EQ(category->mViewClass, KeyBindingScopeOf<TInstrumentPhraseMapView>());
  // Must stop the test on a mismatch, since the loop indexes the expected rows by position.
  ASSERT_EQ(category->mKeyBindings.NodeCount(), 14);
  for (int32_t i = 0; i < 14; ++i) {
    const TKeyBinding& binding = *category->mKeyBindings.At(i);
    EXPECT_EQ(Utf8(binding.mTopic.Value()), rows[i].mTopic) << i;
    EXPECT_EQ(Utf8(binding.mBinding.Value()), rows[i].mName) << i;
    EXPECT_EQ(KeyText(binding.mKey), rows[i].mKey) << rows[i].mName;
    EXPECT_EQ(binding.mAutoRepeat, rows[i].mRepeats) << rows[i].mName;
    // Handlers are found by the binding's name, so renaming a row without its lookup entry fails
    // here.
    EXPECT_EQ(binding.mHandler, TKeyBindingHandler(PhraseMapKeyHandler(binding.mBinding.Value())));
  }
}

TEST_F(PhraseMapKeyBindingsTest, ControlUpIsNextAndArrowsMoveTheSelection) {
  GrabKeyboardFocus(mpMaps[0].Get());
  const struct {
    int32_t mCode;
    int32_t mModifiers;
    // Starting from mapping 1, the second Control + Up stays at 2, as moving past the last mapping
    // does not wrap to the first.
    int mSelected;
  } steps[] = {{kKeyCodeUp, kKeyModifierControl, 2},   {kKeyCodeUp, kKeyModifierControl, 2},
               {kKeyCodeDown, kKeyModifierControl, 1}, {kKeyCodeHome, kKeyModifierControl, 0},
               {kKeyCodeRight, 0, 1},                  {kKeyCodeRight, 0, 2},
               {kKeyCodeLeft, 0, 1},                   {kKeyCodeEnd, kKeyModifierControl, 2}};
  for (const auto& step : steps) {
    Press(step.mCode, step.mModifiers);
    EXPECT_EQ(Map().SelectedMappingIndex(), step.mSelected) << KeyText(TKeyboardKey(step.mCode, step.mModifiers));
  }
}

// Focused map first; while a menu entry runs the map under the last press;
// else the map beside the newest phrase editor; without one, none.
TEST_F(PhraseMapKeyBindingsTest, TheTargetIsFocusedPressedOrBesideTheEditor) {
  EXPECT_EQ(FocusedPhraseMapView(), nullptr) << "no focus, no press, no phrase editor";
  PressAt(20, 75);
  // Focus and last press now name different maps, so the next two checks show which one wins in
  // each case.
  GrabKeyboardFocus(mpMaps[0].Get());
  EXPECT_EQ(FocusedPhraseMapView(), mpMaps[0].Get());
  EXPECT_EQ(TargetFromMenu(), mpMaps[1].Get());
  // Below both maps: the press forgets the second one, and inside a menu entry the focus on the
  // first does not stand in for it.
  PressAt(600, 150);
  EXPECT_EQ(TargetFromMenu(), nullptr);

  // The editor's lines need their fonts and preferences.
  const std::string folder = VelmoraTest::CurrentTestFolder("phrase-map-keys-");
  std::filesystem::create_directories(folder + "Fonts");
  PhraseLinesTest::CopyFixtureFonts(folder);
  SetFontSkinFolder(TDirectory(VelmoraTest::Text(folder)));
  TPatternEditorPrefs::Create(false);
  const TPtr<TInstrumentPhraseEditorView> editor(new TInstrumentPhraseEditorView(mpSong.Get()));
  mpFrame->AddChild(editor);
  EXPECT_EQ(TargetFromMenu(), mpMaps[0].Get()) << "the first map of the editor's window";
  mpFrame->RemoveChild(editor.Get());
  TPatternEditorPrefs::Destroy();
}

// With no focused map, no press over one and no phrase editor every
// handler does nothing and reports nothing.
TEST_F(PhraseMapKeyBindingsTest, WithoutATargetEveryHandlerPasses) {
  ASSERT_EQ(FocusedPhraseMapView(), nullptr);
  const std::string before = PhraseXml();
  mMessages.clear();
  const TKeyboardCategory* category = mBindings.CategoryByName(u"Phrase Map");
  ASSERT_NE(category, nullptr);
  for (int32_t i = 0; i < category->mKeyBindings.NodeCount(); ++i) {
    const TKeyBinding& binding = *category->mKeyBindings.At(i);
    const TKeyBindingHandler::TFunction handler = PhraseMapKeyHandler(binding.mBinding.Value());
    ASSERT_NE(handler, nullptr) << Utf8(binding.mBinding.Value());
    Gesture([&] {
      // Both a press and a release, called directly so that no key lookup can hide a handler that
      // acts.
      handler(false, false);
      handler(true, false);
    });
  }
  EXPECT_EQ(Map().MappingCount(), 3);
  EXPECT_EQ(Map().SelectedMappingIndex(), 1);
  EXPECT_EQ(PhraseXml(), before);
  EXPECT_EQ(StepCount(), 0);
  EXPECT_TRUE(mMessages.empty());
}

TEST_F(PhraseMapKeyBindingsTest, DuplicateWithoutRoomSaysSo) {
  GrabKeyboardFocus(mpMaps[0].Get());
  Gesture([&] {
    // Takes all keys left, 36 to 119, so nothing is free after the mapping to be cloned.
    Map().InsertNewPhrase(Map().MappingCount(), nullptr)->SetNoteRange(TRange<int>{36, 119});
    Map().SetSelectedMappingIndex(3);
  });
  Settle();
  mMessages.clear();
  // Counts three codes on from A to reach D, which relies on letter key codes being consecutive.
  Press(kKeyCodeA + ('D' - 'A'), kKeyModifierControl);
  EXPECT_EQ(Map().MappingCount(), 4);
  EXPECT_EQ(mMessages, (std::vector<std::string>{"Couldn't clone, not enough space."}));

  Press(kKeyCodeDelete, 0);
  EXPECT_EQ(Map().MappingCount(), 3);
  EXPECT_EQ(LastStepName().empty(), false);
}

// Only presses act: the release of every bound key leaves the map, its
// selection and the undo history alone.
TEST_F(PhraseMapKeyBindingsTest, KeyReleasesDoNothing) {
  GrabKeyboardFocus(mpMaps[0].Get());
  const int steps = StepCount();
  const TKeyboardCategory* category = mBindings.CategoryByName(u"Phrase Map");
  ASSERT_NE(category, nullptr);
  for (int32_t i = 0; i < category->mKeyBindings.NodeCount(); ++i) {
    const TKeyboardKey key = category->mKeyBindings.At(i)->mKey;
    if (key.KeyCode() == kKeyCodeNone) continue;
    Gesture([&] { mBindings.HandleKey(KeyBindingScopeOf<TInstrumentPhraseMapView>(), key, true, false); });
    EXPECT_EQ(Map().MappingCount(), 3) << KeyText(key);
    EXPECT_EQ(Map().SelectedMappingIndex(), 1) << KeyText(key);
    // Select All keeps the current mapping, so the index above would not reveal it; the number of
    // target phrases would.
    EXPECT_EQ(mpMaps[0]->ContainerView().TargetPhrases().Count(), 1) << KeyText(key);
  }
  EXPECT_EQ(StepCount(), steps);
  EXPECT_TRUE(mMessages.empty());
}

// The maps over an engine of the song, without a phrase editor.
class PhraseMapPlayTest : public PhraseMapKeyBindingsTest {
 protected:
  // Ties the two global objects to a scope and destroys them in reverse order of creation.
  struct TScopedPreviewPrefs {
    TScopedPreviewPrefs() {
      TPlayerPrefs::Create(false);
      TInstancePhrasePreview::Create(false);
    }
    ~TScopedPreviewPrefs() {
      TInstancePhrasePreview::Destroy();
      TPlayerPrefs::Destroy();
    }
  };
  // Reads the player's side of the song, so callers render once after a start or stop before
  // asking.
  bool PreviewRuns() {
    TPlayerSong& song = mEngine.Get()->PlayerSong();
    return song.IsPhrasePreviewPlaying(song.PreviewTrackIndex());
  }

  // Declared before the engine, so these objects exist before it starts and outlive it.
  TScopedPreviewPrefs mPrefs;
  TScopedSongEngine mEngine{mpSong.Get(), 44100, 256};
};

// Without an editor the focused map's "Play/Stop Phrase" plays the
// selected mapping's phrase on its keys, as a tile plays, and its "Stop
// Phrase" ends it; neither records a step.
TEST_F(PhraseMapPlayTest, PlayStartsTheSelectedMappingWithoutAnEditor) {
  ASSERT_EQ(TInstrumentPhraseEditorView::Current(), nullptr);
  GrabKeyboardFocus(mpMaps[0].Get());
  mEngine.Render(1);
  // Fetched by name because this binding has no default key to press.
  const TKeyBindingHandler::TFunction stop = PhraseMapKeyHandler(u"Stop Phrase");
  ASSERT_NE(stop, nullptr);
  for (int selected : {1, 2, 0}) {
    SCOPED_TRACE(selected);
    Map().SetSelectedMappingIndex(selected);
    TInstrumentPhraseMapping& mapping = *Map().MappingAt(selected);
    Press(kKeyCodeReturn, 0);
    mEngine.Render(1);
    ASSERT_TRUE(PreviewRuns());
    EXPECT_EQ(mEngine.PhrasePreviewColumn().PhraseIndex(), mapping.PhraseIndexValue());
    // The note must lie on the mapping's own keys: for mapping 1 that is 12 to 23.
    const int note = mEngine.PhrasePreviewColumn().PhraseBaseNote();
    EXPECT_GE(note, mapping.NoteRangeStart().Value());
    EXPECT_LE(note, mapping.NoteRangeEnd().Value());
    stop(false, false);
    mEngine.Render(1);
    EXPECT_FALSE(PreviewRuns());
  }
  // No start may be left waiting, or a later render could still begin a phrase after its stop.
  EXPECT_EQ(TInstancePhrasePreview::Instance()->State().mPendingStarts.load(), 0);
  // Without a selected mapping the key plays nothing.
  Map().SetSelectedMappingIndex(-1);
  Press(kKeyCodeReturn, 0);
  mEngine.Render(1);
  EXPECT_FALSE(PreviewRuns());
  EXPECT_EQ(StepCount(), 0);
}

}  // namespace velmora
