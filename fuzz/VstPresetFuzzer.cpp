// Program (".fxp") and bank (".fxb") files read into a hosted VST 2
// plug-in: the tests' plug-in, with four programs of three parameters. The
// same bytes go to both readers; whatever a reader took, the plug-in's
// state must save again and load back without a failure.

#include <dlfcn.h>

#include "FuzzSupport.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/ThreadManager.h"
#include "hosting/vst/VstPlug.h"
#include "hosting/vst/plugs/TestPlugControl.h"

namespace velmora::VelmoraFuzz {

namespace {

struct TInstance {
  TScopedThreadRole mGuiRole{kThreadRoleGui};
  // Holds the library, and with it the control record, for the process.
  void* mpLibrary = nullptr;
  TPtr<TVstPlug> mpPlug;
  TString mSaved;
};

TInstance* gInstance = nullptr;

void EndInstance() {
  gInstance->mpPlug = nullptr;
  if (gInstance->mpLibrary) {
    dlclose(gInstance->mpLibrary);
  }
  delete gInstance;
  gInstance = nullptr;
}

template <typename TCall>
bool Succeeds(TCall call) {
  try {
    call();
  } catch (const TReadableException&) {
    return false;
  }
  return true;
}

}  // namespace

void PrepareTarget() {
  gInstance = new TInstance();
  OnStop(&EndInstance);
  gInstance->mpLibrary = dlopen(VELMORA_FUZZ_PLUG, RTLD_NOW | RTLD_LOCAL);
  Check(gInstance->mpLibrary != nullptr, "the tests' plug-in loads");
  auto getter = reinterpret_cast<VelmoraTest::TTestPlugControlGetter>(
      dlsym(gInstance->mpLibrary, VelmoraTest::kTestPlugControlSymbol));
  Check(getter != nullptr, "the tests' plug-in has its control record");
  VelmoraTest::TTestPlugControl& control = *getter();
  control.mNumParams = 3;
  control.mNumPrograms = 4;
  gInstance->mpPlug = new TVstPlug();
  Check(gInstance->mpPlug->Load(TString().FromMultiByte(VELMORA_FUZZ_PLUG), TString(), nullptr, 1,
                                48000, 256),
        "the tests' plug-in opens");
  gInstance->mSaved =
      TString().FromMultiByte(ProcessFolder("vst-preset").c_str()) + TString(u"/saved.fxb");
}

void TestOneInput(const uint8_t* data, size_t size) {
  TString path;
  if (!WriteInputFile(data, size, ".fxb", path)) return;
  TVstPlug& plug = *gInstance->mpPlug;
  Succeeds([&] { plug.LoadProgram(path); });
  Succeeds([&] { plug.LoadBank(path); });
  Check(plug.CurrentProgram() >= 0 && plug.CurrentProgram() < plug.NumPrograms(),
        "a program of the plug-in stays selected");
  Check(Succeeds([&] { plug.SaveBank(gInstance->mSaved); }), "the state saves");
  Check(Succeeds([&] { plug.LoadBank(gInstance->mSaved); }), "a saved bank loads back");
  Check(Succeeds([&] { plug.SaveProgram(gInstance->mSaved); }), "the program saves");
  Check(Succeeds([&] { plug.LoadProgram(gInstance->mSaved); }), "a saved program loads back");
}

void WriteSeedInputs(const std::string& folder) {
  TVstPlug& plug = *gInstance->mpPlug;
  plug.SetParameterAndNotify(1, 0.25f);
  plug.SetCurrentProgramName(TString(u"Seed"));
  const TString base = TString().FromMultiByte(folder.c_str()) + TString(u"/");
  plug.SaveProgram(base + TString(u"values.fxp"));
  plug.SaveBank(base + TString(u"values.fxb"));
  plug.Effect()->mFlags |= vst::kFlagProgramChunks;
  plug.SaveProgram(base + TString(u"chunk.fxp"));
  plug.SaveBank(base + TString(u"chunk.fxb"));
  plug.Effect()->mFlags &= ~vst::kFlagProgramChunks;
}

}  // namespace velmora::VelmoraFuzz
