/*
 * Places send devices in the chains of a small test song and checks where each output sends to,
 * which warning it shows and how the device's short name reads. A receiver parameter holds an
 * index counted among the send tracks alone, or among the effect chains when the device sits in an
 * instrument. The tests set that index, change the song around it by inserting, deleting, swapping
 * or renaming, and then check that the index still leads to the same chain. Target, warning and
 * short name are read from the device afterwards, so they have to follow both the parameter and
 * the song.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text/AudioValueConverters.h"
#include "model/devices/SongTestSupport.h"

namespace velmora {

namespace {

using VelmoraTest::SavedXml;
using VelmoraTest::Utf8;

class MultiSendDevice : public SongDeviceTest {
 protected:
  // Sequencer tracks 0 .. 2, the master track 3, send tracks 4 and 5.
  TTestSendDevice& SendOnTrack(int track, float receiver) {
    // The track number counts all the song's tracks, while the receiver counts send tracks only:
    // receiver 0 is track 4 and receiver 1 is track 5.
    TTestSendDevice& send = Put<TTestSendDevice>(mSong.Chain(track));
    send.ReceiverParameter(0).SetValue(receiver);
    return send;
  }
  static std::string Warning(const TMultiSendDevice& device, int output = 0) {
    return Utf8(device.Output(output).WarningObservable().Value());
  }
  static std::string ShortName(const TFilterDevice& device) {
    return Utf8(device.ShortDisplayName());
  }
};

TEST_F(MultiSendDevice, OutputsCarryTheirParametersAndMembers) {
  TTestSendDevice send;
  EXPECT_EQ(1, send.SendCount());
  struct TCase {
    TFilterDeviceParameter& mParameter;
    const char* mName;
    float mMax, mDefault;
    int mKind, mBipolar, mVisualization;
  };
  const std::vector<TCase> cases = {
      {send.AmountParameter(0), "Amount", 1.0f, 1.0f, 3, 0, TFilterDeviceParameter::kMixerAndDevice},
      {send.PanningParameter(), "Panning", 1.0f, 0.5f, 3, 1, TFilterDeviceParameter::kDeviceOnly},
      {send.ReceiverParameter(0), "Receiver", 255.0f, 0.0f, 2, 0, TFilterDeviceParameter::kDeviceOnly},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    EXPECT_EQ(test.mName, Utf8(test.mParameter.Name()));
    EXPECT_EQ(test.mMax, test.mParameter.Range().mMax);
    EXPECT_EQ(test.mDefault, test.mParameter.DefaultValue());
    EXPECT_EQ(test.mKind, test.mParameter.ValueKind());
    EXPECT_EQ(test.mBipolar, test.mParameter.Bipolar());
    EXPECT_EQ(test.mVisualization, test.mParameter.VisualizationObservable().Value());
  }
  EXPECT_TRUE(dynamic_cast<TVolumeValueConverter*>(send.AmountParameter(0).ValueConverter().Get()));
  EXPECT_TRUE(dynamic_cast<TPanValueConverter*>(send.PanningParameter().ValueConverter().Get()));
  // Compares addresses: the receiver has to use the shared converter itself, not an equal copy.
  // The 2 is also its value kind in the table above.
  EXPECT_EQ(SharedParameterConverter(2).Get(), send.ReceiverParameter(0).ValueConverter().Get());
  EXPECT_TRUE(send.MuteSourceObservable(0).Value());
  EXPECT_TRUE(send.SmoothParameterChangesObservable().Value());
  // A device with a single output shows that output's warning as its own, through the same
  // observable.
  EXPECT_EQ(&send.Output(0).WarningObservable(), &send.WarningObservable());
  const std::string xml = SavedXml(send);
  for (const char* element : {"<SendAmount>", "<SendPan>", "<DestSendTrack>", "<MuteSource>",
                              "<SmoothParameterChanges>"}) {
    EXPECT_NE(std::string::npos, xml.find(element)) << element;
  }

  TTestMultibandSendDevice multiband;
  EXPECT_EQ(3, multiband.SendCount());
  // Arguments count from 0 but names and XML elements count from 1, so output 1 is "Amount 2" and
  // "Out2...". The single send above carries no number in either.
  EXPECT_EQ("Amount 2", Utf8(multiband.AmountParameter(1).Name()));
  EXPECT_EQ("Receiver 3", Utf8(multiband.ReceiverParameter(2).Name()));
  EXPECT_EQ("Panning 3", Utf8(multiband.Output(2).PanningParameter().Name()));
  const std::string multibandXml = SavedXml(multiband);
  for (const char* element : {"<Out1SendAmount>", "<Out3DestSendTrack>", "<Out2MuteSource>"}) {
    EXPECT_NE(std::string::npos, multibandXml.find(element)) << element;
  }
}

// From a track chain a send reaches the send tracks after the master
// track; every situation that keeps it from sending has its warning.
TEST_F(MultiSendDevice, TrackChainSendsWarnWhenTheyCannotSend) {
  struct TCase {
    int mTrack;
    float mReceiver;
    int mTarget;
    const char* mWarning;
  };
  // A send may only go forward: from track 4 to track 5, but not to itself or back. In those
  // refused cases the target still resolves and only the warning tells that nothing is sent. A
  // target of -1 stands for no chain at all, which happens for an index past the last send track
  // (2 and 5) and for a deleted one (-1).
  const std::vector<TCase> cases = {
      {1, 1, 5, ""},
      {1, 0, 4, ""},
      {3, 0, 4, ""},
      {4, 1, 5, ""},
      {1, 2, -1, "Linked send track does not exist."},
      {1, 5, -1, "Linked send track does not exist."},
      {1, -1, -1, "Linked send track was deleted."},
      {5, 1, 5, "Sending a send to itself is not allowed."},
      {5, 0, 4, "Sending to a previous send track is not allowed."},
      {4, 0, 4, "Sending a send to itself is not allowed."},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.mTrack) + " " + std::to_string(test.mReceiver));
    TTestSendDevice& send = SendOnTrack(test.mTrack, test.mReceiver);
    // The condition keeps Chain() from being called with -1.
    EXPECT_EQ(test.mTarget < 0 ? nullptr : &mSong.Chain(test.mTarget), send.Output(0).Target());
    EXPECT_EQ(test.mWarning, Warning(send));
  }

  // Without send tracks this warning comes before the others, even for -1 and 3, which would
  // otherwise count as deleted and as not existing.
  TTestSong noSends(2, 0);
  for (float receiver : {0.0f, -1.0f, 3.0f}) {
    TTestSendDevice& send = Put<TTestSendDevice>(noSends.Chain(1));
    send.ReceiverParameter(0).SetValue(receiver);
    EXPECT_EQ("No send tracks available.", Warning(send)) << receiver;
  }
}

// From an instrument's effect chain a send reaches the later effect chains
// of the same instrument.
TEST_F(MultiSendDevice, EffectChainSendsWarnWhenTheyCannotSend) {
  for (int i = 0; i < 3; ++i) {
    mSong.Instrument().InsertChain(i, u"FX Chain");
  }
  // The sender sits in chain 1 of 0 to 2, so chain 2 is the only receiver without a warning.
  const std::vector<std::pair<float, const char*>> cases = {
      {2, ""},
      {1, "Sending to same FX chain is not allowed."},
      {0, "Sending to a previous FX chain is not allowed."},
      {3, "Linked FX chain does not exist."},
      {-1, "Linked FX chain was deleted."},
  };
  for (const auto& [receiver, warning] : cases) {
    TTestSendDevice& send = Put<TTestSendDevice>(mSong.Instrument().Chain(1));
    send.ReceiverParameter(0).SetValue(receiver);
    EXPECT_EQ(warning, Warning(send)) << receiver;
    // As with tracks, the sender's own chain and the previous one still resolve to a target
    // although sending there is refused.
    EXPECT_EQ(receiver >= 0 && receiver < 3 ? &mSong.Instrument().Chain(int(receiver)) : nullptr,
              send.Output(0).Target());
  }
}

// Outside a song, or inside a device, a send has no target and no warning.
TEST_F(MultiSendDevice, ElsewhereThereIsNoTargetAndNoWarning) {
  // The nested device is inside the song but in the chain of another device, while the loose
  // container belongs to no song. Both have to behave alike.
  TTestContainerDevice& container = Put<TTestContainerDevice>(mSong.Chain(0));
  TTestSendDevice& nested = Put<TTestSendDevice>(container.Chain());
  TFilterDeviceContainer loose;
  TTestSendDevice& songless = Put<TTestSendDevice>(loose);
  for (TTestSendDevice* pSend : {&nested, &songless}) {
    pSend->ReceiverParameter(0).SetValue(1.0f);
    EXPECT_EQ(nullptr, pSend->Output(0).Target());
    EXPECT_EQ("", Warning(*pSend));
    // With no target to name, the receiver's number is shown counted from 1, so receiver 1 reads
    // "02".
    EXPECT_EQ("#S>02", ShortName(*pSend));
  }
}

// "#S>" and the targets' names without "Track" and "FX Chain", the
// receiver's number for a missing target, "None" without receivers.
TEST_F(MultiSendDevice, ShortNamesListTheTargets) {
  TTestMultibandSendDevice& multiband = Put<TTestMultibandSendDevice>(mSong.Chain(0));
  // The first output reaches track 5, the second has no receiver and adds nothing to the name, and
  // the third points past the last send track and shows 5 + 1 as "06".
  multiband.ReceiverParameter(0).SetValue(1.0f);
  multiband.ReceiverParameter(1).SetValue(-1.0f);
  multiband.ReceiverParameter(2).SetValue(5.0f);
  // "Track" is cut out regardless of case and white space is trimmed at the ends only, so "Big
  // track Room" keeps both inner spaces. A name with nothing left after the cut falls back to the
  // receiver's number, "02".
  const std::vector<std::pair<const char16_t*, const char*>> names = {
      {u"Reverb Track", "#S>Reverb,06"},
      {u"TRACK Delay", "#S>Delay,06"},
      {u"\tEcho\t", "#S>Echo,06"},
      {u"Big track Room", "#S>Big  Room,06"},
      {u"Track", "#S>02,06"},
  };
  for (const auto& [name, shortName] : names) {
    mSong.RenameTrack(5, name);
    EXPECT_EQ(shortName, ShortName(multiband)) << shortName;
  }
  // A name set without the song's notice is heard through the name itself.
  mSong.SongTrack(5).SetName(TString(u"Chorus"));
  EXPECT_EQ("#S>Chorus,06", ShortName(multiband));
  EXPECT_EQ("Chorus", Utf8(multiband.Output(0).TargetNameObservable().Value()));
  // The third output has to be cleared as well, since a missing target would still put its number
  // into the name.
  multiband.ReceiverParameter(0).SetValue(-1.0f);
  multiband.ReceiverParameter(2).SetValue(-1.0f);
  EXPECT_EQ("#S>None", ShortName(multiband));

  mSong.Instrument().InsertChain(0, u"FX Chain 01");
  mSong.Instrument().InsertChain(1, u" Hall FX chain ");
  TTestSendDevice& fx = Put<TTestSendDevice>(mSong.Instrument().Chain(0));
  fx.ReceiverParameter(0).SetValue(1.0f);
  EXPECT_EQ("#S>Hall", ShortName(fx));
  mSong.Instrument().RenameChain(1, u"Plate");
  EXPECT_EQ("#S>Plate", ShortName(fx));
}

// Receivers count -1 for negative values and round half up otherwise.
TEST_F(MultiSendDevice, ReceiverValuesRoundToIndices) {
  TTestSendDevice& send = SendOnTrack(0, 0.0f);
  // The sign is tested before rounding: -0.2 gives -1, where plain rounding would give 0 and pick
  // the first send track. Halves go up, so 4.5 gives 5 and 1.5 gives 2.
  const std::vector<std::tuple<float, int, const char*>> cases = {
      {4.5f, 5, "#S>06"}, {0.4f, 0, "#S>Send  01"}, {-0.2f, -1, "#S>None"}, {1.5f, 2, "#S>03"}};
  for (const auto& [value, index, shortName] : cases) {
    send.ReceiverParameter(0).SetValue(value);
    EXPECT_EQ(index, send.Output(0).ReceiverIndex()) << value;
    EXPECT_EQ(shortName, ShortName(send)) << value;
  }
}

// Inserting, deleting and swapping send tracks keeps every receiver on
// its track; sequencer tracks don't count.
TEST_F(MultiSendDevice, ReceiversFollowTheSendTracks) {
  TTestMultibandSendDevice& send = Put<TTestMultibandSendDevice>(mSong.Chain(0));
  send.ReceiverParameter(0).SetValue(1.0f);
  send.ReceiverParameter(1).SetValue(0.0f);
  send.ReceiverParameter(2).SetValue(-1.0f);
  // The chains' addresses identify the tracks from here on, because their indices shift with every
  // step below.
  TFilterDeviceContainer* second = &mSong.Chain(5);
  TFilterDeviceContainer* first = &mSong.Chain(4);
  const auto receivers = [&] {
    return std::to_string(send.Output(0).ReceiverIndex()) + "," +
           std::to_string(send.Output(1).ReceiverIndex()) + "," +
           std::to_string(send.Output(2).ReceiverIndex());
  };
  // This moves the send tracks from 4 and 5 to 5 and 6, but their order among themselves is the
  // same, so the receivers stay.
  mSong.InsertSequencerTrack(1);
  EXPECT_EQ("1,0,-1", receivers());
  EXPECT_EQ(second, send.Output(0).Target());
  // The new send track takes index 0 and pushes both receivers up by one. The tracks are now 5
  // (new), 6 (first) and 7 (second).
  mSong.InsertSendTrack(0);
  EXPECT_EQ("2,1,-1", receivers());
  EXPECT_EQ(second, send.Output(0).Target());
  EXPECT_EQ(first, send.Output(1).Target());
  // Swaps first and second, so the two receivers trade their values and each output keeps its
  // target.
  mSong.SwapTracks(6, 7);
  EXPECT_EQ("1,2,-1", receivers());
  EXPECT_EQ(second, send.Output(0).Target());
  mSong.DeleteTrack(2);
  EXPECT_EQ("1,2,-1", receivers());
  // The send tracks are now 4 (the new one), 5 (second) and 6 (first).
  mSong.DeleteTrack(4);
  EXPECT_EQ("0,1,-1", receivers());
  EXPECT_EQ(second, send.Output(0).Target());
  // Track 4 is now the second chain, the target of output 0. That output drops to -1, while output
  // 1 moves down from 1 to 0 with its own target.
  mSong.DeleteTrack(4);
  EXPECT_EQ("-1,0,-1", receivers());
  EXPECT_EQ("Linked send track was deleted.", Warning(send, 0));
  EXPECT_EQ(first, send.Output(1).Target());
  mSong.DeleteTrack(4);
  EXPECT_EQ("-1,-1,-1", receivers());
  EXPECT_EQ("#S>None", ShortName(send));
  // Once the last send track is gone, this warning replaces the one about a deleted track,
  // although the receiver is -1.
  EXPECT_EQ("No send tracks available.", Warning(send, 1));
}

TEST_F(MultiSendDevice, ReceiversFollowTheEffectChains) {
  for (int i = 0; i < 3; ++i) {
    mSong.Instrument().InsertChain(i, u"FX Chain");
  }
  TTestSendDevice& send = Put<TTestSendDevice>(mSong.Instrument().Chain(0));
  send.ReceiverParameter(0).SetValue(2.0f);
  TFilterDeviceContainer* target = &mSong.Instrument().Chain(2);
  // The new chain goes in ahead of the target, which moves from 2 to 3. The swap below brings it
  // back to 2.
  mSong.Instrument().InsertChain(1, u"FX Chain");
  EXPECT_EQ(3, send.Output(0).ReceiverIndex());
  mSong.Instrument().SwapChains(3, 2);
  EXPECT_EQ(2, send.Output(0).ReceiverIndex());
  EXPECT_EQ(target, send.Output(0).Target());
  mSong.Instrument().DeleteChain(2);
  EXPECT_EQ(-1, send.Output(0).ReceiverIndex());
  EXPECT_EQ("Linked FX chain was deleted.", Warning(send));
}

// In a song the device hears of the targets' changes; out of it, no more.
TEST_F(MultiSendDevice, TargetsChangedWhileInTheSong) {
  TTestSendDevice& send = SendOnTrack(0, 1.0f);
  VelmoraTest::TBangCounter changes;
  send.TargetsChangedBang().AddObserver(&changes, &VelmoraTest::TBangCounter::Heard);
  mSong.InsertSendTrack(2);
  mSong.RenameTrack(4, u"Reverb");
  // Neither change touches the device's own target, track 5: the insertion comes after it and the
  // rename is of track 4. Each still counts once, so a change to another send track is reported
  // too.
  EXPECT_EQ(2, changes.mCount);
  EXPECT_EQ(1, send.ObservedCount(&mSong.TracksChangedObservable()));
  EXPECT_EQ(1, send.ObservedCount(&mSong.TrackNameChangedBang()));

  // Holds a reference of its own, so that the device outlives its removal from the chain and can
  // still be asked about its observers.
  const TPtr<TFilterDevice> keep(&send);
  mSong.Chain(0).RemoveDevice(&send);
  EXPECT_EQ(0, send.ObservedCount(&mSong.TracksChangedObservable()));
  EXPECT_EQ(0, send.ObservedCount(&mSong.TrackNameChangedBang()));
  mSong.InsertSendTrack(0);
  // The count stays at 2 because the removed device no longer hears of the insertion.
  EXPECT_EQ(2, changes.mCount);
}

// What the device watches in the song follows from the kind of its chain,
// also when the track it joins (pasted, restored, read) has no index yet.
TEST_F(MultiSendDevice, WatchesTheSongFromATrackNotNumberedYet) {
  // The index is missing only while the device joins the chain and is put back right after, so
  // whatever the device decides on joining can't rest on it.
  mSong.SongTrack(2).mIndex = -1;
  TTestSendDevice& send = Put<TTestSendDevice>(mSong.Chain(2));
  mSong.SongTrack(2).mIndex = 2;
  send.ReceiverParameter(0).SetValue(2.0f);
  EXPECT_EQ("Linked send track does not exist.", Warning(send));
  // The third send track gets index 2, the very one the receiver was pointing to in vain. The
  // warning goes away only if the device hears of the insertion and the receiver stays at 2
  // instead of being pushed up.
  mSong.InsertSendTrack(2);
  EXPECT_EQ("", Warning(send));
}

// A device read from XML names its targets at once.
TEST_F(MultiSendDevice, LoadedDevicesNameTheirTargets) {
  TTestSendDevice source;
  source.ReceiverParameter(0).SetValue(5.0f);
  TMemoryStream bytes;
  source.SaveToMemory(bytes);
  // Starts with a valid receiver, so the name and the warning below can only come from the loaded
  // value of 5.
  TTestSendDevice& send = SendOnTrack(0, 0.0f);
  send.LoadFromMemory(bytes);
  EXPECT_EQ("#S>06", ShortName(send));
  EXPECT_EQ("Linked send track does not exist.", Warning(send));
}

}  // namespace

}  // namespace velmora
