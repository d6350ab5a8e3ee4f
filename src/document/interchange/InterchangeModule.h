#pragma once

namespace velmora {

// Start-up hook of the module of sockets and interchange classes, run once
// per process after the document core's: starts the socket layer, then
// makes the creatable interchange classes known by name.
void RegisterFinalCutXmlClasses();
// Its shut-down hook, run in reverse order: stops the socket servers still
// running and ends the socket layer.
void UnregisterFinalCutXmlClassesAndSockets();

}  // namespace velmora
