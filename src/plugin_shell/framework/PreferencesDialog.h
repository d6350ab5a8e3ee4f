#pragma once

#include "foundation/memory/List.h"
#include "foundation/text/String.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// The preferences window of an instance: at most one is found through
// InstanceOrNull, and it opens on the page shown last (the base views'
// mLastShownPreferencePane). The window and its pages join with the dialog
// views; this holds what the application asks of it. GUI role.
class TPreferencesDialog : public TGloballyAccessible<TPreferencesDialog> {
 public:
  // Registers itself as the instance's dialog; a stored page beyond the
  // pages goes back to the first.
  explicit TPreferencesDialog(int pageCount);
  ~TPreferencesDialog();
  TPreferencesDialog(const TPreferencesDialog&) = delete;
  TPreferencesDialog& operator=(const TPreferencesDialog&) = delete;

  static TPreferencesDialog* InstanceUnchecked() { return Instance(); }
  static TPreferencesDialog* InstanceOrNull() { return Instance(); }

  int PageCount() const { return mPageCount; }
  // The page shown: the stored one.
  int ShownPage() const;

 private:
  int mPageCount;
};

}  // namespace velmora
