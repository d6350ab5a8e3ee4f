#pragma once

#include <atomic>
#include <cstdint>

#include "audio_io/AudioDriver.h"
#include "foundation/system/ProcessPipe.h"
#include "foundation/threads/Thread.h"

namespace velmora {

// The shared file of the ReWire slave connection, made by the bridge on the
// master's side (another process of this user). Little endian.
struct TRewireSharedFile {
  static constexpr int32_t kVersion = 5;
  static constexpr int32_t kPairs = 32;
  static constexpr int32_t kFramesPerChannel = 4096;
  static constexpr int64_t kBytes = 1048728;

  int32_t mVersion;
  uint8_t mMasterActive;  // non-zero while the master serves the connection
  uint8_t mSlaveAttached;  // 1 while the slave's thread runs
  uint8_t mMasterSettingsValid;
  uint8_t mReserved7;
  // The master's time; its rate and block size are the master's settings.
  TAudioTimeInfo mTimeInfo;
  int32_t mRequestedFrames;
  // Per pair the left, then the right channel, samples in +-1.0.
  float mChannels[kPairs][2][kFramesPerChannel];
  uint8_t mPairActive[kPairs];
  uint8_t mReserved[4];
};

static_assert(sizeof(TRewireSharedFile) == TRewireSharedFile::kBytes, "the shared file's size is fixed");
static_assert(offsetof(TRewireSharedFile, mTimeInfo) == 8 && offsetof(TRewireSharedFile, mRequestedFrames) == 112 &&
                  offsetof(TRewireSharedFile, mChannels) == 116 &&
                  offsetof(TRewireSharedFile, mPairActive) == 1048692,
              "the shared file's layout is fixed");

// The names of the shared file and the three auto-reset events.
struct TRewireConnectionNames {
  TString mSharedFile;
  TString mConnectEvent;       // made by the master; signalled on attach and detach
  TString mFillRequestEvent;   // made by the slave; the master asks for a block
  TString mFillCompletedEvent; // made by the slave; a block is ready
};

const TRewireConnectionNames& RewireConnectionNames();
// Tests connect under names of their own; null restores the fixed names.
void SetRewireConnectionNames(const TRewireConnectionNames* names);

// Runs the system as a ReWire slave: the bridge on the master's side asks
// for blocks through the shared file and the events; per request the
// driver's thread renders one block with the current player and writes the
// active pairs into the file.
class TRewireSlaveDriver : public TAudioIOArchitecture {
 public:
  TRewireSlaveDriver();
  ~TRewireSlaveDriver() override;

  // A master serves a connection: the file is there at its size, version 5,
  // with the master-active byte, and the connect event exists.
  static bool IsRewireMasterPresent();
  // Another slave is attached: the file says so and the connect event
  // exists.
  static bool IsOtherRewireSlaveConnected();

  float OutputBufferLatencyMs() override { return 0.0f; }
  float InputBufferLatencyMs() override { return 0.0f; }
  TString InputPairName(int32_t pair) override { return TString(u"None"); }
  // "Mix L/R" for pair 0, else "Bus 01 L/R" ...
  TString OutputPairName(int32_t pair) override;

  int32_t ArchitectureType() const override { return kRewireSlaveType; }
  TString Name() const override { return TString(u"ReWire Slave"); }
  int32_t NumInputPairs() const override { return 0; }
  int32_t NumOutputPairs() const override { return TRewireSharedFile::kPairs; }
  void EnumerateDevices() override {}
  // Connects and starts the thread; 1 after one error box when the
  // connection fails, with everything acquired released.
  int32_t OpenDevice(int32_t sampleRate) override;
  void CloseDevice() override;

  // One request of the thread: the master's settings, the Audio role's
  // commands, one block of at most 4096 frames and the active pairs written
  // into the file. Runs while the thread waits for the next request.
  void ServeRequest();
  // GUI role: tells the player the settings the thread took from the
  // master while the driver was open for the `opening`th time; nothing once
  // it closed or opened again.
  void TellPlayerSettings(uint32_t opening, int32_t sampleRate, int32_t blockSize);

 private:
  static uint32_t SlaveThread(void* data);
  void RunSlave();
  void StopThread();
  void ReleaseConnection();
  int32_t Fail(const TString& text);
  TRewireSharedFile* Shared() const { return static_cast<TRewireSharedFile*>(mMapping.Data()); }

  TAudioDriverThread mThread;
  TMemoryMappedFile mMapping{TString()};
  TNamedEvent mConnectEvent;
  TNamedEvent mFillRequestEvent;
  TNamedEvent mFillCompletedEvent;
  TAudioTimeInfo mTimeInfo;
  TAudioDriverBuffers mBuffers;
  std::atomic<uint32_t> mOpening{0};
};

// Posted to the GUI role when the master went away: offers to leave ReWire
// and reopen the driver the preferences name.
class TRewireSlaveDriverDisabledCommand : public TCommand {
 public:
  void Execute() override;
};

}  // namespace velmora
