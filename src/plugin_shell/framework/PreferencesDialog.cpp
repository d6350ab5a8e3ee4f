/*
 * Builds the preferences window around one stored page index that the sidebar and the page
 * switcher share. The sidebar is given the observable itself and the switcher observes it, so the
 * dialog passes no selection between them. The constructor corrects the index first, then creates
 * both views, and sizes the frame last. Without the base views' preferences there is no stored
 * index, and the first page is shown.
 */
#include "plugin_shell/framework/PreferencesDialog.h"

#include <vector>

#include "foundation/product/ProductMacros.h"
#include "foundation/system/SystemGlobals.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/RackView.h"
#include "gui/views/SwitchableView.h"
#include "gui/widgets/PreferencePaneView.h"
#include "gui/widgets/SidebarChooser.h"

namespace velmora {

namespace {

constexpr int32_t kPageWidth = 338;
constexpr int32_t kPageHeight = 470;
constexpr int32_t kDefaultIconSize = 32;

TObservableBaseType<int>* StoredPage() {
  TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  return prefs ? &prefs->mLastShownPreferencePane : nullptr;
}

// Shows the page the stored index names, following it.
class TStoredPageSwitcher : public TSwitchableView {
 public:
  TStoredPageSwitcher(TObservableBaseType<int>* stored,
                      const TList<TPtr<TPreferencePaneView>>& pages)
      : mStored(stored) {
    for (const TPtr<TPreferencePaneView>& page : pages) {
      AddView(page);
      mPages.push_back(page.Get());
    }
    if (stored) stored->AddObserver(this, &TStoredPageSwitcher::OnStoredChanged, kDeliverDirect);
    // Shows the current page at once instead of waiting for the index to change.
    ShowStored();
  }
  ~TStoredPageSwitcher() override {
    // mStored is weak: if the preferences went first it is null, and there is nothing left to
    // unregister from.
    if (mStored) mStored->RemoveObserver(this, &TStoredPageSwitcher::OnStoredChanged);
  }

 private:
  void OnStoredChanged(TObservable* /*sender*/, TNotificationKind /*kind*/) { ShowStored(); }
  void ShowStored() {
    const int index = mStored ? mStored->Value() : 0;
    // An index outside the pages leaves the current view as it is.
    if (index >= 0 && index < static_cast<int>(mPages.size())) SetCurrentView(mPages[index]);
  }

  TWeakPtr<TObservableBaseType<int>> mStored;
  // In page order, so that the stored index addresses them directly.
  std::vector<TView*> mPages;
};

}  // namespace

TPreferencesDialog::TPreferencesDialog(const TList<TPtr<TPreferencePaneView>>& pages)
    : TDialog(nullptr, kModelessDialogKind, 1, true), mPages(pages) {
  TObservableBaseType<int>* stored = StoredPage();
  // Done before any view reads the index: with 4 pages a stored 4 or 7 becomes 0, while 3 stays.
  if (stored && !(stored->Value() < mPages.Count())) *stored = 0;

  const bool alternative = StartupOptionFlag() == 1;
  const TPtr<TRackView> content(new TUniformedRowRack());
  content->SetMargin(4);
  content->SetSpacing(4, 4);

  const TPtr<TRackView> side(new TUniformedColumnRack());
  side->SetBackgroundStyle(alternative ? 7 : 2);
  side->SetMargin(4);
  TList<TPtr<TRecolorableBitmap>> icons;
  TList<TString> names;
  for (const TPtr<TPreferencePaneView>& page : mPages) {
    icons.Append(page->Icon());
    names.Append(page->SidebarName());
  }
  mpSidebar = new TSidebarChooser(stored, icons, names, alternative ? 2 : 1);
  TSurfaceSize iconSize{kDefaultIconSize, kDefaultIconSize};
  // The first icon sets the size for all entries; without one, 32 by 32 gives entries of 39 by 53.
  if (!icons.IsEmpty() && icons[0]) iconSize = icons[0]->Size();
  mpSidebar->SetIconSize(iconSize.mWidth + 7, iconSize.mHeight + 21);
  side->AddChild(mpSidebar);
  content->AddChild(side);

  const TPtr<TRackView> pageColumn(new TColumnRack());
  pageColumn->SetMargin(0);
  pageColumn->SetSpacing(0, 0);
  mpPageSwitcher = new TStoredPageSwitcher(stored, mPages);
  mpPageSwitcher->SetSize(kPageWidth, kPageHeight);
  pageColumn->AddChild(mpPageSwitcher);
  content->AddChild(pageColumn);

  // Measured only after both columns are in, because the frame is sized from it.
  const TSurfaceSize contentSize{content->Width(), content->Height()};
  const TSurfaceSize windowSize =
      SetupFrame(ExpandProductMacros(TString(u"Preferences")), contentSize);
  ContentView()->AddChild(TPtr<TView>(content.Get()));
  SetupWindow(windowSize, false);
}

TPreferencesDialog::~TPreferencesDialog() = default;

int TPreferencesDialog::ShownPage() const {
  const TObservableBaseType<int>* stored = StoredPage();
  return stored ? stored->Value() : 0;
}

}  // namespace velmora
