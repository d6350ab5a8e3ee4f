/*
 * A dialog that either creates sample data or converts the selected sample to another channel
 * count, rate and bit depth. The constructor sets the menu choices, from the sample when adjusting
 * and from fixed defaults otherwise, and the menus then edit those observable values. Process
 * turns the choices back into real numbers through the Chosen functions and passes them to the
 * editor's sample processor. Choices are menu positions, so the menu texts, the value tables and
 * the ChoiceOf functions must keep the same order.
 */
#include "editors/sample/CreateOrAdjustSampleTypeDialog.h"

#include <algorithm>

#include "document/undo/ActionRecord.h"
#include "editors/sample/SampleEditorView.h"
#include "editors/sample/SampleProcessorShared.h"
#include "foundation/product/ProductMacros.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "gui/widgets/ValueBox.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

constexpr int32_t kTypeMenuHeight = 18;

// Positions in the four-entry channel menu, which is shown only when a stereo sample is adjusted.
// In the two-entry menu 1 means stereo, not "keep left", so check AdjustsStereo before comparing a
// choice with these.
enum TStereoChannelChoice : int {
  kStereoToMonoMix = 0,
  kStereoToMonoKeepLeft = 1,
  kStereoToMonoKeepRight = 2,
  kKeepStereo = 3
};

TStringList TextsOf(std::initializer_list<const char16_t*> texts) {
  TStringList list;
  for (const char16_t* text : texts) list.Append(ExpandProductMacros(TString(text)));
  return list;
}

// A caption above a menu over the value.
TPtr<TColumnRack> NewLabelledMenu(const char16_t* caption, TObservableBaseType<int>& value,
                                  const TStringList& entries, int32_t width,
                                  TPtr<TPopUpMenu>& menu) {
  TPtr<TColumnRack> column(new TColumnRack());
  column->SetMargin(0);
  column->SetSpacing(0, 0);
  column->AddChild(TPtr<TView>(new TTextView(ExpandProductMacros(TString(caption)))));
  // The menu works on the caller's value through its address, so the value must outlive the menu.
  // The reference parameter hands the menu back for the dialog to keep.
  menu = new TPopUpMenu(&value);
  menu->SetEntries(entries);
  menu->SetSize(width, kTypeMenuHeight);
  column->AddChild(TPtr<TView>(menu.Get()));
  return column;
}

}  // namespace

// Indexed by the rate menu's position: changing an entry means changing the menu texts and
// SampleRateChoiceOf as well.
const int TCreateOrAdjustSampleTypeDialog::kSampleRates[kNumSampleRates] = {
    11025, 22050, 32000, 44100, 48000, 88200, 96000};
const int TCreateOrAdjustSampleTypeDialog::kBitDepths[kNumBitDepths] = {8, 16, 24, 32};

TCreateOrAdjustSampleTypeDialog::TCreateOrAdjustSampleTypeDialog(bool adjustExisting,
                                                                 TSampleEditorView* view)
    : TSampleProcessDialog(view), mAdjustExisting(adjustExisting ? 1 : 0) {
  if (IsAdjusting()) {
    mChannelsChoice = ChannelsChoiceOfSample();
    mSampleRateChoice = SampleRateChoiceOfSample();
    mBitDepthChoice = BitDepthChoiceOfSample();
  } else {
    // The choices select mono, 44100 Hz and 16 bit: entry 0 of the two-entry channel menu, entry 3
    // of the rates and entry 1 of the depths.
    mNumberOfSamples = 168;
    mChannelsChoice = 0;
    mSampleRateChoice = 3;
    mBitDepthChoice = 1;
  }

  TPtr<TUniformedColumnRack> rack(new TUniformedColumnRack());
  rack->SetMargin(kMargin);
  rack->SetSpacing(4, 4);
  // Only creation asks for a length; when adjusting, the box is not made.
  if (!IsAdjusting()) {
    TPtr<TColumnRack> length(new TColumnRack());
    length->SetMargin(0);
    length->SetSpacing(0, 0);
    length->AddChild(
        TPtr<TView>(new TTextView(ExpandProductMacros(TString(u"Number of Samples:")))));
    mpNumberOfSamplesBox = new TValueBox<int>(mNumberOfSamples, TRange<int>{1, 10000000}, true);
    mpNumberOfSamplesBox->SetSize(100, 18);
    length->AddChild(TPtr<TView>(mpNumberOfSamplesBox.Get()));
    rack->AddChild(TPtr<TView>(length.Get()));
  }
  TPtr<TRowRack> row(new TRowRack());
  row->SetMargin(0);
  row->SetSpacing(0, 0);
  row->AddChild(TPtr<TView>(
      NewLabelledMenu(u"Channels:", mChannelsChoice, ChannelEntries(), 100, mpChannelsMenu).Get()));
  row->AddChild(TPtr<TView>(NewLabelledMenu(u"Sample rate:", mSampleRateChoice,
                                            TextsOf({u"11025 Hz", u"22050 Hz", u"32000 Hz",
                                                     u"44100 Hz", u"48000 Hz", u"88200 Hz",
                                                     u"96000 Hz"}),
                                            80, mpSampleRateMenu)
                                .Get()));
  row->AddChild(TPtr<TView>(NewLabelledMenu(u"Bit depth:", mBitDepthChoice,
                                            TextsOf({u"8", u"16", u"24", u"32"}), 80,
                                            mpBitDepthMenu)
                                .Get()));
  rack->AddChild(TPtr<TView>(row.Get()));

  // Leaves room for two buttons with a margin at the left, between them and at the right, even
  // where the menus are narrower.
  const int32_t width = std::max(rack->Width(), 2 * (kButtonSize.mWidth + kMargin) + kMargin);
  ContentView()->AddChild(TPtr<TView>(rack.Get()));
  Open(IsAdjusting() ? TString(u"Adjust Sample Type") : TString(u"Create a new Sample"),
       TSurfaceSize{width, rack->Height() + kButtonRowHeight}, IsAdjusting() ? u'o' : u'p');
}

TCreateOrAdjustSampleTypeDialog::~TCreateOrAdjustSampleTypeDialog() = default;

TStringList TCreateOrAdjustSampleTypeDialog::ChannelEntries() const {
  // The order must match TStereoChannelChoice.
  if (AdjustsStereo()) {
    return TextsOf({u"Mono (mix)", u"Mono (keep L)", u"Mono (keep R)", u"Stereo"});
  }
  return TextsOf({u"Mono", u"Stereo"});
}

// Decides which channel menu applies and thus how mChannelsChoice is read. It is false for
// creation, for no selection, for a sample without data and for any channel count but two.
bool TCreateOrAdjustSampleTypeDialog::AdjustsStereo() const {
  const TSample* sample = SelectedSample();
  return IsAdjusting() && sample && sample->HasSampleData() &&
         sample->Buffer()->ChannelCount() == 2;
}

// Rounds down to the nearest listed rate: 60000 fails the test for 88200, passes the one for 48000
// and gives 4. Rates below 11025 match no test and give 3, the 44100 entry.
int TCreateOrAdjustSampleTypeDialog::SampleRateChoiceOf(int rate) {
  if (rate > 95999) return 6;
  if (rate > 88199) return 5;
  if (rate > 47999) return 4;
  if (rate > 44099) return 3;
  if (rate > 31999) return 2;
  if (rate >= 22050) return 1;
  if (rate >= 11025) return 0;
  return 3;
}

int TCreateOrAdjustSampleTypeDialog::BitDepthChoiceOf(int bits) {
  switch (bits) {
    case 8:
      return 0;
    case 16:
      return 1;
    case 24:
      return 2;
    // Any depth not in the menu is shown as 32 bit.
    default:
      return 3;
  }
}

// For anything but a stereo sample, 0 is "Mono" in the two-entry menu.
int TCreateOrAdjustSampleTypeDialog::ChannelsChoiceOfSample() const {
  return AdjustsStereo() ? kKeepStereo : 0;
}

int TCreateOrAdjustSampleTypeDialog::SampleRateChoiceOfSample() const {
  const TSample* sample = SelectedSample();
  // Without sample data the first entry, 11025 Hz, is selected; the fallback to 44100 in
  // SampleRateChoiceOf applies only to rates of real data.
  return sample && sample->HasSampleData() ? SampleRateChoiceOf(sample->Buffer()->SampleRate())
                                           : 0;
}

int TCreateOrAdjustSampleTypeDialog::BitDepthChoiceOfSample() const {
  const TSample* sample = SelectedSample();
  return sample && sample->HasSampleData() ? BitDepthChoiceOf(sample->Buffer()->BitDepth()) : 0;
}

int TCreateOrAdjustSampleTypeDialog::ChosenNumberOfChannels() const {
  if (!SelectedSample() && IsAdjusting()) return 1;
  // In the stereo menu three of the four entries give one channel, so the position cannot be
  // turned into a count as below.
  if (AdjustsStereo()) return mChannelsChoice.Value() == kKeepStereo ? 2 : 1;
  // In the two-entry menu the position plus one is the count: 0 gives 1 and 1 gives 2. The clamp
  // holds other values to this range.
  return std::clamp(mChannelsChoice.Value() + 1, 1, 2);
}

TMonoConversion TCreateOrAdjustSampleTypeDialog::ChosenMonoConversion() const {
  if (!AdjustsStereo()) return TMonoConversion::kMix;
  switch (mChannelsChoice.Value()) {
    case kStereoToMonoKeepLeft:
      return TMonoConversion::kKeepLeft;
    case kStereoToMonoKeepRight:
      return TMonoConversion::kKeepRight;
    // Also reached for "Stereo", where ChosenNumberOfChannels returns 2 and nothing is reduced to
    // mono.
    default:
      return TMonoConversion::kMix;
  }
}

int TCreateOrAdjustSampleTypeDialog::ChosenSampleRate() const {
  const int choice = mSampleRateChoice.Value();
  // A choice outside the table gives 48000 instead of reading past its end.
  return choice >= 0 && choice < kNumSampleRates ? kSampleRates[choice] : 48000;
}

int TCreateOrAdjustSampleTypeDialog::ChosenBitDepth() const {
  const int choice = mBitDepthChoice.Value();
  // The last table entry is 32 as well, so position 3 can share the fallback for choices out of
  // range.
  return choice >= 0 && choice < kNumBitDepths - 1 ? kBitDepths[choice] : 32;
}

void TCreateOrAdjustSampleTypeDialog::Process() {
  // Holds a reference so that the dialog outlives the edit and its own closing until this method
  // returns. The dialog is asked to close even when Adjust or Create found nothing to do.
  const TPtr<TDialog> keep(this);
  if (IsAdjusting()) {
    Adjust();
  } else {
    Create();
  }
  RequestClose();
}

void TCreateOrAdjustSampleTypeDialog::Adjust() {
  TSampleEditorView* view = EditorOfEditableSample();
  // The code below uses the selected sample and its buffer without a test, so a view returned here
  // must imply that both exist.
  if (!view) return;
  const TSample::TBuffer& buffer = *SelectedSample()->Buffer();
  const int channels = ChosenNumberOfChannels();
  const int bits = ChosenBitDepth();
  const int rate = ChosenSampleRate();
  // An unchanged type never reaches the processor. The mono conversion needs no comparison, as it
  // matters only when two channels become one, and then the counts differ.
  if (channels == buffer.ChannelCount() && bits == buffer.BitDepth() &&
      rate == buffer.SampleRate()) {
    return;
  }
  view->Processor().AdjustSampleType(channels, bits, rate, ChosenMonoConversion());
}

void TCreateOrAdjustSampleTypeDialog::Create() {
  TSampleEditorView* view = EditorView();
  TVelmoraSong* song = view ? view->Song() : nullptr;
  // A missing view, song or selected instrument, or an instrument of another class, ends in null,
  // and the method returns before the undo step is opened.
  auto* instrument = song ? dynamic_cast<TVelmoraInstrument*>(song->SelectedInstrument()) : nullptr;
  if (!instrument) return;
  // Markers, a new sample and its data: one step, which the first name
  // given names.
  TUndoManeuverScope step(song);
  NameSampleUndoStep(*song, u"Create New Sample");
  TInstrumentSampleGenerator& generator = instrument->SampleGenerator();
  TSample* target = generator.SelectedSample();
  // In a sliced instrument the target is the first sample, whichever is selected, and its markers
  // are deleted before it gets new data.
  if (generator.IsSliced()) {
    target = generator.Sample(0);
    target->SliceMarkers().DeleteAllMarkers(true);
  }
  // Only without a selection is a sample added, at the end: with 3 samples it is inserted at 3,
  // the count becomes 4 and index 3 is selected. Otherwise the selected sample itself receives the
  // new data.
  if (!target) {
    generator.InsertSample(generator.SampleCount(), false, false, 0);
    generator.SetSelectedSampleIndex(generator.SampleCount() - 1);
    target = generator.SelectedSample();
  }
  // Covers an insertion that left nothing selected, and leaves alias samples untouched.
  if (!target || target->IsAlias()) return;
  view->Processor().CreateSample(*target, mNumberOfSamples.Value(), ChosenNumberOfChannels(),
                                 ChosenBitDepth(), ChosenSampleRate());
}

}  // namespace velmora
