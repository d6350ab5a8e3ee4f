#pragma once

// What a host hands the plug-in for one block: its buffers and its MIDI
// events. Header-only, so that tests with the plug-in in-process and the
// module's own host build the same blocks.

#include <cstdint>
#include <vector>

#include "platform/vst/VstAbi.h"

namespace velmora {
namespace PluginHost {

// Two inputs and 24 outputs of a block; the outputs prefilled with a mark,
// so that untouched frames show.
struct TBlock {
  explicit TBlock(int32_t frames, float mark = 0.0f, float input = 0.0f)
      : mInputs(2, std::vector<float>(size_t(frames), input)),
        mOutputs(24, std::vector<float>(size_t(frames), mark)) {
    for (auto& channel : mInputs) mInputPointers.push_back(channel.data());
    for (auto& channel : mOutputs) mOutputPointers.push_back(channel.data());
  }
  void Process(vst::TEffect* effect, int32_t frames) {
    effect->mProcessReplacing(effect, mInputPointers.data(), mOutputPointers.data(), frames);
  }
  std::vector<std::vector<float>> mInputs, mOutputs;
  std::vector<float*> mInputPointers, mOutputPointers;
};

// A host's event list, as processEvents takes it.
class TEventList {
 public:
  explicit TEventList(std::vector<vst::TMidiEvent> events)
      : mEvents(std::move(events)), mMemory(sizeof(vst::TEvents) + mEvents.size() * sizeof(vst::TEvent*)) {
    vst::TEvents* list = List();
    list->mNumEvents = int32_t(mEvents.size());
    for (size_t i = 0; i < mEvents.size(); ++i) {
      list->mEvents[i] = reinterpret_cast<vst::TEvent*>(&mEvents[i]);
    }
  }
  TEventList(const TEventList&) = delete;
  TEventList& operator=(const TEventList&) = delete;

  vst::TEvents* List() { return reinterpret_cast<vst::TEvents*>(mMemory.data()); }
  // Changed in place between blocks; the list keeps pointing at it.
  vst::TMidiEvent& Event(size_t index) { return mEvents[index]; }

 private:
  std::vector<vst::TMidiEvent> mEvents;
  std::vector<char> mMemory;
};

// The plug-in's dispatcher, as a host calls it.
inline vst::TIntPtr Dispatch(vst::TEffect* effect, int32_t opcode, int32_t index = 0,
                             vst::TIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
  return effect->mDispatcher(effect, opcode, index, value, ptr, opt);
}

// The plug-in's state chunk, copied at once as a host does: the plug-in's
// memory holds only until its next call. Empty when it answers none.
inline std::vector<char> Chunk(vst::TEffect* effect) {
  void* data = nullptr;
  const vst::TIntPtr size = Dispatch(effect, vst::kEffGetChunk, 0, 0, &data);
  if (size <= 0 || !data) return {};
  return std::vector<char>(static_cast<char*>(data), static_cast<char*>(data) + size);
}

// A host's start: rate, block size, then switched on.
inline void SwitchOn(vst::TEffect* effect, float rate, int32_t blockSize) {
  Dispatch(effect, vst::kEffSetSampleRate, 0, 0, nullptr, rate);
  Dispatch(effect, vst::kEffSetBlockSize, 0, blockSize);
  Dispatch(effect, vst::kEffMainsChanged, 0, 1);
}

inline vst::TMidiEvent Midi(uint8_t status, uint8_t data1, uint8_t data2, int32_t delta,
                            int32_t type = vst::kMidiEventType) {
  vst::TMidiEvent event = {};
  event.mType = type;
  event.mByteSize = int32_t(sizeof(vst::TMidiEvent));
  event.mDeltaFrames = delta;
  event.mMidiData[0] = char(status);
  event.mMidiData[1] = char(data1);
  event.mMidiData[2] = char(data2);
  return event;
}

}  // namespace PluginHost
}  // namespace velmora
