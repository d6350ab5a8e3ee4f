/*
 * Builds the preferences page as one column: the WAV, raw audio and device chain import groups,
 * each given its own stored preferences object, then a filler for the height they leave.
 */
#include "editors/plugin_views/PlexaFileConfigsView.h"

#include "editors/plugin_views/ImportOptionsViews.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "gui/skins/pages/ConfigsPageFactories.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/RackView.h"
#include "gui/views/SizePolicy.h"
#include "gui/views/SkinBitmaps.h"

namespace velmora {

namespace {

constexpr int32_t kPageHeight = 470;

}  // namespace

TPtr<TView> NewConfigsPageFiller() {
  const TPtr<TRackView> filler = NewConfigsPageColumnRack();
  // One dynamic policy serves both axes, so the filler can stretch in width as well as in height.
  const TPtr<TLengthPolicy> free(SharedDynamicLength());
  filler->SetSizePolicy(TPtr<TSizePolicy>(new TSizePolicy(free, free)));
  return filler;
}

TPlexaFileConfigsView::TPlexaFileConfigsView() : mpLayout(NewConfigsPageColumnLayout()) {
  TVelmoraSongViewsPrefs* prefs = TVelmoraSongViewsPrefs::Instance();
  int32_t width = 0;
  // Without the preferences singleton the page holds just the filler and its width stays 0.
  if (prefs) {
    const TPtr<TView> wav = BuildWavImportOptionsView(false, *prefs->mpWavImportPrefs);
    // The WAV group's width becomes the page's width; the other two groups are not measured.
    width = wav->Width();
    mpLayout->AddChild(wav);
    mpLayout->AddChild(BuildRawImportOptionsView(false, *prefs->mpRawImportPrefs));
    mpLayout->AddChild(BuildDeviceChainImportOptionsView(false, *prefs->mpDeviceChainImportPrefs));
  }
  mpLayout->AddChild(NewConfigsPageFiller());
  AddChild(mpLayout);
  mpLayout->SetSize(width, kPageHeight);
  SetSize(width, kPageHeight);
}

TPlexaFileConfigsView::~TPlexaFileConfigsView() = default;

TPtr<TRecolorableBitmap> TPlexaFileConfigsView::Icon() const {
  return LoadSkinBitmap<TRecolorableBitmap>(TString(u"Icons/PrefsImport.bmp"));
}

}  // namespace velmora
