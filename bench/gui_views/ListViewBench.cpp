// A full-HD main frame filled by one list of 10,000 items under its search
// field. BM_ListViewFilterOneCharacter types one character into the search
// field (alternating two, each replacing the last, so each round filters
// anew): the field writes the search text, which filters all items; then
// the whole 1080-pixel list is painted (the aim: under 8 ms);
// BM_ListViewIdleFrame paints frames in which nothing changed: its counters
// "draws" and "allocations" over 1,000 of them must stay 0.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ViewsBenchSupport.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/ListView.h"
#include "gui/views/TextField.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

constexpr int kListItems = 10000;

int64_t gRowDraws = 0;

class TCountingList : public TListView {
 public:
  explicit TCountingList(const TList<TString>& items) : TListView(items) {}
  void DrawRow(TSurface& surface, int32_t y, int32_t index, const TColor& textColor,
               const TColor& backColor) override {
    ++gRowDraws;
    TListView::DrawRow(surface, y, index, textColor, backColor);
  }
};

struct TListViewFrame : ViewsBench::TFullHdFrame {
  TListViewFrame() {
    InitFontLibrary();
    mpPort = std::make_unique<ViewsBench::TFontBenchGraphPort>();
    TSkinColors::Create(false)->TextureSet() = TString(u"None");
    TSkin::CreateInstance(false);
    const char* kinds[] = {"Kick", "Snare", "Hat", "Pad", "Bass", "Lead", "Pluck", "Choir"};
    TList<TString> items;
    for (int i = 0; i < kListItems; ++i) {
      const std::string text = std::string(kinds[i % 8]) + " " + std::to_string(i) + ".xvms";
      TString item;
      item.FromMultiByte(text.c_str(), kStringEncodingUtf8);
      items.Append(item);
    }
    mpList = new TCountingList(items);
    mpList->SetMultiSelection(true);
    mpList->ShowSearchField();
    mpFrame->AddChild(mpList);
    mpList->SetSize(1920, 1080);
    mpList->SelectRange(3, 40);
    mpFrame->RefreshRecursive();
    mpFrame->Invalidate();
    mpFrame->DrawDirtyRects(mPainted, *mpSurface);
  }
  ~TListViewFrame() {
    mpFrame = nullptr;
    mpList = nullptr;
    TSkin::DestroyInstance();
    TSkinColors::Destroy();
    mpPort.reset();
    ExitFontLibrary();
  }

  std::unique_ptr<ViewsBench::TFontBenchGraphPort> mpPort;
  TPtr<TCountingList> mpList;
};

void BM_ListViewFilterOneCharacter(benchmark::State& state) {
  TListViewFrame bench;
  TTextField& field = *bench.mpList->SearchField();
  field.BeginEditing();
  const char16_t typed[] = {u'7', u'a'};
  int round = 0;
  gRowDraws = 0;
  for (auto _ : state) {
    // The typed character replaces the one typed before.
    field.SelectAll();
    field.OnKeyboardEvent(TKeyboardKey::ForCharacter(typed[round++ % 2]), 0, false);
    bench.Paint();
    benchmark::ClobberMemory();
  }
  state.counters["shown"] = double(bench.mpList->ItemCount());
  state.counters["search length"] = double(bench.mpList->SearchText().Length());
  state.counters["rows drawn"] =
      benchmark::Counter(double(gRowDraws), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ListViewFilterOneCharacter)->Unit(benchmark::kMillisecond);

void BM_ListViewIdleFrame(benchmark::State& state) {
  TListViewFrame bench;
  bench.Paint();
  gRowDraws = 0;
  bench.IdleFrames(state, [&] {
    state.counters["draws"] = double(gRowDraws);
  });
}
BENCHMARK(BM_ListViewIdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velmora
