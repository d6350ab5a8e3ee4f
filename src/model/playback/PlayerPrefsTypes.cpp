/*
 * Defines the texts of the preference enumerations, each placed at the numeric value of its
 * constant, so tables and enumerations must change together.
 */
#include "model/playback/PlayerPrefsTypes.h"

namespace velmora {

// kOff is 1 and kMute is 2, hence this order. The texts serve to store values by name, so they are
// more than labels.
const char* const TSequencerTrackTypes::kTrackStateNames[kNumTrackStates] = {"Active", "Off",
                                                                             "Mute"};

const char* const TRecordManagerTypes::kQuantizationModeNames[kNumQuantizationModes] = {"None",
                                                                                        "Pattern"};

const char* const TRenderToDiskOptions::kRenderPriorityNames[kNumRenderPriorities] = {
    "Low (render in background)", "High (as fast as possible)"};
const char* const TRenderToDiskOptions::kFormatNames[kNumFormats] = {"16 Bit", "24 Bit", "32 Bit"};
const char* const TRenderToDiskOptions::kQualityModeNames[kNumQualityModes] = {
    "Default (as played)", "Precise (HQ, but slow)"};

const char* const kSocketProtocolNames[2] = {"Udp", "Tcp"};

}  // namespace velmora
