#pragma once

#include <cstdint>
#include <vector>

#include "foundation/system/Colour.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/View.h"

namespace velmora {

class TObservable;
class TPatternLine;
class TPatternLineContainer;

// A small picture that identifies something at a glance, drawn over the
// whole view. Vertical ones run their time axis downward with the columns
// side by side, horizontal ones to the right with the columns stacked. The
// picture is computed again on every resize.
class TIdenticonView : public TView {
 public:
  enum TOrientation : int32_t { kHorizontal = 0, kVertical = 1 };

  explicit TIdenticonView(TOrientation orientation) : mOrientation(orientation) {}

  TOrientation Orientation() const { return mOrientation; }
  // Pixels along the time axis, and across it.
  int32_t TimeExtent() const { return mOrientation == kVertical ? Height() : Width(); }
  int32_t CrossExtent() const { return mOrientation == kVertical ? Width() : Height(); }

  void OnResized() override { Recompute(); }
  virtual void Recompute() {}

 private:
  TOrientation mOrientation;
};

// The identicon of a phrase or pattern track: one strip per shown note
// column, each pixel brighter the more notes start in the lines that fall
// on it, with thin lines where the owner says it plays. The density map is
// computed when the lines, their count, the shown columns or the size
// change; drawing only reads it. GUI role.
class TTrackIdenticonView : public TIdenticonView {
 public:
  // `container` may be null.
  explicit TTrackIdenticonView(TPatternLineContainer* container);
  ~TTrackIdenticonView() override;

  TPatternLineContainer* Container() const { return mpContainer.Get(); }
  void SetContainer(TPatternLineContainer* container);
  // Each redraws only on a change; marker positions are fractions 0..1 of
  // the lines.
  void SetColor(const TColor& color);
  void SetMarkerPositions(const std::vector<float>& positions);
  TColor Color() const { return mBaseColor; }
  const std::vector<float>& MarkerPositions() const { return mMarkers; }

  bool HasContent() const { return mHasContent; }
  float LinesPerPixel() const { return mLinesPerPixel; }
  // One list per shown note column, one count per pixel along the time axis.
  const std::vector<std::vector<int32_t>>& DensityMap() const { return mDensity; }
  // The colour of a pixel with `count` notes; only counts above 0 draw.
  TColor PixelColor(int32_t count) const;

  void Recompute() override;
  void Draw(TSurface& surface) override;

 private:
  static void LinesChanged(void* context, TPatternLineContainer* container, int index,
                           const TPatternLine& oldLine, const TPatternLine& newLine);
  void OnContainerValueChanged(TObservable* sender, TNotificationKind kind);
  void AttachContainer();
  void DetachContainer();
  // Subscribes to what the colour depends on now (the deciding pattern
  // track's colour and switch, its song track's colour, and what moves
  // them) and drops what it no longer does.
  void FollowColorSources();
  void OnColorSourceChanged(TObservable* sender, TNotificationKind kind);
  // The container's own colour where it has one, else the one set.
  TColor BaseColor() const;
  // A line across the strip at pixel `at` along the time axis.
  void DrawStripLine(TSurface& surface, int32_t strip, int32_t thickness, int32_t at,
                     const TColor& color) const;
  void DrawMarker(TSurface& surface, float position) const;

  TPtr<TPatternLineContainer> mpContainer;
  TColor mBaseColor{0, 0, 0};
  bool mShowBackground = true;
  bool mHasContent = false;
  float mLinesPerPixel = 1.0f;
  std::vector<std::vector<int32_t>> mDensity;
  std::vector<float> mMarkers;
  // Weak: a song or track may go before the view.
  std::vector<TWeakPtr<TObservable>> mColorSources;
};

}  // namespace velmora
