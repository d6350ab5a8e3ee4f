#pragma once

#include "gui/widgets/PreferencePaneView.h"

namespace velmora {

class TDynamicColumnLayoutView;

// The plug-in's file preferences page: the stored defaults of the WAV,
// raw audio and device chain imports, edited at once. The plug-in offers
// no MIDI import and no sample format choice here. GUI role.
class TPlexaFileConfigsView : public TPreferencePaneView {
 public:
  TPlexaFileConfigsView();
  ~TPlexaFileConfigsView() override;

  TString Title() const override { return TString(u"Im/Export Preferences"); }
  TString SidebarName() const override { return TString(u"Files"); }
  TPtr<TRecolorableBitmap> Icon() const override;

 private:
  TPtr<TDynamicColumnLayoutView> mpLayout;
};

// A preference page's column that takes the space left below the others.
TPtr<TView> NewConfigsPageFiller();

}  // namespace velmora
