/*
 * Opens the dialogs of the sample editor in a headless window, works them by key or click and
 * checks the sample data, the preferences and the undo history afterwards. A typical test fills a
 * sample, stores settings in the preferences, creates the dialog with new and sends a key or
 * clicks Process. The dialog then closes, and Instance() of its class returns null once it has.
 * The volume, mix and silence settings live in shared preferences, which the fixture sets before
 * each test, while the create or adjust dialog carries its choices itself.
 */
#include "editors/sample/SampleEditorDialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SampleWaveViewTestSupport.h"
#include "editors/sample/CreateOrAdjustSampleTypeDialog.h"
#include "editors/sample/SampleEditorView.h"
#include "foundation/application/Clipboard.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/views/Button.h"
#include "gui/views/DialogTestSupport.h"
#include "gui/views/PopUpMenu.h"
#include "gui/widgets/Chooser.h"
#include "gui/widgets/DeviceSlider.h"
#include "gui/widgets/ValueBox.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleSliceMarker.h"
#include "support/TestText.h"

namespace velmora {

using DialogTest::FindButton;
using VelmoraTest::Utf8;

// The dialogs opened for a sample editor in a window of the headless rig,
// which stands in for the main window; keys and clicks go through the
// instance's queue as the platform sends them.
class SampleEditorDialogsTest : public SampleWaveViewTest {
 protected:
  // The rig's window becomes the platform's main window before any dialog opens, and the dialogs
  // are expected to have it as their parent. The preferences get fixed values because tests build
  // on them, for instance on a volume of 1.0 that changes nothing.
  SampleEditorDialogsTest() {
    mRig.mpPlatform->mpMainWindow = mpWindow.Get();
    mpEditor = new TSampleEditorView(mpSong.Get());
    mpEditor->SetSize(640, 240);
    mpFrame->AddChild(mpEditor);
    Prefs().mMixPasteVolume = 1.0f;
    Prefs().mMixPasteMode.SetEnumValue(TAudioTypes::kSampleMixAdd);
    Prefs().mAdjustSampleVolume = 1.0f;
    Prefs().mInsertSilenceMode.SetEnumValue(TSampleEditorPrefs::kSilenceSeconds);
    Prefs().mInsertSilenceSeconds = 1.0f;
    Prefs().mInsertSilenceSamples = 44100;
  }
  // Open dialogs go first, before the editor they were made for. One test removes the editor
  // itself, hence the check for null. The main window pointer is cleared last, so the platform
  // does not keep the window of a finished test.
  ~SampleEditorDialogsTest() override {
    mpWindow->CloseChildWindowsOfKind(kModelessDialogKind);
    if (mpEditor) mpFrame->RemoveChild(mpEditor.Get());
    mpEditor = nullptr;
    mRig.mpPlatform->mpMainWindow = nullptr;
  }

  static void Type(TWindow* window, const TKeyboardKey& key) { WaveViewTest::TypeInto(window, key); }
  static void TypeCharacter(TWindow* window, char16_t character) {
    Type(window, TKeyboardKey::ForCharacter(character, kKeyModifierNone));
  }
  static void Click(TWindow* window, const TView& view) {
    // The click may close the dialog, and this reference keeps the window alive until the release
    // has been sent as well. The centre is taken before the first event for the same reason, as
    // the view need not outlast it.
    const TPtr<TWindow> keep(window);
    const TPoint centre = DialogTest::CentreOf(view);
    ViewTest::TViewRig::Mouse(kMouseLeftDown, window, false, centre);
    ViewTest::TViewRig::Mouse(kMouseLeftUp, window, false, centre);
  }
  // A sample of one value everywhere, the cursor at the frame.
  TSample& Flat(int frames, int channels, int rate, float value, int cursor = 0) {
    TSample& sample = AddSample(frames, channels, 16, rate, [value](int, int) { return value; });
    // A range whose two ends are equal is a bare cursor with nothing selected.
    sample.SetSelectionRange(TRange<int>{cursor, cursor});
    return sample;
  }
  // Exactly one undo step, which undo takes back to the bytes before it.
  void ExpectOneStepBackTo(const std::vector<uint8_t>& before) {
    // Needs an empty history before the step under test, since the check after the undo would
    // otherwise find older steps. A failed assert leaves only this helper, not the test that
    // called it.
    ASSERT_TRUE(mpSong->CanUndo());
    Undo();
    EXPECT_FALSE(mpSong->CanUndo());
    EXPECT_EQ(Bytes(), before);
  }

  TPtr<TSampleEditorView> mpEditor;
};

TEST_F(SampleEditorDialogsTest, FramesHaveTheirCaptionsSizesButtonsAndKeys) {
  Flat(1000, 1, 44100, 50.0f);
  struct TCase {
    const char* mCaption;
    TSurfaceSize mContent;
    std::function<TDialog*()> mOpen;
  };
  const TCase cases[] = {
      {"Mix Sample with Clipboard Content", {320, 100},
       [&] { return new TMixPasteDialog(mpEditor.Get()); }},
      {"Adjust Volume", {320, 64}, [&] { return new TAdjustVolumeDialog(mpEditor.Get()); }},
      {"Insert Silence", {216, 64}, [&] { return new TInsertSilenceDialog(mpEditor.Get()); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mCaption);
    // The reference held here keeps the object after Cancel() has closed it, so that the lost
    // handle can still be checked.
    const TPtr<TDialog> dialog(c.mOpen());
    EXPECT_TRUE(dialog->HasHandle());
    EXPECT_EQ(dialog->ParentWindow(), mpWindow.Get());
    EXPECT_EQ(Utf8(dialog->SubTitle()), c.mCaption);
    EXPECT_EQ(dialog->ContentView()->Size(), c.mContent);
    EXPECT_EQ(dialog->OkKey(), u'p');
    EXPECT_EQ(dialog->CancelKey(), u'c');
    const TRect content = dialog->ContentView()->AbsoluteRect();
    for (const char* caption : {"Process", "Cancel"}) {
      TButton* button = FindButton(dialog->ContentView(), caption);
      ASSERT_NE(button, nullptr) << caption;
      EXPECT_EQ(button->Size(), (TSurfaceSize{80, 22}));
      // In the 38-pixel row at the bottom.
      EXPECT_GE(button->AbsoluteRect().mY, content.mY + c.mContent.mHeight - 38);
      // With a content 64 pixels high, the two bounds place the top of the button between 26 and
      // 42, so its 22 pixels end inside the content.
      EXPECT_LE(button->AbsoluteRect().mY + 22, content.mY + c.mContent.mHeight);
    }
    EXPECT_LT(FindButton(dialog->ContentView(), "Process")->AbsoluteRect().mX,
              FindButton(dialog->ContentView(), "Cancel")->AbsoluteRect().mX);
    dialog->Cancel();
    EXPECT_FALSE(dialog->HasHandle());
  }
}

TEST_F(SampleEditorDialogsTest, OneOpenDialogPerClassRegisteredUntilItCloses) {
  Flat(1000, 1, 44100, 50.0f);
  EXPECT_EQ(TAdjustVolumeDialog::Instance(), nullptr);
  // Each class registers its own instance, so two different dialogs can be open together and
  // closing one leaves the other registered.
  TAdjustVolumeDialog* volume = new TAdjustVolumeDialog(mpEditor.Get());
  TInsertSilenceDialog* silence = new TInsertSilenceDialog(mpEditor.Get());
  EXPECT_EQ(TAdjustVolumeDialog::Instance(), volume);
  EXPECT_EQ(TInsertSilenceDialog::Instance(), silence);
  EXPECT_EQ(TMixPasteDialog::Instance(), nullptr);
  // The window holds the dialog: the caller keeps no pointer.
  volume->Cancel();
  EXPECT_EQ(TAdjustVolumeDialog::Instance(), nullptr);
  EXPECT_EQ(TInsertSilenceDialog::Instance(), silence);
  // An upper-case C sent without the Shift modifier cancels too, so the case of the letter does
  // not matter.
  TypeCharacter(silence, u'C');
  EXPECT_EQ(TInsertSilenceDialog::Instance(), nullptr);
}

TEST_F(SampleEditorDialogsTest, KeysProcessOrCancelTheAdjustVolumeDialog) {
  struct TCase {
    const char* mName;
    TKeyboardKey mKey;
    bool mProcesses;
  };
  const TCase cases[] = {
      {"p", TKeyboardKey::ForCharacter(u'p', kKeyModifierNone), true},
      {"P", TKeyboardKey::ForCharacter(u'P', kKeyModifierShift), true},
      {"Return", TKeyboardKey(kKeyCodeReturn, kKeyModifierNone), true},
      {"c", TKeyboardKey::ForCharacter(u'c', kKeyModifierNone), false},
      {"C", TKeyboardKey::ForCharacter(u'C', kKeyModifierShift), false},
      {"Escape", TKeyboardKey(kKeyCodeEscape, kKeyModifierNone), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    // The rows that cancel come after rows that process, so the check of CanUndo() below relies on
    // each round starting from a new sample with an empty history.
    Flat(100, 1, 44100, 1000.0f);
    Prefs().mAdjustSampleVolume = 2.0f;
    TAdjustVolumeDialog* dialog = new TAdjustVolumeDialog(mpEditor.Get());
    Type(dialog, c.mKey);
    EXPECT_EQ(TAdjustVolumeDialog::Instance(), nullptr);
    // The stored volume of 2.0 doubles 1000 to 2000, and a cancelled dialog leaves the 1000.
    EXPECT_EQ(Channel(0)[50], c.mProcesses ? 2000.0f : 1000.0f);
    EXPECT_EQ(mpSong->CanUndo(), c.mProcesses);
    // Cancelling keeps what the controls set.
    EXPECT_EQ(Prefs().mAdjustSampleVolume.Value(), 2.0f);
  }
}

TEST_F(SampleEditorDialogsTest, AdjustVolumeScalesExactlyInOneStepAndZeroDecibelsDoesNothing) {
  // The lambda creates the sample and returns its bytes, which lets the copy used for comparison
  // be const.
  const std::vector<uint8_t> before = [&] {
    Flat(200, 2, 44100, 1200.0f);
    return Bytes();
  }();
  TAdjustVolumeDialog* dialog = new TAdjustVolumeDialog(mpEditor.Get());
  EXPECT_EQ(Utf8(dialog->VolumeSlider().Label()), "Volume");
  // The fixture's volume of 1.0 is 0 dB. The dialog closes as it does after any processing, but
  // neither the data nor the history may change.
  Click(dialog, *FindButton(dialog->ContentView(), "Process"));
  EXPECT_EQ(TAdjustVolumeDialog::Instance(), nullptr);
  EXPECT_EQ(Bytes(), before);
  EXPECT_FALSE(mpSong->CanUndo());

  // -6.02 dB: half of every frame, the data then 32 bits.
  Prefs().mAdjustSampleVolume = 0.5f;
  dialog = new TAdjustVolumeDialog(mpEditor.Get());
  // 20 * log10(0.5) is -6.0206. Only the first five characters are compared, so further digits or
  // a unit do not matter.
  EXPECT_EQ(Utf8(dialog->VolumeSlider().ValueText()).substr(0, 5), "-6.02");
  Click(dialog, *FindButton(dialog->ContentView(), "Process"));
  EXPECT_EQ(Channel(0), std::vector<float>(200, 600.0f));
  EXPECT_EQ(Channel(1), std::vector<float>(200, 600.0f));
  EXPECT_EQ(LastStepName(), "Adjust Volume");
  ExpectOneStepBackTo(before);
}

TEST_F(SampleEditorDialogsTest, InsertSilenceAtTheCursorBySecondsOrSamples) {
  struct TCase {
    const char* mName;
    int mRate;
    TSampleEditorPrefs::TSampleInsertSilenceMode mMode;
    float mSeconds;
    int mSamples;
    int mInserted;
  };
  // Seconds times rate gives the number of frames, with the fraction dropped: 1.5 * 44100 is
  // 66150, 1.5 * 48000 is 72000, and 0.00002 * 44100 is 0.88 and so 0. Every row sets both the
  // seconds and the samples, so reading the value of the wrong mode would show in the size.
  const TCase cases[] = {
      {"1.5 s at 44100 Hz", 44100, TSampleEditorPrefs::kSilenceSeconds, 1.5f, 7, 66150},
      {"1.5 s at 48000 Hz", 48000, TSampleEditorPrefs::kSilenceSeconds, 1.5f, 7, 72000},
      {"0 s", 44100, TSampleEditorPrefs::kSilenceSeconds, 0.0f, 7, 0},
      {"below one frame", 44100, TSampleEditorPrefs::kSilenceSeconds, 0.00002f, 7, 0},
      {"samples", 44100, TSampleEditorPrefs::kSilenceSamples, 1.5f, 7, 7},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    Flat(1000, 1, c.mRate, 300.0f, 400);
    const std::vector<uint8_t> before = Bytes();
    Prefs().mInsertSilenceMode.SetEnumValue(c.mMode);
    Prefs().mInsertSilenceSeconds = c.mSeconds;
    Prefs().mInsertSilenceSamples = c.mSamples;
    TInsertSilenceDialog* dialog = new TInsertSilenceDialog(mpEditor.Get());
    TypeCharacter(dialog, u'p');
    EXPECT_EQ(TInsertSilenceDialog::Instance(), nullptr);
    const std::vector<float> data = Channel(0);
    ASSERT_EQ(int(data.size()), 1000 + c.mInserted);
    // Inserting no frames must not leave an undo step either, and the checks around the gap have
    // nothing to look at.
    if (c.mInserted == 0) {
      EXPECT_FALSE(mpSong->CanUndo());
      continue;
    }
    // The cursor at 400 splits the data. With 7 inserted frames, 399 is still old data, 400 to 406
    // are silence, and the old frame 400 has moved to 407.
    EXPECT_EQ(data[399], 300.0f);
    EXPECT_EQ(data[400], 0.0f);
    EXPECT_EQ(data[size_t(399 + c.mInserted)], 0.0f);
    EXPECT_EQ(data[size_t(400 + c.mInserted)], 300.0f);
    EXPECT_EQ(LastStepName(), "Insert Silence");
    ExpectOneStepBackTo(before);
  }
}

TEST_F(SampleEditorDialogsTest, TheModePopupShowsOnlyTheBoxOfItsMode) {
  Flat(1000, 1, 44100, 300.0f);
  TInsertSilenceDialog* dialog = new TInsertSilenceDialog(mpEditor.Get());
  EXPECT_TRUE(dialog->SecondsBox().IsVisible());
  EXPECT_FALSE(dialog->SamplesBox().IsVisible());
  EXPECT_EQ(dialog->ModeMenu().PopupEntryTexts().Count(), 2);
  EXPECT_EQ(Utf8(dialog->ModeMenu().PopupEntryTexts()[1]), "Samples");
  // Choosing an entry writes the preference and swaps the boxes at once, without waiting for
  // Process.
  dialog->ModeMenu().SelectIndex(1);
  EXPECT_EQ(Prefs().mInsertSilenceMode.Value(), int(TSampleEditorPrefs::kSilenceSamples));
  EXPECT_FALSE(dialog->SecondsBox().IsVisible());
  EXPECT_TRUE(dialog->SamplesBox().IsVisible());
  // Both boxes occupy the same place, which is why no more than one of them may be visible.
  EXPECT_EQ(dialog->SamplesBox().Position(), dialog->SecondsBox().Position());
  dialog->Cancel();
  // A reopened dialog shows the stored mode's box.
  dialog = new TInsertSilenceDialog(mpEditor.Get());
  EXPECT_FALSE(dialog->SecondsBox().IsVisible());
  EXPECT_TRUE(dialog->SamplesBox().IsVisible());
  dialog->Cancel();
}

TEST_F(SampleEditorDialogsTest, BoxesAndSlidersHoldTheirRanges) {
  Flat(1000, 1, 44100, 300.0f);
  TInsertSilenceDialog* silence = new TInsertSilenceDialog(mpEditor.Get());
  // Each value is put on a limit first, so a large step outwards has nowhere to go and must leave
  // it alone. Seconds run from 0 to 60 and samples from 1 to 5760000, so the box for samples
  // cannot be stepped down to an empty insertion.
  Prefs().mInsertSilenceSeconds = 60.0f;
  silence->SecondsBox().StepUpLarge();
  EXPECT_EQ(Prefs().mInsertSilenceSeconds.Value(), 60.0f);
  Prefs().mInsertSilenceSeconds = 0.0f;
  silence->SecondsBox().StepDownLarge();
  EXPECT_EQ(Prefs().mInsertSilenceSeconds.Value(), 0.0f);
  Prefs().mInsertSilenceSamples = 5760000;
  silence->SamplesBox().StepUpLarge();
  EXPECT_EQ(Prefs().mInsertSilenceSamples.Value(), 5760000);
  Prefs().mInsertSilenceSamples = 1;
  silence->SamplesBox().StepDownLarge();
  EXPECT_EQ(Prefs().mInsertSilenceSamples.Value(), 1);
  silence->Cancel();

  // Each entry opens its dialog and hands out a reference to the slider inside. That reference
  // stays valid because the window holds the dialog, and the dialogs left open here are closed by
  // the fixture's destructor.
  const struct {
    float mMaximum;
    std::function<TDeviceSlider<float>&()> mOpen;
  } sliders[] = {
      {1.0f, [&]() -> TDeviceSlider<float>& {
         return (new TMixPasteDialog(mpEditor.Get()))->VolumeSlider();
       }},
      {4.0f, [&]() -> TDeviceSlider<float>& {
         return (new TAdjustVolumeDialog(mpEditor.Get()))->VolumeSlider();
       }},
  };
  for (const auto& s : sliders) {
    SCOPED_TRACE(s.mMaximum);
    TDeviceSlider<float>& slider = s.mOpen();
    EXPECT_EQ(slider.Slider().Range().mMin, 0.0f);
    EXPECT_EQ(slider.Slider().Range().mMax, s.mMaximum);
    // A volume of 0 has no finite value in decibels, so the converter needs a text of its own for
    // it.
    EXPECT_EQ(Utf8(slider.ValueConverter()->ToString(0.0f, slider.Slider().Range())), "-INF dB");
    // Both volumes start at the fixture's 1.0. The mix slider is therefore at its maximum already
    // and any step up would pass it, while the other one has room up to 4.0.
    slider.ValueBox().StepUpLarge();
    slider.ValueBox().StepUpLarge();
    slider.ValueBox().StepUpLarge();
    EXPECT_LE(slider.ValueBox().CurrentValue(), s.mMaximum);
  }
}

TEST_F(SampleEditorDialogsTest, MixPastePassesTheStoredVolumeAndTheChosenMode) {
  // The clip is put on the clipboard once and serves all the rounds, as pasting does not use it
  // up.
  PutOnClipboard(WriteWav("clip.wav", 100, 1, [](int, int) { return 100.0f; }));
  struct TCase {
    const char* mName;
    float mVolume;
    int mChooserRow;
    float mBase;
    float mMixed;
  };
  // Adding gives base + volume * clip: 50 + 0.5 * 100 is 100, while 32700 + 100 would be 32800 and
  // is held at 32767. Multiplying first scales the clip by 1 / 32767, so 0.5 * 100 / 32767 * 50 is
  // about 0.076. The results are compared exactly, and regrouping the factors of the last row
  // could change the last bit of the float.
  const TCase cases[] = {
      {"add", 0.5f, 0, 50.0f, 100.0f},
      {"add clips high", 1.0f, 0, 32700.0f, 32767.0f},
      {"multiply", 0.5f, 1, 50.0f, 0.5f * 100.0f * (1.0f / 32767.0f) * 50.0f},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    Flat(1000, 1, 44100, c.mBase, 10);
    const std::vector<uint8_t> before = Bytes();
    Prefs().mMixPasteVolume = c.mVolume;
    TMixPasteDialog* dialog = new TMixPasteDialog(mpEditor.Get());
    TChooser& chooser = dialog->ModeChooser();
    ASSERT_EQ(chooser.RowCount(), 2);
    EXPECT_EQ(Utf8(chooser.Names()[0]), "Mix (Add)");
    EXPECT_EQ(Utf8(chooser.Names()[1]), "Modulate (Multiply)");
    const TRect rows = chooser.AbsoluteRect();
    // The point lies 7 pixels below the top of the wanted row, so row 1 is hit at kRowHeight + 7.
    const TPoint row{rows.mX + 20, rows.mY + c.mChooserRow * TChooser::kRowHeight + 7};
    ViewTest::TViewRig::Mouse(kMouseLeftDown, dialog, false, row);
    ViewTest::TViewRig::Mouse(kMouseLeftUp, dialog, false, row);
    // The index of the clicked row is stored as the mode, so the order of the names in the chooser
    // has to match the values of the mix mode.
    EXPECT_EQ(Prefs().mMixPasteMode.Value(), c.mChooserRow);
    Click(dialog, *FindButton(dialog->ContentView(), "Process"));
    EXPECT_EQ(TMixPasteDialog::Instance(), nullptr);
    const std::vector<float> data = Channel(0);
    // From the cursor at 10, the 100 frames of the clip land on 10 to 109, which makes 9 and 110
    // the untouched neighbours.
    EXPECT_EQ(data[9], c.mBase);
    EXPECT_EQ(data[10], c.mMixed);
    EXPECT_EQ(data[109], c.mMixed);
    EXPECT_EQ(data[110], c.mBase);
    EXPECT_EQ(LastStepName(), "Mix Paste");
    ExpectOneStepBackTo(before);
  }
}

TEST_F(SampleEditorDialogsTest, ProcessWithoutClipboardSampleDataOrEditorChangesNothing) {
  // No clipboard: nothing changes.
  TClipboard::SetTextContent(TClipboard::SampleSlot(), TString());
  Flat(1000, 1, 44100, 50.0f);
  std::vector<uint8_t> before = Bytes();
  TypeCharacter(new TMixPasteDialog(mpEditor.Get()), u'p');
  EXPECT_EQ(Bytes(), before);
  EXPECT_FALSE(mpSong->CanUndo());
  EXPECT_EQ(TMixPasteDialog::Instance(), nullptr);

  // The sample lost its data while the dialog was open.
  Prefs().mAdjustSampleVolume = 2.0f;
  TAdjustVolumeDialog* volume = new TAdjustVolumeDialog(mpEditor.Get());
  // With index -1 no sample is selected any more. The dialog was opened on a valid one, so it has
  // to look again when it processes.
  Instrument().SampleGenerator().SetSelectedSampleIndex(-1);
  TypeCharacter(volume, u'p');
  EXPECT_EQ(TAdjustVolumeDialog::Instance(), nullptr);
  EXPECT_FALSE(mpSong->CanUndo());

  // The editor went while the dialog was open.
  Flat(1000, 1, 44100, 50.0f);
  before = Bytes();
  Prefs().mInsertSilenceMode.SetEnumValue(TSampleEditorPrefs::kSilenceSamples);
  TInsertSilenceDialog* silence = new TInsertSilenceDialog(mpEditor.Get());
  volume = new TAdjustVolumeDialog(mpEditor.Get());
  // The frame and the fixture both refer to the editor, so both have to let go of it. The null
  // pointer also tells the destructor that there is nothing left to remove.
  mpFrame->RemoveChild(mpEditor.Get());
  mpEditor = nullptr;
  // The stored volume is still 2.0 and the silence 44100 samples, so either dialog would alter the
  // bytes if it still reached the sample.
  TypeCharacter(silence, u'p');
  TypeCharacter(volume, u'p');
  EXPECT_EQ(TInsertSilenceDialog::Instance(), nullptr);
  EXPECT_EQ(TAdjustVolumeDialog::Instance(), nullptr);
  EXPECT_EQ(Bytes(), before);
  EXPECT_FALSE(mpSong->CanUndo());
}

// ---- create or adjust the sample type

TEST_F(SampleEditorDialogsTest, RateAndDepthEntriesOfASample) {
  // A rate between two entries takes the lower one: 22049 gives 0 and 22050 gives 1. A rate below
  // 11025 falls back to 3, the entry for 44100 Hz, and 192000 gives the same entry as 96000.
  const std::pair<int, int> rates[] = {{8000, 3},  {11025, 0}, {22049, 0}, {22050, 1},
                                       {32000, 2}, {44100, 3}, {47999, 3}, {48000, 4},
                                       {88200, 5}, {96000, 6}, {192000, 6}};
  for (const auto& [rate, choice] : rates) {
    EXPECT_EQ(TCreateOrAdjustSampleTypeDialog::SampleRateChoiceOf(rate), choice) << rate;
  }
  // The four known depths map to 0 to 3 in rising order, and an unknown one such as 12 gets the
  // entry for 32 bits.
  const std::pair<int, int> depths[] = {{8, 0}, {16, 1}, {24, 2}, {32, 3}, {12, 3}};
  for (const auto& [bits, choice] : depths) {
    EXPECT_EQ(TCreateOrAdjustSampleTypeDialog::BitDepthChoiceOf(bits), choice) << bits;
  }
}

TEST_F(SampleEditorDialogsTest, CreateModeFillsANewSampleWithDefaultSilenceInOneStep) {
  ASSERT_EQ(Instrument().SampleGenerator().SampleCount(), 0);
  // The first argument picks the mode, false to create and true to adjust. The modes differ in the
  // title, in the key that confirms and in whether there is a box for the number of samples.
  auto* dialog = new TCreateOrAdjustSampleTypeDialog(false, mpEditor.Get());
  EXPECT_EQ(TCreateOrAdjustSampleTypeDialog::Instance(), dialog);
  EXPECT_EQ(Utf8(dialog->SubTitle()), "Create a new Sample");
  EXPECT_EQ(dialog->OkKey(), u'p');
  ASSERT_NE(dialog->NumberOfSamplesBox(), nullptr);
  EXPECT_EQ(dialog->NumberOfSamples().Value(), 168);
  EXPECT_EQ(dialog->ChannelsMenu().PopupEntryTexts().Count(), 2);
  EXPECT_EQ(Utf8(dialog->SampleRateMenu().PopupEntryTexts()[3]), "44100 Hz");
  EXPECT_EQ(dialog->SampleRateMenu().SelectedIndex(), 3);
  EXPECT_EQ(dialog->BitDepthMenu().SelectedIndex(), 1);
  // The racks decide the size; the buttons sit below them.
  const TSurfaceSize content = dialog->ContentView()->Size();
  TButton* process = FindButton(dialog->ContentView(), "Process");
  ASSERT_NE(process, nullptr);
  // The button is 22 pixels high and ends 8 pixels above the bottom of the content, whatever
  // height the racks need.
  EXPECT_EQ(process->AbsoluteRect().mY + 22 + 8,
            dialog->ContentView()->AbsoluteRect().mY + content.mHeight);
  EXPECT_GE(content.mWidth, 8 + 100 + 80 + 80 + 8);

  TypeCharacter(dialog, u'p');
  EXPECT_EQ(TCreateOrAdjustSampleTypeDialog::Instance(), nullptr);
  ASSERT_EQ(Instrument().SampleGenerator().SampleCount(), 1);
  EXPECT_EQ(Instrument().SampleGenerator().SelectedSampleIndex(), 0);
  const TSample::TBuffer& buffer = *Selected().Buffer();
  EXPECT_EQ(buffer.FrameCount(), 168);
  EXPECT_EQ(buffer.ChannelCount(), 1);
  EXPECT_EQ(buffer.BitDepth(), 16);
  EXPECT_EQ(buffer.SampleRate(), 44100);
  EXPECT_EQ(Channel(0), std::vector<float>(168, 0.0f));
  EXPECT_EQ(LastStepName(), "Create New Sample");
  // One undo takes back the new sample together with its data, so the instrument is empty again.
  Undo();
  EXPECT_FALSE(mpSong->CanUndo());
  EXPECT_EQ(Instrument().SampleGenerator().SampleCount(), 0);
}

TEST_F(SampleEditorDialogsTest, CreateModeOnASlicedInstrumentRefillsTheFirstSample) {
  TSample& first = Flat(4000, 1, 44100, 700.0f);
  for (const unsigned frame : {0u, 1000u, 2000u}) {
    first.SliceMarkers().AddMarker(new TSampleSliceMarker(frame), false);
  }
  ASSERT_TRUE(Instrument().SampleGenerator().IsSliced());
  // Setting up the sample and its markers must not count, as the test later expects exactly one
  // step in the history.
  mpSong->ClearUndoHistory();
  auto* dialog = new TCreateOrAdjustSampleTypeDialog(false, mpEditor.Get());
  // The choices are menu indices, not values: channels 1 means two channels, rate 4 means 48000 Hz
  // and depth 2 means 24 bits.
  dialog->NumberOfSamples() = 500;
  dialog->ChannelsChoice() = 1;
  dialog->SampleRateChoice() = 4;
  dialog->BitDepthChoice() = 2;
  TypeCharacter(dialog, u'P');
  // The markers have to go with the old data, as those at 1000 and 2000 would lie beyond the 500
  // new frames.
  EXPECT_EQ(first.SliceMarkers().MarkerCount(), 0);
  const TSample::TBuffer& buffer = *first.Buffer();
  EXPECT_EQ(buffer.FrameCount(), 500);
  EXPECT_EQ(buffer.ChannelCount(), 2);
  EXPECT_EQ(buffer.SampleRate(), 48000);
  EXPECT_EQ(buffer.BitDepth(), 24);
  // Markers and data in one step.
  Undo();
  EXPECT_FALSE(mpSong->CanUndo());
  EXPECT_EQ(first.SliceMarkers().MarkerCount(), 3);
  EXPECT_EQ(first.Buffer()->FrameCount(), 4000);
}

TEST_F(SampleEditorDialogsTest, AdjustModeShowsTheSampleAndConvertsOnlyWhatChanged) {
  // Stereo: four channel entries, "Mono (keep R)" keeps the right channel.
  AddSample(300, 2, 16, 44100, [](int c, int i) { return c ? float(i) : -1000.0f; });
  // The left channel is a constant and the right one a ramp, so the comparison after the
  // conversion tells which of them was kept.
  const std::vector<float> right = Channel(1);
  auto* dialog = new TCreateOrAdjustSampleTypeDialog(true, mpEditor.Get());
  EXPECT_EQ(Utf8(dialog->SubTitle()), "Adjust Sample Type");
  EXPECT_EQ(dialog->OkKey(), u'o');
  EXPECT_EQ(dialog->NumberOfSamplesBox(), nullptr);
  const TStringList entries = dialog->ChannelsMenu().PopupEntryTexts();
  ASSERT_EQ(entries.Count(), 4);
  EXPECT_EQ(Utf8(entries[2]), "Mono (keep R)");
  EXPECT_EQ(Utf8(entries[3]), "Stereo");
  // What an index means depends on the sample: Stereo is entry 3 here, while the menu of the mono
  // sample below has two entries, with 0 selected.
  EXPECT_EQ(dialog->ChannelsMenu().SelectedIndex(), 3);
  EXPECT_EQ(dialog->SampleRateMenu().SelectedIndex(), 3);
  EXPECT_EQ(dialog->BitDepthMenu().SelectedIndex(), 1);
  // p is not the key of adjust mode.
  TypeCharacter(dialog, u'p');
  EXPECT_EQ(TCreateOrAdjustSampleTypeDialog::Instance(), dialog);
  // Nothing changed: no step.
  TypeCharacter(dialog, u'o');
  EXPECT_EQ(TCreateOrAdjustSampleTypeDialog::Instance(), nullptr);
  EXPECT_FALSE(mpSong->CanUndo());
  dialog = new TCreateOrAdjustSampleTypeDialog(true, mpEditor.Get());
  dialog->ChannelsMenu().SelectIndex(2);
  TypeCharacter(dialog, u'O');
  EXPECT_EQ(Selected().Buffer()->ChannelCount(), 1);
  // Keeping one channel involves no mixing or scaling, so the data must equal the old right
  // channel frame for frame.
  EXPECT_EQ(Channel(0), right);
  EXPECT_EQ(LastStepName(), "Adjust Sample Type");

  // Mono: "Mono" and "Stereo" only; an 8000 Hz sample shows 44100 Hz,
  // which "Process" without a change then converts to.
  AddSample(800, 1, 32, 8000, [](int, int i) { return float(i % 50); });
  dialog = new TCreateOrAdjustSampleTypeDialog(true, mpEditor.Get());
  EXPECT_EQ(dialog->ChannelsMenu().PopupEntryTexts().Count(), 2);
  EXPECT_EQ(dialog->ChannelsMenu().SelectedIndex(), 0);
  EXPECT_EQ(dialog->SampleRateMenu().SelectedIndex(), 3);
  EXPECT_EQ(dialog->BitDepthMenu().SelectedIndex(), 3);
  TypeCharacter(dialog, u'o');
  EXPECT_EQ(Selected().Buffer()->SampleRate(), 44100);
  EXPECT_EQ(Selected().Buffer()->BitDepth(), 32);
  EXPECT_EQ(Selected().Buffer()->ChannelCount(), 1);
  // 800 frames at 8000 Hz last 0.1 seconds, which is 4410 frames at 44100 Hz. One frame of
  // rounding either way is accepted.
  EXPECT_NEAR(Selected().Buffer()->FrameCount(), 800 * 44100 / 8000, 1);
}

}  // namespace velmora
