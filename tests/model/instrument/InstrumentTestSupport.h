#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "document/DocumentTestSupport.h"
#include "document/nodes/DocumentListTemplate.h"
#include "document/undo/ActionRecord.h"
#include "foundation/text/Exceptions.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/instrument/InstrumentFileHandler.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/SampleFileAccess.h"
#include "model/song/SongSampleFiles.h"

namespace velmora {

// The file handler of the tests: its sample load is the sample's own.
class TTestFileHandler : public TInstrumentFileHandler {
 public:
  TTestFileHandler();
  ~TTestFileHandler() override;

  bool LoadSampleNow(const TDirectory& folder, const TString& fileName, TSample& sample) override;
  bool IsLoadingSample() const override { return mLoadingSample; }
  void AbortSampleLoading() override { ++mAborts; }
  bool IsPrehearingSample() const override { return mPrehearingSample; }
  void AbortSamplePrehearing() override { ++mPrehearAborts; }
  TString SaveWildcardForKind(TFileKind kind) const override;
  TStringList LoadWildcardsForKind(TFileKind kind) const override;

  bool mLoadingSample = false;
  bool mPrehearingSample = false;
  int mAborts = 0;
  int mPrehearAborts = 0;
  // The paths it was asked to load.
  std::vector<std::string> mLoads;
};

// A song as samples see it: a document root with an instrument list and
// temporary sample files in a folder of the test.
class TTestSong : public TDocumentRoot, public TSongSampleFiles {
 public:
  TTestSong();
  ~TTestSong() override;

  TVelmoraInstrument& Instrument(int index) const { return *mpInstruments->At(index); }

  int ImportFlag() const override { return mImportFlag; }
  TString NewTempSampleFileName(const TString& suffix) override;
  void KeepTempSampleFile(const TString& path) override;

  TPtr<TDocumentList<TVelmoraInstrument>> mpInstruments;
  int mImportFlag = 0;
  std::string mTempFolder;
  std::vector<std::string> mTempFiles;
  std::vector<std::string> mKeptFiles;
};

// An instrument written alone, as in an instrument file.
class TInstrumentDocument : public TDocumentRoot {
 public:
  TInstrumentDocument();
  TPtr<TVelmoraInstrument> mpInstrument;
};

// A node of class T whose reading fails at its end with a readable error;
// its root element is T's.
template <typename T>
class TUnreadable : public T {
 public:
  explicit TUnreadable(const char16_t* rootElement) {
    this->UpdateElementName();
    this->SetRootElementName(TString(rootElement));
  }
  void LoadingEnds(bool success) override {
    T::LoadingEnds(success);
    throw TReadableException(TString(u"The document could not be read."));
  }
};

namespace InstrumentTest {

bool HaveTools();
// Runs sox with the arguments; its exit status.
int Sox(const std::vector<std::string>& arguments);

// A raw float signal in -1 .. 1 (frames x channels, interleaved) written by
// sox as a file of the format arguments ("-e", "signed-integer", "-b",
// "16"); the path.
std::string SoxFile(const std::string& path, const std::vector<float>& signal, int channels, int rate,
                    const std::vector<std::string>& format);
// The frames of a file as sox reads them, in the engine's range
// (interleaved).
std::vector<float> SoxFrames(const std::string& path);

// A 16-bit WAV file with a "smpl" chunk holding one loop (end inclusive).
std::string WavWithLoop(const std::string& path, int frames, int loopType, int loopStart, int loopEnd);

// The data of a sample interleaved, as SoxFrames gives it.
std::vector<float> Interleaved(const TSample& sample);

std::string FileNameOf(TSample& sample);

}  // namespace InstrumentTest

// A song with one instrument, with the file access, the file handler and
// the instrument model's classes in place.
class InstrumentModelTest : public ::testing::Test, protected VelmoraTest::TGestures {
 protected:
  InstrumentModelTest();
  ~InstrumentModelTest() override;

  static void SetUpTestSuite();

  TDocumentRoot& GestureDocument() override { return mSong; }

  TInstrumentSampleGenerator& Generator() { return mInstrument.SampleGenerator(); }
  // Appends a sample (one step).
  TSample& AddSample();
  // A sample loaded from the file as the file handler does it: data, loop
  // and a "//File:" reference, none of it recorded.
  TSample& AddSampleFromFile(const std::string& path);
  // Fills the sample with `frames` frames of the given values (cycled).
  void FillSample(TSample& sample, int frames, int channels, const std::vector<float>& values, int rate = 44100,
                  int bits = 16);
  std::string NameOfLastStep();

  // The device classes the modulation sets and FX chains hold.
  TDeviceModelScope mDeviceModel;
  TTestFileHandler mHandler;
  TTestSong mSong;
  TVelmoraInstrument& mInstrument;
  std::string mFolder;
};

// The same with the song model's classes, for the real song with real
// instruments.
class SongInstrumentModelTest : public InstrumentModelTest {
 protected:
  static void SetUpTestSuite();
};

}  // namespace velmora
