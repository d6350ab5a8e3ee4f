#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/system/SystemGlobals.h"
#include "foundation/system/TestPluginInstance.h"
#include "foundation/threads/ThreadManager.h"
#include "gui/platform/surface/MemoryImagePort.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/windows/WindowServices.h"

namespace velmora {

class TSkin;
class TSkinColors;

namespace SkinRig {

// A graph port of memory surfaces whose bitmaps the tests draw in memory
// and give a path: LoadBitmapFile answers a copy of the bitmap of the path
// and counts the loads; an unknown path fails like an unreadable file.
class TBitmapPort : public TGraphPort {
 public:
  TPtr<TSurface> CreateWindowSurface(TWindow& window, const TSurfaceSize& size) override;
  void PresentDirtyRects(TWindow& /*window*/, const TList<TRect>& /*rects*/) override {}
  TPtr<TSurface> CreateLockedOffscreenSurface(const TSurfaceSize& size,
                                              const TRestoreCallback& restoreCallback) override;
  TPtr<TSurface> LoadBitmapFile(const TString& path, const TRestoreCallback& restoreCallback,
                                bool ignoreAlpha) override;

  void AddBitmap(const TString& path, const TPtr<TMemorySurface>& bitmap);
  int LoadCount(const TString& path) const;

 private:
  std::map<std::string, TPtr<TMemorySurface>> mBitmaps;
  std::map<std::string, int> mLoads;
};

// The memory image port (the port of the generated resources' tests) at
// the interface's scale.
class TImageFilePort : public TMemoryImagePort {
 public:
  // At the interface's scale, as the X11 port makes them.
  TPtr<TSurface> CreateLockedOffscreenSurface(const TSurfaceSize& size,
                                              const TRestoreCallback& restoreCallback) override;
  int DeviceScale() const override;
};

// A memory surface that also notes every text drawn ("x,y:text") and
// measures each character 7 pixels wide, so that text placement shows
// without a font engine.
class TTextSurface : public TMemorySurface {
 public:
  TTextSurface(int width, int height);

  int TextWidth(const TString& text, TFontRole role) const override;
  TPoint DrawText(const TPoint& position, const TString& text, const TColor& color,
                  TFontRole role) override;
  TPoint DrawRotatedText(const TPoint& position, const TString& text, const TColor& color,
                         TTextDirection direction, TFontRole role) override;

  std::vector<std::string> mTexts;
};
TPtr<TTextSurface> MakeTextSurface(int width, int height);

// A bitmap of the size: a horizontal ramp of greys from 64 to 191 with a
// white top row and a black bottom row, so that scaling, tinting and
// overlays show in its pixels.
TPtr<TMemorySurface> MakeRampBitmap(int width, int height);
TPtr<TMemorySurface> MakeFlatBitmap(int width, int height, const TColor& color);

// One plug-in instance in the GUI role with the bitmap port, the document
// core with the theme upgrades, and the skin's resources in the test's own
// folder (no default theme and no texture set until a test makes them).
class SkinFixture : public testing::Test {
 protected:
  SkinFixture();
  ~SkinFixture() override;
  static void SetUpTestSuite();
  static void TearDownTestSuite();

  // Writes the 13 files of a set (the bitmaps registered with the port);
  // `missing` names a file left out, `variants` files written as their
  // "Win.bmp" variant only.
  void MakeTextureSet(const std::string& name, const std::string& missing = "",
                      const std::vector<std::string>& variants = {});
  std::string TextureFolder(const std::string& set) const;
  // A file below the test's folder with the text.
  std::string WriteFile(const std::string& relativePath, const std::string& text);
  // The instance's theme, made on first use (from the default theme).
  TSkinColors& Colors();
  // The instance's skin with the texture set, made or reloaded.
  TSkin& Skin(const std::string& set);
  // The messages shown while the fixture lives, as "<kind>: <text>".
  const std::vector<std::string>& Messages() const { return mMessages; }

  TTestPluginInstance mInstance;
  TScopedThreadRole mGuiRole{kThreadRoleGui};
  TBitmapPort mPort;
  std::string mFolder;
  std::vector<std::string> mMessages;

 private:
  static void Present(void* owner, const TString& text, TMessageKind kind);
};

// The test's folder as the skin's resource folder with the generated
// images written into it; the files are decoded by a real image port.
class GeneratedSkinFixture : public SkinFixture {
 protected:
  GeneratedSkinFixture();
  TPtr<TMemorySurface> Canvas(int width, int height, const TColor& color);

  TImageFilePort mFiles;
};

// The PNG screenshot of a surface in the test's folder below test-tmp.
std::string WriteScreenshot(const TSurface& surface, const std::string& name);

}  // namespace SkinRig

}  // namespace velmora
