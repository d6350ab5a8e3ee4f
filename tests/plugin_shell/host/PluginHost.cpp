/*
 * Plays the host's side for a plug-in: opens the module, finds its entry point, answers its
 * callbacks and lays out audio and events as the plug-in reads them. mpMain stays null when the
 * module or its entry point is not found.
 */
#include "plugin_shell/host/PluginHost.h"

#include <dlfcn.h>

#include <cstring>

namespace velmora {

namespace PluginHost {

using namespace vst;

TIntPtr gHostVersion = 2400;

TIntPtr HostCallback(TEffect* /*effect*/, int32_t opcode, int32_t /*index*/, TIntPtr /*value*/,
                     void* ptr, float /*opt*/) {
  switch (opcode) {
    case kHostVersion:
      return gHostVersion;
    case kHostGetVendorString:
    case kHostGetProductString:
      // Copies 17 characters and the closing zero, so ptr must have room for 18 bytes.
      std::strcpy(static_cast<char*>(ptr), "Velmora Test Host");
      return 1;
    default:
      return 0;
  }
}

TModule::TModule(const std::string& path)
    : mpHandle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
  if (mpHandle) {
    mpMain = reinterpret_cast<TMainProc>(dlsym(mpHandle, "VSTPluginMain"));
  }
}

TModule::~TModule() {
  if (mpHandle) {
    dlclose(mpHandle);
  }
}

TBlock::TBlock(int32_t frames, float mark)
    : mInputs(2, std::vector<float>(size_t(frames), 0.0f)),
      mOutputs(24, std::vector<float>(size_t(frames), mark)) {
  // These pointers refer to the channels' own storage, so the channels must not be resized
  // afterwards.
  for (auto& channel : mInputs) mInputPointers.push_back(channel.data());
  for (auto& channel : mOutputs) mOutputPointers.push_back(channel.data());
}

// frames must not exceed the count the block was built with.
void TBlock::Process(TEffect* effect, int32_t frames) {
  effect->mProcessReplacing(effect, mInputPointers.data(), mOutputPointers.data(), frames);
}

TEventList::TEventList(std::vector<TMidiEvent> events)
    : mEvents(std::move(events)),
      mMemory(sizeof(TEvents) + mEvents.size() * sizeof(TEvent*)) {
  TEvents* list = List();
  list->mNumEvents = int32_t(mEvents.size());
  for (size_t i = 0; i < mEvents.size(); ++i) {
    // Points into mEvents, which therefore has to stay in place; this is why the list cannot be
    // copied.
    list->mEvents[i] = reinterpret_cast<TEvent*>(&mEvents[i]);
  }
}

TMidiEvent Midi(uint8_t status, uint8_t data1, uint8_t data2, int32_t delta) {
  TMidiEvent event = {};
  event.mType = kMidiEventType;
  event.mByteSize = int32_t(sizeof(TMidiEvent));
  event.mDeltaFrames = delta;
  event.mMidiData[0] = char(status);
  event.mMidiData[1] = char(data1);
  event.mMidiData[2] = char(data2);
  return event;
}

}  // namespace PluginHost

}  // namespace velmora
