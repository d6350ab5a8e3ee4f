#pragma once

#include "document/nodes/DocumentListTemplate.h"
#include "document/observables/ObservableListTemplate.h"
#include "editors/browser/DiskBrowserSortOption.h"
#include "foundation/files/Directory.h"
#include "foundation/system/ProductVersion.h"
#include "gui/views/NodeListPreset.h"
#include "model/playback/PlayerPrefsTypes.h"
#include "plugin_shell/framework/ApplicationPreferences.h"

namespace velmora {

class TAudioIO;
class TBaseViewsPrefs;
class TInstrumentEditorPrefs;
class TMidiIO;
class TPatternEditorPrefs;
class TPlayerPrefs;
class TSampleEditorPrefs;
class TSkinColors;
class TVelmoraSongViewsPrefs;
class TVelmoraTrackDspsPrefs;

// The kinds of files a disk browser shows, one entry each in the browser
// option lists.
enum TDiskBrowserKind : int {
  kBrowseInstruments = 0,
  kBrowseSamples = 1,
  kBrowseOther = 2,
  kDiskBrowserKindCount = 3
};


// The plug-in's preferences: the root of "Config.xml". Its own groups
// (views, disk browser, update checks) and, as child nodes, the
// preferences of the other subsystems of the instance, so that one file
// holds them all. Every load repairs what the plug-in needs. GUI role.
class TPlexaPrefs : public TApplicationPreferences {
 public:
  using TPresetList = TDocumentList<TNodeListPreset>;
  using TObservableSortOption =
      TObservableNamedEnum<TDiskBrowserSortOption, kDiskBrowserSortOptionNames>;

  static constexpr int kPresetsPerKind = 4;
  static constexpr int kLeastWindowWidth = 1080;
  static constexpr int kLeastWindowHeight = 600;

  // Builds the instance's preferences into the preferences slot and loads
  // "Config.xml". Later instances make their own.
  static TPlexaPrefs* Create();
  // Null when the instance has none.
  static TPlexaPrefs* Instance();
  // Saves and releases the instance's preferences; nothing without them.
  static void Release();

  // The factory library's folder of the kind, made when missing; the
  // module's folder when it can't be.
  static TDirectory DefaultDirectoryPreset(TDiskBrowserKind kind);
  // The same in the user library, falling back to the home folder.
  static TDirectory DefaultLastBrowsedDirectory(TDiskBrowserKind kind);

  // The upgrade step of older files: the user folders of older layouts move
  // into the user library. Registered by the plug-in's last start hook.
  static void RegisterUpgradeStep();

  TPlexaPrefs();
  ~TPlexaPrefs() override;

  void LoadingEnds(bool success) override;

  // ---- "Views"
  TObservableBaseType<bool> mAlwaysStartInCompactMode{true};
  TObservableBaseType<bool> mEditorIsVisible{false};
  TObservableBaseType<bool> mDiskBrowserIsVisible{true};
  TObservableBaseType<int> mDiskBrowserWidth{228};
  TObservableBaseType<int> mSampleNavigatorWidth{200};
  // ---- "Disk Browser": one entry per kind each
  TPtr<TDocumentList<TPresetList>> mpDirectoryPresets;
  TPtr<TPresetList> mpLastBrowsedDirectories;
  TObservableList<TObservableBaseType<bool>> mFileListShowAllOptions;
  TObservableList<TObservableBaseType<bool>> mFileListShowSearchFieldOptions;
  TObservableList<TObservableBaseType<TString>> mFileListSearchFieldStrings;
  TObservableList<TObservableSortOption> mFileListSortOptions;
  TObservableList<TObservableBaseType<bool>> mFileListShowSize;
  TObservableList<TObservableBaseType<bool>> mFileListShowModificationDate;
  // ---- "Version Checks"
  TObservableBaseType<bool> mAutomaticallyCheckForUpdates{true};
  // The newest version the user chose not to download.
  TObservableBaseType<TProductVersion> mLastIgnoredVersionUpdate;
  // ---- the other subsystems' documents; null where one is not running
  TPtr<TSkinColors> mpSkinColors;
  TPtr<TVelmoraTrackDspsPrefs> mpVelmoraTrackDspsPrefs;
  TPtr<TPatternEditorPrefs> mpPatternEditorPrefs;
  TPtr<TSampleEditorPrefs> mpSampleEditorPrefs;
  TPtr<TInstrumentEditorPrefs> mpInstrumentEditorPrefs;
  TPtr<TVelmoraSongViewsPrefs> mpSongViewsPrefs;
  TPtr<TPlayerPrefs> mpPlayerPrefs;
  TPtr<TBaseViewsPrefs> mpBaseViewsPrefs;
  TPtr<TMidiIO> mpMidiIO;
  TPtr<TAudioIO> mpAudioIO;

 private:
  // Values the plug-in fixes whatever was stored.
  void ApplyPluginSettings();
  void FitLists();
};

}  // namespace velmora
