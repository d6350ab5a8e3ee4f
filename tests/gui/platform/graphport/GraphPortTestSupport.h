#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/system/TestPluginInstance.h"
#include "gui/platform/fonts/Font.h"
#include "gui/platform/graphport/PixelCopyGraphPort.h"
#include "gui/platform/graphport/SurfaceImpl.h"

namespace velmora {

namespace GraphPortTest {

// A graph port of heap surfaces in one pixel format that counts the image
// files it reads and answers the role fonts the test gives it.
class TMemoryGraphPort : public TPixelCopyGraphPort {
 public:
  explicit TMemoryGraphPort(TPixelFormatId format = TPixelFormatId::kBgra32) : mFormat(format) {}

  TPtr<TSurface> CreateOffscreenSurface(const TSurfaceSize& size) override;
  TPtr<TSurface> CreateLockedOffscreenSurface(const TSurfaceSize& size,
                                              const TRestoreCallback& restoreCallback) override;
  TPtr<TSurface> CreateWindowSurface(TWindow&, const TSurfaceSize& size) override {
    return CreateOffscreenSurface(size);
  }
  void PresentDirtyRects(TWindow&, const TList<TRect>&) override {}
  TFont* FontOfRole(TFontRole) const override { return mpFont.Get(); }
  int DeviceScale() const override { return mScale; }

  // Reads per path as given.
  std::map<std::string, int> mReads;
  TPtr<TFont> mpFont;
  // Images are loaded for this interface scale.
  int mScale = 1;

 protected:
  bool ReadImageFile(const TString& path, std::vector<uint8_t>& bytes) override;

 private:
  TPixelFormatId mFormat;
};

// A plug-in instance with a memory graph port and a log of its own.
class TGraphPortFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string LogText() const;
  int LogCount(const std::string& line) const;
  TMemoryGraphPort& Port() const { return *mpPort; }
  // Installs a port of the format in place of the current one.
  void UsePort(TPixelFormatId format);

  std::string mFolder;

 private:
  TTestPluginInstance mInstance;
  TMemoryGraphPort* mpPort = nullptr;
};

std::string Utf8(const TString& text);

}  // namespace GraphPortTest

}  // namespace velmora
