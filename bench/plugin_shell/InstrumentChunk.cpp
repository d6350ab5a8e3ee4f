/*
 * Builds a plug-in instance in the bench's own process, writes one looped sample into its
 * instrument through the document model, and reads the state back through the dispatcher as bytes.
 * The instance lives only for that one call, so callers get a plain byte vector that they can hand
 * to another instance with setChunk.
 */
#include "plugin_shell/InstrumentChunk.h"

#include "e2e/host/PluginHost.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/instrument/VelmoraInstrument.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/VstPluginShell.h"
#include "plugin_shell/plugin/PlexaPluginDocument.h"
#include "support/ModulatedVoice.h"

namespace velmora {

namespace PluginBench {

using namespace vst;
using PluginHost::Dispatch;

// The effect hands back a pointer and a byte count; the bytes are copied, so the result stays
// valid after the effect closes. A size of zero or less gives an empty vector.
std::vector<char> Chunk(TEffect* effect) {
  void* data = nullptr;
  const TIntPtr size = Dispatch(effect, kEffGetChunk, 0, 0, &data);
  return size > 0 ? std::vector<char>(static_cast<char*>(data), static_cast<char*>(data) + size)
                  : std::vector<char>();
}

std::vector<char> MakeInstrumentChunk(const VoiceBench::TLoopedSample& looped, bool modulated,
                                      TAudioTypes::TSampleInterpolationMode interpolation,
                                      std::vector<std::pair<int, float>>* pPeerGenerators) {
  TEffect* effect = CreatePluginInstance(&PluginHost::HostCallback);
  if (!effect) {
    return {};
  }
  {
    // The inner scope ends the instance context and the GUI role before the chunk is fetched and
    // the effect closed.
    TVstPluginShell* pShell = TVstPluginShell::FromEffect(effect);
    TScopedInstanceContext context(pShell->InstanceIndex());
    TScopedThreadRole gui(kThreadRoleGui);
    auto* pDocument = static_cast<TPlexaPluginDocument*>(pShell->Document());
    TVelmoraInstrument& instrument = *pDocument->AttachedInstrument();
    TSample& sample = *instrument.SampleGenerator().InsertSample(0, false, false, 0);
    const int32_t frames = int32_t(looped.mLeft.size());
    // If this fails, the chunk is still taken, without the settings below, and `pPeerGenerators`
    // stays untouched.
    if (sample.CreateSampleData(frames, looped.IsStereo() ? 2 : 1, 16, looped.mRate)) {
      for (int32_t c = 0; c < (looped.IsStereo() ? 2 : 1); ++c) {
        // A stereo sample needs `mRight` at least as long as `mLeft`, which alone sets the frame
        // count.
        const std::vector<int16_t>& from = c == 0 ? looped.mLeft : looped.mRight;
        float* data = sample.Buffer()->ChannelData(c);
        // Values keep their 16-bit scale: 16384 becomes 16384.0f, not 0.5.
        for (int32_t i = 0; i < frames; ++i) data[i] = float(from[size_t(i)]);
      }
      sample.LoopMode().SetValue(int(TAudioTypes::TLoopMode::kForward));
      sample.LoopStart().SetValue(looped.mLoopStart);
      sample.LoopEnd().SetValue(looped.mLoopEnd);
      sample.InterpolationMode().SetValue(int(interpolation));
      sample.NewNoteAction().SetValue(int(TInstrumentTypes::TSampleNewNoteAction::kNone));
      sample.Mapping().BaseNote().SetValue(looped.mRootKey);
      sample.Mapping().NoteStart().SetValue(0);
      sample.Mapping().NoteEnd().SetValue(TSampleSplitMapping::kLastNote);
      if (modulated) {
        std::vector<std::pair<int, float>> peer = VoiceBench::ModulateSample(instrument, sample);
        if (pPeerGenerators) *pPeerGenerators = std::move(peer);
      }
    }
  }
  // Must come before the close, while the instance still exists to answer.
  std::vector<char> chunk = Chunk(effect);
  Dispatch(effect, kEffClose);
  return chunk;
}

}  // namespace PluginBench

}  // namespace velmora
