/*
 * Keeps the port-to-port wiring of a device chain as a list of connection nodes in the document.
 * Connect clears both ports before it appends, so a port sits in one connection at most.
 * DevicesChanged leads to Reconnect, which drops every connection on the chain's devices and wires
 * neighbours again, so manual wiring does not survive a change of the chain.
 */
#include "model/devices/FilterDeviceGraph.h"

namespace velmora {

TFilterDeviceGraphConnection::TFilterDeviceGraphConnection()
    : mpFrom(new TDocumentPtr<TFilterDevicePort>()), mpTo(new TDocumentPtr<TFilterDevicePort>()) {
  // Both ends are child nodes created once and kept; SetPorts only changes what they point to.
  AddChildNode(mpFrom.Get(), MemberElementName(u"mpFrom"), kMemberWritten);
  AddChildNode(mpTo.Get(), MemberElementName(u"mpTo"), kMemberWritten);
  UpdateElementName();
}

TFilterDeviceGraphConnection::~TFilterDeviceGraphConnection() = default;

void TFilterDeviceGraphConnection::SetPorts(TFilterDevicePort* from, TFilterDevicePort* to) {
  mpFrom->Set(from);
  mpTo->Set(to);
}

TFilterDeviceGraph::TFilterDeviceGraph()
    : mpConnections(new TDocumentList<TFilterDeviceGraphConnection>()) {
  AddChildNode(mpConnections.Get(), MemberElementName(u"mpConnections"),
               kMemberWritten | kMemberUndoable);
  UpdateElementName();
}

TFilterDeviceGraph::~TFilterDeviceGraph() {
  // The connections go before the chain's own members.
  RemoveChildNode(mpConnections.Get());
  mpConnections = nullptr;
}

bool TFilterDeviceGraph::IsConnected(const TFilterDevicePort* port) const {
  for (int i = 0; i < ConnectionCount(); ++i) {
    if (Connection(i)->Touches(port)) {
      return true;
    }
  }
  return false;
}

void TFilterDeviceGraph::Connect(TFilterDevicePort* from, TFilterDevicePort* to) {
  // Both ports are cleared before the new connection exists; doing it after the append would erase
  // the new one too.
  DisconnectPort(from);
  DisconnectPort(to);
  TPtr<TFilterDeviceGraphConnection> pConnection(new TFilterDeviceGraphConnection());
  pConnection->SetPorts(from, to);
  mpConnections->Append(pConnection.Get());
}

void TFilterDeviceGraph::Disconnect(const TFilterDevicePort* a, const TFilterDevicePort* b) {
  for (int i = 0; i < ConnectionCount(); ++i) {
    const TFilterDeviceGraphConnection* pConnection = Connection(i);
    if ((pConnection->From() == a && pConnection->To() == b) ||
        (pConnection->From() == b && pConnection->To() == a)) {
      mpConnections->Erase(i);
      return;
    }
  }
}

void TFilterDeviceGraph::DisconnectPort(const TFilterDevicePort* port) {
  for (int i = 0; i < ConnectionCount();) {
    if (Connection(i)->Touches(port)) {
      // The index stays put after an erase, because the next connection has moved into this place.
      mpConnections->Erase(i);
    } else {
      ++i;
    }
  }
}

void TFilterDeviceGraph::DisconnectDevice(const TFilterDevice* device) {
  for (TFilterDevicePort* pPort : device->InputPorts()) {
    DisconnectPort(pPort);
  }
  for (TFilterDevicePort* pPort : device->OutputPorts()) {
    DisconnectPort(pPort);
  }
}

void TFilterDeviceGraph::Reconnect() {
  for (int i = 0; i < DeviceCount(); ++i) {
    // All old wiring goes first, so ports left over below end up free. With two outputs feeding
    // one input, only output 0 is connected.
    DisconnectDevice(Device(i));
  }
  for (int i = 0; i + 1 < DeviceCount(); ++i) {
    const TList<TFilterDevicePort*> outputs = Device(i)->OutputPorts();
    const TList<TFilterDevicePort*> inputs = Device(i + 1)->InputPorts();
    for (int k = 0; k < outputs.Count() && k < inputs.Count(); ++k) {
      Connect(outputs[k], inputs[k]);
    }
  }
}

void TFilterDeviceGraph::BeforeRemoveDevice(TFilterDevice* device, int /*index*/) {
  // The device's ports are still reachable here, and its connections must not outlive it in the
  // list.
  DisconnectDevice(device);
}

}  // namespace velmora
