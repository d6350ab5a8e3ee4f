/*
 * Defines the name tables of the instrument enumerations. A value's number is its index in its
 * table, so the entries must keep the order of the enumerators in the header. The header binds
 * most of these tables to TObservableNamedEnum types, and documents store the names, so a changed
 * spelling no longer matches what saved documents hold.
 */
#include "model/instrument/InstrumentTypes.h"

namespace velmora {

const char* const TInstrumentTypes::kSampleNewNoteActionNames[3] = {"Cut", "NoteOff", "None"};
const char* const TInstrumentTypes::kSampleSplitNoteLayerNames[3] = {"Note-On Layer", "Note-Off Layer",
                                                                     "Disabled Layer"};
const char* const TInstrumentTypes::kPhrasePlaybackModeNames[3] = {"Off", "Selective", "Keymap"};
const char* const TInstrumentTypes::kPhraseKeyTrackingModeNames[3] = {"None", "Transpose",
                                                                      "Offset"};
const char* const TInstrumentTypes::kMidiInstrumentTypeNames[3] = {"ext. MIDI", "LineIn Ret", "int. MIDI"};
const char* const TInstrumentTypes::kTransportQuantizationModeNames[4] = {"None", "Line", "Beat",
                                                                          "Bar"};
// Indexed by targets 0 to 5 only; kNoTarget is -1 and has no entry, so check for it before a
// lookup.
const char* const TInstrumentTypes::kModulationTargetNames[6] = {"Volume", "Panning",   "Pitch",
                                                                 "Cutoff", "Resonance", "Drive"};
const char* const TInstrumentTypes::kModulationOperatorNames[4] = {"+", "-", "*", "/"};
const char* const TInstrumentTypes::kSampleKeyZoneOverlappingModeNames[3] = {"Play All", "Cycle", "Random"};
const char* const TInstrumentTypes::kTargetChainNames[2] = {"ModulationSet", "SampleDSP"};

}  // namespace velmora
