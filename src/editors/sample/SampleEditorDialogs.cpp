/*
 * Implements the modeless dialogs for mix paste, volume and inserted silence on top of one shared
 * frame. Each constructor adds its controls to the content view, bound to the editor preferences,
 * and calls Open last to add the buttons and show the window. "Process" ends in the subclass's
 * Process(), which looks the editor and sample up again, hands the values to the editor's
 * processor and closes the dialog whether or not anything was done.
 */
#include "editors/sample/SampleEditorDialogs.h"

#include "editors/sample/SampleEditorPrefs.h"
#include "editors/sample/SampleEditorView.h"
#include "editors/sample/SampleProcessor.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/text/AudioValueConverters.h"
#include "foundation/text/ValueText.h"
#include "gui/views/Button.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/widgets/Chooser.h"
#include "gui/widgets/DeviceSlider.h"
#include "gui/widgets/ValueBox.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

constexpr int32_t kNoCaptionButtons = 0;
constexpr TSurfaceSize kMixPasteContent{320, 100};
// The height includes the button row: 64 - 38 leaves 26, which is the margin of 8 and a control of
// 18.
constexpr TSurfaceSize kAdjustVolumeContent{320, 64};
// 216 is two controls of 100 and a margin of 8 on either side. Three controls share the row, but
// one of the two length boxes is always hidden.
constexpr TSurfaceSize kInsertSilenceContent{216, 64};
constexpr TSurfaceSize kSilenceControlSize{100, 18};

// A gain slider labelled "Volume" at the dialog's margin.
TPtr<TDeviceSlider<float>> NewVolumeSlider(TView& content, TObservableBaseType<float>& gain,
                                           float maximum) {
  TPtr<TDeviceSlider<float>> slider(
      new TDeviceSlider<float>(&gain, TRange<float>{0.0f, maximum}, 1.0f, false, false));
  // Takes the same maximum as the slider's range; change both together, or the text and the slider
  // would cover different gains.
  slider->SetValueConverter(TPtr<TValueConverter<float>>(new TVolumeValueConverter(0.0f, maximum)));
  slider->SetLabel(ExpandProductMacros(TString(u"Volume")));
  slider->SetPosition(TSampleProcessDialog::kMargin, TSampleProcessDialog::kMargin);
  content.AddChild(TPtr<TView>(slider.Get()));
  return slider;
}

// Unchecked, so the preferences have to outlive every dialog here, up to the destructor that
// removes the mode observer.
TSampleEditorPrefs& Prefs() { return *TSampleEditorPrefs::Instance(); }

}  // namespace

// ---- the shared frame

TSampleProcessDialog::TSampleProcessDialog(TSampleEditorView* view)
    : TDialog(DialogParentOfView(view), kModelessDialogKind, kNoCaptionButtons, true),
      mpSampleEditorView(view) {}

TSampleProcessDialog::~TSampleProcessDialog() = default;

void TSampleProcessDialog::Open(const TString& caption, const TSurfaceSize& content,
                                char16_t okKey) {
  // Process() is virtual and pure in this class, but the lambda calls it only when the user
  // confirms, long after the subclass is constructed. Cancel goes straight to Destroy() and never
  // reaches Process().
  SetButtonHandlers([this] { Process(); }, okKey, [this] { Destroy(); }, u'c');
  const TSurfaceSize windowSize = SetupFrame(ExpandProductMacros(caption), content);
  const TPtr<THorizontalAligner> buttons = NewHorizontalAligner(kMargin);
  AddTextButton(*buttons, TPoint{}, kButtonSize, ExpandProductMacros(TString(u"Process")),
                [this] { Ok(); }, TButton::THandler());
  AddTextButton(*buttons, TPoint{}, kButtonSize, ExpandProductMacros(TString(u"Cancel")),
                [this] { Cancel(); }, TButton::THandler());
  buttons->SetSize(content.mWidth, kButtonRowHeight);
  // Measured from the bottom, so the row starts at 62 in a content 100 high and at 26 in one 64
  // high.
  buttons->SetPosition(0, content.mHeight - kButtonRowHeight);
  ContentView()->AddChild(TPtr<TView>(buttons.Get()));
  SetupWindow(windowSize, false);
}

TSample* TSampleProcessDialog::SelectedSample() const {
  TSampleEditorView* view = EditorView();
  TVelmoraSong* song = view ? view->Song() : nullptr;
  // The cast gives null both when nothing is selected and when the selection is not a TSample.
  return song ? dynamic_cast<TSample*>(song->SelectedSample()) : nullptr;
}

TSampleEditorView* TSampleProcessDialog::EditorOfEditableSample() const {
  const TSample* sample = SelectedSample();
  // The dialog is modeless, so the user can select another sample or remove its data while it is
  // open. A non-null result means that SelectedSample() is not null either.
  return sample && sample->HasSampleData() && !sample->IsAlias() ? EditorView() : nullptr;
}

// ---- mix paste

TMixPasteDialog::TMixPasteDialog(TSampleEditorView* view) : TSampleProcessDialog(view) {
  TView& content = *ContentView();
  mpVolumeSlider = NewVolumeSlider(content, Prefs().mMixPasteVolume, 1.0f);
  mpModeChooser = new TChooser(&Prefs().mMixPasteMode);
  mpModeChooser->SetPosition(kMargin, 32);
  mpModeChooser->SetSize(120, 36);
  content.AddChild(TPtr<TView>(mpModeChooser.Get()));
  Open(TString(u"Mix Sample with Clipboard Content"), kMixPasteContent, u'p');
}

TMixPasteDialog::~TMixPasteDialog() = default;

void TMixPasteDialog::Process() {
  // Holds a reference for the whole method, as closing may release the last other one while this
  // code is still running.
  const TPtr<TDialog> keep(this);
  if (TSampleEditorView* view = EditorOfEditableSample()) {
    // Multiply is the one mode singled out; each other choice is passed on as false.
    const bool multiply = Prefs().mMixPasteMode.Value() == TAudioTypes::kSampleMixMultiply;
    view->Processor().MixPaste(Prefs().mMixPasteVolume.Value(), multiply);
  }
  RequestClose();
}

// ---- adjust volume

TAdjustVolumeDialog::TAdjustVolumeDialog(TSampleEditorView* view) : TSampleProcessDialog(view) {
  mpVolumeSlider = NewVolumeSlider(*ContentView(), Prefs().mAdjustSampleVolume, 4.0f);
  Open(TString(u"Adjust Volume"), kAdjustVolumeContent, u'p');
}

TAdjustVolumeDialog::~TAdjustVolumeDialog() = default;

void TAdjustVolumeDialog::Process() {
  const TPtr<TDialog> keep(this);
  const float gain = Prefs().mAdjustSampleVolume.Value();
  // Null when the sample can no longer be edited; the dialog then closes without processing.
  TSampleEditorView* view = EditorOfEditableSample();
  // 0 dB changes nothing, so it records no step either.
  if (view && gain != 1.0f) view->Processor().AdjustVolume(gain);
  RequestClose();
}

// ---- insert silence

TInsertSilenceDialog::TInsertSilenceDialog(TSampleEditorView* view) : TSampleProcessDialog(view) {
  TSampleEditorPrefs& prefs = Prefs();
  TPtr<TRowRack> row(new TRowRack());
  row->SetMargin(0);
  row->SetSpacing(0, 0);
  row->SetPosition(kMargin, kMargin);

  const TRange<float> seconds{0.0f, 60.0f};
  mpSecondsBox = new TValueBox<float>(prefs.mInsertSilenceSeconds, seconds);
  mpSecondsBox->SetValueConverter(TPtr<TValueConverter<float>>(new TValueConverter<float>(
      seconds, TString(), TString(), DefaultFloatDisplayFormat(), TString(u"%g"))));
  mpSecondsBox->SetSize(kSilenceControlSize.mWidth, kSilenceControlSize.mHeight);
  row->AddChild(TPtr<TView>(mpSecondsBox.Get()));

  mpSamplesBox = new TValueBox<int>(prefs.mInsertSilenceSamples, TRange<int>{1, 5760000}, true);
  mpSamplesBox->SetSize(kSilenceControlSize.mWidth, kSilenceControlSize.mHeight);
  row->AddChild(TPtr<TView>(mpSamplesBox.Get()));

  mpModeMenu = new TPopUpMenu(&prefs.mInsertSilenceMode);
  TStringList modes;
  prefs.mInsertSilenceMode.ValueNames(modes);
  mpModeMenu->SetEntries(modes);
  mpModeMenu->SetSize(kSilenceControlSize.mWidth, kSilenceControlSize.mHeight);
  row->AddChild(TPtr<TView>(mpModeMenu.Get()));

  ContentView()->AddChild(TPtr<TView>(row.Get()));
  // Comes after both boxes are created, because OnModeChanged uses them without a check.
  prefs.mInsertSilenceMode.AddObserver(ModeObserver());
  Open(TString(u"Insert Silence"), kInsertSilenceContent, u'p');
}

TInsertSilenceDialog::~TInsertSilenceDialog() {
  // ModeObserver() builds an equal delegate from the same view, object and method each time, which
  // is what lets this call match the one that was added.
  Prefs().mInsertSilenceMode.RemoveObserver(ModeObserver());
}

TObserverDelegate TInsertSilenceDialog::ModeObserver() {
  // A window observes nothing itself: its content view stands in.
  return TObserverDelegate(ContentView(), TCallbackSlot<TObservable*, TNotificationKind>(
                                              this, &TInsertSilenceDialog::OnModeChanged));
}

int TInsertSilenceDialog::FramesOfSeconds(float seconds, int sampleRate) {
  // Truncation drops a partial frame: 0.5 s at 44100 Hz gives 22050, while 0.00001 s gives 0.441
  // and so 0 frames.
  return int(seconds * float(sampleRate));
}

void TInsertSilenceDialog::OnModeChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAttached && kind != kNotifyAfterChange) return;
  const bool samples = Prefs().mInsertSilenceMode.Value() == TSampleEditorPrefs::kSilenceSamples;
  // Both boxes are set from one flag, so exactly one of them shows, and Process() reads that same
  // box.
  mpSecondsBox->SetVisible(!samples);
  mpSamplesBox->SetVisible(samples);
}

void TInsertSilenceDialog::Process() {
  const TPtr<TDialog> keep(this);
  if (TSampleEditorView* view = EditorOfEditableSample()) {
    const TSampleEditorPrefs& prefs = Prefs();
    const int frames =
        prefs.mInsertSilenceMode.Value() == TSampleEditorPrefs::kSilenceSamples
            ? mpSamplesBox->CurrentValue()
            : FramesOfSeconds(mpSecondsBox->CurrentValue(),
                              SelectedSample()->Buffer()->SampleRate());
    // The samples box starts at 1, but the seconds box allows 0, and a very short time truncates
    // to 0. Such a length inserts nothing, and the dialog still closes.
    if (frames > 0) view->Processor().InsertSilence(frames);
  }
  RequestClose();
}

}  // namespace velmora
