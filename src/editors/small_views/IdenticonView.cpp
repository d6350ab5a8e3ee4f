/*
 * Condenses the lines of a phrase or pattern track into a map of note counts, one strip per
 * visible note column and one bucket per pixel along the time axis, and paints it. Changes of
 * lines, phrase values or size lead to Recompute, which rebuilds the map; colour changes only
 * refresh the subscriptions and ask for a redraw. Draw reads the finished map and looks up the
 * colour afresh. SetContainer must detach before it replaces the container, since detaching works
 * through the stored pointer.
 */
#include "editors/small_views/IdenticonView.h"

#include <algorithm>
#include <cmath>

#include "gui/platform/surface/Surface.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/song/Pattern.h"
#include "model/song/PatternLine.h"
#include "model/song/PatternLineContainer.h"
#include "model/song/PatternPool.h"
#include "model/song/SongAccess.h"

namespace velmora {

namespace {

// How many lines a pixel of `extent` takes: a coarse step where it leaves
// at most two lines over, else the plain ratio; never 0.
float IdenticonLinesPerPixel(int32_t lines, int32_t extent) {
  // Needs an extent above 0, which Recompute checks first. For 64 lines on 48 pixels the ratio is
  // 1.333: steps 1 and 0.5 give 1 and leave 16 lines over, 0.25 and 0.125 give 1.25 and leave 4,
  // and 0.0625 gives 1.3125, which leaves 1 and is taken.
  const float ratio = float(lines) / float(extent);
  double chosen = ratio;
  for (const double step : {1.0, 0.5, 0.25, 0.125, 0.0625, 0.0}) {
    const double m = step == 0.0 ? double(ratio) : std::trunc(double(ratio) / step) * step;
    if (double(lines) - double(extent) * m <= 2.0) {
      chosen = m;
      break;
    }
  }
  return float(std::max(chosen, 0.0001));
}

// A line may have fewer note columns than the container shows; the missing ones count as empty.
// Note-offs are left out too, so only the start of a note adds to the density.
bool CountsAsNote(const TPatternLine& line, int32_t column) {
  if (column >= line.NoteColumnCount()) return false;
  const uint8_t note = line.NoteColumn(column).mNote.mValue;
  return note != kPatternLineNoteEmpty && note != kPatternLineNoteOff;
}

}  // namespace

TTrackIdenticonView::TTrackIdenticonView(TPatternLineContainer* container)
    : TIdenticonView(kVertical) {
  SetContainer(container);
}

// The container and the colour sources may live on after the view, so they must drop its address
// here.
TTrackIdenticonView::~TTrackIdenticonView() { DetachContainer(); }

void TTrackIdenticonView::SetContainer(TPatternLineContainer* container) {
  if (container == mpContainer.Get()) return;
  DetachContainer();
  mpContainer = container;
  AttachContainer();
  Recompute();
}

void TTrackIdenticonView::AttachContainer() {
  TPatternLineContainer* container = mpContainer.Get();
  if (!container) return;
  container->AddLineListener(this, &TTrackIdenticonView::LinesChanged);
  // These two values set the size of the map, so for a phrase they are watched beside the lines
  // themselves.
  if (auto* phrase = dynamic_cast<TInstrumentPhrase*>(container)) {
    phrase->VisibleNoteColumns().AddObserver(this, &TTrackIdenticonView::OnContainerValueChanged);
    phrase->NumberOfLinesObservable().AddObserver(this,
                                                  &TTrackIdenticonView::OnContainerValueChanged);
  }
  FollowColorSources();
}

// Undoes AttachContainer. The colour sources come before the null check on the container, so they
// are released even when no container is left, and a source that has died is simply passed over.
void TTrackIdenticonView::DetachContainer() {
  for (const TWeakPtr<TObservable>& source : mColorSources) {
    if (TObservable* observed = source.Get())
      observed->RemoveObserver(this, &TTrackIdenticonView::OnColorSourceChanged);
  }
  mColorSources.clear();
  TPatternLineContainer* container = mpContainer.Get();
  if (!container) return;
  container->RemoveLineListener(this, &TTrackIdenticonView::LinesChanged);
  if (auto* phrase = dynamic_cast<TInstrumentPhrase*>(container)) {
    phrase->VisibleNoteColumns().RemoveObserver(this,
                                                &TTrackIdenticonView::OnContainerValueChanged);
    phrase->NumberOfLinesObservable().RemoveObserver(this,
                                                     &TTrackIdenticonView::OnContainerValueChanged);
  }
}

// The listener is a static function, so the view arrives as the context given to AddLineListener.
// A change to one line rebuilds the whole map instead of adjusting single buckets.
void TTrackIdenticonView::LinesChanged(void* context, TPatternLineContainer* /*container*/,
                                       int /*index*/, const TPatternLine& /*oldLine*/,
                                       const TPatternLine& /*newLine*/) {
  static_cast<TTrackIdenticonView*>(context)->Recompute();
}

// Waits until after the change, because Recompute reads the new line count and columns from the
// container.
void TTrackIdenticonView::OnContainerValueChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Recompute();
}

void TTrackIdenticonView::FollowColorSources() {
  std::vector<TObservable*> wanted;
  if (auto* track = dynamic_cast<TPatternTrack*>(mpContainer.Get())) {
    // The track's own alias observable is wanted even while the target decides the colour, since a
    // change of alias selects another deciding track. For a container that is no pattern track
    // nothing is wanted, and all earlier subscriptions end below.
    wanted.push_back(&track->AliasChangedObservable());
    TPatternTrack* deciding = track->IsAlias() ? track->AliasTarget() : track;
    if (deciding) {
      wanted.push_back(&deciding->ColorEnabledObservable());
      wanted.push_back(&deciding->ColorObservable());
    }
    // Moving tracks changes which song track the index names. The song
    // tells before the patterns have moved their tracks, the pool after.
    if (TSongAccess* song = TSongAccess::Of(deciding)) {
      wanted.push_back(&song->TracksChangedObservable());
      const int index = deciding->TrackIndex();
      // An index outside the song's tracks adds no source. The track and pool observables lead
      // back here when tracks move, and the song track is then looked up again.
      if (index >= 0 && index < song->TrackCount())
        wanted.push_back(&song->Track(index)->ColorObservable());
    }
    if (TPatternPool* pool = track->Pool()) {
      wanted.push_back(&pool->PatternTrackWasAddedObservable());
      wanted.push_back(&pool->PatternTrackWasRemovedObservable());
      wanted.push_back(&pool->PatternTracksSwappedObservable());
    }
  }
  // Only the difference is touched: the observable notifying now must not
  // get a new entry, or its loop would reach it again.
  std::vector<TWeakPtr<TObservable>> kept;
  for (const TWeakPtr<TObservable>& source : mColorSources) {
    TObservable* observed = source.Get();
    // A source that has died leaves the list here, as it is not carried over into kept.
    if (!observed) continue;
    if (std::find(wanted.begin(), wanted.end(), observed) == wanted.end()) {
      observed->RemoveObserver(this, &TTrackIdenticonView::OnColorSourceChanged);
    } else {
      kept.emplace_back(observed);
    }
  }
  for (TObservable* observed : wanted) {
    // The list kept grows during this loop, so an observable that is wanted twice is still
    // subscribed once, which matches the single removal later.
    const bool known = std::any_of(kept.begin(), kept.end(), [observed](const auto& source) {
      return source.Get() == observed;
    });
    if (known) continue;
    kept.emplace_back(observed);
    observed->AddObserver(this, &TTrackIdenticonView::OnColorSourceChanged);
  }
  mColorSources = std::move(kept);
}

// The change may have handed the decision to another track, so the subscriptions are renewed
// before the redraw. The map does not depend on colour and stays as it is.
void TTrackIdenticonView::OnColorSourceChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  FollowColorSources();
  Invalidate();
}

// This colour shows only while the container supplies none of its own, see BaseColor.
void TTrackIdenticonView::SetColor(const TColor& color) {
  if (color == mBaseColor) return;
  mBaseColor = color;
  Invalidate();
}

void TTrackIdenticonView::SetMarkerPositions(const std::vector<float>& positions) {
  if (positions == mMarkers) return;
  mMarkers = positions;
  Invalidate();
}

// Each path through here ends in Invalidate, so callers need not ask for a redraw themselves.
void TTrackIdenticonView::Recompute() {
  const TPatternLineContainer* container = mpContainer.Get();
  const bool has = container && container->HasNonEmptyLines();
  // There was nothing to show before and there is nothing now; the map is already empty and needs
  // no work.
  if (!has && !mHasContent) {
    Invalidate();
    return;
  }
  mHasContent = has;
  const int32_t extent = TimeExtent();
  if (has && extent > 0) {
    const int32_t lines = container->NumberOfLines();
    const int32_t columns = std::max(container->NumberOfVisibleNoteColumns(), 0);
    mLinesPerPixel = IdenticonLinesPerPixel(lines, extent);
    mDensity.resize(size_t(columns));
    // Strips that survive the resize still hold their old counts and must be zeroed.
    for (std::vector<int32_t>& strip : mDensity) strip.assign(size_t(extent), 0);
    bool seen = false;
    for (int32_t i = 0; i < lines; ++i) {
      const TPatternLine& line = container->Line(i);
      if (line.IsEmpty()) continue;
      // A line without a note start, such as one with only a note-off, counts as content too, so
      // mHasContent can be true over a map of zeros.
      seen = true;
      const auto pixel = int32_t(float(i) / mLinesPerPixel);
      if (pixel >= extent) continue;
      for (int32_t column = 0; column < columns; ++column) {
        if (CountsAsNote(line, column)) ++mDensity[size_t(column)][size_t(pixel)];
      }
    }
    if (seen) {
      Invalidate();
      return;
    }
  }
  // Content without any extent ends here as well, and the next resize tries again. Clearing the
  // map together with the flag keeps the rule that the early return relies on: no content means an
  // empty map.
  mHasContent = false;
  mDensity.clear();
  mLinesPerPixel = 1.0f;
  Invalidate();
}

// The deciding pattern track's enabled colour wins, then the colour of its song track, then the
// one from SetColor. Whatever is read here must also be subscribed to in FollowColorSources, or
// its changes would not be redrawn.
TColor TTrackIdenticonView::BaseColor() const {
  if (const auto* track = dynamic_cast<const TPatternTrack*>(mpContainer.Get())) {
    const TPatternTrack* deciding = track->IsAlias() ? track->AliasTarget() : track;
    if (deciding && deciding->ColorEnabled()) return deciding->Color();
    // Without a colour of its own a pattern track shows its song track's.
    const TSongAccess* song = TSongAccess::Of(deciding);
    const int index = deciding ? deciding->TrackIndex() : -1;
    if (song && index >= 0 && index < song->TrackCount()) return song->Track(index)->Color();
  }
  return mBaseColor;
}

TColor TTrackIdenticonView::PixelColor(int32_t count) const {
  const TColor base = BaseColor();
  const TColor bright = ScaleColor(base, 1.35f);
  const TColor dark = DivideColor(base, 1.75f);
  // One note in a bucket of several lines shows halfway, two or more full.
  const float share =
      std::max(std::min(2.0f * float(count), mLinesPerPixel) / mLinesPerPixel, 0.5f);
  // The weight is the dark part out of 256 and, as share is at least 0.5, does not pass 128. With
  // 8 lines per pixel, 2 notes give share 0.5 and weight 128, 3 give 0.75 and 64, and 4 or more
  // give the bright colour alone. At 2 lines per pixel or fewer a single note is already fully
  // bright.
  const int32_t weight = std::clamp(int32_t((1.0f - share) * 256.0f), 0, 255);
  const auto mix = [weight](int darkPart, int brightPart) {
    return (darkPart * weight + brightPart * (256 - weight)) / 256;
  };
  return TColor(mix(dark.mRed, bright.mRed), mix(dark.mGreen, bright.mGreen),
                mix(dark.mBlue, bright.mBlue));
}

void TTrackIdenticonView::DrawStripLine(TSurface& surface, int32_t strip, int32_t thickness,
                                        int32_t at, const TColor& color) const {
  // When the last bucket holds a note, Draw asks for the pixel one past the end, which is dropped
  // here.
  if (at < 0 || at >= TimeExtent()) return;
  const TPoint origin = AbsoluteOrigin();
  const TRect rect = Orientation() == kVertical
                         ? TRect{origin.mX + strip, origin.mY + at, thickness, 1}
                         : TRect{origin.mX + at, origin.mY + strip, 1, thickness};
  surface.FillRect(rect, color, 1.0f);
}

void TTrackIdenticonView::DrawMarker(TSurface& surface, float position) const {
  const TColor color = AutomationThemeColor(TSkinColors::kAutomationMarkerPlay);
  const TColor half = ScaleColor(color, 0.5f);
  const int32_t extent = TimeExtent();
  // At extent 100, position 0.5 gives row 50 in full colour with 49 and 51 at half; position 1
  // gives row 100, so only row 99 shows, at half.
  const auto row = int32_t(float(extent) * position);
  const TPoint origin = AbsoluteOrigin();
  for (const auto& [at, shade] : {std::pair{row, color}, {row - 1, half}, {row + 1, half}}) {
    // Rows outside the view would paint over its neighbours.
    if (at < 0 || at >= extent) continue;
    if (Orientation() == kVertical) {
      surface.DrawHorizontalLine(TPoint{origin.mX, origin.mY + at}, Width(), shade, 1.0f);
    } else {
      surface.DrawVerticalLine(TPoint{origin.mX + at, origin.mY}, Height(), shade, 1.0f);
    }
  }
}

void TTrackIdenticonView::Draw(TSurface& surface) {
  if (!HasSize()) return;
  const TRect rect = AbsoluteRect();
  surface.FillRect(rect, MainThemeColor(TSkinColors::kMainBack), 1.0f);
  if (mShowBackground) surface.FillRect(rect, DivideColor(BaseColor(), 1.75f), 1.0f);
  const int32_t cross = CrossExtent();
  // Strips beyond the number of pixels across are not drawn, so the pitch is at least 1.
  const auto strips = int32_t(std::min(mDensity.size(), size_t(cross)));
  if (strips > 0) {
    // The start is kept as a float so that rounding does not add up: 3 strips on 10 pixels have
    // pitch 3.33 and thickness 3 and start at 0, 3 and 6.
    const float pitch = float(cross) / float(strips);
    const int32_t thickness = std::max(1, int32_t(pitch));
    float start = 0.0f;
    for (int32_t k = 0; k < strips; ++k, start += pitch) {
      const std::vector<int32_t>& counts = mDensity[size_t(k)];
      const auto at = [&counts](int32_t j) {
        return j >= 0 && j < int32_t(counts.size()) ? counts[size_t(j)] : 0;
      };
      // The pixel after each run of notes is drawn too, unless the next run
      // starts there; past the end the strip counts as empty.
      for (int32_t j = 0; j < int32_t(counts.size()) + 2; ++j) {
        if (at(j) >= 1) {
          DrawStripLine(surface, int32_t(start), thickness, j, PixelColor(at(j)));
        } else if (at(j - 1) == 0 && at(j - 2) >= 1) {
          // For counts 1, 0, 0, 2 the pass at j = 2 paints pixel 1 in the colour of pixel 0, and
          // pixel 2 stays background. For 1, 0, 2 pixel 1 is not painted, so a gap of one pixel
          // remains visible.
          DrawStripLine(surface, int32_t(start), thickness, j - 1, PixelColor(at(j - 2)));
        }
      }
    }
  }
  for (const float position : mMarkers) DrawMarker(surface, position);
}

}  // namespace velmora
