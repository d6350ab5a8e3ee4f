// A 1920 x 1080 main frame of 40 column racks on body panels holding 1,000
// basic views in turn: buttons, text views and bitmap views, every control
// with an enabled callback. BM_BasicViewsFullRedraw invalidates the whole
// frame and paints it (the aim: under 8 ms); BM_BasicViewsIdleFrame polls
// every callback and paints frames in which nothing changed: its counter
// "allocations" over 1,000 of them must stay 0.

#include <benchmark/benchmark.h>

#include <map>

#include "ViewsBenchSupport.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/platform/fonts/FreetypeFont.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BitmapView.h"
#include "gui/views/Button.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

constexpr int kRacks = 40;
constexpr int kCellsPerRack = 25;

// Nothing here changes it, so each poll gets the same answer and gives a view no reason to
// repaint.
bool gEnabled = true;
bool AlwaysEnabled() { return gEnabled; }

// Of the indices 0 to 999, 334 give buttons, 333 text views and 333 bitmap views. Text views get
// no callback here, which leaves 667 to poll.
TPtr<TView> MakeCell(int index, const TPtr<TBitmap>& bitmap) {
  switch (index % 3) {
    case 0: {
      TPtr<TButton> button(new TButton());
      button->SetCaption(TString(u"Button"));
      button->SetEnabledCallback(&AlwaysEnabled);
      button->SetSize(86, 18);
      return button;
    }
    case 1: {
      TPtr<TTextView> text(new TTextView(TString(u"Text view"), kTextColorBody));
      text->SetSize(86, 18);
      return text;
    }
    default: {
      // All bitmap views share the one bitmap of the frame.
      TPtr<TBitmapView> image(new TBitmapView(bitmap));
      image->SetEnabledCallback(&AlwaysEnabled);
      image->SetSize(86, 18);
      return image;
    }
  }
}

struct TBasicViewsFrame : ViewsBench::TFullHdFrame {
  // Fonts, port, colours and skin are set up before the first view is made; the destructor takes
  // them down in the opposite order.
  TBasicViewsFrame() {
    InitFontLibrary();
    mpPort = std::make_unique<ViewsBench::TFontBenchGraphPort>();
    TSkinColors::Create(false)->TextureSet() = TString(u"None");
    TSkin::CreateInstance(false);
    mpBitmap = new TCustomBitmap(TSurfaceSize{16, 16});
    for (int rackIndex = 0; rackIndex < kRacks; ++rackIndex) {
      TPtr<TColumnRack> rack(new TColumnRack());
      rack->SetBackgroundStyle(kBackgroundBodyPanel);
      rack->SetSpacing(1, 1);
      for (int cell = 0; cell < kCellsPerRack; ++cell) {
        // The index runs on across racks, so they don't all start alike: rack 1 starts at 25, and
        // 25 % 3 = 1 makes a text view.
        rack->AddChild(MakeCell(rackIndex * kCellsPerRack + cell, mpBitmap));
      }
      // Two rows of 20 racks: rack 27 goes to x = 7 * 96 = 672, y = 536. The slots cover 1920 x
      // 1072 of the frame.
      rack->SetPosition((rackIndex % 20) * 96, (rackIndex / 20) * 536);
      mpFrame->AddChild(rack);
    }
    // One whole paint here keeps first-time work out of the timed loops.
    mpFrame->RefreshRecursive();
    mpFrame->Invalidate();
    mpFrame->DrawDirtyRects(mPainted, *mpSurface);
  }
  ~TBasicViewsFrame() {
    // The frame belongs to the base struct, which is destroyed only after this body. Letting go of
    // it and the bitmap by hand releases them while skin, colours, port and fonts still exist.
    mpFrame = nullptr;
    mpBitmap = nullptr;
    TSkin::DestroyInstance();
    TSkinColors::Destroy();
    mpPort.reset();
    ExitFontLibrary();
  }

  std::unique_ptr<ViewsBench::TFontBenchGraphPort> mpPort;
  TPtr<TBitmap> mpBitmap;
};

void BM_BasicViewsFullRedraw(benchmark::State& state) {
  TBasicViewsFrame bench;
  bench.FullRedraw(state);
  // Counts the 1,000 cells, not the 40 racks that hold them.
  state.counters["views"] = kRacks * kCellsPerRack;
}
BENCHMARK(BM_BasicViewsFullRedraw)->Unit(benchmark::kMillisecond);

void BM_BasicViewsIdleFrame(benchmark::State& state) {
  TBasicViewsFrame bench;
  bench.Paint();
  bench.IdleFrames(state, [&] {
    state.counters["painted"] = double(bench.mPainted.Count());
  });
}
BENCHMARK(BM_BasicViewsIdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velmora
