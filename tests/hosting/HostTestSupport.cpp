/*
 * Stands in for real plug-ins, user dialogs and the host's files so that hosting tests run in
 * memory. The fixture first sets up the message recorder, log capture and table host, then creates
 * the host, which reaches the table through the registered static creators and `spCurrent`. Each
 * plug-in the table makes reads its behaviour from a row when it is loaded. Teardown runs the
 * other way: the host is destroyed in the fixture's destructor body, while the table and recorder
 * members still exist.
 */
#include "hosting/HostTestSupport.h"

#include <algorithm>
#include <cstring>
#include <utime.h>

#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemGlobals.h"
#include "foundation/threads/InstanceGlobals.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora::VelmoraTest {

TFreshSlotTables::TFreshSlotTables() { ResetGlobalSlotTables(); }

TSystemGlobalsEnd::~TSystemGlobalsEnd() {
  if (TSystemGlobals::Instance()) {
    TSystemGlobals::Destroy();
  }
}

// ---- messages

THostMessages::THostMessages() {
  if (!TSystemGlobals::Instance()) {
    TSystemGlobals::Create();
  }
  EndSuppressDialogs();
  // The presenter is registered with this object as owner, and `Box` later finds the recorder
  // through that owner, so the hook depends on this registration.
  SetStatusViewMessagePresenter(this, &THostMessages::Present);
  SetMessageBoxHook(&THostMessages::Box);
}

THostMessages::~THostMessages() {
  SetMessageBoxHook(nullptr);
  ClearStatusViewMessagePresenter(this, &THostMessages::Present);
  BeginSuppressDialogs();
}

// Counts matching lines, not occurrences: a line holding the text twice adds one, and an empty
// text matches each line.
int THostMessages::Count(const std::string& text) const {
  return int(std::count_if(mShown.begin(), mShown.end(), [&text](const std::string& shown) {
    return shown.find(text) != std::string::npos;
  }));
}

void THostMessages::Present(void* owner, const TString& text, TMessageKind kind) {
  static_cast<THostMessages*>(owner)->mShown.push_back(std::to_string(kind) + ": " + Utf8(text));
}

// The hook carries no owner argument, so the recorder is taken from the presenter owner in the
// system globals. The first button is returned as the user's answer, or an empty string when there
// are no buttons, so a box never blocks a test.
TString THostMessages::Box(TMessageKind /*kind*/, const TString& text, const TString& caption,
                           const TStringList& buttons, const TString& /*icon*/) {
  auto* self = static_cast<THostMessages*>(TSystemGlobals::Instance()->mpMessagePresenterOwner);
  self->mShown.push_back("box " + Utf8(caption) + ": " + Utf8(text));
  return buttons.IsEmpty() ? TString() : buttons[0];
}

// ---- the table host

namespace {

// A plug-in of the table: its setup is the row of the file it loads.
class TTablePlugin : public TFakeAudioPlugin {
 public:
  TTablePlugin(TTablePluginHost& table, bool bridged) : TFakeAudioPlugin({}), mTable(table) {
    if (bridged) {
      SetBridged();
    }
  }

  bool Instantiate(const TString& path, const TString& shellPluginId, int loadMode) override {
    std::string key = Utf8(path);
    if (!shellPluginId.IsEmpty()) {
      key += "(" + Utf8(shellPluginId) + ")";
    }
    // Counted before the row is looked up, so failed loads count too. A sub-plug-in "A" of
    // "/p/S.so" is counted under "/p/S.so(A)", apart from the shell itself.
    ++mTable.mLoads[key];
    if (mTable.mOnLoad) {
      // Running ahead of the lookup lets the callback see the state in the middle of a probe, or
      // end the process there.
      mTable.mOnLoad(key);
    }
    const auto row = mTable.mPlugins.find(key);
    if (row == mTable.mPlugins.end()) {
      return false;
    }
    TakeSetup(row->second);
    if (!TFakeAudioPlugin::Instantiate(path, shellPluginId, loadMode)) {
      return false;
    }
    if (mTable.mOnLoaded) {
      mTable.mOnLoaded(*this);
    }
    return true;
  }

 private:
  TTablePluginHost& mTable;
};

}  // namespace

// The extra reference in `mMade` keeps the plug-in available to tests after the host has let go of
// it.
TPtr<TAudioPlugin> TTablePluginHost::CreateInProcessPlugin() {
  TPtr<TFakeAudioPlugin> plugin(new TTablePlugin(*this, false));
  mMade.push_back(plugin);
  return TPtr<TAudioPlugin>(plugin.Get());
}

TPtr<TAudioPlugin> TTablePluginHost::CreateBridgedPlugin() {
  TPtr<TFakeAudioPlugin> plugin(new TTablePlugin(*this, true));
  mMade.push_back(plugin);
  ++mBridgedMade;
  return TPtr<TAudioPlugin>(plugin.Get());
}

bool TTablePluginHost::NeedsBridge(const TString& path) {
  // The path must match an entry of `mBridged` exactly, including case; otherwise the base class
  // decides.
  return std::find(mBridged.begin(), mBridged.end(), Utf8(path)) != mBridged.end() ||
         TAudioPluginHostImpl::NeedsBridge(path);
}

void TTablePluginHost::ScanForPlugins() {
  TStringList folders;
  for (const std::string& folder : mFolders) {
    folders.Append(Text(folder));
  }
  TStringList filters;
  filters.Append(TString(u"*.so"));
  ScanFolders(folders, filters);
}

// ---- hosting on

TTablePluginHost* THostingOn::spCurrent = nullptr;

THostingOn::THostingOn()
    : mpTable(new TTablePluginHost()), mTemplateFolder(CurrentTestFolder("templates-")) {
  // Leftover cache and crash-guard files go before a host can be created, or an earlier test's
  // results would leak into this one. `spCurrent` is set before the creators are registered
  // because both of them use it.
  RemoveHostFiles();
  spCurrent = mpTable.Get();
  SetAudioPluginHostImplCreator(&THostingOn::Create);
  SetBridgedAudioPluginCreator(&THostingOn::CreateBridged);
  SetPluginHostOptionFlag(true);
  TAudioPluginHost::SetTemplateFolder(Text(mTemplateFolder));
}

THostingOn::~THostingOn() {
  TAudioPluginHost::SetTemplateFolder(TString());
  SetAudioPluginHostImplCreator(nullptr);
  SetBridgedAudioPluginCreator(nullptr);
  spCurrent = nullptr;
  RemoveHostFiles();
}

TPtr<TAudioPluginHostImpl> THostingOn::Create() { return TPtr<TAudioPluginHostImpl>(spCurrent); }

TPtr<TAudioPlugin> THostingOn::CreateBridged(int /*architecture*/) {
  return spCurrent->CreateBridgedPlugin();
}

void THostingOn::RemoveHostFiles() {
  for (const TString& path : {TAudioPluginHost::PluginCacheFilePath(kPluginArchitectureVst),
                              TAudioPluginHost::FailedPluginCacheFilePath(kPluginArchitectureVst),
                              TAudioPluginHost::CrashGuardFilePath()}) {
    TFile file(path);
    ClearReadOnlyAttribute(path);
    file.Delete();
  }
}

// ---- the fixture

THostedPluginsTest::THostedPluginsTest() : mFolder(CurrentTestFolder("plugins-")) {
  // Creation waits for the constructor body, when all members exist, so even the messages shown
  // while the host starts are recorded.
  TAudioPluginHost::Create(false);
}

THostedPluginsTest::~THostedPluginsTest() { TAudioPluginHost::Destroy(); }

// Parents are made from the part up to the last slash: "a/sub/X.so" creates "a/sub/" below
// `mFolder`, which must itself end in a slash. A `modified` of 0 keeps the time of writing.
std::string THostedPluginsTest::MakePluginFile(const std::string& relative, uint32_t modified) {
  const std::string path = mFolder + relative;
  TDirectory(Text(path.substr(0, path.rfind('/') + 1))).Create(true);
  EXPECT_TRUE(WriteFileText(path, "plug-in " + relative));
  if (modified != 0) {
    const utimbuf times{time_t(modified), time_t(modified)};
    EXPECT_EQ(0, utime(path.c_str(), &times));
  }
  return path;
}

void THostedPluginsTest::AddKnown(const TAudioPluginCacheEntry& entry) {
  Host().PluginCache(kPluginArchitectureVst)->AddPlugin(entry);
  // The refresh works on a copy, so the caller's entry stays as given.
  TAudioPluginCacheEntry listed = entry;
  const TString path = entry.mDescription.mLocalFilePath;
  Host().RefreshCachedPluginLocation(kPluginArchitectureVst, path, listed);
}

// The "/p/" path is only a name and no file is made; tests that need a real file replace the path.
TAudioPluginCacheEntry KnownEntry(const std::string& identifier, bool synth) {
  TAudioPluginCacheEntry entry;
  entry.mFileName = Text(identifier + ".so");
  entry.mDocumentIdentifier = Text(identifier);
  entry.mDescription.mLocalFilePath = Text("/p/" + identifier + ".so");
  entry.mOptions.mIsSynth = synth;
  entry.mOptions.mDisplayName = Text(identifier);
  entry.mOptions.mShortDisplayName = Text(identifier);
  entry.mOptions.mFavoriteDisplayName = Text(identifier);
  return entry;
}

// Lays out the architecture in four bytes, then for key and name a four-byte length and the text.
// The length includes the closing zero: name "A" gives length 2 and two bytes. Key "/p/X.so" with
// name "X" makes 4 + (4 + 8) + (4 + 2) = 22 bytes, with integers in the machine's own byte order.
std::vector<uint8_t> CrashGuardBytes(int32_t architecture, const std::string& key,
                                     const std::string& name) {
  std::vector<uint8_t> bytes;
  const auto append = [&bytes](const void* data, size_t size) {
    const auto* begin = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), begin, begin + size);
  };
  append(&architecture, 4);
  for (const std::string& text : {key, name}) {
    const int32_t length = int32_t(text.size() + 1);
    append(&length, 4);
    append(text.c_str(), text.size() + 1);
  }
  return bytes;
}

std::string PreferencesPath(const std::string& name) {
  return Utf8(TDirectory::UserPreferences().Path()) + name;
}

}  // namespace velmora::VelmoraTest
