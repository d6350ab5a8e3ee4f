#pragma once

namespace velmora {

// The instrument model's start hook, once per process before the first
// document loads: registers the node classes that documents re-create by
// class name (instruments in the song's list, samples, keyzones, slice
// markers), and plugs the instrument and phrase passes into the document
// upgrades.
void RegisterInstrumentModelClasses();

// Lists the modulation devices in the instance's device factory under
// "Modulation", so that modulation sets accept and create them. Before the
// instance makes its first modulation set.
void RegisterSampleModulationDeviceTypes();

}  // namespace velmora
