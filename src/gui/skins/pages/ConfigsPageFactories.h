#pragma once

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"

namespace velmora {

class TDynamicColumnLayoutView;
class TKeyboardBindings;
class TRackView;
class TTextView;
class TView;
template <typename T>
class TValue;

// What every preference page is built of, so that the pages share their
// background, spacing and caption style.

// A column on the inner body panel, 4 pixels of margin, no spacing.
TPtr<TRackView> NewConfigsPageColumnRack();
// A column with no margin and 4 pixels between its children.
TPtr<TRackView> NewConfigsPageSpacedColumnRack();
TPtr<TDynamicColumnLayoutView> NewConfigsPageColumnLayout();
// A bold caption centred in 330 pixels.
TPtr<TTextView> NewConfigsPageCaption(const TString& text);
// A check-box switch of 18 x 18 with its caption after it, as the option
// and preference pages show them; no tooltip for an empty one. Caption and
// tooltip get the product's names.
TPtr<TView> NewCaptionedSwitch(TValue<bool>& value, const TString& caption, const TString& toolTip);

// The registry's category names, "Global" first (also when it has none),
// the others after it in ascending order.
TStringList SortedKeyBindingCategoryNames(const TKeyboardBindings& bindings);

}  // namespace velmora
