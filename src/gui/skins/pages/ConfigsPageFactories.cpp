#include "gui/skins/pages/ConfigsPageFactories.h"

#include "gui/platform/fonts/FontEngine.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"

namespace velmora {

namespace {

constexpr int32_t kPageCaptionWidth = 330;
constexpr int32_t kPageCaptionAlignment = 2;

}  // namespace

TPtr<TRackView> NewConfigsPageColumnRack() {
  const TPtr<TRackView> rack(new TUniformedColumnRack());
  rack->SetBackgroundStyle(kBackgroundInnerBodyPanel);
  rack->SetMargin(4);
  rack->SetSpacing(0, 0);
  return rack;
}

TPtr<TRackView> NewConfigsPageSpacedColumnRack() {
  const TPtr<TRackView> rack(new TUniformedColumnRack());
  rack->SetMargin(0);
  rack->SetSpacing(4, 4);
  return rack;
}

TPtr<TDynamicColumnLayoutView> NewConfigsPageColumnLayout() {
  const TPtr<TDynamicColumnLayoutView> layout(new TDynamicColumnLayoutView());
  layout->SetMargin(0);
  layout->SetSpacing(4);
  return layout;
}

TPtr<TTextView> NewConfigsPageCaption(const TString& text) {
  const TPtr<TTextView> caption(
      new TTextView(text, kTextColorStrongBody, kPageCaptionAlignment, TFontRole::kBold));
  caption->SetSize(kPageCaptionWidth, caption->Height());
  return caption;
}

}  // namespace velmora
