#include "model/instrument/VelmoraInstrument.h"

#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "model/devices/presets/PresetLibraries.h"
#include "model/instrument/InstrumentFileHandler.h"

namespace velmora {

namespace {

constexpr int kStored = kMemberWritten | kMemberUndoable;
const char16_t kPresetFolder[] = u"Instruments";

}  // namespace

const char* const TVelmoraInstrument::kActiveGeneratorNames[3] = {"Samples", "Plugin", "Ext Midi"};

TVelmoraInstrument::TVelmoraInstrument() : mpSampleGenerator(new TInstrumentSampleGenerator()) {
  VELMORA_ADD_MEMBER(mName, kStored);
  VELMORA_ADD_MEMBER(mCopyIntoNewSampleNameCounter, kStored);
  VELMORA_ADD_MEMBER(mCopyIntoNewInstrumentNameCounter, kStored);
  AddChildNode(mpSampleGenerator.Get(), u"SampleGenerator", kStored);
  VELMORA_ADD_MEMBER(mPhraseEditorVisible, 0);
  VELMORA_ADD_MEMBER(mActiveGeneratorTab, kMemberWritten);
  UpdateElementName();
}

TVelmoraInstrument::~TVelmoraInstrument() = default;

void TVelmoraInstrument::ClearInstrument() {
  SetUndoActionName(ExpandProductMacros(TString(u"Clear Instrument")));
  TPtr<TVelmoraInstrument> pDefault(new TVelmoraInstrument());
  CopyInstrument(*pDefault);
}

void TVelmoraInstrument::CopyInstrument(TVelmoraInstrument& source) {
  if (&source == this) {
    return;
  }
  THoldCommandQueues hold(this);
  SetUndoActionName(ExpandProductMacros(TString(u"Copy Instrument")));
  try {
    source.EnsureSampleTempFilesHoldingSong();
    // Loading drops this instrument's samples; undo puts them back from
    // their references, so their data must be in files too.
    EnsureSampleTempFilesHoldingSong();
    TMemoryStream bytes;
    source.SaveToMemory(bytes, true);
    LoadFromMemory(bytes);
  } catch (const TReadableException& exception) {
    ShowMessage(TString::Format(TString(u"Failed to copy an instrument (%s)."), exception.Message()),
                kErrorMessage);
  }
}

void TVelmoraInstrument::UpdateActiveGeneratorTab() {
  // Only the sample generator exists so far.
  mActiveGeneratorTab.SetEnumValue(TActiveGenerator::kSamples);
}

void TVelmoraInstrument::EnsureSampleTempFilesHoldingSong() {
  for (int i = 0; i < mpSampleGenerator->SampleCount(); ++i) {
    mpSampleGenerator->Sample(i)->EnsureTempFileHoldingSong();
  }
}

void TVelmoraInstrument::EnsureSampleTempFiles() {
  for (int i = 0; i < mpSampleGenerator->SampleCount(); ++i) {
    mpSampleGenerator->Sample(i)->EnsureTempFile();
  }
}

TStringList TVelmoraInstrument::TempFileReferences() {
  TStringList paths;
  for (int i = 0; i < mpSampleGenerator->SampleCount(); ++i) {
    const TString path = mpSampleGenerator->Sample(i)->TempFileReference();
    if (!path.IsEmpty()) {
      paths.Append(path);
    }
  }
  return paths;
}

TString TVelmoraInstrument::PresetTypeName() const { return TString(u"Instrument"); }

TList<TPresetDocumentNode::TPresetLibrary> TVelmoraInstrument::PresetLibraries() const {
  return PresetLibrariesFor(TString(kPresetFolder));
}

TDirectory TVelmoraInstrument::UserPresetFolder() const { return UserPresetFolderFor(TString(kPresetFolder)); }

TString TVelmoraInstrument::PresetFileWildcard() const {
  return SaveWildcardForKind(TInstrumentFileHandler::kInstrumentFile);
}

TStringList TVelmoraInstrument::PresetFileWildcards() const {
  return LoadWildcardsForKind(TInstrumentFileHandler::kInstrumentFile);
}

void TVelmoraInstrument::ResetToInitPreset() {
  ClearInstrument();
  for (int i = 0; i < mpSampleGenerator->SampleCount(); ++i) {
    mpSampleGenerator->Sample(i)->MarkUnmodified();
  }
  MarkUnmodified();
}

}  // namespace velmora
