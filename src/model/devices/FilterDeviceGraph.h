#pragma once

#include "model/devices/DocumentPtr.h"
#include "model/devices/FilterDeviceContainer.h"

namespace velmora {

// A connection of a device graph from an output port to an input port.
class TFilterDeviceGraphConnection : public TDocumentNode {
 public:
  TFilterDeviceGraphConnection();
  ~TFilterDeviceGraphConnection() override;

  void SetPorts(TFilterDevicePort* from, TFilterDevicePort* to);
  TFilterDevicePort* From() const { return mpFrom->Get(); }
  TFilterDevicePort* To() const { return mpTo->Get(); }
  bool Touches(const TFilterDevicePort* port) const { return From() == port || To() == port; }

 private:
  TPtr<TDocumentPtr<TFilterDevicePort>> mpFrom;
  TPtr<TDocumentPtr<TFilterDevicePort>> mpTo;
};

// A device chain that also records connections between its devices'
// ports and keeps them wired in chain order: after every insertion,
// removal or swap, output k of each device feeds input k of the next.
// Connections made by hand last until the next reordering. Every
// connection made or removed is an undoable change.
class TFilterDeviceGraph : public TFilterDeviceContainer {
 public:
  TFilterDeviceGraph();
  ~TFilterDeviceGraph() override;

  int ConnectionCount() const { return mpConnections->NodeCount(); }
  TFilterDeviceGraphConnection* Connection(int index) const { return mpConnections->At(index); }
  bool IsConnected(const TFilterDevicePort* port) const;
  // A port is part of at most one connection: the old ones of both go.
  void Connect(TFilterDevicePort* from, TFilterDevicePort* to);
  // The first connection of the two, in either direction.
  void Disconnect(const TFilterDevicePort* a, const TFilterDevicePort* b);
  void DisconnectPort(const TFilterDevicePort* port);
  void DisconnectDevice(const TFilterDevice* device);
  // Serial wiring in chain order, port by port.
  void Reconnect();

  void BeforeRemoveDevice(TFilterDevice* device, int index) override;
  void DevicesChanged() override { Reconnect(); }

 private:
  TPtr<TDocumentList<TFilterDeviceGraphConnection>> mpConnections;
};

}  // namespace velmora
