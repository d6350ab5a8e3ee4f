#pragma once

#include "foundation/files/File.h"
#include "plugin_shell/base/AudioPluginShell.h"

namespace velmora {

class TInstrumentMacroParameter;
class TPlexaSong;
class TVelmoraInstrument;

// The content of a plug-in instance: a song with one instrument, seen by
// the host as 128 programs (the phrase programs), 8 parameters (the
// macros) and one state chunk (the instrument file, byte for byte).
class TPlexaPluginDocument : public TAudioPluginShell::TDocument {
 public:
  static constexpr int32_t kNumPrograms = 128;
  static constexpr int32_t kNumParameters = 8;

  // Makes the song the application's document.
  TPlexaPluginDocument();
  ~TPlexaPluginDocument() override;

  TPlexaSong* Song() const { return mpSong.Get(); }
  TVelmoraInstrument* AttachedInstrument() const { return mpAttachedInstrument.Get(); }

  int32_t VersionWord() override { return 0x10000; }
  int32_t UniqueId() override;
  bool IsSynth() override { return true; }

  int32_t NumPrograms() override { return kNumPrograms; }
  int32_t CurrentProgram() override;
  void SetProgram(int32_t index) override;
  TObservable* CurrentProgramChangedObservable() override { return &mCurrentProgramBang; }
  TString ProgramName(int32_t index) override;
  void SetProgramName(int32_t index, const TString& name) override;
  TObservable* ProgramNamesChangedObservable() override { return &mProgramNamesBang; }

  int32_t NumParameters() override { return kNumParameters; }
  float GetParameter(int32_t index) override;
  void SetParameter(int32_t index, float value) override;
  TObservable* ParameterObservable(int32_t index) override;
  TObservable* InstrumentChangedObservable() override { return &mInstrumentBang; }
  TObservable* ParameterInfoChangedObservable() override { return &mParameterInfoBang; }
  TObservable* StateEditedObservable() override;
  TString ParameterDisplay(int32_t index, float value) override;
  bool ParameterFromText(int32_t index, const TString& text, float& value) override;
  TPair<TString, TString> ParameterName(int32_t index) override;

  // Bank and program chunks are the same bytes: the instrument file.
  void GetBankChunk(TByteArray& chunk) override { GetProgramChunk(chunk); }
  void SetBankChunk(std::span<const char> chunk) override { SetProgramChunk(chunk); }
  void GetProgramChunk(TByteArray& chunk) override;
  void SetProgramChunk(std::span<const char> chunk) override;

 private:
  TInstrumentMacroParameter* Macro(int32_t index) const;
  void AttachToInstrument();
  void KeepChunk(std::span<const char> chunk);
  void GetKeptChunk(TByteArray& chunk);
  void ObserveInstrument(TVelmoraInstrument& instrument, bool observe);

  void OnManeuverBegun(TObservable* sender, TNotificationKind kind);
  void OnManeuverEnded(TObservable* sender, TNotificationKind kind);
  void OnSongInstrumentsChanged(TObservable* sender, TNotificationKind kind);
  void OnMacroChanged(TObservable* sender, TNotificationKind kind);
  void OnActiveProgramChanged(TObservable* sender, TNotificationKind kind);
  void OnPhraseNamesChanged(TObservable* sender, TNotificationKind kind);

  TObservableBang mParameterInfoBang;
  TObservableBang mCurrentProgramBang;
  TObservableBang mProgramNamesBang;
  TObservableBang mInstrumentBang;
  TPtr<TVelmoraInstrument> mpAttachedInstrument;
  TPtr<TPlexaSong> mpSong;
  // The last chunk made or restored whole: what the host gets when no new
  // one can be made, rather than no state at all. Kept in a temporary file
  // that is unlinked but stays open, so that a chunk of samples costs the
  // instance no memory and is there even when no file can be opened; in
  // memory when the temporary folder takes no file or cannot unlink one.
  // Its hash spares writing the same chunk again.
  TFile mKeptChunkFile;
  int64_t mKeptChunkFileSize = 0;
  TByteArray mKeptChunk;
  uint64_t mKeptChunkHash = 0;
  bool mKeptChunkInMemory = false;
};

}  // namespace velmora
