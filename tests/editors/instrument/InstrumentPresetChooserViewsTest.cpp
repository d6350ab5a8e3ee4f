// The five preset choosers of the instrument editor's tab headers: their
// tooltips, targets and options, the preparation before a load, the hiding
// of the set and chain choosers and the library icon's colours.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editors/envelopes_presets/presets/PresetChooserView.h"
#include "editors/instrument/InstrumentPresetChooserViews.h"
#include "editors/instrument/keyzones/KeyzonesTestSupport.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/BackgroundView.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/TrackTestSupport.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/SampleModulationSet.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

// The table's cases reach the fixture from outside: its helpers are public.
class InstrumentPresetChoosersTest : public KeyzonesTest {
 public:
  // Deleting at index 0 until the count is zero empties both lists whatever their length, so every
  // test starts without a chain or a set. The later checks on an empty kind rest on this.
  InstrumentPresetChoosersTest() {
    while (Samples().DeviceChainCount() > 0) Samples().DeleteDeviceChain(0);
    while (Samples().ModulationSetCount() > 0) Samples().DeleteModulationSet(0);
    // The removals above are setup only and must not stay behind as steps that can be undone.
    mpSong->ClearUndoHistory();
    // On the body's panel, as the tab headers show them.
    mpHost = new TBackgroundView(kBackgroundBodyPanel);
    Show(mpHost);
  }
  // The local pointer ends with the call. The returned reference then relies on the host's child
  // list, so it must not be used once RemoveChild has taken the chooser out.
  template <typename TChooser>
  TChooser& Make() {
    const TPtr<TChooser> chooser(new TChooser(mpSong.Get()));
    // The count is read before the chooser is added, so the first one lands at y 10, the second at
    // 34 and a fifth at 10 + 24 * 4 = 106. Rows of 24 keep them from sharing a position.
    chooser->SetPosition(10, 10 + 24 * mpHost->Children().Count());
    // Only the width is set here; the height is the one the chooser already has.
    chooser->SetSize(200, chooser->Height());
    mpHost->AddChild(chooser);
    Draw();
    return *chooser;
  }
  using KeyzonesTest::Samples;
  TInstrumentPhraseGenerator& Phrases() const { return Instrument().PhraseGenerator(); }
  // Appends at the end, since the insert index equals the current count, and then drops the undo
  // steps. Callers select the sample themselves when they need it selected.
  void AddSample() {
    Samples().InsertSample(Samples().SampleCount(), false, false, 0);
    mpSong->ClearUndoHistory();
  }

  TPtr<TView> mpHost;
};

// A chooser made on the song, the object its kind selects (made when
// asked) and whether it then may load and store.
struct TChooserCase {
  const char* mName;
  // Returns the common base by reference, so that one loop can drive choosers of different
  // classes.
  std::function<TInstrumentPresetChooserViewBase&(InstrumentPresetChoosersTest&)> mMake;
  // Creates and selects the object where the kind needs it, and returns the node that the chooser
  // must show from then on.
  std::function<TPresetDocumentNode*(InstrumentPresetChoosersTest&)> mSelect;
  const char* mTooltip;
  // Without a selection: loading, storing, and bound to a placeholder.
  bool mLoadsUnselected;
  bool mStoresUnselected;
  // A placeholder is told by its missing parent: it is a preset node that hangs in no document.
  bool mPlaceholder;
};

// Each row is checked twice on the same chooser, first with nothing of its kind selected and then
// after mSelect. The second round therefore also proves that the chooser follows a selection made
// after it was built.
TEST_F(InstrumentPresetChoosersTest, EachChooserHasItsTooltipTargetAndOptions) {
  const TChooserCase cases[] = {
      {"phrase",
       [](InstrumentPresetChoosersTest& t) -> TInstrumentPresetChooserViewBase& {
         return t.Make<TInstrumentPhrasePresetChooserView>();
       },
       [](InstrumentPresetChoosersTest& t) -> TPresetDocumentNode* {
         // Inserting and selecting are separate steps here, so the row does not depend on whether
         // an insertion selects by itself.
         t.Phrases().InsertPhrase(0);
         t.Phrases().SetSelectedPhraseIndex(0);
         return t.Phrases().PhraseAt(0);
       },
       "Click to load, store or manage phrase presets.", true, false, true},
      {"keyzones",
       [](InstrumentPresetChoosersTest& t) -> TInstrumentPresetChooserViewBase& {
         return t.Make<TSampleSplitMapPresetChooserView>();
       },
       [](InstrumentPresetChoosersTest& t) -> TPresetDocumentNode* {
         // The split map exists without any selection, so there is nothing to insert. That is why
         // this row alone may store from the start and has no placeholder, and why its node is the
         // same before and after this call.
         return &t.Samples().SplitMap();
       },
       "Click to load, store or manage multi-sample presets.", true, true, false},
      {"sample",
       [](InstrumentPresetChoosersTest& t) -> TInstrumentPresetChooserViewBase& {
         return t.Make<TSamplePresetChooserView>();
       },
       [](InstrumentPresetChoosersTest& t) -> TPresetDocumentNode* {
         // This leaves a sample behind. The loop below clears the samples ahead of each row, so
         // index 0 is the sample just added.
         t.AddSample();
         t.Samples().SetSelectedSampleIndex(0);
         return t.Samples().Sample(0);
       },
       "Click to load, store or manage sample presets.", true, false, true},
      {"modulation set",
       [](InstrumentPresetChoosersTest& t) -> TInstrumentPresetChooserViewBase& {
         return t.Make<TSampleModulationPresetChooserView>();
       },
       [](InstrumentPresetChoosersTest& t) -> TPresetDocumentNode* {
         t.Samples().InsertModulationSet(0);
         t.Samples().SetSelectedModulationSetIndex(0);
         return t.Samples().ModulationSet(0);
       },
       "Click to load, store or manage modulation set presets.", true, false, true},
      {"effect chain",
       [](InstrumentPresetChoosersTest& t) -> TInstrumentPresetChooserViewBase& {
         return t.Make<TSampleEffectsPresetChooserView>();
       },
       [](InstrumentPresetChoosersTest& t) -> TPresetDocumentNode* {
         t.Samples().InsertDeviceChain(0);
         t.Samples().SetSelectedDeviceChainIndex(0);
         return t.Samples().SampleDeviceChain(0);
       },
       "Click to load, store or manage effect chain presets.", true, false, true},
  };
  for (const TChooserCase& c : cases) {
    // Adds the row's name to a failure message, as the expectations below are shared by all rows.
    SCOPED_TRACE(c.mName);
    while (Samples().SampleCount() > 0) Samples().DeleteSample(0, false, false);
    TInstrumentPresetChooserViewBase& view = c.mMake(*this);
    TPresetChooserView& chooser = view.PresetChooser();
    EXPECT_EQ(Utf8(chooser.ToolTipText()), c.mTooltip);
    // This one stops the test on failure because the next line dereferences the node.
    ASSERT_NE(chooser.PresetNode(), nullptr);
    // Compares two truths: a node without a parent must be a placeholder, and one with a parent
    // must not be. For "phrase" both sides are true, for "keyzones" both are false.
    EXPECT_EQ(chooser.PresetNode()->Parent() == nullptr, c.mPlaceholder);
    EXPECT_EQ(chooser.IsLoadEnabled(), c.mLoadsUnselected);
    EXPECT_EQ(chooser.IsStoreEnabled(), c.mStoresUnselected);

    // Nothing is redrawn or refreshed by hand between this call and the checks, so the chooser has
    // to react to the change of selection itself.
    TPresetDocumentNode* selected = c.mSelect(*this);
    EXPECT_EQ(chooser.PresetNode(), selected);
    EXPECT_TRUE(chooser.IsLoadEnabled());
    EXPECT_TRUE(chooser.IsStoreEnabled());
    // Empties the host again, so the next row's chooser is placed at y 10 too. The references view
    // and chooser end their use here.
    mpHost->RemoveChild(&view);
  }
}

// The preset is saved from a phrase that is then deleted, so a phrase found after the load can
// only come from the load itself.
TEST_F(InstrumentPresetChoosersTest, APhrasePresetWithoutPhrasesMakesOneAndLoadsIntoIt) {
  // A user preset of a phrase of 48 lines; then no phrase is left.
  TInstrumentPhrase* source = Phrases().InsertPhrase(0);
  // The line count is the mark by which the loaded phrase is recognised at the end.
  source->SetNumberOfLines(48);
  ASSERT_TRUE(source->SaveUserPreset(Text("Long")));
  Phrases().DeletePhrase(0);
  mpSong->ClearUndoHistory();
  ASSERT_EQ(Phrases().PhraseCount(), 0);

  TInstrumentPhrasePresetChooserView& view = Make<TInstrumentPhrasePresetChooserView>();
  TPresetChooserView& chooser = view.PresetChooser();
  // A preset is looked up by name and library together. The library is taken from the last entry,
  // with three presets from entry 2, which relies on the saved preset's library being listed last.
  // The node asked is the placeholder, as no phrase exists yet.
  const int index = chooser.PresetNode()->IndexOfPreset(
      Text("Long"),
      chooser.PresetNode()->PresetInfoAt(chooser.PresetNode()->PresetCount() - 1).mLibrary);
  // A negative index would mean that the preset was not found, and it must not reach
  // OnPresetEntry.
  ASSERT_GE(index, 0);
  EXPECT_FALSE(chooser.IsStoreEnabled());
  // This single call has to make the phrase, select it and load the preset into it; the checks
  // below read the result with no step in between.
  chooser.OnPresetEntry(index);
  ASSERT_EQ(Phrases().PhraseCount(), 1);
  EXPECT_EQ(Phrases().SelectedPhraseIndex(), 0);
  // The chooser has moved from its placeholder to the new phrase, which is also what turns storing
  // on below.
  EXPECT_EQ(chooser.PresetNode(), Phrases().PhraseAt(0));
  EXPECT_EQ(Phrases().PhraseAt(0)->NumberOfLines(), 48);
  EXPECT_TRUE(chooser.IsStoreEnabled());
}

// Loading and storing are judged apart: an alias sample blocks the first only.
TEST_F(InstrumentPresetChoosersTest, AnAliasSampleCannotLoadButCanStore) {
  AddSample();
  AddSample();
  // The flag is set directly through its observable, which is enough for the chooser; no real
  // alias relation is built between the two samples.
  Samples().Sample(1)->IsAliasObservable() = true;
  TSamplePresetChooserView& view = Make<TSamplePresetChooserView>();
  Samples().SetSelectedSampleIndex(1);
  EXPECT_FALSE(view.PresetChooser().IsLoadEnabled());
  EXPECT_TRUE(view.PresetChooser().IsStoreEnabled());
  // Going back to the plain sample must enable loading again, so the state is taken anew from each
  // selected sample and does not stick.
  Samples().SetSelectedSampleIndex(0);
  EXPECT_TRUE(view.PresetChooser().IsLoadEnabled());
}

// The set and chain choosers hide while their kind exists and none is
// selected; the other three never hide.
struct TKindCase {
  const char* mName;
  std::function<TInstrumentPresetChooserViewBase&(InstrumentPresetChoosersTest&)> mMake;
  // Inserts at the given index; the test calls it with 0 and then 1, so the list grows at its end.
  std::function<void(InstrumentPresetChoosersTest&, int)> mInsert;
  std::function<void(InstrumentPresetChoosersTest&, int)> mDelete;
  // An index of -1 clears the selection.
  std::function<void(InstrumentPresetChoosersTest&, int)> mSelect;
};

// Only the two kinds that hide have a row. The sample chooser, which stays visible, is checked
// separately at the end of the test.
const TKindCase kHidingKinds[] = {
    {"modulation set",
     [](InstrumentPresetChoosersTest& t) -> TInstrumentPresetChooserViewBase& {
       return t.Make<TSampleModulationPresetChooserView>();
     },
     [](InstrumentPresetChoosersTest& t, int i) { t.Samples().InsertModulationSet(i); },
     [](InstrumentPresetChoosersTest& t, int i) { t.Samples().DeleteModulationSet(i); },
     [](InstrumentPresetChoosersTest& t, int i) { t.Samples().SetSelectedModulationSetIndex(i); }},
    {"effect chain",
     [](InstrumentPresetChoosersTest& t) -> TInstrumentPresetChooserViewBase& {
       return t.Make<TSampleEffectsPresetChooserView>();
     },
     [](InstrumentPresetChoosersTest& t, int i) { t.Samples().InsertDeviceChain(i); },
     [](InstrumentPresetChoosersTest& t, int i) { t.Samples().DeleteDeviceChain(i); },
     [](InstrumentPresetChoosersTest& t, int i) { t.Samples().SetSelectedDeviceChainIndex(i); }},
};

TEST_F(InstrumentPresetChoosersTest, TheSetAndChainChoosersHideWhileTheirKindIsUnselected) {
  for (const TKindCase& c : kHidingKinds) {
    SCOPED_TRACE(c.mName);
    TInstrumentPresetChooserViewBase& view = c.mMake(*this);
    // Looks at the view's first child, since the chooser inside is what hides while the
    // surrounding view stays in the host. The lambda holds a reference to view and is valid only
    // until the end of the round.
    const auto shown = [&view] { return view.Children()[0]->IsVisible(); };
    // With no object of the kind at all the chooser has to stay visible, because loading a preset
    // is then a way to make the first one.
    EXPECT_TRUE(shown());
    c.mInsert(*this, 0);
    c.mInsert(*this, 1);
    // Cleared explicitly, as an insertion may have selected one of the two.
    c.mSelect(*this, -1);
    EXPECT_FALSE(shown());
    c.mSelect(*this, 1);
    EXPECT_TRUE(shown());
    // A deletion may select one; without a selection the last one goes.
    c.mDelete(*this, 1);
    c.mSelect(*this, -1);
    EXPECT_FALSE(shown());
    c.mDelete(*this, 0);
    // The selection is still none, but the count has gone from 1 to 0, so the reason for hiding is
    // gone and the chooser returns.
    EXPECT_TRUE(shown());
    mpHost->RemoveChild(&view);
  }
  // The sample chooser stays with samples and none selected.
  AddSample();
  Samples().SetSelectedSampleIndex(-1);
  TSamplePresetChooserView& samples = Make<TSamplePresetChooserView>();
  EXPECT_TRUE(samples.Children()[0]->IsVisible());
}

// Before a load without a selection: the kind's first object is made when
// there is none (sets and chains then serve every sample), else the last
// one is selected; with one selected nothing changes.
TEST_F(InstrumentPresetChoosersTest, ThePreparationMakesOrSelectsTheLastTarget) {
  // Each row reduces its kind to the same few operations on counts and indices, so that the three
  // situations below are written once for all of them.
  struct TCase {
    const char* mName;
    std::function<TInstrumentPresetChooserViewBase&(InstrumentPresetChoosersTest&)> mMake;
    std::function<int(InstrumentPresetChoosersTest&)> mCount;
    // Appends one object. Its index is the count from before the call.
    std::function<void(InstrumentPresetChoosersTest&)> mInsertLast;
    std::function<int(InstrumentPresetChoosersTest&)> mSelected;
    std::function<void(InstrumentPresetChoosersTest&, int)> mSelect;
    std::function<TPresetDocumentNode*(InstrumentPresetChoosersTest&, int)> mAt;
    // The samples' index of the kind, or null where samples hold none.
    std::function<int(InstrumentPresetChoosersTest&, int)> mOfSample;
  };
  // The keyzones have no row, as their split map is there without being made or selected.
  const TCase cases[] = {
      {"phrase",
       [](InstrumentPresetChoosersTest& t) -> TInstrumentPresetChooserViewBase& {
         return t.Make<TInstrumentPhrasePresetChooserView>();
       },
       [](InstrumentPresetChoosersTest& t) { return t.Phrases().PhraseCount(); },
       [](InstrumentPresetChoosersTest& t) { t.Phrases().InsertPhrase(t.Phrases().PhraseCount()); },
       [](InstrumentPresetChoosersTest& t) { return t.Phrases().SelectedPhraseIndex(); },
       [](InstrumentPresetChoosersTest& t, int i) { t.Phrases().SetSelectedPhraseIndex(i); },
       [](InstrumentPresetChoosersTest& t, int i) -> TPresetDocumentNode* {
         return t.Phrases().PhraseAt(i);
       },
       nullptr},
      {"sample",
       [](InstrumentPresetChoosersTest& t) -> TInstrumentPresetChooserViewBase& {
         return t.Make<TSamplePresetChooserView>();
       },
       [](InstrumentPresetChoosersTest& t) { return t.Samples().SampleCount(); },
       [](InstrumentPresetChoosersTest& t) { t.AddSample(); },
       [](InstrumentPresetChoosersTest& t) { return t.Samples().SelectedSampleIndex(); },
       [](InstrumentPresetChoosersTest& t, int i) { t.Samples().SetSelectedSampleIndex(i); },
       [](InstrumentPresetChoosersTest& t, int i) -> TPresetDocumentNode* {
         return t.Samples().Sample(i);
       },
       nullptr},
      {"modulation set",
       [](InstrumentPresetChoosersTest& t) -> TInstrumentPresetChooserViewBase& {
         return t.Make<TSampleModulationPresetChooserView>();
       },
       [](InstrumentPresetChoosersTest& t) { return t.Samples().ModulationSetCount(); },
       [](InstrumentPresetChoosersTest& t) {
         t.Samples().InsertModulationSet(t.Samples().ModulationSetCount());
       },
       [](InstrumentPresetChoosersTest& t) { return t.Samples().SelectedModulationSetIndex(); },
       [](InstrumentPresetChoosersTest& t, int i) { t.Samples().SetSelectedModulationSetIndex(i); },
       [](InstrumentPresetChoosersTest& t, int i) -> TPresetDocumentNode* {
         return t.Samples().ModulationSet(i);
       },
       [](InstrumentPresetChoosersTest& t, int i) {
         // Read from the sample itself, which refers to its set by index.
         return t.Samples().Sample(i)->ModulationSetIndex().Value();
       }},
      {"effect chain",
       [](InstrumentPresetChoosersTest& t) -> TInstrumentPresetChooserViewBase& {
         return t.Make<TSampleEffectsPresetChooserView>();
       },
       [](InstrumentPresetChoosersTest& t) { return t.Samples().DeviceChainCount(); },
       [](InstrumentPresetChoosersTest& t) {
         t.Samples().InsertDeviceChain(t.Samples().DeviceChainCount());
       },
       [](InstrumentPresetChoosersTest& t) { return t.Samples().SelectedDeviceChainIndex(); },
       [](InstrumentPresetChoosersTest& t, int i) { t.Samples().SetSelectedDeviceChainIndex(i); },
       [](InstrumentPresetChoosersTest& t, int i) -> TPresetDocumentNode* {
         return t.Samples().SampleDeviceChain(i);
       },
       [](InstrumentPresetChoosersTest& t, int i) {
         return t.Samples().Sample(i)->DeviceChainIndex().Value();
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    // None: the first is made and selected.
    while (Samples().SampleCount() > 0) Samples().DeleteSample(0, false, false);
    // Two samples are added so that "every sample" is tested on more than one. The sample row has
    // a null mOfSample and skips this, because its own count must still be 0 below.
    if (c.mOfSample) {
      AddSample();
      AddSample();
    }
    ASSERT_EQ(c.mCount(*this), 0);
    TInstrumentPresetChooserViewBase& view = c.mMake(*this);
    // Called directly and without a preset, so the changes seen below come from the preparation
    // alone and not from a load.
    view.PrepareTarget();
    ASSERT_EQ(c.mCount(*this), 1);
    EXPECT_EQ(c.mSelected(*this), 0);
    EXPECT_EQ(view.PresetChooser().PresetNode(), c.mAt(*this, 0));
    EXPECT_TRUE(view.PresetChooser().IsStoreEnabled());
    if (c.mOfSample) {
      for (int i = 0; i < Samples().SampleCount(); ++i) EXPECT_EQ(c.mOfSample(*this, i), 0) << i;
    }

    // Some, none selected: the last one.
    c.mInsertLast(*this);
    c.mInsertLast(*this);
    c.mSelect(*this, -1);
    // If something were still selected, the preparation would rightly leave it alone and the
    // checks below would test the wrong case.
    ASSERT_EQ(c.mSelected(*this), -1);
    view.PrepareTarget();
    // A count still at 3 shows that nothing was made; the selected index is then 3 - 1 = 2.
    EXPECT_EQ(c.mCount(*this), 3);
    EXPECT_EQ(c.mSelected(*this), 2);
    EXPECT_EQ(view.PresetChooser().PresetNode(), c.mAt(*this, 2));

    // One selected: left as it is.
    c.mSelect(*this, 1);
    view.PrepareTarget();
    EXPECT_EQ(c.mCount(*this), 3);
    EXPECT_EQ(c.mSelected(*this), 1);
    mpHost->RemoveChild(&view);
  }
}

TEST_F(InstrumentPresetChoosersTest, AChainPresetWithoutChainsMakesChainZeroForEverySample) {
  // A user preset of a chain with a delay; then no chain is left.
  VelmoraTest::ListDevices({{u"Delay", u"TDelayTestDevice"}}, u"Audio/Effects");
  Samples().InsertDeviceChain(0);
  const TPtr<TFilterDevice> delay(new TDelayTestDevice());
  // Appended behind the mixer that a chain already holds, so the saved chain has two devices.
  Samples().SampleDeviceChain(0)->AppendDevice(delay.Get());
  ASSERT_TRUE(Samples().SampleDeviceChain(0)->SaveUserPreset(Text("Echoes")));
  Samples().DeleteDeviceChain(0);
  // The samples are added before the load, since it is the load that must point them at the new
  // chain.
  AddSample();
  AddSample();
  ASSERT_EQ(Samples().DeviceChainCount(), 0);

  TSampleEffectsPresetChooserView& view = Make<TSampleEffectsPresetChooserView>();
  TPresetChooserView& chooser = view.PresetChooser();
  // Same lookup as for the phrase preset: the last listed entry names the library in which
  // "Echoes" is searched.
  const int index = chooser.PresetNode()->IndexOfPreset(
      Text("Echoes"),
      chooser.PresetNode()->PresetInfoAt(chooser.PresetNode()->PresetCount() - 1).mLibrary);
  ASSERT_GE(index, 0);
  EXPECT_FALSE(chooser.IsStoreEnabled());
  chooser.OnPresetEntry(index);
  ASSERT_EQ(Samples().DeviceChainCount(), 1);
  EXPECT_EQ(Samples().SelectedDeviceChainIndex(), 0);
  EXPECT_EQ(chooser.PresetNode(), Samples().SampleDeviceChain(0));
  // Neither sample was assigned to a chain by the test, so index 0 has to come from the
  // preparation before the load.
  for (int i = 0; i < Samples().SampleCount(); ++i) {
    EXPECT_EQ(Samples().Sample(i)->DeviceChainIndex().Value(), 0) << i;
  }
  // Loaded: the mixer and the delay.
  ASSERT_EQ(Samples().SampleDeviceChain(0)->DeviceCount(), 2);
  EXPECT_EQ(Utf8(Samples().SampleDeviceChain(0)->Device(1)->DisplayName()), "Delay");
  // The chooser shows the preset's name, so the loaded chain also knows which preset it came from.
  EXPECT_EQ(Utf8(chooser.DisplayText()), "Echoes");
  EXPECT_TRUE(chooser.IsStoreEnabled());
}

TEST_F(InstrumentPresetChoosersTest, TheLibraryIconTakesTheBodyColoursOfANewTheme) {
  TSampleSplitMapPresetChooserView& view = Make<TSampleSplitMapPresetChooserView>();
  ASSERT_NE(view.Icon(), nullptr);
  // The two colours differ in every component, so an icon that swapped font and background would
  // fail. They are written first, and the host then passes the change down to its children.
  TSkinColors::Instance()->MainColor(TSkinColors::kBodyFont) = TColor(200, 10, 20);
  TSkinColors::Instance()->MainColor(TSkinColors::kBodyBack) = TColor(5, 60, 90);
  mpHost->SkinChangedRecursive();
  EXPECT_EQ(view.Icon()->RecolorColorA(), TColor(200, 10, 20));
  EXPECT_EQ(view.Icon()->RecolorColorB(), TColor(5, 60, 90));
}

// The five one under the other, with a phrase, a sample and a chain.
TEST_F(InstrumentPresetChoosersTest, TheFiveChoosersLookRight) {
  // Of the selectable kinds only the modulation set is left out. As no set exists its chooser
  // stays visible, so the picture also shows the state without a target.
  Phrases().InsertPhrase(0);
  Phrases().SetSelectedPhraseIndex(0);
  AddSample();
  Samples().SetSelectedSampleIndex(0);
  Samples().InsertDeviceChain(0);
  Samples().SetSelectedDeviceChainIndex(0);
  // The order of the calls is the order in the picture, at y 10, 34, 58, 82 and 106.
  Make<TInstrumentPhrasePresetChooserView>();
  Make<TSampleSplitMapPresetChooserView>();
  Make<TSamplePresetChooserView>();
  Make<TSampleModulationPresetChooserView>();
  Make<TSampleEffectsPresetChooserView>();
  Screenshot("preset-choosers");
}

}  // namespace

}  // namespace velmora
