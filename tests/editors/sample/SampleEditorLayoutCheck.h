#pragma once

#include <gtest/gtest.h>

#include "editors/sample/SampleEditorControlBarView.h"
#include "editors/sample/SampleEditorTimeView.h"
#include "editors/sample/SampleEditorToolsView.h"
#include "editors/sample/SampleEditorView.h"
#include "editors/sample/SampleWaveView.h"
#include "gui/views/Button.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/ScrollBar.h"

namespace velmora {

namespace SampleEditorLayout {

// The rows of an editor that fills its window at `size`: margin 6 and
// spacing 2 around the control bar, the waveform column (margin 4, rulers
// of 16), the navigation row (2 + 16 + 2) and the tools row.
inline void ExpectEditorLayout(const TSampleEditorView& editor, const TSurfaceSize& size) {
  const int w = size.mWidth;
  const int h = size.mHeight;
  EXPECT_EQ(editor.MainColumn().AbsoluteRect(), (TRect{0, 0, w, h}));
  EXPECT_EQ(editor.ControlBar().AbsoluteRect(), (TRect{6, 6, w - 12, 18}));
  const int waveformHeight = h - 12 - 18 - 18 - 20 - 3 * 2;
  EXPECT_EQ(editor.WaveformColumn().AbsoluteRect(), (TRect{6, 26, w - 12, waveformHeight}));
  EXPECT_EQ(editor.UpperRuler().AbsoluteRect(), (TRect{10, 30, w - 20, 16}));
  EXPECT_EQ(editor.WaveView().AbsoluteRect(), (TRect{10, 46, w - 20, waveformHeight - 8 - 32}));
  EXPECT_EQ(editor.LowerRuler().AbsoluteRect(),
            (TRect{10, 26 + waveformHeight - 4 - 16, w - 20, 16}));
  const int navigationTop = 26 + waveformHeight + 2;
  EXPECT_EQ(editor.NavigationRow().AbsoluteRect(), (TRect{6, navigationTop, w - 12, 20}));
  // The buttons: 20, a 3-pixel separator, 22 and 22, all 16 high, at the
  // row's right end after the scroll bar.
  const int buttonsLeft = w - 6 - 2 - 67;
  EXPECT_EQ(editor.ScrollBar().AbsoluteRect(), (TRect{8, navigationTop + 2, buttonsLeft - 8, 16}));
  EXPECT_EQ(editor.ViewAllButton().AbsoluteRect(), (TRect{buttonsLeft, navigationTop + 2, 20, 16}));
  EXPECT_EQ(editor.ZoomInVerticalButton().AbsoluteRect(),
            (TRect{buttonsLeft + 23, navigationTop + 2, 22, 16}));
  EXPECT_EQ(editor.ZoomOutVerticalButton().AbsoluteRect(),
            (TRect{buttonsLeft + 45, navigationTop + 2, 22, 16}));
  EXPECT_EQ(editor.ToolsView().AbsoluteRect(), (TRect{6, h - 6 - 18, w - 12, 18}));
}

}  // namespace SampleEditorLayout

}  // namespace velmora
