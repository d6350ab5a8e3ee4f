#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "dsp/library/AudioTypes.h"
#include "foundation/memory/List.h"
#include "foundation/net/Socket.h"
#include "foundation/text/String.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// The enumerations of the player preferences whose owners sit above them
// (the song's tracks and record manager, the render options) live here, so
// that those owners and the preferences share one definition.

// The user's mute state of a track or of a note column.
struct TSequencerTrackTypes {
  enum TTrackState : int32_t { kActive = 0, kOff = 1, kMute = 2, kNumTrackStates = 3 };
  // "Active", "Off", "Mute".
  static const char* const kTrackStateNames[kNumTrackStates];
};

struct TRecordManagerTypes {
  // Whether a recorded take starts with the pattern.
  enum TQuantizationMode : int32_t { kNone = 0, kPattern = 1, kNumQuantizationModes = 2 };
  // "None", "Pattern".
  static const char* const kQuantizationModeNames[kNumQuantizationModes];
};

// The options of rendering the song to a file: one per plug-in instance,
// made and installed by the file handling start hook.
struct TRenderToDiskOptions : public TSingleton<TRenderToDiskOptions> {
  enum TRenderPriority : int32_t { kLow = 0, kHigh = 1, kNumRenderPriorities = 2 };
  // "Low (render in background)", "High (as fast as possible)".
  static const char* const kRenderPriorityNames[kNumRenderPriorities];

  // The sample format of rendered files; the same names serve the bit
  // depths of rendering into an instrument.
  enum TFormat : int32_t { k16Bit = 0, k24Bit = 1, k32Bit = 2, kNumFormats = 3 };
  // "16 Bit", "24 Bit", "32 Bit".
  static const char* const kFormatNames[kNumFormats];

  enum TQualityMode : int32_t { kDefaultQuality = 0, kPreciseQuality = 1, kNumQualityModes = 2 };
  // "Default (as played)", "Precise (HQ, but slow)".
  static const char* const kQualityModeNames[kNumQualityModes];
};

// "Udp", "Tcp", in the order of TSocketProtocol.
extern const char* const kSocketProtocolNames[2];

// The value names of an enumeration stored by name, from a table of texts:
// TObservableEnum<TEnum, TEnumNameTable<kTable>>.
template <const auto& kTable>
struct TEnumNameTable {
  static void Names(TList<TString>& names) {
    for (const char* name : kTable) {
      names.Append(TString(name));
    }
  }
};

template <typename TEnum, const auto& kTable>
using TObservableNamedEnum = TObservableEnum<TEnum, TEnumNameTable<kTable>>;

}  // namespace velmora
