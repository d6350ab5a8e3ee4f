/*
 * Tests the rows, choosers, range controls and meters that a TMetaDeviceView builds for the links
 * of a meta device. The fixture puts a device into a chain of a small test song, makes a view on
 * it and usually hands back the creator for link 0. The tests then push from both sides: menu
 * choices must arrive in the link's track, effect and parameter indexes, and edits to the song
 * must show in the menus. Chooser entries run one ahead of track and device indexes, because entry
 * 0 stands for the current track or "None", which the link holds as -1.
 */
#include "editors/device_chain/MetaDeviceView.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/envelopes_presets/AudioMeterView.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "model/devices/SongTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using ControlsTest::TScopedFonts;
using VelmoraTest::Indices;
using VelmoraTest::TIndexRecorder;
using VelmoraTest::Utf8;

// The texts of a row's text views, depth first.
void CollectLabels(const TView& view, std::vector<std::string>& labels) {
  // A view of another kind adds no text of its own, but its children are still searched below.
  if (const auto* pText = dynamic_cast<const TTextView*>(&view)) {
    // Empty texts are skipped so that the front of the list is the first text with content, which
    // the row label test reads.
    if (!pText->FullText().IsEmpty()) labels.push_back(Utf8(pText->FullText()));
  }
  // Recursing after the view's own text puts a parent before its children and keeps siblings in
  // order.
  for (const TPtr<TView>& pChild : view.Children()) CollectLabels(*pChild, labels);
}

// The index of the parameter in its device.
float IndexIn(const TFilterDevice& device, const TFilterDeviceParameter* parameter) {
  // Matches by address, not by name. The result is a float because the link's index parameters
  // hold floats.
  for (int i = 0; i < device.ParameterCount(); ++i) {
    if (device.Parameter(i) == parameter) return float(i);
  }
  // -1 is also the link's value for "no parameter", so a parameter missing from the device would
  // read as a cleared link.
  return -1.0f;
}

// A song of three sequencer tracks, the master and two sends, named, with
// test devices on every track; views of meta devices on it.
class MetaDeviceViewTest : public ControlsFixture {
 protected:
  // Tracks 0 to 2 are the sequencer tracks, 3 the master, 4 and 5 the sends. A chain already holds
  // one device, so filling to three adds two, named after track and position: track 1 gets D1-1
  // and D1-2.
  MetaDeviceViewTest() {
    mpWindow->Impl()->SetClientSize(TSurfaceSize{600, 200});
    mpFrame->SetSize(600, 200);
    TBaseViewsPrefs::Create(false);
    TMidiMappingFrameStatics::Create(false);
    const char16_t* names[] = {u"Drums", u"Bass", u"Keys", u"Master", u"Verb", u"Echo"};
    for (int i = 0; i < 6; ++i) mpSong->RenameTrack(i, names[i]);
    for (int i = 0; i < 6; ++i) Fill(mpSong->Chain(i), std::string("D") + char('0' + i) + '-', 3);
  }
  // Drops the fixture's references to the views first, then destroys the statics in the reverse of
  // the order the constructor created them.
  ~MetaDeviceViewTest() override {
    mViews.clear();
    TMidiMappingFrameStatics::Destroy();
    TBaseViewsPrefs::Destroy();
  }

  // The count is the chain's final size, not the number to add: filling a chain of three to 4
  // inserts one device, and a chain already that long stays as it is.
  void Fill(TFilterDeviceContainer& chain, const std::string& prefix, int count) {
    while (chain.DeviceCount() < count) {
      TPtr<TTestDevice> device(new TTestDevice());
      chain.InsertDevice(device.Get(), chain.DeviceCount());
      // The count is read after the insertion, so the number in the name is the device's own index
      // at that moment.
      device->SetCustomName(VelmoraTest::Text(prefix + std::to_string(chain.DeviceCount() - 1)));
    }
  }
  // A view of the device, which goes into the chain at the index first.
  template <typename TDevice>
  TMetaDeviceView& ViewOf(TFilterDeviceContainer& chain, int index, TPtr<TDevice>& device) {
    // The caller's pointer receives the device, so the test can reach its links. The view is held
    // in mViews, and since that stores pointers, a returned reference outlives later growth of the
    // vector.
    device = new TDevice();
    chain.InsertDevice(device.Get(), index);
    mViews.push_back(TPtr<TMetaDeviceView>(new TMetaDeviceView(device.Get())));
    return *mViews.back();
  }
  // The view with its destination row built and its choosers refreshed.
  template <typename TDevice>
  TMetaDeviceLinkViewCreator& RowOf(TFilterDeviceContainer& chain, int index,
                                    TPtr<TDevice>& device) {
    // The row joins the frame so that the recursive refresh in Choose reaches its menus. The
    // refreshes run from track to effect to parameter because the device list depends on the
    // chosen track and the parameter list on the chosen device.
    TMetaDeviceView& view = ViewOf(chain, index, device);
    mRows.push_back(view.CreateDestinationRow());
    mpFrame->AddChild(mRows.back());
    view.RefreshTargetChoosers();
    view.RefreshEffectChoosers();
    view.RefreshParameterChoosers();
    return view.Creator(0);
  }
  // A choice as the user makes it: the shown views poll their values first.
  void Choose(TPopUpMenu& menu, int32_t entry) {
    mpFrame->RefreshRecursive();
    menu.SelectIndex(entry);
  }
  std::string Step(const std::function<void()>& change) {
    return VelmoraTest::Gesture(*mpSong, change);
  }

  // Members are destroyed in reverse order, so the references to rows and views go before the
  // song, and the song before the scope and the fonts.
  TScopedFonts mFonts;
  TSongTestScope mScope;
  TPtr<TTestSong> mpSong{new TTestSong(3, 2)};
  std::vector<TPtr<TMetaDeviceView>> mViews;
  std::vector<TPtr<TRowRack>> mRows;
};

TEST_F(MetaDeviceViewTest, TrackChooserNamesEveryTrackByItsKind) {
  TPtr<TTestMetaDevice> meta;
  TMetaDeviceLinkViewCreator& creator = RowOf(mpSong->Chain(1), 1, meta);
  const TPopUpMenu& tracks = *creator.TrackChooser();
  EXPECT_EQ(Utf8(tracks.Names()),
            (std::vector<std::string>{"Current Track", "01: Drums", "02: Bass", "03: Keys",
                                      "Mst: Master", "S1: Verb", "S2: Echo"}));
  EXPECT_EQ(Utf8(tracks.DisplayNames()),
            (std::vector<std::string>{"CT", "01", "02", "03", "Mst", "S1", "S2"}));
  EXPECT_EQ(Utf8(tracks.NoEntryText()), "NA");
  // Track -1 is the current track, entry k is track k - 1.
  EXPECT_EQ(tracks.SelectedIndex(), 0);
  EXPECT_EQ(creator.TrackIndex(), 0);
  meta->Link(0).TrackParameter().SetValue(4.0f);
  // Track index 4 is the first send, "Verb", which sits at entry 5 behind "Current Track".
  EXPECT_EQ(creator.TrackIndex(), 5);
  // Fractions read to the nearest whole number, negatives as none.
  for (const auto& [value, entry] :
       std::vector<std::pair<float, int>>{{2.5f, 4}, {2.4f, 3}, {-0.4f, 0}, {-7.0f, 0}}) {
    meta->Link(0).TrackParameter().GuiValueObservable().SetValue(value);
    // 2.5 rounds to track 3 and so entry 4, while 2.4 gives track 2 and entry 3. -0.4 must not
    // round to track 0, which would be entry 1: the sign decides first.
    EXPECT_EQ(creator.TrackIndex(), entry) << value;
  }
}

TEST_F(MetaDeviceViewTest, ChoosingATrackClearsParameterThenEffectAsOneStep) {
  TPtr<TTestMetaDevice> meta;
  TMetaDeviceLinkViewCreator& creator = RowOf(mpSong->Chain(0), 1, meta);
  TMetaDeviceLink& link = meta->Link(0);
  // The three values are track, effect and parameter, so the link starts on the first parameter of
  // D1-2.
  VelmoraTest::SetIndices(link, 1.0f, 2.0f, 0.0f);
  ASSERT_EQ(Indices(link), "1,2,0");
  TIndexRecorder recorder(link);
  // Entry 3 is "03: Keys", track index 2.
  const std::string step = Step([&] { Choose(*creator.TrackChooser(), 3); });
  EXPECT_FALSE(step.empty());
  EXPECT_EQ(Indices(link), "2,-1,-1");
  std::vector<std::string> order;
  // The recorder may hear other changes too. Only the three indexes count here, and cutting at the
  // first space leaves the name without its value.
  for (const std::string& heard : recorder.mHeard) {
    if (heard.rfind("Parameter", 0) == 0 || heard.rfind("Effect", 0) == 0 ||
        heard.rfind("Track", 0) == 0) {
      order.push_back(heard.substr(0, heard.find(' ')));
    }
  }
  // Clearing from the inside out means the old effect and parameter indexes are never applied to
  // the new track's chain.
  EXPECT_EQ(order, (std::vector<std::string>{"Parameter", "Effect", "Track"}));
  // One undo restoring the three indexes together shows that they were changed in a single step.
  mpSong->Undo();
  EXPECT_EQ(Indices(link), "1,2,0");
  // The effect chooser's "None" clears parameter and effect.
  Step([&] { Choose(*creator.EffectChooser(), 0); });
  EXPECT_EQ(Indices(link), "1,-1,-1");
}

TEST_F(MetaDeviceViewTest, EffectAndParameterChoosersFollowTheDestination) {
  TPtr<TTestMetaDevice> meta;
  TMetaDeviceLinkViewCreator& creator = RowOf(mpSong->Chain(0), 1, meta);
  TMetaDeviceLink& link = meta->Link(0);
  // The current track: its own chain, the meta device included.
  EXPECT_EQ(Utf8(creator.EffectChooser()->Names())[2], "TestMeta");
  // Entry 2 is track index 1, "Bass". The choice also clears the effect, which is why the
  // parameter list below holds nothing but "None".
  Step([&] { Choose(*creator.TrackChooser(), 2); });
  EXPECT_EQ(Utf8(creator.EffectChooser()->Names()),
            (std::vector<std::string>{"None", "Mixer", "D1-1", "D1-2"}));
  EXPECT_EQ(Utf8(creator.EffectChooser()->NoEntryText()), "None");
  EXPECT_EQ(Utf8(creator.ParameterChooser()->Names()), (std::vector<std::string>{"None"}));
  Step([&] { Choose(*creator.EffectChooser(), 2); });
  EXPECT_EQ(Indices(link), "1,1,-1");
  // Only automatable or enveloped parameters are offered.
  auto* target = static_cast<TTestDevice*>(mpSong->Chain(1).Device(1));
  // With these flags the level parameter drops out of the offered list, though it stays in the
  // device and can still be a link's destination.
  target->mpLevel->SetFlags(4);
  creator.RefreshParameterChooser();
  EXPECT_EQ(
      Utf8(creator.ParameterChooser()->Names()),
      (std::vector<std::string>{"None", "Active / Bypassed", "Pan", "Switch", "Steps", "Target"}));
  Step([&] { Choose(*creator.ParameterChooser(), 2); });
  // Entry 2 counts the offered parameters, not the device's own, so the check compares the
  // resolved parameter rather than a raw index.
  EXPECT_EQ(link.DestinationParameter(), target->mpPan.Get());
  EXPECT_EQ(creator.ParameterIndex(), 2);
  // A destination the chooser does not offer reads as "None".
  link.ParameterParameter().SetValue(IndexIn(*target, target->mpLevel.Get()));
  EXPECT_EQ(link.DestinationParameter(), target->mpLevel.Get());
  EXPECT_EQ(creator.ParameterIndex(), 0);
  // "None" and entries past the list clear the parameter.
  for (const int entry : {0, 9}) {
    // Setting a parameter first gives both passes something to clear. Entry 9 lies past the six
    // entries, 0 to 5.
    link.ParameterParameter().SetValue(1.0f);
    creator.SetParameterIndex(entry);
    EXPECT_EQ(link.ParameterParameter().GuiValueObservable().Value(), -1.0f) << entry;
  }
}

TEST_F(MetaDeviceViewTest, EntriesFollowRenamesInsertsMovesAndRemovals) {
  TPtr<TTestMetaDevice> meta;
  TMetaDeviceLinkViewCreator& creator = RowOf(mpSong->Chain(0), 1, meta);
  TMetaDeviceLink& link = meta->Link(0);
  VelmoraTest::SetIndices(link, 1.0f, 1.0f, 0.0f);
  auto* target = static_cast<TTestDevice*>(mpSong->Chain(1).Device(1));
  const auto entries = [](const TPopUpMenu* menu) { return Utf8(menu->Names()); };

  // From here on no refresh is called: the menus have to pick up the renames and chain edits by
  // themselves.
  mpSong->RenameTrack(1, u"Sub");
  EXPECT_EQ(entries(creator.TrackChooser())[2], "02: Sub");
  target->SetCustomName(TString(u"Crusher"));
  EXPECT_EQ(entries(creator.EffectChooser())[2], "Crusher");
  link.DestinationParameter()->DisplayNameObservable().SetValue(TString(u"Amount"));
  EXPECT_EQ(entries(creator.ParameterChooser())[1], "Amount");

  // A device inserted before the destination: the model keeps the link on
  // it, the entries follow.
  Fill(mpSong->Chain(1), "New", 4);
  TPtr<TTestDevice> inserted(new TTestDevice());
  inserted->SetCustomName(TString(u"Front"));
  mpSong->Chain(1).InsertDevice(inserted.Get(), 1);
  EXPECT_EQ(entries(creator.EffectChooser())[2], "Front");
  EXPECT_EQ(link.DestinationDevice(), target);
  // The chain is now mixer, Front, Crusher, D1-2, New3. Swapping devices 2 and 3 moves Crusher to
  // index 3, which is entry 4 behind "None".
  mpSong->Chain(1).SwapDevices(mpSong->Chain(1).Device(2), mpSong->Chain(1).Device(3));
  EXPECT_EQ(entries(creator.EffectChooser())[4], "Crusher");

  // The destination device goes: the entries drop it.
  mpSong->Chain(1).RemoveDevice(target);
  for (const std::string& name : entries(creator.EffectChooser())) EXPECT_NE(name, "Crusher");
  EXPECT_EQ(entries(creator.ParameterChooser()).size(), link.DestinationDevice() ? 4u : 1u);

  // A new track shows at once.
  mpSong->InsertSequencerTrack(0);
  // Seven tracks after the insertion, plus "Current Track".
  EXPECT_EQ(entries(creator.TrackChooser()).size(), 8u);
}

TEST_F(MetaDeviceViewTest, RemovedTracksAndOddIndexesReadAsTheModelKeepsThem) {
  TPtr<TTestMetaDevice> meta;
  TMetaDeviceLinkViewCreator& creator = RowOf(mpSong->Chain(0), 1, meta);
  TMetaDeviceLink& link = meta->Link(0);
  // Effect indexes read like track indexes: nearest whole, negatives none.
  VelmoraTest::SetIndices(link, 2.0f, 0.0f, -1.0f);
  for (const auto& [value, entry] : std::vector<std::pair<float, int>>{
           {1.5f, 3}, {1.49f, 2}, {0.0f, 1}, {-0.4f, 0}, {-0.5f, 0}, {-9.0f, 0}}) {
    link.EffectParameter().GuiValueObservable().SetValue(value);
    // 1.5 rounds to device 2 and so entry 3, 1.49 to device 1 and entry 2. Plain 0 is the first
    // device at entry 1, whereas -0.4 already reads as "None".
    EXPECT_EQ(creator.EffectIndex(), entry) << value;
  }

  // A track before the destination goes: the model moves the index, the
  // entries are the song's again.
  VelmoraTest::SetIndices(link, 2.0f, 1.0f, -1.0f);
  mpSong->DeleteTrack(1);
  EXPECT_EQ(Utf8(creator.TrackChooser()->Names()),
            (std::vector<std::string>{"Current Track", "01: Drums", "02: Keys", "Mst: Master",
                                      "S1: Verb", "S2: Echo"}));
  // The link still means Keys, whose index fell from 2 to 1. The chooser numbers it "02" now, but
  // its devices keep the D2 names given at setup.
  EXPECT_EQ(Indices(link), "1,1,-1");
  EXPECT_EQ(creator.TrackIndex(), 2);
  EXPECT_EQ(Utf8(creator.EffectChooser()->Names()),
            (std::vector<std::string>{"None", "Mixer", "D2-1", "D2-2"}));
  EXPECT_EQ(creator.EffectIndex(), 2);
  // The destination track itself goes: the model clears the link, the
  // choosers show the current track.
  mpSong->DeleteTrack(1);
  EXPECT_EQ(Indices(link), "-1,-1,-1");
  // "Current Track" plus the four tracks left: Drums, the master and the two sends.
  EXPECT_EQ(creator.TrackChooser()->EntryCount(), 5);
  EXPECT_EQ(creator.TrackIndex(), 0);
  EXPECT_EQ(Utf8(creator.EffectChooser()->Names()),
            (std::vector<std::string>{"None", "Mixer", "TestMeta", "D0-1", "D0-2"}));
  EXPECT_EQ(creator.EffectIndex(), 0);
  EXPECT_EQ(Utf8(creator.ParameterChooser()->Names()), (std::vector<std::string>{"None"}));
}

TEST_F(MetaDeviceViewTest, FollowerOffersOnlyWhatItsAudioReachesFirst) {
  // The follower sits between D2-1 and D2-2 on track 2, so tracks 0 and 1 and the devices ahead of
  // it are marked, while its own entry is not.
  TPtr<TTestFollowerDevice> follower;
  TMetaDeviceLinkViewCreator& creator = RowOf(mpSong->Chain(2), 2, follower);
  EXPECT_EQ(Utf8(creator.TrackChooser()->Names()),
            (std::vector<std::string>{"Current Track", "Drums (N/A)", "Bass (N/A)", "03: Keys",
                                      "Mst: Master", "S1: Verb", "S2: Echo"}));
  EXPECT_EQ(Utf8(creator.TrackChooser()->DisplayNames()),
            (std::vector<std::string>{"CT", "N/A", "N/A", "03", "Mst", "S1", "S2"}));
  // Its own chain: the mixer and the device before it are out of reach.
  const std::vector<std::string> own = Utf8(creator.EffectChooser()->Names());
  // Stops the test before the indexing below could run past a shorter list.
  ASSERT_EQ(own.size(), 5u);
  EXPECT_NE(own[1].find(" (N/A)"), std::string::npos);
  EXPECT_EQ(own[2], "D2-1 (N/A)");
  EXPECT_EQ(own[3], "TestFollower");
  EXPECT_EQ(own[4], "D2-2");
  // An earlier track lists nothing, a later one everything plainly.
  follower->Link(0).TrackParameter().SetValue(0.0f);
  EXPECT_EQ(Utf8(creator.EffectChooser()->Names()), (std::vector<std::string>{"None"}));
  follower->Link(0).TrackParameter().SetValue(3.0f);
  // The master's first device is asked for its name, as the setup did not name it.
  EXPECT_EQ(Utf8(creator.EffectChooser()->Names()),
            (std::vector<std::string>{"None", Utf8(mpSong->Chain(3).Device(0)->DisplayName()),
                                      "D3-1", "D3-2"}));
}

TEST_F(MetaDeviceViewTest, EffectChainsAreListedByTheirNames) {
  TTestInstrument& instrument = mpSong->Instrument();
  instrument.InsertChain(0, u"Dry");
  instrument.InsertChain(1, u"Wet");
  instrument.InsertChain(2, u"Room");
  TPtr<TTestFollowerDevice> follower;
  // The follower is in chain 1, "Wet", so the chooser lists the instrument's chains instead of the
  // song's tracks, and only "Dry" comes before it.
  TMetaDeviceLinkViewCreator& creator = RowOf(instrument.Chain(1), 0, follower);
  EXPECT_EQ(Utf8(creator.TrackChooser()->Names()),
            (std::vector<std::string>{"Current FX Chain", "Dry (N/A)", "Wet", "Room"}));
  EXPECT_EQ(Utf8(creator.TrackChooser()->DisplayNames()),
            (std::vector<std::string>{"Cur", "N/A", "02", "03"}));
  instrument.RenameChain(2, u"Hall");
  EXPECT_EQ(Utf8(creator.TrackChooser()->Names()).back(), "Hall");
  instrument.InsertChain(3, u"Plate");
  EXPECT_EQ(Utf8(creator.TrackChooser()->Names()).back(), "Plate");
}

TEST_F(MetaDeviceViewTest, NestedChainHasNoTrackChooserAndWiderOthers) {
  TPtr<TTestContainerDevice> container(new TTestContainerDevice());
  mpSong->Chain(0).InsertDevice(container.Get(), 1);
  Fill(container->Chain(), "In", 2);
  TPtr<TTestMetaDevice> meta;
  TMetaDeviceLinkViewCreator& creator = RowOf(container->Chain(), 1, meta);
  EXPECT_EQ(Utf8(creator.TrackChooser()->Names()),
            (std::vector<std::string>{"Current Device Chain"}));
  EXPECT_EQ(Utf8(creator.TrackChooser()->DisplayNames()), (std::vector<std::string>{"Cur"}));
  // The chooser still exists and can be read, but it was not placed in the row.
  EXPECT_EQ(creator.TrackChooser()->Parent(), nullptr);
  // 27 / 2 is an integer division giving 13, so the widths are 116 here and 102 for the parameter
  // chooser.
  EXPECT_EQ(creator.EffectChooser()->Width(), 27 / 2 + 14 + 89);
  EXPECT_EQ(creator.ParameterChooser()->Width(), 27 / 2 + 89);
  // Its chain's edits refresh the device list.
  TPtr<TTestDevice> added(new TTestDevice());
  added->SetCustomName(TString(u"Added"));
  // The nested chain holds three devices, the meta device among them, so index 3 appends.
  container->Chain().InsertDevice(added.Get(), 3);
  EXPECT_EQ(Utf8(creator.EffectChooser()->Names()).back(), "Added");
  container->Chain().RemoveDevice(added.Get());
  EXPECT_EQ(Utf8(creator.EffectChooser()->Names()).back(), "In1");
}

TEST_F(MetaDeviceViewTest, OneCreatorPerLinkAndRowsLabelledByLinkCount) {
  TPtr<TTestMetaDevice> single;
  TMetaDeviceView& one = ViewOf(mpSong->Chain(0), 1, single);
  ASSERT_EQ(one.CreatorCount(), 1);
  TPtr<TTestHydraDevice> hydra;
  TMetaDeviceView& two = ViewOf(mpSong->Chain(0), 1, hydra);
  ASSERT_EQ(two.CreatorCount(), 2);
  // Comparing addresses shows that the creator works on the device's own link.
  EXPECT_EQ(&two.Creator(1).Link(), &hydra->Link(1));
  std::vector<std::string> labels;
  CollectLabels(*one.CreateOutputRow(0), labels);
  EXPECT_EQ(labels.front(), "Dest.");
  for (int32_t i = 0; i < 2; ++i) {
    // Without this the front would still be the label of the row before.
    labels.clear();
    CollectLabels(*two.CreateOutputRow(i), labels);
    EXPECT_EQ(labels.front(), "Out " + std::to_string(i + 1));
    // The row's range boxes and scaling chooser are the link's own.
    ASSERT_NE(two.MinValueBox(i), nullptr);
    EXPECT_EQ(two.MinValueBox(i)->Parameter(), &hydra->Link(i).MinParameter());
    EXPECT_EQ(two.MaxValueBox(i)->Parameter(), &hydra->Link(i).MaxParameter());
    EXPECT_EQ(two.Creator(i).ScalingChooser()->EntryCount(), 5);
    EXPECT_EQ(two.Creator(i).ScalingChooser()->SelectedIndex(), 2);
  }
  // The sliders come with the link column, not the output row, so there is none until a column is
  // built.
  EXPECT_EQ(two.LinkMinSlider(0), nullptr);
  two.CreateLinkColumn(1);
  EXPECT_EQ(two.LinkMinSlider(1)->Parameter(), &hydra->Link(1).MinParameter());
  EXPECT_EQ(Utf8(two.LinkMaxSlider(1)->Label()), "Dest. Max");
  // Every chooser shows the song right after the refreshes.
  two.RefreshTargetChoosers();
  two.RefreshEffectChoosers();
  two.RefreshParameterChoosers();
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(two.Creator(i).TrackChooser()->EntryCount(), 7);
    EXPECT_EQ(two.Creator(i).EffectChooser()->EntryCount(), 1 + mpSong->Chain(0).DeviceCount());
  }
}

TEST_F(MetaDeviceViewTest, MetersShowTheLinksMonitorValues) {
  TPtr<TTestMetaDevice> meta;
  TMetaDeviceView& view = ViewOf(mpSong->Chain(0), 1, meta);
  const TPtr<TRowRack> row = view.CreateMeterRow();
  row->SetPosition(10, 0);
  mpFrame->AddChild(row);
  ASSERT_EQ(row->Children().Count(), 2);
  auto& first = static_cast<TAudioMeterView&>(*row->Children()[0]);
  auto& second = static_cast<TAudioMeterView&>(*row->Children()[1]);
  EXPECT_EQ(first.Size(), (TSurfaceSize{8, 108}));
  EXPECT_EQ(first.MeterMode(), TAudioTypes::kMeterLinear);
  EXPECT_EQ(first.Channels(), TAudioMeterView::kChannelsLeft);
  EXPECT_FALSE(first.ClipIndicator()->IsVisible());
  // Drawing first keeps the rectangles left by the setup out of the heights counted below.
  mRig.Draw(mpWindow.Get());
  meta->Link(0).SetInputLevel(0.5f);
  meta->Link(0).SetOutputLevel(0.25f);
  first.Refresh();
  second.Refresh();
  // The lit strip each meter invalidated.
  const auto lit = [&](TAudioMeterView& meter) {
    const TRect bounds = meter.AbsoluteRect();
    int32_t height = 0;
    for (const TRect& rect : mpFrame->DirtyRects()) {
      // The meters are told apart by their horizontal position alone. The half-open range keeps a
      // strip starting at one meter's right edge out of its sum.
      if (rect.mX >= bounds.mX && rect.mX < bounds.mX + bounds.mWidth) height += rect.mHeight;
    }
    return height;
  };
  // Bottom up to the level, with the 2-pixel edge the meter redraws above.
  const auto pixels = [&](float level) {
    // Levels from 0 to 1 are scaled to the meter's 32767 full scale, so 0.5 becomes 16383.5. The
    // first meter's length serves for both.
    return TAudioMeterView::LevelToPixels(level * 32767.0f, TAudioTypes::kMeterLinear,
                                          first.Geometry().mLength) +
           2;
  };
  // The first meter follows the link's input level, the second its output level. Using different
  // values would expose a mix-up of the two.
  EXPECT_EQ(lit(first), pixels(0.5f));
  EXPECT_EQ(lit(second), pixels(0.25f));
}

}  // namespace

}  // namespace velmora
