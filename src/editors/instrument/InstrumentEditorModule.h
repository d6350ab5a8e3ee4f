#pragma once

namespace velmora {

// The instrument editor's start hook: the preferences, then the modulation
// device factory, each made for the starting instance and registered for
// every later one. The end hook releases the calling instance's factory,
// then its preferences; the creators stay registered.
void InstrumentEditorModuleInit();
void InstrumentEditorModuleExit();

}  // namespace velmora
