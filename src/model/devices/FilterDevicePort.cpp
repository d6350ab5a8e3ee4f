/*
 * Builds ports; each constructor calls UpdateElementName itself, since during the base constructor
 * the object's dynamic type is still TFilterDevicePort.
 */
#include "model/devices/FilterDevicePort.h"

namespace velmora {

TFilterDevicePort::TFilterDevicePort(int direction) : mDirection(direction) { UpdateElementName(); }

TFilterDevicePort::~TFilterDevicePort() = default;

TFilterDeviceInputPort::TFilterDeviceInputPort() : TFilterDevicePort(kInput) { UpdateElementName(); }

TFilterDeviceOutputPort::TFilterDeviceOutputPort() : TFilterDevicePort(kOutput) {
  UpdateElementName();
}

}  // namespace velmora
