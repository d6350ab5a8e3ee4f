#pragma once

namespace velmora {

// The instrument model's start hook, once per process before the first
// document loads: registers the node classes that documents re-create by
// class name (instruments in the song's list, samples, keyzones, slice
// markers), and plugs the instrument and phrase passes into the document
// upgrades.
void RegisterInstrumentModelClasses();

// Lists the modulation devices in the instance's device factory under
// "Modulation", so that modulation sets accept and create them, and their
// editor views by view class in its view factory. Once per instance, before
// it makes its first modulation set; a failure hands neither factory
// anything.
void RegisterSampleModulationDeviceTypes();

}  // namespace velmora
