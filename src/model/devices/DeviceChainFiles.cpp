#include "model/devices/DeviceChainFiles.h"

#include <atomic>

#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

std::atomic<TDeviceChainFileHandler*> gInstalledHandler{nullptr};

}  // namespace

TDeviceChainFileHandler::~TDeviceChainFileHandler() = default;

TString TDeviceChainFileHandler::SaveWildcard() const { return TString(u"*.xvmt"); }

TStringList TDeviceChainFileHandler::LoadWildcards() const {
  // The chain files of today, then those of the older binary format.
  TStringList wildcards;
  // Asked through the virtual call, so a handler that overrides SaveWildcard changes the first
  // load pattern too.
  wildcards.Append(SaveWildcard());
  wildcards.Append(TString(u"*.vmt"));
  return wildcards;
}

TDeviceChainFileHandler& TDeviceChainFileHandler::Current() {
  // Read once into a local, so the null test and the dereference see the same pointer even when
  // Install runs in between.
  TDeviceChainFileHandler* pHandler = gInstalledHandler.load();
  return pHandler ? *pHandler : TDeviceChainFileStandIn::Instance();
}

void TDeviceChainFileHandler::Install(TDeviceChainFileHandler* handler) {
  gInstalledHandler.store(handler);
}

TDeviceChainFileStandIn& TDeviceChainFileStandIn::Instance() {
  // Never destroyed: chains released late in the process may still ask.
  static TDeviceChainFileStandIn* const spStandIn = new TDeviceChainFileStandIn();
  return *spStandIn;
}

bool TDeviceChainFileStandIn::LoadDeviceChain(const TDirectory& folder, const TString& fileName,
                                              int target) {
  mCalls.push_back(TString(u"load ") + IntToString(target) + u" " + folder.Path() + fileName);
  return false;
}

bool TDeviceChainFileStandIn::SaveTrackDeviceChain(const TDirectory& folder,
                                                   const TString& fileName) {
  mCalls.push_back(TString(u"save ") + folder.Path() + fileName);
  return false;
}

}  // namespace velmora
