/*
 * Starts Winsock, then registers the Final Cut classes; the exit function calls only the Winsock
 * cleanup.
 */
#include "foundation/formats/interchange/InterchangeModule.h"

#include "foundation/formats/interchange/FinalCutComponents.h"
#include "foundation/net/Socket.h"

void SocketsAndFinalCutModuleInit() {
  WinsockStartup();
  RegisterFinalCutClasses();
}

void SocketsAndFinalCutModuleExit() { WinsockCleanup(); }
