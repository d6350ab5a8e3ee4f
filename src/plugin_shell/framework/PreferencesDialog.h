#pragma once

#include "foundation/memory/List.h"
#include "foundation/text/String.h"
#include "foundation/threads/Singleton.h"
#include "gui/views/Dialog.h"

namespace velmora {

class TPreferencePaneView;
class TSidebarChooser;
class TSwitchableView;

// The preferences window of an instance: a sidebar of the pages' icons
// and names beside the page shown. At most one is found through
// InstanceOrNull; it opens on the page shown last (the base views'
// mLastShownPreferencePane), and a page picked in the sidebar is stored
// there at once. GUI role.
class TPreferencesDialog : public TGloballyAccessible<TPreferencesDialog>, public TDialog {
 public:
  // Registers itself as the instance's dialog, builds the window and shows
  // it; a stored page beyond the pages goes back to the first.
  explicit TPreferencesDialog(const TList<TPtr<TPreferencePaneView>>& pages);
  ~TPreferencesDialog() override;

  static TPreferencesDialog* InstanceUnchecked() { return Instance(); }
  static TPreferencesDialog* InstanceOrNull() { return Instance(); }

  int PageCount() const { return mPages.Count(); }
  // The page shown: the stored one.
  int ShownPage() const;
  TPreferencePaneView& Page(int index) const { return *mPages[index]; }
  TSwitchableView& PageSwitcher() const { return *mpPageSwitcher; }
  TSidebarChooser& Sidebar() const { return *mpSidebar; }

 private:
  TPtr<TSwitchableView> mpPageSwitcher;
  TPtr<TSidebarChooser> mpSidebar;
  TList<TPtr<TPreferencePaneView>> mPages;
};

}  // namespace velmora
