/*
 * Builds the plug-in's preferences document, fills it with defaults and repairs it after a load.
 * The constructor sets defaults, registers its own members and the running subsystems' preferences
 * as child nodes, and gives the per-kind browser lists their entries. Create then calls
 * Initialize, and when a load ends LoadingEnds puts the fixed values back, fits the lists to the
 * number of kinds and replaces browser folders that are gone. A separate upgrade callback works on
 * disk only and moves the user folders of the older layout.
 */
#include "plugin_shell/plugin/PlexaPrefs.h"

#include <algorithm>
#include <filesystem>

#include "audio_io/AudioIO.h"
#include "audio_io/midi/MidiIO.h"
#include "devices/registry/VelmoraTrackDspsPrefs.h"
#include "document/observables/FitListLength.h"
#include "document/upgrades/DocumentTranslator.h"
#include "editors/instrument/InstrumentEditorPrefs.h"
#include "editors/plugin_views/PlexaDiskBrowserView.h"
#include "editors/phrase/PatternEditorPrefs.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/BaseViewsPrefs.h"
#include "model/devices/presets/PresetLibraries.h"
#include "model/playback/PlayerPrefs.h"

namespace velmora {

namespace {

// MoveOlderUserFolders merges into five of these folders and KindFolder descends into two, each
// spelling the names out again, so a renaming has to be made in all three places.
constexpr const char16_t* kContentFolders[] = {
    u"Effect Chains", u"Effect Presets", u"Instruments", u"Modulation Sets",
    u"Multi-Samples", u"Phrases",        u"Samples"};

// The kind's folder below a library; the library itself for other files.
TDirectory KindFolder(TDirectory library, TDiskBrowserKind kind) {
  if (kind == kBrowseInstruments) {
    library.Descend(TString(u"Instruments"));
  } else if (kind == kBrowseSamples) {
    library.Descend(TString(u"Samples"));
  }
  return library;
}

// This is not a pure lookup: asking for a folder also creates it, and the fallback is returned
// when Create fails. Both default directory functions therefore touch the disk on every call.
TDirectory ExistingOr(const TDirectory& folder, const TDirectory& fallback) {
  return folder.Create(true) ? folder : fallback;
}

// Used for the first fill and also passed to FitNodeCount as the maker of missing entries, so it
// must return a new list each time.
TPlexaPrefs::TPresetList* NewEmptyPresets() {
  auto* pList = new TPlexaPrefs::TPresetList();
  for (int i = 0; i < TPlexaPrefs::kPresetsPerKind; ++i) {
    pList->Append(new TNodeListPreset());
  }
  return pList;
}

TNodeListViewNode* NewUnfoldedRoot(const TString& name) {
  auto* pRoot = new TNodeListViewNode(name);
  pRoot->SetFolded(false);
  return pRoot;
}

// The unfolded tree starts at the folder's parent.
TNodeListViewNode* NewParentRoot(const TDirectory& folder) {
  // Works on a copy, since ToParent changes the directory it is called on. For a folder
  // Library/Instruments the root becomes Library, which leaves Instruments to be selected as a
  // node below it.
  TDirectory parent = folder;
  parent.ToParent();
  return NewUnfoldedRoot(parent.Path());
}

// Copies the folder's tree into the target, keeping every target file that
// is not older than its source. True when nothing failed.
bool MergeFolderKeepingNewer(const TDirectory& source, const TDirectory& target) {
  namespace fs = std::filesystem;
  const fs::path from(source.Path().CString(kStringEncodingUtf8));
  const fs::path to(target.Path().CString(kStringEncodingUtf8));
  std::error_code error;
  fs::create_directories(to, error);
  if (error) {
    return false;
  }
  // If the source can't be opened, the constructor sets the error and the loop body never runs. A
  // directory is visited before its contents, so its counterpart in the target is made before the
  // files inside it are copied.
  for (fs::recursive_directory_iterator it(from, error), end; !error && it != end;
       it.increment(error)) {
    const fs::path destination = to / fs::relative(it->path(), from, error);
    if (error) {
      break;
    }
    if (it->is_directory(error)) {
      fs::create_directories(destination, error);
      continue;
    }
    if (error) {
      break;
    }
    // The error-code forms throughout: a damaged entry fails the step
    // instead of throwing out of the preferences' load.
    const bool present = fs::exists(destination, error);
    if (error) {
      break;
    }
    // A missing target counts as older, and the short circuit keeps last_write_time from being
    // asked about a file that isn't there. Equal times keep the target: only a strictly earlier
    // one is overwritten.
    const bool older = !present || fs::last_write_time(destination, error) <
                                       fs::last_write_time(it->path(), error);
    if (error) {
      break;
    }
    if (older) {
      fs::copy_file(it->path(), destination, fs::copy_options::overwrite_existing, error);
    }
  }
  return !error;
}

// Ties a subsystem's own preferences object into this document, so it is stored with the rest and
// not as a copy. For a subsystem that isn't running the slot stays null and no element is added.
template <typename T>
void AddPrefsNode(TDocumentNode& root, TPtr<T>& slot, T* node, const char16_t* memberName) {
  slot = TPtr<T>(node);
  if (node) {
    root.AddChildNode(node, MemberElementName(memberName), kMemberWritten);
  }
}

// The older layout kept the user's content in the preferences folder.
void MoveOlderUserFolders(TDocumentNode*) {
  // The node argument is unused, because this step changes folders and not the document. Each old
  // folder is first renamed within the preferences folder and then merged into the user library,
  // which may already hold newer files.
  const TDirectory library = UserPresetLibraryPath();
  library.Create(true);
  const TString preferences = TDirectory::UserPreferences().Path();
  const struct {
    const char16_t* mOld;
    const char16_t* mNew;
  } moves[] = {{u"User Effect Chains", u"Effect Chains"},
               {u"User Effect Presets", u"Effect Presets"},
               {u"User Instruments", u"Instruments"},
               {u"User Modulation Sets", u"Modulation Sets"},
               {u"User Phrases", u"Phrases"}};
  for (const auto& move : moves) {
    // The name is appended without a separator, so this relies on Path() ending in one.
    const TString from = preferences + TString(move.mOld);
    const TString moved = preferences + TString(move.mNew);
    if (!DirectoryExists(from) || !MoveFileOrDirectory(from, moved)) {
      continue;
    }
    TDirectory target = library;
    target.Descend(TString(move.mNew));
    if (MergeFolderKeepingNewer(TDirectory(moved), target)) {
      TDirectory(moved).DeleteTree();
    }
  }
  // Themes are only renamed: they stay in the preferences folder and are not merged into the
  // library.
  const TString themes = preferences + TString(u"User Themes");
  if (DirectoryExists(themes)) {
    MoveFileOrDirectory(themes, preferences + TString(u"Themes"));
  }
}

}  // namespace

TPlexaPrefs::TPlexaPrefs()
    : mpDirectoryPresets(new TDocumentList<TPresetList>()),
      mpLastBrowsedDirectories(new TPresetList()) {
  // Can run before the child nodes are added, because it reaches the subsystems through their
  // Instance() and not through the slots of this class.
  ApplyPluginSettings();
  if (mpGraphPortPrefs) {
    mpGraphPortPrefs->mUseRightSideModifiersAsMappableKeys = true;
    mpGraphPortPrefs->mWindowedModePosition = TPoint{-1, -1};
    mpGraphPortPrefs->mWindowedModeSize = TPoint{1320, 720};
    mpGraphPortPrefs->mWindowedModeIsMaximized = false;
  }
  if (TPatternEditorPrefs* pPattern = TPatternEditorPrefs::Instance()) {
    pPattern->mPatternVSpacing = 2;
    pPattern->mPatternHSpacing = 2;
    pPattern->mPatternFont.SetEnumValue(TPatternEditorPrefs::kNormal);
  }

  // From here on the members are registered under their element names. A member left out here
  // would keep its default and not be stored with the document.
  AddXmlComment(TString(u"Views"));
  VELMORA_ADD_MEMBER(mAlwaysStartInCompactMode, kMemberWritten);
  VELMORA_ADD_MEMBER(mEditorIsVisible, kMemberWritten);
  VELMORA_ADD_MEMBER(mDiskBrowserIsVisible, kMemberWritten);
  VELMORA_ADD_MEMBER(mDiskBrowserWidth, kMemberWritten);
  VELMORA_ADD_MEMBER(mSampleNavigatorWidth, kMemberWritten);
  AddXmlComment(TString(u"Disk Browser"));
  AddChildNode(mpDirectoryPresets.Get(), MemberElementName(u"mpDirectoryPresets"), kMemberWritten);
  AddChildNode(mpLastBrowsedDirectories.Get(), MemberElementName(u"mpLastBrowsedDirectories"),
               kMemberWritten);
  VELMORA_ADD_LIST_MEMBER(mFileListShowAllOptions, kMemberWritten);
  VELMORA_ADD_LIST_MEMBER(mFileListShowSearchFieldOptions, kMemberWritten);
  VELMORA_ADD_LIST_MEMBER(mFileListSearchFieldStrings, kMemberWritten);
  VELMORA_ADD_LIST_MEMBER(mFileListSortOptions, kMemberWritten);
  VELMORA_ADD_LIST_MEMBER(mFileListShowSize, kMemberWritten);
  VELMORA_ADD_LIST_MEMBER(mFileListShowModificationDate, kMemberWritten);
  AddXmlComment(TString(u"Version Checks"));
  VELMORA_ADD_MEMBER(mAutomaticallyCheckForUpdates, kMemberWritten);
  VELMORA_ADD_MEMBER(mLastIgnoredVersionUpdate, kMemberWritten);
  AddXmlComment(TString(u"Skin Colors"));
  AddPrefsNode<TSkinColors>(*this, mpSkinColors, TSkinColors::Instance(), u"mpSkinColors");
  AddXmlComment(TString(u"External Prefs"));
  AddPrefsNode(*this, mpVelmoraTrackDspsPrefs, TVelmoraTrackDspsPrefs::Instance(),
               u"mpVelmoraTrackDspsPrefs");
  AddPrefsNode(*this, mpPatternEditorPrefs, TPatternEditorPrefs::Instance(),
               u"mpPatternEditorPrefs");
  AddPrefsNode(*this, mpSampleEditorPrefs, TSampleEditorPrefs::Instance(), u"mpSampleEditorPrefs");
  AddPrefsNode(*this, mpInstrumentEditorPrefs, TInstrumentEditorPrefs::Instance(),
               u"mpInstrumentEditorPrefs");
  AddPrefsNode(*this, mpSongViewsPrefs, TVelmoraSongViewsPrefs::Instance(), u"mpSongViewsPrefs");
  AddPrefsNode(*this, mpPlayerPrefs, TPlayerPrefs::Instance(), u"mpPlayerPrefs");
  AddPrefsNode(*this, mpBaseViewsPrefs, TBaseViewsPrefs::Instance(), u"mpBaseViewsPrefs");
  AddPrefsNode(*this, mpMidiIO, TMidiIO::Instance(), u"mpMidiIO");
  AddPrefsNode(*this, mpAudioIO, TAudioIO::Instance(), u"mpAudioIO");
  UpdateElementName();

  // Three kinds with four empty presets each make twelve. The last browsed entry selects the
  // kind's default folder in a tree that starts at its parent.
  for (int kind = 0; kind < kDiskBrowserKindCount; ++kind) {
    mpDirectoryPresets->Append(NewEmptyPresets());
    mpLastBrowsedDirectories->Append(
        new TNodeListPreset(NewParentRoot(DefaultDirectoryPreset(TDiskBrowserKind(kind))),
                            DefaultDirectoryPreset(TDiskBrowserKind(kind)).Path()));
  }
  // The node lists already have their full length here, so this call is what gives the option
  // lists their first entries.
  FitLists();

  for (const char16_t* name : kContentFolders) {
    TDirectory folder = UserPresetLibraryPath();
    folder.Descend(TString(name));
    folder.Create(true);
  }
}

TPlexaPrefs::~TPlexaPrefs() = default;

TPlexaPrefs* TPlexaPrefs::Create() {
  auto* pPrefs = new TPlexaPrefs();
  // The reference is taken before Initialize, so a temporary one taken and dropped meanwhile can't
  // bring the count to zero.
  pPrefs->AddReference();
  pPrefs->Initialize();
  return pPrefs;
}

// The cast is unchecked: it relies on the preferences slot holding nothing but a TPlexaPrefs or
// null.
TPlexaPrefs* TPlexaPrefs::Instance() {
  return static_cast<TPlexaPrefs*>(TApplicationPreferences::Instance());
}

void TPlexaPrefs::Release() { TApplicationPreferences::Destroy(); }

TDirectory TPlexaPrefs::DefaultDirectoryPreset(TDiskBrowserKind kind) {
  return ExistingOr(KindFolder(FactoryLibraryFolder(), kind), TDirectory::ModuleDirectory());
}

TDirectory TPlexaPrefs::DefaultLastBrowsedDirectory(TDiskBrowserKind kind) {
  return ExistingOr(KindFolder(UserPresetLibraryPath(), kind), TDirectory::UserHome());
}

void TPlexaPrefs::RegisterUpgradeStep() {
  auto* pTranslator = new TDocumentTranslator();
  pTranslator->BeginVersion();
  pTranslator->AddCallback(&MoveOlderUserFolders);
  pTranslator->EndVersion();
  RegisterDocumentTranslator(u"PlexaPrefs", pTranslator);
}

// Runs in the constructor and again in LoadingEnds, because a load can overwrite these values
// through the child nodes.
void TPlexaPrefs::ApplyPluginSettings() {
  // One audio thread: the host's. No panic of our own.
  if (TPlayerPrefs* pPlayer = TPlayerPrefs::Instance()) {
    pPlayer->mNumberOfConcurrentAudioThreads = 1;
    pPlayer->mAutoPanicIsOn = false;
  }
  if (TBaseViewsPrefs* pViews = TBaseViewsPrefs::Instance()) {
    pViews->mLockFocusToMiddleFrame = false;
  }
}

// The outer list is fitted first, since the loop calls At(kind) for every kind. A new browser kind
// only has to raise kDiskBrowserKindCount for all these lists to get an entry for it.
void TPlexaPrefs::FitLists() {
  FitNodeCount(*mpDirectoryPresets, kDiskBrowserKindCount, NewEmptyPresets);
  for (int kind = 0; kind < kDiskBrowserKindCount; ++kind) {
    FitNodeCount(*mpDirectoryPresets->At(kind), kPresetsPerKind,
                 [] { return new TNodeListPreset(); });
  }
  FitNodeCount(*mpLastBrowsedDirectories, kDiskBrowserKindCount, [] {
    return new TNodeListPreset(NewUnfoldedRoot(TDirectory::ModuleDirectory().Path()));
  });
  FitListLength(mFileListSortOptions, kDiskBrowserKindCount, int(kSortAlphabetic));
  FitListLength(mFileListShowSize, kDiskBrowserKindCount, false);
  FitListLength(mFileListShowModificationDate, kDiskBrowserKindCount, false);
  FitListLength(mFileListShowAllOptions, kDiskBrowserKindCount, false);
  FitListLength(mFileListShowSearchFieldOptions, kDiskBrowserKindCount, false);
  FitListLength(mFileListSearchFieldStrings, kDiskBrowserKindCount, TString());
}

// The success flag is only passed to the base class: the repairs below run after a failed load
// too.
void TPlexaPrefs::LoadingEnds(bool success) {
  TApplicationPreferences::LoadingEnds(success);
  // Compact mode wins over a stored visible editor.
  if (mAlwaysStartInCompactMode) {
    mEditorIsVisible = false;
  }
  ApplyPluginSettings();
  if (mpGraphPortPrefs) {
    // Each side is raised on its own, so a stored 900 by 700 becomes 1080 by 700.
    const TPoint size = mpGraphPortPrefs->mWindowedModeSize.Value();
    mpGraphPortPrefs->mWindowedModeSize =
        TPoint{std::max(size.mX, kLeastWindowWidth), std::max(size.mY, kLeastWindowHeight)};
  }
  FitLists();
  for (int kind = 0; kind < kDiskBrowserKindCount; ++kind) {
    const TDirectory folder = DefaultDirectoryPreset(TDiskBrowserKind(kind));
    if (folder.IsEmpty()) {
      continue;
    }
    TNodeListPreset* pLast = mpLastBrowsedDirectories->At(kind);
    // A folder the user browsed last is kept while it still exists. Otherwise tree and selection
    // are replaced together, because a selection outside its tree would have no node to show.
    if (!pLast->Tree() || !DirectoryExists(pLast->SelectedNodeName())) {
      pLast->SetTree(NewParentRoot(folder));
      pLast->SetSelectedNodeName(folder.Path());
    }
  }
  // The window's browser binds to the lists' present elements.
  if (auto* browser = dynamic_cast<TPlexaDiskBrowserView*>(TDiskBrowserView::Current())) {
    browser->AttachPreferences();
  }
}

}  // namespace velmora
