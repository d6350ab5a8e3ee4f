/*
 * Builds the editor panel of an envelope modulation device and keeps its units, grid and snapping
 * in step with the device, the song and the preferences. The constructor wires up the embedded
 * editor, the toolbar, the controls and the large editor link, then registers observers whose
 * handlers call UpdateConverters, UpdateTimeGrid or a plain redraw. Point edits come back through
 * the static ConstrainPoint hook, which takes a fresh SnapSettings and applies it. Envelopes from
 * the toolbar arrive through ApplyEnvelope. The destructor has to undo each hook and observer, as
 * the editor, device and song can outlive the view.
 */
#include "editors/instrument/modulation/SampleEnvelopeModulationDeviceView.h"

#include <algorithm>
#include <cmath>

#include "editors/device_editors/DeviceEditorConstruction.h"
#include "editors/device_editors/DeviceEditorWidgets.h"
#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "editors/instrument/InstrumentEditorPrefs.h"
#include "editors/instrument/modulation/ModulationEnvelopeControls.h"
#include "editors/instrument/modulation/SampleEnvelopeModulationConverters.h"
#include "foundation/text/ValueText.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/devices/PlaybackEngineVersions.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/song/GlobalSongData.h"

namespace velmora {

namespace {

using ModulationEnvelope::CurrentSongData;

}  // namespace

// The step is both input and output. For the large editor it is overwritten with the quantum
// first, so with time snapping off, or a mode the switch does not know, the quantum alone applies.
// For the embedded editor it depends only on the sync flag and the length.
void SnapModulationEnvelopePoint(const TModulationEnvelopeSnap& snap, TEnvelopePoint& point,
                                 int32_t& step) {
  if (snap.mExternal) {
    step = snap.mQuantum;
    if (snap.mSnapTime) {
      switch (snap.mTimeMode) {
        case kTimeSnapGrid: step = snap.mGridStep; break;
        case kTimeSnapLines:
          if (snap.mLinesPerBeat > 0) {
            // Rounds to the nearest whole 256th of a beat: 4 lines per beat give 64, 3 give 85
            // (from 85.33) and 6 give 43 (from 42.67). With a line count of 0 the guard avoids the
            // division and the step stays at the quantum.
            step = int32_t(std::floor(256.0 / double(snap.mLinesPerBeat) + 0.5));
          }
          break;
        case kTimeSnapBeats: step = 256; break;
        default: break;
      }
    }
    if (snap.mSnapValue) point.mValue = SnapEnvelopeValue(point.mValue, snap.mValueDivisions);
  } else {
    // Longer envelopes get coarser steps. A limit belongs to the coarser side: synced, length 1023
    // steps by 4 and 1024 by 8; in milliseconds, 4999 steps by 10 and 5000 by 20.
    const int32_t length = snap.mLength;
    if (snap.mTempoSynced) {
      step = length < 1024 ? 4 : length < 4096 ? 8 : 16;
    } else {
      step = length < 1000 ? 5 : length < 5000 ? 10 : 20;
    }
  }
  // The quantum is the lower bound in both branches: a step of 5 with a quantum of 8 becomes 8,
  // while a step of 20 stays 20. A final step of 1 needs no snapping, so the time is left alone.
  step = std::max(step, snap.mQuantum);
  if (step > 1) {
    point.mTime = SnapEnvelopeTime(point.mTime, step, snap.mLength - 1);
  }
}

// The order matters. The toolbar and the large editor link are built on the finished editor, the
// frame takes its width from the filled rack, and the two update calls at the end use the editor,
// the toolbar and its values.
TSampleEnvelopeModulationDeviceView::TSampleEnvelopeModulationDeviceView(
    TSampleEnvelopeModulationDevice* device)
    : TSampleModulationDeviceView(device) {
  SetCaption(TString(u"Envelope"));
  TPtr<TColumnRack> outer(new TColumnRack());
  outer->SetMargins(4, 4, 0, 0);
  outer->SetSpacing(4, 0);
  TPtr<TRowRack> row(new TRowRack());
  row->SetMargin(0);
  row->SetSpacing(8, 0);

  mpEditor = ModulationEnvelope::NewEditor(TString(u"Instrument Modulation"), &device->Nodes(),
                                           kEditorWidth, kEditorHeight);
  // The hooks are static functions, so this view travels along as an untyped context.
  // PlayPositions and ConstrainPoint cast it back to exactly this class; a pointer of another type
  // stored here would break them.
  mpEditor->SetPlayingPositionsProvider(&TSampleEnvelopeModulationDeviceView::PlayPositions, this);
  mpEditor->Callbacks().mSnap = &TSampleEnvelopeModulationDeviceView::ConstrainPoint;
  mpEditor->Callbacks().mpSnapContext = this;
  // The toolbar's time boxes take their range from here.
  mpEditor->SetLengthRange(TRange<int32_t>{kMinLength, kMaxLength});

  const TRange<float> lengths{float(kMinLength), float(kMaxLength)};
  // Both time converters live as long as the view and UpdateConverters only switches between them,
  // so the millisecond one remembers its last shown unit across a change of sync. The beats range
  // matches the lengths: 256 / 256 = 1 beat and 16384 / 256 = 64 beats.
  mpMsConverter = new TSampleEnvelopeModulationDeviceMsConverter(lengths);
  mpBeatsConverter = new TSampleEnvelopeModulationDeviceTicksToBeatsConverter({1.0f, 64.0f});

  // Loop markers while looping, sustain while on; only while active.
  ModulationEnvelope::AddMarkers(
      *mpEditor, device->LoopStart(), device->LoopEnd(), device->SustainPos(),
      [this] { return IsDeviceActive() && EnvelopeDevice()->LoopMode().Value() != 0; },
      [this] { return IsSustainShown(); });
  row->AddChild(mpEditor);

  // The snapping and presets the toolbar and the large editor share.
  mpToolbarValues = new TEnvelopeToolbarView::TObservables();
  // The toolbar gets pointers to the preference values themselves, so what the user changes there
  // is what SnapSettings reads at the next point edit. Without preferences these pointers are not
  // set here.
  if (TInstrumentEditorPrefs* prefs = TInstrumentEditorPrefs::Instance()) {
    mpToolbarValues->mTimeSnapEnabled = &prefs->mModulationEnvelopeSnapXEnabled;
    mpToolbarValues->mTimeSnap = &prefs->mModulationEnvelopeSnapXMode;
    mpToolbarValues->mValueSnapEnabled = &prefs->mModulationEnvelopeSnapYEnabled;
    mpToolbarValues->mValueSnapDivisions = &prefs->mModulationEnvelopeSnapYDivisions;
    if (prefs->InstrumentEnvelopePresets().NodeCount() > 0) {
      mpToolbarValues->mPresetSlots = prefs->InstrumentEnvelopePresets().At(0);
    }
  }
  mpToolbarValues->mTimeSnapModeNames = GridModeNames();
  mpToolbar = new TSampleEnvelopeModulationDeviceToolbarView(mpEditor.Get(), mpToolbarValues, this);
  mpToolbar->SetSizeFromSize(mpToolbar->MinimumSize());
  // The link refers to the editor and the toolbar, so both must exist before it and stay until the
  // destructor has reset it.
  mpExternal = std::make_unique<ModulationEnvelope::TExternalEditorLink>(
      *mpEditor, mpToolbar.Get(), [this] { return ExternalEditorTitle(); });
  mpExternalSwitch = mpExternal->NewSwitch(*this, DeviceEditor::kLineHeight);

  // Reading and writing are not symmetric: the switch reads as off while the device is inactive,
  // yet the stored sustain flag is kept and shows again once the device is active.
  auto* sustainShown = new TLinkedViewValue<bool>(
      this, TLinkedGetter<bool>(this, &TSampleEnvelopeModulationDeviceView::IsSustainShown),
      TLinkedSetter<bool>(this, &TSampleEnvelopeModulationDeviceView::SetSustainShown));
  // The target is read once, here; a view does not gain or lose its release box later. Other
  // targets pass null for the decay value and get a blank line in its place.
  const bool volume = device->Target() == TInstrumentTypes::kVolume;
  ModulationEnvelope::TControls controls = ModulationEnvelope::NewControls(
      mpExternalSwitch, device->LoopMode(), *sustainShown, volume ? &device->Decay()->GuiValueObservable() : nullptr,
      [this] { return IsDeviceActive(); });
  mpLoopMenu = controls.mpLoop;
  mpSustainSwitch = controls.mpSustain;
  mpReleaseBox = controls.mpRelease;
  if (!volume) {
    // Keeps the column's height.
    TPtr<TView> gap(new TView());
    gap->SetSize(1, DeviceEditor::kLineHeight);
    controls.mpColumn->AddChild(gap);
  }
  row->AddChild(controls.mpColumn);
  outer->AddChild(row);
  outer->AddChild(mpToolbar);

  InitModulationFrame(outer->Width());
  // Under the panel's switches.
  AddBodyRack(*this, outer);

  device->Nodes().LengthObservable().AddObserver(
      this, &TSampleEnvelopeModulationDeviceView::OnTimingChanged);
  // The song's value is held weakly, because the song may be gone before this view. The destructor
  // then removes the observer from the song used here, not from whichever one is current by that
  // time.
  if (TGlobalSongData* data = CurrentSongData()) {
    mTicksPerLine = &data->TicksPerLine();
    data->TicksPerLine().AddObserver(this, &TSampleEnvelopeModulationDeviceView::OnTimingChanged);
  }
  for (TObservable* condition : MarkerConditions()) {
    condition->AddObserver(this, &TSampleEnvelopeModulationDeviceView::OnMarkerConditionChanged);
  }
  device->Bipolar().AddObserver(this, &TSampleEnvelopeModulationDeviceView::OnBipolarChanged);
  device->TempoSynced().AddObserver(this,
                                    &TSampleEnvelopeModulationDeviceView::OnTempoSyncChanged);
  device->IsSelectedObservable().AddObserver(this,
                                             &TSampleEnvelopeModulationDeviceView::OnDeviceSelected);
  // Observers report only later changes, so the first state is set up by hand.
  UpdateConverters();
  UpdateTimeGrid();
}

// The large editor link goes first, while the editor, the toolbar and the title callback it was
// given still work. After that, each AddObserver of the constructor needs its counterpart here, or
// a later change would call into a destroyed view.
TSampleEnvelopeModulationDeviceView::~TSampleEnvelopeModulationDeviceView() {
  mpExternal.reset();
  // The editor may outlive this view in a holder; its hook must not.
  mpEditor->SetPlayingPositionsProvider(nullptr, nullptr);
  TSampleEnvelopeModulationDevice* device = EnvelopeDevice();
  device->IsSelectedObservable().RemoveObserverObject(this);
  device->Nodes().LengthObservable().RemoveObserverObject(this);
  if (TObservableBaseType<int>* ticks = mTicksPerLine.Get()) ticks->RemoveObserverObject(this);
  device->Bipolar().RemoveObserverObject(this);
  device->TempoSynced().RemoveObserverObject(this);
  for (TObservable* condition : MarkerConditions()) condition->RemoveObserverObject(this);
  mpEditor->Callbacks().mSnap = nullptr;
  mpEditor->Callbacks().mpSnapContext = nullptr;
}

TSampleEnvelopeModulationDevice* TSampleEnvelopeModulationDeviceView::EnvelopeDevice() const {
  return static_cast<TSampleEnvelopeModulationDevice*>(Device());
}

bool TSampleEnvelopeModulationDeviceView::IsDeviceActive() const {
  return EnvelopeDevice()->IsActive();
}

bool TSampleEnvelopeModulationDeviceView::IsSustainShown() const {
  return IsDeviceActive() && EnvelopeDevice()->SustainIsActive().Value();
}

void TSampleEnvelopeModulationDeviceView::SetSustainShown(bool on) {
  EnvelopeDevice()->SustainIsActive().SetValue(on);
}

// Runs at construction and when polarity or sync changes. The value converter is made anew for the
// current polarity, then editor and toolbar both receive the same converters so that they show the
// same text.
void TSampleEnvelopeModulationDeviceView::UpdateConverters() {
  TSampleEnvelopeModulationDevice* device = EnvelopeDevice();
  const bool synced = device->TempoSynced().Value();
  mpTimeConverter = synced ? mpBeatsConverter : mpMsConverter;
  mpValueConverter = ModulationEnvelope::NewPointConverter(device->Bipolar().Value());
  TStringList& names = mpToolbarValues->mTimeSnapModeNames;
  if (synced) {
    names = GridModeNames();
  } else {
    // Lines and beats mean nothing in milliseconds.
    names = TStringList();
    // Only "Grid" remains in the list, so a stored mode above 0 would have no name. The reset is
    // written to the preference itself: switching back to beats restores the names but not the
    // earlier choice.
    names.Append(GridModeNames()[0]);
    if (TInstrumentEditorPrefs* prefs = TInstrumentEditorPrefs::Instance()) {
      if (prefs->mModulationEnvelopeSnapXMode.Value() > 0) {
        prefs->mModulationEnvelopeSnapXMode.SetValue(kTimeSnapGrid);
      }
    }
  }
  // The time range is in raw envelope units, 256 to 16384, whichever converter turns them into
  // text.
  mpEditor->SetValueConverters(mpValueConverter, mpValueConverter, TRange<float>{0.0f, 1.0f},
                               mpTimeConverter,
                               TRange<float>{float(kMinLength), float(kMaxLength)});
  mpEditor->SetGraphParameter(4.0f);
  mpToolbar->SetValueDisplay(TRange<float>{0.0f, 1.0f}, mpValueConverter, mpValueConverter);
  mpToolbar->SetTimeTextConverter(mpTimeConverter);
}

// Depends on the engine version, the ticks per line, the sync flag and the envelope length. In the
// branch for old songs 6 ticks per line give 6 * 256 / 24 = 64 units, a quarter of a beat, and 12
// give 128.
void TSampleEnvelopeModulationDeviceView::UpdateTimeGrid() {
  TSampleEnvelopeModulationDevice* device = EnvelopeDevice();
  TGlobalSongData* data = CurrentSongData();
  if (data && data->PlaybackEngineVersion().Value() < kEngineVersionNewTiming) {
    // Old songs count ticks: a line's worth of 256ths of a 24-tick beat.
    mpEditor->SetTimeGrid(1.0f, float(data->TicksPerLine().Value()) * 256.0f / 24.0f);
    mpEditor->SetLineResolution(1);
    return;
  }
  // The ruler labels whole beats or seconds.
  if (device->TempoSynced().Value()) {
    mpEditor->SetTimeGrid(1.0f, 4.0f);
    mpEditor->SetLineResolution(TSampleEnvelopeModulationDeviceTicksToBeatsConverter::kUnitsPerBeat);
  } else {
    mpEditor->SetTimeGrid(1.0f, 100.0f);
    mpEditor->SetLineResolution(TSampleEnvelopeModulationDeviceMsConverter::kMsPerSecond);
  }
  // Aims at about 128 steps over the whole envelope: length 256 gives 255 / 128, rounded to 2, and
  // 16384 gives 128. Short lengths would round to 0, so the result is held at 1 or more.
  const double steps = std::round(double(device->Nodes().Length() - 1) / 128.0);
  mpEditor->SetGenerateResolution(std::max(1, int32_t(steps)));
}

void TSampleEnvelopeModulationDeviceView::ApplyEnvelope(const TEnvelope& envelope) {
  if (!envelope.HasPoints()) return;
  TEnvelope& nodes = EnvelopeDevice()->Nodes();
  // Read before Assign, which replaces the contents, and written back afterwards. With the order
  // reversed the pasted envelope's polarity would be the one kept.
  const TEnvelope::TPolarity polarity = nodes.Polarity();
  nodes.Assign(envelope);
  nodes.PolarityObservable().SetEnumValue(polarity);
  UpdateTimeGrid();
  mpEditor->Invalidate();
}

// Collected anew for each point edit, so no observer on the snapping preferences is needed.
// Without preferences or a song the defaults of the struct stay: no time or value snapping, and 4
// lines per beat.
TModulationEnvelopeSnap TSampleEnvelopeModulationDeviceView::SnapSettings() const {
  TSampleEnvelopeModulationDevice* device = EnvelopeDevice();
  TModulationEnvelopeSnap snap;
  snap.mTempoSynced = device->TempoSynced().Value();
  snap.mLength = device->Nodes().Length();
  snap.mQuantum = device->Nodes().TimeQuantum();
  if (const TInstrumentEditorPrefs* prefs = TInstrumentEditorPrefs::Instance()) {
    snap.mSnapTime = prefs->mModulationEnvelopeSnapXEnabled.Value();
    snap.mTimeMode = prefs->mModulationEnvelopeSnapXMode.Value();
    snap.mSnapValue = prefs->mModulationEnvelopeSnapYEnabled.Value();
    snap.mValueDivisions = prefs->mModulationEnvelopeSnapYDivisions.Value();
  }
  // The null test counts: the snap hook is installed before the link is created, and the
  // destructor resets the link before it removes the hook.
  snap.mExternal = mpExternal && mpExternal->IsShowingEnvelope();
  snap.mGridStep = mpEditor->TimeGridStep();
  if (TGlobalSongData* data = CurrentSongData()) snap.mLinesPerBeat = data->LinesPerBeat().Value();
  return snap;
}

void TSampleEnvelopeModulationDeviceView::ConstrainPoint(void* context, TEnvelope* /*envelope*/,
                                                        TEnvelopePoint& point, int32_t& step) {
  const auto* view = static_cast<TSampleEnvelopeModulationDeviceView*>(context);
  SnapModulationEnvelopePoint(view->SnapSettings(), point, step);
}

// One list serves both the constructor and the destructor, so a condition added here is registered
// and removed alike. It should cover what the marker callbacks read.
std::array<TObservable*, 3> TSampleEnvelopeModulationDeviceView::MarkerConditions() const {
  TSampleEnvelopeModulationDevice* device = EnvelopeDevice();
  return {&device->IsActiveParameter()->GuiValueObservable(), &device->LoopMode(),
          &device->SustainIsActive()};
}

void TSampleEnvelopeModulationDeviceView::OnMarkerConditionChanged(TObservable* /*sender*/,
                                                                  TNotificationKind kind) {
  // The marker callbacks read the device's state themselves, so a redraw is enough.
  if (kind == kNotifyAfterChange) mpEditor->Invalidate();
}

void TSampleEnvelopeModulationDeviceView::OnTimingChanged(TObservable* /*sender*/,
                                                         TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateTimeGrid();
}

// Polarity affects only how values read, so the time grid needs no update.
void TSampleEnvelopeModulationDeviceView::OnBipolarChanged(TObservable* /*sender*/,
                                                          TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateConverters();
}

void TSampleEnvelopeModulationDeviceView::OnDeviceSelected(TObservable* /*sender*/,
                                                          TNotificationKind kind) {
  // Acts on becoming selected, not on losing the selection, so an open large editor moves to the
  // newly selected device.
  if (kind == kNotifyAfterChange && EnvelopeDevice()->IsSelected()) RefreshExternalEditor();
}

void TSampleEnvelopeModulationDeviceView::SetExternalEditorShown(bool on) {
  mpExternal->SetShown(on);
}

void TSampleEnvelopeModulationDeviceView::RefreshExternalEditor() { mpExternal->Refresh(); }

void TSampleEnvelopeModulationDeviceView::OnTempoSyncChanged(TObservable* /*sender*/,
                                                            TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  // The sync flag decides both the unit of the text and the spacing of the ruler, so both have to
  // follow.
  UpdateConverters();
  UpdateTimeGrid();
}

// The suffixes carry no key of their own and are told apart by position alone, so their order must
// not change.
TString TSampleEnvelopeModulationDeviceView::ExternalEditorTitle() const {
  static constexpr const char16_t* kSuffixes[] = {
      u" > Volume Envelope",
      u" > Panning Envelope",
      u" > Pitch Envelope",
      u" > Filter Cutoff Envelope",
      u" > Filter Resonance Envelope",
      u" > Filter Drive Envelope",
  };
  return ModulationEnvelope::ExternalEditorTitle(*EnvelopeDevice(), kSuffixes);
}

// ---- the toolbar

TSampleEnvelopeModulationDeviceToolbarView::TSampleEnvelopeModulationDeviceToolbarView(
    TEnvelopeView* envelopeView, const TPtr<TObservables>& observables,
    TSampleEnvelopeModulationDeviceView* deviceView)
    : TEnvelopeToolbarView(envelopeView, observables, kGroups, false), mDeviceView(deviceView) {}

TSampleEnvelopeModulationDeviceToolbarView::~TSampleEnvelopeModulationDeviceToolbarView() =
    default;

// Once the device view is gone the weak pointer is null and the paste does nothing.
void TSampleEnvelopeModulationDeviceToolbarView::PasteEnvelope(const TEnvelope& envelope) {
  if (TSampleEnvelopeModulationDeviceView* view = mDeviceView.Get()) view->ApplyEnvelope(envelope);
}

// The envelope argument is ignored: device, active state and length come from the view in the
// context. The capacity is passed on as the limit for the positions array.
int32_t TSampleEnvelopeModulationDeviceView::PlayPositions(void* context, TEnvelope* /*envelope*/,
                             TEnvelopePlayingPos* positions, int32_t capacity) {
  const auto* view = static_cast<TSampleEnvelopeModulationDeviceView*>(context);
  return ModulationEnvelope::DevicePlayPositions(*view->EnvelopeDevice(), view->IsDeviceActive(),
                                                 view->EnvelopeDevice()->Nodes().Length(), positions, capacity);
}

}  // namespace velmora
