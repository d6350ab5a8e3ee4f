/*
 * Shared ground for tests of devices that control an instrument: a fake plug-in description,
 * preset checks, a message log of fixed size and two fixtures. The engine fixture builds two
 * tracks and two instruments whose players and controls all write to one log, so a test can read
 * the order of messages across receivers with Take(). It holds the audio role between calls, and
 * Settle() gives the role up for a moment so that queued commands can run. The document fixture
 * has no engine; it registers the node classes once and builds a new song for each test.
 */
#include "devices/registry/meta/InstrumentControlRig.h"

#include "devices/registry/meta/InstrumentAutomationDevice.h"
#include "devices/registry/meta/InstrumentMacroDevice.h"
#include "devices/registry/meta/MidiControlDevice.h"
#include "document/DocumentTestSupport.h"
#include "document/xml/NodeRegistry.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/SampleMixerDevice.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/song/SongModelClasses.h"
#include "player/instrument/PlayerInstrumentSampleGenerator.h"

namespace velmora {

namespace InstrumentControlTest {

VelmoraTest::TFakePluginSetup SynthSetup(int parameters) {
  VelmoraTest::TFakePluginSetup setup;
  setup.mName = "Synth";
  setup.mIsSynth = true;
  setup.mInputs = 0;
  // Each name carries its index, P0 up to P15 for 16 parameters, so a test can tell from a name
  // which parameter it reached.
  for (int i = 0; i < parameters; ++i) {
    VelmoraTest::TFakeParameter parameter;
    parameter.mName = std::string(1, 'P');
    parameter.mName += std::to_string(i);
    setup.mParameters.push_back(parameter);
  }
  return setup;
}

// Strips two clones and leaves the device itself alone. With true the link must be gone while the
// text in kept survives; with false the link must still be there.
void ExpectStoredPresetsLeaveOutTheLink(TFilterDevice& device, const char* kept, const char* link) {
  TPtr<TFilterDevice> pPreset = TFilterDevice::CloneDevice(&device);
  pPreset->StripForPreset(true);
  const std::string preset = VelmoraTest::SavedXml(*pPreset);
  EXPECT_EQ(preset.find("<LinkedInstrument>"), std::string::npos);
  EXPECT_NE(preset.find(kept), std::string::npos) << kept;
  TPtr<TFilterDevice> pCompare = TFilterDevice::CloneDevice(&device);
  pCompare->StripForPreset(false);
  EXPECT_NE(VelmoraTest::SavedXml(*pCompare).find(link), std::string::npos) << link;
}

// Removes the first occurrence only. If the element is missing, the test fails and the text comes
// back unchanged, because erasing at npos would throw.
std::string WithoutElement(std::string xml, const std::string& element) {
  const size_t at = xml.find(element);
  EXPECT_NE(at, std::string::npos) << element;
  return at == std::string::npos ? xml : xml.erase(at, element.size());
}

void TMessageLog::Add(const char* who, int32_t instrument, const char* what, int32_t a, int32_t b) {
  // A full log counts further messages instead of growing or overwriting. Take() reports that
  // count as an extra last line, so a comparison can't pass on a log that was cut short.
  if (mCount == kRoom) {
    ++mDropped;
    return;
  }
  mMessages[mCount++] = {who, instrument, what, a, b};
}

std::vector<std::string> TMessageLog::Take() {
  std::vector<std::string> texts;
  for (int i = 0; i < mCount; ++i) {
    const TMessage& message = mMessages[i];
    std::string text = std::string(message.mWho) + " " + std::to_string(message.mInstrument) + " " +
                       message.mWhat + " " + std::to_string(message.mA);
    // A second value of -1 stands for none and is left out: controller 10 at 64 on instrument 0
    // reads "controls 0 cc 10 64", a pressure of 50 reads "controls 0 pressure 50".
    if (message.mB != -1) {
      text += " " + std::to_string(message.mB);
    }
    texts.push_back(text);
  }
  if (mDropped > 0) {
    texts.push_back("dropped " + std::to_string(mDropped));
  }
  // Taking empties the log, so the next call returns only what was added since.
  mCount = 0;
  mDropped = 0;
  return texts;
}

// The temporary pointer ends with the base constructor call, so from then on the new document
// lives only through what the base class holds.
TControlledInstrument::TControlledInstrument(TPlayerSong* song, int32_t index, TMessageLog& log)
    : TPlayerInstrument(song, TPtr<TVelmoraInstrument>(new TVelmoraInstrument()).Get(), index),
      mLog(log) {}

bool TControlledInstrument::MidiOutput(TPlayerMidiOutput& output) const {
  // The device is filled in either way; the result, set by the test through mMidiOut, says whether
  // there is an output.
  output.mDevice = 0;
  return mMidiOut;
}

void TControlledInstrument::ApplyController(int32_t track, int32_t column, int32_t subColumn,
                                            int32_t number, int32_t value, int32_t delay,
                                            int32_t flag) {
  // Logged before the base class acts, so this entry comes ahead of any message that the call sets
  // off. The same order holds for pressure and pitch bend.
  mLog.Add("controls", Index(), "cc", number, value);
  TPlayerInstrument::ApplyController(track, column, subColumn, number, value, delay, flag);
}

void TControlledInstrument::ApplyChannelPressure(int32_t subColumn, int32_t value, int32_t delay) {
  mLog.Add("controls", Index(), "pressure", value);
  TPlayerInstrument::ApplyChannelPressure(subColumn, value, delay);
}

void TControlledInstrument::ApplyPitchBend(int32_t subColumn, int32_t high, int32_t low,
                                           int32_t delay) {
  mLog.Add("controls", Index(), "bend", high, low);
  TPlayerInstrument::ApplyPitchBend(subColumn, high, low, delay);
}

void InstrumentControlRig::SetUp() {
  TEngineFixture::SetUp();
  mpEngine->SetSequencerProbe(nullptr);
  // Announced as a host announces it: the engine re-times at that rate.
  mpEngine->SetSampleRate(48000);
  mpEngine->ApplySampleRate(48000);
  mpAudioRole = std::make_unique<TScopedThreadRole>(kThreadRoleAudio);
  TPlayerSong& song = Song();
  // Track 0 is a sequencer track and track 1 the master. The names differ for each player, so a
  // log line shows which track and which path a message took.
  const struct {
    int32_t mKind;
    const char* mMidi;
    const char* mPlugin;
  } tracks[] = {{TSequencerTrack::kSequencer, "midi", "plugin"},
                {TSequencerTrack::kMaster, "master midi", "master plugin"}};
  for (int32_t index = 0; index < 2; ++index) {
    TPtr<TPlayerTrack> pTrack(new TPlayerTrack(&song, nullptr, index, tracks[index].mKind));
    pTrack->SetDeviceChain(new TPlayerDspDeviceChain(&song, index));
    pTrack->SetMidiDevicePlayer(
        new TLoggingPlayer<TPlayerTrackMidiDevicePlayer>(mLog, tracks[index].mMidi));
    pTrack->SetPluginDevicePlayer(
        new TLoggingPlayer<TPlayerTrackPluginDevicePlayer>(mLog, tracks[index].mPlugin));
    song.InsertTrack(pTrack.Get(), index);
  }
  for (int32_t i = 0; i < 2; ++i) {
    mInstruments.push_back(new TControlledInstrument(&song, i, mLog));
    song.InsertInstrument(mInstruments.back().Get(), i);
  }
  Settle();
  // Throws away whatever building the song has logged, so that tests start with an empty log.
  mLog.Take();
}

void InstrumentControlRig::TearDown() {
  // The instruments refer to the song and the role belongs to this fixture, so both go before the
  // engine is taken down.
  mInstruments.clear();
  mpAudioRole.reset();
  TEngineFixture::TearDown();
  // The engine's rate set the process-wide ramp factor; later suites
  // expect the default.
  SetDspSampleRateFactor(44100);
}

TPlayerSampleDspDeviceChain& InstrumentControlRig::InstrumentChain(int32_t instrument) {
  TControlledInstrument& player = *mInstruments[size_t(instrument)];
  // The chain is added on the document side first; the player has its own chain only after
  // Settle() has run the commands. Without that step the return would dereference null.
  if (player.SampleGenerator().DeviceChain(0) == nullptr) {
    player.Document()->SampleGenerator().InsertDeviceChain(0);
    Settle();
  }
  return *player.SampleGenerator().DeviceChain(0);
}

void InstrumentControlRig::Settle() {
  // Commands are processed without the audio role. It is dropped explicitly because assigning a
  // new one straight over it would construct the new role before destroying the old.
  mpAudioRole.reset();
  VelmoraTest::ProcessCommands();
  DrainAudioRole();
  mpAudioRole = std::make_unique<TScopedThreadRole>(kThreadRoleAudio);
}

void InstrumentControlSong::SetUpTestSuite() {
  // The suite setup runs once for every suite built on this fixture, but the static's initializer
  // runs only the first time, so the classes are registered once per process.
  static const bool registered = [] {
    RegisterInstrumentModelClasses();
    RegisterSongModelClasses();
    RegisterDocumentNodeClass(u"TSampleMixerDevice",
                              &CreateDocumentNodeOfClass<TSampleMixerDevice>);
    RegisterDocumentNodeClass(u"TInstrumentAutomationDevice",
                              &CreateDocumentNodeOfClass<TInstrumentAutomationDevice>);
    RegisterDocumentNodeClass(u"TInstrumentMacroDevice",
                              &CreateDocumentNodeOfClass<TInstrumentMacroDevice>);
    RegisterDocumentNodeClass(u"TMidiControlDevice",
                              &CreateDocumentNodeOfClass<TMidiControlDevice>);
    return true;
  }();
  (void)registered;
}

void InstrumentControlSong::SetUp() {
  mpSong = new TVelmoraSong(TVelmoraSong::kPluginInstruments);
  mpSong->SetNumberOfTracks(2, 1);
  // Four instruments make index 3 the highest a test can link to.
  mpSong->SetNumberOfInstruments(4);
  // Leaves none of the steps above in the undo history.
  mpSong->ClearUndoHistory();
}

void InstrumentControlSong::TearDown() { mpSong.Reset(); }

TFilterDeviceContainer& InstrumentControlSong::TrackChain(int track) const {
  return *mpSong->Tracks().At(track)->TrackDeviceChain();
}

TFilterDeviceContainer& InstrumentControlSong::SampleChain(int instrument) const {
  TInstrumentSampleGenerator& samples = Instrument(instrument).SampleGenerator();
  // Adds a chain only if there is none, so repeated calls return the same one. No settling is
  // needed, as no player is involved.
  if (samples.DeviceChainCount() == 0) {
    samples.InsertDeviceChain(0);
  }
  return *samples.SampleDeviceChain(0);
}

}  // namespace InstrumentControlTest

}  // namespace velmora
