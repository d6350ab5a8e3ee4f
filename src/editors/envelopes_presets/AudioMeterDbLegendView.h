#pragma once

#include <cstdint>

#include "dsp/library/MeterLevels.h"
#include "foundation/memory/List.h"
#include "gui/views/View.h"

namespace velmora {

// The dB scale beside level meters: ticks and labels placed by the meters'
// own level-to-position mapping, spaced so that labels never crowd. GUI
// role.
class TAudioMeterDbLegendView : public TView {
 public:
  struct TDbMarker {
    float mDb = 0.0f;
    int32_t mY = 0;  // in view coordinates
    bool operator==(const TDbMarker& other) const = default;
  };

  TAudioMeterDbLegendView();
  ~TAudioMeterDbLegendView() override;

  void SetScale(const TMeterScale& scale);
  const TMeterScale& Scale() const { return mScale; }
  // The height of the meters beside it; -1 takes the view's own.
  void SetMeterHeight(int32_t height);
  int32_t MeterHeight() const { return mMeterHeight < 0 ? Height() : mMeterHeight; }
  // The labelled levels, top down. Levels below the scale's minimum are
  // never labelled; 0 dB always is.
  void Markers(TList<TDbMarker>& markers) const;

  void Draw(TSurface& surface) override;

 private:
  TMeterScale mScale;
  int32_t mMeterHeight = -1;
  TList<TDbMarker> mMarkers;
};

}  // namespace velmora
