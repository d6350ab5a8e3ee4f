#pragma once

#include <cstdint>

#include "editors/sample/SampleEditorDialogs.h"
#include "editors/sample/SampleProcessor.h"

namespace velmora {

class TUniformedColumnRack;

// "Create a new Sample" asks for the length, channels, rate and depth of
// silent data for the selected sample (a new one when the instrument has
// none, the first one of a sliced instrument); "Adjust Sample Type" shows
// the selected sample's type and converts its data to the chosen one. The
// choices are the dialog's own and start from the sample (or the defaults)
// at every opening. GUI role.
class TCreateOrAdjustSampleTypeDialog : public TGloballyAccessible<TCreateOrAdjustSampleTypeDialog>,
                                        public TSampleProcessDialog {
 public:
  // "11025 Hz" ... "96000 Hz" and "8" ... "32", the menus' entries.
  static constexpr int kNumSampleRates = 7;
  static const int kSampleRates[kNumSampleRates];
  static constexpr int kNumBitDepths = 4;
  static const int kBitDepths[kNumBitDepths];

  TCreateOrAdjustSampleTypeDialog(bool adjustExisting, TSampleEditorView* view);
  ~TCreateOrAdjustSampleTypeDialog() override;

  bool IsAdjusting() const { return mAdjustExisting != 0; }
  TObservableBaseType<int>& NumberOfSamples() { return mNumberOfSamples; }
  TObservableBaseType<int>& ChannelsChoice() { return mChannelsChoice; }
  TObservableBaseType<int>& SampleRateChoice() { return mSampleRateChoice; }
  TObservableBaseType<int>& BitDepthChoice() { return mBitDepthChoice; }
  // The channel entries: four for a stereo sample in adjust mode, else
  // "Mono" and "Stereo".
  TStringList ChannelEntries() const;
  TPopUpMenu& ChannelsMenu() const { return *mpChannelsMenu; }
  TPopUpMenu& SampleRateMenu() const { return *mpSampleRateMenu; }
  TPopUpMenu& BitDepthMenu() const { return *mpBitDepthMenu; }
  // Null in adjust mode.
  TValueBox<int>* NumberOfSamplesBox() const { return mpNumberOfSamplesBox.Get(); }

  // ---- the choices of the selected sample and what the choices mean
  int ChannelsChoiceOfSample() const;
  int SampleRateChoiceOfSample() const;
  int BitDepthChoiceOfSample() const;
  int ChosenNumberOfChannels() const;
  TMonoConversion ChosenMonoConversion() const;
  int ChosenSampleRate() const;
  int ChosenBitDepth() const;
  // The rate's entry: 44100 Hz for rates below 11025 Hz.
  static int SampleRateChoiceOf(int rate);
  static int BitDepthChoiceOf(int bits);

 private:
  void Process() override;
  void Create();
  void Adjust();
  // The selected sample is stereo and the dialog adjusts it.
  bool AdjustsStereo() const;

  TObservableBaseType<int> mNumberOfSamples{0};
  TObservableBaseType<int> mChannelsChoice{0};
  TObservableBaseType<int> mSampleRateChoice{0};
  TObservableBaseType<int> mBitDepthChoice{0};
  int mAdjustExisting;
  TPtr<TValueBox<int>> mpNumberOfSamplesBox;
  TPtr<TPopUpMenu> mpChannelsMenu;
  TPtr<TPopUpMenu> mpSampleRateMenu;
  TPtr<TPopUpMenu> mpBitDepthMenu;
};

}  // namespace velmora
