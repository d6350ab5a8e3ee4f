#pragma once

#include <cstdint>

#include "document/nodes/DocumentListTemplate.h"
#include "document/observables/ObservableListTemplate.h"
#include "document/observables/Serializable.h"
#include "editors/browser/DiskBrowserSortOption.h"
#include "foundation/files/Directory.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/views/NodeListPreset.h"
#include "model/playback/PlayerPrefsTypes.h"

namespace velmora {

class TView;

// The disk browser's settings among the plug-in's preferences: each list
// holds one element per browser category, and every directory preset list
// four presets.
struct TPlexaDiskBrowserPrefs {
  using TPresetList = TDocumentList<TNodeListPreset>;
  using TSortOptionValue = TObservableNamedEnum<TDiskBrowserSortOption, kDiskBrowserSortOptionNames>;
  using TFlags = TObservableList<TObservableBaseType<bool>>;

  TDocumentList<TPresetList>* mpDirectoryPresets = nullptr;
  TPresetList* mpLastBrowsedDirectories = nullptr;
  TFlags* mpShowAllOptions = nullptr;
  TFlags* mpShowSearchFieldOptions = nullptr;
  TObservableList<TObservableBaseType<TString>>* mpSearchFieldStrings = nullptr;
  TObservableList<TSortOptionValue>* mpSortOptions = nullptr;
  TFlags* mpShowSize = nullptr;
  TFlags* mpShowModificationDate = nullptr;
};

// Lists of that form owned by views built without the plug-in: three
// categories of empty presets and default settings.
class TPlexaDiskBrowserPrefsStore {
 public:
  static constexpr int32_t kCategoryCount = 3;
  static constexpr int32_t kPresetsPerCategory = 4;

  TPlexaDiskBrowserPrefsStore();
  TPlexaDiskBrowserPrefs Prefs();

  TPtr<TDocumentList<TPlexaDiskBrowserPrefs::TPresetList>> mpDirectoryPresets;
  TPtr<TPlexaDiskBrowserPrefs::TPresetList> mpLastBrowsedDirectories;
  TPlexaDiskBrowserPrefs::TFlags mShowAllOptions;
  TPlexaDiskBrowserPrefs::TFlags mShowSearchFieldOptions;
  TObservableList<TObservableBaseType<TString>> mSearchFieldStrings;
  TObservableList<TPlexaDiskBrowserPrefs::TSortOptionValue> mSortOptions;
  TPlexaDiskBrowserPrefs::TFlags mShowSize;
  TPlexaDiskBrowserPrefs::TFlags mShowModificationDate;
};

// What the plug-in's frame views ask of the plug-in above them: the two
// view preferences of "Config.xml" they follow, the window they live in,
// the application's state and the frame loop's clock. The plug-in fills
// the seam at its start; without it the views keep their own values, as in
// tests that build them alone. GUI role.
class TPlexaViewsHost {
 public:
  virtual ~TPlexaViewsHost() = default;

  // Messages of other threads are dropped until it is.
  virtual bool IsApplicationInitialized() = 0;
  // Milliseconds on the frame loop's clock.
  virtual uint64_t NowMs() = 0;
  virtual TObservableBaseType<bool>& EditorIsVisible() = 0;
  virtual TObservableBaseType<int>& SampleNavigatorWidth() = 0;
  // Switches the window of `view` between full and compact; the host may
  // refuse the size, and the preference then keeps its value.
  virtual void SetEditorVisible(TView& view, bool visible) = 0;
  // The compact window follows a change of the views' heights.
  virtual void RefreshCompactWindowSize(TView& view) = 0;
  // The key command a tab's button shows in its tooltip; none by default.
  virtual TKeyBindingHandler TabKeyBinding(int32_t /*tab*/) { return TKeyBindingHandler(); }
  // The key command that shows or hides the disk browser; none by default.
  virtual TKeyBindingHandler ToggleDiskBrowserKeyBinding() { return TKeyBindingHandler(); }

  // ---- the disk browser beside the editor; by default lists of the
  // views' own and the home folder
  virtual TObservableBaseType<bool>& DiskBrowserIsVisible();
  virtual TObservableBaseType<int>& DiskBrowserWidth();
  virtual TPlexaDiskBrowserPrefs DiskBrowserPrefs();
  // A category's folder of the bundled content and of the user's library.
  virtual TDirectory DefaultDirectoryPreset(int32_t /*category*/) { return TDirectory::UserHome(); }
  virtual TDirectory DefaultLastBrowsedDirectory(int32_t /*category*/) {
    return TDirectory::UserHome();
  }

  // ---- the bar's help menu and preferences button; by default a switch of
  // the views' own and nothing to run
  virtual TObservableBaseType<bool>& AutomaticallyCheckForUpdates();
  // Runs even while automatic checks are off, and reports its result.
  virtual void CheckForUpdatesNow() {}
  virtual void ShowPreferences() {}
};

// The filled host, or the views' own one when none is.
TPlexaViewsHost& PlexaViewsHost();
void SetPlexaViewsHost(TPlexaViewsHost* host);

}  // namespace velmora
