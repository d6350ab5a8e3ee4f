// The theme preferences page at 1920 x 1080 with a user theme selected in
// its browser. BM_ThemePageFullRedraw paints the whole page; the aim is
// under 8 ms. BM_ThemePageIdleFrame paints frames in which nothing
// changed, the page's linked values and enabled tests polled each time: its
// counters "draws" and "allocations" over 1,000 of them must stay 0.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ViewsBenchSupport.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/pages/ThemeBrowser.h"
#include "gui/skins/pages/ThemeConfigsView.h"
#include "gui/views/BaseViewsPrefs.h"

namespace velmora {

namespace {

int64_t gThemePageDraws = 0;

// Counts its paints: any dirty spot on the page paints it.
class TCountingThemePage : public TThemeConfigsView {
 public:
  void Draw(TSurface& surface) override {
    ++gThemePageDraws;
    TThemeConfigsView::Draw(surface);
  }
};

struct TThemePageBench : ViewsBench::TFullHdFrame {
  TThemePageBench() {
    // Without resources: the theme's colours, no texture bitmaps or icons;
    // the text drawn in the bench port's font.
    InitFontLibrary();
    mpPort = std::make_unique<ViewsBench::TFontBenchGraphPort>();
    SetThemeFileWildcard(u"*.xvmc");
    TBaseViewsPrefs::Create(false);
    TSkinColors::Create(false)->TextureSet() = TString(u"None");
    TSkin::CreateInstance(false);
    mUserFolder = UserThemesFolder().Path();
    std::filesystem::create_directories(mUserFolder.CString());
    TSkinColors::Instance()->SaveToFile(mUserFolder + u"Bench.xvmc");
    mpPage = new TCountingThemePage();
    mpFrame->AddChild(mpPage);
    TThemeBrowser& browser = mpPage->Browser();
    for (int32_t row = 0; row < browser.ItemCount(); ++row) {
      if (browser.NodeAtRow(row)->DisplayText() == u"Bench") browser.SelectIndex(row);
    }
    Paint();
  }
  ~TThemePageBench() {
    mpFrame.Reset();
    mpPage.Reset();
    std::filesystem::remove(std::string(mUserFolder.CString()) + "Bench.xvmc");
    TSkin::DestroyInstance();
    TSkinColors::Destroy();
    TBaseViewsPrefs::Destroy();
    SetThemeFileWildcard(u"*.xml");
    mpPort.reset();
    ExitFontLibrary();
  }

  std::unique_ptr<ViewsBench::TFontBenchGraphPort> mpPort;
  TString mUserFolder;
  TPtr<TCountingThemePage> mpPage;
};

void BM_ThemePageFullRedraw(benchmark::State& state) {
  TThemePageBench bench;
  bench.FullRedraw(state);
  state.counters["can_delete"] = bench.mpPage->CanDeleteTheme() ? 1.0 : 0.0;
}
BENCHMARK(BM_ThemePageFullRedraw)->Unit(benchmark::kMillisecond);

void BM_ThemePageIdleFrame(benchmark::State& state) {
  TThemePageBench bench;
  gThemePageDraws = 0;
  bench.IdleFrames(state, [&] { state.counters["draws"] = double(gThemePageDraws); });
}
BENCHMARK(BM_ThemePageIdleFrame);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
