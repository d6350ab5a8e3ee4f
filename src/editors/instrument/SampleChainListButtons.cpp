/*
 * Builds an icon button from a skin icon, expands the product macros in its tooltip and turns on
 * auto repeat, so that holding the button down repeats its action.
 */
#include "editors/instrument/SampleChainListButtons.h"

#include "foundation/product/ProductMacros.h"
#include "gui/views/Button.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/SkinBitmaps.h"

namespace velmora {

TPtr<TButton> ChainListIconButton(const char16_t* icon, int32_t drawKind, const char16_t* toolTip) {
  TPtr<TButton> button(new TButton());
  const TPtr<TBitmap> bitmap(LoadKeyedSkinIcon(TString(icon)));
  button->SetBitmaps(bitmap, bitmap, true);
  button->SetDrawKind(drawKind);
  button->SetToolTip(ExpandProductMacros(TString(toolTip)));
  button->SetAutoRepeat(true);
  return FixedSized(button, 18, 18);
}

}  // namespace velmora
