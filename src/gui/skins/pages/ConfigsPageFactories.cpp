/*
 * Builds the racks, captions and captioned switches that preference pages are put together from,
 * and puts key binding categories in display order. The view functions create a fresh object per
 * call and hand it back in a counted pointer, so a caller may restyle its result without touching
 * another page.
 */
#include "gui/skins/pages/ConfigsPageFactories.h"

#include "foundation/product/ProductMacros.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/SwitchButton.h"

namespace velmora {

namespace {

constexpr int32_t kPageCaptionWidth = 330;
constexpr int32_t kPageCaptionAlignment = 2;
constexpr int32_t kPageSwitchSize = 18;
const char16_t kGlobalCategoryName[] = u"Global";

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
  // Only the width is fixed; the height stays what the text view chose for itself.
  caption->SetSize(kPageCaptionWidth, caption->Height());
  return caption;
}

TPtr<TView> NewCaptionedSwitch(TValue<bool>& value, const TString& caption,
                               const TString& toolTip) {
  TPtr<TSwitchButton<bool>> button(new TSwitchButton<bool>(value, kSwitchIconRounded));
  button->SetSize(kPageSwitchSize, kPageSwitchSize);
  TPtr<TView> pair(new TSwitchButtonViewPair<bool>(button, ExpandProductMacros(caption), -1));
  if (!toolTip.IsEmpty()) pair->SetToolTip(ExpandProductMacros(toolTip));
  return pair;
}

TStringList SortedKeyBindingCategoryNames(const TKeyboardBindings& bindings) {
  TStringList names = bindings.CategoryNames();
  // Taken out before the sort and put back after it, so the sort can't move it: Mixer, Global,
  // Edit becomes Global, Edit, Mixer. A registry without categories gives a list of just "Global".
  names.Remove(TString(kGlobalCategoryName));
  names.Sort();
  names.Insert(TString(kGlobalCategoryName), 0);
  return names;
}

}  // namespace velmora
