/*
 * Builds what the sample editor tests share: samples filled from a callback, copies of their
 * frames, and answers about the song's undo history and the messages shown. AddSample selects what
 * it appends, and Selected, Channel and Bytes read whichever sample is selected when they are
 * called, so a test that moves the selection changes their result. AddSample also ends by emptying
 * the undo history and the recorded messages, so later answers concern the test's own actions.
 * WriteWav returns a path that PutOnClipboard accepts.
 */
#include "SampleEditorTestSupport.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "document/undo/ActionRecord.h"
#include "document/undo/UndoChain.h"
#include "editors/sample/RestoreableSampleState.h"
#include "editors/sample/SampleEditorModule.h"
#include "files/audio/WaveFile.h"
#include "foundation/application/Clipboard.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleBuffer.h"
#include "support/TestText.h"

namespace velmora {

SampleEditorTest::SampleEditorTest() {
  InitializeSampleEditor();
  mpProcessor = new TSampleProcessor(mpSong.Get(), nullptr);
}

SampleEditorTest::~SampleEditorTest() {
  // As a member the pointer would otherwise be released only after this body, so after
  // FinalizeSampleEditor; this keeps the reverse of the constructor's order.
  mpProcessor = nullptr;
  FinalizeSampleEditor();
}

float SampleEditorTest::ClickTrack(int i, int first, int spacing, double decay) {
  if (i < first) {
    return 0.0f;
  }
  // Counts frames from the latest click, so the bursts are identical: with first 100 and spacing
  // 5000, frames 100 and 5100 both give t = 0.
  const int t = (i - first) % spacing;
  // The unsigned product wraps, which gives repeatable noise without a generator's state. Its top
  // 24 bits map to [-1, 1); t = 0 hashes to 0 and so gives -20000.
  const uint32_t hash = uint32_t(t) * 2654435761u;
  const double noise = double(hash >> 8) / double(1u << 24) * 2.0 - 1.0;
  return float(std::round(20000.0 * std::exp(-t / decay) * noise));
}

TVelmoraInstrument& SampleEditorTest::Instrument() const {
  return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(0));
}

TSample& SampleEditorTest::AddSample(int frames, int channels, int bits, int rate,
                                     const std::function<float(int, int)>& value) {
  TInstrumentSampleGenerator& generator = Instrument().SampleGenerator();
  TSample& sample = *generator.InsertSample(generator.SampleCount(), false, false, 0);
  // The count already includes the new sample, so the last index is its own.
  generator.SetSelectedSampleIndex(generator.SampleCount() - 1);
  EXPECT_TRUE(sample.CreateSampleData(frames, channels, bits, rate));
  // An empty function tests false, and the frames stay as CreateSampleData left them.
  if (value) {
    for (int c = 0; c < channels; ++c) {
      for (int i = 0; i < frames; ++i) {
        sample.Buffer()->ChannelData(c)[i] = value(c, i);
      }
    }
  }
  // Making the sample is not part of what a test undoes.
  mpSong->ClearUndoHistory();
  // Called only to discard what was recorded so far.
  TakeMessages();
  return sample;
}

TSample& SampleEditorTest::Selected() const {
  return *Instrument().SampleGenerator().SelectedSample();
}

std::vector<float> SampleEditorTest::Channel(int channel) const {
  const TSample::TBuffer& buffer = *Selected().Buffer();
  const float* pData = buffer.ChannelData(channel);
  return std::vector<float>(pData, pData + buffer.FrameCount());
}

std::vector<uint8_t> SampleEditorTest::Bytes() const {
  const TSample::TBuffer& buffer = *Selected().Buffer();
  std::vector<uint8_t> bytes;
  for (int c = 0; c < buffer.ChannelCount(); ++c) {
    const auto* pData = reinterpret_cast<const uint8_t*>(buffer.ChannelData(c));
    // Comparing bytes tells 0.0 from -0.0 and lets equal NaNs match, which comparing floats would
    // not.
    bytes.insert(bytes.end(), pData, pData + size_t(buffer.FrameCount()) * sizeof(float));
  }
  return bytes;
}

std::vector<std::string> SampleEditorTest::TakeMessages() {
  std::vector<std::string> messages;
  messages.swap(mMessages.mMessages);
  return messages;
}

std::string SampleEditorTest::LastStepName() const {
  return mpSong->CanUndo() ? VelmoraTest::Utf8(mpSong->UndoChain()->UndoName()) : std::string();
}

namespace {

// The undo states of the song's last step that are sample snapshots.
std::vector<TPtr<TRestoreableSampleStateBase>> LastStepSnapshots(const TVelmoraSong& song) {
  std::vector<TPtr<TRestoreableSampleStateBase>> snapshots;
  if (!song.CanUndo()) {
    return snapshots;
  }
  const TUndoChain& chain = *song.UndoChain();
  // Reads the step at the chain's current position. A null step ends the loop below at once and
  // gives an empty list.
  const TPtr<TManeuver> pStep = chain.FileChain()->ReadManeuver(chain.Position());
  for (int i = 0; pStep && i < pStep->RecordCount(); ++i) {
    // The cast gives null for other kinds of undo state, which are skipped.
    if (auto* pState =
            dynamic_cast<TRestoreableSampleStateBase*>(pStep->RecordAt(i)->UndoState())) {
      snapshots.emplace_back(pState);
    }
  }
  return snapshots;
}

}  // namespace

int SampleEditorTest::SampleSnapshotsInLastStep() const {
  return int(LastStepSnapshots(*mpSong).size());
}

bool SampleEditorTest::LastSnapshotIsAFile() const {
  const auto snapshots = LastStepSnapshots(*mpSong);
  return !snapshots.empty() && !snapshots.front()->mSampleDataFileRef.Value().IsEmpty();
}

void SampleEditorTest::Undo() {
  // A failed assertion leaves only this helper; the calling test records the failure and runs on.
  ASSERT_TRUE(mpSong->CanUndo());
  mpSong->Undo();
}

void SampleEditorTest::Redo() {
  ASSERT_TRUE(mpSong->CanRedo());
  mpSong->Redo();
}

std::string SampleEditorTest::WriteWav(const std::string& name, int frames, int channels,
                                       const std::function<float(int, int)>& value,
                                       int rate) const {
  // No separator is added between the folder and the name.
  const std::string path = mFolder + name;
  const TPtr<TAudioFile> pFile(new TWaveFile());
  // Sized before any pointer is taken: sources holds raw pointers into these vectors, so they must
  // neither move nor go away before the frames are written.
  std::vector<std::vector<float>> data(size_t(channels), std::vector<float>(size_t(frames), 0.0f));
  TAudioChannels sources(channels);
  for (int c = 0; c < channels; ++c) {
    for (int i = 0; i < frames; ++i) {
      data[size_t(c)][size_t(i)] = value(c, i);
    }
    sources[c] = data[size_t(c)].data();
  }
  pFile->OpenForWriting(VelmoraTest::Text(path), rate, kInt16, channels);
  pFile->Stream()->WriteFramesConverted(sources, frames, false);
  pFile->Close();
  return path;
}

void SampleEditorTest::PutOnClipboard(const std::string& path) {
  TClipboard::SetFilePath(TClipboard::SampleSlot(), VelmoraTest::Text(path));
}

}  // namespace velmora
