/*
 * Checks two devices that turn notes into parameter changes, one from the key and one from the
 * velocity. The fixture puts a tracker in front of a Gainer in one chain and links it to the
 * Gainer's panning. A test edits the tracker in the GUI role, drains the audio role so the edit
 * arrives, plays a note and reads the panning back. A marker value set before the note tells a
 * write from no write. The last test needs no chain and covers names, XML and the source
 * instrument's moves.
 */
#include <gtest/gtest.h>

#include <string>

#include "devices/modulation_character/GainerDevice.h"
#include "devices/modulation_character/GainerDspDevice.h"
#include "devices/registry/meta/NoteTrackerDevices.h"
#include "devices/support/DspDeviceRig.h"
#include "document/DocumentTestSupport.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DspTest::IndexIn;

// The panning a test sets before a note: a note that sends nothing leaves
// it.
constexpr float kUntouched = 0.375f;
// Lies outside the 0 to 1 that the tracked values take here, so it can't be mistaken for a result.
constexpr float kNothing = -1.0f;

// A tracker driving a Gainer's panning in one chain, under song time.
class NoteTrackers : public DeviceRig::DspDeviceTest {
 protected:
  NoteTrackers() { mEngine.StartSongTime(); }

  // Puts the tracker at chain index 0 and the Gainer at index 1, then points the link there:
  // effect 1, and the panning by its parameter index. The returned reference depends on the chain
  // keeping the device, as the local pointer ends with this call.
  template <typename TDsp, typename TModel>
  TDsp& Build(TModel* model) {
    TPtr<TDsp> pDsp(new TDsp(model));
    mChain.Add(pDsp.Get());
    mpGainerDsp = new TGainerDspDevice(mpGainer.Get());
    mChain.Add(mpGainerDsp.Get());
    SetFromGui(model->Link(0).EffectParameter(), 1.0f);
    SetFromGui(model->Link(0).ParameterParameter(),
               float(IndexIn(*mpGainer, mpGainer->mpPanning.Get())));
    return *pDsp;
  }
  // Empties the chain between rows. A second Build on a full chain would put its devices at index
  // 2 and 3, while the link's effect 1 would still mean the old Gainer.
  void Clear() {
    while (mChain.Chain().DeviceCount() > 0) {
      mChain.Chain().RemoveDevice(0);
    }
  }
  // The panning after the chain heard a note-on (note-off without a note),
  // kNothing when it was left alone.
  float Sent(int32_t instrument, int32_t note, int32_t velocity, bool off = false) {
    // A note that wrote exactly 0.375 would be read as no write at all, so no row may expect that
    // value.
    SetFromGui(*mpGainer->mpPanning, kUntouched);
    {
      // Notes are played in the audio role. The scope ends before the panning is read back.
      TScopedThreadRole role(kThreadRoleAudio);
      if (off) {
        mChain.Chain().NoteOff(instrument, velocity, 0);
      } else {
        mChain.Chain().NoteOn(instrument, note, velocity, 0);
      }
    }
    const float value = mpGainer->mpPanning->Value();
    return value == kUntouched ? kNothing : value;
  }

  TPtr<TGainerDevice> mpGainer{new TGainerDevice()};
  TPtr<TGainerDspDevice> mpGainerDsp;
};

TEST_F(NoteTrackers, KeyTrackerMapsNotesByItsMode) {
  // Clamp and soft map the window to 0 to 1: with 36 to 72, note 54 gives 18 / 36 = 0.5. Outside
  // it clamp holds the nearer end, while soft sends nothing. Octave takes the note within its
  // octave, so 61 gives 1 / 12 and 71 gives 11 / 12. With no width clamp sends 0 and soft sends 0
  // for that one note only, so the mapping must not divide by the width.
  const struct {
    const char* mName;
    TKeyTrackingDevice::TMode mMode;
    int mMin;
    int mMax;
    int mNote;
    float mSent;
  } cases[] = {
      {"clamp, inside", TKeyTrackingDevice::kClamp, 36, 72, 54, 0.5f},
      {"clamp, below", TKeyTrackingDevice::kClamp, 36, 72, 0, 0.0f},
      {"clamp, above", TKeyTrackingDevice::kClamp, 36, 72, 119, 1.0f},
      {"soft, below", TKeyTrackingDevice::kSoft, 36, 72, 30, kNothing},
      {"soft, above", TKeyTrackingDevice::kSoft, 36, 72, 73, kNothing},
      {"soft, inside", TKeyTrackingDevice::kSoft, 36, 72, 45, 0.25f},
      {"octave, C#", TKeyTrackingDevice::kOctave, 36, 72, 61, 1.0f / 12.0f},
      {"octave, B", TKeyTrackingDevice::kOctave, 36, 72, 71, 11.0f / 12.0f},
      {"clamp, no width", TKeyTrackingDevice::kClamp, 60, 60, 90, 0.0f},
      {"soft, no width, the note", TKeyTrackingDevice::kSoft, 60, 60, 60, 0.0f},
      {"soft, no width, another", TKeyTrackingDevice::kSoft, 60, 60, 61, kNothing},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mName);
    TPtr<TKeyTrackingDevice> pModel(new TKeyTrackingDevice());
    Build<TKeyTrackingDspDevice>(pModel.Get());
    {
      TScopedThreadRole role(kThreadRoleGui);
      pModel->mKeyTrackingMode.SetEnumValue(row.mMode);
      pModel->mKeyTrackingMin = row.mMin;
      pModel->mKeyTrackingMax = row.mMax;
    }
    // Hands the GUI-side edits to the audio side. A note played before this could still meet the
    // old mode or window.
    DeviceRig::DrainAudioRole();
    EXPECT_NEAR(Sent(0, row.mNote, 127), row.mSent, 1e-6f);
    // The tracker leaves the chain while the row's model still exists.
    Clear();
  }
}

TEST_F(NoteTrackers, KeyTrackerFollowsTheLinkRangeAndCurve) {
  TPtr<TKeyTrackingDevice> pModel(new TKeyTrackingDevice());
  Build<TKeyTrackingDspDevice>(pModel.Get());
  // The minimum lies above the maximum, which turns the mapping round: 0.8 - 0.6 * x. Note 54
  // gives x = 0.5 and sends 0.5, and note 63 gives x = 0.75 and sends 0.35.
  SetFromGui(pModel->Link(0).MinParameter(), 0.8f);
  SetFromGui(pModel->Link(0).MaxParameter(), 0.2f);
  EXPECT_NEAR(Sent(0, 54, 100), 0.5f, 1e-6f);
  EXPECT_NEAR(Sent(0, 63, 100), 0.35f, 1e-6f);
  // The meter shows the tracked value before the link's range is applied, so it reads 0.75 and not
  // 0.35.
  EXPECT_NEAR(pModel->Link(0).InputLevel(), 0.75f, 1e-6f);
  {
    TScopedThreadRole role(kThreadRoleGui);
    pModel->Link(0).ScalingObservable().SetEnumValue(TAudioTypes::kSignalScalingExpFast);
  }
  DeviceRig::DrainAudioRole();
  // The top note gives 1, which the curve leaves at 1, so the result is still the link's maximum
  // of 0.2.
  EXPECT_NEAR(Sent(0, 72, 100), 0.2f, 1e-6f);
  // Switched off, nothing goes out.
  SetFromGui(*pModel->IsActiveParameter(), 0.0f);
  EXPECT_EQ(Sent(0, 54, 100), kNothing);
}

TEST_F(NoteTrackers, VelocityTrackerMapsNoteOnsAndLaterEnginesNoteOffs) {
  TPtr<TVelocityDevice> pModel(new TVelocityDevice());
  Build<TVelocityDspDevice>(pModel.Get());
  EXPECT_NEAR(Sent(0, 60, 100), 100.0f / 127.0f, 1e-6f);
  // By default a note-off is tracked too and sends its velocity of 0.
  EXPECT_NEAR(Sent(0, 60, 0, true), 0.0f, 1e-6f);
  mEngine.SetPlaybackEngineVersion(3);
  // With playback engine version 3 the same note-off sends nothing, so songs made for that version
  // keep their sound.
  EXPECT_EQ(Sent(0, 60, 0, true), kNothing);
  mEngine.SetPlaybackEngineVersion(4);
  {
    TScopedThreadRole role(kThreadRoleGui);
    pModel->mVelocityMin = 64;
    pModel->mVelocityMax = 64;
  }
  DeviceRig::DrainAudioRole();
  // No width: only the meter follows.
  EXPECT_EQ(Sent(0, 60, 90), kNothing);
  EXPECT_NEAR(pModel->Link(0).InputLevel(), 90.0f / 127.0f, 1e-6f);
}

TEST_F(NoteTrackers, OnlyTheSourceInstrumentsNotesAreTracked) {
  TPtr<TVelocityDevice> pModel(new TVelocityDevice());
  Build<TVelocityDspDevice>(pModel.Get());
  {
    TScopedThreadRole role(kThreadRoleGui);
    // The source starts at -1, which tracks every instrument. From here on a note of instrument 1
    // must be ignored.
    pModel->mSrcInstrument = 2;
  }
  DeviceRig::DrainAudioRole();
  EXPECT_EQ(Sent(1, 60, 127), kNothing);
  EXPECT_NEAR(Sent(2, 60, 127), 1.0f, 1e-6f);
}

TEST_F(NoteTrackers, ANoteWithALineDelayWritesAtItsFrame) {
  TPtr<TKeyTrackingDevice> pModel(new TKeyTrackingDevice());
  Build<TKeyTrackingDspDevice>(pModel.Get());
  SetFromGui(*mpGainer->mpPanning, kUntouched);
  {
    TScopedThreadRole role(kThreadRoleAudio);
    // The last argument is the delay in 256ths of a line, so 128 is half a line.
    mChain.Chain().NoteOn(0, 72, 127, 128);
  }
  // The write waits in the Gainer for the frame of half a line, on the
  // 16-frame grid.
  const auto at = int32_t(mEngine.FramesPerLine() / 2);
  // Rounds down to the grid: for example, frame 2756 would become 2752. The first block ends
  // exactly there, so the write must come in the 16 frames after it.
  const int32_t due = at - at % 16;
  DspTest::TBlock before(due, 0.5f);
  mChain.Run(before);
  EXPECT_FLOAT_EQ(mpGainer->mpPanning->Value(), kUntouched);
  DspTest::TBlock after(16, 0.5f);
  mChain.Run(after);
  EXPECT_FLOAT_EQ(mpGainer->mpPanning->Value(), 1.0f);
}

TEST_F(NoteTrackers, NotesNeitherAllocateNorLock) {
  TPtr<TKeyTrackingDevice> pKeys(new TKeyTrackingDevice());
  Build<TKeyTrackingDspDevice>(pKeys.Get());
  TPtr<TVelocityDevice> pVelocities(new TVelocityDevice());
  TPtr<TVelocityDspDevice> pVelocityDsp(new TVelocityDspDevice(pVelocities.Get()));
  // This tracker sits behind the Gainer, at index 2, and still drives it at index 1. It aims at
  // the volume so the two trackers don't write to the same parameter.
  mChain.Add(pVelocityDsp.Get());
  SetFromGui(pVelocities->Link(0).EffectParameter(), 1.0f);
  SetFromGui(pVelocities->Link(0).ParameterParameter(),
             float(IndexIn(*mpGainer, mpGainer->mpVolume.Get())));
  DspTest::TBlock block(256, 0.5f);
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      40,
      [&](int round) {
        pKeys->mKeyTrackingMode.SetEnumValue(TKeyTrackingDevice::TMode(round % 3));
      },
      [&](int round) {
        // The rounds go through many notes and velocities and through delays of 0, 64, 128 and
        // 192, so both immediate and waiting writes are covered.
        mChain.Chain().NoteOn(0, round % 120, round % 128, 64 * (round % 4));
        mChain.Chain().NoteOff(0, 0, 0);
        mChain.Run(block);
      }));
  // Writes still waiting in the Gainer go with it.
  mChain.Chain().Reset();
}

TEST(NoteTrackerDevices, NamesMembersAndInstrumentMoves) {
  TDeviceModelScope model;
  TPtr<TKeyTrackingDevice> pKeys(new TKeyTrackingDevice());
  // "None" stands for the missing destination, as the link of a new device points nowhere.
  EXPECT_EQ(pKeys->ShortDisplayName(), TString(u"*KEY>None"));
  EXPECT_EQ(pKeys->DisplayName(), TString(u"*Key Tracker"));
  EXPECT_EQ(pKeys->ParameterCount(), 6);
  pKeys->mKeyTrackingMode.SetEnumValue(TKeyTrackingDevice::kOctave);
  pKeys->mSrcInstrument = 3;
  const std::string keysXml = VelmoraTest::SavedXml(*pKeys);
  VelmoraTest::ExpectElementsInOrder(
      keysXml, {"<SrcInstrument>3", "<DestScaling>", "<KeyTrackingMode>Octave",
                "<KeyTrackingMin>36", "<KeyTrackingMax>72", "<DestTrack>", "<DestEffect>",
                "<DestParameter>", "<DestMin>", "<DestMax>"});
  TPtr<TKeyTrackingDevice> pKeysRead(new TKeyTrackingDevice());
  pKeysRead->LoadFromMemory(VelmoraTest::ToBytes(keysXml));
  // The loaded device must save to the very same text, which covers every saved member.
  EXPECT_EQ(keysXml, VelmoraTest::SavedXml(*pKeysRead));

  TPtr<TVelocityDevice> pVelocities(new TVelocityDevice());
  EXPECT_EQ(pVelocities->ShortDisplayName(), TString(u"*VEL>None"));
  const std::string velocitiesXml = VelmoraTest::SavedXml(*pVelocities);
  VelmoraTest::ExpectElementsInOrder(
      velocitiesXml, {"<SrcInstrument>-1", "<DestScaling>", "<VelocityMin>0", "<VelocityMax>127",
                      "<DestTrack>", "<DestMax>"});

  // As the song tells its track devices when instruments go or move.
  const struct {
    const char* mName;
    int mSource;
    void (*mChange)(TFilterDevice&);
    int mAfter;
  } moves[] = {
      {"an instrument before it deleted", 2,
       [](TFilterDevice& d) {
         d.BroadcastSampleRemoved(0);
         d.BroadcastSamplesShifted({1, 5}, -1);
       },
       1},
      {"itself deleted", 2,
       [](TFilterDevice& d) {
         // With its own instrument gone the source falls back to -1, so the device tracks every
         // instrument afterwards instead of stopping.
         d.BroadcastSampleRemoved(2);
         d.BroadcastSamplesShifted({3, 5}, -1);
       },
       -1},
      {"one inserted before it", 2,
       [](TFilterDevice& d) {
         d.BroadcastSamplesShifted({1, 5}, 1);
       },
       3},
      {"every instrument stays so", -1,
       [](TFilterDevice& d) {
         d.BroadcastSamplesShifted({0, 5}, 1);
       },
       -1},
      {"swapped", 2, [](TFilterDevice& d) { d.BroadcastSamplesSwapped(4, 2); }, 4},
      {"copied in from elsewhere", 2, [](TFilterDevice& d) { d.BroadcastClearExternalLinks(); },
       -1},
  };
  for (const auto& move : moves) {
    SCOPED_TRACE(move.mName);
    pVelocities->mSrcInstrument = move.mSource;
    move.mChange(*pVelocities);
    EXPECT_EQ(pVelocities->mSrcInstrument.Value(), move.mAfter);
  }
}

}  // namespace

}  // namespace velmora
