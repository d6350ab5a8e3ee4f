// A multi-line text field of 600 x 1000 in a full-HD frame, bound to a list
// of 10,000 paragraphs of about 230 characters (two or three lines each).
// BM_MultilineSetText sets and wraps the whole text; BM_MultilineRewrap
// wraps it anew at another width, as a resize does; BM_MultilineFullRedraw
// paints the field scrolled 9,000 paragraphs down (the aim: under 8 ms),
// BM_ScriptFullRedraw the script field there;
// BM_MultilineIdleFrame paints frames of the focused field in which nothing
// changed: its counter "allocations" over 1,000 of them must stay 0.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "gui/platform/fonts/FontLibrary.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/FocusRootView.h"
#include "gui/widgets/MultilineTextField.h"
#include "gui/widgets/ScriptMultiLineTextField.h"
#include "gui_views/ViewsBenchSupport.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

constexpr int kParagraphs = 10000;

TString BenchText() {
  std::u16string text;
  for (int i = 0; i < kParagraphs; ++i) {
    text += u"Paragraph " + std::u16string(1, char16_t(u'A' + i % 26)) +
            u": the comment of an instrument wraps at its blanks, keeps long words whole and "
            u"shows the rest below, line after line, so that a long text reads like a page "
            u"of a book and every word stays where the reader expects it.\n";
  }
  return TString(text.c_str(), int(text.size()));
}

template <typename TField>
struct TMultilineFrame : ViewsBench::TFullHdFrame {
  TMultilineFrame() {
    InitFontLibrary();
    mpPort = std::make_unique<ViewsBench::TFontBenchGraphPort>();
    TSkinColors::Create(false)->TextureSet() = TString(u"None");
    TSkin::CreateInstance(false);
    mpField = new TField(mLines);
    mpField->SetReadOnly(false);
    mpField->SetPosition(20, 20);
    mpField->SetSize(600, 1000);
    mpFrame->AddChild(mpField);
    mText = BenchText();
    mpField->SetText(mText);
  }
  ~TMultilineFrame() {
    mpFrame = nullptr;
    mpField = nullptr;
    TSkin::DestroyInstance();
    TSkinColors::Destroy();
    mpPort.reset();
    ExitFontLibrary();
  }

  std::unique_ptr<ViewsBench::TFontBenchGraphPort> mpPort;
  TParagraphStrings mLines;
  TPtr<TField> mpField;
  TString mText;
};
using TPlainFrame = TMultilineFrame<TMultilineTextField>;

void BM_MultilineSetText(benchmark::State& state) {
  TPlainFrame bench;
  for (auto _ : state) {
    bench.mpField->SetText(bench.mText);
    benchmark::ClobberMemory();
  }
  state.counters["lines"] = bench.mpField->TotalLineCount();
}
BENCHMARK(BM_MultilineSetText)->Unit(benchmark::kMillisecond);

void BM_MultilineRewrap(benchmark::State& state) {
  TPlainFrame bench;
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    bench.mpField->SetSize(wide ? 900 : 600, 1000);
    benchmark::ClobberMemory();
  }
  state.counters["lines"] = bench.mpField->TotalLineCount();
}
BENCHMARK(BM_MultilineRewrap)->Unit(benchmark::kMillisecond);

template <typename TField>
void FieldFullRedraw(benchmark::State& state) {
  TMultilineFrame<TField> bench;
  bench.mpField->SetSelection(TTextPosition{9000, 5}, TTextPosition{9003, 40});
  bench.mpField->ScrollToLine(bench.mpField->TotalLineCount() * 9 / 10);
  bench.Paint();
  bench.FullRedraw(state);
  state.counters["top paragraph"] = bench.mpField->TopLinePosition().mParagraph;
}
void BM_MultilineFullRedraw(benchmark::State& state) {
  FieldFullRedraw<TMultilineTextField>(state);
}
BENCHMARK(BM_MultilineFullRedraw)->Unit(benchmark::kMillisecond);

// The script field scans the paragraphs above the first drawn one for open
// block comments and long strings in each pass.
void BM_ScriptFullRedraw(benchmark::State& state) {
  FieldFullRedraw<TScriptMultiLineTextField>(state);
}
BENCHMARK(BM_ScriptFullRedraw)->Unit(benchmark::kMillisecond);

void BM_MultilineIdleFrame(benchmark::State& state) {
  TPlainFrame bench;
  GrabKeyboardFocus(bench.mpField.Get());
  bench.Paint();
  bench.IdleFrames(state, [&] {
    state.counters["painted"] = double(bench.mPainted.Count());
  });
}
BENCHMARK(BM_MultilineIdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
