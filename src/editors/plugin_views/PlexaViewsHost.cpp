/*
 * Answers the plug-in views' questions about visibility, widths, clock and browser settings.
 * PlexaViewsHost() gives the host set in the seam, or a standalone one that keeps its own values
 * when none is set. The base class's browser and update-check methods return function-local
 * statics, so a host that doesn't override them shares those values with the standalone host. The
 * preference store owns the browser's lists, and Prefs() hands out plain pointers to them.
 */
#include "editors/plugin_views/PlexaViewsHost.h"

#include <chrono>

#include "foundation/system/Seam.h"

namespace velmora {

namespace {

TSeam<TPlexaViewsHost*> gPlexaViewsHost("plug-in views host");

// Views built alone: their own preferences, a steady clock, and a window
// that keeps its size.
class TStandaloneViewsHost : public TPlexaViewsHost {
 public:
  bool IsApplicationInitialized() override { return false; }
  // The steady clock's start is unspecified, so only the difference of two readings has a meaning.
  // It doesn't jump when the system time is set.
  uint64_t NowMs() override {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
  }
  TObservableBaseType<bool>& EditorIsVisible() override { return mEditorIsVisible; }
  TObservableBaseType<int>& SampleNavigatorWidth() override { return mSampleNavigatorWidth; }
  void SetEditorVisible(TView& /*view*/, bool visible) override { mEditorIsVisible = visible; }
  void RefreshCompactWindowSize(TView& /*view*/) override {}

 private:
  TObservableBaseType<bool> mEditorIsVisible{true};
  TObservableBaseType<int> mSampleNavigatorWidth{200};
};

// The browser's settings of views built without the plug-in.
struct TStandaloneBrowserPrefs {
  TPlexaDiskBrowserPrefsStore mStore;
  TObservableBaseType<bool> mIsVisible{true};
  TObservableBaseType<int> mWidth{228};
};

// Built at the first call, which is also when the store's constructor asks for the home folder.
TStandaloneBrowserPrefs& StandaloneBrowserPrefs() {
  static TStandaloneBrowserPrefs sPrefs;
  return sPrefs;
}

TObservableBaseType<bool>& StandaloneUpdateCheckSwitch() {
  static TObservableBaseType<bool> sSwitch{true};
  return sSwitch;
}

}  // namespace

TPlexaDiskBrowserPrefsStore::TPlexaDiskBrowserPrefsStore()
    : mpDirectoryPresets(new TDocumentList<TPlexaDiskBrowserPrefs::TPresetList>()),
      mpLastBrowsedDirectories(new TPlexaDiskBrowserPrefs::TPresetList()) {
  // Each pass appends one element to each list, so an index means the same category in all of
  // them. With 3 categories of 4 presets this makes 12 empty presets.
  for (int32_t category = 0; category < kCategoryCount; ++category) {
    auto* presets = new TPlexaDiskBrowserPrefs::TPresetList();
    for (int32_t i = 0; i < kPresetsPerCategory; ++i) presets->Append(new TNodeListPreset());
    mpDirectoryPresets->Append(presets);
    mpLastBrowsedDirectories->Append(new TNodeListPreset(nullptr, TDirectory::UserHome().Path()));
    mShowAllOptions.Append(false);
    mShowSearchFieldOptions.Append(false);
    mSearchFieldStrings.Append(TString());
    mSortOptions.Append(int(kSortAlphabetic));
    mShowSize.Append(false);
    mShowModificationDate.Append(false);
  }
}

// The pointers are borrowed and hold as long as this store lives.
TPlexaDiskBrowserPrefs TPlexaDiskBrowserPrefsStore::Prefs() {
  TPlexaDiskBrowserPrefs prefs;
  prefs.mpDirectoryPresets = mpDirectoryPresets.Get();
  prefs.mpLastBrowsedDirectories = mpLastBrowsedDirectories.Get();
  prefs.mpShowAllOptions = &mShowAllOptions;
  prefs.mpShowSearchFieldOptions = &mShowSearchFieldOptions;
  prefs.mpSearchFieldStrings = &mSearchFieldStrings;
  prefs.mpSortOptions = &mSortOptions;
  prefs.mpShowSize = &mShowSize;
  prefs.mpShowModificationDate = &mShowModificationDate;
  return prefs;
}

TObservableBaseType<bool>& TPlexaViewsHost::DiskBrowserIsVisible() {
  return StandaloneBrowserPrefs().mIsVisible;
}

TObservableBaseType<int>& TPlexaViewsHost::DiskBrowserWidth() {
  return StandaloneBrowserPrefs().mWidth;
}

TPlexaDiskBrowserPrefs TPlexaViewsHost::DiskBrowserPrefs() {
  return StandaloneBrowserPrefs().mStore.Prefs();
}

TPlexaViewsHost& PlexaViewsHost() {
  // The seam is read at each call, so a host set later takes over from the next call on.
  // References taken from the standalone host before that still point to its values.
  if (TPlexaViewsHost* host = gPlexaViewsHost.Get()) return *host;
  static TStandaloneViewsHost sStandalone;
  return sStandalone;
}

void SetPlexaViewsHost(TPlexaViewsHost* host) { gPlexaViewsHost.Set(host); }

TObservableBaseType<bool>& TPlexaViewsHost::AutomaticallyCheckForUpdates() {
  return StandaloneUpdateCheckSwitch();
}

}  // namespace velmora
