#pragma once

#include "gui/widgets/PreferencePaneView.h"

namespace velmora {

class TDynamicColumnLayoutView;
class TRackView;
template <typename T>
class TValue;
template <typename T>
class TValueBox;

// The plug-in's GUI preferences page: "General" (compact start, tooltips,
// mouse warping, effects, updates and the frame rate limit) and "Phrase
// Editor" (drag and drop, zeros, highlighting, line numbers, font and
// spacing). Every control writes its preference at once. The compact
// start is the plug-in's own preference, handed in from above. GUI role.
class TPlexaGuiConfigsView : public TPreferencePaneView {
 public:
  explicit TPlexaGuiConfigsView(TValue<bool>& alwaysStartInCompactMode);
  ~TPlexaGuiConfigsView() override;

  TString Title() const override { return TString(u"GUI Preferences"); }
  TString SidebarName() const override { return TString(u"GUI"); }
  TPtr<TRecolorableBitmap> Icon() const override;

  TRackView& GeneralRack() const { return *mpGeneralRack; }
  TRackView& PhraseEditorRack() const { return *mpPhraseEditorRack; }
  TValueBox<int>& FrameRateBox() const { return *mpFrameRateBox; }

 private:
  TPtr<TRackView> NewGeneralRack(TValue<bool>& alwaysStartInCompactMode);
  TPtr<TRackView> NewPhraseEditorRack();

  TPtr<TDynamicColumnLayoutView> mpLayout;
  TPtr<TRackView> mpGeneralRack;
  TPtr<TRackView> mpPhraseEditorRack;
  TPtr<TValueBox<int>> mpFrameRateBox;
};

}  // namespace velmora
