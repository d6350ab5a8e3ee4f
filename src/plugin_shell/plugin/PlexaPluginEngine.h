#pragma once

#include "plugin_shell/base/AudioPluginShell.h"

namespace velmora {

class TPlayerEngine;
class TPlayerEnginePdc;
class TPlexaFileHandlerPlayer;
class TPlexaMidiInputRouter;
class TPlexaPluginDocument;

// The sound of a plug-in instance: the player engine of the document's
// song, driven through the audio layer's host-slave driver by the host's
// blocks, the MIDI input router the host's events go to, and the file
// handler's player over the engine. One input
// pair and twelve output pairs, although the plug-in is an instrument.
class TPlexaPluginEngine : public TAudioPluginShell::TEngine {
 public:
  static constexpr int32_t kInputPairs = 1;
  static constexpr int32_t kOutputPairs = 12;

  explicit TPlexaPluginEngine(TPlexaPluginDocument* document);
  ~TPlexaPluginEngine() override;

  int32_t NumInputPairs() override { return kInputPairs; }
  // "In 01" for channels 0 and 1, and so on.
  TString InputPinName(int32_t pin) override;
  int32_t NumOutputPairs() override { return kOutputPairs; }
  TString OutputPinName(int32_t pin) override;
  int32_t Latency() override;
  // The audio layer's driver is not running.
  bool IsAudioDisabled() override;
  // On the GUI role a panic for the audio thread; elsewhere everything
  // stops at once, the caller acting as the Audio role.
  void Suspend() override;
  // The voices every live note may reach and the code that plays are
  // mapped in before the host plays.
  void Resume() override;
  // Each in list order to the router, with its frame offset.
  void ProcessMidiEvents(const TList<TPluginMidiEvent>& events) override;
  // As the player that rendered the last block left it.
  [[gnu::hot]] uint64_t SilentOutputPairs() override { return mSilentOutputPairs; }

  TPlayerEngine* PlayerEngine() const;

 protected:
  // Driver first, then the player engine: they always agree.
  void OnNumInputsChanged(int32_t pairs) override;
  void OnNumOutputsChanged(int32_t pairs) override;
  void OnSampleRateChanged(int32_t rate) override;
  void OnBlockSizeChanged(int32_t frames) override;
  // To the audio layer's current player, the player engine once it exists.
  void ProcessBlock(const TAudioInputChannels& inputsLeft, const TAudioInputChannels& inputsRight,
                    const TAudioOutputChannels& outputsLeft, const TAudioOutputChannels& outputsRight,
                    int32_t frames, TAudioTimeInfo* info) override;

 private:
  void Shutdown();

  TPtr<TPlexaMidiInputRouter> mpMidiInputRouter;
  TString mHostMidiSourceName;
  TPtr<TPlayerEngine> mpPlayerEngine;
  // The player engine's compensation, which it keeps for its life: the
  // host asks the latency each block, one hop fewer.
  TPlayerEnginePdc* mpPdc = nullptr;
  // The file handler's way to the player engine, installed while it lives.
  TPtr<TPlexaFileHandlerPlayer> mpFileHandlerPlayer;
  // Taken with the block, on the lines the block reads anyway.
  uint64_t mSilentOutputPairs = 0;
};

}  // namespace velmora
