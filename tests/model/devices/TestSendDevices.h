/*
 * Defines two send devices for tests, whose constructors choose the parameters: the one with a
 * single output also gets a pan and smooth parameter changes, while the other repeats amount,
 * destination track and mute for each of its three outputs.
 */
#pragma once

#include "model/devices/MultiSendDevice.h"

namespace velmora {

// A send device of one output, and one of three.
class TTestSendDevice : public TMultiSendDevice {
 public:
  TTestSendDevice() : TMultiSendDevice(TString(u"TestSend"), 1) {
    AddSendAmountParameter(0);
    AddSendPanParameter(0);
    AddDestSendTrackParameter(0);
    AddMuteSourceParameter(0);
    RegisterSmoothParameterChanges();
    UpdateElementName();
  }
};

class TTestMultibandSendDevice : public TMultiSendDevice {
 public:
  TTestMultibandSendDevice() : TMultiSendDevice(TString(u"TestMultiband"), 3) {
    for (int i = 0; i < SendCount(); ++i) {
      AddSendAmountParameter(i);
      AddDestSendTrackParameter(i);
      AddMuteSourceParameter(i);
    }
    UpdateElementName();
  }
};

}  // namespace velmora
