/*
 * Shows the sample recorder, a modeless dialog whose content view is a column of groups bound to
 * the record manager's observable values. The manager holds the state of the take, and the buttons
 * and menus act on it. Changes come back through observers that update caption, menus and frame,
 * while Refresh polls for the blink, the countdown and the status text. The views must be built
 * before the observers are attached, because the handlers use them. On destruction the dialog
 * stores its position, detaches the content and only then reports itself hidden.
 */
#include "editors/sample/SampleRecordDialog.h"

#include <algorithm>

#include "audio_io/AudioIO.h"
#include "editors/envelopes_presets/AudioMeterView.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/text/ValueText.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/views/Button.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/widgets/ProgressBar.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "model/devices/Timeline.h"
#include "model/song/RecordManager.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// The 8 is the margin of 4 that NewGroup sets, counted for both sides.
constexpr int32_t kGroupInnerWidth = TSampleRecordContentView::kGroupWidth - 8;
constexpr int32_t kRowHeight = 18;
const TColor kRecordFrameColor(180, 30, 0);
constexpr int32_t kRecorderCaptionButtons = 1;

TAudioIOArchitecture* CurrentAudioDriver() {
  TAudioIO* audio = TAudioIO::Instance();
  return audio ? audio->CurrentDriver() : nullptr;
}

TString Expanded(const char16_t* text) { return ExpandProductMacros(TString(text)); }

TPtr<TColumnRack> NewGroup() {
  TPtr<TColumnRack> group(new TColumnRack());
  group->SetBackgroundStyle(kBackgroundInnerBodyPanel);
  group->SetMargin(4);
  group->SetSpacing(2, 0);
  return group;
}

TPtr<TRowRack> NewRow(int32_t spacing) {
  TPtr<TRowRack> row(new TRowRack());
  row->SetMargin(0);
  row->SetSpacing(spacing, 0);
  return row;
}

// A group is as wide as every other, whatever it holds.
void WidenGroup(TView& group) { group.SetSize(TSampleRecordContentView::kGroupWidth, group.Height()); }

// The main column has a spacing of 0, so these views make the gaps between its groups.
TPtr<TView> NewSpacer() {
  TPtr<TView> spacer(new TView());
  spacer->SetSize(4, 4);
  return spacer;
}

// A label of the width, or of its text's where that is wider: the font
// decides, and a cut label tells nothing.
TPtr<TTextView> NewOptionLabel(const char16_t* text, int32_t width) {
  TPtr<TTextView> label(new TTextView(Expanded(text)));
  label->SetSize(std::max(width, label->Width()), kRowHeight);
  return label;
}

TPtr<TSwitchButtonViewPair<bool>> NewOptionSwitch(const char16_t* label,
                                                  TObservableBaseType<bool>& value,
                                                  const char16_t* toolTip) {
  TPtr<TSwitchButton<bool>> button(new TSwitchButton<bool>(value, kSwitchIconNearlySquare));
  TPtr<TSwitchButtonViewPair<bool>> pair(
      new TSwitchButtonViewPair<bool>(button, Expanded(label), -1));
  pair->SetToolTip(Expanded(toolTip));
  return pair;
}

}  // namespace

// Only a driver of the plug-in host slave type rules recording out. Having no driver does not, so
// true must not be taken to mean that a device is ready.
bool IsSampleRecordingAvailable() {
  const TAudioIOArchitecture* driver = CurrentAudioDriver();
  return !driver || driver->ArchitectureType() != TAudioIOArchitecture::kPluginHostSlaveType;
}

// The armed and capturing flags make four states: both is a running take, armed alone waits for
// the start, capturing alone is winding down, and neither is idle. Everything comes from the
// argument, so no view or manager is needed to call this.
TString RecorderStatusText(const TRecorderStatus& status) {
  TString text;
  if (status.mArmed && status.mCapturing) {
    // Whole seconds, or 0 without a sample rate, so that nothing is divided by zero. 3969000
    // frames at 44100 per second are 90 seconds, shown as 00:01:30.
    const int seconds = status.mSampleRate > 0 ? status.mRecordedFrames / status.mSampleRate : 0;
    char time[32];
    snprintf(time, sizeof(time), "%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60,
             seconds % 60);
    text = Expanded(u"Recording Sample: ") + TString(time);
  } else if (status.mArmed) {
    // Without pattern sync the start is not tied to song lines, so there is no count to show. With
    // it, -1 is not a count but a song that has yet to be started.
    if (!status.mPatternSync) {
      text = Expanded(u"Starting... ");
    } else if (status.mLinesToGo == -1) {
      text = Expanded(u"Start the song to begin recording...\n");
    } else {
      text = TString::Format(Expanded(u"Starting in %s lines...\n"), IntToString(status.mLinesToGo));
    }
  } else if (!status.mCapturing) {
    // The tests go from driver to device to inputs, so the text names the first thing that is
    // missing.
    if (!status.mDriverRunning) {
      text = Expanded(u"Recording device is disabled.");
    } else if (!status.mInputSelected) {
      text = Expanded(u"Select a recording device in the prefs first.");
    } else if (status.mInputPairs > 0) {
      text = Expanded(u"Hit start to begin recording...");
    } else {
      text = Expanded(u"Selected recording device has no inputs.");
    }
  } else if (status.mPatternSync && status.mLinesToGo > 0) {
    text = TString::Format(Expanded(u"Stopping in %s lines...\n"), IntToString(status.mLinesToGo));
  } else {
    text = Expanded(u"Stopping... ");
  }
  // The progress bar lies over the bottom of the status view; the extra break leaves an empty line
  // there.
  if (status.mProgressShown) text += TString(u"\n");
  return text;
}

// Share of the countdown that is over: 16 lines to go out of 64 give 0.75. A countdown of 0
// returns early to avoid the division, and so does a count below 1, which includes the -1 of a
// song not yet started. The result lies within 0 and 1 as long as linesToGo is not above
// countdownLines.
float RecorderProgress(int linesToGo, int countdownLines) {
  if (countdownLines == 0 || linesToGo < 1) return 0.0f;
  return 1.0f - float(linesToGo) / float(countdownLines);
}

// ---- the content

TSampleRecordContentView::TSampleRecordContentView(TSampleRecordDialog* dialog,
                                                   TRecordManager* manager)
    : mpManager(manager), mDialog(dialog) {
  mBlinkStart = TGuiEventTarget::Now();
  mpMainColumn = new TColumnRack();
  mpMainColumn->SetBackgroundStyle(kBackgroundBodyPanel);
  mpMainColumn->SetMargin(4);
  mpMainColumn->SetSpacing(0, 0);
  // The order here is the order on screen. BuildTransportGroup must stay last, because it sizes
  // this view to the finished column.
  BuildInputGroup();
  BuildOptionsGroup();
  BuildTransportGroup();
  AddChild(TPtr<TView>(mpMainColumn.Get()));

  mpManager->DialogVisibleObservable().AddObserver(
      this, &TSampleRecordContentView::OnDialogVisibleChanged);
  mpManager->RecordingObservable().AddObserver(this, &TSampleRecordContentView::OnTakeStateChanged);
  mpManager->StartedObservable().AddObserver(this, &TSampleRecordContentView::OnTakeStateChanged);
  mpManager->ChannelModeObservable().AddObserver(this,
                                                 &TSampleRecordContentView::OnChannelModeChanged);
  mpManager->CompensateLatencyObservable().AddObserver(
      this, &TSampleRecordContentView::OnCompensationChanged);
  // The FX menu exists only for a song with track routing, and only that menu follows the track
  // list.
  if (TVelmoraSong* song = Song(); song && mpFxChainMenu) {
    song->TracksChangedObservable().AddObserver(this, &TSampleRecordContentView::OnTracksChanged);
  }
  if (TAudioIO* audio = TAudioIO::Instance()) {
    audio->DeviceChangeObservable().AddObserver(this,
                                                &TSampleRecordContentView::OnAudioDeviceChanged);
  }
  // Called once by hand, since the device observer acts only on later changes.
  RebuildInputChannelMenu();
  UpdateCancelCaption();
}

TSampleRecordContentView::~TSampleRecordContentView() = default;

// Null when the manager's document root is missing or of another type, so users of the song test
// it first.
TVelmoraSong* TSampleRecordContentView::Song() const {
  return dynamic_cast<TVelmoraSong*>(mpManager->DocumentRoot());
}

// The stored sync mode alone is not enough: a song without sample recording enabled counts as
// unsynced even if the mode says pattern.
bool TSampleRecordContentView::PatternSync() const {
  const TVelmoraSong* song = Song();
  return song && song->SampleRecordingEnabled() &&
         mpManager->SyncModeObservable().Value() == TRecordManagerTypes::kPattern;
}

void TSampleRecordContentView::BuildInputGroup() {
  mpInputGroup = NewGroup();
  TPtr<TRowRack> levels = NewRow(2);
  TPtr<TSwitchButton<bool>> monitor(
      new TSwitchButton<bool>(mpManager->MonitorInputObservable(), kSwitchIconNearlySquare));
  const TPtr<TBitmap> prehear(LoadKeyedSkinIcon(TString(u"Icons/Prehear.bmp")).Get());
  monitor->SetIcons(prehear, prehear, true);
  monitor->SetSize(kRowHeight, kRowHeight);
  monitor->SetToolTip(Expanded(u"When on, route the input signal into the master."));
  levels->AddChild(TPtr<TView>(monitor.Get()));

  mpLevelMeter = new TAudioMeterView(&TSampleRecordContentView::ReadInputLevels, nullptr, nullptr,
                                     this, nullptr);
  // The row adds up to 320: monitor 18, meter 218, channel field 80 and two gaps of 2.
  mpLevelMeter->SetSize(236 - monitor->Width(), kRowHeight);
  mpLevelMeter->EnableClickToReset();
  levels->AddChild(TPtr<TView>(mpLevelMeter.Get()));
  // Called by hand so that the meter starts with the current channel mode. The handler uses
  // mpLevelMeter, which therefore has to exist by now.
  OnChannelModeChanged(nullptr, kNotifyAfterChange);

  TPtr<TSwitchButtonField<int>> channels(
      new TSwitchButtonField<int>(mpManager->ChannelModeObservable()));
  channels->SetSize(80, kRowHeight);
  // The channel mode is locked only once capturing has started; while the take is armed and
  // waiting it can still change.
  channels->SetEnabledCallback([this] { return !mpManager->StartedObservable().Value(); });
  levels->AddChild(TPtr<TView>(channels.Get()));
  mpInputGroup->AddChild(TPtr<TView>(levels.Get()));

  mpInputChannelRow = NewRow(0);
  mpInputChannelMenu = new TPopUpMenu(&mpManager->InputChannelObservable());
  mpInputChannelMenu->SetSize(kGroupInnerWidth, kRowHeight);
  mpInputChannelMenu->SetToolTip(Expanded(u"Choose the record channel."));
  mpInputChannelRow->AddChild(TPtr<TView>(mpInputChannelMenu.Get()));
  mpInputGroup->AddChild(TPtr<TView>(mpInputChannelRow.Get()));

  if (TVelmoraSong* song = Song(); song && song->TrackRoutingEnabled()) {
    TPtr<TRowRack> fxRow = NewRow(0);
    // The menu cannot edit the linked track index directly, as its entries are shifted by one for
    // No FX; the getter and setter convert.
    auto* index = new TLinkedViewValue<int>(
        this, TLinkedGetter<int>(this, &TSampleRecordContentView::FxChainIndex),
        TLinkedSetter<int>(this, &TSampleRecordContentView::SetFxChainIndex));
    mpFxChainMenu = new TPopUpMenu(index);
    mpFxChainMenu->SetSize(kGroupInnerWidth, kRowHeight);
    mpFxChainMenu->SetSeparatorAfterFirst(true);
    mpFxChainMenu->SetToolTip(
        Expanded(u"Choose the FX device chain which should be applied to the recorded signal."));
    fxRow->AddChild(TPtr<TView>(mpFxChainMenu.Get()));
    mpInputGroup->AddChild(TPtr<TView>(fxRow.Get()));
    RebuildFxChainMenu();
  }
  WidenGroup(*mpInputGroup);
  mpMainColumn->AddChild(TPtr<TView>(mpInputGroup.Get()));
}

void TSampleRecordContentView::BuildOptionsGroup() {
  const TVelmoraSong* song = Song();
  const bool sampleRecording = song && song->SampleRecordingEnabled();
  const bool routing = song && song->TrackRoutingEnabled();
  const TAudioIOArchitecture* driver = CurrentAudioDriver();
  // No driver counts as the dummy type, so the latency options are still offered; only the two
  // slave types hide them.
  const int32_t type = driver ? driver->ArchitectureType() : TAudioIOArchitecture::kDummyType;
  const bool compensation = type != TAudioIOArchitecture::kPluginHostSlaveType &&
                            type != TAudioIOArchitecture::kRewireSlaveType;
  // mpOptionsGroup and mpExtraLatencyBox stay unset in this case.
  if (!sampleRecording && !routing && !compensation) return;
  mpMainColumn->AddChild(NewSpacer());
  mpOptionsGroup = NewGroup();
  TStringList syncNames;
  mpManager->SyncModeObservable().ValueNames(syncNames);
  const int32_t syncWidth = 60 * syncNames.Count();
  // Each sync name gets 60 pixels, and the label gets half of what remains of 320. Two names, for
  // example, make a field of 120 and a label of 100.
  const int32_t labelWidth = (320 - syncWidth) / 2;
  if (sampleRecording) {
    TPtr<TRowRack> row = NewRow(0);
    TPtr<TTextView> label = NewOptionLabel(u"Sync start & stop", labelWidth);
    row->AddChild(TPtr<TView>(label.Get()));
    TPtr<TSwitchButtonField<int>> sync(
        new TSwitchButtonField<int>(mpManager->SyncModeObservable()));
    sync->SetSize(syncWidth, kRowHeight);
    row->AddChild(TPtr<TView>(sync.Get()));
    mpOptionsGroup->AddChild(TPtr<TView>(row.Get()));
  }
  if (routing) {
    mpOptionsGroup->AddChild(TPtr<TView>(
        NewOptionSwitch(u"Record dry (monitor FX)", mpManager->RecordDryObservable(),
                        u"When set, recording will always record the dry signal (without FX "
                        u"applied), but prehearing will process the selected track FX.")
            .Get()));
    mpOptionsGroup->AddChild(TPtr<TView>(
        NewOptionSwitch(u"Create a new instrument on each take",
                        mpManager->NewInstrumentPerTakeObservable(),
                        u"When set, a new unused instrument is used - otherwise the currently "
                        u"selected sample slot will be overwritten.")
            .Get()));
  }
  if (compensation) {
    mpOptionsGroup->AddChild(TPtr<TView>(
        NewOptionSwitch(u"Compensate input & output latencies",
                        mpManager->CompensateLatencyObservable(),
                        u"When set, recording will compensate the devices\ninput/output latencies "
                        u"to perfectly sync the recorded\nsample with the playback.")
            .Get()));
    TPtr<TRowRack> row = NewRow(0);
    TPtr<TTextView> label = NewOptionLabel(u"Extra latency (ms)", labelWidth);
    row->AddChild(TPtr<TView>(label.Get()));
    mpExtraLatencyBox =
        new TValueBox<int>(mpManager->ExtraLatencyObservable(), TRange<int>{0, 500}, true);
    mpExtraLatencyBox->SetToolTip(Expanded(
        u"Specify an extra amount of compensation latency to manually adjust the recorded "
        u"sample's offset."));
    // Sets the starting state; OnCompensationChanged handles only later changes.
    mpExtraLatencyBox->SetEnabled(mpManager->CompensateLatencyObservable().Value());
    row->AddChild(TPtr<TView>(mpExtraLatencyBox.Get()));
    mpOptionsGroup->AddChild(TPtr<TView>(row.Get()));
  }
  WidenGroup(*mpOptionsGroup);
  mpMainColumn->AddChild(TPtr<TView>(mpOptionsGroup.Get()));
}

void TSampleRecordContentView::BuildTransportGroup() {
  mpMainColumn->AddChild(NewSpacer());
  TPtr<TUniformedColumnRack> group(new TUniformedColumnRack());
  group->SetBackgroundStyle(kBackgroundInnerBodyPanel);
  group->SetMargin(4);
  group->SetSpacing(2, 0);
  TPtr<TUniformedRowRack> row(new TUniformedRowRack());
  row->SetMargin(0);
  row->SetSpacing(2, 0);

  // The switch keeps no flag of its own: it reads and writes the manager through IsArmed and
  // SetArmed, so it also reflects a start or stop made elsewhere.
  auto* armed = new TLinkedViewValue<bool>(
      this, TLinkedGetter<bool>(this, &TSampleRecordContentView::IsArmed),
      TLinkedSetter<bool>(this, &TSampleRecordContentView::SetArmed));
  mpStartStopSwitch = new TSwitchButton<bool>(*armed, kSwitchIconNearlySquare);
  mpStartStopSwitch->SetTexts(Expanded(u"Stop"), Expanded(u"Start"));
  mpStartStopSwitch->SetSize(48, 36);
  mpStartStopSwitch->SetToolTip(Expanded(u"Start/stop recording."));
  mpStartStopSwitch->SetEnabledCallback([this] { return mpManager->CanToggleRecording(); });
  mpStartStopSwitch->SetOverlayView(TPtr<TView>(
      new TMidiMappingFrame(TString(u"Transport:Record:Start/Stop Sample Recording [Trigger]"),
                            TString(), nullptr)));
  row->AddChild(TPtr<TView>(mpStartStopSwitch.Get()));

  mpStatusView = new TTextView(TString(), kTextColorBody, 2);
  mpStatusView->SetSize(224, 36);
  mpProgressBar = new TProgressBar();
  mpProgressBar->SetSize(100, 14);
  mpProgressBar->SetPosition((224 - 100) / 2, 36 - 14);
  mpProgressBar->SetVisible(false);
  mpStatusView->AddChild(TPtr<TView>(mpProgressBar.Get()));
  row->AddChild(TPtr<TView>(mpStatusView.Get()));

  mpCancelButton = AddTextButton(*row, TPoint{}, TSurfaceSize{48, 18}, Expanded(u"Done"),
                                 TButton::THandler(), TButton::THandler());
  mpCancelButton->SetClickedCallback([this] {
    if (TSampleRecordDialog* dialog = mDialog.Get()) dialog->CancelOrClose();
  });
  mpCancelButton->SetToolTip(
      Expanded(u"Cancel the currently started recording, or close the recording panel."));
  mpCancelButton->SetOverlayView(TPtr<TView>(new TMidiMappingFrame(
      TString(u"Transport:Record:Cancel Sample Recording [Trigger]"), TString(), nullptr)));
  group->AddChild(TPtr<TView>(row.Get()));
  WidenGroup(*group);
  mpTransportGroup = group;
  mpMainColumn->AddChild(TPtr<TView>(group.Get()));
  SetSize(mpMainColumn->Width(), mpMainColumn->Height());
}

TView& TSampleRecordContentView::InputChannelRow() const { return *mpInputChannelRow; }
// Only valid if BuildOptionsGroup made the group, which it does not when sample recording, routing
// and compensation are all out.
TView& TSampleRecordContentView::OptionsGroup() const { return *mpOptionsGroup; }
TView& TSampleRecordContentView::InputGroup() const { return *mpInputGroup; }

// Must run before the manager is told that the dialog is hidden. Otherwise OnDialogVisibleChanged
// would answer a change that the closing dialog causes itself. The other observers stay attached.
void TSampleRecordContentView::DetachFromPanel() {
  mpManager->DialogVisibleObservable().RemoveObserver(
      TObserverDelegate(this, &TSampleRecordContentView::OnDialogVisibleChanged));
}

// A snapshot of manager, driver and progress bar. Without a driver the four device fields keep the
// defaults of TRecorderStatus.
TRecorderStatus TSampleRecordContentView::Status() const {
  TRecorderStatus status;
  status.mArmed = mpManager->IsRecording();
  status.mCapturing = mpManager->StartedObservable().Value();
  if (const TAudioIOArchitecture* driver = CurrentAudioDriver()) {
    status.mDriverRunning = driver->IsRunning();
    status.mInputSelected = driver->InputDeviceIndex() >= 0;
    status.mInputPairs = driver->NumInputPairs();
    status.mSampleRate = driver->SampleRate();
  }
  status.mPatternSync = PatternSync();
  status.mLinesToGo = mpManager->LinesUntilSyncedStartObservable().Value();
  status.mRecordedFrames = mpManager->RecordedFramesObservable().Value();
  status.mProgressShown = mpProgressBar->IsVisible() && IsVisible();
  return status;
}

TString TSampleRecordContentView::StatusText() const { return RecorderStatusText(Status()); }

// Tests the same condition as TSampleRecordDialog::CancelOrClose, so that the caption names what a
// click will do; the two must change together.
TString TSampleRecordContentView::CancelCaption() const {
  const bool running = mpManager->IsRecording() || mpManager->StartedObservable().Value();
  return Expanded(running ? u"Cancel" : u"Done");
}

// Steady while capturing, blinking while armed and waiting, absent otherwise.
bool TSampleRecordContentView::ShowsFrame() const {
  return mpManager->StartedObservable().Value() || (mpManager->IsRecording() && mBlink);
}

void TSampleRecordContentView::UpdateCancelCaption() { mpCancelButton->SetCaption(CancelCaption()); }

bool TSampleRecordContentView::IsArmed() const { return mpManager->IsRecording(); }

// TSampleRecordDialog::StartOrStop makes the same two calls, so a change here belongs there too.
void TSampleRecordContentView::SetArmed(bool armed) {
  if (armed) {
    mpManager->CreateTemporarySampleFile();
  } else {
    mpManager->ResetState();
  }
}

// Entry 0 is No FX and stands for track index -1; track 3 is entry 4.
int TSampleRecordContentView::FxChainIndex() const {
  return mpManager->LinkedTrackIndex().Value() + 1;
}

// Choosing a chain also selects its track in the song, while No FX leaves the song's selection as
// it is.
void TSampleRecordContentView::SetFxChainIndex(int index) {
  mpManager->LinkedTrackIndex() = index - 1;
  if (TVelmoraSong* song = Song(); song && index > 0) song->SetSelectedTrackIndex(index - 1);
}

// Callback for the level meter. The owner must be the view that BuildInputGroup handed to the
// meter, as the cast is not checked.
void TSampleRecordContentView::ReadInputLevels(void* owner, float* left, float* right,
                                               float* leftPeak, float* rightPeak, bool* clipped) {
  const TRecordManager::TInputLevels levels =
      static_cast<TSampleRecordContentView*>(owner)->mpManager->InputLevels();
  *left = levels.mLeft;
  *right = levels.mRight;
  *leftPeak = levels.mLeftPeak;
  *rightPeak = levels.mRightPeak;
  *clipped = levels.mClipped;
}

// Without a running driver and a selected input device the list stays empty. Names are added in
// pair order, so an entry's place is the number of its input pair.
void TSampleRecordContentView::RebuildInputChannelMenu() {
  TStringList names;
  const TAudioIOArchitecture* driver = CurrentAudioDriver();
  if (driver && driver->IsRunning() && driver->InputDeviceIndex() >= 0) {
    mpInputChannelMenu->SetNoEntryText(Expanded(u"None"));
    for (int32_t pair = 0; pair < driver->NumInputPairs(); ++pair) {
      names.Append(const_cast<TAudioIOArchitecture*>(driver)->InputPairName(pair));
    }
  }
  mpInputChannelMenu->SetEntries(names);
  // With one pair or none there is nothing to choose. Hiding or showing the row can change the
  // column's height, so the fit comes after it.
  mpInputChannelRow->SetVisible(names.Count() > 1);
  FitToContent();
}

void TSampleRecordContentView::RebuildFxChainMenu() {
  if (!mpFxChainMenu) return;
  TStringList names;
  names.Append(Expanded(u"No FX"));
  if (const TVelmoraSong* song = Song()) {
    for (int track = 0; track < song->SequencerTrackCount(); ++track) {
      names.Append(song->Track(track)->Name());
    }
  }
  mpFxChainMenu->SetEntries(names);
}

// This view must be resized first, as the dialog takes the window's size from it.
void TSampleRecordContentView::FitToContent() {
  SetSize(mpMainColumn->Width(), mpMainColumn->Height());
  if (TSampleRecordDialog* dialog = mDialog.Get()) dialog->FitWindowToContent();
}

// Blink, countdown and text move on only when this is called, so it has to run regularly while the
// dialog is shown. Each toggle restarts the interval, so a late call flips the frame once, not
// several times.
void TSampleRecordContentView::Refresh() {
  const uint64_t now = TGuiEventTarget::Now();
  if (mpManager->IsRecording() && now - mBlinkStart > uint64_t(kBlinkMs)) {
    mBlinkStart = now;
    mBlink = !mBlink;
    Invalidate();
  }
  const bool progress = PatternSync();
  // Must come before StatusText, which checks whether the bar is visible to decide on the extra
  // line break.
  mpProgressBar->SetVisible(progress);
  if (progress) {
    mpProgressBar->SetProgress(
        RecorderProgress(mpManager->LinesUntilSyncedStartObservable().Value(),
                         mpManager->TakeLengthLinesObservable().Value()));
  }
  mpStatusView->SetText(StatusText());
}

void TSampleRecordContentView::DrawOverlay(TSurface& surface) {
  if (ShowsFrame()) surface.DrawRect(AbsoluteRect(), kRecordFrameColor, 1.0f);
}

// Closes the window when the manager's visible flag is cleared from elsewhere. A dialog without a
// window handle has nothing to close.
void TSampleRecordContentView::OnDialogVisibleChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange || mpManager->IsDialogVisible()) return;
  if (TSampleRecordDialog* dialog = mDialog.Get(); dialog && dialog->HasHandle()) {
    dialog->RequestClose();
  }
}

// Restarting the blink with the frame switched on makes it show at once, instead of after the rest
// of an old interval.
void TSampleRecordContentView::OnTakeStateChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  if (mpManager->IsRecording()) {
    mBlinkStart = TGuiEventTarget::Now();
    mBlink = true;
  }
  UpdateCancelCaption();
  Invalidate();
}

// Unlike the other handlers, this one also accepts the notification sent on attaching. A mode
// other than left or right shows both channels.
void TSampleRecordContentView::OnChannelModeChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange && kind != kNotifyAttached) return;
  switch (mpManager->ChannelModeObservable().EnumValue()) {
    case TAudioTypes::kChannelLeft:
      mpLevelMeter->SetChannels(TAudioMeterView::kChannelsLeft);
      break;
    case TAudioTypes::kChannelRight:
      mpLevelMeter->SetChannels(TAudioMeterView::kChannelsRight);
      break;
    default:
      mpLevelMeter->SetChannels(TAudioMeterView::kChannelsBoth);
      break;
  }
}

void TSampleRecordContentView::OnCompensationChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange || !mpExtraLatencyBox) return;
  mpExtraLatencyBox->SetEnabled(mpManager->CompensateLatencyObservable().Value());
}

void TSampleRecordContentView::OnTracksChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) RebuildFxChainMenu();
}

void TSampleRecordContentView::OnAudioDeviceChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  RebuildInputChannelMenu();
  UpdateCancelCaption();
}

// ---- the dialog

TSampleRecordDialog::TSampleRecordDialog(TRecordManager* manager, TWindow* parent)
    : TDialog(parent, kModelessDialogKind, kRecorderCaptionButtons, true),
      mpRecordManager(manager) {
  // Set before the content view exists, so its observer does not see this change.
  mpRecordManager->SetDialogVisible(true);
  SetButtonHandlers([this] { StartOrStop(); }, u'r', [this] { CancelOrClose(); }, u'c');
  mpContentView = new TSampleRecordContentView(this, manager);
  ContentView()->AddChild(TPtr<TView>(mpContentView.Get()));
  TSampleEditorPrefs* prefs = TSampleEditorPrefs::Instance();
  // Has to precede the reading of the position below. There {-1, -1} means no stored place, which
  // is also the fallback without prefs.
  if (prefs) ForgetPositionOffWorkArea(prefs->mRecordDialogPosition);
  const TSurfaceSize client = SetupFrame(Expanded(u"Sample Recorder"), mpContentView->Size());
  const TPoint place = prefs ? prefs->mRecordDialogPosition.Value() : TPoint{-1, -1};
  if (place == TPoint{-1, -1}) {
    SetupWindow(client, false);
  } else {
    // OnDestroy stored the place as a client position, so it is paired with the client size.
    ShowAt(TRect{place.mX, place.mY, client.mWidth, client.mHeight}, false, true);
    OnClientResized();
  }
}

TSampleRecordDialog::~TSampleRecordDialog() = default;

// This handler can be reached without the start switch and its enabled test, so the manager is
// asked again here.
void TSampleRecordDialog::StartOrStop() {
  if (!mpRecordManager->CanToggleRecording()) return;
  if (mpRecordManager->IsRecording()) {
    mpRecordManager->ResetState();
  } else {
    mpRecordManager->CreateTemporarySampleFile();
  }
}

void TSampleRecordDialog::CancelOrClose() {
  // Holds a reference until the method returns; closing could otherwise release the last one while
  // this code still runs.
  const TPtr<TDialog> keep(this);
  if (mpRecordManager->IsRecording() || mpRecordManager->StartedObservable().Value()) {
    // A running take is only stopped and the dialog stays open; another call, once the take is
    // over, closes it.
    mpRecordManager->StopRecording();
  } else {
    RequestClose();
  }
}

// The content view gets here already from its own constructor, when mpContentView is not yet set.
// That call does nothing, and the dialog's constructor sizes the window instead.
void TSampleRecordDialog::FitWindowToContent() {
  if (!mpContentView || !DialogFrame()) return;
  ContentView()->SetSizeFromSize(mpContentView->Size());
}

void TSampleRecordDialog::OnDestroy() {
  TDialog::OnDestroy();
  if (TSampleEditorPrefs* prefs = TSampleEditorPrefs::Instance()) {
    prefs->mRecordDialogPosition = ClientPosition();
  }
  mpContentView->DetachFromPanel();
  mpRecordManager->SetDialogVisible(false);
}

}  // namespace velmora
