/*
 * Tests that a pattern track's automation, its envelopes and effect commands, stays right while
 * devices, tracks, patterns and the sequence around it change. A fixture builds a small song and
 * writes commands into its lines from two-character codes; derived fixtures add devices whose
 * commands name tracks, or access to the marks on parameters. Edits act on the live song, often
 * inside a gesture so that undo and redo can be checked as one step, and results are read back as
 * short strings. Cache queries are compared with a second cache over plain tables and with scans
 * of the lines.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "document/DocumentGestures.h"
#include "document/DocumentTestSupport.h"
#include "document/undo/ActionRecord.h"
#include "document/undo/UndoChain.h"
#include "document/xml/NodeRegistry.h"
#include "foundation/files/File.h"
#include "foundation/text/ValueText.h"
#include "model/devices/MetaDevice.h"
#include "model/devices/TestSendDevices.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/LineTestSupport.h"
#include "model/song/Pattern.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/SongTestSupport.h"
#include "model/song/VelmoraSong.h"
#include "support/ChunkBytes.h"
#include "support/RealtimeProbe.h"
#include "support/TestEnvironment.h"
#include "support/ThrownText.h"

namespace velmora {

// Effect devices of twelve parameters (besides "IsActive"), told apart by
// their display names.
class TAutomationTestDevice : public TEffectDevice {
 public:
  explicit TAutomationTestDevice(const char16_t* type = u"TestFx", const char16_t* name = u"Fx")
      : TEffectDevice(TString(type), TString(name), TString(name)) {
    // Registers P1 to P12 in order behind the inherited "IsActive", so a parameter's index equals
    // the number in its name: index 3 is P3, which the event test relies on.
    for (int i = 1; i <= 12; ++i) {
      const TPtr<TFilterDeviceParameter> pParameter(new TFilterDeviceParameter(
          TString(u"P") + IntToString(i), TRange<float>{0.0f, 1.0f}, 0.0f, 3, 0, 1));
      RegisterParameter(pParameter.Get(), TString(u"mpP") + IntToString(i));
    }
    UpdateElementName();
  }
};

// A device whose parameters grow, as a plug-in's do once it loaded.
class TGrowingTestDevice : public TAutomationTestDevice {
 public:
  // The two notifications have to enclose the registration, so that listeners can let go of the
  // old set and look at the new one. Meant to be called once per device, because the second call
  // would register the same name again.
  void Grow() {
    NotifyParameterSetChanging();
    mpExtra =
        new TFilterDeviceParameter(TString(u"Extra"), TRange<float>{0.0f, 1.0f}, 0.0f, 3, 0, 1);
    RegisterParameter(mpExtra.Get(), TString(u"mpExtra"));
    NotifyParameterSetChanged();
  }
  // Null until Grow() has run; afterwards it gives the test direct access to the added parameter.
  TPtr<TFilterDeviceParameter> mpExtra;
};

// Differs from its base in type and name alone, which is what copying between tracks uses to find
// the matching device.
class TAutomationDelayDevice : public TAutomationTestDevice {
 public:
  TAutomationDelayDevice() : TAutomationTestDevice(u"TestDelay", u"Delay") { UpdateElementName(); }
};

class TAutomationReverbDevice : public TAutomationTestDevice {
 public:
  TAutomationReverbDevice() : TAutomationTestDevice(u"TestReverb", u"Reverb") {
    UpdateElementName();
  }
};

namespace {

using VelmoraTest::TChunkBytes;
using VelmoraTest::Utf8;

// Taking an array of three characters lets the compiler accept two-character literals and nothing
// longer or shorter.
constexpr TPatternLineCharPair Code(const char (&text)[3]) {
  return MakeCharPair(char16_t(text[0]), char16_t(text[1]));
}

TEnvelopePointList Points(std::initializer_list<TEnvelopePoint> points) {
  TEnvelopePointList list;
  for (const TEnvelopePoint& point : points) {
    list.Append(point);
  }
  return list;
}

// "device:parameter" of each envelope in list order.
std::string Envelopes(const TPatternTrackAutomation& automation) {
  std::string text;
  for (int i = 0; i < automation.EnvelopeCount(); ++i) {
    const TPatternTrackEnvelope* pEnvelope = automation.Envelope(i);
    text += (text.empty() ? "" : " ") + std::to_string(pEnvelope->DeviceIndex()) + ":" +
            std::to_string(pEnvelope->ParameterIndex());
  }
  return text;
}

}  // namespace

// A song of two sequencer tracks and the master, each showing eight effect
// columns, with two patterns.
class PatternAutomation : public TSongModelSuite, protected VelmoraTest::TGestures {
 protected:
  static void SetUpTestSuite() {
    TSongModelSuite::SetUpTestSuite();
    // A static initialiser runs once per process, whereas the derived fixtures go through this
    // function again for their own suites. The classes are therefore registered a single time.
    static const bool sRegistered = [] {
      RegisterDocumentNodeClass(u"TAutomationTestDevice",
                                &CreateDocumentNodeOfClass<TAutomationTestDevice>);
      RegisterDocumentNodeClass(u"TAutomationDelayDevice",
                                &CreateDocumentNodeOfClass<TAutomationDelayDevice>);
      RegisterDocumentNodeClass(u"TAutomationReverbDevice",
                                &CreateDocumentNodeOfClass<TAutomationReverbDevice>);
      return true;
    }();
    (void)sRegistered;
  }
  void SetUp() override {
    // Preferences come before the song and go after it, so the song finds them during its whole
    // life.
    TPlayerPrefs::Create(false);
    mpSong = new TVelmoraSong();
    // The second count includes the master: (2, 1) makes tracks 0 and 1 and the master at index 2.
    // All eight effect columns are then shown, because commands in hidden columns do not mark
    // parameters.
    mpSong->SetNumberOfTracks(2, 1);
    mpSong->PatternPool()->SetNumberOfPatterns(2);
    for (int t = 0; t < mpSong->TrackCount(); ++t) {
      mpSong->SetNumberOfVisibleEffectColumns(t, 8);
    }
  }
  void TearDown() override {
    mpSong = nullptr;
    TPlayerPrefs::Destroy();
  }

  TPatternPool& Pool() const { return *mpSong->PatternPool(); }
  TPatternTrack& Track(int pattern, int track) const {
    return *Pool().PatternTrack(pattern, track);
  }
  TTrackFilterDeviceChain& Chain(int track) const {
    return *mpSong->SequencerTrack(track)->TrackDeviceChain();
  }
  // Appends devices until the chain holds `count`.
  void FillChain(int track, int count) {
    // The count includes the mixer that every track starts with at place 0, so FillChain(0, 4)
    // yields test devices at places 1 to 3. A chain that is already long enough is left as it is.
    while (Chain(track).DeviceCount() < count) {
      const TPtr<TFilterDevice> pDevice(new TAutomationTestDevice());
      Chain(track).AppendDevice(pDevice.Get());
    }
  }
  // Writes commands into effect columns 0, 1, ... of a line.
  void SetCommands(int pattern, int track, int line, const std::vector<std::string>& commands,
                   int amount = 0x20) {
    // Starts from a copy of the line, so its notes and the effect columns beyond the given
    // commands survive. All the commands written by one call share one amount.
    TPatternLine text(Track(pattern, track).Line(line));
    for (size_t c = 0; c < commands.size(); ++c) {
      text.SetEffectNumber(int(c), TPatternLineEffectNumber(MakeCharPair(
                                       char16_t(commands[c][0]), char16_t(commands[c][1]))));
      text.SetEffectAmount(int(c), TPatternLineEffectValue(uint8_t(amount)));
    }
    Track(pattern, track).SetLine(line, text, true);
  }
  // The commands of the line's effect columns, "--" for an empty one.
  std::string Commands(int pattern, int track, int line) const {
    const TPatternLine& text = Track(pattern, track).Line(line);
    std::string result;
    // The column count ends with the last filled column, so gaps at the end do not show: "14 15
    // 14" reads "-- 15" once both 14s are gone, and a line without commands reads as an empty
    // string.
    for (int c = 0; c < text.EffectColumnCount(); ++c) {
      const TPatternLineEffectColumn& column = text.EffectColumn(c);
      result += (result.empty() ? "" : " ") +
                (column.IsEmpty() ? std::string("--") : Utf8(EffectNumberToText(column.mNumber)));
    }
    return result;
  }
  TDocumentRoot& GestureDocument() override { return *mpSong; }
  std::string Text(int line) const { return ColumnsText(Track(0, 0).Line(line)); }

  TPtr<TVelmoraSong> mpSong;
};

// ---- envelopes

TEST_F(PatternAutomation, DefaultEnvelopesAreLinearAndCreatedOnesPointsOverThePatternsLines) {
  const TPtr<TPatternTrackEnvelope> pDefault(new TPatternTrackEnvelope());
  EXPECT_EQ(pDefault->Envelope().PlayMode(), TEnvelope::kLinear);
  EXPECT_EQ(pDefault->DeviceIndex(), -1);
  EXPECT_EQ(pDefault->ParameterIndex(), -1);

  // Pattern 1 is made shorter than the usual 64 lines first, so that the length of 32 * 256 = 8192
  // can come from nowhere but this pattern.
  Pool().SetNumberOfLines(1, 32);
  TPatternTrackEnvelope* pCreated = Track(1, 0).Automation().CreateEnvelope(
      0, 1, TEnvelope::kBipolar, 0.0f, 1, Points({{0, 0.25f}, {256, 0.75f}}));
  EXPECT_EQ(pCreated->Envelope().PlayMode(), TEnvelope::kPoints);
  EXPECT_EQ(pCreated->Envelope().Polarity(), TEnvelope::kBipolar);
  EXPECT_EQ(pCreated->Envelope().Length(), 32 * 256);
  EXPECT_EQ(pCreated->Envelope().PointCount(), 2);
  EXPECT_EQ(pCreated->TrackIndex(), 0);
  EXPECT_EQ(pCreated->PatternIndex(), 1);
  // The envelope's length follows the pattern's, without an undo step of
  // its own: the length's step alone takes both back.
  const int steps = mpSong->UndoChain()->Count();
  Gesture([&] { Pool().SetNumberOfLines(1, 48); });
  EXPECT_EQ(pCreated->Envelope().Length(), 48 * 256);
  EXPECT_EQ(Track(1, 0).Automation().NumberOfLines(), 48);
  EXPECT_TRUE(Pool().Pattern(1)->HasAutomation());
  EXPECT_FALSE(Pool().Pattern(0)->HasAutomation());
  EXPECT_EQ(mpSong->UndoChain()->Count(), steps + 1);
  // The envelope is fetched anew after the undo instead of being read through pCreated, so the
  // checks do not depend on undo keeping the same object alive.
  mpSong->Undo();
  EXPECT_EQ(Pool().NumberOfLines(1), 32);
  ASSERT_NE(Track(1, 0).Automation().Envelope(0), nullptr);
  EXPECT_EQ(Track(1, 0).Automation().Envelope(0)->Envelope().Length(), 32 * 256);
  EXPECT_EQ(Track(1, 0).Automation().Envelope(0)->Envelope().PointCount(), 2);
}

TEST_F(PatternAutomation, EnvelopesFollowDeviceInsertsRemovalsAndSwapsOfTheirTrack) {
  FillChain(0, 4);
  TPatternTrackAutomation& automation = Track(0, 0).Automation();
  TPatternTrackAutomation& other = Track(0, 1).Automation();
  // Besides these three, one envelope sits on the other track and one in the other pattern. The
  // first must not react to edits of track 0's chain; the second must, because a chain is shared
  // by all patterns.
  for (const int device : {1, 2, 3}) {
    automation.CreateEnvelope(device, 1, 0, 0.0f, 1, Points({{0, 0.5f}}));
  }
  other.CreateEnvelope(2, 1, 0, 0.0f, 1, Points({{0, 0.5f}}));
  Track(1, 0).Automation().CreateEnvelope(2, 4, 0, 0.0f, 1, Points({{0, 0.5f}}));

  const TPtr<TFilterDevice> pInserted(new TAutomationTestDevice());
  Chain(0).InsertDevice(pInserted.Get(), 2, false);
  // Inserting at place 2 pushes 2 to 3 and 3 to 4, while 1 lies before it and stays.
  EXPECT_EQ(Envelopes(automation), "1:1 3:1 4:1");
  EXPECT_EQ(Envelopes(Track(1, 0).Automation()), "3:4");
  EXPECT_EQ(Envelopes(other), "2:1");

  Chain(0).RemoveDevice(Chain(0).Device(3), false);
  // The envelope of the removed device 3, formerly 2, goes with it, and 4 closes up to 3. Pattern
  // 1 had its only envelope on that device and is left with none.
  EXPECT_EQ(Envelopes(automation), "1:1 3:1");
  EXPECT_EQ(Envelopes(Track(1, 0).Automation()), "");

  Chain(0).SwapDevices(Chain(0).Device(1), Chain(0).Device(3));
  // Swapping renumbers the envelopes in place. Their order in the list stays, so the first one now
  // reads 3 and the second 1.
  EXPECT_EQ(Envelopes(automation), "3:1 1:1");
}

TEST_F(PatternAutomation, CopiesLandOnTheDeviceOfTheSameNameAndReplaceItsEnvelope) {
  const TPtr<TFilterDevice> pDelay(new TAutomationDelayDevice());
  Chain(0).AppendDevice(pDelay.Get());  // 1
  const TPtr<TFilterDevice> pReverb(new TAutomationReverbDevice());
  Chain(1).AppendDevice(pReverb.Get());  // 1
  // Fills place 2, so that the second delay lands at 3 while its counterpart on track 0 is at 1. A
  // copy that went by index would hit the reverb at place 1.
  FillChain(1, 3);
  const TPtr<TFilterDevice> pOtherDelay(new TAutomationDelayDevice());
  Chain(1).AppendDevice(pOtherDelay.Get());  // 3
  Track(0, 0).Automation().CreateEnvelope(1, 2, 0, 0.0f, 1, Points({{0, 0.25f}, {512, 1.0f}}));
  Track(0, 1).Automation().CreateEnvelope(3, 2, 0, 0.0f, 1, Points({{128, 0.5f}}));

  Track(0, 1).CopyFrom(Track(0, 0));
  TPatternTrackAutomation& target = Track(0, 1).Automation();
  // The envelope of 3:2 that was there, with one point, is replaced by the copy with two; no
  // second envelope for the same parameter appears.
  ASSERT_EQ(Envelopes(target), "3:2");
  EXPECT_EQ(target.Envelope(0)->Envelope().PointCount(), 2);
  EXPECT_FLOAT_EQ(target.Envelope(0)->Envelope().Point(1).mValue, 1.0f);
  EXPECT_EQ(target.Envelope(0)->ResolvedDevice(), pOtherDelay.Get());

  // Nothing of that name or type: nothing is copied.
  Chain(1).RemoveDevice(pOtherDelay.Get(), false);
  // Track 1 still has devices at places 1 and 2, but neither matches the delay by name or type, so
  // the envelope is dropped and not put on whatever holds its index.
  Track(1, 1).CopyFrom(Track(0, 0));
  EXPECT_EQ(Envelopes(Track(1, 1).Automation()), "");
}

TEST_F(PatternAutomation, PastingAtALineReplacesTheCoveredRangeAndKeepsTheLength) {
  FillChain(0, 2);
  Pool().SetNumberOfLines(1, 16);
  Track(1, 0).Automation().CreateEnvelope(1, 1, 0, 0.0f, 1, Points({{0, 0.5f}, {256, 0.75f}}));
  TPatternTrackEnvelope* pTarget = Track(0, 0).Automation().CreateEnvelope(
      1, 1, 0, 0.0f, 1, Points({{0, 0.1f}, {16 * 256, 0.2f}, {20 * 256, 0.3f}, {40 * 256, 0.4f}}));
  Track(0, 0).PasteLinesAt(Track(1, 0), 16);
  const TEnvelope& curve = pTarget->Envelope();
  EXPECT_EQ(curve.Length(), 64 * 256);
  std::vector<std::pair<int, float>> points;
  for (int i = 0; i < curve.PointCount(); ++i) {
    points.emplace_back(curve.Point(i).mTime, curve.Point(i).mValue);
  }
  const std::vector<std::pair<int, float>> expected = {
      {0, 0.1f}, {16 * 256, 0.5f}, {17 * 256, 0.75f}, {40 * 256, 0.4f}};
  EXPECT_EQ(points, expected);
}

TEST_F(PatternAutomation, EventsCarryTheTrackThePatternAndTheResolvedParameter) {
  FillChain(1, 3);
  TPatternTrackAutomation& automation = Track(1, 1).Automation();
  std::vector<std::string> heard;
  struct TListener : public TGuiObject {
    std::vector<std::string>* mpHeard = nullptr;
    void Heard(TObservable* sender, TNotificationKind kind) {
      const auto* pEvent = dynamic_cast<TTrackAutomationEventObservable*>(sender);
      if (!pEvent) {
        return;
      }
      // The sender's dynamic type tells the three events apart, since they share one base that
      // carries the track, the pattern and the parameter.
      const char* what = dynamic_cast<TTrackAutomationAddedObservable*>(sender)     ? "added"
                         : dynamic_cast<TTrackAutomationRemovedObservable*>(sender) ? "removed"
                                                                                    : "changed";
      mpHeard->push_back(std::string(kind == kNotifyBeforeChange ? "before " : "after ") + what +
                         " " + std::to_string(pEvent->TrackIndex()) + "/" +
                         std::to_string(pEvent->PatternIndex()) + " " +
                         (pEvent->Parameter() ? Utf8(pEvent->Parameter()->Name()) : "none"));
    }
  } listener;
  listener.mpHeard = &heard;
  for (TObservable* pBang : {&automation.AddedObservable(), &automation.RemovedObservable(),
                             &automation.ChangedObservable()}) {
    pBang->AddObserver(&listener, &TListener::Heard, kDeliverDirect);
  }
  // Created without points, so the creation itself causes no change event and the next call is the
  // first to alter the curve.
  TPatternTrackEnvelope* pEnvelope =
      automation.CreateEnvelope(2, 3, 0, 0.0f, 1, TEnvelopePointList());
  pEnvelope->Envelope().AddPoint(0, 0.5f);
  // Device 7 does not exist in a chain of three. The envelope is created and announced all the
  // same, with a null parameter that the listener writes as "none".
  automation.CreateEnvelope(7, 3, 0, 0.0f, 1, TEnvelopePointList());
  automation.RemoveEnvelope(2, 3);
  // Adding and removing are announced before and after they happen, a change to the curve just
  // afterwards.
  const std::vector<std::string> expected = {"before added 1/1 P3",  "after added 1/1 P3",
                                             "after changed 1/1 P3", "before added 1/1 none",
                                             "after added 1/1 none", "before removed 1/1 P3",
                                             "after removed 1/1 P3"};
  EXPECT_EQ(heard, expected);
  // The listener is a local while the automation lives on in the song, so it has to be taken off
  // before the test returns.
  for (TObservable* pBang : {&automation.AddedObservable(), &automation.RemovedObservable(),
                             &automation.ChangedObservable()}) {
    pBang->RemoveObserver(TObserverDelegate(&listener, &TListener::Heard));
  }
}

TEST_F(PatternAutomation, EnvelopesRoundTripInTheSongAndUnresolvedOnesStay) {
  Track(1, 0).Automation().CreateEnvelope(0, 3, 1, 0.0f, 1, Points({{0, 0.25f}, {300, 0.5f}}));
  // Device 9 does not exist.
  Track(1, 0).Automation().CreateEnvelope(9, 1, 0, 0.0f, 1, Points({{0, 1.0f}}));
  const std::string xml = VelmoraTest::SavedXml(*mpSong);
  for (const char* element :
       {"<Envelopes>", "<PatternTrackEnvelope>", "<DeviceIndex>0</DeviceIndex>",
        "<ParameterIndex>3</ParameterIndex>", "<Envelope>", "<DeviceIndex>9</DeviceIndex>"}) {
    EXPECT_NE(xml.find(element), std::string::npos) << element;
  }
  TPtr<TVelmoraSong> pLoaded(new TVelmoraSong());
  TByteArray bytes;
  mpSong->SaveToMemory(bytes);
  pLoaded->LoadFromMemory(bytes);
  TPatternTrackAutomation& loaded = pLoaded->PatternPool()->PatternTrack(1, 0)->Automation();
  EXPECT_EQ(Envelopes(loaded), "0:3 9:1");
  EXPECT_EQ(loaded.Envelope(0)->Envelope().PointCount(), 2);
  EXPECT_EQ(loaded.Envelope(0)->Envelope().Length(), 64 * 256);
  // The mixer's parameter 3 resolves; device 9 never does.
  EXPECT_NE(loaded.Envelope(0)->ResolvedParameter(), nullptr);
  EXPECT_EQ(loaded.Envelope(1)->ResolvedParameter(), nullptr);
  // Saving the loaded song again must give the same text. That covers the unresolved envelope as
  // well, which has to survive even though no device claims it.
  EXPECT_EQ(VelmoraTest::SavedXml(*pLoaded), xml);
}

// ---- the older format's chunks

struct TLegacyCase {
  const char* mName;
  TChunkBytes mBytes;
  int mLines;
  // "device:parameter" of the envelopes that stay, or the error.
  const char* mEnvelopes;
  const char* mError;
  int mPoints;
};

TEST_F(PatternAutomation, LegacyChunksReadTheirValuesAndRenumberTheFirstDevicesParameters) {
  FillChain(0, 2);
  // An old envelope chunk: mode, device, parameter, then the value bytes.
  const auto values = [](TChunkBytes bytes, int device, int parameter, int count) {
    // The buffer is taken and returned by value, so calls can be nested to put several envelopes
    // behind one another. Values alternate between 64 and 255, and the expected points are half
    // the values in use: 10 give 5, and 128 give 64.
    bytes.Byte(1).Int(device).Int(parameter);
    for (int i = 0; i < count; ++i) {
      bytes.Byte(uint8_t(i % 2 ? 255 : 64));
    }
    return bytes;
  };
  const auto chunk = [](int count, const TChunkBytes& envelope) {
    TChunkBytes bytes;
    // Each chunk starts with a zero and the number of envelopes; the envelopes follow without
    // separators, so the reader has to get the size of each one right to find the next.
    bytes.Int(0).Int(count);
    bytes.mBytes.insert(bytes.mBytes.end(), envelope.mBytes.begin(), envelope.mBytes.end());
    return bytes;
  };
  // Three cases end with this text and no envelopes at all. "truncated" holds one complete
  // envelope before the short one, and that goes too, so a failed read leaves nothing half done. A
  // huge or negative value count must end the same way.
  const char* const kEnd = "Unexpected end of file!";
  const std::vector<TLegacyCase> cases = {
      {"tagged 01", chunk(1, values(TChunkBytes().Tag("TrackEnvelope01"), 1, 2, 128)), 128, "1:2",
       "", 64},
      // Of the 256 values only the pattern's lines become points.
      {"untagged", chunk(1, values(TChunkBytes(), 1, 2, 256)), 128, "1:2", "", 64},
      {"counted 02", chunk(1, values(TChunkBytes().Tag("TrackEnvelope02").Int(10), 1, 2, 10)), 128,
       "1:2", "", 5},
      {"first device",
       chunk(3,
             [&] {
               // Parameters of device 0 are renumbered: 8, 10 and 12 come out as 0, 2 and 1, in
               // the order they were read. Envelopes of device 1 in the other cases keep their
               // parameter number.
               TChunkBytes bytes = values(TChunkBytes(), 0, 8, 256);
               bytes = values(bytes, 0, 10, 256);
               return values(bytes, 0, 12, 256);
             }()),
       64, "0:0 0:2 0:1", "", 32},
      {"unresolved goes", chunk(2, values(values(TChunkBytes(), 5, 1, 256), 1, 1, 256)), 64, "1:1",
       "", 32},
      {"truncated", chunk(2, values(values(TChunkBytes(), 1, 1, 256), 1, 2, 100)), 64, "", kEnd, 0},
      {"count beyond the file",
       chunk(1, values(TChunkBytes().Tag("TrackEnvelope02").Int(0x7FFFFFF0), 1, 2, 4)), 64, "",
       kEnd, 0},
      {"negative count", chunk(1, values(TChunkBytes().Tag("TrackEnvelope02").Int(-5), 1, 2, 4)),
       64, "", kEnd, 0},
  };
  const std::string folder = VelmoraTest::CurrentTestFolder();
  for (const TLegacyCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TPatternTrackAutomation& automation = Track(0, 0).Automation();
    // All cases share one track, so what the previous case left is cleared before the next chunk
    // is read.
    automation.DeleteAllEnvelopes();
    const std::string path = folder + "chunk.bin";
    ASSERT_TRUE(VelmoraTest::WriteFileBytes(path, test.mBytes.mBytes));
    TFile file(VelmoraTest::Text(path));
    ASSERT_TRUE(file.Open(TFile::kRead));
    EXPECT_EQ(test.mError,
              VelmoraTest::ThrownText([&] { automation.ReadLegacy(file, 0, 0, test.mLines); }));
    // On success every byte must have been consumed, even where values are not used: the untagged
    // chunk has 256 values for 128 lines, and an envelope that does not resolve still has to be
    // read past.
    if (std::string(test.mError).empty()) {
      EXPECT_EQ(int64_t(test.mBytes.mBytes.size()), file.Position());
    }
    file.Close();
    EXPECT_EQ(Envelopes(automation), test.mEnvelopes);
    if (automation.HasEnvelopes()) {
      EXPECT_EQ(automation.Envelope(0)->Envelope().PointCount(), test.mPoints);
      EXPECT_EQ(automation.Envelope(0)->Envelope().PlayMode(), TEnvelope::kPoints);
    }
  }
}

// ---- the command cache

TEST_F(PatternAutomation, TimingCommandsCountOnlyWithValuesTheEngineTakes) {
  struct TCase {
    int mVersion;
    const char* mCode;
    int mValue;
    bool mFound;
  };
  // The limits depend on the command and the engine version. ZT takes 32 but not 31. ZL takes 31
  // but not 32 in version 2, and 255 but not 0 in version 6. ZK takes 0 in version 2 but not in
  // version 6, and 16 but not 17 in version 3. A device command such as 3B counts even with 0.
  const TCase cases[] = {
      {6, "ZT", 31, false}, {6, "ZT", 32, true},  {2, "ZL", 31, true}, {2, "ZL", 32, false},
      {2, "ZK", 0, true},   {3, "ZK", 17, false}, {3, "ZK", 16, true}, {6, "ZK", 0, false},
      {6, "ZL", 255, true}, {6, "ZL", 0, false},  {6, "3B", 0, true},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::string(test.mCode) + " " + std::to_string(test.mValue) + " v" +
                 std::to_string(test.mVersion));
    mpSong->GlobalSongData()->PlaybackEngineVersion() = test.mVersion;
    TPatternTrack& track = Track(0, 0);
    // The version has just changed, so the lines are emptied and the cache is rebuilt from them;
    // nothing judged by the previous case's rules is left when the command is written.
    track.ResetLines();
    track.AutomationCache().Rebuild();
    SetCommands(0, 0, 5, {test.mCode}, test.mValue);
    const TPatternLineCharPair code = MakeCharPair(test.mCode[0], test.mCode[1]);
    EXPECT_EQ(track.AutomationCache().HasCommand(code), test.mFound);
    // Scanning the lines must apply the same value rules as the cache, or the two would disagree
    // about whether a command exists.
    EXPECT_EQ(track.FindCommand(code, 0, 64, false).IsNone(), !test.mFound);
  }
}

TEST_F(PatternAutomation, TheCacheReportsACommandWhenItComesAndWhenItsLastOccurrenceGoes) {
  std::vector<std::string> reported;
  // The hook is a plain function pointer with a void pointer beside it, so its lambda cannot
  // capture and gets the list through this struct.
  struct TContext {
    std::vector<std::string>* mpReported;
  } context{&reported};
  Pool().Pattern(0)->SetCommandChangedHook(
      &context, [](void* c, TPatternTrack* track, TPatternLineCharPair code) {
        static_cast<TContext*>(c)->mpReported->push_back(
            std::to_string(track->TrackIndex()) + " " +
            Utf8(EffectNumberToText(TPatternLineEffectNumber(code))));
      });
  SetCommands(0, 1, 4, {"1A"});
  SetCommands(0, 1, 9, {"1A"});
  SetCommands(0, 1, 9, {"1A", "2B"}, 0x30);
  EXPECT_EQ(reported, (std::vector<std::string>{"1 1A", "1 2B"}));
  reported.clear();
  Track(0, 1).SetLine(9, TPatternLine(), true);
  EXPECT_EQ(reported, (std::vector<std::string>{"1 2B"}));
  reported.clear();
  Track(0, 1).SetLine(4, TPatternLine(), true);
  EXPECT_EQ(reported, (std::vector<std::string>{"1 1A"}));
  EXPECT_EQ(Track(0, 1).AutomationCache().CommandCount(), 0);

  // The context and its list are locals, whereas the song lives until TearDown, so the hook must
  // be gone before the test returns.
  Pool().Pattern(0)->SetCommandChangedHook(nullptr, nullptr);
}

// A cache over plain tables, as the player's mirror keeps them: 64 lines of
// eight effect columns, every occurrence valid, one envelope value.
class TTableCache : public TPatternTrackAutomationCache {
 public:
  // The pair "00" stands for an empty cell, so a default cell holds no command.
  struct TCell {
    TPatternLineCharPair mCode = MakeCharPair('0', '0');
    uint8_t mValue = 0;
  };
  int NumberOfLines() const override { return 64; }
  void CommandRange(TPatternLineCharPair& lowest, TPatternLineCharPair& highest) const override {
    // The bounds start crossed, lowest at ZZ and highest at 00, so the first command found sets
    // both. With cells 1A and Y1 the range is 1A to Y1.
    lowest = MakeCharPair('Z', 'Z');
    highest = MakeCharPair('0', '0');
    for (const auto& line : mCells) {
      for (const TCell& cell : line) {
        // Empty cells must be skipped, or 00 would become the lowest code of nearly every table.
        if (cell.mCode != MakeCharPair('0', '0')) {
          lowest = std::min(lowest, cell.mCode);
          highest = std::max(highest, cell.mCode);
        }
      }
    }
    // No command was found, so the crossed bounds are folded into the range 00 to 00 and callers
    // do not see lowest above highest.
    if (highest == MakeCharPair('0', '0')) {
      lowest = highest;
    }
  }
  TEvent FindCommand(TPatternLineCharPair code, int from, int to, bool backwards) const override {
    // Counts whole-line searches, so that a test can prove that queries were answered without one.
    // The count is mutable because the queries are const.
    ++mScans;
    return Find(code, 0, mColumns, from, to, backwards);
  }
  TEvent FindCommandInColumn(TPatternLineCharPair code, int column, int from, int to,
                             bool backwards) const override {
    return Find(code, column, column + 1, from, to, backwards);
  }
  float AutomationValue(int time, int deviceIndex, int parameterIndex) const override {
    return deviceIndex == 1 && parameterIndex == 2 ? float(time) / 65536.0f : -1.0f;
  }
  void CommandChanged(TPatternLineCharPair code) override {
    mReported.push_back(Utf8(EffectNumberToText(TPatternLineEffectNumber(code))));
  }
  // Searches the columns from firstColumn up to but not including endColumn. Forwards it covers
  // the lines from "from" up to but not including "to"; backwards it goes down from "from" and
  // includes "to". A default event means nothing was found.
  TEvent Find(TPatternLineCharPair code, int firstColumn, int endColumn, int from, int to,
              bool backwards) const {
    const int step = backwards ? -1 : 1;
    // The start is clamped to the table, so a from of 100 going backwards begins at 63. Going
    // forwards, -1 begins at 0.
    const int begin = backwards ? std::min(from, 63) : std::max(from, 0);
    for (int line = begin; backwards ? line >= std::max(to, 0) : line < std::min(to, 64);
         line += step) {
      // Goes from the right, so when a line holds the command twice, the rightmost column gives
      // the value.
      for (int column = endColumn - 1; column >= firstColumn; --column) {
        if (mCells[line][column].mCode == code) {
          return {int16_t(line), mCells[line][column].mValue};
        }
      }
    }
    return {};
  }

  // Indexed by line first and then by column.
  TCell mCells[64][8];
  int mColumns = 8;
  // Scans of the lines by the cache's queries.
  mutable int mScans = 0;
  std::vector<std::string> mReported;
};

TEST_F(PatternAutomation, ACacheOverPlainTablesAnswersAsTheDocumentsAndRebuildsReportAscending) {
  TTableCache table;
  // Line, column, code and amount. The order is mixed, 1A and 0S each occur in more than one
  // column, and Y1 sits in column 5, so that order, column limits and codes far apart are all
  // exercised.
  const std::vector<std::tuple<int, int, const char*, int>> commands = {
      {4, 0, "1A", 4}, {16, 0, "1A", 16}, {8, 1, "1A", 8}, {30, 2, "3B", 1},
      {2, 7, "0S", 9}, {60, 3, "0S", 2},  {12, 5, "Y1", 7}};
  for (const auto& [line, column, code, value] : commands) {
    table.mCells[line][column] = {MakeCharPair(code[0], code[1]), uint8_t(value)};
    TPatternLine text(Track(0, 0).Line(line));
    text.SetEffectNumber(column, TPatternLineEffectNumber(MakeCharPair(code[0], code[1])));
    text.SetEffectAmount(column, TPatternLineEffectValue(uint8_t(value)));
    Track(0, 0).SetLine(line, text, true);
  }
  // Writing into the cells tells the table's cache nothing, so it has to be rebuilt; the
  // document's cache has followed each SetLine().
  table.Rebuild();
  EXPECT_EQ(table.mReported, (std::vector<std::string>{"0S", "1A", "3B", "Y1"}));
  const TPatternTrackAutomationCacheImpl& document = Track(0, 0).AutomationCache();
  // Set to zero after the rebuild, so that just the scans of the queries below are counted.
  table.mScans = 0;
  // 2C is in neither, which checks that both caches agree on a missing command too.
  for (const char* code : {"1A", "3B", "0S", "Y1", "2C"}) {
    const TPatternLineCharPair pair = MakeCharPair(code[0], code[1]);
    EXPECT_EQ(table.HasCommand(pair), document.HasCommand(pair)) << code;
    for (int columns = 1; columns <= 8; ++columns) {
      EXPECT_EQ(table.HasCommandInColumn(columns, pair),
                document.HasCommandInColumn(columns, pair));
      for (int line = -1; line < 64; ++line) {
        SCOPED_TRACE(std::string(code) + " " + std::to_string(columns) + " " +
                     std::to_string(line));
        EXPECT_EQ(table.FirstCommandAtOrAfter(columns, pair, line),
                  document.FirstCommandAtOrAfter(columns, pair, line));
        EXPECT_EQ(table.LastCommandAtOrBefore(columns, pair, line),
                  document.LastCommandAtOrBefore(columns, pair, line));
      }
    }
  }
  // Every answer came from the cache, wherever the asked line lay.
  EXPECT_EQ(table.mScans, 0);
  EXPECT_FLOAT_EQ(table.ValueAt(1, 2, 4), 4.0f / 256.0f);
  // A line of -1 asks for the end of the pattern: the last time unit, 64 * 256 - 1 = 16383.
  EXPECT_FLOAT_EQ(table.ValueAtLine(1, 2, -1), float(64 * 256 - 1) / 65536.0f);
  EXPECT_TRUE(table.HasAutomation(1, 2));
  EXPECT_FALSE(table.HasAutomation(1, 3));

  // Emptied behind its back: each former code is reported once, ascending.
  table.mReported.clear();
  for (auto& line : table.mCells) {
    for (TTableCache::TCell& cell : line) {
      cell = {};
    }
  }
  table.Rebuild();
  EXPECT_EQ(table.mReported, (std::vector<std::string>{"0S", "1A", "3B", "Y1"}));
  EXPECT_EQ(table.CommandCount(), 0);
  // A disabled cache forgets and stays empty.
  table.mCells[3][0] = {MakeCharPair('1', 'A'), 1};
  // The cell is filled before this, so a cache that was still active would find 1A in the rebuild
  // or in the column update that follow.
  table.Disable();
  table.Rebuild();
  table.UpdateColumn(0, MakeCharPair('1', 'A'));
  EXPECT_FALSE(table.HasCommand(MakeCharPair('1', 'A')));
}

TEST_F(PatternAutomation, QueriesOfARefreshedCacheAllocateNothing) {
  SetCommands(0, 0, 4, {"1A", "ZT"}, 0x40);
  SetCommands(0, 0, 20, {"1A"}, 0x50);
  const TPatternTrackAutomationCacheImpl& cache = Track(0, 0).AutomationCache();
  int found = 0;
  const auto query = [&] {
    // Includes -1, which asks for the first or last occurrence of the whole pattern. The results
    // are summed so that the final check can show the queries did find something.
    for (int line = -1; line < 64; ++line) {
      found += cache.FirstCommandAtOrAfter(8, Code("1A"), line).mLine;
      found += cache.LastCommandAtOrBefore(8, Code("ZT"), line).mLine;
      found += cache.HasCommandInColumn(2, Code("ZT")) ? 1 : 0;
    }
  };
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    query();  // the sanitizers' first type checks
    // Counting starts after one full run of the queries, so one-time work on first use is not held
    // against them.
    probe.Begin();
    query();
    probe.End();
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  EXPECT_NE(found, 0);
}

// A song holds thousands of pattern tracks, most of them empty: the
// document's caches grow with their commands and keep no room for every
// line (the player's mirrors do, for the audio thread).
TEST_F(PatternAutomation, ADocumentTracksCacheKeepsNoRoomForLinesItHasNoCommandsIn) {
  const TPatternTrackAutomationCacheImpl& cache = Track(0, 0).AutomationCache();
  ASSERT_EQ(Pool().NumberOfLines(0), 64);
  // The pattern has 64 lines, yet nothing is reserved while the track has no commands.
  EXPECT_EQ(cache.ReservedLines(), 0);
  SetCommands(0, 0, 4, {"1A"}, 0x04);
  SetCommands(0, 0, 20, {"1A"}, 0x10);
  EXPECT_EQ(cache.LastCommandAtOrBefore(1, Code("1A"), -1).mLine, 20);
  EXPECT_EQ(cache.FirstCommandAtOrAfter(1, Code("1A"), 5).mValue, 0x10);
}

// A line's commands reach the caches of its track and of the track's
// aliases; a note written beside them changes neither.
TEST_F(PatternAutomation, AnAliasCacheFollowsItsTargetsCommandsAndNotNotes) {
  Track(1, 0).SetAlias(0);
  const TPatternLineCharPair code = Code("1A");
  // The first number is the track itself, the second its alias in pattern 1; -1 means that no 1A
  // is left.
  const auto lastLines = [&] {
    return std::make_pair(
        int(Track(0, 0).AutomationCache().LastCommandAtOrBefore(1, code, -1).mLine),
        int(Track(1, 0).AutomationCache().LastCommandAtOrBefore(1, code, -1).mLine));
  };
  SetCommands(0, 0, 4, {"1A"}, 0x04);
  EXPECT_EQ(lastLines(), std::make_pair(4, 4));
  // Copied from the line so that the command stays in place and the note is the only difference.
  TPatternLine noted(Track(0, 0).Line(4));
  noted.SetNote(0, TPatternLineNote(48));
  Track(0, 0).SetLine(4, noted, true);
  EXPECT_EQ(lastLines(), std::make_pair(4, 4));
  Track(0, 0).SetLine(4, TPatternLine(), true);
  EXPECT_EQ(lastLines(), std::make_pair(-1, -1));
}

TEST_F(PatternAutomation, OccurrencesAreFoundFromTheCacheAndByScanningWhenItCannotAnswer) {
  TPatternTrackAutomationCacheImpl& cache = Track(0, 0).AutomationCache();
  SetCommands(0, 0, 4, {"1A"}, 0x04);
  SetCommands(0, 0, 16, {"1A"}, 0x10);
  SetCommands(0, 0, 8, {"--", "1A"}, 0x08);
  struct TCase {
    int mColumns;
    int mLine;
    int mFirst, mFirstValue;
    int mLast, mLastValue;
  };
  const TCase cases[] = {
      {2, 12, 16, 0x10, 8, 0x08},
      {1, -1, 4, 0x04, 16, 0x10},
      {2, 6, 8, 0x08, 4, 0x04},
      {2, 8, 8, 0x08, 8, 0x08},
      {1, 17, -1, 0, 16, 0x10},
      {2, -1, 4, 0x04, 16, 0x10},
      {1, 0, 4, 0x04, -1, 0},
      // Asked of column 0 alone, column 1's occurrence at 8 does not count.
      {1, 6, 16, 0x10, 4, 0x04},
      {1, 10, 16, 0x10, 4, 0x04},
  };
  const TPatternLineCharPair code = Code("1A");
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.mColumns) + " columns, line " + std::to_string(test.mLine));
    const auto first = cache.FirstCommandAtOrAfter(test.mColumns, code, test.mLine);
    EXPECT_EQ(first.mLine, test.mFirst);
    EXPECT_EQ(first.mValue, test.mFirstValue);
    const auto last = cache.LastCommandAtOrBefore(test.mColumns, code, test.mLine);
    EXPECT_EQ(last.mLine, test.mLast);
    EXPECT_EQ(last.mValue, test.mLastValue);
  }
  EXPECT_TRUE(cache.HasCommandInColumn(2, code));
  // 00 is what an empty column holds, so it must not be taken for a command although the lines are
  // full of it.
  EXPECT_FALSE(cache.HasCommandInColumn(2, Code("00")));
  EXPECT_FALSE(cache.HasCommand(Code("00")));
}

TEST_F(PatternAutomation, ColumnZeroHoldingMidiDataNeverCounts) {
  mpSong->SetPanningColumnVisible(0, true);
  TPatternLine line;
  line.SetNote(0, TPatternLineNote(48));
  line.SetInstrument(0, TPatternLineInstr(0));
  // M1 in the panning of a note turns column 0 into data for that message, so its 1A is no
  // automation command. Column 1 is not affected, and its 2A still counts.
  line.SetPanning(0, TPatternLineVolPan(MakeCharPair('M', '1')));
  line.SetEffectNumber(0, TPatternLineEffectNumber(Code("1A")));
  line.SetEffectAmount(0, TPatternLineEffectValue(5));
  line.SetEffectNumber(1, TPatternLineEffectNumber(Code("2A")));
  Track(0, 0).SetLine(3, line, true);
  TPatternTrackAutomationCacheImpl& cache = Track(0, 0).AutomationCache();
  EXPECT_FALSE(cache.HasCommand(Code("1A")));
  EXPECT_TRUE(cache.HasCommand(Code("2A")));
  // The first check went through the update after SetLine(); a full rebuild and a scan of the
  // lines have to come to the same result.
  cache.Rebuild();
  EXPECT_FALSE(cache.HasCommand(Code("1A")));
  EXPECT_TRUE(Track(0, 0).FindCommand(Code("1A"), 0, 64, false).IsNone());
}

// ---- references that follow the song's edits

// A meta device of one link.
class TReferenceTestMetaDevice : public TMetaDevice {
 public:
  TReferenceTestMetaDevice() : TMetaDevice(TString(u"TestMetaRef"), TString(), TString(), 1) {
    AddDestTrackParameter();
    AddDestEffectParameter();
    AddDestParameterParameter();
    UpdateElementName();
  }
};

// Four tracks before the master (4) and two sends (5, 6); track 0 holds a
// send device (1) and a meta device (2) whose commands name tracks.
class PatternReferences : public PatternAutomation {
 protected:
  static void SetUpTestSuite() {
    // This function hides the inherited one and the test framework calls just this one, so the
    // base registration must be called by hand.
    PatternAutomation::SetUpTestSuite();
    RegisterDocumentNodeClass(u"TReferenceTestMetaDevice",
                              &CreateDocumentNodeOfClass<TReferenceTestMetaDevice>);
    RegisterDocumentNodeClass(u"TTestSendDevice", &CreateDocumentNodeOfClass<TTestSendDevice>);
  }
  void SetUp() override {
    PatternAutomation::SetUp();
    // Tracks 0 to 3 come before the master at 4, and the second count, 3, is the master with sends
    // 5 and 6.
    mpSong->SetNumberOfTracks(4, 3);
    mpSong->SetNumberOfInstruments(6);
    const TPtr<TFilterDevice> pSend(new TTestSendDevice());
    Chain(0).AppendDevice(pSend.Get());
    const TPtr<TFilterDevice> pMeta(new TReferenceTestMetaDevice());
    Chain(0).AppendDevice(pMeta.Get());
    // The two commands count differently. A receiver amount counts the sends from 0, so 0 means
    // track 5 and 1 means track 6; a link amount is the track index itself. The codes are built
    // from the device's place and the parameter's command index.
    mReceiverCommand = MakeDeviceEffectNumber(
        1, static_cast<TTestSendDevice*>(pSend.Get())->ReceiverParameter(0).CommandIndex());
    mLinkCommand = MakeDeviceEffectNumber(
        2,
        static_cast<TReferenceTestMetaDevice*>(pMeta.Get())->LinkTrackParameter(0).CommandIndex());
  }
  void SetAmount(int line, TPatternLineCharPair code, int amount) {
    // Starts from an empty line, unlike SetCommands(), so the line holds this one command and a
    // cleared amount shows as an empty column.
    TPatternLine text;
    text.SetEffectNumber(0, TPatternLineEffectNumber(code));
    text.SetEffectAmount(0, TPatternLineEffectValue(uint8_t(amount)));
    Track(0, 0).SetLine(line, text, true);
  }
  // The amounts of column 0 on the lines, -1 for a cleared one.
  std::vector<int> Amounts(int first, int count) const {
    std::vector<int> amounts;
    for (int line = first; line < first + count; ++line) {
      const TPatternLine& text = Track(0, 0).Line(line);
      amounts.push_back(text.EffectColumn(0).IsEmpty() ? -1 : text.EffectColumn(0).mValue.mValue);
    }
    return amounts;
  }
  std::string SongXml() {
    // Selection, solo and linked-track elements are cut out, as they may differ without the song's
    // content having changed. Each match takes the white space before the element too, so no blank
    // lines remain to upset the comparison.
    static const std::regex unsaved(
        "\\s*<(SelectedTrackIndex|SelectedInstrumentIndex|LastSoloedOutMode|LinkedTrackIndex)>[^<]*"
        "</[A-Za-z]+>");
    return std::regex_replace(VelmoraTest::SavedXml(*mpSong), unsaved, "");
  }

  TPatternLineCharPair mReceiverCommand = 0;
  TPatternLineCharPair mLinkCommand = 0;
};

TEST_F(PatternReferences, TrackEditsMoveTheTracksCommandsNameInTheirStep) {
  ASSERT_EQ(mpSong->SequencerTrackCount(), 4);
  // The first character is the device's place. A 0 there would mean a command that belongs to no
  // added device, and the test would prove nothing.
  ASSERT_NE(FirstChar(mReceiverCommand), u'0');
  ASSERT_NE(FirstChar(mLinkCommand), u'0');
  struct TCase {
    const char* mName;
    std::function<void()> mEdit;
    std::vector<int> mLinks;
    std::vector<int> mReceivers;
  };
  // The links list, by former track, where each track is now, with -1 for a deleted one. Inserting
  // at 1 turns 1 to 6 into 2 to 7 but leaves the receivers alone, as the sends keep their order.
  // Deleting track 5 clears receiver 0 and turns receiver 1 into 0.
  const std::vector<TCase> cases = {
      {"insert a track", [&] { mpSong->InsertTrack(1); }, {0, 2, 3, 4, 5, 6, 7}, {0, 1}},
      {"insert a send", [&] { mpSong->InsertSendTrack(5); }, {0, 1, 2, 3, 4, 6, 7}, {1, 2}},
      {"delete a track", [&] { mpSong->DeleteTrack(2); }, {0, 1, -1, 2, 3, 4, 5}, {0, 1}},
      {"delete the first send", [&] { mpSong->DeleteTrack(5); }, {0, 1, 2, 3, 4, -1, 5}, {-1, 0}},
      {"delete the last send", [&] { mpSong->DeleteTrack(6); }, {0, 1, 2, 3, 4, 5, -1}, {0, -1}},
      {"swap tracks", [&] { mpSong->SwapTracks(1, 3); }, {0, 3, 2, 1, 4, 5, 6}, {0, 1}},
      {"swap sends", [&] { mpSong->SwapTracks(5, 6); }, {0, 1, 2, 3, 4, 6, 5}, {1, 0}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    // Line n names track n, so the position in the expected list is the track's index before the
    // edit.
    for (int track = 0; track <= 6; ++track) {
      SetAmount(track, mLinkCommand, track);
    }
    SetAmount(10, mReceiverCommand, 0);
    SetAmount(11, mReceiverCommand, 1);
    const std::string before = SongXml();
    Gesture(test.mEdit);
    EXPECT_EQ(Amounts(0, 7), test.mLinks);
    EXPECT_EQ(Amounts(10, 2), test.mReceivers);
    const std::string after = SongXml();
    mpSong->Undo();
    EXPECT_TRUE(SongXml() == before);
    mpSong->Redo();
    EXPECT_TRUE(SongXml() == after);
    // Takes the edit back once more, so that every case starts from the same seven tracks.
    mpSong->Undo();
  }
}

TEST_F(PatternReferences, DeletingASendClearsItsReceiverCommandsAndEmptiedEnvelopes) {
  SetAmount(0, mReceiverCommand, 1);
  SetAmount(1, mReceiverCommand, 2);
  SetAmount(2, mLinkCommand, 6);
  const int receiver =
      static_cast<TTestSendDevice*>(Chain(0).Device(1))->ReceiverParameter(0).ParameterIndex();
  const int link = static_cast<TReferenceTestMetaDevice*>(Chain(0).Device(2))
                       ->LinkTrackParameter(0)
                       .ParameterIndex();
  TPatternTrackAutomation& automation = Track(1, 0).Automation();
  // Envelope values for these parameters are amounts divided by 255, so 1 / 255 is receiver 1,
  // which is track 6, and 6 / 255 is track 6 itself as a link.
  automation.CreateEnvelope(1, receiver, 0, 0.0f, 1, Points({{0, 1.0f / 255.0f}}));
  automation.CreateEnvelope(2, link, 0, 0.0f, 1,
                            Points({{0, 6.0f / 255.0f}, {256, 3.0f / 255.0f}}));
  mpSong->PatternPool()->RemoveTrackReferences(6);
  EXPECT_EQ(Amounts(0, 3), (std::vector<int>{-1, 2, -1}));
  // The receiver's envelope lost its only point and went with it. The link's envelope loses the
  // point for track 6 and keeps the one for track 3 at time 256.
  ASSERT_EQ(Envelopes(automation), "2:" + std::to_string(link));
  EXPECT_EQ(automation.Envelope(0)->Envelope().PointCount(), 1);
  EXPECT_EQ(automation.Envelope(0)->Envelope().Point(0).mTime, 256);
  // Points move with their tracks.
  mpSong->PatternPool()->ShiftTrackReferences({3, 5}, 2);
  // Track 3 lies in the shifted range and becomes 5; the swap of 5 and 1 then makes it 1.
  EXPECT_NEAR(automation.Envelope(0)->Envelope().Point(0).mValue * 255.0f, 5.0f, 1e-3);
  mpSong->PatternPool()->SwapTrackReferences(5, 1);
  EXPECT_NEAR(automation.Envelope(0)->Envelope().Point(0).mValue * 255.0f, 1.0f, 1e-3);
}

TEST_F(PatternReferences, DeviceEditsRenumberTheirCommandsAndLeaveSongWideOnesAlone) {
  FillChain(0, 6);
  struct TCase {
    const char* mName;
    std::function<void()> mEdit;
    std::vector<std::string> mBefore;
    std::string mAfter;
  };
  TPatternPool& pool = Pool();
  // A code starts with the device's place, 0 to 9 and then A for 10 up to Y for 34; Z begins the
  // song-wide commands. Inserting at 3 turns 3A into 4A, while Y1 would move to 35, which has no
  // character, so it is cleared. 0A and 2B lie before the insertion and stay.
  const std::vector<TCase> cases = {
      {"insert at 3",
       [&] {
         const TPtr<TFilterDevice> pDevice(new TAutomationTestDevice());
         Chain(0).InsertDevice(pDevice.Get(), 3, false);
       },
       {"3A", "Y1", "ZT", "0A", "2B"},
       "4A -- ZT 0A 2B"},
      {"remove 2",
       [&] { Chain(0).RemoveDevice(Chain(0).Device(2), false); },
       {"2F", "5F", "ZT", "1F"},
       "-- 4F ZT 1F"},
      {"swap 1 and 3",
       [&] { Chain(0).SwapDevices(Chain(0).Device(1), Chain(0).Device(3)); },
       {"1C", "3D", "2E", "ZK"},
       "3C 1D 2E ZK"},
      // Place 35 cannot be addressed: its partner's commands go, and the
      // song-wide commands stay what they are.
      {"swap 1 and 35",
       [&] { pool.SwapEffectNumbersAfterDeviceSwap(0, 1, 35); },
       {"1C", "ZT", "ZL", "2C"},
       "-- ZT ZL 2C"},
      {"swap 34 and 35",
       [&] { pool.SwapEffectNumbersAfterDeviceSwap(0, 34, 35); },
       {"YA", "ZT", "ZL", "ZK", "ZG", "ZB", "ZD", "XA"},
       "-- ZT ZL ZK ZG ZB ZD XA"},
      {"insert past 34",
       [&] { pool.ShiftEffectNumbersAfterDeviceInsert(0, 35); },
       {"YA", "1A"},
       "YA 1A"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    // Both patterns get the commands, because a track's devices are shared by all patterns and
    // each has to be renumbered.
    SetCommands(0, 0, 7, test.mBefore);
    SetCommands(1, 0, 7, test.mBefore);
    const std::string before = SongXml();
    Gesture(test.mEdit);
    EXPECT_EQ(Commands(0, 0, 7), test.mAfter);
    EXPECT_EQ(Commands(1, 0, 7), test.mAfter);
    EXPECT_EQ(Commands(0, 1, 7), "");
    const std::string after = SongXml();
    // Inserting past the last addressable place changes no line. There is no step of its own to
    // undo then, and an undo would take back something older.
    if (after != before) {
      mpSong->Undo();
      EXPECT_EQ(SongXml(), before);
      mpSong->Redo();
      EXPECT_TRUE(SongXml() == after);
    }
    // The redo left the edit in force, so the lines are emptied to keep old commands from being
    // renumbered by the next case.
    Track(0, 0).SetLine(7, TPatternLine(), true);
    Track(1, 0).SetLine(7, TPatternLine(), true);
  }
}

TEST_F(PatternReferences, DeletingAnInstrumentTakesItsNotesAndTheirNoteOffs) {
  mpSong->SetNumberOfVisibleNoteColumns(0, 2);
  const auto note = [&](int line, int column, int value, int instrument) {
    TPatternLine text(Track(0, 0).Line(line));
    text.SetNote(column, TPatternLineNote(uint8_t(value)));
    // A negative instrument leaves the field empty, as a note-off has none.
    if (instrument >= 0) {
      text.SetInstrument(column, TPatternLineInstr(uint8_t(instrument)));
    }
    Track(0, 0).SetLine(line, text, true);
  };
  note(0, 1, 48, 3);    // C-4 of instrument 3
  note(1, 0, 50, 1);    // another column
  note(6, 1, 120, -1);  // its note-off, across empty lines
  note(8, 1, 48, 3);
  note(9, 1, 50, 1);  // another note ends it
  note(10, 1, 120, -1);
  note(12, 0, 52, 4);  // moves down to 3
  const std::string before = SongXml();
  Gesture([&] { mpSong->DeleteInstrument(3, true); });
  // A column reads as note, instrument, volume and panning: D-401.... is D-4 of instrument 1 with
  // neither volume nor panning. In the last line instrument 4 has become 3.
  const std::vector<std::string> expected = {"-",
                                             "D-401....",
                                             "-",
                                             "-",
                                             "-",
                                             "-",
                                             "-",
                                             "-",
                                             "-",
                                             "---......,D-401....",
                                             "---......,OFF......",
                                             "-",
                                             "E-403...."};
  for (int line = 0; line <= 12; ++line) {
    EXPECT_EQ(Text(line), expected[size_t(line)]) << "line " << line;
  }
  mpSong->Undo();
  EXPECT_TRUE(SongXml() == before);
}

TEST_F(PatternReferences, SliceCommandsChangeOnlyInLinesThatPlayTheSampleAlone) {
  mpSong->SetNumberOfVisibleNoteColumns(0, 2);
  // Puts one note per listed instrument into the columns from the left and the 0S command into
  // effect column 0.
  const auto slice = [&](int line, std::vector<int> instruments, int amount) {
    TPatternLine text;
    for (size_t c = 0; c < instruments.size(); ++c) {
      text.SetNote(int(c), TPatternLineNote(48));
      text.SetInstrument(int(c), TPatternLineInstr(uint8_t(instruments[c])));
    }
    text.SetEffectNumber(0, TPatternLineEffectNumber(Code("0S")));
    text.SetEffectAmount(0, TPatternLineEffectValue(uint8_t(amount)));
    Track(0, 0).SetLine(line, text, true);
  };
  struct TCase {
    const char* mName;
    std::function<void()> mEdit;
    std::vector<int> mAmounts;
  };
  TPatternPool& pool = Pool();
  const std::vector<TCase> cases = {
      {"remove", [&] { pool.RemoveSliceMarkerReferences(2, 0, 7); }, {-1, 7, -1, 7, 3}},
      {"shift",
       [&] {
         pool.ShiftSliceMarkerReferences(2, 0, {3, 7}, 1);
       },
       {8, 7, 8, 7, 4}},
      {"swap", [&] { pool.SwapSliceMarkerReferences(2, 0, 3, 7); }, {3, 7, 3, 7, 7}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    slice(0, {2}, 7);
    slice(1, {2, 5}, 7);  // two instruments: never the sample alone
    slice(2, {}, 7);      // no notes: it qualifies
    slice(3, {5}, 7);
    slice(4, {2, 2}, 3);
    test.mEdit();
    std::vector<int> amounts;
    for (int line = 0; line <= 4; ++line) {
      const TPatternLine& text = Track(0, 0).Line(line);
      // A cleared command leaves no effect column at all, even where the notes of the line remain.
      amounts.push_back(text.EffectColumnCount() == 0 ? -1 : text.EffectColumn(0).mValue.mValue);
    }
    EXPECT_EQ(amounts, test.mAmounts);
  }

  // Ramping maps notes by pairs of the note as it was; 121 empties.
  TPatternLine full;
  full.SetNote(0, TPatternLineNote(48));
  full.SetInstrument(0, TPatternLineInstr(2));
  full.SetVolume(0, TPatternLineVolPan(SetHexPair(0x40)));
  full.SetDelay(0, TPatternLineDelay(5));
  full.SetNote(1, TPatternLineNote(50));
  full.SetInstrument(1, TPatternLineInstr(2));
  Track(0, 0).SetLine(20, full, true);
  // Note 50 becomes 48, and the first pair maps 48 to 121. Applied one after the other, the pairs
  // would empty column 1 too; matching against the note as it was leaves 48 there.
  TList<TPair<int, int>> pairs;
  pairs.Append({48, 121});
  pairs.Append({50, 48});
  pool.RampSliceMarkerReferences(2, pairs);
  const TPatternLine& ramped = Track(0, 0).Line(20);
  // The whole column is empty, so the instrument, volume and delay of the removed note went with
  // it.
  EXPECT_TRUE(ramped.NoteColumn(0).IsEmpty());
  EXPECT_EQ(ramped.NoteColumn(1).mNote.mValue, 48);
}

// ---- automation marks

class PatternMarks : public PatternAutomation {
 protected:
  TFilterDeviceParameter& Parameter(int track, int device, int commandIndex) const {
    return *Chain(track).Device(device)->ParameterByCommandIndex(commandIndex);
  }
  TMasterTrackMixerDevice& MasterMixer() const {
    // The cast relies on the master's chain starting with its mixer.
    return *static_cast<TMasterTrackMixerDevice*>(
        mpSong->MasterTrack()->TrackDeviceChain()->Device(0));
  }
  TPatternSequence& Sequence() const { return *mpSong->PatternSequence(); }
};

TEST_F(PatternMarks, AParametersCommandNamesItsDevicesPlaceAndItsCommandIndex) {
  // Fills places 0 to 35, so there is one device at the last place with a character, 34 or Y, and
  // one beyond it. Command index 11 is written as B. A parameter without a code yields 00.
  FillChain(0, 36);
  EXPECT_EQ(Pool().CommandOfParameter(&Parameter(0, 3, 11)), Code("3B"));
  EXPECT_EQ(Pool().CommandOfParameter(&Parameter(0, 34, 2)), Code("Y2"));
  EXPECT_EQ(Pool().CommandOfParameter(&Parameter(0, 35, 2)), Code("00"));
  EXPECT_EQ(Pool().CommandOfParameter(MasterMixer().BpmParameter()), Code("ZT"));
  EXPECT_EQ(Pool().CommandOfParameter(MasterMixer().LpbParameter()), Code("ZL"));
  EXPECT_EQ(Pool().CommandOfParameter(MasterMixer().TplParameter()), Code("ZK"));
  EXPECT_TRUE(Pool().IsMasterTempoParameter(MasterMixer().TplParameter()));
  EXPECT_FALSE(Pool().IsMasterTempoParameter(&Parameter(0, 3, 11)));
  SetCommands(0, 0, 2, {"3B"});
  EXPECT_TRUE(Parameter(0, 3, 11).IsAutomated());
  // The code of this parameter is 00, the same as an empty column. It must not be marked just
  // because the pattern has empty columns.
  Pool().UpdateCommandMark(&Parameter(0, 35, 2), 0);
  EXPECT_FALSE(Parameter(0, 35, 2).IsAutomated());
  Track(0, 0).SetLine(2, TPatternLine(), true);
  EXPECT_FALSE(Parameter(0, 3, 11).IsAutomated());
}

TEST_F(PatternMarks, OnlyPatternsTheSequencePlaysMarkTheirParameters) {
  TFilterDeviceParameter& bpm = *MasterMixer().BpmParameter();
  // The sequence plays pattern 0 alone at first, so the same tempo command marks the parameter
  // from pattern 0 but not from pattern 1. It may stand on any track, although the parameter
  // belongs to the master.
  SetCommands(1, 1, 4, {"ZT"}, 0x80);
  EXPECT_FALSE(bpm.IsAutomated());
  SetCommands(0, 1, 4, {"ZT"}, 0x80);
  EXPECT_TRUE(bpm.IsAutomated());
  Track(0, 1).SetLine(4, TPatternLine(), true);
  EXPECT_FALSE(bpm.IsAutomated());

  // The master mixer's lines per beat, automated in pattern 1.
  TFilterDeviceParameter& parameter = *MasterMixer().LpbParameter();
  // The master comes right after the sequencer tracks, so their count is its index.
  const int master = mpSong->SequencerTrackCount();
  Track(1, master).Automation().CreateEnvelope(0, parameter.ParameterIndex(), 0, 0.0f, 1,
                                               Points({{0, 0.5f}}));
  EXPECT_FALSE(parameter.HasAutomationEnvelope());
  // From here the sequence plays pattern 1. The new envelope counts, and so does the ZT written
  // there at the start, which is why the tempo is marked again as well.
  Sequence().Entry(0)->SetPattern(1);
  EXPECT_TRUE(parameter.HasAutomationEnvelope());
  EXPECT_TRUE(bpm.IsAutomated());
  Sequence().Entry(0)->SetPattern(0);
  EXPECT_FALSE(parameter.HasAutomationEnvelope());
  Sequence().Entry(0)->SetPattern(1);
  EXPECT_TRUE(Pool().CurrentPatternHasParameterEnvelope(&parameter));
  EXPECT_TRUE(Pool().CurrentPatternHasParameterCommands(&bpm));

  Gesture([&] { Pool().DeleteParameterEnvelopeInSong(&parameter); });
  EXPECT_EQ(LastStepName(), "Delete Automation in Song");
  EXPECT_FALSE(parameter.HasAutomationEnvelope());
  // Undo and loading compute the marks at their end.
  mpSong->Undo();
  // The mark is not part of the undone data; it is worked out again from the restored envelope.
  EXPECT_TRUE(parameter.HasAutomationEnvelope());
  TByteArray bytes;
  mpSong->SaveToMemory(bytes);
  TPtr<TVelmoraSong> pLoaded(new TVelmoraSong());
  // The loaded song has to derive its marks from its own patterns. Lines per beat has the
  // envelope, the tempo the command, and ticks per line has neither and stays unmarked.
  pLoaded->LoadFromMemory(bytes);
  const auto& loadedMixer =
      *static_cast<TMasterTrackMixerDevice*>(pLoaded->MasterTrack()->TrackDeviceChain()->Device(0));
  EXPECT_TRUE(loadedMixer.LpbParameter()->HasAutomationEnvelope());
  EXPECT_TRUE(loadedMixer.BpmParameter()->IsAutomated());
  EXPECT_FALSE(loadedMixer.TplParameter()->IsAutomated());
}

TEST_F(PatternMarks, FindingWalksTheSequenceAndComesBackToTheEditLine) {
  FillChain(0, 2);
  TFilterDeviceParameter& parameter = Parameter(0, 1, 4);
  SetCommands(0, 0, 5, {"--", "14"});
  ASSERT_TRUE(parameter.IsAutomated());
  struct TCase {
    int mEditLine;
    bool mForwards;
  };
  for (const TCase& test : {TCase{5, true}, TCase{2, true}, TCase{9, true}, TCase{5, false},
                            TCase{2, false}, TCase{9, false}}) {
    SCOPED_TRACE(std::to_string(test.mEditLine) + (test.mForwards ? " next" : " previous"));
    Pool().SetEditLine(test.mEditLine);
    // Another track is selected first, so that the search has to select track 0 itself.
    mpSong->SetSelectedTrackIndex(1);
    if (test.mForwards) {
      Pool().FindNextDeviceEffect(&parameter);
    } else {
      Pool().FindPreviousDeviceEffect(&parameter);
    }
    EXPECT_EQ(Pool().EditLine(), 5);
    EXPECT_EQ(mpSong->SelectedTrackIndex(), 0);
  }
}

// Devices that come, go and swap places, a parameter set that grows and
// the visible effect columns move the marks as commands do; undo restores
// them.
TEST_F(PatternMarks, MarksFollowTheTracksDevicesAndItsVisibleColumns) {
  FillChain(0, 3);
  TFilterDevice* pFirst = Chain(0).Device(1);
  TFilterDevice* pSecond = Chain(0).Device(2);
  const auto marked = [](const TFilterDevice* device) {
    // Command index 11 is the B of 1B and 2B.
    return device->ParameterByCommandIndex(11)->IsAutomated();
  };
  SetCommands(0, 0, 2, {"1B"});
  ASSERT_TRUE(marked(pFirst));
  ASSERT_FALSE(marked(pSecond));
  struct TCase {
    const char* mName;
    std::function<void()> mEdit;
    const char* mFirstCommand;
  };
  // Kept outside the cases because the second one removes what the first one inserted. The cases
  // build on each other and must run in this order.
  const TPtr<TFilterDevice> pInserted(new TAutomationTestDevice());
  const std::vector<TCase> cases = {
      {"insert at 1", [&] { Chain(0).InsertDevice(pInserted.Get(), 1, false); }, "2B"},
      {"remove it", [&] { Chain(0).RemoveDevice(pInserted.Get(), false); }, "1B"},
      {"swap 1 and 2", [&] { Chain(0).SwapDevices(pFirst, pSecond); }, "2B"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    Gesture(test.mEdit);
    EXPECT_EQ(Commands(0, 0, 2), test.mFirstCommand);
    EXPECT_TRUE(marked(pFirst));
    // The mark belongs to the device and not to its place: the command is renumbered along with
    // the first device, so the device that takes over its former place gets no mark.
    EXPECT_FALSE(marked(pSecond));
    if (pInserted->ParentContainer()) {
      EXPECT_FALSE(marked(pInserted.Get()));
    }
  }
  // Takes back the swap alone, the last gesture, so the first device is at place 1 again.
  mpSong->Undo();
  EXPECT_EQ(Commands(0, 0, 2), "1B");
  EXPECT_TRUE(marked(pFirst));
  EXPECT_FALSE(marked(pSecond));

  // A command in a hidden effect column marks nothing until it shows.
  SetCommands(0, 0, 9, {"--", "--", "--", "--", "--", "2C"});
  EXPECT_TRUE(pSecond->ParameterByCommandIndex(12)->IsAutomated());
  // With four columns shown, the 2C in column 5 is hidden and its mark goes, while 1B in column 0
  // keeps its own. The line itself is not changed, so showing the columns again is enough to bring
  // the mark back.
  mpSong->SetNumberOfVisibleEffectColumns(0, 4);
  EXPECT_FALSE(pSecond->ParameterByCommandIndex(12)->IsAutomated());
  EXPECT_TRUE(marked(pFirst));
  mpSong->SetNumberOfVisibleEffectColumns(0, 8);
  EXPECT_TRUE(pSecond->ParameterByCommandIndex(12)->IsAutomated());

  // Every command the growing device could take is there before it grows.
  const TPtr<TGrowingTestDevice> pGrowing(new TGrowingTestDevice());
  Chain(0).AppendDevice(pGrowing.Get());
  const int place = pGrowing->IndexInContainer();
  for (int index = 0; index < 36; ++index) {
    TPatternLine text;
    text.SetEffectNumber(0, TPatternLineEffectNumber(MakeDeviceEffectNumber(place, index)));
    Track(0, 0).SetLine(20 + index, text, true);
  }
  // No line changes from here on, so the mark can come only from the notice that the parameter set
  // has changed.
  pGrowing->Grow();
  ASSERT_NE(pGrowing->mpExtra->CommandIndex(), -1);
  EXPECT_TRUE(pGrowing->mpExtra->IsAutomated());
}

TEST_F(PatternMarks, DeletingCommandsInAnAliasClearsTheAliasedPattern) {
  FillChain(0, 2);
  TFilterDeviceParameter& parameter = Parameter(0, 1, 4);
  SetCommands(0, 0, 5, {"14", "15", "14"});
  SetCommands(0, 1, 5, {"14"});
  Track(1, 0).SetAlias(0);
  // Pattern 1 has no lines of its own on this track, so the deletion reaches pattern 0. Both 14s
  // go and 15, another parameter's command, stays.
  Gesture([&] { Pool().DeleteAutomationInPattern(1, &parameter); });
  EXPECT_EQ(LastStepName(), "Delete Automation in Pattern");
  EXPECT_EQ(Commands(0, 0, 5), "-- 15");
  // The same code on track 1 means a device of that track, so it is left alone and does not keep
  // the parameter marked.
  EXPECT_EQ(Commands(0, 1, 5), "14");
  EXPECT_FALSE(parameter.IsAutomated());
}

}  // namespace velmora
