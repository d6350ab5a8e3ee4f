#include "BenchWorld.h"

#include "document/nodes/DocumentNode.h"
#include "document/xml/NodeRegistry.h"
#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/system/Messages.h"
#include "foundation/system/ProcessLauncher.h"
#include "foundation/system/SystemInit.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "model/devices/SampleMixerDevice.h"
#include "model/instrument/InstrumentModel.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/SongModelClasses.h"
#include "scripting/ScriptingToolApplication.h"

namespace velmora {

TBenchWorld::TBenchWorld() : mIndex(CreateInstanceGlobals()) {
  mContext.emplace(mIndex);
  InitSystem();
  BeginSuppressDialogs();
  BeginSuppressInfoMessages();
  RegisterDocumentCoreClasses();
  RegisterInstrumentModelClasses();
  RegisterSongModelClasses();
  RegisterDocumentNodeClass(u"TSampleMixerDevice", &CreateDocumentNodeOfClass<TSampleMixerDevice>);
  TApplicationState::Create(false);
  TScriptingToolApplication::Create(false);
  TPlayerPrefs::Create(false);
  TPlayerDspDeviceFactory::Create();
  SetPluginModeFlag(true);
  SetDefaultInstrumentPartCounts(1, 1);
  FileHandlingModuleInit();
  mpSong = new TPlexaSong(0);
  mpSong->SetNumberOfInstruments(1);
}

TBenchWorld& BenchWorld() {
  static TBenchWorld sWorld;
  return sWorld;
}

TString BenchPath(const std::string& path) {
  TString result;
  result.FromMultiByte(path.c_str());
  return result;
}

std::string BenchPathText(const TString& path) { return path.CString(kStringEncodingUtf8); }

int RunBenchTool(const std::vector<std::string>& argv) {
  std::vector<const char*> args;
  for (const std::string& arg : argv) args.push_back(arg.c_str());
  args.push_back(nullptr);
  return RunChildProcess(args.data());
}

}  // namespace velmora
