#pragma once

namespace velmora {

// The instrument editor's start hook: the preferences, the shared
// render-to-instrument options, then the modulation device factory, the
// singletons made for the starting instance and registered for every later
// one. The end hook releases the calling instance's factory, the shared
// options, then its preferences; the creators stay registered.
void InstrumentEditorModuleInit();
void InstrumentEditorModuleExit();

}  // namespace velmora
