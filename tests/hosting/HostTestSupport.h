#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/system/Messages.h"
#include "hosting/AudioPluginHost.h"
#include "hosting/support/FakeAudioPlugin.h"

namespace velmora::VelmoraTest {

// What the user was told while it lives: messages as "kind: text", boxes
// as "box caption: text", both in order.
class THostMessages {
 public:
  THostMessages();
  ~THostMessages();
  THostMessages(const THostMessages&) = delete;
  THostMessages& operator=(const THostMessages&) = delete;

  // How many shown lines contain the text.
  int Count(const std::string& text) const;

  std::vector<std::string> mShown;

 private:
  static void Present(void* owner, const TString& text, TMessageKind kind);
  static TString Box(TMessageKind kind, const TString& text, const TString& caption,
                     const TStringList& buttons, const TString& icon);
};

// An architecture host whose plug-in files are a table: the key is the
// file's path, or the path and "(sub-plug-in)" for a shell's sub-plug-in.
// Its plug-ins look their setup up when instantiated (a key without row
// fails) and count the loads per key. Paths of the bridged set need the
// bridge without reading the file.
class TTablePluginHost : public TAudioPluginHostImpl {
 public:
  bool FileNamesAreCaseSensitive() const override { return false; }
  TPtr<TAudioPlugin> CreateInProcessPlugin() override;
  // The same plug-in as run in a plug-in server.
  TPtr<TAudioPlugin> CreateBridgedPlugin();
  bool NeedsBridge(const TString& path) override;
  void ScanForPlugins() override;

  std::map<std::string, TFakePluginSetup> mPlugins;
  std::map<std::string, int> mLoads;
  std::vector<std::string> mBridged;
  std::vector<std::string> mFolders;
  // Runs inside every instantiation with its key, before the setup is read.
  std::function<void(const std::string& key)> mOnLoad;
  // Runs on a plug-in that loaded, as a wrapper that changes its options.
  std::function<void(TFakeAudioPlugin& plugin)> mOnLoaded;
  // Every plug-in made, in order, and how many of them were bridged.
  std::vector<TPtr<TFakeAudioPlugin>> mMade;
  int mBridgedMade = 0;
};

// Hosting switched on with the table host as the architecture host while
// it lives, and the cache and crash-guard files of the preferences folder
// removed before and after. The template folder is the test's own.
class THostingOn {
 public:
  THostingOn();
  ~THostingOn();
  THostingOn(const THostingOn&) = delete;
  THostingOn& operator=(const THostingOn&) = delete;

  static void RemoveHostFiles();

  TPtr<TTablePluginHost> mpTable;
  std::string mTemplateFolder;

 private:
  static TPtr<TAudioPluginHostImpl> Create();
  static TPtr<TAudioPlugin> CreateBridged(int architecture);
  static TTablePluginHost* spCurrent;
};

// Counts the after-change notices of one of the host's list bangs.
class TListBangCount : public TGuiObject {
 public:
  explicit TListBangCount(TObservable& bang) { bang.AddObserver(this, &TListBangCount::Heard); }
  void Heard(TObservable*, TNotificationKind kind) { mCount += kind == kNotifyAfterChange; }
  int mCount = 0;
};

// A host made with hosting on and the table host, messages and the log
// recorded, and a folder for plug-in files.
class THostedPluginsTest : public ::testing::Test {
 protected:
  THostedPluginsTest();
  ~THostedPluginsTest() override;

  TAudioPluginHost& Host() { return *TAudioPluginHost::Instance(); }
  TTablePluginHost& Table() { return *mHosting.mpTable; }
  // Writes a file below the test's folder (parents made), optionally with
  // its modification time in seconds; its full path.
  std::string MakePluginFile(const std::string& relative, uint32_t modified = 0);
  // Known to the cache and listed, as a scan leaves it.
  void AddKnown(const TAudioPluginCacheEntry& entry);

  THostMessages mMessages;
  TLogCapture mLog;
  THostingOn mHosting;
  std::string mFolder;
};

// Members of a fixture that makes its own instance: the instance makes its
// own thread layer, not the one the process start registered for later
// instances, and its system globals go before its tables do.
struct TFreshSlotTables {
  TFreshSlotTables();
};
struct TSystemGlobalsEnd {
  ~TSystemGlobalsEnd();
};

// A plug-in of the file "<identifier>.so" in "/p/", named by its identifier.
TAudioPluginCacheEntry KnownEntry(const std::string& identifier, bool synth);

// The crash-guard file's bytes as the scan writes them.
std::vector<uint8_t> CrashGuardBytes(int32_t architecture, const std::string& key,
                                     const std::string& name);
std::string PreferencesPath(const std::string& name);

}  // namespace velmora::VelmoraTest
