#pragma once

#include "player/instrument/PlayerSampleModulationProcessor.h"

namespace velmora {

// What the stage asks of the processor kinds, which live in one source.

// A fresh processor of the kind, constructed in the slot; null for none.
TPlayerSampleModulationProcessor::TProcessor* NewModulationProcessor(TModulationProcessorKind kind,
                                                                     void* slot);
// Of an AHDSR processor.
bool AhdsrIsFinished(const TPlayerSampleModulationProcessor::TProcessor& processor);

// Of an envelope or compatibility processor (all false for other kinds).
struct TEnvelopeState {
  bool mHasPoints = false;
  bool mFadeComplete = false;
  bool mRunning = false;
};
TEnvelopeState EnvelopeStateOf(const TPlayerSampleModulationProcessor::TProcessor& processor);

// The follower level of a compatibility processor; null for other kinds.
float* FollowerLevelOf(TPlayerSampleModulationProcessor::TProcessor& processor);

}  // namespace velmora
