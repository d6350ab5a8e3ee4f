/*
 * Checks how a surface locks, restores, packs colours, stretches, draws text and loads an alpha
 * mask. The lock and colour tests wrap a scripted native surface directly in a TSurfaceImpl, so
 * that the number of lock and restore calls can be read back. The other surface tests take locked
 * offscreen surfaces from a port and judge them by their pixels, state or return values. Logging
 * is checked through counts of the DDERR_ prefix, which add up within a test.
 */
#include <gtest/gtest.h>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/DeviceErrors.h"
#include "gui/platform/graphport/GraphPortTestSupport.h"
#include "gui/platform/image/ImageTestTools.h"
#include "gui/platform/surface/AlphaMask.h"

namespace velmora {

namespace {

using GraphPortTest::TGraphPortFixture;

// Pixel memory whose lock answers a chosen result for a number of calls.
class TScriptedNativeSurface : public THeapNativeSurface {
 public:
  TScriptedNativeSurface(int32_t failure, int failures)
      : THeapNativeSurface(TSurfaceSize{4, 4}, StandardPixelFormat(TPixelFormatId::kRgb565)),
        mFailure(failure),
        mFailures(failures) {}

  // The count goes up before the comparison, so with mFailures 3 the calls 1 to 3 fail and call 4
  // reaches the heap memory. A failing call leaves pixels and pitch as the caller passed them.
  int32_t Lock(uint8_t*& pixels, int& pitch) override {
    ++mLocks;
    if (mLocks <= mFailures) return mFailure;
    return THeapNativeSurface::Lock(pixels, pitch);
  }
  // Reports success but does not shorten the run of failures: only further Lock calls get past it.
  // That lets a case hold a surface lost through 50 restores.
  int32_t Restore() override {
    ++mRestores;
    return kDeviceOk;
  }

  int32_t mFailure;
  int mFailures;
  int mLocks = 0;
  int mRestores = 0;
};

class SurfaceImplTest : public TGraphPortFixture {
 protected:
  // The raw pointer is taken before the move, because the unique_ptr is empty afterwards. The
  // surface owns the native object, so mpNative is good only while the returned surface lives, and
  // the next call replaces it.
  TPtr<TSurfaceImpl> Scripted(int32_t failure, int failures) {
    auto native = std::make_unique<TScriptedNativeSurface>(failure, failures);
    mpNative = native.get();
    return TPtr<TSurfaceImpl>(new TSurfaceImpl(std::move(native), TSurfaceSize{4, 4}));
  }
  TScriptedNativeSurface* mpNative = nullptr;
};

TEST_F(SurfaceImplTest, LockFollowsTheRetryRule) {
  struct TRetryCase {
    int32_t mFailure;
    int mFailures;
    bool mLocked;
    int mLocks;
    int mRestores;
    int mLogLines;
  };
  // The limit is one first attempt plus 50 retries. 1000 failures therefore stand for a lock that
  // cannot succeed, while 50 failures are the most that still end in success, on attempt 51.
  const TRetryCase cases[] = {
      // Lost every time: 51 attempts with 50 restores between them.
      {kDeviceSurfaceLost, 1000, false, 51, 50, 0},
      {kDeviceSurfaceLost, 3, true, 4, 3, 0},
      // Busy and still drawing retry at once, without a log line.
      {kDeviceWasStillDrawing, 1000, false, 51, 0, 0},
      {kDeviceSurfaceBusy, 50, true, 51, 0, 0},
      // Anything else is logged by name and tried once more.
      {kDeviceGeneric, 1000, false, 2, 0, 1},
      {kDeviceGeneric, 1, true, 2, 0, 1},
  };
  for (const TRetryCase& c : cases) {
    // The log runs on through the cases, so each case compares the growth and not the total.
    const int logLinesBefore = LogCount("DDERR_");
    const TPtr<TSurfaceImpl> surface = Scripted(c.mFailure, c.mFailures);
    EXPECT_EQ(surface->Lock(), c.mLocked) << DirectDrawErrorName(c.mFailure);
    EXPECT_EQ(surface->IsLocked(), c.mLocked);
    // A failed lock must also leave no pixel pointer behind that a caller could draw through.
    EXPECT_EQ(surface->Pixels() != nullptr, c.mLocked);
    EXPECT_EQ(mpNative->mLocks, c.mLocks) << DirectDrawErrorName(c.mFailure);
    EXPECT_EQ(mpNative->mRestores, c.mRestores);
    EXPECT_EQ(LogCount("DDERR_") - logLinesBefore, c.mLogLines);
  }
}

TEST(DeviceErrorNameTest, NamesTheDeviceResults) {
  EXPECT_STREQ(DirectDrawErrorName(kDeviceSurfaceLost), "DDERR_SURFACELOST");
  EXPECT_STREQ(DirectDrawErrorName(kDeviceSurfaceBusy), "DDERR_SURFACEBUSY");
  EXPECT_STREQ(DirectDrawErrorName(kDeviceWasStillDrawing), "DDERR_WASSTILLDRAWING");
  EXPECT_STREQ(DirectDrawErrorName(kDeviceGeneric), "DDERR_GENERIC");
  // The code does not fit a positive int32_t, so it is written unsigned and cast to the signed
  // type that the function takes.
  EXPECT_STREQ(DirectDrawErrorName(static_cast<int32_t>(0x887602A8u)), "DDERR_NOTPAGELOCKED");
  // Success has no name of its own: it gets the same fallback text as a number that is no device
  // result.
  EXPECT_STREQ(DirectDrawErrorName(kDeviceOk), "Unknown DirectDraw Error");
  EXPECT_STREQ(DirectDrawErrorName(12345), "Unknown DirectDraw Error");
}

TEST_F(SurfaceImplTest, PacksColoursInTheDevicesFormat) {
  const TPtr<TSurfaceImpl> surface = Scripted(kDeviceOk, 0);
  EXPECT_EQ(surface->PackColor(TColor{255, 255, 255}), 0xFFFFu);
  // Each channel is the smallest value that survives 5-6-5 packing: 8 >> 3 is 1 at bit 11, 4 >> 2
  // is 1 at bit 5 and 8 >> 3 is 1 at bit 0, giving 0x0800 + 0x0020 + 0x0001.
  EXPECT_EQ(surface->PackColor(TColor{8, 4, 8}), 0x0821u);
  // Packing drops the low three, two and three bits, and unpacking fills them with zeros: 0x8F
  // becomes 0x88, 0x47 becomes 0x44 and 0x3D becomes 0x38. Repeating the high bits instead would
  // give 0x8C for red.
  const TColor unpacked = surface->UnpackColor(surface->PackColor(TColor{0x8F, 0x47, 0x3D}));
  EXPECT_EQ(unpacked, (TColor{0x88, 0x44, 0x38}));
  EXPECT_EQ(surface->BitsPerPixel(), 16);
}

// A surface that notes its restore callback.
struct TRestoreNote {
  void Restored() { ++mCalls; }
  int mCalls = 0;
};

TEST_F(SurfaceImplTest, RestoreAllRestoresTheSurfacesOfEveryInstance) {
  TRestoreNote first;
  TRestoreNote second;
  const TPtr<TSurface> a = Port().CreateLockedOffscreenSurface(
      TSurfaceSize{3, 3}, TRestoreCallback(&first, &TRestoreNote::Restored));
  // Declared outside the block so that the surface outlives the instance and the port it was made
  // under. The notes are declared earlier still, since the callbacks point at them.
  TPtr<TSurface> b;
  {
    TTestPluginInstance other;
    GraphPortTest::TMemoryGraphPort otherPort;
    b = otherPort.CreateLockedOffscreenSurface(TSurfaceSize{3, 3},
                                               TRestoreCallback(&second, &TRestoreNote::Restored));
  }
  TSurfaceImpl::RestoreAll();
  EXPECT_EQ(first.mCalls, 1);
  EXPECT_EQ(second.mCalls, 1);
  // Restoring unlocks: the owner locks again to draw.
  EXPECT_FALSE(a->IsLocked());
  EXPECT_FALSE(b->IsLocked());
}

TEST_F(SurfaceImplTest, HardwareStretchIsNearestOrBilinear) {
  const TPtr<TSurface> source = Port().CreateLockedOffscreenSurface(TSurfaceSize{2, 1}, {});
  source->SetPixel(TPoint{0, 0}, TColor{0, 0, 0}, 1.0f);
  // 200 is a multiple of 8, so even a five-bit channel holds it exactly and the comparison below
  // works at either depth.
  source->SetPixel(TPoint{1, 0}, TColor{200, 200, 200}, 1.0f);
  const TPtr<TSurface> nearest = Port().CreateLockedOffscreenSurface(TSurfaceSize{8, 1}, {});
  const TPtr<TSurface> smooth = Port().CreateLockedOffscreenSurface(TSurfaceSize{8, 1}, {});
  nearest->HardwareStretchBlit(TRect{0, 0, 8, 1}, source.Get(), TRect{0, 0, 2, 1}, false);
  smooth->HardwareStretchBlit(TRect{0, 0, 8, 1}, source.Get(), TRect{0, 0, 2, 1}, true);
  int nearestLevels = 0;
  int smoothLevels = 0;
  for (int x = 0; x < 8; ++x) {
    const int n = nearest->Pixel(TPoint{x, 0}).mRed;
    const int s = smooth->Pixel(TPoint{x, 0}).mRed;
    // Counts the pixels that are neither source level. Nearest can only repeat 0 or 200, while
    // bilinear has to blend at least one pixel between them.
    nearestLevels += (n != 0 && n != 200);
    smoothLevels += (s != 0 && s != 200);
  }
  EXPECT_EQ(nearestLevels, 0);
  EXPECT_GT(smoothLevels, 0);

  // A hardware blit outside the surface draws nothing and logs nothing.
  nearest->HardwareBlit(TPoint{50, 50}, source.Get(), TRect{0, 0, 2, 1}, false);
  EXPECT_EQ(LogCount("DDERR_"), 0);
}

TEST_F(SurfaceImplTest, TextWithoutARoleFontMeasuresZeroAndDrawsNothing) {
  const TPtr<TSurface> surface = Port().CreateLockedOffscreenSurface(TSurfaceSize{16, 16}, {});
  EXPECT_EQ(surface->TextWidth("Plexa", TFontRole::kStandard), 0);
  EXPECT_EQ(surface->TextHeight("Plexa", TFontRole::kBold), 0);
  EXPECT_EQ(surface->CharWidth(u'W', TFontRole::kStandard), 0);
  // The returned point is where the text ends, so drawing nothing gives back the starting point.
  EXPECT_EQ(surface->DrawText(TPoint{2, 3}, "Plexa", TColor{255, 255, 255}, TFontRole::kStandard),
            (TPoint{2, 3}));
  EXPECT_EQ(surface->Pixel(TPoint{4, 8}), (TColor{0, 0, 0}));
}

class SurfaceAlphaMaskTest : public TGraphPortFixture {};

TEST_F(SurfaceAlphaMaskTest, ASmallerImageMasksOnlyTheOverlap) {
  if (!ImageTest::HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  // 2 x 2 with alpha 10, 20 / 30, 40 into a 3 x 3 surface.
  const std::string path = mFolder + "mask.png";
  ASSERT_TRUE(
      ImageTest::WriteRgbaPng(path, 2, 2, {9, 9, 9, 10, 9, 9, 9, 20, 9, 9, 9, 30, 9, 9, 9, 40}));
  const TPtr<TSurface> surface = Port().CreateLockedOffscreenSurface(TSurfaceSize{3, 3}, {});
  surface->LoadAlphaMask(ImageTest::ToPath(path));
  const auto* mask = static_cast<const TPixelCopyAlphaMask*>(surface->AlphaMask());
  ASSERT_NE(mask, nullptr);
  // Nine bytes are the 3 x 3 mask row by row. The image fills the first two of each of the first
  // two rows, and the third column and third row stay at 255, fully opaque.
  const std::vector<uint8_t> bytes(mask->Bytes().Data(), mask->Bytes().Data() + 9);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{10, 20, 255, 30, 40, 255, 255, 255, 255}));

  // Without alpha the brightness is the mask, over the overlap only.
  const std::string grey = mFolder + "grey.png";
  // PNG24 makes the file carry no alpha channel, which is what selects the brightness path.
  ASSERT_EQ(ImageTest::Convert({"-size", "1x1", "xc:rgb(30,60,90)", "PNG24:" + grey}), 0);
  surface->LoadAlphaMask(ImageTest::ToPath(grey));
  // 60 is the plain mean of 30, 60 and 90. A luma weighting would come to about 54 and miss the
  // tolerance.
  EXPECT_NEAR(surface->AlphaMask()->AlphaAt(TPoint{0, 0}), 60.0f / 255.0f, 0.002f);
  // The earlier mask had 20 here, so this also shows that a second load starts again from opaque.
  EXPECT_FLOAT_EQ(surface->AlphaMask()->AlphaAt(TPoint{1, 0}), 1.0f);
}

}  // namespace

}  // namespace velmora
