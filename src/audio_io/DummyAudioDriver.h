#pragma once

#include <atomic>
#include <cstdint>

#include "audio_io/AudioDriver.h"
#include "foundation/threads/Lock.h"
#include "foundation/threads/Thread.h"
#include "foundation/threads/Timers.h"

namespace velmora {

// The clock a driver paces its blocks by.
class TAudioDriverClock {
 public:
  virtual ~TAudioDriverClock() = default;
  virtual void Restart() = 0;
  virtual float ElapsedMs() = 0;
};

// The millisecond clock.
class TMillisecondDriverClock : public TAudioDriverClock {
 public:
  void Restart() override { mTimer.Restart(); }
  float ElapsedMs() override { return mTimer.ElapsedMs(); }

 private:
  TMillisecondTimer mTimer;
};

// Renders audio nobody hears: a clock thread calls the current player at
// the pace of the sample rate. The only listed driver without hardware
// drivers, so that preferences and player have a driver before the host
// slave takes over.
class TDummyAudioArchitecture : public TAudioIOArchitecture {
 public:
  TDummyAudioArchitecture();
  ~TDummyAudioArchitecture() override;

  // The clock the thread paces by (not owned; null: the millisecond
  // clock). Set while the driver is closed.
  void SetClock(TAudioDriverClock* clock);

  // "1 + 2" for pair 0, "3 + 4" for pair 1 ...
  TString InputPairName(int32_t pair) override;
  TString OutputPairName(int32_t pair) override;

  int32_t ArchitectureType() const override { return kDummyType; }
  TString Name() const override { return TString(u"Dummy"); }
  // Device k stands for k + 1 pairs.
  int32_t NumInputPairs() const override;
  int32_t NumOutputPairs() const override;
  // "2 Channels" .. "32 Channels" in, "2 Channels" .. "64 Channels" out.
  void EnumerateDevices() override;
  int32_t OpenDevice(int32_t sampleRate) override;
  void CloseDevice() override;
  // Recomputes the block size; a running clock restarts with it.
  void SetBufferLength(float milliseconds) override;

  // One block of the clock thread: the Audio role's commands, then the
  // current player renders the block into the driver's buffers.
  void RenderBlock();
  int64_t RenderedFrames() const { return mRenderedFrames.load(); }
  // Whether the clock thread runs, open or not.
  bool ClockRuns() const { return mRunning.load(); }

 private:
  static uint32_t ClockThread(void* data);
  void RunClock();
  bool StartClock();
  void StopClock();
  // The rate and buffer length rounded down to whole 256 frames, at least
  // 8192; the player hears of a change.
  void UpdateBlockSize();
  void SizeBuffers();

  TAudioDriverThread mThread;
  TThreadEvent mWakeEvent;
  TMillisecondDriverClock mOwnClock;
  TAudioDriverClock* mpClock = &mOwnClock;
  std::atomic<int64_t> mRenderedFrames{0};
  TAudioDriverBuffers mBuffers;
};

}  // namespace velmora
