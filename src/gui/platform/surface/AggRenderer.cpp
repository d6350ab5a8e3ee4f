/*
 * Draws anti-aliased shapes with AGG straight into a surface's pixel buffer. CreateAggRenderer
 * picks the pipeline for a pixel format, and each draw call then reads the surface's current clip
 * rectangle before it rasterizes. Fills and the strokes of rounded rectangles and ellipses go
 * through the scanline rasterizer; polylines and polygon outlines go through the outline
 * rasterizer, whose line profile is bent by a brightness-dependent gamma. Filled ellipses wholly
 * inside the clip are blended from a small coverage cache. The buffer's address, size and pitch
 * are taken once, at construction, so a renderer must not be used after they change.
 */
#include "gui/platform/surface/AggRenderer.h"

#include <agg_conv_stroke.h>
#include <agg_ellipse.h>
#include <agg_pixfmt_rgb.h>
#include <agg_pixfmt_rgb_packed.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_outline_aa.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_outline_aa.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_rounded_rect.h>
#include <agg_scanline_u.h>

#include <cmath>
#include <vector>

#include "gui/platform/surface/AlphaMask.h"
#include "gui/platform/surface/SurfaceMath.h"

namespace velmora {

namespace {

// Outline gammas: lines bend by brightness, (i / 1024)^0.65 for light
// colours and ^1.25 for dark ones, built once.
struct TOutlineGammaTables {
  // There are 1025 entries, so that both 0 and 1 have an exact slot. At i = 256 (0.25) the light
  // table holds about 0.406 and the dark one about 0.177: partial coverage is raised for light
  // lines and lowered for dark ones.
  TOutlineGammaTables() {
    for (int i = 0; i <= 1024; ++i) {
      mLight[i] = std::pow(static_cast<float>(i) / 1024.0f, 0.65f);
      mDark[i] = std::pow(static_cast<float>(i) / 1024.0f, 1.25f);
    }
  }
  float mLight[1025];
  float mDark[1025];
};

// The tables are built on the first outline drawn and live until the program ends, so
// TProfileGamma can hold a bare pointer into them.
const TOutlineGammaTables& OutlineGammaTables() {
  static const TOutlineGammaTables tables;
  return tables;
}

// Hands AGG's profile the bytes trunc(G(i / 255) * 255): AGG rounds
// value * 255, so the function answers the byte over 255.
struct TProfileGamma {
  const float* mpTable;
  // With the light table, x = 0.25 reads entry 256, about 0.406; times 255 that is 103.6, cut to
  // 103. Returning 103 / 255 makes AGG's rounding land on 103 again, where returning 0.406 itself
  // would give 104.
  double operator()(double x) const {
    const float g = mpTable[ClampIndex(TruncToInt(static_cast<float>(x) * 1024.0f))];
    return TruncToInt(g * 255.0f) / 255.0;
  }
  static int ClampIndex(int i) { return i < 0 ? 0 : (i > 1024 ? 1024 : i); }
};

// The opacity travels only in the alpha byte; the colour channels are not multiplied by it.
agg::rgba8 AggColor(const TColor& color, float opacity) {
  return agg::rgba8(static_cast<uint8_t>(color.mRed), static_cast<uint8_t>(color.mGreen),
                    static_cast<uint8_t>(color.mBlue), OpacityToAlphaByte(opacity));
}

}  // namespace

// The coverage of the last few unclipped filled ellipses, by radii and the
// centre's fraction of a pixel. Replayed at a centre a whole number of
// pixels away it blends exactly what rasterizing there would.
class TDiscCoverageCache {
 public:
  // Overwrites the entries in turn, so a fifth recording replaces the first. The rasterizer must
  // already hold the complete path. Only coverage is stored, no colour, so one entry serves every
  // colour and opacity.
  template <typename TRasterizer, typename TScanline>
  void Record(const TPointF& centre, float radiusX, float radiusY, TRasterizer& rasterizer,
              TScanline& scanline) {
    TEntry& entry = mEntries[mNext];
    mNext = (mNext + 1) % kEntries;
    entry.mCentre = centre;
    entry.mRadiusX = radiusX;
    entry.mRadiusY = radiusY;
    entry.mSpans.clear();
    entry.mCovers.clear();
    entry.mValid = true;
    // A path that covers nothing leaves a valid entry without spans; replaying it draws nothing
    // and still counts as a hit.
    if (!rasterizer.rewind_scanlines()) return;
    scanline.reset(rasterizer.min_x(), rasterizer.max_x());
    while (rasterizer.sweep_scanline(scanline)) {
      auto span = scanline.begin();
      for (unsigned n = scanline.num_spans(); n > 0; --n, ++span) {
        // A scanline of unpacked spans has only spans with covers.
        const int length = span->len;
        // The span keeps an index into mCovers, not a pointer, because the vector may move its
        // storage as later spans are appended.
        entry.mSpans.push_back(TSpan{span->x, scanline.y(), length, int(entry.mCovers.size())});
        entry.mCovers.insert(entry.mCovers.end(), span->covers, span->covers + length);
      }
    }
  }

  // Returns false when no entry fits, and the caller must then rasterize. The radii must match
  // exactly. An entry recorded at (10.25, 7.5) serves a centre of (14.25, 5.5) with a shift of 4
  // and -2, but not one of (14.5, 5.5), whose edge pixels are covered differently.
  template <typename TBase>
  bool Replay(const TPointF& centre, float radiusX, float radiusY, TBase& base,
              const agg::rgba8& color) const {
    for (const TEntry& entry : mEntries) {
      if (!entry.mValid || entry.mRadiusX != radiusX || entry.mRadiusY != radiusY) continue;
      const float dx = centre.mX - entry.mCentre.mX;
      const float dy = centre.mY - entry.mCentre.mY;
      if (dx != std::floor(dx) || dy != std::floor(dy)) continue;
      const int shiftX = int(dx);
      const int shiftY = int(dy);
      const typename TBase::color_type baseColor = color;
      for (const TSpan& span : entry.mSpans) {
        base.blend_solid_hspan(span.mX + shiftX, span.mY + shiftY, unsigned(span.mLength),
                               baseColor, entry.mCovers.data() + span.mCover);
      }
      return true;
    }
    return false;
  }

 private:
  struct TSpan {
    int mX;
    int mY;
    int mLength;
    int mCover;
  };
  struct TEntry {
    // Without this flag an unused entry, whose radii are 0, could match a request for radii of 0.
    bool mValid = false;
    TPointF mCentre;
    float mRadiusX = 0.0f;
    float mRadiusY = 0.0f;
    std::vector<TSpan> mSpans;
    std::vector<agg::int8u> mCovers;
  };
  static constexpr int kEntries = 4;
  TEntry mEntries[kEntries];
  int mNext = 0;
};


// The pipelines of one AGG pixel format over the surface's locked buffer.
template <typename TPixFmt>
class TPixelCopyAggRendererT final : public TPixelCopyAggRenderer {
  using TBase = agg::renderer_base<TPixFmt>;
  using TOutline = agg::renderer_outline_aa<TBase>;
  using TOutlineRasterizer = agg::rasterizer_outline_aa<TOutline>;

 public:
  explicit TPixelCopyAggRendererT(TSurface& surface)
      : mPixelFormat(mBuffer),
        mBase(mPixelFormat),
        mOutline(mBase, mProfile),
        mOutlineRasterizer(mOutline),
        mRoundedStroke(mRoundedRect),
        mEllipseStroke(mEllipse),
        mpSurface(&surface) {
    const TSurfaceSize size = surface.Size();
    // The order matters: mBase takes its bounds from the pixel format when attached, and the pixel
    // format takes its size from the buffer. Both were constructed over a still empty buffer, so
    // they are attached again once it has its pixels.
    mBuffer.attach(surface.Pixels(), static_cast<unsigned>(size.mWidth),
                   static_cast<unsigned>(size.mHeight), surface.Pitch());
    mPixelFormat.attach(mBuffer);
    mBase.attach(mPixelFormat);
    mRoundedRect.approximation_scale(1.0);
    mEllipse.approximation_scale(1.0);
  }

  void DrawRoundedRect(const TRect& rect, const TColor& color, float opacity, float lineWidth,
                       float radiusTopLeft, float radiusTopRight, float radiusBottomLeft,
                       float radiusBottomRight) override {
    PrepareFill(color, opacity);
    // The path is inset by half the line width, so the stroke stays inside the rectangle: x = 10,
    // width 20 and a line of 2 give a path from 11 to 29 and a stroke from 10 to 30.
    const float half = lineWidth / 2.0f;
    mRoundedRect.rect(rect.mX + half, rect.mY + half, rect.mX + rect.mWidth - half,
                      rect.mY + rect.mHeight - half);
    // AGG takes the corners in order around the rectangle, so bottom right comes before bottom
    // left here, unlike in the parameter list.
    mRoundedRect.radius(radiusTopLeft, radiusTopLeft, radiusTopRight, radiusTopRight,
                        radiusBottomRight, radiusBottomRight, radiusBottomLeft, radiusBottomLeft);
    // Scales the radii down together when they do not fit the sides, so it has to follow both rect
    // and radius.
    mRoundedRect.normalize_radius();
    mRoundedStroke.width(lineWidth);
    mRasterizer.reset();
    mRasterizer.add_path(mRoundedStroke);
    RenderFill();
  }

  void DrawPolyline(const TPointList& points, const TColor& color, float opacity,
                    float lineWidth) override {
    DrawOutline(points, color, opacity, lineWidth, false);
  }
  void DrawPolygon(const TPointList& points, const TColor& color, float opacity,
                   float lineWidth) override {
    DrawOutline(points, color, opacity, lineWidth, true);
  }

  void FillPolygon(const TPointList& points, const TColor& color, float opacity) override {
    if (points.IsEmpty()) return;
    PrepareFill(color, opacity);
    mRasterizer.reset();
    mRasterizer.move_to_d(points[0].mX, points[0].mY);
    for (int i = 1; i < points.Count(); ++i) mRasterizer.line_to_d(points[i].mX, points[i].mY);
    mRasterizer.close_polygon();
    RenderFill();
  }

  // The stroke is centred on the ellipse, not inset as in DrawRoundedRect: radius 10 with a line
  // of 2 covers 9 to 11.
  void DrawEllipse(const TPointF& centre, float radiusX, float radiusY, const TColor& color,
                   float opacity, float lineWidth) override {
    PrepareFill(color, opacity);
    SetEllipse(centre, radiusX, radiusY);
    mEllipseStroke.width(lineWidth);
    mRasterizer.reset();
    mRasterizer.add_path(mEllipseStroke);
    RenderFill();
  }

  void FillEllipse(const TPointF& centre, float radiusX, float radiusY, const TColor& color,
                   float opacity) override {
    // Must precede the replay too, which blends through mBase's clip box with mColor.
    PrepareFill(color, opacity);
    // Views draw rows of equal dots: rasterizing once and replaying the
    // coverage shifted by whole pixels gives the same pixels far faster.
    const bool inside = InsideClip(centre, radiusX, radiusY);
    if (inside && mDiscs.Replay(centre, radiusX, radiusY, mBase, mColor)) return;
    SetEllipse(centre, radiusX, radiusY);
    mRasterizer.reset();
    mRasterizer.add_path(mEllipse);
    if (inside) {
      // Recording only collects the coverage and paints nothing; the replay after it, with a shift
      // of 0, puts the ellipse on the surface.
      mDiscs.Record(centre, radiusX, radiusY, mRasterizer, mScanline);
      mDiscs.Replay(centre, radiusX, radiusY, mBase, mColor);
    } else {
      RenderFill();
    }
  }

 private:
  void ClipBase() {
    const TRect& clip = mpSurface->ClipRect();
    // AGG's box includes its far edge, hence the - 1: x = 10 and width 20 allow pixels 10 to 29.
    mBase.clip_box(clip.mX, clip.mY, clip.mX + clip.mWidth - 1, clip.mY + clip.mHeight - 1);
  }

  void PrepareFill(const TColor& color, float opacity) {
    ClipBase();
    const TRect& clip = mpSurface->ClipRect();
    // The path is cut one pixel outside the clip, which keeps edges made by the cutting out of the
    // visible pixels; mBase does the exact clipping.
    mRasterizer.clip_box(clip.mX - 1, clip.mY - 1, clip.mX + clip.mWidth + 1,
                         clip.mY + clip.mHeight + 1);
    mColor = AggColor(color, opacity);
  }

  void PrepareOutline(const TColor& color, float opacity, float lineWidth) {
    ClipBase();
    const TRect& clip = mpSurface->ClipRect();
    // Segments are cut by their centre line, so the box is widened by the line width; otherwise a
    // line running just outside the clip would lose the part that reaches into it.
    mOutline.clip_box(clip.mX - lineWidth, clip.mY - lineWidth, clip.mX + clip.mWidth + lineWidth,
                      clip.mY + clip.mHeight + lineWidth);
    mOutline.color(AggColor(color, opacity));
  }

  // Whether every pixel the ellipse may touch, with a pixel to spare, is
  // inside the clip, so that no clipping shapes its coverage.
  bool InsideClip(const TPointF& centre, float radiusX, float radiusY) const {
    const TRect& clip = mpSurface->ClipRect();
    // Centre 10.5 with radius 4 gives 5 to 15, so a clip from 0 needs a width of at least 16.
    // Doubles keep the sums from overflowing an int.
    const double left = std::floor(double(centre.mX) - radiusX) - 1.0;
    const double right = std::floor(double(centre.mX) + radiusX) + 1.0;
    const double top = std::floor(double(centre.mY) - radiusY) - 1.0;
    const double bottom = std::floor(double(centre.mY) + radiusY) + 1.0;
    return left >= clip.mX && right < double(clip.mX) + clip.mWidth && top >= clip.mY &&
           bottom < double(clip.mY) + clip.mHeight;
  }

  void RenderFill() { agg::render_scanlines_aa_solid(mRasterizer, mScanline, mBase, mColor); }

  void SetEllipse(const TPointF& centre, float radiusX, float radiusY) {
    mEllipse.init(centre.mX, centre.mY, radiusX, radiusY,
                  static_cast<unsigned>(EllipseSteps(radiusX, radiusY)));
  }

  void DrawOutline(const TPointList& points, const TColor& color, float opacity, float lineWidth,
                   bool closed) {
    if (points.IsEmpty()) return;
    PrepareOutline(color, opacity, lineWidth);
    const TOutlineGammaTables& tables = OutlineGammaTables();
    const bool light = ColorBrightness(color) > 0.3f;
    mProfile.gamma(TProfileGamma{light ? tables.mLight : tables.mDark});
    // Setting the width builds the profile through the current gamma, so the gamma has to be set
    // first.
    mProfile.width(lineWidth);
    mOutlineRasterizer.line_join(agg::outline_round_join);
    mOutlineRasterizer.round_cap(false);
    // The outline rasterizer takes whole numbers of 1/256 pixel: 10.5 becomes 2688.
    mOutlineRasterizer.move_to(TruncToInt(points[0].mX * 256.0f),
                               TruncToInt(points[0].mY * 256.0f));
    for (int i = 1; i < points.Count(); ++i) {
      mOutlineRasterizer.line_to(TruncToInt(points[i].mX * 256.0f),
                                 TruncToInt(points[i].mY * 256.0f));
    }
    // The lines are drawn only here. AGG needs two distinct points for an open line and three for
    // a closed one; with fewer it draws nothing.
    mOutlineRasterizer.render(closed);
  }

  // The members down to mEllipseStroke refer to earlier ones, so each must stay declared after
  // those it is constructed from.
  agg::rendering_buffer mBuffer;
  TPixFmt mPixelFormat;
  TBase mBase;
  agg::rgba8 mColor;
  agg::rasterizer_scanline_aa<> mRasterizer;
  // Kept, so that its span buffers grow once instead of every fill.
  agg::scanline_u8 mScanline;
  agg::line_profile_aa mProfile;
  TOutline mOutline;
  TOutlineRasterizer mOutlineRasterizer;
  agg::rounded_rect mRoundedRect;
  agg::conv_stroke<agg::rounded_rect> mRoundedStroke;
  agg::ellipse mEllipse;
  agg::conv_stroke<agg::ellipse> mEllipseStroke;
  TDiscCoverageCache mDiscs;
  TSurface* mpSurface;
};

using TAggRgb555 = agg::pixfmt_alpha_blend_rgb_packed<agg::blender_rgb555, agg::rendering_buffer>;
using TAggRgb565 = agg::pixfmt_alpha_blend_rgb_packed<agg::blender_rgb565, agg::rendering_buffer>;
using TAggBgr24 = agg::pixfmt_alpha_blend_rgb<agg::blender_rgb<agg::rgba8, agg::order_bgr>,
                                              agg::rendering_buffer, 3>;
using TAggBgra32 = agg::pixfmt_alpha_blend_rgba<agg::blender_rgba<agg::rgba8, agg::order_bgra>,
                                                agg::rendering_buffer>;

// The format must be that of the surface's buffer, since it fixes how pixels are read and written.
// Values without a case of their own get the 555 layout.
TPtr<TPixelCopyAggRenderer> CreateAggRenderer(TPixelFormatId formatId, TSurface& surface) {
  switch (formatId) {
    case TPixelFormatId::kRgb565:
      return TPtr<TPixelCopyAggRenderer>(new TPixelCopyAggRendererT<TAggRgb565>(surface));
    case TPixelFormatId::kBgr24:
      return TPtr<TPixelCopyAggRenderer>(new TPixelCopyAggRendererT<TAggBgr24>(surface));
    case TPixelFormatId::kBgra32:
      return TPtr<TPixelCopyAggRenderer>(new TPixelCopyAggRendererT<TAggBgra32>(surface));
    default: return TPtr<TPixelCopyAggRenderer>(new TPixelCopyAggRendererT<TAggRgb555>(surface));
  }
}

// Picks the steps so that the polygon strays from the curve by about 1/8 pixel, using the mean of
// the radii. Radius 8 gives acos(8 / 8.125), about 0.1756, and 2 pi / 0.3513 is 17.9, cut to 17.
// The 0.125 also keeps the divisor above zero for radii of 0, which give a ratio of 0.
int EllipseSteps(double radiusX, double radiusY) {
  const double ra = (std::fabs(radiusX) + std::fabs(radiusY)) / 2.0;
  return TruncToInt(2.0 * M_PI / (2.0 * std::acos(ra / (ra + 0.125))));
}

}  // namespace velmora
