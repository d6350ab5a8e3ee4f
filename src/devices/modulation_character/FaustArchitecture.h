#pragma once

#include <cstdint>

namespace velmora {

// The two interfaces through which a compiled signal-processing program
// meets its host: the program itself and the description of its controls.
namespace Faust {

class UI;

// A program: Compute reads InputCount channel buffers and writes
// OutputCount, samples in plus or minus 1.
class dsp {
 public:
  virtual ~dsp() = default;
  virtual int InputCount() = 0;
  virtual int OutputCount() = 0;
  // Calls the interface once per control and metadata item.
  virtual void DescribeControls(UI* ui) = 0;
  virtual void Init(int sampleRate) = 0;
  virtual void Compute(int frames, float** inputs, float** outputs) = 0;
};

// What a program tells of its controls. Zones are the program's control
// variables: the host writes them, the program reads them.
class UI {
 public:
  virtual ~UI() = default;
  // Push and toggle controls.
  virtual void AddButton(const char* label, float* zone) = 0;
  virtual void AddToggleButton(const char* label, float* zone) = 0;
  virtual void AddCheckButton(const char* label, float* zone) = 0;
  // Ranged controls.
  virtual void AddVerticalSlider(const char* label, float* zone, float initial, float minimum,
                                 float maximum, float step) = 0;
  virtual void AddHorizontalSlider(const char* label, float* zone, float initial, float minimum,
                                   float maximum, float step) = 0;
  virtual void AddNumEntry(const char* label, float* zone, float initial, float minimum,
                           float maximum, float step) = 0;
  // Displays, which the program writes.
  virtual void AddNumDisplay(const char* label, float* zone, int precision) = 0;
  virtual void AddTextDisplay(const char* label, float* zone, const char* names[], float minimum,
                              float maximum) = 0;
  virtual void AddHorizontalBargraph(const char* label, float* zone, float minimum,
                                     float maximum) = 0;
  virtual void AddVerticalBargraph(const char* label, float* zone, float minimum,
                                   float maximum) = 0;
  // Groups.
  virtual void OpenFrameBox(const char* label) = 0;
  virtual void OpenTabBox(const char* label) = 0;
  virtual void OpenHorizontalBox(const char* label) = 0;
  virtual void OpenVerticalBox(const char* label) = 0;
  virtual void CloseBox() = 0;
  virtual void Show() {}
  // Metadata of the next control ("unit", "Hz").
  virtual void Declare(float* zone, const char* key, const char* value) {}
};

}  // namespace Faust

// The program compiled in: two inputs, two outputs, no controls, and a
// routine that writes nothing.
class mydsp : public Faust::dsp {
 public:
  int InputCount() override { return 2; }
  int OutputCount() override { return 2; }
  void DescribeControls(Faust::UI* ui) override {}
  void Init(int sampleRate) override { InitInstance(sampleRate); }
  void Compute(int frames, float** inputs, float** outputs) override {}
  virtual void InitInstance(int sampleRate) { mSampleRate = sampleRate; }

  int SampleRate() const { return mSampleRate; }

 private:
  int mSampleRate = 0;
};

}  // namespace velmora
