/*
 * Decides which sample rate and block size are in force and lets the ReWire master keep a copy.
 * CurrentAudioSettings tries the installed engine query, then the running driver, then constants.
 * The master refreshes its copy after device changes and when told of a different engine block
 * size.
 */
#include "audio_io/Rewire.h"

#include <atomic>

#include "audio_io/AudioIO.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

namespace {

std::atomic<TEngineAudioSettingsQuery> gEngineSettings{nullptr};

}  // namespace

void CurrentAudioSettings(int32_t& sampleRate, int32_t& blockSize) {
  // One load serves both test and call, so a concurrent store of null cannot come between them.
  if (TEngineAudioSettingsQuery query = gEngineSettings.load()) {
    // On false the code below overwrites both references, whatever the query wrote.
    if (query(sampleRate, blockSize)) {
      return;
    }
  }
  TAudioIO* audio = TAudioIO::Instance();
  TAudioIOArchitecture* driver = audio ? audio->CurrentDriver() : nullptr;
  if (driver && driver->IsRunning()) {
    sampleRate = driver->SampleRate();
    blockSize = driver->BlockSize();
    return;
  }
  sampleRate = 44100;
  blockSize = 256;
}

void SetEngineAudioSettingsQuery(TEngineAudioSettingsQuery query) { gEngineSettings.store(query); }

// ---- TRewireSlave

TRewireSlave::TRewireSlave() : TObserver(kThreadRoleGui), mpPanel(new TRewirePanel()) {}

void InitializeRewireSlave() { TRewireSlave::Create(); }
void ShutdownRewireSlave() { TRewireSlave::Destroy(); }

// ---- TRewireMaster

TRewireMaster::TRewireMaster() : TObserver(kThreadRoleGui) {
  // Without an audio I/O at construction, the master does not subscribe to device changes.
  if (TAudioIO* audio = TAudioIO::Instance()) {
    audio->DeviceChangeObservable().AddObserver(this, &TRewireMaster::DeviceChanged);
  }
}

int32_t TRewireMaster::DeviceIndexOfName(const TString& name) const {
  for (int32_t i = 0; i < mDevices.Count(); ++i) {
    if (mDevices[i]->mName == name) {
      return i;
    }
  }
  return -1;
}

// A new name starts at 0 and becomes 1; only names are counted, so each open needs its own
// release.
void TRewireMaster::OpenDevice(const TString& name, const void* user) { ++mUseCounts[name]; }

void TRewireMaster::ReleaseDevice(const TString& name, const void* user) {
  const auto found = mUseCounts.find(name);
  // An unknown name is ignored; a count of 2 drops to 1, and the next release erases the entry.
  if (found != mUseCounts.end() && --found->second <= 0) {
    mUseCounts.erase(found);
  }
}

int32_t TRewireMaster::UseCount(const TString& name) const {
  const auto found = mUseCounts.find(name);
  return found == mUseCounts.end() ? 0 : found->second;
}

// An open connection would hear of the new settings; there is none.
void TRewireMaster::DeviceChanged(TObservable* source, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    CurrentAudioSettings(mSampleRate, mBlockSize);
  }
}

void TRewireMaster::EngineBlockSizeChanged(int32_t frames) {
  if (frames != mBlockSize) {
    // The queried block size is discarded: the passed frames win, and only the rate is taken from
    // the query.
    int32_t blockSize = 0;
    CurrentAudioSettings(mSampleRate, blockSize);
    mBlockSize = frames;
  }
}

void InitializeRewireMaster() { TRewireMaster::Create(); }
void ShutdownRewireMaster() { TRewireMaster::Destroy(); }

}  // namespace velmora
