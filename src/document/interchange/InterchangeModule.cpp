#include "document/interchange/InterchangeModule.h"

#include "document/interchange/FinalCutComponents.h"
#include "foundation/net/Socket.h"

namespace velmora {

void SocketsAndFinalCutModuleInit() {
  WinsockStartup();
  RegisterFinalCutClasses();
}

void SocketsAndFinalCutModuleExit() { WinsockCleanup(); }

}  // namespace velmora
