/*
 * Explicitly instantiates the float ramp and pan templates, so their members are emitted here.
 */
#include "player/instrument/Rampable.h"

template class TRampable<float>;
template class TPanRampableBase<TRampable<float>>;
template class TPanRampableBase<TLinearRampable<float>>;
template class TPanRampable<float>;
template class TLinearPanRampable<float>;
