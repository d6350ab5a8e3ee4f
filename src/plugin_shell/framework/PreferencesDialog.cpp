#include "plugin_shell/framework/PreferencesDialog.h"

#include "gui/views/BaseViewsPrefs.h"

namespace velmora {

TPreferencesDialog::TPreferencesDialog(int pageCount) : mPageCount(pageCount) {
  TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  if (prefs && !(prefs->mLastShownPreferencePane.Value() < mPageCount)) {
    prefs->mLastShownPreferencePane = 0;
  }
}

TPreferencesDialog::~TPreferencesDialog() = default;

int TPreferencesDialog::ShownPage() const {
  const TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  return prefs ? prefs->mLastShownPreferencePane.Value() : 0;
}

}  // namespace velmora
