/*
 * Sets up one process-wide instance with a song of one instrument, and helps benchmarks to restore
 * state and run other programs. The world is made on the first call of BenchWorld, which has to
 * come before RestoreChunk, as that uses the file handler without making the world itself.
 * Restored bytes travel through a temporary file, which the handler loads by directory and name.
 */
#include "BenchWorld.h"

#include <fstream>

#include "document/nodes/DocumentNode.h"
#include "document/xml/NodeRegistry.h"
#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/system/Messages.h"
#include "foundation/system/ProcessLauncher.h"
#include "foundation/system/SystemInit.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "model/devices/SampleMixerDevice.h"
#include "model/instrument/InstrumentModel.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/SongModelClasses.h"
#include "scripting/ScriptingFileImportHooks.h"

namespace velmora {

TBenchWorld::TBenchWorld() : mIndex(CreateInstanceGlobals()) {
  // The context of the new instance is entered before anything else is set up, and stays for the
  // life of the world.
  mContext.emplace(mIndex);
  InitSystem();
  // There is no matching end, so the suppression lasts as long as the process.
  BeginSuppressDialogs();
  BeginSuppressInfoMessages();
  RegisterDocumentCoreClasses();
  RegisterInstrumentModelClasses();
  RegisterSongModelClasses();
  RegisterDocumentNodeClass(u"TSampleMixerDevice", &CreateDocumentNodeOfClass<TSampleMixerDevice>);
  TApplicationState::Create(false);
  TScriptingFileImportHooks::Create(false);
  TPlayerPrefs::Create(false);
  TPlayerDspDeviceFactory::Create();
  // The plug-in devices' factory registers its creators in it.
  TFilterDeviceFactory::Create(false);
  SetPluginModeFlag(true);
  SetDefaultInstrumentPartCounts(1, 1);
  FileHandlingModuleInit();
  // Comes last, once the classes, factories and default part counts it may draw on are in place.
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

bool RestoreChunk(const uint8_t* bytes, size_t size) {
  const TDirectory temp = TDirectory::Temp();
  const TString path = TempFileName(temp, BenchPath(".xvmi"));
  {
    // The inner scope closes the stream, so all bytes are in the file before it is loaded.
    std::ofstream out(BenchPathText(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
  }
  const bool loaded = TFileHandler::Instance()->Load(
      temp, ExtractFileName(path), kFileKindInstrument, {.mRestoresHostState = true});
  // The result is already kept, so the file is removed after a failed load as well.
  TFile(path).Delete();
  return loaded;
}

int RunBenchTool(const std::vector<std::string>& argv) {
  std::vector<const char*> args;
  for (const std::string& arg : argv) args.push_back(arg.c_str());
  // The list ends with a null pointer. Its entries point into the strings of argv, which stay
  // alive during the call.
  args.push_back(nullptr);
  return RunChildProcess(args.data());
}

}  // namespace velmora
