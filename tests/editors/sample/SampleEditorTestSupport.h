#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editors/sample/SampleProcessor.h"
#include "files/FileHandlerTestSupport.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/instrument/Sample.h"
#include "model/instrument/VelmoraInstrument.h"

namespace velmora {

// A song with one instrument, the sample editor started (preferences and
// snapshot classes) and a processor without a view; the messages shown are
// recorded.
class SampleEditorTest : public FileHandlerTest {
 protected:
  SampleEditorTest();
  ~SampleEditorTest() override;

  // A click every `spacing` frames from `first` on: a burst of noise
  // decaying over `decay` frames until it rounds to silence, so that some
  // analysis frame holds its start whatever the frames' alignment.
  static float ClickTrack(int i, int first, int spacing, double decay = 250.0);

  TVelmoraInstrument& Instrument() const;
  // Appends a sample, selects it and fills channel c's frame i with
  // value(c, i).
  TSample& AddSample(int frames, int channels, int bits = 16, int rate = 44100,
                     const std::function<float(int, int)>& value = {});
  TSample& Selected() const;
  std::vector<float> Channel(int channel) const;
  // The frames of every channel as bytes, to compare exactly.
  std::vector<uint8_t> Bytes() const;

  // The messages shown since the last call, "kind: text" each.
  std::vector<std::string> TakeMessages();
  std::string LastStepName() const;
  // The records of the last step whose states are sample snapshots.
  int SampleSnapshotsInLastStep() const;
  // The first sample snapshot of the last step names a file.
  bool LastSnapshotIsAFile() const;
  void Undo();
  void Redo();

  // Writes a 16-bit WAV of the frames below the test's folder; its path.
  std::string WriteWav(const std::string& name, int frames, int channels,
                       const std::function<float(int, int)>& value, int rate = 44100) const;
  // Puts the file on the sample clipboard, as a copy does.
  static void PutOnClipboard(const std::string& path);

  TPtr<TSampleProcessor> mpProcessor;
  VelmoraTest::TMessageRecorder mMessages;
};

}  // namespace velmora
