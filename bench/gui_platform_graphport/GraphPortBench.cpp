// Presentation and image loading of the graph port on the X display named
// by $DISPLAY (run under xvfb-run -a). Rounds alternate our side and a
// peer's: 50 small dirty rectangles of a 1280 x 800 window (merged, sent
// through shared memory) and the whole surface the same way, each beside a
// plain whole-window XPutImage of an image in heap memory with XSync;
// LoadBitmapFile of a 16 x 16 PNG (cached) and of a 64 x 64 PNG (decoded
// every time) beside FreeImage_Load of the same file. ratio_to_peer is our
// time over theirs (below 1 is faster).

#include <FreeImage.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "gui/platform/graphport/GraphPortImpl.h"
#include "gui/platform/graphport/x11/XWindowImpl.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/windows/Window.h"
#include "support/BenchConfig.h"
#include "support/BenchInstance.h"
#include "support/PeerRounds.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velmora {

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

// A mapped window of the bench's own connection, our graph port presenting
// into it, and the peer's heap image of the same size.
struct TPresentBench {
  TPresentBench() : mConfig("graphport-bench"), mPrefs(TPoint{kWidth, kHeight}) {
    mpDisplay = XOpenDisplay(nullptr);
    if (!mpDisplay) return;
    const int screen = DefaultScreen(mpDisplay);
    mWindow = XCreateSimpleWindow(mpDisplay, RootWindow(mpDisplay, screen), 0, 0, kWidth, kHeight,
                                  0, 0, 0);
    XMapWindow(mpDisplay, mWindow);
    XSync(mpDisplay, False);
    X11Test::TXWindowImpl::Use(mWindow, TSurfaceSize{kWidth, kHeight});
    TGraphPortImpl::CreateInstance();
    mPrefs.mCompatibilityBlitMode = false;
    mpWindow = new TWindow(nullptr, kMainWindowKind);
    mpWindow->RecreateSurface();
    const int depth = DefaultDepth(mpDisplay, screen);
    mpPeerImage =
        XCreateImage(mpDisplay, DefaultVisual(mpDisplay, screen), static_cast<unsigned>(depth),
                     ZPixmap, 0, nullptr, kWidth, kHeight, 32, 0);
    mpPeerImage->data = static_cast<char*>(
        std::calloc(static_cast<size_t>(mpPeerImage->bytes_per_line) * kHeight, 1));
    mGc = XCreateGC(mpDisplay, mWindow, 0, nullptr);
    for (int index = 0; index < 50; ++index) {
      mSmallRects.Append(TRect{(index * 97) % (kWidth - 16), (index * 61) % (kHeight - 16), 12, 9});
    }
    mWhole.Append(TRect{0, 0, kWidth, kHeight});
  }
  ~TPresentBench() {
    if (!mpDisplay) return;
    XFreeGC(mpDisplay, mGc);
    XDestroyImage(mpPeerImage);
    mpWindow = nullptr;
    TGraphPortImpl::DestroyInstance();
    X11Test::TXWindowImpl::StopUsing();
    XDestroyWindow(mpDisplay, mWindow);
    XCloseDisplay(mpDisplay);
  }
  void PeerPut() {
    XPutImage(mpDisplay, mWindow, mGc, mpPeerImage, 0, 0, 0, 0, kWidth, kHeight);
    XSync(mpDisplay, False);
  }

  BenchConfig::TTemporaryConfigFolder mConfig;
  BenchConfig::TBenchInstance mInstance;
  TGraphPortPrefs mPrefs;
  Display* mpDisplay = nullptr;
  Window mWindow = 0;
  GC mGc = nullptr;
  XImage* mpPeerImage = nullptr;
  TPtr<TWindow> mpWindow;
  TList<TRect> mSmallRects;
  TList<TRect> mWhole;
};

void Present(benchmark::State& bench, bool whole) {
  TPresentBench present;
  if (!present.mpDisplay) {
    bench.SkipWithError("no X display: run under xvfb-run -a");
    return;
  }
  TGraphPort* graphPort = TGraphPort::Instance();
  const TList<TRect>& rects = whole ? present.mWhole : present.mSmallRects;
  PeerRounds::RunRounds(
      bench, 1, [&] { graphPort->PresentDirtyRects(*present.mpWindow, rects); },
      [&] { present.PeerPut(); });
}

void BM_PresentFiftyRects(benchmark::State& bench) { Present(bench, false); }
void BM_PresentWholeSurface(benchmark::State& bench) { Present(bench, true); }

// A PNG of the size written by FreeImage into a temporary folder.
std::string WritePng(int side) {
  const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                           "/graphport-bench-" + std::to_string(side) + ".png";
  FIBITMAP* image = FreeImage_Allocate(side, side, 32);
  for (int y = 0; y < side; ++y) {
    BYTE* line = FreeImage_GetScanLine(image, y);
    for (int x = 0; x < side * 4; ++x) line[x] = static_cast<BYTE>(x * 7 + y);
  }
  FreeImage_Save(FIF_PNG, image, path.c_str(), 0);
  FreeImage_Unload(image);
  return path;
}

void Load(benchmark::State& bench, int side) {
  TPresentBench present;
  if (!present.mpDisplay) {
    bench.SkipWithError("no X display: run under xvfb-run -a");
    return;
  }
  const std::string path = WritePng(side);
  const TString ourPath = TString().FromMultiByte(path.c_str());
  TGraphPort* graphPort = TGraphPort::Instance();
  graphPort->LoadBitmapFile(ourPath, {}, false);
  PeerRounds::RunRounds(
      bench, 1, [&] { benchmark::DoNotOptimize(graphPort->LoadBitmapFile(ourPath, {}, false)); },
      [&] {
        FIBITMAP* image = FreeImage_Load(FIF_PNG, path.c_str(), 0);
        benchmark::DoNotOptimize(image);
        FreeImage_Unload(image);
      });
  std::remove(path.c_str());
}

void BM_LoadBitmapCached(benchmark::State& bench) { Load(bench, 16); }
void BM_LoadBitmapUncached(benchmark::State& bench) { Load(bench, 64); }

}  // namespace

BENCHMARK(BM_PresentFiftyRects)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentWholeSurface)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadBitmapCached)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadBitmapUncached)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace velmora

BENCHMARK_MAIN();
