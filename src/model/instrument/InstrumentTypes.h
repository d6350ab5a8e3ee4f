#pragma once

#include "dsp/library/AudioTypes.h"
#include "model/playback/PlayerPrefsTypes.h"

namespace velmora {

// The enumerations of the instrument model that the player and the editors
// share, with the value names under which documents store them.
struct TInstrumentTypes {
  // What a sample's playing voice does when a new note arrives.
  enum class TSampleNewNoteAction : int32_t { kCut = 0, kNoteOff = 1, kNone = 2 };
  // "Cut", "NoteOff", "None".
  static const char* const kSampleNewNoteActionNames[3];

  // When a keyzone plays.
  enum class TSampleSplitNoteLayer : int32_t { kNoteOn = 0, kNoteOff = 1, kDisabled = 2 };
  // "Note-On Layer", "Note-Off Layer", "Disabled Layer".
  static const char* const kSampleSplitNoteLayerNames[3];

  // Which phrase a played note triggers: none, the selected one, or the
  // phrase the phrase map gives its key.
  enum class TPhrasePlaybackMode : int32_t { kOff = 0, kSelective = 1, kKeymap = 2 };
  // "Off", "Selective", "Keymap".
  static const char* const kPhrasePlaybackModeNames[3];
  // How the played key moves a phrase against its base note.
  enum class TPhraseKeyTrackingMode : int32_t { kNone = 0, kTranspose = 1, kOffset = 2 };
  // "None", "Transpose", "Offset".
  static const char* const kPhraseKeyTrackingModeNames[3];

  // The kind of device the MIDI generator plays.
  enum class TMidiInstrumentType : int32_t { kExternalMidi = 0, kLineInReturn = 1, kInternalMidi = 2 };
  // "ext. MIDI", "LineIn Ret", "int. MIDI".
  static const char* const kMidiInstrumentTypeNames[3];

  // ---- modulation
  // What a modulation device modulates; -1 is none (the set's mixer).
  enum TModulationTarget : int {
    kNoTarget = -1,
    kVolume = 0,
    kPanning = 1,
    kPitch = 2,
    kCutoff = 3,
    kResonance = 4,
    kDrive = 5,
    kModulationTargetCount = 6
  };
  // "Volume", "Panning", "Pitch", "Cutoff", "Resonance", "Drive".
  static const char* const kModulationTargetNames[6];
  // Panning and pitch swing both ways around their centre.
  static bool IsBipolarModulationTarget(int target) { return target == kPanning || target == kPitch; }
  // How a modulation device's output combines with the result before it.
  enum class TModulationOperator : int32_t { kAdd = 0, kSubtract = 1, kMultiply = 2, kDivide = 3 };
  // "+", "-", "*", "/".
  static const char* const kModulationOperatorNames[4];

  // What plays when several keyzones hold a note.
  enum class TSampleKeyZoneOverlappingMode : int32_t { kPlayAll = 0, kCycle = 1, kRandom = 2 };
  // "Play All", "Cycle", "Random".
  static const char* const kSampleKeyZoneOverlappingModeNames[3];

  // When an instrument's triggered notes start: at once, or on the next
  // line, beat or bar.
  enum class TTransportQuantizationMode : int32_t { kNone = 0, kLine = 1, kBeat = 2, kBar = 3 };
  // "None", "Line", "Beat", "Bar".
  static const char* const kTransportQuantizationModeNames[4];

  // ---- macros
  // The kind of chain a macro mapping's target lies in.
  enum class TTargetChain : int32_t { kModulationSet = 0, kSampleDsp = 1 };
  // "ModulationSet", "SampleDSP".
  static const char* const kTargetChainNames[2];
};

using TObservableSampleNewNoteAction =
    TObservableNamedEnum<TInstrumentTypes::TSampleNewNoteAction, TInstrumentTypes::kSampleNewNoteActionNames>;
using TObservableSampleSplitNoteLayer =
    TObservableNamedEnum<TInstrumentTypes::TSampleSplitNoteLayer, TInstrumentTypes::kSampleSplitNoteLayerNames>;
using TObservablePhrasePlaybackMode =
    TObservableNamedEnum<TInstrumentTypes::TPhrasePlaybackMode, TInstrumentTypes::kPhrasePlaybackModeNames>;
using TObservablePhraseKeyTrackingMode =
    TObservableNamedEnum<TInstrumentTypes::TPhraseKeyTrackingMode,
                         TInstrumentTypes::kPhraseKeyTrackingModeNames>;
using TObservableMidiInstrumentType =
    TObservableNamedEnum<TInstrumentTypes::TMidiInstrumentType, TInstrumentTypes::kMidiInstrumentTypeNames>;

using TObservableTargetChain =
    TObservableNamedEnum<TInstrumentTypes::TTargetChain, TInstrumentTypes::kTargetChainNames>;

using TObservableModulationOperator =
    TObservableNamedEnum<TInstrumentTypes::TModulationOperator, TInstrumentTypes::kModulationOperatorNames>;
using TObservableSampleKeyZoneOverlappingMode =
    TObservableNamedEnum<TInstrumentTypes::TSampleKeyZoneOverlappingMode,
                         TInstrumentTypes::kSampleKeyZoneOverlappingModeNames>;
using TObservableLoopMode = TObservableNamedEnum<TAudioTypes::TLoopMode, TAudioTypes::kLoopModeNames>;
using TObservableSampleInterpolationMode =
    TObservableNamedEnum<TAudioTypes::TSampleInterpolationMode, TAudioTypes::kSampleInterpolationModeNames>;
using TObservableTransportQuantizationMode =
    TObservableNamedEnum<TInstrumentTypes::TTransportQuantizationMode,
                         TInstrumentTypes::kTransportQuantizationModeNames>;
using TObservableChannelMixMode =
    TObservableNamedEnum<TAudioTypes::TChannelMixMode, TAudioTypes::kChannelMixModeNames>;

}  // namespace velmora
