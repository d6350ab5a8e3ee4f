#pragma once

// A host of our own, shared by the host tests and the host benchmark: it
// loads the plug-in module as hosts do, answers the plug-in's callbacks,
// and holds the buffers and MIDI events of a block.

#include <string>
#include <vector>

#include "platform/vst/VstAbi.h"

namespace velmora {

namespace PluginHost {

// What the callback answers for the host's version (2400 unless changed).
extern vst::TIntPtr gHostVersion;
vst::TIntPtr HostCallback(vst::TEffect* effect, int32_t opcode, int32_t index, vst::TIntPtr value,
                          void* ptr, float opt);

using TMainProc = vst::TEffect* (*)(vst::THostCallback);

// One loaded copy of the module. It stays mapped after dlclose, so that
// what its static objects hold is no leak to the sanitizer.
class TModule {
 public:
  explicit TModule(const std::string& path);
  ~TModule();
  TModule(const TModule&) = delete;
  TModule& operator=(const TModule&) = delete;

  void* mpHandle;
  TMainProc mpMain = nullptr;
};

// Two inputs and 24 outputs of a block; the outputs prefilled with a mark,
// so that untouched frames show.
struct TBlock {
  TBlock(int32_t frames, float mark);
  void Process(vst::TEffect* effect, int32_t frames);
  std::vector<std::vector<float>> mInputs, mOutputs;
  std::vector<float*> mInputPointers, mOutputPointers;
};

// A host's event list of MIDI events, as processEvents takes it.
class TEventList {
 public:
  explicit TEventList(std::vector<vst::TMidiEvent> events);
  TEventList(const TEventList&) = delete;
  TEventList& operator=(const TEventList&) = delete;
  vst::TEvents* List() { return reinterpret_cast<vst::TEvents*>(mMemory.data()); }

 private:
  std::vector<vst::TMidiEvent> mEvents;
  std::vector<char> mMemory;
};

vst::TMidiEvent Midi(uint8_t status, uint8_t data1, uint8_t data2, int32_t delta);

}  // namespace PluginHost

}  // namespace velmora
