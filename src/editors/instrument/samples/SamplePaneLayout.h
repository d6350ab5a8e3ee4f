#pragma once

#include <cstdint>

#include "gui/views/BackgroundView.h"
#include "gui/views/SizePolicy.h"
#include "gui/views/View.h"

namespace velmora::SamplePaneLayout {

// The lengths, spacers and separators the sample pane and its properties
// panel are built of.
inline TPtr<TLengthPolicy> Fixed(int32_t length) { return TPtr<TLengthPolicy>(new TFixedLength(length)); }
inline TPtr<TLengthPolicy> Growing(int32_t minimum) { return TPtr<TLengthPolicy>(new TDynamicLength(minimum, -1)); }

inline TPtr<TView> Spacer(int32_t height) {
  TPtr<TView> spacer(new TView());
  spacer->SetLengths(Growing(0), Fixed(height));
  return spacer;
}

// A spacer, a shaded line and a spacer, 6 + 2 + 6 pixels high.
inline void AddSeparator(TView& column) {
  column.AddChild(Spacer(6));
  TPtr<TBackgroundView> separator(new TBackgroundView(kBackgroundBodyShade));
  separator->SetLengths(Growing(0), Fixed(2));
  column.AddChild(separator);
  column.AddChild(Spacer(6));
}

}  // namespace velmora::SamplePaneLayout
