/*
 * Pairs start-up with shut-down of sockets and interchange classes; servers stop first because
 * they still need the socket layer.
 */
#include "document/interchange/InterchangeModule.h"

#include "document/interchange/FinalCutComponents.h"
#include "foundation/net/Socket.h"
#include "foundation/net/SocketServer.h"

namespace velmora {

void RegisterFinalCutXmlClasses() {
  WinsockStartup();
  RegisterFinalCutClasses();
}

void UnregisterFinalCutXmlClassesAndSockets() {
  TSocketServer::StopRunningServers();
  WinsockCleanup();
}

}  // namespace velmora
