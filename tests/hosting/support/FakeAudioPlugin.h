#pragma once

#include <map>
#include <string>
#include <vector>

#include "hosting/api/AudioPlugin.h"

namespace velmora::VelmoraTest {

// One parameter of a fake plug-in.
struct TFakeParameter {
  std::string mName;
  float mValue = 0.0f;
  bool mIsSwitch = false;
  std::vector<std::string> mValueNames;
  // Whether the plug-in converts its values to text and back.
  bool mConverts = true;
  std::string mUnit;
};

// What a fake plug-in is, as a table row: its parameters, programs, state
// kind, buses and files.
struct TFakePluginSetup {
  int mArchitecture = kPluginArchitectureVst;
  std::string mName = "Fake";
  bool mIsInstrument = false;
  std::vector<TFakeParameter> mParameters;
  // Program names; every program starts with the parameters' values.
  std::vector<std::string> mPrograms;
  bool mManagesPrograms = true;
  bool mAllowsRename = true;
  bool mStoresChunk = false;
  std::vector<uint8_t> mChunk;
  int mInputs = 2;
  int mOutputs = 1;
  std::vector<std::string> mOutputNames;
  std::string mProgramWildcard = "*.fxp";
  std::string mBankWildcard = "*.fxb";
  bool mHasEditor = false;
};

// A plug-in made from a setup. Every program keeps its own values; the calls
// that reach it are written down.
class TFakeAudioPlugin : public TAudioPlugin {
 public:
  explicit TFakeAudioPlugin(const TFakePluginSetup& setup);

  int Architecture() const override { return mSetup.mArchitecture; }
  TString Name() const override;
  bool IsInstrument() const override { return mSetup.mIsInstrument; }
  int ParameterCount() const override { return int(mSetup.mParameters.size()); }
  float ParameterValue(int index) const override;
  void SetParameter(int index, float value) override;
  TAudioPluginParameterInfo ParameterInfo(int index) const override;
  bool CanConvertParameterText(int index) const override;
  TString ParameterText(int index) const override;
  bool SetParameterFromText(int index, const TString& text) override;
  TString ParameterTextOfValue(int index, float value) const override;
  bool ParameterValueOfText(int index, const TString& text, float& value) const override;
  bool ManagesPrograms() const override { return mSetup.mManagesPrograms; }
  int ProgramCount() const override { return int(mSetup.mPrograms.size()); }
  int CurrentProgram() const override { return mProgram; }
  void SetProgram(int index) override;
  bool AllowsProgramRename() const override { return mSetup.mAllowsRename; }
  TString ProgramName(int index) const override;
  TString CurrentProgramName() const override;
  void SetCurrentProgramName(const TString& name) override;
  void BeginSetProgram() override { ++mBeginSetProgramCalls; }
  void EndSetProgram() override { ++mEndSetProgramCalls; }
  bool StoresStateAsChunk() const override { return mSetup.mStoresChunk; }
  TByteArray Chunk() override;
  void SetChunk(const void* data, int size) override;
  TString BankFileWildcard() const override;
  void LoadBankFile(const TString& path) override;
  void SaveBankFile(const TString& path) override;
  TString ProgramFileWildcard() const override;
  void LoadProgramFile(const TString& path) override;
  void SaveProgramFile(const TString& path) override;
  int InputCount() const override { return mSetup.mInputs; }
  void ConnectInput(int bus, bool on) override;
  int OutputCount() const override { return mSetup.mOutputs; }
  TString OutputName(int index) const override;
  void ConnectOutput(int bus, bool on) override;
  void Activate(bool on) override { mActivations.push_back(on); }

  TFakePluginSetup mSetup;
  int mProgram = 0;
  // Per program, the values of the parameters.
  std::vector<std::vector<float>> mValues;
  // The index of every parameter write, in order.
  std::vector<int> mParameterWrites;
  // "in 0 on", "out 1 off" ...
  std::vector<std::string> mBusCalls;
  std::vector<bool> mActivations;
  std::vector<uint8_t> mChunkSet;
  int mChunkSetCalls = 0;
  int mBeginSetProgramCalls = 0;
  int mEndSetProgramCalls = 0;
  // "load program <path>", "save bank <path>" ...
  std::vector<std::string> mFileCalls;
  // Reports every write back as its own automation, rounded to a tenth,
  // as quantising plug-ins do.
  bool mEchoesWrites = false;
  // Loading and saving files throws with this text when it is not empty.
  std::string mFileError;
  // A fake without a program still keeps one row of values.
  int ValueRow() const { return mSetup.mPrograms.empty() ? 0 : mProgram; }
};

// Installs the plug-in creator while it lives: identifiers of the table
// create fakes of their setup (the last one made is kept), any other gives
// null.
class TFakePluginHost {
 public:
  TFakePluginHost();
  ~TFakePluginHost();
  TFakePluginHost(const TFakePluginHost&) = delete;
  TFakePluginHost& operator=(const TFakePluginHost&) = delete;

  std::map<std::string, TFakePluginSetup> mSetups;
  // Per identifier, how many plug-ins were made.
  std::map<std::string, int> mCreated;
  TPtr<TFakeAudioPlugin> mpLast;

 private:
  static TPtr<TAudioPlugin> Create(int architecture, const TString& identifier, int sampleRate,
                                   int blockSize);
  static TFakePluginHost* sCurrent;
};

// A setup with n plain parameters "P0" .. valued 0.1 * (i + 1) and m
// programs "Program 0" ...
TFakePluginSetup PlainPluginSetup(int parameters, int programs);

}  // namespace velmora::VelmoraTest
