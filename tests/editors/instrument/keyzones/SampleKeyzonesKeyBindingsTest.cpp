/*
 * Checks the keyzone map's shortcuts twice: as a table of rows registered into fresh bindings, and
 * in use, with key presses sent to a shown map. The fixture builds the same table inside the
 * window's own bindings and makes that window the platform's main one. Press() then sends a key
 * down and up within one gesture, and the tests read the selection, the zones and the number of
 * undo steps through the base fixture. The menu test follows the same bindings to the captions'
 * shortcuts, before and after keys are changed.
 */
#include "editors/instrument/keyzones/SampleKeyzonesKeyBindings.h"

#include <gtest/gtest.h>

#include "KeyzonesTestSupport.h"
#include "gui/keybindings/KeyBindingTableCheck.h"
#include "gui/views/MenuEntry.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;

constexpr auto KeyzonesLetter = &KeyBindingsTest::LetterKeyCode;

TEST(SampleKeyzonesKeyBindingsTest, TheTableHoldsTenRowsWithTheirKeysInOrder) {
  constexpr int32_t C = kKeyModifierControl;
  // Row order matters: the lambda below casts an index to TSampleKeyzonesCommand, so the rows must
  // stand in the order of that enum. The last column is true for the four arrows, which act again
  // while held, and false for the rest, such as the generator keys, which ignore repeats.
  const std::vector<KeyBindingsTest::TTableRow> rows = {
      {"Navigation", "Select Previous by Note", kKeyCodeLeft, 0, true},
      {"Navigation", "Select Next by Note", kKeyCodeRight, 0, true},
      {"Navigation", "Select Previous by Velocity", kKeyCodeUp, 0, true},
      {"Navigation", "Select Next by Velocity", kKeyCodeDown, 0, true},
      {"Edit", "Select All", KeyzonesLetter(u'A'), C, false},
      {"Edit", "Delete Selected", kKeyCodeDelete, 0, false},
      {"Edit", "Delete Selected (2nd)", kKeyCodeBack, 0, false},
      {"Generate", "Drum Kit Map", KeyzonesLetter(u'D'), C, false},
      {"Generate", "Distributed Range Map", KeyzonesLetter(u'E'), C, false},
      {"Generate", "Layered Map", KeyzonesLetter(u'L'), C, false},
  };
  TKeyboardBindings bindings;
  RegisterSampleKeyzonesKeyBindings(bindings);
  // Done here as in the fixture below, so the rows are compared with what remains after this pass.
  bindings.RemoveInvalidBindings();
  KeyBindingsTest::ExpectTable(
      bindings, u"Sample Keyzones", KeyBindingScopeOf<TSampleSplitMapView>(), rows,
      [](int32_t i) { return SampleKeyzonesKeyHandler(TSampleKeyzonesCommand(i)); });
  // one handler for both delete keys: its key is the first one's
  EXPECT_EQ(SampleKeyzonesKeyHandler(kDeleteSelectedKeyzones),
            SampleKeyzonesKeyHandler(kDeleteSelectedKeyzones2nd));
  // Asked with the second command's handler, yet the answer is Delete and not Back. The menu test
  // below sees the same effect: "Remove" shows Delete's key.
  EXPECT_EQ(bindings.KeyForHandlerFunction(SampleKeyzonesKeyHandler(kDeleteSelectedKeyzones2nd)),
            TKeyboardKey(kKeyCodeDelete, 0));
}

// The rig's window as the main window, with the "Sample Keyzones" table
// in its registry; keys go in as they come from the focused map.
class SampleKeyzonesKeysTest : public KeyzonesTest {
 protected:
  SampleKeyzonesKeysTest() {
    // The creator is installed just long enough for ResetKeyBindings() to build a
    // TKeyboardBindings for this window, then cleared so it does not outlast the fixture's setup.
    SetWindowKeyBindingsCreator([] { return TPtr<TWindowKeyBindings>(new TKeyboardBindings()); });
    mpWindow->ResetKeyBindings();
    SetWindowKeyBindingsCreator(nullptr);
    // The cast gives null for another kind of bindings, and the next line dereferences it, so the
    // creator must be in place before the reset.
    mpBindings = dynamic_cast<TKeyboardBindings*>(mpWindow->KeyBindings());
    RegisterSampleKeyzonesKeyBindings(*mpBindings);
    mpBindings->RemoveInvalidBindings();
    mRig.mpPlatform->mpMainWindow = mpWindow.Get();
  }
  // Runs before the base fixture lets go of the window, so the platform is not left with a pointer
  // to a destroyed one.
  ~SampleKeyzonesKeysTest() override { mRig.mpPlatform->mpMainWindow = nullptr; }
  // Down and up as one gesture; the steps it recorded.
  int Press(const TKeyboardKey& key) {
    // Returns the growth of the undo chain: 0 for a key that just selects, 1 for one that edits.
    // HandleKey()'s third argument is true for a release, the fourth for a repeat of a held key.
    const int before = Steps();
    Gesture([&] {
      mpBindings->HandleKey(KeyBindingScopeOf<TSampleSplitMapView>(), key, false, false);
      mpBindings->HandleKey(KeyBindingScopeOf<TSampleSplitMapView>(), key, true, false);
    });
    return Steps() - before;
  }

  // Not owned; the bindings belong to the window.
  TKeyboardBindings* mpBindings = nullptr;
};

TEST_F(SampleKeyzonesKeysTest, KeysSelectDeleteAndGenerateOnTheCurrentMap) {
  // Zones 1 and 2 share notes 10 to 19 and differ in velocity, which gives the up and down arrows
  // somewhere to go.
  AddZones({{0, 9, 0, 127, 0}, {10, 19, 0, 63, 10}, {10, 19, 64, 127, 10}, {20, 29, 0, 127, 20}});
  MakeMap();
  ASSERT_EQ(TSampleSplitMapView::Current(), mpMap.Get());
  Container().SetCurrentZone(&Mapping(0), true);
  struct TCase {
    const char* mWhat;
    TKeyboardKey mKey;
    std::vector<int> mSelected;
  };
  // The cases form a chain, each starting from the selection the one before left: 0, 1, 2, 1, 0,
  // then all four. Reordering them changes the expected results. "Previous" by velocity goes to
  // the higher start, from 0 to 64.
  const TCase moves[] = {
      {"next by note", TKeyboardKey(kKeyCodeRight, 0), {1}},
      {"previous by velocity", TKeyboardKey(kKeyCodeUp, 0), {2}},
      {"next by velocity", TKeyboardKey(kKeyCodeDown, 0), {1}},
      {"previous by note", TKeyboardKey(kKeyCodeLeft, 0), {0}},
      {"select all", TKeyboardKey(KeyzonesLetter(u'A'), kKeyModifierControl), {0, 1, 2, 3}},
  };
  for (const TCase& c : moves) {
    SCOPED_TRACE(c.mWhat);
    EXPECT_EQ(Press(c.mKey), 0);
    EXPECT_EQ(Selected(), c.mSelected);
  }
  // Shift held extends from the anchor over the zones between
  Container().SetCurrentZone(&Mapping(0), true);
  // Shift is set on the map and not in the key, which keeps modifiers 0. It has to be reset
  // afterwards, or later selections would extend as well.
  mpMap->SetModifierKeys(kKeyModifierShift);
  Press(TKeyboardKey(kKeyCodeRight, 0));
  mpMap->SetModifierKeys(0);
  // Moving from zone 0 to zone 1 spans notes 0 to 19. Zone 2 lies on notes 10 to 19 and is taken
  // along, zone 3 starts at 20 and is not; the zone reached is current and so comes first.
  EXPECT_EQ(Selected(), (std::vector<int>{1, 0, 2}));
  // Delete and Back each delete the selection as one step
  Container().SetCurrentZone(&Mapping(3), true);
  EXPECT_EQ(Press(TKeyboardKey(kKeyCodeDelete, 0)), 1);
  EXPECT_EQ(Samples().SampleCount(), 3);
  // Deleting the last sample left indices 0 to 2, so 2 is the last one now.
  Container().SetCurrentZone(&Mapping(2), true);
  EXPECT_EQ(Press(TKeyboardKey(kKeyCodeBack, 0)), 1);
  EXPECT_EQ(Samples().SampleCount(), 2);
  // a key's release alone runs nothing
  Container().SetCurrentZone(&Mapping(1), true);
  // Sent directly, because Press() would put a key down before the release.
  mpBindings->HandleKey(KeyBindingScopeOf<TSampleSplitMapView>(), TKeyboardKey(kKeyCodeDelete, 0),
                        true, false);
  EXPECT_EQ(Samples().SampleCount(), 2);
  // the layered map: every zone over all notes, one step
  EXPECT_EQ(Press(TKeyboardKey(KeyzonesLetter(u'L'), kKeyModifierControl)), 1);
  EXPECT_EQ(ZoneOf(0).mNoteStart, 0);
  EXPECT_EQ(ZoneOf(1).mNoteStart, 0);
  // the distributed range map splits the notes; the drum kit gives single keys
  EXPECT_EQ(Press(TKeyboardKey(KeyzonesLetter(u'E'), kKeyModifierControl)), 1);
  EXPECT_LT(ZoneOf(0).mNoteEnd, ZoneOf(1).mNoteStart);
  EXPECT_EQ(Press(TKeyboardKey(KeyzonesLetter(u'D'), kKeyModifierControl)), 1);
  EXPECT_EQ(ZoneOf(0).mNoteStart, ZoneOf(0).mNoteEnd);
  // without a map nothing happens
  mpWindowFrame->RemoveChild(mpShown.Get());
  // Both pointers refer to the removed view and both are dropped. With mpShown null the fixture's
  // destructor does not remove the child again; with mpMap null, Container() and Selected() can no
  // longer be used in this test.
  mpShown = nullptr;
  mpMap = nullptr;
  ASSERT_EQ(TSampleSplitMapView::Current(), nullptr);
  EXPECT_EQ(Press(TKeyboardKey(kKeyCodeDelete, 0)), 0);
  EXPECT_EQ(Press(TKeyboardKey(KeyzonesLetter(u'D'), kKeyModifierControl)), 0);
  EXPECT_EQ(Samples().SampleCount(), 2);
}

// A held arrow walks on; a held generator key fires once; with Back moved
// to another key, Delete still deletes and Back no more.
TEST_F(SampleKeyzonesKeysTest, ArrowsRepeatAndDeleteOutlivesMovingBack) {
  AddZones({{0, 9, 0, 127, 0}, {10, 19, 0, 127, 10}, {20, 29, 0, 127, 20}});
  MakeMap();
  Container().SetCurrentZone(&Mapping(0), true);
  const TKeyBindingScope scope = KeyBindingScopeOf<TSampleSplitMapView>();
  for (int repeat = 0; repeat < 2; ++repeat) {
    // The first round is a fresh press, the second a repeat, walking from zone 0 over 1 to 2
    // without a release between them. A true result means the key was handled.
    EXPECT_TRUE(mpBindings->HandleKey(scope, TKeyboardKey(kKeyCodeRight, 0), false, repeat > 0));
  }
  EXPECT_EQ(Selected(), (std::vector<int>{2}));
  const int steps = Steps();
  const TKeyboardKey layered(KeyzonesLetter(u'L'), kKeyModifierControl);
  // Sent as a repeat with no first press, so the generator must not run and the step count stays
  // as it was.
  Gesture([&] { mpBindings->HandleKey(scope, layered, false, true); });
  EXPECT_EQ(Steps(), steps);

  mpBindings->CategoryByName(TString(u"Sample Keyzones"))
      ->FindBinding(TString(u"Edit"), TString(u"Delete Selected (2nd)"))
      ->SetKey(TKeyboardKey(kKeyCodeInsert, 0));
  // Both delete commands share a handler, but each row has its own key: moving the second row to
  // Insert frees Back and leaves Delete working.
  EXPECT_EQ(Press(TKeyboardKey(kKeyCodeBack, 0)), 0);
  EXPECT_EQ(Samples().SampleCount(), 3);
  EXPECT_EQ(Press(TKeyboardKey(kKeyCodeDelete, 0)), 1);
  EXPECT_EQ(Samples().SampleCount(), 2);
}

TEST_F(SampleKeyzonesKeysTest, TheSampleMappingsMenuShowsTheBoundKeysAndFollowsARebinding) {
  AddZones({{0, 59, 0, 127, 0}, {60, 119, 0, 127, 60}});
  MakeMap();
  // Each entry's caption with the key it shows: code and modifiers.
  const auto keys = [&] {
    // The entries are fetched anew on each call, so a second call sees the keys bound by then. An
    // entry without a shortcut gives its caption alone, such as "Insert New"; one with a shortcut
    // reads like "Remove 102/0".
    std::vector<std::string> lines;
    for (const TPtr<TMenuEntry>& entry : Container().ContextMenuEntries()) {
      const TKeyboardKey key = entry->ShortcutKey();
      lines.push_back(Utf8(entry->mCaption) + (entry->HasShortcut()
                                                   ? " " + std::to_string(key.KeyCode()) + "/" +
                                                         std::to_string(key.Modifiers())
                                                   : ""));
    }
    return lines;
  };
  // A 11, D 14, E 15, K 21, L 22; Delete 102; Control 2
  EXPECT_EQ(keys(),
            (std::vector<std::string>{"Select All 11/2", "Insert New", "Remove 102/0",
                                      "Move to 'Note-Off Layer'", "Generate Drum Kit 14/2",
                                      "Distribute Equally 15/2", "Layer all Samples 22/2"}));
  TKeyboardCategory* category = mpBindings->CategoryByName(TString(u"Sample Keyzones"));
  category->FindBinding(TString(u"Edit"), TString(u"Delete Selected"))
      ->SetKey(TKeyboardKey(KeyzonesLetter(u'K'), kKeyModifierControl));
  category->FindBinding(TString(u"Generate"), TString(u"Layered Map"))
      ->SetKey(TKeyboardKey(kKeyCodeNone, 0));
  const std::vector<std::string> rebound = keys();
  // The first delete row now holds Control+K, code 21 with modifier 2, and the menu shows it in
  // place of Delete.
  EXPECT_EQ(rebound[2], "Remove 21/2");
  // Taking the key away does not take the shortcut away: HasShortcut() stays true and the empty
  // key reads as code -1 without modifiers.
  EXPECT_EQ(rebound[6], "Layer all Samples -1/0");
}

}  // namespace

}  // namespace velmora

namespace velmora {

// On the Note-Off layer the generator keys change nothing.
TEST_F(SampleKeyzonesKeysTest, GeneratorKeysDoNothingOnTheNoteOffLayer) {
  AddZones({{0, 9, 0, 127, 0}, {10, 19, 0, 127, 10}});
  MakeMap();
  // The zones were added on layer 0, so the map now shows the other layer while the checks below
  // still read the samples of the first.
  mpMap->SetLayer(1);
  for (const char16_t letter : {u'D', u'E', u'L'}) {
    EXPECT_EQ(Press(TKeyboardKey(KeyzonesLetter(letter), kKeyModifierControl)), 0) << char(letter);
  }
  EXPECT_EQ(ZoneOf(0), (TZone{0, 9, 0, 127, 0}));
  // Zone 1 is the telling one: the layered map would have moved its start from 10 to 0.
  EXPECT_EQ(ZoneOf(1), (TZone{10, 19, 0, 127, 10}));
}

}  // namespace velmora
