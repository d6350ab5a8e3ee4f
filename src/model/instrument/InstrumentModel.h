#pragma once

namespace velmora {

// The instrument model's start hook, once per process before the first
// document loads: registers the node classes that documents re-create by
// class name (instruments in the song's list, samples, keyzones, slice
// markers).
void RegisterInstrumentModelClasses();

}  // namespace velmora
