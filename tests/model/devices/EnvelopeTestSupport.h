#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "document/undo/ActionRecord.h"
#include "document/undo/UndoChain.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/Envelope.h"
#include "model/devices/EnvelopeDocument.h"
#include "model/devices/EnvelopeSelection.h"

namespace velmora {

// Counts an envelope's content events in the GUI role and keeps the last
// snapshot.
class TEnvelopeEvents : public TGuiObject {
 public:
  explicit TEnvelopeEvents(TEnvelope& envelope);
  ~TEnvelopeEvents() override;

  void Heard(TObservable* sender, TNotificationKind kind);

  TEnvelope& mEnvelope;
  int mCount = 0;
  TPtr<TEnvelopeData> mpLast;
};

class EnvelopeTest : public ::testing::Test, protected VelmoraTest::TGestures {
 protected:
  TDocumentRoot& GestureDocument() override { return mDocument; }
  // Replaces the points (no step) and sets the length.
  void Given(int length, const std::vector<TEnvelopePoint>& points);
  // "time:value" of every point, blank-separated, values as "%g".
  std::string Points() const;

  TDeviceModelScope mModel;
  TEnvelopeDocument mDocument;
  TEnvelope& mEnvelope = *mDocument.mpEnvelope;
};

std::string PointsText(const TEnvelopePointList& points);

}  // namespace velmora
