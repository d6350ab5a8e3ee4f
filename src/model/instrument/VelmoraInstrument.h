#pragma once

#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/song/SongInstrument.h"

namespace velmora {

// One instrument: an element of the song's instrument list and, written
// alone, the root of "Instrument.xml". So far it holds its name and the
// sample generator; the other generators and properties join later.
class TVelmoraInstrument : public TSongInstrument {
 public:
  // The generator tab the editor shows.
  enum class TActiveGenerator : int32_t { kSamples = 0, kPlugin = 1, kExtMidi = 2 };
  // "Samples", "Plugin", "Ext Midi".
  static const char* const kActiveGeneratorNames[3];
  using TObservableActiveGenerator = TObservableNamedEnum<TActiveGenerator, kActiveGeneratorNames>;

  TVelmoraInstrument();
  ~TVelmoraInstrument() override;

  TObservableBaseType<TString>& Name() override { return mName; }
  TObservableBaseType<int>& CopyIntoNewSampleNameCounter() { return mCopyIntoNewSampleNameCounter; }
  TObservableBaseType<int>& CopyIntoNewInstrumentNameCounter() { return mCopyIntoNewInstrumentNameCounter; }
  TInstrumentSampleGenerator& SampleGenerator() const { return *mpSampleGenerator; }
  TObservableBaseType<bool>& PhraseEditorVisible() { return mPhraseEditorVisible; }
  TObservableActiveGenerator& ActiveGeneratorTab() { return mActiveGeneratorTab; }

  // Set by the file handler while it reads an instrument file into this
  // instrument; samples then leave their data to it.
  bool IsLoadingFromFile() const { return mLoadingFromFile; }
  void SetLoadingFromFile(bool loading) { mLoadingFromFile = loading; }

  // One step "Clear Instrument": the instrument becomes a new default one.
  void ClearInstrument();
  // One step "Copy Instrument": this instrument takes the source's stored
  // members and sample data. Failures are shown, not thrown.
  void CopyInstrument(TVelmoraInstrument& source);

  // Chooses the generator tab that shows something.
  void UpdateActiveGeneratorTab();

  void EnsureSampleTempFilesHoldingSong();
  void EnsureSampleTempFiles();
  TStringList TempFileReferences() override;

  // ---- preset document

  TString PresetTypeName() const override;
  TList<TPresetLibrary> PresetLibraries() const override;
  TDirectory UserPresetFolder() const override;
  TString PresetFileWildcard() const override;
  TStringList PresetFileWildcards() const override;
  // Clears the instrument; its presets count as unmodified afterwards.
  void ResetToInitPreset() override;

 private:
  TObservableBaseType<TString> mName;
  TObservableBaseType<int> mCopyIntoNewSampleNameCounter{0};
  TObservableBaseType<int> mCopyIntoNewInstrumentNameCounter{0};
  TPtr<TInstrumentSampleGenerator> mpSampleGenerator;
  TObservableBaseType<bool> mPhraseEditorVisible{false};
  TObservableActiveGenerator mActiveGeneratorTab{TActiveGenerator::kSamples};
  bool mLoadingFromFile = false;
};

}  // namespace velmora
