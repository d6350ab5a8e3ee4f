/*
 * Builds the front and post views of track mixers and names the MIDI mappings shown over their
 * controls. Both views look up their track at construction, and their accessors give neutral
 * values without one. The post view adds a mastering and a groove column for a master track mixer.
 * Routing entries and mapping overlays are filled at the end of the constructors and again from
 * observers, which the destructors remove. TrackMixerMappingNames turns a track's kind and
 * position into mapping names, and an empty name yields no mapping frame.
 */
#include "editors/plugin_views/TrackMixerDeviceViews.h"

#include "audio_io/AudioIO.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "editors/plugin_views/MasterMeterViews.h"
#include "editors/plugin_views/MixerDeviceViewParts.h"
#include "editors/plugin_views/MixerVolumeSlider.h"
#include "editors/small_views/MixerVolumeMeter.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/text/ValueText.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/Button.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/ColorPicker.h"
#include "gui/widgets/DeviceSlider.h"
#include "gui/widgets/ValueBox.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/mapping/MidiMapper.h"
#include "model/song/GlobalSongData.h"
#include "model/song/SequencerTrack.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

using MixerViews::NewRack;
using MixerViews::Sized;

constexpr int32_t kColorPickerWidth = 28;
constexpr float kMaxTrackDelayMs = 100.0f;
// "Peak L" with the text view's insets; 36 cut it.
constexpr int32_t kPeakLabelWidth = 44;

TString MixerText(const char16_t* text) { return ExpandProductMacros(TString(text)); }

// Null when the mixer's parent is no track chain, or when the owner found for the chain is no
// sequencer track. The views can still be built then, so users of the result check it.
TSequencerTrack* MixerTrackOf(TFilterDevice* device) {
  auto* chain = dynamic_cast<TTrackFilterDeviceChain*>(device->ParentContainer());
  return chain ? dynamic_cast<TSequencerTrack*>(TTrackFilterDeviceChain::FindOwnerSequencerTrack(chain))
               : nullptr;
}

// Null while the device's document root is something other than a song.
TVelmoraSong* MixerSongOf(TFilterDevice* device) {
  return dynamic_cast<TVelmoraSong*>(device->DocumentRoot());
}

// "<prefix>" N "<suffix>" with N as two digits at least.
TString Numbered(const char16_t* prefix, int number, const char16_t* suffix) {
  // The padding sets a minimum and doesn't cut: 3 gives "03", 12 gives "12" and 100 gives "100".
  // The "XX" in the callers' prefixes is literal text; the number follows the "#", as in "Track
  // Levels:Width:Track XX:Track #03 [Set]".
  return TString(prefix) + IntToString(number, TString(u"%02d")) + TString(suffix);
}

TPtr<TView> NewMappingFrame(const TString& name, const TString& secondName,
                            TFilterDeviceParameter* parameter) {
  // An empty name means that the control has no mapping, as for the pre controls of a track past
  // the mapper's limit. The caller then passes the null on as the overlay.
  if (name.IsEmpty()) return TPtr<TView>();
  return TPtr<TView>(new TMidiMappingFrame(
      name, secondName, parameter ? parameter->ValueConverter().Get() : nullptr));
}

// The mapper's limits, its defaults outside a song.
void MappingLimits(const TVelmoraSong* song, int& maxTracks, int& maxSends) {
  // The defaults are written first, so both results are set even when the song or its mapper is
  // null.
  maxTracks = TMidiMapper::kDefaultMaxTrackMappings;
  maxSends = TMidiMapper::kDefaultMaxSendTrackMappings;
  if (TMidiMapper* mapper = song ? song->MidiMapper() : nullptr) {
    maxTracks = mapper->MaxTrackMappings();
    maxSends = mapper->MaxSendTrackMappings();
  }
}

TTrackMixerMappingNames MappingNamesOf(const TSequencerTrack* track, const TVelmoraSong* song) {
  if (!track || !song) return TTrackMixerMappingNames();
  int maxTracks = 0;
  int maxSends = 0;
  MappingLimits(song, maxTracks, maxSends);
  return TrackMixerMappingNames(track->Type(), track->TrackIndex(), song->SequencerTrackCount(),
                                maxTracks, maxSends);
}

}  // namespace

// `index` counts from zero over all tracks of the song, sends included, while the names count from
// one within the track's kind. The result depends on the arguments alone, so it can be worked out
// without a song.
TTrackMixerMappingNames TrackMixerMappingNames(int kind, int index, int sequencerTracks,
                                               int maxTrackMappings, int maxSendMappings) {
  TTrackMixerMappingNames names;
  if (kind == TSequencerTrack::kMaster) {
    // There is one master, so its names carry no number and no limit is applied. The state names
    // are left unset, which fits the front view's disabled state switch.
    names.mPreFrames = true;
    names.mPanning = TString(u"Track Levels:Panning:Master Track (Pre) [Set]");
    names.mVolume = TString(u"Track Levels:Volume:Master Track (Pre) [Set]");
    names.mWidth = TString(u"Track Levels:Width:Master Track [Set]");
    names.mPostPanning = TString(u"Track Levels:Panning:Master Track (Post) [Set]");
    names.mPostVolume = TString(u"Track Levels:Volume:Master Track (Post) [Set]");
    return names;
  }
  const bool send = kind == TSequencerTrack::kSend;
  // A sequencer track at index 4 becomes number 5. With 8 sequencer tracks a send at index 9
  // becomes number 1; index 8 would give 0, so the sends have to start one place after the
  // sequencer tracks, behind the master.
  const int number = send ? index - sequencerTracks : index + 1;
  // Compares the zero-based position with the limit: if the limit were 16, number 16 would give 15
  // < 16 and have pre names, and number 17 would not.
  names.mPreFrames = number - 1 < (send ? maxSendMappings : maxTrackMappings);
  const char16_t* set = u" [Set]";
  if (send) {
    // The post names are made before the limit is looked at, so tracks past it still have them.
    names.mPostPanning =
        Numbered(u"Track Levels:Panning:Send Track XX (Post):Send Track #", number, set);
    names.mPostVolume =
        Numbered(u"Track Levels:Volume:Send Track XX (Post):Send Track #", number, set);
  } else {
    // A kind that is neither master nor send is named as a plain track.
    names.mPostPanning = Numbered(u"Track Levels:Panning:Track XX (Post):Track #", number, set);
    names.mPostVolume = Numbered(u"Track Levels:Volume:Track XX (Post):Track #", number, set);
  }
  if (!names.mPreFrames) return names;
  if (send) {
    // The state has two names, one to toggle and one to set it. The front view puts both into a
    // single frame over the state switch.
    names.mStateToggle = Numbered(
        u"Track Muting:Mute/Unmute:Send Track XX [Toggle]:Send Track #", number, u" [Toggle]");
    names.mStateSet =
        Numbered(u"Track Muting:Mute/Unmute:Send Track XX [Set]:Send Track #", number, set);
    names.mPanning = Numbered(u"Track Levels:Panning:Send Track XX (Pre):Send Track #", number, set);
    names.mVolume = Numbered(u"Track Levels:Volume:Send Track XX (Pre):Send Track #", number, set);
    names.mWidth = Numbered(u"Track Levels:Width:Send Track XX:Send Track #", number, set);
  } else {
    names.mStateToggle =
        Numbered(u"Track Muting:Mute/Unmute:Track XX [Toggle]:Track #", number, u" [Toggle]");
    names.mStateSet = Numbered(u"Track Muting:Mute/Unmute:Track XX [Set]:Track #", number, set);
    names.mPanning = Numbered(u"Track Levels:Panning:Track XX (Pre):Track #", number, set);
    names.mVolume = Numbered(u"Track Levels:Volume:Track XX (Pre):Track #", number, set);
    names.mWidth = Numbered(u"Track Levels:Width:Track XX:Track #", number, set);
  }
  return names;
}

// ---- TTrackMixerDeviceView

TTrackMixerDeviceView::TTrackMixerDeviceView(TTrackMixerDevice* device)
    : TFilterDeviceView(device), mTrack(MixerTrackOf(device)), mSong(MixerSongOf(device)) {
  const TPtr<TRackView> column = NewRack(new TColumnRack(), 4, 4, 0, 0, 4, 0);
  // There may be no skin colors instance; the picker then offers the default swatches.
  TSkinColors* skinColors = TSkinColors::Instance();
  mpColorPicker = new TColorPicker(
      new TLinkedViewValue<TColor>(
          this, TLinkedGetter<TColor>(this, &TTrackMixerDeviceView::TrackColor),
          TLinkedSetter<TColor>(this, &TTrackMixerDeviceView::SetTrackColor)),
      skinColors ? skinColors->TrackColors() : DefaultSwatchColors());
  mpColorPicker->SetSize(kColorPickerWidth, MixerViews::kRowHeight);
  mpColorPicker->SetToolTip(MixerText(u"Configure the track's color."));
  mpNameField = new TTextField(
      *new TLinkedViewValue<TString>(
          this, TLinkedGetter<TString>(this, &TTrackMixerDeviceView::TrackName),
          TLinkedSetter<TString>(this, &TTrackMixerDeviceView::SetTrackName)),
      MixerViews::kNameFieldStyle);
  // The field gives up the picker's 28 pixels, so picker and field together are as wide as the
  // routing menu in the row below.
  mpNameField->SetSize(MixerViews::kFieldWidth - kColorPickerWidth, MixerViews::kRowHeight);
  const TPtr<TView> nameRow(
      new TViewPair(TPtr<TView>(mpColorPicker.Get()), TPtr<TView>(mpNameField.Get()), 0));
  column->AddChild(
      TPtr<TView>(TViewPair::WithLabel(MixerText(u"Name"), nameRow, MixerViews::kLabelWidth)));

  const TPtr<TRackView> routing = NewRack(new TRowRack(), 0, 0, 0, 0, 0, 0);
  routing->AddChild(Sized(TPtr<TView>(new TTextView(MixerText(u"Routing"), kTextColorBody, 0)),
                          MixerViews::kLabelWidth, MixerViews::kRowHeight));
  mpRoutingPopup = new TPopUpMenu(new TLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TTrackMixerDeviceView::RoutingEntry),
      TLinkedSetter<int>(this, &TTrackMixerDeviceView::SetRoutingEntry)));
  routing->AddChild(Sized(TPtr<TView>(mpRoutingPopup.Get()), MixerViews::kFieldWidth,
                          MixerViews::kRowHeight));
  column->AddChild(TPtr<TView>(routing.Get()));

  mpPanningSlider = new TFilterDeviceSlider(device->mpPanning.Get(), 0);
  column->AddChild(TPtr<TView>(mpPanningSlider.Get()));
  mpVolumeSlider = new TFilterDeviceSlider(device->mpVolume.Get(), 0);
  column->AddChild(TPtr<TView>(mpVolumeSlider.Get()));
  // The control called width edits the device's mpSurround parameter, and its mapping frame uses
  // the same one.
  mpWidthSlider = new TFilterDeviceSlider(device->mpSurround.Get(), 0);
  column->AddChild(TPtr<TView>(mpWidthSlider.Get()));
  column->SetPosition(0, 26);
  InitFrame(column->Width(), -1);
  AddBodyView(TPtr<TView>(column.Get()));

  mpStateSwitch = new TSwitchButtonField<int>(
      *new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TTrackMixerDeviceView::TrackState),
                                 TLinkedSetter<int>(this, &TTrackMixerDeviceView::SetTrackState)),
      3, false);
  TStringList states;
  // The linked value passes the track's state as a plain int, so the captions have to stay in the
  // order of the state's values.
  for (const char16_t* state : {u"Active", u"Off", u"Mute"}) states.Append(MixerText(state));
  mpStateSwitch->SetButtonCaptions(states);
  // Sits in the strip above the column, which begins at 26. From 4 it runs 120 wide to 124 and so
  // ends before the delay box's row at 162.
  mpStateSwitch->SetPosition(4, 4);
  mpStateSwitch->SetSize(120, MixerViews::kRowHeight);
  AddBodyView(TPtr<TView>(mpStateSwitch.Get()));

  TSequencerTrack* track = mTrack.Get();
  // The master's switch shows the state but can't be used to change it.
  if (track && track->Type() == TSequencerTrack::kMaster) mpStateSwitch->SetEnabled(false);
  // Other kinds of track have no delay box, and mpDelayBox stays null for them.
  if (track && track->Type() == TSequencerTrack::kSequencer) {
    // The delay runs from -100 to 100 ms. The same range goes to the box and to its converter, so
    // that text and value agree on the limits.
    const TRange<float> milliseconds{-kMaxTrackDelayMs, kMaxTrackDelayMs};
    mpDelayBox = new TValueBox<float>(track->TrackDelayObservable(), milliseconds);
    mpDelayBox->SetValueConverter(TPtr<TValueConverter<float>>(new TValueConverter<float>(
        milliseconds, TString(u"ms"), TString(), DefaultFloatDisplayFormat(), TString(u"%g"))));
    mpDelayBox->SetSize(108, MixerViews::kRowHeight);
    const TPtr<TViewPair> delay =
        TViewPair::WithLabel(MixerText(u"Delay"), TPtr<TView>(mpDelayBox.Get()), 36);
    delay->SetPosition(162, 4);
    AddBodyView(TPtr<TView>(delay.Get()));
  }

  if (TAudioIO* audio = TAudioIO::Instance()) {
    audio->DeviceChangeObservable().AddObserver(this,
                                                &TTrackMixerDeviceView::OnRoutingTargetsChanged);
  }
  if (track) {
    // Routing entries are counted from the nesting level, so moving the track into or out of a
    // group shifts them and the menu has to be filled again.
    track->GroupNestingLevelObservable().AddObserver(
        this, &TTrackMixerDeviceView::OnRoutingTargetsChanged);
    // The mapping names contain the track's number, which follows from its index.
    track->IndexChangedBang().AddObserver(this, &TTrackMixerDeviceView::OnTrackIndexChanged);
  }
  if (TVelmoraSong* song = mSong.Get()) {
    // The menu lists routing targets by name, so a renamed track can make its entries out of date.
    song->TrackNameChangedBang().AddObserver(this,
                                             &TTrackMixerDeviceView::OnRoutingTargetsChanged);
  }
  // The first fill comes last because both calls work on controls made above: the menu, the
  // sliders and the state switch.
  UpdateRoutingEntries();
  UpdateMidiMappings();
}

TTrackMixerDeviceView::~TTrackMixerDeviceView() {
  // The audio instance, the track and the song are each checked again, as one of them may have
  // gone or never been there. The list has to match the registrations at the end of the
  // constructor.
  if (TAudioIO* audio = TAudioIO::Instance()) {
    audio->DeviceChangeObservable().RemoveObserverObject(this);
  }
  if (TSequencerTrack* track = mTrack.Get()) {
    track->GroupNestingLevelObservable().RemoveObserverObject(this);
    track->IndexChangedBang().RemoveObserverObject(this);
  }
  if (TVelmoraSong* song = mSong.Get()) song->TrackNameChangedBang().RemoveObserverObject(this);
}

TSequencerTrack* TTrackMixerDeviceView::OwnerTrack() const { return mTrack.Get(); }

int TTrackMixerDeviceView::RoutingEntry() const {
  const TSequencerTrack* track = OwnerTrack();
  // Shifts the routing so that the menu counts from 0. At nesting level 2, routing -2 is entry 0,
  // routing 0 is entry 2 and routing 1 is entry 3; negative routings thus fill the first entries,
  // one for each level.
  return track ? track->TrackRouting() + track->GroupNestingLevel() : 0;
}

void TTrackMixerDeviceView::SetRoutingEntry(int entry) {
  if (TSequencerTrack* track = OwnerTrack()) {
    // The reverse of RoutingEntry(): at nesting level 2, entry 0 sets routing -2 and entry 3 sets
    // routing 1. Both have to use the same shift, or picking an entry would show another one.
    track->SetTrackRouting(entry - track->GroupNestingLevel());
  }
}

int TTrackMixerDeviceView::TrackState() const {
  const TSequencerTrack* track = OwnerTrack();
  return track ? int(track->State()) : 0;
}

void TTrackMixerDeviceView::SetTrackState(int state) {
  if (TSequencerTrack* track = OwnerTrack()) track->SetTrackState(state);
}

TString TTrackMixerDeviceView::TrackName() const {
  const TSequencerTrack* track = OwnerTrack();
  return track ? track->Name() : TString();
}

void TTrackMixerDeviceView::SetTrackName(const TString& name) {
  if (TSequencerTrack* track = OwnerTrack()) {
    // A longer name keeps its first kMaxNameLength characters; one of exactly that length passes
    // whole.
    track->SetName(name.Length() > kMaxNameLength ? name.SubString(0, kMaxNameLength) : name);
  }
}

TColor TTrackMixerDeviceView::TrackColor() const {
  const TSequencerTrack* track = OwnerTrack();
  return track ? track->Color() : TColor();
}

void TTrackMixerDeviceView::SetTrackColor(const TColor& color) {
  if (TSequencerTrack* track = OwnerTrack()) track->SetColor(color);
}

void TTrackMixerDeviceView::UpdateRoutingEntries() {
  if (const TSequencerTrack* track = OwnerTrack()) {
    TList<TString> names;
    // The order of these names has to match the numbering in RoutingEntry(), since the menu's
    // value is a position in this list. Without a track the menu is left as it was.
    track->OutputRoutingNames(names);
    mpRoutingPopup->SetEntries(names);
  }
}

void TTrackMixerDeviceView::UpdateMidiMappings() {
  const TSequencerTrack* track = OwnerTrack();
  if (!track) return;
  // The names are worked out from the track's present index: a track moved from index 2 to index 4
  // goes from "#03" to "#05", so new frames are made for all controls.
  const TTrackMixerMappingNames names = MappingNamesOf(track, mSong.Get());
  // The constructor takes nothing but a TTrackMixerDevice, so the cast needs no check.
  const auto* device = static_cast<TTrackMixerDevice*>(Device());
  if (track->Type() != TSequencerTrack::kMaster) {
    // The state is no device parameter, so the frame is made without a value converter.
    mpStateSwitch->SetOverlayView(NewMappingFrame(names.mStateToggle, names.mStateSet, nullptr));
  }
  mpPanningSlider->SetOverlayView(
      NewMappingFrame(names.mPanning, TString(), device->mpPanning.Get()));
  mpVolumeSlider->SetOverlayView(NewMappingFrame(names.mVolume, TString(), device->mpVolume.Get()));
  mpWidthSlider->SetOverlayView(NewMappingFrame(names.mWidth, TString(), device->mpSurround.Get()));
}

void TTrackMixerDeviceView::OnRoutingTargetsChanged(TObservable* /*sender*/,
                                                    TNotificationKind kind) {
  // Serves the audio device, the nesting level and the song's track names alike, as each of them
  // can alter the menu. The entries are read after the change is done.
  if (kind == kNotifyAfterChange) UpdateRoutingEntries();
}

void TTrackMixerDeviceView::OnTrackIndexChanged(TObservable* /*sender*/,
                                                TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateMidiMappings();
}

// ---- TTrackMixerPostDeviceView

TTrackMixerPostDeviceView::TTrackMixerPostDeviceView(TTrackMixerDevice* device)
    : TFilterDeviceView(device), mTrack(MixerTrackOf(device)) {
  const TPtr<TRackView> row = NewRack(new TRowRack(), 4, 4, 0, 0, 4, 0);
  mpMeter = new TMixerVolumeMeter(mTrack.Get(), MixerViews::MeterModePreference());
  const MixerViews::TPostColumn column =
      MixerViews::NewPostColumn(device->mpPostPanning.Get(), device->mpPostVolume.Get(), mpMeter);
  mpFader = column.mpFader;
  mpPostPanningField = column.mpPanningField;
  mpPostVolumeField = column.mpVolumeField;
  row->AddChild(TPtr<TView>(column.mpColumn.Get()));
  // The device's class decides here, not the track's type. For other mixers the mastering and
  // groove controls stay null.
  if (dynamic_cast<TMasterTrackMixerDevice*>(device)) {
    BuildMasteringColumn(*row, device);
    BuildGrooveColumn(*row);
  }
  row->SetPosition(0, 5);
  InitFrame(row->Width(), -1);
  AddBodyView(TPtr<TView>(row.Get()));

  if (TSequencerTrack* track = mTrack.Get()) {
    // The index is the one thing observed here, since this view has no routing menu to keep up to
    // date.
    track->IndexChangedBang().AddObserver(this, &TTrackMixerPostDeviceView::OnTrackIndexChanged);
  }
  UpdateMidiMappings();
}

TTrackMixerPostDeviceView::~TTrackMixerPostDeviceView() {
  if (TSequencerTrack* track = mTrack.Get()) track->IndexChangedBang().RemoveObserverObject(this);
}

void TTrackMixerPostDeviceView::BuildMasteringColumn(TView& row, TTrackMixerDevice* device) {
  // Relies on the constructor, which calls this after its dynamic_cast to the master mixer has
  // succeeded.
  auto* master = static_cast<TMasterTrackMixerDevice*>(device);
  const TPtr<TRackView> column = NewRack(new TColumnRack(), 6, 2, 0, 0, 0, 0);
  column->AddChild(TPtr<TView>(new TTextView(MixerText(u"Mastering"))));
  struct TSwitchInfo {
    TObservableBaseType<bool>* mValue;
    const char16_t* mCaption;
    const char16_t* mToolTip;
  };
  // The order fixes the indices of MasteringSwitch(): 0 is the DC filter, 1 soft clipping and 2
  // auto gain. A further row would also need a larger loop count and a larger range check there.
  const TSwitchInfo switches[] = {
      {&master->mAutoDcCorrection, u"DC Filter",
       u"Apply a soft DC removal filter to the master signal."},
      {&master->mSoftClipping, u"Soft Clipping", u"Shape instead of clipping at the maximum level."},
      {&master->mAutoGain, u"Auto Gain",
       u"Auto adjust (lower) the master volume to avoid clipping."}};
  for (int i = 0; i < 3; ++i) {
    const TPtr<TSwitchButton<bool>> button(
        new TSwitchButton<bool>(*switches[i].mValue, kSwitchIconRounded));
    button->SetSize(MixerViews::kRowHeight, MixerViews::kRowHeight);
    mpMasteringSwitches[i] =
        new TSwitchButtonViewPair<bool>(button, MixerText(switches[i].mCaption), -1);
    mpMasteringSwitches[i]->SetToolTip(MixerText(switches[i].mToolTip));
    column->AddChild(TPtr<TView>(mpMasteringSwitches[i].Get()));
  }
  // An empty view that leaves a gap between the switches and the peak display.
  column->AddChild(Sized(TPtr<TView>(new TView()), 4, 4));

  mpClipView = new TMasterClipView(master);
  mpClipView->SetSize(12, 12);
  mpClipView->SetToolTip(MixerText(u"Click to reset."));
  const TPtr<TRackView> lamp = NewRack(new TColumnRack(), 3, 5, 10, 10, 0, 0);
  lamp->AddChild(TPtr<TView>(mpClipView.Get()));
  mpPeakView = new TMasterPeakMeterView(master);
  mpPeakView->SetSize(62, 32);
  mpPeakView->SetToolTip(
      MixerText(u"Shows the max, unclipped peak values. Click to reset."));
  // The label's two lines stand beside the peak view, and both are 32 high so that the rows line
  // up.
  const TPtr<TView> peaks(new TViewPair(
      Sized(TPtr<TView>(new TTextView(MixerText(u"Peak L\nPeak R"))), kPeakLabelWidth, 32),
      TPtr<TView>(mpPeakView.Get()), 0));
  column->AddChild(
      TPtr<TView>(new TViewPair(TPtr<TView>(lamp.Get()), peaks, 0)));
  row.AddChild(TPtr<TView>(column.Get()));
}

void TTrackMixerPostDeviceView::BuildGrooveColumn(TView& row) {
  const TVelmoraSong* song = MixerSongOf(Device());
  TGlobalSongData* data = song ? song->GlobalSongData() : nullptr;
  // Without a song or its global data no groove column is added, and the groove switch, presets
  // and sliders stay null.
  if (!data) return;
  const TPtr<TRackView> column = NewRack(new TUniformedColumnRack(), 0, 2, 0, 0, 0, 0);
  mpGrooveSwitch = new TSwitchButton<bool>(data->ShuffleIsActive(), kSwitchSideBySide);
  column->AddChild(TPtr<TView>(new TViewPair(
      TPtr<TView>(mpGrooveSwitch.Get()),
      TPtr<TView>(new TTextView(MixerText(u"Global Groove"))), 4)));
  if (TVelmoraSongViewsPrefs* prefs = TVelmoraSongViewsPrefs::Instance()) {
    // The number of buttons is taken once, here, and doesn't follow a later change of the preset
    // list.
    const int count = prefs->mUserShuffles.Count();
    mpGroovePresets = new TButtonField(count, false);
    TStringList captions;
    // Captions count from 1 while the handlers work with indices from 0, so the button "1" stands
    // for preset 0.
    for (int i = 0; i < count; ++i) captions.Append(IntToString(i + 1, TString(u"%d")));
    mpGroovePresets->SetButtonCaptions(captions);
    mpGroovePresets->SetSize(240, MixerViews::kRowHeight);
    mpGroovePresets->SetClickHandler([this](int32_t index) { LoadGroovePreset(index); });
    // A right click overwrites the preset at once with the song's present amounts, without asking.
    mpGroovePresets->SetRightClickHandler([this](int32_t index) { StoreGroovePreset(index); });
    mpGroovePresets->SetEnabledCallback([this] { return IsShuffleActive(); });
    column->AddChild(TPtr<TView>(TViewPair::WithLabel(
        MixerText(u"Presets"), TPtr<TView>(mpGroovePresets.Get()), MixerViews::kLabelWidth)));
  }
  const char16_t* labels[kGrooveSliderCount] = {u"0 & 1", u"2 & 3", u"4 & 5", u"6 & 7"};
  // Stops at the shorter of the two counts: with 3 amounts in the song, the fourth slider stays
  // null and GrooveSlider(3) returns null.
  for (int i = 0; i < kGrooveSliderCount && i < data->ShuffleAmounts().Count(); ++i) {
    mpGrooveSliders[i] =
        new TDeviceSlider<int>(&data->ShuffleAmounts()[i], TRange<int>{0, 100}, 0, false, false);
    mpGrooveSliders[i]->SetLabel(MixerText(labels[i]));
    mpGrooveSliders[i]->SetEnabledCallback([this] { return IsShuffleActive(); });
    column->AddChild(TPtr<TView>(mpGrooveSliders[i].Get()));
  }
  row.AddChild(TPtr<TView>(column.Get()));
}

TSequencerTrack* TTrackMixerPostDeviceView::OwnerTrack() const { return mTrack.Get(); }

TSwitchButtonViewPair<bool>* TTrackMixerPostDeviceView::MasteringSwitch(int index) const {
  // Null comes back for an index outside 0 to 2, and for a valid one too when the mixer is no
  // master.
  return index >= 0 && index < 3 ? mpMasteringSwitches[index].Get() : nullptr;
}

TDeviceSlider<int>* TTrackMixerPostDeviceView::GrooveSlider(int index) const {
  return index >= 0 && index < kGrooveSliderCount ? mpGrooveSliders[index].Get() : nullptr;
}

bool TTrackMixerPostDeviceView::IsShuffleActive() const {
  // Looked up at each call, because the preset buttons and sliders use this as their enabled
  // callback and have to follow the groove switch. Without a song or its data the answer is false.
  const TVelmoraSong* song = MixerSongOf(Device());
  return song && song->GlobalSongData() && song->GlobalSongData()->ShuffleIsActive().Value();
}

void TTrackMixerPostDeviceView::LoadGroovePreset(int index) {
  TVelmoraSongViewsPrefs* prefs = TVelmoraSongViewsPrefs::Instance();
  const TVelmoraSong* song = MixerSongOf(Device());
  TGlobalSongData* data = song ? song->GlobalSongData() : nullptr;
  // Checked against the present count of presets, as the buttons were made from an earlier one.
  if (!prefs || !data || index < 0 || index >= prefs->mUserShuffles.Count()) return;
  const TVelmoraSongViewsPrefs::TShufflePreset& preset = prefs->mUserShuffles[index];
  // Copies as many values as both lists have: a preset of 4 values and a song with 3 amounts give
  // 3 copies, and longer lists keep their remaining values.
  for (int i = 0; i < preset.Count() && i < data->ShuffleAmounts().Count(); ++i) {
    data->ShuffleAmounts()[i].SetValue(preset.Value(i));
  }
}

void TTrackMixerPostDeviceView::StoreGroovePreset(int index) {
  TVelmoraSongViewsPrefs* prefs = TVelmoraSongViewsPrefs::Instance();
  const TVelmoraSong* song = MixerSongOf(Device());
  TGlobalSongData* data = song ? song->GlobalSongData() : nullptr;
  if (!prefs || !data || index < 0 || index >= prefs->mUserShuffles.Count()) return;
  // A reference, not a copy, so that the values land in the preferences themselves.
  TVelmoraSongViewsPrefs::TShufflePreset& preset = prefs->mUserShuffles[index];
  for (int i = 0; i < preset.Count() && i < data->ShuffleAmounts().Count(); ++i) {
    preset[i].SetValue(data->ShuffleAmounts().Value(i));
  }
}

void TTrackMixerPostDeviceView::UpdateMidiMappings() {
  const TSequencerTrack* track = OwnerTrack();
  if (!track) return;
  const TTrackMixerMappingNames names = MappingNamesOf(track, MixerSongOf(Device()));
  const auto* device = static_cast<TTrackMixerDevice*>(Device());
  // Post frames don't depend on mPreFrames, so a track past the mapper's limit has them here while
  // its front view has none.
  mpPostPanningField->SetOverlayView(
      NewMappingFrame(names.mPostPanning, TString(), device->mpPostPanning.Get()));
  mpPostVolumeField->SetOverlayView(
      NewMappingFrame(names.mPostVolume, TString(), device->mpPostVolume.Get()));
}

void TTrackMixerPostDeviceView::OnTrackIndexChanged(TObservable* /*sender*/,
                                                    TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateMidiMappings();
}

TFilterDeviceView* NewTrackMixerDeviceView(TFilterDevice* device) {
  // The cast accepts derived classes too, so the master's mixer gets this view as well.
  auto* mixer = dynamic_cast<TTrackMixerDevice*>(device);
  return mixer ? new TTrackMixerDeviceView(mixer) : nullptr;
}

TFilterDeviceView* NewTrackMixerPostDeviceView(TFilterDevice* device) {
  // The null for other devices matters: the shared post view creator takes it as the sign to try
  // the sample mixer's view.
  auto* mixer = dynamic_cast<TTrackMixerDevice*>(device);
  return mixer ? new TTrackMixerPostDeviceView(mixer) : nullptr;
}

}  // namespace velmora
