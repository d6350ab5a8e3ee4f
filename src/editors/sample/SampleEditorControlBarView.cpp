/*
 * Lays out the sample editor's top bar and ties each control to state that lives elsewhere: the
 * editor preferences, the wave view's slice tool, the recorder dialog and the selected sample.
 * Linked values call the bar's getters and setters, so the record and single-slice switches keep
 * no copy of what they show. Enabled callbacks ask the condition methods, which all start from
 * SelectedSample() or the preferences and answer for a missing editor or sample too. Two observers
 * switch the draw and slice tools off against each other, and a third swaps the Create button's
 * text when sample data comes or goes. The constructor needs a live editor and existing
 * preferences; later calls check for both.
 */
#include "editors/sample/SampleEditorControlBarView.h"

#include <algorithm>
#include <string>

#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "editors/sample/SampleEditorKeyBindings.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "editors/sample/SampleEditorView.h"
#include "editors/sample/SampleRecordDialog.h"
#include "editors/sample/SampleWaveView.h"
#include "foundation/product/ProductMacros.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/Dialog.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/SwitchButton.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

constexpr int32_t kBarSpacing = 8;
// Goes into the least width of a captioned control: a caption 40 wide beside an icon 16 wide needs
// 40 + 14 + 16 + 2 = 72.
constexpr int32_t kCaptionPadding = 14;
constexpr int32_t kIconGap = 2;
constexpr int32_t kMenuArrowRoom = 30;
constexpr int32_t kBarSeparatorStyle = 22;

TString BarText(const char16_t* text) { return ExpandProductMacros(TString(text)); }

// A switch with one caption for both states, showing its command's key.
// Captions alone stand in where the skin has no icon.
TPtr<TSwitchButton<bool>> ToolSwitch(TValue<bool>& value, TSwitchButtonStyle style, int32_t width,
                                     const char16_t* caption, const char16_t* icon, const char16_t* toolTip,
                                     TSampleEditorCommand command) {
  TPtr<TSwitchButton<bool>> button(new TSwitchButton<bool>(value, style));
  // The texts first: setting them drops the buttons' bitmaps.
  if (caption) button->SetTexts(BarText(caption), BarText(caption));
  // Stays 0 when no icon is named or the skin can't load it, so a bare caption reserves no room
  // for one.
  int32_t iconRoom = 0;
  if (const TPtr<TRecolorableBitmap> bitmap = icon ? LoadKeyedSkinIcon(TString(icon)) : nullptr) {
    const TPtr<TBitmap> shown(bitmap.Get());
    button->SetIcons(shown, shown, caption == nullptr);
    iconRoom = SafeBitmapSize(shown.Get()).mWidth + kIconGap;
  }
  // The width passed in is a lower bound here: 40 with a caption 30 wide and no icon becomes
  // max(40, 30 + 14) = 44. Without a caption the width is taken as given.
  if (caption) {
    // Wide enough for its caption whatever the font.
    width = std::max(width, TextWidthInRole(BarText(caption), TFontRole::kStandard) + kCaptionPadding + iconRoom);
  }
  button->SetLengths(NewFixedLength(width), NewFixedLength(TSampleEditorControlBarView::kHeight));
  button->SetSize(width, TSampleEditorControlBarView::kHeight);
  button->SetToolTip(BarText(toolTip));
  // The switch works on its value directly and gets the command's handler as key binding. Plain
  // buttons have no value, so they also run that handler on a click, through RunCommand.
  button->SetKeyBindingHandler(SampleEditorKeyHandler(command));
  return button;
}

TPtr<TView> Separator() {
  TPtr<TBackgroundView> separator(new TBackgroundView(kBarSeparatorStyle));
  separator->SetLengths(NewFixedLength(3), NewFixedLength(TSampleEditorControlBarView::kHeight));
  return separator;
}

TPtr<TDynamicRowLayoutView> Row(int32_t spacing = 0) {
  TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
  row->SetSpacing(spacing);
  return row;
}

// Freezes a row at the minimum width it has now, so call it after the last AddChild: a child added
// later would not be counted. Inner rows are fitted before the row that holds them, as the outer
// minimum builds on theirs.
void Fit(TDynamicLayoutView& row) {
  const TSurfaceSize least = row.MinimumSize();
  row.SetLengths(NewFixedLength(least.mWidth), NewFixedLength(TSampleEditorControlBarView::kHeight));
}

// Looks the handler up on each click and calls it at once, so a button and its key end in the same
// code.
void RunCommand(TSampleEditorCommand command) { SampleEditorKeyHandler(command)(false, false); }

}  // namespace

TSampleEditorControlBarView::TSampleEditorControlBarView(TSampleEditorView* editor)
    : mpSampleEditorView(editor), mpWaveView(&editor->WaveView()) {
  // Dereferenced unchecked, so the preferences must exist before a bar is built. The methods that
  // run later test Instance() for null instead.
  TSampleEditorPrefs& prefs = *TSampleEditorPrefs::Instance();
  mpRow = Row(kBarSpacing);

  // Reads through RecorderIsOpen and writes through ShowRecorder: turning the switch on opens the
  // dialog, turning it off asks it to close, and no flag is stored that could disagree with the
  // window.
  auto* recorder = new TLinkedViewValue<bool>(this, TLinkedGetter<bool>(this, &TSampleEditorControlBarView::RecorderIsOpen),
                                              TLinkedSetter<bool>(this, &TSampleEditorControlBarView::ShowRecorder));
  mpRecordSwitch = ToolSwitch(*recorder, kSwitchIconNearlySquare, 60, u"Record", u"Icons/SampleEd_Record.bmp",
                              u"Open/close the recording panel.",
                              kSampleOpenRecordDialog);
  // Only while recording is offered, as the key command checks.
  mpRecordSwitch->SetEnabledCallback([this] { return SampleIsEditableOrEmpty() && IsSampleRecordingAvailable(); });
  mpRecordSwitch->SetOverlayView(TPtr<TView>(new TMidiMappingFrame(
      TString(u"GUI:Dialogs:Show Sample Recorder [Toggle]"), TString(u"GUI:Dialogs:Show Sample Recorder [Set]"),
      nullptr)));
  mpRow->AddChild(mpRecordSwitch);

  auto* info =
      new TConstLinkedViewValue<TString>(this, TLinkedGetter<TString>(this, &TSampleEditorControlBarView::SampleInfoText));
  mpSampleInfoText = new TTextView(*info, kTextColorBody, 0);
  // The one growing child of the bar. The record switch and the tools row have fixed lengths, so a
  // change of the bar's width lands on this text, and SampleInfoText shortens the name to match.
  mpSampleInfoText->SetLengths(NewGrowingLength(), NewFixedLength(kHeight));
  mpRow->AddChild(mpSampleInfoText);

  TPtr<TDynamicRowLayoutView> tools = Row(kBarSpacing);
  TPtr<TDynamicRowLayoutView> draw = Row();
  // Bound to the preference itself, so a change made elsewhere, such as by OnSliceToolChanged,
  // reaches the same value the switch shows.
  mpDrawToolSwitch = ToolSwitch(prefs.mDrawToolEnabled, kSwitchIconRounded, 54, u"Draw", u"Icons/SampleEd_DrawTool.bmp",
                                u"Enable/disable the sample mouse draw tool. Hold down Shift to select in draw mode.",
                                kSampleToggleDrawMode);
  mpDrawToolSwitch->SetEnabledCallback([this] { return SampleIsEditableOrEmpty(); });
  draw->AddChild(mpDrawToolSwitch);
  mpCreateOrAdjustButton = new TButton();
  // Fixed because the caption alternates between "Create" and "Adjust" after the row has been
  // fitted. No caption is set here; the OnSampleDataChanged call at the constructor's end supplies
  // the first one.
  mpCreateOrAdjustButton->SetLengths(NewFixedLength(54), NewFixedLength(kHeight));
  mpCreateOrAdjustButton->SetClickedCallback([] { RunCommand(kSampleCreateOrAdjustType); });
  mpCreateOrAdjustButton->SetKeyBindingHandler(SampleEditorKeyHandler(kSampleCreateOrAdjustType));
  mpCreateOrAdjustButton->SetEnabledCallback([this] { return SampleIsEditableOrEmpty(); });
  draw->AddChild(mpCreateOrAdjustButton);
  Fit(*draw);
  tools->AddChild(draw);
  tools->AddChild(Separator());

  TPtr<TDynamicRowLayoutView> slices = Row();
  // Unlike the draw tool, this state belongs to the wave view and not to the preferences, which is
  // why the bar observes two separate objects.
  mpSliceToolSwitch = ToolSwitch(mpWaveView->SliceToolEnabled(), kSwitchIconRounded, 50, u"Slice", u"Icons/SampleEd_SliceTool.bmp",
                                 u"Enable/disable the add slice marker tool.", kSampleToggleSliceTool);
  mpSliceToolSwitch->SetEnabledCallback([this] { return SampleIsEditable(); });
  slices->AddChild(mpSliceToolSwitch);
  mpDetectBeatsButton = new TButton();
  if (const TPtr<TRecolorableBitmap> icon = LoadKeyedSkinIcon(TString(u"Icons/SampleEd_DetectBeats.bmp"))) {
    const TPtr<TBitmap> shown(icon.Get());
    mpDetectBeatsButton->SetBitmaps(shown, shown, true);
    mpDetectBeatsButton->SetLengths(NewFixedLength(24), NewFixedLength(kHeight));
  } else {
    // Without the icon the button falls back to text and must widen: a caption 32 wide gives
    // max(24, 32 + 14) = 46.
    mpDetectBeatsButton->SetCaption(BarText(u"Beats"));
    mpDetectBeatsButton->SetLengths(
        NewFixedLength(std::max(24, TextWidthInRole(mpDetectBeatsButton->Caption(), TFontRole::kStandard) + kCaptionPadding)),
        NewFixedLength(kHeight));
  }
  mpDetectBeatsButton->SetToolTip(BarText(u"Automatically detect beats/transients and place slice markers on them. "
                                          u"Select the sensitivity with the percentage value on the right."));
  mpDetectBeatsButton->SetClickedCallback([] { RunCommand(kSampleDetectBeats); });
  mpDetectBeatsButton->SetKeyBindingHandler(SampleEditorKeyHandler(kSampleDetectBeats));
  mpDetectBeatsButton->SetEnabledCallback([this] { return SampleIsEditable(); });
  slices->AddChild(mpDetectBeatsButton);
  // The getter and setter look up the selected sample on every call, so the same switch serves
  // whichever sample is selected at that moment.
  auto* single = new TLinkedViewValue<bool>(
      this, TLinkedGetter<bool>(this, &TSampleEditorControlBarView::SingleSliceTrigger),
      TLinkedSetter<bool>(this, &TSampleEditorControlBarView::SetSingleSliceTrigger));
  mpSingleSliceSwitch =
      ToolSwitch(*single, kSwitchIconRounded, 22, nullptr, u"Icons/SampleEd_SingleSliceTrigger.bmp",
                 u"If enabled, a triggered slice will stop playing at the start of the next slice.",
                 kSampleToggleSingleSliceTrigger);
  mpSingleSliceSwitch->SetEnabledCallback([this] { return SampleIsSliced(); });
  slices->AddChild(mpSingleSliceSwitch);
  Fit(*slices);
  tools->AddChild(slices);
  tools->AddChild(Separator());

  mpSnapSwitch = ToolSwitch(prefs.mSnappingEnabled, kSwitchIconRounded, 40, u"Snap", nullptr,
                            u"Enable/disable snapping of selections and markers.", kSampleToggleSnapping);
  mpSnapModeMenu = new TPopUpMenu(&prefs.mSnapMode);
  TStringList modes;
  prefs.mSnapMode.ValueNames(modes);
  mpSnapModeMenu->SetEntries(modes);
  // Room for the longest mode's name beside the arrow.
  int32_t menuWidth = 80;
  // 80 is the floor: a longest name of 40 needs only 70 and leaves the menu at 80, while one of 60
  // widens it to 90.
  for (const TString& mode : modes) {
    menuWidth = std::max(menuWidth, TextWidthInRole(mode, TFontRole::kStandard) + kMenuArrowRoom);
  }
  mpSnapModeMenu->SetLengths(NewFixedLength(menuWidth), NewFixedLength(kHeight));
  mpSnapModeMenu->SetSize(menuWidth, kHeight);
  mpSnapModeMenu->SetToolTip(BarText(u"Set the snapping mode of selections and markers."));
  mpSnapModeMenu->SetEnabledCallback([this] { return SnappingEnabled(); });
  TPtr<TViewPair> snap(new TViewPair(mpSnapSwitch, mpSnapModeMenu, 0));
  // Takes the pair's width as it stands, so both halves need their sizes before this: ToolSwitch
  // sets the switch's, and the SetSize call above sets the menu's.
  snap->SetLengths(NewFixedLength(snap->Width()), NewFixedLength(kHeight));
  tools->AddChild(snap);
  Fit(*tools);
  mpRow->AddChild(tools);
  AddChild(mpRow);

  // These two values outlive or exist apart from the bar, so the destructor has to take both
  // observers off again. Keep the two lists in step.
  mpWaveView->SliceToolEnabled().AddObserver(this, &TSampleEditorControlBarView::OnSliceToolChanged);
  prefs.mDrawToolEnabled.AddObserver(this, &TSampleEditorControlBarView::OnDrawToolChanged);
  auto* hasData =
      new TConstLinkedViewValue<bool>(this, TLinkedGetter<bool>(this, &TSampleEditorControlBarView::SampleHasData));
  hasData->AddObserver(this, &TSampleEditorControlBarView::OnSampleDataChanged);
  // Called by hand so that the button has its caption and tooltip from the start, not just after
  // the first change. It needs mpCreateOrAdjustButton to be set.
  OnSampleDataChanged(nullptr, kNotifyAttached);
}

TSampleEditorControlBarView::~TSampleEditorControlBarView() {
  mpWaveView->SliceToolEnabled().RemoveObserver(this, &TSampleEditorControlBarView::OnSliceToolChanged);
  // The preferences may already be gone at shutdown, and then there is nothing to detach from. The
  // wave view needs no such test, because the bar holds a counted pointer to it.
  if (TSampleEditorPrefs* prefs = TSampleEditorPrefs::Instance()) {
    prefs->mDrawToolEnabled.RemoveObserver(this, &TSampleEditorControlBarView::OnDrawToolChanged);
  }
}

void TSampleEditorControlBarView::OnResized() { mpRow->SetSize(Width(), Height()); }

// ---- conditions

TSample* TSampleEditorControlBarView::SelectedSample() const {
  // Weakly held, so this turns null once the editor is gone. The conditions built on it then
  // behave as if no sample were selected.
  const TSampleEditorView* editor = mpSampleEditorView.Get();
  return editor ? editor->SelectedSample() : nullptr;
}

// No editor, no selected sample and a sample without data all give the same false. A true result
// also promises that SelectedSample() is not null, which the methods below rely on when they
// dereference it.
bool TSampleEditorControlBarView::SampleHasData() const {
  const TSample* sample = SelectedSample();
  return sample && sample->HasSampleData();
}

bool TSampleEditorControlBarView::SampleIsEditable() const { return SampleHasData() && !SelectedSample()->IsAlias(); }

bool TSampleEditorControlBarView::SampleIsEditableOrEmpty() const {
  // False in just one case: the sample has data and is an alias. With no data, or no sample at
  // all, it is true, so that Create and Draw stay available for starting a new sample.
  return !SampleHasData() || !SelectedSample()->IsAlias();
}

bool TSampleEditorControlBarView::SampleIsSliced() const { return SampleHasData() && SelectedSample()->IsSliced(); }

bool TSampleEditorControlBarView::SnappingEnabled() const {
  const TSampleEditorPrefs* prefs = TSampleEditorPrefs::Instance();
  return prefs && prefs->mSnappingEnabled.Value();
}

// ---- linked values

bool TSampleEditorControlBarView::RecorderIsOpen() const {
  const TSampleRecordDialog* dialog = TSampleRecordDialog::Instance();
  // An instance without a window handle counts as closed, so the switch follows the window and not
  // the object's lifetime.
  return dialog && dialog->HasHandle();
}

void TSampleEditorControlBarView::ShowRecorder(const bool& show) {
  TSampleRecordDialog* dialog = TSampleRecordDialog::Instance();
  if (!show) {
    // Only a request: the switch goes on reading RecorderIsOpen, which stays true for as long as
    // the window handle does.
    if (dialog) dialog->RequestClose();
    return;
  }
  // An open recorder is shown again, so a second dialog is never made beside it.
  if (dialog && dialog->HasHandle()) {
    dialog->Show(false, true);
    return;
  }
  const TSampleEditorView* editor = mpSampleEditorView.Get();
  TVelmoraSong* song = editor ? editor->Song() : nullptr;
  // If the song, its record manager or recording itself is missing, nothing opens and
  // RecorderIsOpen keeps answering false. The new dialog's pointer isn't kept, as later calls find
  // it through Instance().
  if (song && song->RecordManager() && IsSampleRecordingAvailable()) {
    new TSampleRecordDialog(song->RecordManager(), DialogParentOfView(editor));
  }
}

bool TSampleEditorControlBarView::SingleSliceTrigger() const {
  const TSample* sample = SampleHasData() ? SelectedSample() : nullptr;
  return sample && const_cast<TSample*>(sample)->SingleSliceTriggerEnabled().Value();
}

void TSampleEditorControlBarView::SetSingleSliceTrigger(const bool& enabled) {
  // Without sample data the write is dropped, and SingleSliceTrigger goes on reporting false.
  if (SampleHasData()) {
    SelectedSample()->SingleSliceTriggerEnabled() = enabled;
  }
}

TString TSampleEditorControlBarView::SampleInfoText() const {
  if (!SampleHasData()) {
    return TString();
  }
  TSample* sample = SelectedSample();
  const TSample::TBuffer& buffer = *sample->Buffer();
  // Any channel count other than 2 reads as mono: 48000, 24 and 1 give " [48000Hz 24Bit Mono]".
  const std::string suffix = " [" + std::to_string(buffer.SampleRate()) + "Hz " + std::to_string(buffer.BitDepth()) +
                             "Bit " + (buffer.ChannelCount() == 2 ? "Stereo" : "Mono") + "]";
  const TString type(suffix.c_str());
  TString name = sample->Name().Value();
  // Before the first layout there is no width to fit to, and the text view may not be assigned yet
  // while it is being built on this very value. The full name is returned then. Later, a view 300
  // wide with a type 130 wide leaves 170 for the name.
  if (Width() > 0 && Height() > 0 && mpSampleInfoText) {
    name = FitPathToWidth(name, mpSampleInfoText->Width() - TextWidthInRole(type, TFontRole::kStandard));
  }
  return name + type;
}

// ---- observers

void TSampleEditorControlBarView::OnSliceToolChanged(TObservable* /*sender*/, TNotificationKind kind) {
  TSampleEditorPrefs* prefs = TSampleEditorPrefs::Instance();
  // Acts only when the slice tool was switched on. Clearing the draw tool notifies
  // OnDrawToolChanged, which finds its value false and does nothing, so the two observers can't
  // call each other in a loop.
  if (kind == kNotifyAfterChange && prefs && mpWaveView->SliceToolEnabled().Value()) {
    prefs->mDrawToolEnabled = false;
  }
}

void TSampleEditorControlBarView::OnDrawToolChanged(TObservable* /*sender*/, TNotificationKind kind) {
  const TSampleEditorPrefs* prefs = TSampleEditorPrefs::Instance();
  if (kind == kNotifyAfterChange && prefs && prefs->mDrawToolEnabled.Value()) {
    mpWaveView->SliceToolEnabled() = false;
  }
}

void TSampleEditorControlBarView::OnSampleDataChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // Other kinds of notification are ignored; the text changes only on attaching or once the new
  // state is in place.
  if (kind != kNotifyAttached && kind != kNotifyAfterChange) {
    return;
  }
  if (SampleHasData()) {
    mpCreateOrAdjustButton->SetCaption(BarText(u"Adjust"));
    mpCreateOrAdjustButton->SetToolTip(BarText(u"Change basic sample properties: number of channels and samplerate."));
  } else {
    mpCreateOrAdjustButton->SetCaption(BarText(u"Create"));
    mpCreateOrAdjustButton->SetToolTip(BarText(u"Create a new empty sample (for the sample draw tool)."));
  }
}

}  // namespace velmora
