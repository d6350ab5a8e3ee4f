#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/upgrades/UpgradeCallbacks.h"
#include "model/devices/Envelope.h"
#include "model/devices/MetaDevice.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/PatternTrackAutomation.h"
#include "model/song/SongTestSupport.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;
using TStrings = std::vector<std::string>;

TPatternLineCharPair Pair(const char* text) { return MakeCharPair(text[0], text[1]); }

// Songs as the older song loaders and the module importers hand them over:
// two sequencer tracks and the master, one pattern, two instruments.
class SongConversion : public TSongModelSuite {
 protected:
  void SetUp() override {
    TPlayerPrefs::Create(false);
    mpSong = new TVelmoraSong();
    mpSong->SetNumberOfTracks(2, 1);
    mpSong->SetNumberOfInstruments(2);
    mpSong->PatternPool()->SetNumberOfPatterns(1);
  }
  void TearDown() override {
    mpSong = nullptr;
    TPlayerPrefs::Destroy();
  }

  TPatternTrack& Lines(int track) const { return *mpSong->PatternPool()->PatternTrack(0, track); }
  TTrackFilterDeviceChain& Chain(int track) const {
    return *mpSong->Tracks().At(track)->TrackDeviceChain();
  }
  void PutNote(int track, int line, int instrument, const char* volume) {
    TPatternLine text(Lines(track).Line(line));
    text.SetNote(0, TPatternLineNote(48));
    text.SetInstrument(0, TPatternLineInstr(uint8_t(instrument)));
    text.SetVolume(0, TPatternLineVolPan(Pair(volume)));
    Lines(track).SetLine(line, text, true);
  }
  void PutEffect(int track, int line, int column, const char* number, int amount) {
    TPatternLine text(Lines(track).Line(line));
    text.SetEffectNumber(column, TPatternLineEffectNumber(Pair(number)));
    text.SetEffectAmount(column, TPatternLineEffectValue(uint8_t(amount)));
    Lines(track).SetLine(line, text, true);
  }
  static std::string PairText(TPatternLineCharPair pair) {
    return std::string(1, char(FirstChar(pair))) + char(SecondChar(pair));
  }
  // "0L C0"; "" for an empty column.
  std::string Effect(int track, int line, int column) const {
    const TPatternLine& text = Lines(track).Line(line);
    if (column >= text.EffectColumnCount() || text.EffectColumn(column).IsEmpty()) {
      return "";
    }
    const TPatternLineEffectColumn& effect = text.EffectColumn(column);
    char amount[3];
    std::snprintf(amount, sizeof(amount), "%02X", effect.mValue.mValue);
    return PairText(effect.mNumber.mValue) + " " + amount;
  }
  std::string Volume(int track, int line) const {
    return PairText(Lines(track).Line(line).NoteColumn(0).mVolume.mValue);
  }
  TFilterDevice& AddDevice(int track, const char16_t* name) {
    return Append(track, new TFilterDevice(TString(name), TString(), TString()));
  }
  TMetaDevice& AddMetaDevice(int track, const char16_t* name) {
    return Append(track, new TMetaDevice(TString(name), TString(), TString(), 1));
  }
  template <typename TDevice>
  TDevice& Append(int track, TDevice* device) {
    TPtr<TDevice> pDevice(device);
    Chain(track).AppendDevice(pDevice.Get());
    return *pDevice;
  }

  TPtr<TVelmoraSong> mpSong;
};

TEST_F(SongConversion, RemapsLinksAutomationAndCommandsOfDevicesByName) {
  // Track 0: the mixer, "*Hydra" at 1, "Delay" at 2, "#Send" at 3 and a
  // meta device linked to the Hydra's old parameter 5.
  AddMetaDevice(0, u"*Hydra");
  AddDevice(0, u"Delay");
  AddDevice(0, u"#Send");
  TMetaDeviceLink& link = AddMetaDevice(0, u"Meta").Link(0);
  link.TrackParameter().SetValue(-1.0f);
  link.EffectParameter().SetValue(1.0f);
  link.ParameterParameter().SetValue(5.0f);
  Lines(0).Automation().CreateEnvelope(1, 5, 0, 0.0f, 1, TEnvelopePointList());
  const struct {
    const char* mOld;
    const char* mNew;
  } kCommands[] = {
      {"15", "17 10"},  // Hydra 5 -> 7
      {"19", "1C 10"},  // Hydra 9 -> 12
      {"2F", "2F 10"},  // parameter F is beyond the maps' reach
      {"25", "26 10"},  // Delay 5 -> 6
      {"21", "20 10"},  // Delay 1 -> 0
      {"31", "32 10"},  // Send 1 -> 2
      {"3E", ""},       // Send 14 -> 15: no command reaches it
      {"45", "45 10"},  // the meta device keeps its parameters
      {"95", "95 10"},  // no device there
  };
  for (int i = 0; i < int(std::size(kCommands)); ++i) {
    PutEffect(0, i, 0, kCommands[i].mOld, 0x10);
  }

  for (auto list : {&ModulatorParameterRemaps, &EffectParameterRemaps, &SendParameterRemaps}) {
    int count = 0;
    const TMetaDeviceRemap* pRemaps = list(count);
    for (int r = 0; r < count; ++r) {
      mpSong->RemapDeviceParameters(TString(pRemaps[r].mDeviceName), pRemaps[r].mMapping);
    }
  }
  EXPECT_EQ(7.0f, link.ParameterParameter().Value());
  EXPECT_EQ(7, Lines(0).Automation().Envelope(0)->ParameterIndex());
  for (int i = 0; i < int(std::size(kCommands)); ++i) {
    EXPECT_EQ(kCommands[i].mNew, Effect(0, i, 0)) << kCommands[i].mOld;
  }
}

TEST_F(SongConversion, TheFixupsConvertColumnsAndCommandsInOrder) {
  static_cast<TTestSongInstrument*>(mpSong->Instrument(1))->mPlaysExternalMidi = true;
  mpSong->Tracks().At(0)->SetVolumeColumnVisible(false);
  mpSong->Tracks().At(0)->SetDelayColumnVisible(false);
  PutNote(0, 0, 0, "30");
  PutNote(0, 1, 0, "50");
  PutNote(0, 2, 0, "90");
  PutNote(0, 3, 1, "30");  // an external MIDI instrument kept its scale
  PutEffect(0, 4, 0, "0C", 0xFF);
  PutEffect(0, 5, 0, "F2", 0x10);
  // The master's set-volume moves there; its own volume commands go.
  PutEffect(1, 6, 0, "FC", 0x40);
  PutEffect(2, 6, 0, "1A", 0x01);
  PutEffect(2, 4, 0, "0C", 0x20);
  ASSERT_EQ(1, Lines(2).NumberOfVisibleEffectColumns());

  mpSong->RunCompatibilityFixups();
  EXPECT_EQ("60", Volume(0, 0));
  EXPECT_EQ("80", Volume(0, 1));
  // 0x90 stays a value above the old range; its letter is the current one.
  EXPECT_EQ("I0", Volume(0, 2));
  EXPECT_EQ("30", Volume(0, 3));
  EXPECT_EQ("0L C0", Effect(0, 4, 0));
  EXPECT_EQ("0J 10", Effect(0, 5, 0));
  EXPECT_EQ("", Effect(1, 6, 0));
  EXPECT_EQ("1B 01", Effect(2, 6, 0));
  EXPECT_EQ("0L 40", Effect(2, 6, 1));
  EXPECT_EQ(2, Lines(2).NumberOfVisibleEffectColumns());
  EXPECT_EQ("", Effect(2, 4, 0));

  EXPECT_EQ(0.5f, mpSong->GlobalSongData()->GlobalTrackHeadroom().Value());
  EXPECT_TRUE(mpSong->Tracks().At(0)->VolumeColumnIsVisible());
  EXPECT_FALSE(mpSong->Tracks().At(0)->DelayColumnIsVisible());
}

// The steps that need the finished song run at the end of its load, once;
// outside a load they run with the fixups.
TEST_F(SongConversion, PostLoadStepsRunOnceWhenTheLoadEnds) {
  TFilterDevice& mixer = *Chain(0).Device(0);
  int bipolar = -1;
  for (int i = 1; i < mixer.ParameterCount() && bipolar < 0; ++i) {
    bipolar = mixer.Parameter(i)->Bipolar() ? i : -1;
  }
  ASSERT_GT(bipolar, 0);
  // Stored before the parameters moved up by one.
  TPatternTrackEnvelope& envelope = *Lines(0).Automation().CreateEnvelope(
      0, bipolar - 1, TEnvelope::kUnipolar, 0.0f, 1, TEnvelopePointList());

  mpSong->BeginLoading();
  mpSong->RunCompatibilityFixups();
  EXPECT_EQ(bipolar, envelope.ParameterIndex());
  EXPECT_EQ(TEnvelope::kUnipolar, envelope.Envelope().Polarity());
  mpSong->EndLoading(true);
  EXPECT_EQ(TEnvelope::kBipolar, envelope.Envelope().Polarity());

  envelope.Envelope().PolarityObservable().SetEnumValue(TEnvelope::kUnipolar);
  mpSong->LoadingEnds(true);
  EXPECT_EQ(TEnvelope::kUnipolar, envelope.Envelope().Polarity());

  // Stored before the shift again, and converted outside a load.
  envelope.SetParameterIndex(bipolar - 1);
  mpSong->RunCompatibilityFixups();
  EXPECT_EQ(bipolar, envelope.ParameterIndex());
  EXPECT_EQ(TEnvelope::kBipolar, envelope.Envelope().Polarity());
}

}  // namespace

}  // namespace velmora
