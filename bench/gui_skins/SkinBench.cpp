// Redraws a 1920 x 1080 frame of body, inner body and control bar panels in
// all three states with a texture set of generated bitmaps, after one frame
// prepared every size. The aim: a redraw under 8 ms. The allocations of a
// redraw (none expected) are the counter "allocations".

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "SkinBenchSupport.h"
#include "support/BenchConfig.h"
#include "support/BenchInstance.h"

namespace velmora {

namespace {

// Only the names count: the fill writes the same few bytes of text under each, and TBenchPort
// never opens a file, since its LoadBitmapFile ignores the path.
const char* const kBenchSetFiles[] = {"ButtonBlending.bmp",
                                      "RoundButtonBlending.bmp",
                                      "PressedRoundButtonBlending.bmp",
                                      "PressedButtonBlending.bmp",
                                      "HScrollBarBlending.bmp",
                                      "VScrollBarBlending.bmp",
                                      "HSliderBlending.bmp",
                                      "VSliderBlending.bmp",
                                      "ValueBackBlending.bmp",
                                      "PanelBlending.bmp",
                                      "ControlBarBlending.bmp",
                                      "InnerBodyTexture.bmp",
                                      "BodyTexture.bmp"};

// Memory surfaces, and a grey ramp for every bitmap asked for.
class TBenchPort : public TGraphPort {
 public:
  // Gives no surface, as the benchmark draws straight into a memory surface and opens no window.
  TPtr<TSurface> CreateWindowSurface(TWindow&, const TSurfaceSize&) override { return {}; }
  void PresentDirtyRects(TWindow&, const TList<TRect>&) override {}
  TPtr<TSurface> CreateLockedOffscreenSurface(const TSurfaceSize& size,
                                              const TRestoreCallback&) override {
    return MakeLockedSurface(size.mWidth, size.mHeight, TPixelFormatId::kBgra32);
  }
  TPtr<TSurface> LoadBitmapFile(const TString&, const TRestoreCallback&, bool) override {
    TPtr<TMemorySurface> bitmap = MakeLockedSurface(64, 32, TPixelFormatId::kBgra32);
    for (int x = 0; x < 64; ++x) {
      // Runs from 64 at x = 0 to 190 at x = 63, so it stays inside the 0 to 255 of a colour
      // channel.
      const int grey = 64 + x * 2;
      bitmap->FillRect(TRect{x, 0, 1, 32}, TColor(grey, grey, grey), 1.0f);
    }
    return bitmap;
  }
};

// The locals are destroyed in reverse order, so the skin goes while the port, the GUI role and the
// instance still exist. Keep the skin declared after them.
void BM_SkinPanelFrame(benchmark::State& state) {
  const BenchConfig::TTemporaryConfigFolder config("skin_bench");
  BenchConfig::TBenchInstance instance;
  TScopedThreadRole guiRole(kThreadRoleGui);
  TBenchPort port;
  // The fill runs inside the constructor, before colours and skin are created, so the files are
  // there by then. Its folder name must match the texture set, "Bench"; the path passed in already
  // ends with a slash.
  const SkinBench::TBenchSkin skin("skin-bench", TString(u"Bench"), [](const std::string& folder) {
    std::filesystem::create_directories(folder + "Skin/Textures/Bench");
    for (const char* file : kBenchSetFiles) {
      std::ofstream(folder + "Skin/Textures/Bench/" + file) << "bitmap";
    }
    return true;
  });
  TPtr<TMemorySurface> frame = MakeLockedSurface(1920, 1080, TPixelFormatId::kBgra32);
  const int kinds[] = {kSkinPanelBody, kSkinPanelInnerBody, kSkinPanelControlBar};
  // 18 rows of 12 cells give 216 panels. The row picks the kind and the column the state, so each
  // of the nine pairs is drawn 24 times. A panel is 4 pixels smaller than its cell of 160 x 60;
  // the last one ends at 1916 x 1076, inside the frame.
  const auto drawFrame = [&] {
    for (int row = 0; row < 1080 / 60; ++row) {
      for (int column = 0; column < 1920 / 160; ++column) {
        DrawTexturedPanel(*frame, TRect{column * 160, row * 60, 156, 56}, kinds[row % 3],
                          column % 3, TString(), TColor(), 0, TFontRole::kStandard);
      }
    }
  };
  drawFrame();
  for (auto _ : state) {
    drawFrame();
    // Makes the compiler treat the pixels as read, so that it can't drop the drawing.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SkinPanelFrame)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace velmora

// Stands outside the namespaces because it defines the program's main.
BENCHMARK_MAIN();
