/*
 * Explicitly instantiates the smoothed-value and pan ramp templates for float, compiling all their
 * members.
 */
#include "dsp/library/Rampable.h"

namespace velmora {

template class TRampable<float>;
template class TPanRampableBase<TRampable<float>>;
template class TPanRampableBase<TLinearRampable<float>>;
template class TPanRampable<float>;
template class TLinearPanRampable<float>;

}  // namespace velmora
