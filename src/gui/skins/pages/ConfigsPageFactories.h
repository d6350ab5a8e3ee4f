#pragma once

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"

namespace velmora {

class TDynamicColumnLayoutView;
class TRackView;
class TTextView;

// What every preference page is built of, so that the pages share their
// background, spacing and caption style.

// A column on the inner body panel, 4 pixels of margin, no spacing.
TPtr<TRackView> NewConfigsPageColumnRack();
// A column with no margin and 4 pixels between its children.
TPtr<TRackView> NewConfigsPageSpacedColumnRack();
TPtr<TDynamicColumnLayoutView> NewConfigsPageColumnLayout();
// A bold caption centred in 330 pixels.
TPtr<TTextView> NewConfigsPageCaption(const TString& text);

}  // namespace velmora
