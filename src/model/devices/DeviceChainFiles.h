#pragma once

#include <vector>

#include "foundation/files/Directory.h"
#include "foundation/text/String.h"

namespace velmora {

// What the effect chains ask of the file handler for device chain files
// (".xvmt"): their wildcards, and loading and saving the chain of the
// selected track or sample, the song views' import option included. The
// file handler installs its own; until it does, the stand-in below answers
// every load and save with false and writes the calls down. GUI role.
class TDeviceChainFileHandler {
 public:
  // Where a loaded chain goes.
  enum TTarget : int { kSelectedSampleChain = 0, kSelectedTrackChain = 1 };

  virtual ~TDeviceChainFileHandler();

  // The kind chain presets are saved as, "*.xvmt", and all they load from
  // ("*.xvmt", "*.vmt").
  virtual TString SaveWildcard() const;
  virtual TStringList LoadWildcards() const;
  // The song views' device chain import preference: whether a loaded chain
  // replaces the devices (else it is appended).
  virtual bool ReplacesExistingDevices() const = 0;
  virtual void SetReplacesExistingDevices(bool replace) = 0;
  // Loads the file as a device chain without asking (the import options
  // taken from the preference) into the target, as one undo step "Load DSP
  // Chain '%s'"; reports its own failures and answers false then.
  virtual bool LoadDeviceChain(const TDirectory& folder, const TString& fileName, int target) = 0;
  // Saves the selected track's chain; false on failure.
  virtual bool SaveTrackDeviceChain(const TDirectory& folder, const TString& fileName) = 0;

  // The installed handler, else the stand-in.
  static TDeviceChainFileHandler& Current();
  // Null puts the stand-in back. The caller keeps the handler alive while
  // it is installed.
  static void Install(TDeviceChainFileHandler* handler);
};

// The file handler's stand-in: loads and saves nothing and answers false,
// writing each call down as "load <target> <path>" or "save <path>".
class TDeviceChainFileStandIn : public TDeviceChainFileHandler {
 public:
  static TDeviceChainFileStandIn& Instance();

  bool ReplacesExistingDevices() const override { return mReplaceExistingDevices; }
  void SetReplacesExistingDevices(bool replace) override { mReplaceExistingDevices = replace; }
  bool LoadDeviceChain(const TDirectory& folder, const TString& fileName, int target) override;
  bool SaveTrackDeviceChain(const TDirectory& folder, const TString& fileName) override;

  // The calls since the last Forget.
  std::vector<TString> Calls() const { return mCalls; }
  void Forget() { mCalls.clear(); }

 private:
  bool mReplaceExistingDevices = false;
  std::vector<TString> mCalls;
};

}  // namespace velmora
