#pragma once

#include <cstdint>

#include "gui/platform/surface/Geometry.h"
#include "gui/widgets/PointerWarp.h"

namespace velmora {

class TFilterDeviceParameter;
class TSurface;
class TView;

// The frequency axis of the band graphs: logarithmic from 10 to 22040 Hz,
// with crossover values (0 .. 1 on the exponential curve) placed on it.
// Columns are pixels from the axis' left end, halves rounded away from 0.
int32_t FrequencyAxisColumn(double frequency, int32_t width);
int32_t CrossoverAxisColumn(float value, int32_t width);

// Grid lines from 30 Hz to 10 kHz over the whole height.
void DrawFrequencyAxisGrid(TSurface& surface, int32_t width, int32_t height);
// "100", "1K" and "10K" centred on their lines at the top.
void DrawFrequencyAxisLabels(TSurface& surface, int32_t width);

// A crossover dragged `dx` pixels over a view `viewWidth` wide: the width
// moves it half its range, a sixteenth when fine; crossover 0 stays at or
// below `other`, crossover 1 at or above it.
float DraggedCrossoverValue(float value, float other, int32_t index, int32_t dx, int32_t viewWidth,
                            bool fine);
// One drag step of crossover `index`: DraggedCrossoverValue set on `line`,
// fine while the mouse flags hold Shift.
void DragCrossoverLine(TFilterDeviceParameter& line, const TFilterDeviceParameter& other,
                       int32_t index, int32_t dx, int32_t viewWidth, int32_t flags);

// What a press at column `x` of a band graph grabs, all columns from the
// graph's left: a crossover line within 3 pixels on either side (the low
// line's grip cut at the high line), else the band there.
enum TBandGraphPart : int32_t { kBandGraphNothing = 0, kBandGraphBand = 1, kBandGraphLine = 2 };
struct TBandGraphHit {
  TBandGraphPart mKind = kBandGraphNothing;
  int32_t mIndex = -1;
};
// Crossed lines (the high one left of the low one): either only where
// the lines come within a grip of each other, or on the outer side of each,
// the low line's band left of the high line and the high line's band right
// of the low one.
enum class TCrossedLineGrips : int32_t { kWhereTheyMeet, kOuterSides };
TBandGraphHit BandGraphHitTest(int32_t x, int32_t low, int32_t high, TCrossedLineGrips crossed);

// The pointer of a handle drag on a band graph: hidden while the handle
// follows its screen moves, put back onto the handle when the event lies
// more than 10 pixels off it and on release. Each put-back reads the
// pointer back, as a display may refuse the move: the next step then
// counts from where the pointer really is. Points are window coordinates.
// GUI role.
class TBandGraphPointer {
 public:
  TBandGraphPointer() = default;
  TBandGraphPointer(const TBandGraphPointer&) = delete;
  TBandGraphPointer& operator=(const TBandGraphPointer&) = delete;
  // Dying in a drag ends no capture: the pointer would stay hidden.
  ~TBandGraphPointer() { ShowPointerAfterDrag(mSavedCursor); }

  // A press: the pointer's place, hidden when a handle is grabbed.
  void Press(bool grabbed);
  // The pointer's move since the last step; false when it stayed.
  bool Moved(TPoint& delta);
  void KeepNear(const TView& view, const TPoint& handle, const TPoint& event);
  // The release: the pointer shows again on the handle.
  void Release(const TView& view, const TPoint& handle);

 private:
  void PutOn(const TView& view, const TPoint& handle);

  TPoint mLast;
  int32_t mSavedCursor = kNoSavedCursor;
};

}  // namespace velmora
