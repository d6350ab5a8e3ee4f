#pragma once

#include "document/nodes/DocumentNode.h"

namespace velmora {

// One audio port of a device, which device graphs connect. A port belongs
// to one device; its direction is fixed and not saved.
class TFilterDevicePort : public TDocumentNode {
 public:
  enum TDirection : int { kInput = 0, kOutput = 1 };

  explicit TFilterDevicePort(int direction);
  ~TFilterDevicePort() override;

  int Direction() const { return mDirection; }

 private:
  const int mDirection;
};

class TFilterDeviceInputPort : public TFilterDevicePort {
 public:
  TFilterDeviceInputPort();
};

class TFilterDeviceOutputPort : public TFilterDevicePort {
 public:
  TFilterDeviceOutputPort();
};

}  // namespace velmora
