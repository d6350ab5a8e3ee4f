/*
 * Backs the envelope tests with a listener and two text helpers. The listener counts content
 * changes between its construction and destruction; the fixture replaces an envelope's points
 * without an undo step and reads them back as comparable text.
 */
#include "model/devices/EnvelopeTestSupport.h"

#include <cstdio>

namespace velmora {

TEnvelopeEvents::TEnvelopeEvents(TEnvelope& envelope) : mEnvelope(envelope) {
  envelope.ContentChangedObservable().AddObserver(this, &TEnvelopeEvents::Heard);
}

TEnvelopeEvents::~TEnvelopeEvents() {
  mEnvelope.ContentChangedObservable().RemoveObserver(this, &TEnvelopeEvents::Heard);
}

void TEnvelopeEvents::Heard(TObservable* sender, TNotificationKind kind) {
  // A sender may report several kinds for one change; counting a single kind keeps mCount at one
  // per change.
  if (kind == kNotifyAfterChange) {
    ++mCount;
    mpLast = static_cast<TEnvelopeContentChangedObservable*>(sender)->Data();
  }
}

void EnvelopeTest::Given(int length, const std::vector<TEnvelopePoint>& points) {
  TSuspendUndoScope noUndo(&mDocument);
  mEnvelope.LengthObservable() = length;
  mEnvelope.DeleteAllPoints();
  TEnvelopePointList list;
  for (const TEnvelopePoint& point : points) {
    list.Append(point);
  }
  mEnvelope.AddPoints(list);
}

std::string PointsText(const TEnvelopePointList& points) {
  std::string text;
  for (const TEnvelopePoint& point : points) {
    // The longest entry fits: a blank, 11 characters of int, a colon and 13 of "%g".
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%d:%g", text.empty() ? "" : " ", point.mTime,
                  double(point.mValue));
    text += buffer;
  }
  return text;
}

std::string EnvelopeTest::Points() const {
  TEnvelopePointList points;
  mEnvelope.CopyPointsTo(points);
  return PointsText(points);
}

}  // namespace velmora
