/*
 * Shows one whole sample as a small waveform with its selection, displayed part, loop and play
 * positions. SetSample registers for the sample's notifications: a changed buffer or overview
 * re-reads the cached peaks, a minimum and maximum per pixel column and channel, while a changed
 * selection, display or loop just repaints. Draw works from that cache, which is why a resize
 * rebuilds it too. Play positions are polled through Refresh instead, and cause a repaint only
 * when their number, pixel or right share changes.
 */
#include "editors/sample/SamplePreviewView.h"

#include <algorithm>

#include "document/nodes/DocumentList.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/VelmoraInstrument.h"

namespace velmora {

namespace {

// Keeps FramesPerPixel above zero without a sample or a width, because callers divide by it.
constexpr double kLeastFramesPerPixel = 1e-11;
// The loop flags: 7 by 8 pixels with a soft edge of 6.
constexpr int kFlagWidth = 7;
constexpr int kFlagHeight = 8;
constexpr float kFlagEdgeOpacity = 0.5f;

// Per component (a + b) / 2.
TColor HalfWay(const TColor& a, const TColor& b) {
  return TColor((a.mRed + b.mRed) / 2, (a.mGreen + b.mGreen) / 2, (a.mBlue + b.mBlue) / 2);
}

// The channel a selection covers: 0, 1 or 2 for both; others act as 0.
int SelectedChannelOf(const TSample& sample) {
  const int channel = const_cast<TSample&>(sample).SelectedChannel().Value();
  return channel == TAudioTypes::kChannelRight || channel == TAudioTypes::kChannelLeftAndRight
             ? channel
             : TAudioTypes::kChannelLeft;
}

}  // namespace

TSamplePreviewView::TSamplePreviewView()
    : mPlayPositionSource(&TSampleWaveView::EnginePlayPositions) {
  // Sized once to the limit: the source writes straight into this array and is told its size as
  // the capacity.
  mReadPositions.resize(TSampleWaveView::kMaxPlayPositions);
  mPlayPositions.reserve(TSampleWaveView::kMaxPlayPositions);
}

TSamplePreviewView::~TSamplePreviewView() { Unbind(); }

void TSamplePreviewView::SetPlayPositionSource(TSampleWaveView::TPlayPositionSource source,
                                               void* owner) {
  mPlayPositionSource = source;
  mpPlayPositionOwner = owner;
}

bool TSamplePreviewView::HasData() const { return mpSample && mpSample->HasSampleData(); }

double TSamplePreviewView::FramesPerPixel() const {
  const int frames = mpSample ? mpSample->FrameCount() : 0;
  return Width() > 0 ? std::max(double(frames) / Width(), kLeastFramesPerPixel)
                     : kLeastFramesPerPixel;
}

// ---- the sample shown

void TSamplePreviewView::Unbind() {
  // Mirrors the registrations of SetSample; an observer added there and missed here could be
  // called on a destroyed view.
  TSample* sample = mpSample.Get();
  if (!sample) return;
  if (TInstrumentSampleGenerator* list = mSampleList.Get()) {
    list->SampleRemovedObservable().RemoveObserver(this, &TSamplePreviewView::OnSampleRemoved);
  }
  sample->OverviewBufferChangedObservable().RemoveObserver(this,
                                                           &TSamplePreviewView::OnOverviewChanged);
  sample->BufferChangedObservable().RemoveObserver(this, &TSamplePreviewView::OnBufferChanged);
  for (TObservable* shown : {&sample->SelectionChangedObservable(),
                             &sample->DisplayChangedObservable(),
                             static_cast<TObservable*>(&sample->LoopMode()),
                             static_cast<TObservable*>(&sample->LoopStart()),
                             static_cast<TObservable*>(&sample->LoopEnd())}) {
    shown->RemoveObserver(this, &TSamplePreviewView::OnShownStateChanged);
  }
}

void TSamplePreviewView::SetSample(TSample* sample) {
  if (sample == mpSample.Get()) return;
  // Unbind reads mpSample and mSampleList, so it must run before they are replaced.
  Unbind();
  mpSample = sample;
  mpBuffer = nullptr;
  mSampleList = nullptr;
  mPlayPositions.clear();
  if (sample) {
    mSampleList = sample->SampleGenerator();
    if (TInstrumentSampleGenerator* list = mSampleList.Get()) {
      list->SampleRemovedObservable().AddObserver(this, &TSamplePreviewView::OnSampleRemoved);
    }
    sample->OverviewBufferChangedObservable().AddObserver(this,
                                                          &TSamplePreviewView::OnOverviewChanged);
    sample->BufferChangedObservable().AddObserver(this, &TSamplePreviewView::OnBufferChanged);
    for (TObservable* shown : {&sample->SelectionChangedObservable(),
                               &sample->DisplayChangedObservable(),
                               static_cast<TObservable*>(&sample->LoopMode()),
                               static_cast<TObservable*>(&sample->LoopStart()),
                               static_cast<TObservable*>(&sample->LoopEnd())}) {
      shown->AddObserver(this, &TSamplePreviewView::OnShownStateChanged);
    }
    mpBuffer = sample->Buffer();
  }
  // Runs for a null sample too, and then flattens the columns and repaints, so that Draw shows its
  // text.
  RebuildColumns(-1, -1);
}

void TSamplePreviewView::OnSampleRemoved(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  const auto* event = dynamic_cast<TDocumentWasRemovedObservable*>(sender);
  // The list reports the removal of its other samples as well. Clearing the shown one also takes
  // this view off the observers of the sample and the list.
  if (event && event->Node() == mpSample.Get()) SetSample(nullptr);
}

void TSamplePreviewView::OnOverviewChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  if (const auto* event = dynamic_cast<TOverviewBufferChangedObservable*>(sender)) {
    // mMax is the last changed frame, while RebuildColumns takes an end one past it.
    RebuildColumns(event->Frames().mMin, event->Frames().mMax + 1);
  }
}

void TSamplePreviewView::OnBufferChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // The remembered pointer decides: a notification that leaves the same buffer in place rebuilds
  // nothing.
  if (kind != kNotifyAfterChange || !HasData() || mpSample->Buffer() == mpBuffer) return;
  mpBuffer = mpSample->Buffer();
  RebuildColumns(-1, -1);
}

void TSamplePreviewView::OnShownStateChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Invalidate();
}

// ---- columns

void TSamplePreviewView::RebuildColumns(int first, int last) {
  // Reads the peaks of the columns near frames first to last, or of all columns when first is -1.
  // A mono sample fills the first row alone, and Draw reads no more rows than there are channels.
  mLastRebuildReads = 0;
  const int width = int(mMinimum[0].size());
  if (HasData() && Width() > 0 && Height() > 0) {
    const double fpp = FramesPerPixel();
    const int frames = mpSample->FrameCount();
    const int channels = std::min(mpSample->Buffer()->ChannelCount(), 2);
    for (int c = 0; c < channels; ++c) {
      for (int j = 0; j < width; ++j) {
        const int from = int(j * fpp);
        const int next = int((j + 1) * fpp);
        // 1000 frames on 100 pixels give 10 frames per column; the last column starts at 990 and
        // gets 1000 - 990 - 1 = 9, which keeps it within frame 999. With fewer frames than pixels
        // the count can be 0.
        const int count = next < frames ? next - from : frames - from - 1;
        // The test is widened by a column's count, so neighbours are read too. At 10 frames per
        // column a change of frames 500 to 519 arrives as 500 and 520 and reads columns 49 to 53,
        // though 50 and 51 hold the change.
        if (first == -1 || (from + count >= first && last >= from - count)) {
          mpSample->ReadDisplayPeaks(mMinimum[c][j], mMaximum[c][j], c, from, count);
          ++mLastRebuildReads;
        }
      }
    }
  } else {
    for (int c = 0; c < 2; ++c) {
      std::fill(mMinimum[c].begin(), mMinimum[c].end(), int16_t(0));
      std::fill(mMaximum[c].begin(), mMaximum[c].end(), int16_t(0));
    }
  }
  Invalidate();
}

void TSamplePreviewView::OnResized() {
  for (int c = 0; c < 2; ++c) {
    // RebuildColumns takes its column count from the length of these arrays, so they are resized
    // first.
    mMinimum[c].assign(std::max(Width(), 0), 0);
    mMaximum[c].assign(std::max(Width(), 0), 0);
  }
  RebuildColumns(-1, -1);
}

void TSamplePreviewView::OnSkinChanged() { Invalidate(); }

// ---- play positions

void TSamplePreviewView::Refresh() { UpdatePlayPositions(); }

void TSamplePreviewView::UpdatePlayPositions() {
  if (Width() <= 0 || Height() <= 0) return;
  // Stays 0 without data or a source, so that lines drawn earlier count as changed and disappear.
  int count = 0;
  if (HasData() && mPlayPositionSource) {
    const TVelmoraInstrument* instrument = mpSample->Instrument();
    count = mPlayPositionSource(mpPlayPositionOwner, instrument ? instrument->InstrumentIndex() : -1,
                                mpSample->SampleIndex(), mReadPositions.data(),
                                int(mReadPositions.size()));
    const double fpp = FramesPerPixel();
    for (int i = 0; i < count; ++i) {
      // Frames become pixels before the comparison: at 1470 frames per pixel, 2000 and 2900 are
      // both pixel 1 and cause no repaint, while 2940 is pixel 2 and does.
      mReadPositions[i].mPosition = int(mReadPositions[i].mPosition / fpp);
    }
  }
  // The count is compared first, which keeps std::equal within the entries just read.
  const bool same =
      count == int(mPlayPositions.size()) &&
      std::equal(mPlayPositions.begin(), mPlayPositions.end(), mReadPositions.begin(),
                 [](const TSamplePlayPosition& a, const TSamplePlayPosition& b) {
                   return a.mPosition == b.mPosition && a.mRightShare == b.mRightShare;
                 });
  if (same) return;
  mPlayPositions.assign(mReadPositions.begin(), mReadPositions.begin() + count);
  Invalidate();
}

// ---- clicks

bool TSamplePreviewView::WantsMouseCapture(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  return bool(mClickAction);
}

bool TSamplePreviewView::OnMouseUp(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  // The position is ignored: a release outside the view still runs the action while the capture is
  // held.
  if (!HoldsMouseCapture(this) || !mClickAction) return false;
  mClickAction(*this);
  return true;
}

// ---- drawing

void TSamplePreviewView::Draw(TSurface& surface) {
  const TRect rect = AbsoluteRect();
  const TColor back = MainThemeColor(TSkinColors::kMainBack);
  const TColor font = MainThemeColor(TSkinColors::kMainFont);
  if (!HasData()) {
    DrawSkinText(surface, rect,
                 TString(mpSample ? u"No sample loaded" : u"No sample selected"), 2,
                 HalfWay(back, font), TFontRole::kStandard);
    return;
  }
  TSample& sample = *mpSample;
  const float fpp = float(sample.FrameCount()) / float(rect.mWidth);
  const int channels = std::min(sample.Buffer()->ChannelCount(), 2);
  const TColor selected = MainThemeColor(TSkinColors::kStandBySelectionFont);
  const TColor outside = BlendColors(font, back, 44);
  const TColor band = MainThemeColor(TSkinColors::kStandBySelectionBack);
  const int start = sample.SelectionRangeStart().Value();
  const int end = sample.SelectionRangeEnd().Value();
  const int channel = SelectedChannelOf(sample);

  if (end - start >= 1) {
    // A selection of 500 to 503 at 10 frames per pixel starts and ends in column 50; the least
    // width of 1 keeps it visible.
    const int x0 = int(start * (1.0f / fpp));
    const int x1 = int(end * (1.0f / fpp));
    int top = rect.mY;
    int height = rect.mHeight;
    if (channel == TAudioTypes::kChannelLeft) height = rect.mHeight / 2;
    if (channel == TAudioTypes::kChannelRight) {
      // The lower half takes the odd pixel: a height of 101 splits into 50 and 51.
      top = rect.mY + rect.mHeight / 2;
      height = rect.mHeight - rect.mHeight / 2;
    }
    surface.FillRect(TRect{rect.mX + x0, top, std::max(1, x1 - x0), height}, band, 1.0f);
  }

  const int rowHeight = rect.mHeight / channels;
  // Scales 16-bit peaks to the row. A row of 64 pixels gives 65536 / 64 = 1024, so -32768 becomes
  // -32 and 32767 becomes 31, a line of 64 pixels. The inner bound avoids a division by 0 when the
  // view is lower than its channel count.
  const int k = std::max(1, 65536 / std::max(rowHeight, 1));
  const int shown = sample.DisplayStart().Value();
  const int shownEnd = shown + sample.DisplayLength().Value();
  const int columns = std::min(rect.mWidth, int(mMinimum[0].size()));
  for (int c = 0; c < channels; ++c) {
    // Two channels in 128 pixels have their centres at 31 and 95: a full column of the first
    // covers rows 0 to 63, one of the second 64 to 127.
    const int centre = rect.mY + rect.mHeight / (2 * channels) - 1 + c * rowHeight;
    const bool selectedRow = channel == TAudioTypes::kChannelLeftAndRight || channel == c;
    for (int i = 0; i < columns; ++i) {
      const int mn = int(mMinimum[c][i] * (1.0f / k));
      const int mx = int(mMaximum[c][i] * (1.0f / k));
      const int frame = int(i * fpp);
      // The selection wins over the displayed part, but in a channel that is not selected its
      // frames keep the font colour. Both ends count, and a selection of -1 to -1 matches no
      // frame.
      const TColor& color = start <= frame && frame <= end ? (selectedRow ? selected : font)
                            : shown <= frame && frame <= shownEnd ? font
                                                                  : outside;
      surface.DrawVerticalLine(TPoint{rect.mX + i, centre - mx}, std::max(1, mx - mn + 1), color,
                               1.0f);
    }
  }

  // An empty selection is a cursor, drawn as a dotted line; -1 stands for none.
  if (start == end && start != -1) {
    const int x = rect.mX + int(start / fpp);
    for (int y = rect.mY; y < rect.mY + rect.mHeight; y += 2) surface.SetPixel(TPoint{x, y}, band, 1.0f);
  }
  // Drawn last so that neither waveform nor selection covers them, with the play positions on top.
  DrawLoopMarkers(surface);
  DrawPlayPositions(surface);
}

void TSamplePreviewView::DrawLoopMarkers(TSurface& surface) const {
  if (!HasData() || mpSample->LoopMode().EnumValue() == TAudioTypes::TLoopMode::kOff) return;
  const TRect rect = AbsoluteRect();
  const TColor color = AutomationThemeColor(TSkinColors::kAutomationMarkerPair);
  const double f = FramesPerPixel();
  // Start: a flag at the top right of its line.
  const int xs = rect.mX + int(mpSample->LoopStart().Value() / f);
  surface.DrawVerticalLine(TPoint{xs, rect.mY}, rect.mHeight, color, 1.0f);
  surface.FillRect(TRect{xs, rect.mY, kFlagWidth, kFlagHeight}, color, 1.0f);
  surface.SetPixel(TPoint{xs + kFlagWidth, rect.mY}, color, kFlagEdgeOpacity);
  surface.DrawVerticalLine(TPoint{xs + kFlagWidth, rect.mY + 1}, kFlagHeight - 2, color, 1.0f);
  surface.SetPixel(TPoint{xs + kFlagWidth, rect.mY + kFlagHeight - 1}, color, kFlagEdgeOpacity);
  // End: a flag at the bottom left, kept in the last column.
  const int u = int(mpSample->LoopEnd().Value() / f);
  // A loop end of 1000 in 1000 frames on 100 pixels gives u = 100, one past the last column, so
  // the line goes to column 99.
  const int xe = u < rect.mWidth ? rect.mX + u : rect.mX + rect.mWidth - 1;
  const int yb = rect.mY + rect.mHeight - kFlagHeight;
  surface.DrawVerticalLine(TPoint{xe, rect.mY}, rect.mHeight, color, 1.0f);
  surface.FillRect(TRect{xe - kFlagWidth + 1, yb, kFlagWidth, kFlagHeight}, color, 1.0f);
  surface.SetPixel(TPoint{xe - kFlagWidth, yb}, color, kFlagEdgeOpacity);
  surface.DrawVerticalLine(TPoint{xe - kFlagWidth, yb + 1}, kFlagHeight - 2, color, 1.0f);
  surface.SetPixel(TPoint{xe - kFlagWidth, yb + kFlagHeight - 1}, color, kFlagEdgeOpacity);
}

void TSamplePreviewView::DrawPlayPositions(TSurface& surface) const {
  const TRect rect = AbsoluteRect();
  const TColor color = AutomationThemeColor(TSkinColors::kAutomationMarkerPlay);
  const int half = rect.mHeight / 2;
  for (const TSamplePlayPosition& position : mPlayPositions) {
    const TPoint top{rect.mX + position.mPosition, rect.mY};
    // A share of exactly 0 or 1 marks one side; a value between crosses both halves. At a height
    // of 100 the upper line covers rows 0 to 48 and the lower 51 to 99, which leaves a gap of two
    // rows.
    if (position.mRightShare == 0.0f) {
      surface.DrawVerticalLine(top, half - 1, color, 1.0f);
    } else if (position.mRightShare == 1.0f) {
      surface.DrawVerticalLine(TPoint{top.mX, rect.mY + half + 1}, half - 1, color, 1.0f);
    } else {
      surface.DrawVerticalLine(top, rect.mHeight, color, 1.0f);
    }
  }
}

}  // namespace velmora
