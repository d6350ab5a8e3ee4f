#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SampleEditorTestSupport.h"
#include "editors/sample/RestoreableSampleState.h"
#include "model/instrument/SampleBuffer.h"

namespace velmora {

// Undo gives back the exact bytes of every channel and redo the exact
// result, for every operation, in both snapshot forms and at 16 and 32
// bits.
class SampleUndoExactnessTest : public SampleEditorTest {
 protected:
  struct TEdit {
    const char* mName;
    std::function<void(TSampleProcessor&, int)> mRun;
  };
  static std::vector<TEdit> Edits() {
    std::vector<TEdit> edits;
    for (TSampleOperation kind :
         {kSampleReverse, kSampleCrossReverse, kSampleCrossFade, kSampleNormalize, kSampleDcAdjust,
          kSampleFadeOut, kSampleFadeOutLogarithmic, kSampleFadeIn, kSampleFadeInLogarithmic,
          kSampleSmooth, kSampleMute, kSampleInvert, kSampleSwapChannels, kSampleCrossFadeLoop}) {
      edits.push_back(
          {"kind", [kind](TSampleProcessor& processor, int) { processor.Process(kind); }});
    }
    edits.push_back(
        {"adjust volume", [](TSampleProcessor& processor, int) { processor.AdjustVolume(1.7f); }});
    // The right channel while "L" is selected.
    edits.push_back({"draw", [](TSampleProcessor& processor, int frames) {
                       processor.Draw(1, 40, 40 + frames - 1, -2000.5f, 3000.0f);
                     }});
    return edits;
  }
  // Values that use the depth: whole steps at 16 bits, any float at 32.
  static float Value(int bits, int c, int i) {
    const int step = (i * 7919 + c * 104729) % 20011 - 10005;
    return bits == 16 ? float(step) : float(step) * 1.0001f + 0.123f;
  }
};

TEST_F(SampleUndoExactnessTest, UndoAndRedoGiveBackExactlyTheFramesThereWere) {
  struct TForm {
    int mFrames;
    bool mInFile;
  };
  static_assert(2 * 131072 >= TRestoreableSampleStateBase::kMinValuesInFile);
  // Stereo selections of 2,000 frames (bags) and 131,072 frames (files).
  const TForm forms[] = {{2000, false}, {131072, true}};
  for (int bits : {16, 32}) {
    for (const TForm& form : forms) {
      size_t index = 0;
      for (const TEdit& edit : Edits()) {
        SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(form.mFrames) +
                     " frames, edit " + std::to_string(index++));
        TSample& sample = AddSample(form.mFrames + 1000, 2, bits, 44100,
                                    [bits](int c, int i) { return Value(bits, c, i); });
        sample.SetSelectionRange(TRange<int>{500, 500 + form.mFrames});
        sample.SetSelectedChannel(TAudioTypes::kChannelLeft);
        const std::vector<uint8_t> before = Bytes();
        edit.mRun(*mpProcessor, form.mFrames);
        const std::vector<uint8_t> after = Bytes();
        // Adjust volume and smooth leave float data: the depth comes
        // back with the frames.
        const int bitsAfter = sample.Buffer()->BitDepth();
        ASSERT_NE(after, before);
        ASSERT_TRUE(mpSong->CanUndo());
        EXPECT_EQ(LastSnapshotIsAFile(), form.mInFile);
        Undo();
        EXPECT_TRUE(Bytes() == before);
        EXPECT_EQ(sample.Buffer()->BitDepth(), bits);
        Redo();
        EXPECT_TRUE(Bytes() == after);
        EXPECT_EQ(sample.Buffer()->BitDepth(), bitsAfter);
        Undo();
        EXPECT_TRUE(Bytes() == before);
      }
    }
  }
}

}  // namespace velmora
