// The keyboard preferences page at 1920 x 1080 over a main window's
// registry of 8 categories, 5 topics each and 10 bindings a topic, all
// with keys, every row unfolded so that the list shows a key hint on each
// visible row. BM_KeyboardPageFullRedraw paints the whole page; the aim is
// under 8 ms. BM_KeyboardPageIdleFrame paints frames in which nothing
// changed: its counters "draws" and "allocations" over 1,000 of them must
// stay 0.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ViewsBenchSupport.h"
#include "foundation/text/ValueText.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/keybindings/KeyboardTranslator.h"
#include "gui/keybindings/pages/KeyboardBindingListView.h"
#include "gui/keybindings/pages/KeyboardConfigsView.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/windows/Window.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/BaseViewsPrefs.h"

namespace velmora {

namespace {

int64_t gKeyboardPageDraws = 0;
TWindow* gBenchMainWindow = nullptr;

// Counts its paints: any dirty spot on the page paints it.
class TCountingKeyboardPage : public TKeyboardConfigsView {
 public:
  void Draw(TSurface& surface) override {
    ++gKeyboardPageDraws;
    TKeyboardConfigsView::Draw(surface);
  }
};

void BenchHandler(bool /*released*/, bool /*repeated*/) {}

struct TKeyboardPageBench : ViewsBench::TFullHdFrame {
  TKeyboardPageBench() {
    // The generated icons beside the program, the theme's colours; the text
    // drawn in the bench port's font.
    InitFontLibrary();
    mpPort = std::make_unique<ViewsBench::TFontBenchGraphPort>();
    TBaseViewsPrefs::Create(false);
    TGraphPortPrefs::Create(false);
    TSkinColors::Create(false)->TextureSet() = TString(u"None");
    TSkin::CreateInstance(false);
    TKeyboardTranslator::Create(false);
    RegisterKeyBindingClasses();
    // A window without a platform window: only its registry is asked.
    mpWindow = new TWindow(nullptr, kMainWindowKind);
    gBenchMainWindow = mpWindow.Get();
    mSavedHooks = WindowApplicationHooks();
    WindowApplicationHooks().mpMainWindow = [] { return gBenchMainWindow; };
    FillBindings();
    mpPage = new TCountingKeyboardPage();
    mpFrame->AddChild(mpPage);
    mpPage->BindingList().ExpandAll();
    Paint();
  }
  ~TKeyboardPageBench() {
    mpFrame.Reset();
    mpPage.Reset();
    WindowApplicationHooks() = mSavedHooks;
    gBenchMainWindow = nullptr;
    mpWindow.Reset();
    TKeyboardTranslator::Destroy();
    TSkin::DestroyInstance();
    TSkinColors::Destroy();
    TGraphPortPrefs::Destroy();
    TBaseViewsPrefs::Destroy();
    mpPort.reset();
    ExitFontLibrary();
  }

  // Each binding its own key: letters and F keys with the four modifier
  // sets, so that the hints show icons too.
  void FillBindings() {
    auto& bindings = *dynamic_cast<TKeyboardBindings*>(mpWindow->KeyBindings());
    int key = 0;
    for (int category = 0; category < 8; ++category) {
      const TString name = category == 0 ? TString(u"Global")
                                         : TString(u"Category ") + IntToString(category);
      bindings.AddCategory(name, KeyBindingScopeOf<TWindow>());
      for (int topic = 0; topic < 5; ++topic) {
        for (int binding = 0; binding < 10; ++binding, ++key) {
          const int32_t code = key % 2 == 0 ? kKeyCodeA + key % 26 : kKeyCodeF1 + key % 12;
          bindings.AddBinding(name, TString(u"Topic ") + IntToString(topic),
                              TString(u"Command ") + IntToString(binding), &BenchHandler,
                              TKeyboardKey(code, (key / 26) % 4 * kKeyModifierControl), true);
        }
      }
    }
  }

  std::unique_ptr<ViewsBench::TFontBenchGraphPort> mpPort;
  TPtr<TWindow> mpWindow;
  TWindowApplicationHooks mSavedHooks;
  TPtr<TCountingKeyboardPage> mpPage;
};

void BM_KeyboardPageFullRedraw(benchmark::State& state) {
  TKeyboardPageBench bench;
  bench.FullRedraw(state);
  state.counters["rows"] = double(bench.mpPage->BindingList().ItemCount());
}
BENCHMARK(BM_KeyboardPageFullRedraw)->Unit(benchmark::kMillisecond);

void BM_KeyboardPageIdleFrame(benchmark::State& state) {
  TKeyboardPageBench bench;
  gKeyboardPageDraws = 0;
  bench.IdleFrames(state, [&] { state.counters["draws"] = double(gKeyboardPageDraws); });
}
BENCHMARK(BM_KeyboardPageIdleFrame);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
