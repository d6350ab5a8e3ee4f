#pragma once

#include <cstdint>

#include "gui/views/BackgroundView.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/View.h"

namespace velmora::SamplePaneLayout {

// The spacers and separators the sample pane and its properties panel are
// built of.
inline TPtr<TView> Spacer(int32_t height) {
  TPtr<TView> spacer(new TView());
  spacer->SetLengths(NewGrowingLength(), NewFixedLength(height));
  return spacer;
}

// A spacer, a shaded line and a spacer, 6 + 2 + 6 pixels high.
inline void AddSeparator(TView& column) {
  column.AddChild(Spacer(6));
  TPtr<TBackgroundView> separator(new TBackgroundView(kBackgroundBodyShade));
  separator->SetLengths(NewGrowingLength(), NewFixedLength(2));
  column.AddChild(separator);
  column.AddChild(Spacer(6));
}

}  // namespace velmora::SamplePaneLayout
