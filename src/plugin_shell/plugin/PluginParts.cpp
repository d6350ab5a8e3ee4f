// Stand-ins for the plug-in's own document and engine, until they exist:
// the plug-in's identity and pins, eight plain parameters and silence.
// The plug-in's document, engine, application and process start replace
// this file.

#include <cstring>

#include "foundation/text/ValueText.h"
#include "plugin_shell/PluginParts.h"
#include "platform/vst/VstAbi.h"

namespace velmora {

namespace {

constexpr int32_t kParameterCount = 8;
constexpr int32_t kProgramCount = 128;

class TStandInDocument : public TAudioPluginShell::TDocument {
 public:
  int32_t VersionWord() override { return 1; }
  int32_t UniqueId() override { return vst::FourCharacters('V', 'M', 'P', 'X'); }
  bool IsSynth() override { return true; }
  int32_t NumPrograms() override { return kProgramCount; }
  int32_t CurrentProgram() override { return mProgram; }
  void SetProgram(int32_t index) override {
    if (index >= 0 && index < kProgramCount && index != mProgram) {
      mProgramChanged.NotifyBeforeChange();
      mProgram = index;
      mProgramChanged.NotifyAfterChange();
    }
  }
  TObservable* CurrentProgramChangedObservable() override { return &mProgramChanged; }
  TString ProgramName(int32_t index) override { return IntToString(index); }
  void SetProgramName(int32_t index, const TString& name) override {}
  TObservable* ProgramNamesChangedObservable() override { return nullptr; }
  int32_t NumParameters() override { return kParameterCount; }
  float GetParameter(int32_t index) override { return mValues[index]; }
  void SetParameter(int32_t index, float value) override {
    if (mValues[index] != value) {
      mValueChanged[index].NotifyBeforeChange();
      mValues[index] = value;
      mValueChanged[index].NotifyAfterChange();
    }
  }
  TObservable* ParameterObservable(int32_t index) override { return &mValueChanged[index]; }
  TObservable* InstrumentChangedObservable() override { return nullptr; }
  TObservable* ParameterInfoChangedObservable() override { return nullptr; }
  TString ParameterDisplay(int32_t index, float value) override { return FloatToString(value * 100.0f); }
  bool ParameterFromText(int32_t index, const TString& text, float& value) override { return false; }
  TPair<TString, TString> ParameterName(int32_t index) override {
    return {TString(u"Macro ") + IntToString(index + 1), TString(u"%")};
  }
  void GetBankChunk(TByteArray& chunk) override {
    chunk.SetSize(int(sizeof(mValues)));
    std::memcpy(chunk.Data(), mValues, sizeof(mValues));
  }
  void SetBankChunk(const TByteArray& chunk) override {
    if (chunk.Size() == int(sizeof(mValues))) {
      for (int32_t i = 0; i < kParameterCount; ++i) {
        float value = 0.0f;
        std::memcpy(&value, chunk.Data() + i * sizeof(float), sizeof(float));
        SetParameter(i, value >= 0.0f && value <= 1.0f ? value : 0.0f);
      }
    }
  }
  void GetProgramChunk(TByteArray& chunk) override { GetBankChunk(chunk); }
  void SetProgramChunk(const TByteArray& chunk) override { SetBankChunk(chunk); }

 private:
  int32_t mProgram = 0;
  float mValues[kParameterCount] = {};
  TObservableBang mProgramChanged;
  TObservableBang mValueChanged[kParameterCount];
};

class TStandInEngine : public TAudioPluginShell::TEngine {
 public:
  using TEngine::TEngine;
  int32_t NumInputPairs() override { return 1; }
  int32_t NumOutputPairs() override { return 12; }
  TString InputPinName(int32_t pin) override { return PinName(u"In ", pin); }
  TString OutputPinName(int32_t pin) override { return PinName(u"Out ", pin); }

 protected:
  void OnNumInputsChanged(int32_t pairs) override {}
  void OnNumOutputsChanged(int32_t pairs) override {}
  void OnSampleRateChanged(int32_t rate) override {}
  void OnBlockSizeChanged(int32_t frames) override {}
  void ProcessBlock(const TAudioInputChannels& inputsLeft, const TAudioInputChannels& inputsRight,
                    const TAudioOutputChannels& outputsLeft, const TAudioOutputChannels& outputsRight,
                    int32_t frames, TAudioTimeInfo* info) override {
    for (int32_t pair = 0; pair < outputsLeft.mCount; ++pair) {
      std::memset(outputsLeft.mpChannels[pair], 0, sizeof(float) * size_t(frames));
      std::memset(outputsRight.mpChannels[pair], 0, sizeof(float) * size_t(frames));
    }
  }

 private:
  static TString PinName(const char16_t* prefix, int32_t pin) {
    return TString(prefix) + IntToString(pin / 2 + 1, TString(u"%02d"));
  }
};

}  // namespace

void InitializeProcessApi() {}
void FinalizeProcessApi() {}
void CreatePluginApplication() {}
void ReleasePluginApplication() {}

TPtr<TAudioPluginShell::TDocument> CreatePluginDocument() { return TPtr<TAudioPluginShell::TDocument>(new TStandInDocument()); }

TPtr<TAudioPluginShell::TEngine> CreatePluginEngine(TAudioPluginShell::TDocument* document) {
  return TPtr<TAudioPluginShell::TEngine>(new TStandInEngine(document));
}

TPtr<TAudioPluginShell::TGui> CreatePluginGui(TAudioPluginShell::TDocument* document) { return nullptr; }

}  // namespace velmora
