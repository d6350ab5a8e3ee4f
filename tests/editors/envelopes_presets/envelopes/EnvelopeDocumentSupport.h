#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/nodes/DocumentRoot.h"
#include "editors/envelopes_presets/envelopes/EnvelopeGraphView.h"
#include "gui/widgets/PixelTimeConverter.h"
#include "foundation/system/Colour.h"
#include "model/devices/EnvelopeSelection.h"

namespace velmora {

namespace EnvelopeViewTest {

// A document holding envelopes, so that their edits record undo steps.
class TEnvelopesDocument : public TDocumentRoot {
 public:
  explicit TEnvelopesDocument(int count = 1) {
    for (int i = 0; i < count; ++i) {
      mEnvelopes.push_back(TPtr<TEnvelope>(new TEnvelope()));
      static const char16_t* const kNames[] = {u"EnvelopeA", u"EnvelopeB", u"EnvelopeC"};
      AddChildNode(mEnvelopes.back().Get(), TString(kNames[i % 3]), kMemberWritten | kMemberUndoable);
    }
    UpdateElementName();
    for (const TPtr<TEnvelope>& envelope : mEnvelopes) {
      envelope->PlayModeObservable().SetEnumValue(TEnvelope::kPoints);
    }
  }
  std::vector<TPtr<TEnvelope>> mEnvelopes;
};

// The envelope's points as "time:value" pairs.
// Each component within the tolerance: for anti-aliased or blended pixels.
inline bool Near(const TColor& a, const TColor& b, int tolerance) {
  return std::abs(a.mRed - b.mRed) <= tolerance && std::abs(a.mGreen - b.mGreen) <= tolerance &&
         std::abs(a.mBlue - b.mBlue) <= tolerance;
}

inline std::string PointsOf(const TEnvelope& envelope) {
  std::string text;
  for (int i = 0; i < envelope.PointCount(); ++i) {
    const TEnvelopePoint point = envelope.Point(i);
    char item[48];
    std::snprintf(item, sizeof item, "%s%d:%g", text.empty() ? "" : " ", point.mTime,
                  double(point.mValue) + 0.0);  // no "-0"
    text += item;
  }
  return text;
}

// The times of the points.
inline std::string TimesOf(const TEnvelope& envelope) {
  std::string text;
  for (int i = 0; i < envelope.PointCount(); ++i) {
    text += (text.empty() ? "" : " ") + std::to_string(envelope.Point(i).mTime);
  }
  return text;
}

// The pixel of the first minor (not major) time line at or after the time.
inline int32_t MinorGridLineAfter(const TEnvelopeGraphView& graph, double time) {
  double major = 0.0;
  double minor = 0.0;
  graph.TimeConverter()->GridSteps(major, minor);
  if (minor <= 0.0) return -1;
  const int64_t every = major > 0.0 ? std::llround(major / minor) : 1;
  int64_t index = int64_t(std::ceil(time / minor));
  while (major > 0.0 && index % every == 0) ++index;
  return graph.PixelAtTime(double(index) * minor);
}

// Without interpolation unless the test sets a play mode: copies then
// carry exactly the points.
inline void Given(TEnvelope& envelope, int length, const std::vector<TEnvelopePoint>& points) {
  envelope.LengthObservable() = length;
  envelope.DeleteAllPoints();
  for (const TEnvelopePoint& point : points) envelope.AddPoint(point.mTime, point.mValue);
  envelope.Selection().Clear();
}

}  // namespace EnvelopeViewTest

}  // namespace velmora
