// Redraws a 1920 x 1080 board of the skin's elements with the generated
// texture set "Default", decoded from its files: panels and control bars,
// 500 buttons in their states, sliders, meters and value boxes, each drawn
// through the skin. Timed after one frame prepared every size; the aim is
// a redraw under 8 ms. The heap calls of a redraw are the counter
// "allocations"; a redraw that allocates stops the benchmark with an error.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/MemoryImagePort.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/skins/SkinImageGenerator.h"
#include "SkinBenchSupport.h"
#include "support/AllocationCounter.h"
#include "support/BenchConfig.h"
#include "support/BenchInstance.h"

namespace velmora {

namespace {

enum class TBoardKind { kPanel, kControlBar, kButton, kHSlider, kVSlider, kMeter, kValueBox };

struct TBoardElement {
  TBoardKind mKind;
  TRect mRect;
  int mState;
};

// What the elements show, made before the timed redraws.
struct TBoardContent {
  TSkin::TMeterRamp mRamp;
  TString mValue{u"-6.02 dB"};
  TString mCaption{u"Button"};
};

// One element through the skin. Each kind is one call, so that a skin
// operation replaces the texture draw in one line where it exists.
void DrawBoardElement(TSkin& skin, TSurface& surface, const TBoardElement& e,
                      const TBoardContent& content) {
  switch (e.mKind) {
    case TBoardKind::kPanel:
      DrawTexturedPanel(surface, e.mRect, e.mState == 0 ? kSkinPanelBody : kSkinPanelInnerBody,
                        e.mState, TString(), TColor(), 0, TFontRole::kStandard);
      break;
    case TBoardKind::kControlBar:
      DrawTexturedPanel(surface, e.mRect, kSkinPanelControlBar, e.mState, TString(), TColor(), 0,
                        TFontRole::kStandard);
      break;
    case TBoardKind::kButton:
      skin.DrawButton(surface, e.mRect, e.mState, 0, nullptr, content.mCaption, 2,
                      TFontRole::kStandard, false, true);
      break;
    case TBoardKind::kHSlider:
      skin.DrawHSlider(surface, e.mRect, e.mRect.mWidth * (e.mState + 1) / 4, e.mState == 1, true,
                       e.mState == 2 ? 1 : 0);
      break;
    case TBoardKind::kVSlider:
      skin.DrawVSlider(surface, e.mRect, e.mRect.mHeight * (e.mState + 1) / 4, e.mState == 1, true,
                       0);
      break;
    case TBoardKind::kMeter:
      skin.DrawHMeterBack(surface, e.mRect);
      skin.DrawHMeterBar(surface, TRect{e.mRect.mX, e.mRect.mY, e.mRect.mWidth * 3 / 4, e.mRect.mHeight},
                         content.mRamp);
      break;
    case TBoardKind::kValueBox: skin.DrawValueBox(surface, e.mRect, content.mValue, 2); break;
  }
}

std::vector<TBoardElement> MakeBoard() {
  std::vector<TBoardElement> board;
  board.push_back({TBoardKind::kPanel, {0, 0, 1920, 1080}, 0});
  board.push_back({TBoardKind::kControlBar, {0, 0, 1920, 24}, 0});
  board.push_back({TBoardKind::kControlBar, {0, 1056, 1920, 24}, 2});
  board.push_back({TBoardKind::kPanel, {8, 30, 1904, 520}, 1});
  // 500 buttons: 25 columns of 20, in the four states.
  for (int i = 0; i < 500; ++i) {
    board.push_back({TBoardKind::kButton, {16 + (i % 25) * 75, 38 + (i / 25) * 25, 68, 18}, i % 4});
  }
  board.push_back({TBoardKind::kPanel, {8, 558, 1904, 490}, 1});
  for (int i = 0; i < 48; ++i) {
    board.push_back(
        {TBoardKind::kHSlider, {16 + (i % 4) * 230, 566 + (i / 4) * 22, 220, 16}, i % 3});
  }
  for (int i = 0; i < 24; ++i) {
    board.push_back({TBoardKind::kVSlider, {940 + i * 24, 566, 16, 260}, i % 3});
  }
  for (int i = 0; i < 32; ++i) {
    board.push_back({TBoardKind::kMeter, {16 + (i % 2) * 470, 840 + (i / 2) * 12, 460, 8}, 0});
  }
  for (int i = 0; i < 90; ++i) {
    board.push_back({TBoardKind::kValueBox, {1530 + (i % 4) * 94, 566 + (i / 4) * 21, 88, 18}, 0});
  }
  return board;
}

void BM_SkinBoardRedraw(benchmark::State& state) {
  const BenchConfig::TTemporaryConfigFolder config("skin_board_bench");
  BenchConfig::TBenchInstance instance;
  TScopedThreadRole guiRole(kThreadRoleGui);
  TMemoryImagePort port;
  RegisterSkinColorsUpgrades();
  const SkinBench::TBenchSkin benchSkin("skin-board", TString(u"Default"), [](const std::string& folder) {
    TString folderText;
    folderText.FromMultiByte(folder.c_str());
    TString error;
    return SkinImages::WriteSkinImages(folderText, error);
  });
  if (!benchSkin.Skin()) {
    state.SkipWithError("the skin images could not be written");
    return;
  }
  TSkin& skin = *benchSkin.Skin();
  TFontEngine::CreateInstance();
  TPtr<TMemorySurface> frame = MakeLockedSurface(1920, 1080, TPixelFormatId::kBgra32);
  const std::vector<TBoardElement> board = MakeBoard();
  TBoardContent content;
  skin.BuildMeterRamp(content.mRamp, TSkin::kMeterRampLevel, 460 * 3 / 4);
  const auto drawBoard = [&] {
    for (const TBoardElement& element : board) DrawBoardElement(skin, *frame, element, content);
  };
  drawBoard();
  uint64_t allocations = 0;
  for (auto _ : state) {
    const uint64_t before = AllocationCounter::ThreadCount();
    drawBoard();
    allocations += AllocationCounter::ThreadCount() - before;
    benchmark::ClobberMemory();
  }
  state.counters["allocations"] = static_cast<double>(allocations);
  state.counters["elements"] = static_cast<double>(board.size());
  if (allocations > 0) state.SkipWithError("a prepared redraw allocated");
  TFontEngine::DestroyInstance();
}
BENCHMARK(BM_SkinBoardRedraw)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace velmora
