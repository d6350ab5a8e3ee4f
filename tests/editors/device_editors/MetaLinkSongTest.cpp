/*
 * Checks what the track, effect and parameter choosers of a meta device link offer when the device
 * sits on a track chain of a whole song. The fixture builds the song, each test puts a device on a
 * chain and shows its editor, and the choosers' lists are read as text. The lists depend on where
 * the device stands, since entries before a signal follower are marked as out of reach.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/registry/meta/HydraDevice.h"
#include "devices/registry/meta/SignalFollowerDevice.h"
#include "editors/device_chain/MetaDeviceView.h"
#include "editors/device_editors/MetaDeviceEditors.h"
#include "editors/device_editors/SongDeviceEditorTestSupport.h"
#include "editors/device_editors/TrackerDeviceEditors.h"
#include "gui/views/PopUpMenu.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;

// A song of three sequencer tracks, a group, the master and two sends;
// meta device editors on its track chains.
class MetaLinkSongTest : public DeviceEditorTest::SongDeviceEditorFixture {
 protected:
  // The group goes in at index 3, behind the three tracks, so the indexes are 0 to 2 for tracks, 3
  // for the group, 4 for the master and 5 and 6 for the sends. Both tests rely on this order.
  MetaLinkSongTest() {
    mpSong->SetNumberOfTracks(3, 3);
    mpSong->InsertGroupTrack(3, false);
    mpSong->ClearUndoHistory();
  }
  std::string TrackName(int index) const { return Utf8(mpSong->Track(index)->Name()); }
};

TEST_F(MetaLinkSongTest, EveryChooserListsTheSongsTracksRightAfterConstruction) {
  // Seven tracks plus the "Current Track" entry make the eight names expected below. The group
  // counts as a sequencer track, which is why it is numbered 04.
  ASSERT_EQ(mpSong->TrackCount(), 7);
  ASSERT_EQ(mpSong->SequencerTrackCount(), 4);
  TPtr<THydraDevice> hydra(new THydraDevice());
  TrackChain(0).InsertDevice(hydra.Get(), 1);
  const TPtr<THydraDeviceView> view = ShowIn<THydraDeviceView>(hydra.Get(), 10);
  ASSERT_GE(view->CreatorCount(), 2);
  // Sequencer and group tracks numbered, then the master and the sends.
  const std::vector<std::string> names = {"Current Track",
                                          "01: " + TrackName(0),
                                          "02: " + TrackName(1),
                                          "03: " + TrackName(2),
                                          "04: " + TrackName(3),
                                          "Mst: " + TrackName(4),
                                          "S1: " + TrackName(5),
                                          "S2: " + TrackName(6)};
  const std::vector<std::string> shortNames = {"CT", "01", "02", "03", "04", "Mst", "S1", "S2"};
  for (int32_t i = 0; i < view->CreatorCount(); ++i) {
    SCOPED_TRACE(i);
    TMetaDeviceLinkViewCreator& creator = view->Creator(i);
    ASSERT_NE(creator.TrackChooser(), nullptr);
    EXPECT_EQ(Utf8(creator.TrackChooser()->Names()), names);
    EXPECT_EQ(Utf8(creator.TrackChooser()->DisplayNames()), shortNames);
    // The current track's chain, the Hydra included.
    EXPECT_EQ(creator.EffectChooser()->EntryCount(), 1 + TrackChain(0).DeviceCount());
    // No effect has been chosen yet, so there are no parameters to list.
    EXPECT_EQ(Utf8(creator.ParameterChooser()->Names()), (std::vector<std::string>{"None"}));
  }
}

TEST_F(MetaLinkSongTest, AFollowerOnTheThirdTrackMarksTheTracksBeforeIt) {
  TPtr<TSignalFollowerDevice> follower(new TSignalFollowerDevice());
  mpSong->Tracks().At(2)->TrackDeviceChain()->AppendDevice(follower.Get());
  const TPtr<TSignalFollowerDeviceView> view =
      ShowIn<TSignalFollowerDeviceView>(follower.Get(), 10);
  TMetaDeviceLinkViewCreator& creator = view->Creator(0);
  // Entry 0 is the current track, so track index i stands at entry i + 1. A marked name loses its
  // number and gains a suffix.
  const std::vector<std::string> names = Utf8(creator.TrackChooser()->Names());
  ASSERT_EQ(names.size(), 8u);
  EXPECT_EQ(names[1], TrackName(0) + " (N/A)");
  EXPECT_EQ(names[2], TrackName(1) + " (N/A)");
  EXPECT_EQ(names[3], "03: " + TrackName(2));
  EXPECT_EQ(names[4], "04: " + TrackName(3));
  const std::vector<std::string> shortNames = Utf8(creator.TrackChooser()->DisplayNames());
  EXPECT_EQ(shortNames[1], "N/A");
  EXPECT_EQ(shortNames[2], "N/A");
  // Its own chain: the mixer before it is out of reach.
  const std::vector<std::string> own = Utf8(creator.EffectChooser()->Names());
  // The size is asserted first because entries 1 and 2 are read by index. Entry 2 is the first one
  // in the chain that is not marked.
  ASSERT_GE(own.size(), 3u);
  EXPECT_NE(own[1].find(" (N/A)"), std::string::npos);
  EXPECT_EQ(own[2].find(" (N/A)"), std::string::npos);
  // A destination on the first track lists nothing.
  follower->Link(0).TrackParameter().SetValue(0.0f);
  // Value 0 stands for the first track, not for the "Current Track" entry, whose list had at least
  // three entries.
  EXPECT_EQ(Utf8(creator.EffectChooser()->Names()), (std::vector<std::string>{"None"}));
}

}  // namespace

}  // namespace velmora
