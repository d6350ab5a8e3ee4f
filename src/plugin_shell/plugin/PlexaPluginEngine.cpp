/*
 * Runs the player engine inside a host. The constructor builds the engine, then starts the audio
 * and MIDI layers; the host's settings go to both the audio driver and the engine, its MIDI events
 * go to the input router, and its blocks are rendered by the audio layer's current player.
 * Shutdown takes everything down again and serves the destructor as well as a constructor that
 * fails midway, so its steps test what is there.
 */
#include "plugin_shell/plugin/PlexaPluginEngine.h"

#include "audio_io/AudioIO.h"
#include "audio_io/midi/MidiIO.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/memory/TouchPages.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/PlexaSong.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerEnginePdc.h"
#include "player/engine/PlayerEngineSong.h"
#include "plugin_shell/plugin/PlexaFileHandlerPlayer.h"
#include "plugin_shell/plugin/PlexaMidiInputRouter.h"
#include "plugin_shell/plugin/PlexaPluginDocument.h"

// The marks StartOrder.txt places first and last in the module's code and in
// its hot code: the functions a host that only plays runs lie between them.
// A link without the order sets each pair side by side in practice (nothing
// promises it), so that little or nothing is mapped in there.
extern "C" {
// The bodies are all alike: noipa keeps the compiler from inlining them or folding them into one
// address, and used keeps functions that are never called in the module.
[[gnu::noipa, gnu::used]] void VelmoraStartCodeBegin() { asm volatile(""); }
[[gnu::noipa, gnu::used]] void VelmoraStartCodeEnd() { asm volatile(""); }
// The hot attribute places this pair with the hot functions, apart from the other code, which is
// why there are two ranges to map in.
[[gnu::noipa, gnu::used, gnu::hot]] void VelmoraHotCodeBegin() { asm volatile(""); }
[[gnu::noipa, gnu::used, gnu::hot]] void VelmoraHotCodeEnd() { asm volatile(""); }
}

namespace velmora {

namespace {

void ShowInfo(const char16_t* text) { ShowMessage(ExpandProductMacros(TString(text)), kInfoMessage); }

// Two pins make a stereo pair and share its name, counted from 1: pins 0 and 1 give "In 01", pin 5
// gives 5 / 2 + 1 = 3 and so "In 03".
TString PinName(const char16_t* prefix, int32_t pin) {
  return TString(prefix) + IntToString(pin / 2 + 1, TString(u"%02d"));
}

// Null without an audio layer, and looked up on each call rather than kept, so callers test it
// every time.
TPluginHostSlaveDriver* HostDriver() {
  TAudioIO* pAudio = TAudioIO::Instance();
  return pAudio ? pAudio->PluginHostSlaveDriver() : nullptr;
}

// Maps in the code between two marks, so that the audio thread's first
// blocks fault none of it in; the kernel reads what is not yet in memory.
void MapInCodeBetween(void (*begin)(), void (*end)()) {
  // 16 MiB. Marks that lie further apart, or in the wrong order, do not enclose the wanted code,
  // and then nothing is mapped in.
  constexpr uintptr_t kMost = uintptr_t(16) << 20;
  const auto first = reinterpret_cast<uintptr_t>(begin);
  const auto last = reinterpret_cast<uintptr_t>(end);
  if (first < last && last - first < kMost) {
    PopulateReadPages(reinterpret_cast<const void*>(first), last - first);
  }
}

}  // namespace

TPlexaPluginEngine::TPlexaPluginEngine(TPlexaPluginDocument* document)
    : TEngine(document), mHostMidiSourceName(u"Plugin Host") {
  // A constructor that throws gets no destructor call, so this guard does the clean-up for
  // whatever was built up to then. It is dismissed on the last line, from where the destructor
  // takes over.
  TScopeExit shutDownOnFailure([this] { Shutdown(); });
  ShowInfo(u"Building player engine...");
  // All tracks render on the host's audio thread.
  if (TPlayerPrefs* pPrefs = TPlayerPrefs::Instance()) {
    pPrefs->mNumberOfConcurrentAudioThreads.SetValue(1);
  }
  mpPlayerEngine = TPlayerEngine::Create(new TVelmoraEngineSong(document->Song()), true);
  mpPdc = mpPlayerEngine->Pdc();
  mpFileHandlerPlayer = new TPlexaFileHandlerPlayer(mpPlayerEngine.Get());
  SetFileHandlerPlayer(mpFileHandlerPlayer.Get());

  ShowInfo(u"Configuring audio subsystems...");
  TAudioIO* pAudio = TAudioIO::Instance();
  if (TPluginHostSlaveDriver* pDriver = HostDriver()) {
    // The driver gets the pairs, block size and sample rate before StartAudioDevice below, so that
    // the device starts with the host's values.
    pDriver->SwitchDevice(kInputPairs > 0 ? 0 : -1, kOutputPairs > 0 ? 0 : -1);
    pDriver->SetNumInputPairs(kInputPairs);
    pDriver->SetNumOutputPairs(kOutputPairs);
    pDriver->SetBlockSize(BlockSize());
    pDriver->SetSampleRate(SampleRate());
  }
  ShowInfo(u"Starting audio subsystems...");
  if (pAudio) {
    pAudio->StartAudioDevice(kStartPluginHost);
  }

  ShowInfo(u"Starting MIDI subsystems...");
  mpMidiInputRouter = new TPlexaMidiInputRouter();
  if (TMidiIO* pMidi = TMidiIO::Instance()) {
    // The router is handed over before MIDI starts, so that the first message already finds it.
    // Shutdown later knows this engine's MIDI by the same pointer.
    pMidi->Initialize(mpMidiInputRouter.Get());
    pMidi->Start();
  }
  shutDownOnFailure.Dismiss();
}

TPlexaPluginEngine::~TPlexaPluginEngine() { Shutdown(); }

// The order matters: the file handler lets go of its player, notes stop, MIDI ends, audio ends,
// and only then is the engine destroyed. The waits come while the audio device still runs. Steps
// on shared objects first check that these are still this engine's own.
void TPlexaPluginEngine::Shutdown() {
  if (mpFileHandlerPlayer && FileHandlerPlayer() == mpFileHandlerPlayer.Get()) {
    SetFileHandlerPlayer(nullptr);
  }
  TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance();
  if (mpPlayerEngine && TPlayerEngine::Instance() == mpPlayerEngine.Get()) {
    mpPlayerEngine->Panic(false);
  }
  if (pCommunicator) {
    pCommunicator->WaitUntilProcessed(kThreadRoleAudio);
  }
  TLog::Log("Plexa", "Shutting down MIDI subsystems...");
  if (pCommunicator) {
    pCommunicator->WaitUntilProcessed(kThreadRoleMidi);
  }
  TMidiIO* pMidi = TMidiIO::Instance();
  // The router differs, or is null, when construction failed before MIDI was initialized; then
  // there is nothing of this engine's to shut down.
  if (pMidi && mpMidiInputRouter && pMidi->InputRouter() == mpMidiInputRouter.Get()) {
    pMidi->Shutdown();
  }
  // Waits again for what was queued for the audio role since the first wait, as the device stops
  // next.
  if (pCommunicator) {
    pCommunicator->WaitUntilProcessed(kThreadRoleAudio);
  }
  TLog::Log("Plexa", "Shutting down audio subsystems...");
  if (TAudioIO* pAudio = TAudioIO::Instance()) {
    pAudio->StopAudioDevice();
  }
  TLog::Log("Plexa", "Releasing player engine...");
  // Destroyed only after the audio device has stopped, so that no block is rendered by an engine
  // on its way out.
  if (mpPlayerEngine && TPlayerEngine::Instance() == mpPlayerEngine.Get()) {
    TPlayerEngine::Destroy();
  }
  if (pCommunicator) {
    pCommunicator->ProcessCommands();
  }
  mpFileHandlerPlayer = nullptr;
  // Taken from the engine in the constructor, so it is cleared before the reference to the engine
  // goes.
  mpPdc = nullptr;
  mpPlayerEngine = nullptr;
  mpMidiInputRouter = nullptr;
}

TPlayerEngine* TPlexaPluginEngine::PlayerEngine() const { return mpPlayerEngine.Get(); }

TString TPlexaPluginEngine::InputPinName(int32_t pin) { return PinName(u"In ", pin); }

TString TPlexaPluginEngine::OutputPinName(int32_t pin) { return PinName(u"Out ", pin); }

[[gnu::hot]] int32_t TPlexaPluginEngine::Latency() { return mpPdc ? mpPdc->Latency(true) : 0; }

[[gnu::hot]] bool TPlexaPluginEngine::IsAudioDisabled() {
  TAudioIO* pAudio = TAudioIO::Instance();
  const TAudioIOArchitecture* pDriver = pAudio ? pAudio->CurrentDriver() : nullptr;
  // No audio layer, no driver and a stopped driver all count as disabled.
  return !pDriver || !pDriver->IsRunning();
}

void TPlexaPluginEngine::Suspend() {
  if (!mpPlayerEngine) {
    return;
  }
  TThreadManager* pManager = TThreadManager::Instance();
  // The GUI thread asks for silence through Panic. Any other thread takes the audio role below
  // until the scope ends and stops the instruments and effects directly.
  if (pManager && pManager->IsCurrentThread(kThreadRoleGui)) {
    mpPlayerEngine->Panic(false);
    return;
  }
  TScopedThreadRole audio(kThreadRoleAudio);
  mpPlayerEngine->StopAllInstrumentsAndEffects();
}

void TPlexaPluginEngine::Resume() {
  // A block resumes for a host that never did: no system calls there; the
  // columns are mapped in as they are shown.
  if (mpPlayerEngine && !InThreadRole(kThreadRoleAudio)) {
    mpPlayerEngine->PlayerSong().PrepareNoteColumnVoices();
    MapInCodeBetween(&VelmoraStartCodeBegin, &VelmoraStartCodeEnd);
    MapInCodeBetween(&VelmoraHotCodeBegin, &VelmoraHotCodeEnd);
  }
}

void TPlexaPluginEngine::ProcessMidiEvents(const TList<TPluginMidiEvent>& events) {
  if (!mpMidiInputRouter) {
    return;
  }
  TMidiIO* pMidi = TMidiIO::Instance();
  // Read once, so that all events of one list are treated alike. Events reach the router even
  // while MIDI is not running; the flag tells it which case it has.
  const bool running = pMidi && pMidi->IsRunning();
  for (int i = 0; i < events.Count(); ++i) {
    const TPluginMidiEvent& event = events[i];
    mpMidiInputRouter->ReceiveMessage(mHostMidiSourceName, kMidiPortHost, event.mMessage,
                                      event.mFrameOffset, running);
  }
}

// This and the next three handlers give the driver and the engine the same value. A change that
// reached only one of them would leave the two with different ideas of the same block.
void TPlexaPluginEngine::OnNumInputsChanged(int32_t pairs) {
  if (TPluginHostSlaveDriver* pDriver = HostDriver()) {
    pDriver->SetNumInputPairs(pairs);
  }
  if (mpPlayerEngine) {
    mpPlayerEngine->SetNumInputs(pairs);
  }
}

void TPlexaPluginEngine::OnNumOutputsChanged(int32_t pairs) {
  if (TPluginHostSlaveDriver* pDriver = HostDriver()) {
    pDriver->SetNumOutputPairs(pairs);
  }
  if (mpPlayerEngine) {
    mpPlayerEngine->SetNumOutputs(pairs);
  }
}

void TPlexaPluginEngine::OnSampleRateChanged(int32_t rate) {
  if (TPluginHostSlaveDriver* pDriver = HostDriver()) {
    pDriver->SetSampleRate(rate);
  }
  if (mpPlayerEngine) {
    mpPlayerEngine->SetSampleRate(rate);
  }
}

void TPlexaPluginEngine::OnBlockSizeChanged(int32_t frames) {
  if (TPluginHostSlaveDriver* pDriver = HostDriver()) {
    pDriver->SetBlockSize(frames);
  }
  if (mpPlayerEngine) {
    mpPlayerEngine->SetBlockSize(frames);
  }
}

[[gnu::hot]] void TPlexaPluginEngine::ProcessBlock(const TAudioInputChannels& inputsLeft,
                                                   const TAudioInputChannels& inputsRight,
                                                   const TAudioOutputChannels& outputsLeft,
                                                   const TAudioOutputChannels& outputsRight,
                                                   int32_t frames, TAudioTimeInfo* info) {
  TAudioIO* pAudio = TAudioIO::Instance();
  // Reset first, so that a block without a player does not report the silent pairs of the block
  // before.
  mSilentOutputPairs = 0;
  if (TAudioPlayer* pPlayer = pAudio ? pAudio->CurrentPlayer() : nullptr) {
    pPlayer->Process(inputsLeft, inputsRight, outputsLeft, outputsRight, frames, info);
    // Read after Process, since it describes the block just rendered.
    mSilentOutputPairs = pPlayer->SilentOutputPairs();
  }
}

}  // namespace velmora
