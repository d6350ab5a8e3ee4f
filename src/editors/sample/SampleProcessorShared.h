#pragma once

#include <algorithm>
#include <optional>

#include "audio_io/SampleConversion.h"
#include "document/nodes/DocumentRoot.h"
#include "document/undo/ActionRecord.h"
#include "dsp/library/AudioTypes.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "model/instrument/SampleBuffer.h"

namespace velmora {

// What the processor's files share: its messages and the channel rule.

inline void ShowSampleMessage(const char16_t* text, TMessageKind kind = kInfoMessage) {
  ShowMessage(ExpandProductMacros(TString(text)), kind);
}

// Steps of one name within this time are separate steps all the same.
inline void NameSampleUndoStep(TDocumentRoot& song, const char16_t* name) {
  song.SetUndoActionName(ExpandProductMacros(TString(name)), false, 2000.0f);
}

// The sample editor's own undo switch; on without preferences.
inline bool SampleEditorUndoIsOn() {
  const TSampleEditorPrefs* pPrefs = TSampleEditorPrefs::Instance();
  return !pPrefs || pPrefs->mUndoInSampleEditor.Value();
}

// Undo recording of the loop, view and selection is off while the sample
// editor's undo is off; markers are always recorded.
class TViewChangeScope {
 public:
  explicit TViewChangeScope(TDocumentRoot* song) {
    if (!SampleEditorUndoIsOn()) {
      mSuspend.emplace(song);
    }
  }

 private:
  std::optional<TSuspendUndoScope> mSuspend;
};

// The channels an in-place edit processes: "L" the left, "R" the right,
// anything else every channel of the buffer.
struct TProcessedChannels {
  TProcessedChannels(TSample::TBuffer& buffer, TAudioTypes::TChannelMixMode selected) {
    const int channels = std::min(buffer.ChannelCount(), 2);
    for (int channel = 0; channel < channels; ++channel) {
      const bool taken = selected == TAudioTypes::kChannelLeft    ? channel == 0
                         : selected == TAudioTypes::kChannelRight ? channel == 1
                                                                  : true;
      if (taken) {
        mpData[mCount++] = buffer.ChannelData(channel);
      }
    }
  }
  float* const* begin() const { return mpData; }
  float* const* end() const { return mpData + mCount; }

  float* mpData[2] = {nullptr, nullptr};
  int mCount = 0;
};

}  // namespace velmora
