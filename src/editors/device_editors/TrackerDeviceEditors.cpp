/*
 * Builds the editor views for two note trackers and a signal follower, devices that drive another
 * parameter through their link 0. A constructor creates the left body and the side panel, places
 * both in the frame, then starts observing and refreshes the choosers. The two trackers share the
 * body builder and an input text that turns an index into an instrument or sample name, depending
 * on the chain the device sits in. When a link's range converters change, the views redraw the
 * captions of their destination sliders. The destructors undo the observer registrations made in
 * the constructors.
 */
#include "editors/device_editors/TrackerDeviceEditors.h"

#include "devices/registry/meta/NoteTrackerDevices.h"
#include "devices/registry/meta/SignalFollowerDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "editors/device_editors/DeviceEditorWidgets.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "foundation/text/ValueText.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/views/Button.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/devices/ParameterConverters.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/ModulationValueConverters.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/SongInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

constexpr int32_t kInputTextWidth = 180;
constexpr int32_t kRangeBoxWidth = 60;
constexpr int32_t kRangeLabelHeight = 16;
constexpr int32_t kModeArrowRoom = 20;
constexpr int32_t kTrackerScalingWidth = 48;
constexpr int32_t kFollowerColumnWidth = 94;

const char16_t* const kInputScalingToolTip = u"Configure the input scaling.";
const char16_t* const kKeyModeToolTip =
    u"Specify how the input keys are used:\n'Clamp': notes outside the range will be "
    u"clipped.\n'Soft': notes outside the range will be ignored.\n'Octave': only played notes, "
    u"ignoring the octave, are used.";

// Shortens a name for the input text view, which is given the same pixel width. Changing the
// constant changes both together.
TString FittedName(const TString& name) {
  return FitTextToWidth(name, kInputTextWidth, TFontRole::kStandard);
}

// The search starts at the parent, so the node itself is not considered. The nearest generator
// wins, and null comes back once the parents run out.
TInstrumentSampleGenerator* SampleGeneratorAbove(const TDocumentNode* node) {
  for (TDocumentNode* parent = node->Parent(); parent; parent = parent->Parent()) {
    if (auto* generator = dynamic_cast<TInstrumentSampleGenerator*>(parent)) return generator;
  }
  return nullptr;
}

// An empty view used as a spacer between rack children, for places where the rack's uniform
// spacing does not fit.
TPtr<TView> NewGap(int32_t width, int32_t height) {
  TPtr<TView> gap(new TView());
  gap->SetSize(width, height);
  return gap;
}

// Keeps the width NewLabel chose and replaces the height alone, so the titles in the range column
// take up less room.
TPtr<TTextView> NewRangeTitle(const char16_t* text) {
  TPtr<TTextView> label = NewLabel(TString(text), -1);
  label->SetSize(label->Width(), kRangeLabelHeight);
  return label;
}

TPtr<TFilterDeviceSlider> NewDestSlider(TFilterDeviceParameter& parameter, const char16_t* label) {
  TPtr<TFilterDeviceSlider> slider(new TFilterDeviceSlider(&parameter, 0));
  slider->SetLabel(TString(label));
  return slider;
}

// The box works on the passed observable itself, so the device's own value is edited. The
// converter may be null, in which case the box keeps its built-in number conversion; the velocity
// range relies on this, while the key range passes a note converter.
TPtr<TValueBox<int>> NewRangeBox(TObservableBaseType<int>& value, const TRange<int>& range,
                                 const TPtr<TValueConverter<int>>& converter) {
  TPtr<TValueBox<int>> box(new TValueBox<int>(value, range));
  if (converter) box->SetValueConverter(converter);
  box->SetSize(kRangeBoxWidth, DeviceEditor::kLineHeight);
  return box;
}

// The left column both trackers share: input, destination, range sliders.
TPtr<TColumnRack> NewTrackerBody(TMetaDeviceView& view, TNoteTrackerDevice& device,
                                 const TNoteTrackerInputText& inputText,
                                 TPtr<TFilterDeviceSlider>& minSlider,
                                 TPtr<TFilterDeviceSlider>& maxSlider) {
  const TPtr<TColumnRack> body = NewShortBodyRack();
  const TPtr<TRowRack> input = NewPlainRow();
  // The index -1 is part of the range because it stands for "Any"; real indices start at 0. They
  // are shown as two hexadecimal digits, so index 10 reads 0A, matching the "%02X" format.
  const TRange<int> instruments{-1, 255};
  const TPtr<TValueBox<int>> box(new TValueBox<int>(device.mSrcInstrument, instruments));
  box->SetValueConverter(TPtr<TValueConverter<int>>(new TSpecialValueValueConverter<int>(
      instruments, TString(), TString(), -1, TString(u"Any"), TString(u"%02X"),
      TString(u"%X"))));
  box->SetSize(60, DeviceEditor::kLineHeight);
  input->AddChild(box);
  // The text is fetched through the getter instead of being set once, so a renamed or newly chosen
  // input shows up without an observer. The link keeps the address of inputText, so a temporary
  // must not be passed; both trackers hand in their own member.
  const TPtr<TTextView> text(new TTextView(
      *new TConstLinkedViewValue<TString>(
          &view, TLinkedGetter<TString>(&inputText, &TNoteTrackerInputText::Text)),
      kTextColorBody, 0));
  text->SetSize(kInputTextWidth, DeviceEditor::kLineHeight);
  input->AddChild(text);
  body->AddChild(NewLabelledControl(TString(u"Input"), input));
  body->AddChild(NewGap(18, 9));
  body->AddChild(view.CreateDestinationRow());
  body->AddChild(NewGap(18, 9));
  // The two sliders are handed back through the reference parameters because the views need them
  // later, when the link's range converters change and the captions must be rewritten.
  TMetaDeviceLink& link = device.Link(0);
  minSlider = NewDestSlider(link.MinParameter(), u"Dest. Min");
  maxSlider = NewDestSlider(link.MaxParameter(), u"Dest. Max");
  body->AddChild(minSlider);
  body->AddChild(maxSlider);
  return body;
}

// Body at (0, 26), side panel right of it at y 4; the header ends 86
// before the body's end.
void PlaceBodyAndSidePanel(TFilterDeviceView& view, const TPtr<TColumnRack>& body,
                           const TPtr<TView>& side) {
  // Both widths are read here, so the body and side panel must be complete before this call;
  // children added later would not widen the frame. A body of 300 and a side panel of 100 give a
  // frame of 404 and a header of 214.
  const int32_t width = body->Width();
  view.InitFrame(width + side->Width() + 4, width - 86);
  AddBodyRack(view, body);
  side->SetPosition(width, DeviceEditor::kHeaderRowY);
  view.AddBodyView(side);
}

// The spacing applies between neighbours in the row. The trackers pass 0 and the follower 4, which
// sets its controls apart from the meters.
TPtr<TRowRack> NewSidePanel(int32_t spacing) {
  TPtr<TRowRack> side(new TRowRack());
  side->SetBackgroundStyle(kBackgroundSunkenPanel + 2);
  side->SetMargin(2);
  side->SetSpacing(spacing, 0);
  return side;
}

// The tracker's range column beside the meters.
TPtr<TRowRack> NewTrackerSidePanel(TMetaDeviceView& view, const TPtr<TColumnRack>& range) {
  const TPtr<TRowRack> side = NewSidePanel(0);
  side->AddChild(TPtr<TView>(new TViewPair(range, view.CreateMeterRow(), 0)));
  return side;
}

}  // namespace

namespace {

// The name the input index stands for, uncut; the fixed texts for -1;
// empty otherwise. `fixed` tells which kind it is.
TString InputName(const TNoteTrackerDevice& device, bool& fixed) {
  // The fixed texts are expanded once, on the first call, and then reused, which matters because
  // the views poll this function.
  static const TString sAnyInstrument = ExpandedText(u"No specific instrument selected");
  static const TString sAnySample = ExpandedText(u"No specific sample selected");
  // Set up front so that the early returns need not touch it. It turns false just before a real
  // name is returned, which tells the callers that the text may need cutting.
  fixed = true;
  // The root container decides what the index means. A device without a parent container leaves
  // root null, both casts then fail, and the result is empty.
  TFilterDeviceContainer* container = device.ParentContainer();
  TFilterDeviceContainer* root = container ? container->RootContainer() : nullptr;
  const int index = device.mSrcInstrument.Value();
  if (dynamic_cast<TTrackFilterDeviceChain*>(root)) {
    if (index == -1) return sAnyInstrument;
    // The box accepts indices up to 255 whatever the song holds, so the bounds are checked here.
    // With 8 instruments, index 12 gives an empty text while index 7 gives the last name.
    const auto* song = dynamic_cast<const TVelmoraSong*>(device.DocumentRoot());
    if (!song || index < 0 || index >= song->InstrumentCount()) return TString();
    fixed = false;
    return song->Instrument(index)->Name().Value();
  }
  if (dynamic_cast<TSampleFilterDeviceChain*>(root)) {
    if (index == -1) return sAnySample;
    // The samples belong to a generator further up the document tree, so the search climbs from
    // the chain's root and not from the device.
    const TInstrumentSampleGenerator* samples = SampleGeneratorAbove(root);
    if (!samples || index < 0 || index >= samples->SampleCount()) return TString();
    fixed = false;
    return samples->Sample(index)->Name().Value();
  }
  return TString();
}

}  // namespace

// Fits the name anew on each call, unlike TNoteTrackerInputText::Text, which keeps the last
// result. The fixed texts are returned uncut.
TString NoteTrackerInputText(const TNoteTrackerDevice& device) {
  bool fixed = true;
  const TString name = InputName(device, fixed);
  return fixed ? name : FittedName(name);
}

TString TNoteTrackerInputText::Text() const {
  bool fixed = true;
  const TString name = InputName(*mpDevice, fixed);
  // The fixed texts leave the cache alone, so going from an instrument to "Any" and back to the
  // same name needs no new fitting.
  if (fixed) return name;
  // The cache is keyed by the full name, not by the index: two inputs with equal names share a
  // result, and a rename is noticed. An empty fitted text counts as not cached, so an unnamed
  // input is fitted again on each call.
  if (name != mName || mFitted.IsEmpty()) {
    mName = name;
    mFitted = FittedName(name);
  }
  return mFitted;
}

// ---- TKeyTrackingDeviceView

TKeyTrackingDeviceView::TKeyTrackingDeviceView(TKeyTrackingDevice* device)
    : TMetaDeviceView(device), mInputText(device) {
  // Fills in both slider members as a side effect. They must be set before the range observer is
  // added below, since its handler dereferences them.
  const TPtr<TColumnRack> body =
      NewTrackerBody(*this, *device, mInputText, mpDestMinSlider, mpDestMaxSlider);
  const TPtr<TColumnRack> range = NewPlainColumn();
  range->AddChild(NewRangeTitle(u"Scaling"));
  range->AddChild(
      NewLinkScalingChooser(device->Link(0), TString(kInputScalingToolTip), kTrackerScalingWidth));
  range->AddChild(NewRangeTitle(u"Range"));
  const TPtr<TPopUpMenu> mode = NewEnumerationPopUpMenu(device->mKeyTrackingMode);
  // Wide enough for the longest mode beside the menu's arrow.
  TStringList modes;
  device->mKeyTrackingMode.ValueNames(modes);
  // The arrow's 20 pixels are taken off before a name is measured and added back afterwards, so
  // they count once and do not pile up from name to name. Starting from 60, the first name is
  // measured against 40; a result of 55 makes the menu 75 wide, and the next name is measured
  // against 55.
  int32_t modeWidth = kRangeBoxWidth;
  for (const TString& name : modes) {
    modeWidth = WidthFittingText(name, modeWidth - kModeArrowRoom) + kModeArrowRoom;
  }
  mode->SetSize(modeWidth, DeviceEditor::kLineHeight);
  mode->SetToolTip(ExpandedText(kKeyModeToolTip));
  range->AddChild(mode);
  // The same limits go to the boxes and to their note converters. Keys 0 to 119 span ten octaves
  // of twelve notes.
  const TRange<int> keys{0, 119};
  mpKeyMinBox = NewRangeBox(device->mKeyTrackingMin, keys,
                            TPtr<TValueConverter<int>>(new TNoteValueConverter<int>(keys)));
  mpKeyMaxBox = NewRangeBox(device->mKeyTrackingMax, keys,
                            TPtr<TValueConverter<int>>(new TNoteValueConverter<int>(keys)));
  range->AddChild(mpKeyMinBox);
  range->AddChild(mpKeyMaxBox);
  // Sets the opening state, because OnModeChanged reacts to later changes and to nothing else.
  // Both boxes must exist by now.
  UpdateKeyBoxes();
  PlaceBodyAndSidePanel(*this, body, NewTrackerSidePanel(*this, range));
  device->mKeyTrackingMode.AddObserver(this, &TKeyTrackingDeviceView::OnModeChanged);
  device->Link(0).RangeConvertersChangedBang().AddObserver(
      this, &TKeyTrackingDeviceView::OnRangeConvertersChanged);
  // The choosers are refreshed last, when the destination row is built and the frame is in place.
  RefreshTargetChoosers();
  RefreshEffectChoosers();
  RefreshParameterChoosers();
}

// Matches the two registrations of the constructor. Without the removal, the device could still
// notify a destroyed view; a new observer added above needs its counterpart here.
TKeyTrackingDeviceView::~TKeyTrackingDeviceView() {
  Tracker().mKeyTrackingMode.RemoveObserverObject(this);
  Tracker().Link(0).RangeConvertersChangedBang().RemoveObserverObject(this);
}

// The cast holds because the constructor accepts no other device type.
TKeyTrackingDevice& TKeyTrackingDeviceView::Tracker() const {
  return static_cast<TKeyTrackingDevice&>(*Device());
}

// The test is against "Octave" alone, so a mode added later would leave the boxes enabled. The
// range values stay as they are and are there again when the mode changes back.
void TKeyTrackingDeviceView::UpdateKeyBoxes() {
  const bool keys = Tracker().mKeyTrackingMode.Value() != TKeyTrackingDevice::kOctave;
  mpKeyMinBox->SetEnabled(keys);
  mpKeyMaxBox->SetEnabled(keys);
}

// Other notification kinds are skipped because UpdateKeyBoxes reads the mode's current value,
// which has to be the new one.
void TKeyTrackingDeviceView::OnModeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateKeyBoxes();
}

void TKeyTrackingDeviceView::OnRangeConvertersChanged(TObservable* /*sender*/,
                                                      TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  // New converters can change how a value reads without changing the value, so the sliders are
  // told to rewrite their captions explicitly.
  mpDestMinSlider->UpdateCaption();
  mpDestMaxSlider->UpdateCaption();
}

// ---- TVelocityDeviceView

TVelocityDeviceView::TVelocityDeviceView(TVelocityDevice* device)
    : TMetaDeviceView(device), mInputText(device) {
  const TPtr<TColumnRack> body =
      NewTrackerBody(*this, *device, mInputText, mpDestMinSlider, mpDestMaxSlider);
  const TPtr<TColumnRack> range = NewPlainColumn();
  // This column has no mode menu, so a gap takes up some of the height and moves the titles down.
  range->AddChild(NewGap(18, 9));
  range->AddChild(NewRangeTitle(u"Scaling"));
  range->AddChild(
      NewLinkScalingChooser(device->Link(0), TString(kInputScalingToolTip), kTrackerScalingWidth));
  range->AddChild(NewRangeTitle(u"Range"));
  const TRange<int> velocities{0, 127};
  // The boxes stay local since nothing in this view changes them after construction, unlike the
  // key boxes, which are switched on and off with the mode. The null converter leaves velocities
  // as plain numbers from 0 to 127.
  const TPtr<TValueBox<int>> minimum = NewRangeBox(device->mVelocityMin, velocities, nullptr);
  minimum->SetToolTip(ExpandedText(u"Configure the input range minimum."));
  const TPtr<TValueBox<int>> maximum = NewRangeBox(device->mVelocityMax, velocities, nullptr);
  maximum->SetToolTip(ExpandedText(u"Configure the input range maximum."));
  range->AddChild(minimum);
  range->AddChild(maximum);
  PlaceBodyAndSidePanel(*this, body, NewTrackerSidePanel(*this, range));
  device->Link(0).RangeConvertersChangedBang().AddObserver(
      this, &TVelocityDeviceView::OnRangeConvertersChanged);
  RefreshTargetChoosers();
  RefreshEffectChoosers();
  RefreshParameterChoosers();
}

TVelocityDeviceView::~TVelocityDeviceView() {
  // The range converters are the one thing this view observes, so a single removal is enough.
  MetaDevice().Link(0).RangeConvertersChangedBang().RemoveObserverObject(this);
}

void TVelocityDeviceView::OnRangeConvertersChanged(TObservable* /*sender*/,
                                                   TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  mpDestMinSlider->UpdateCaption();
  mpDestMaxSlider->UpdateCaption();
}

// ---- TSignalFollowerDeviceView

namespace {

const char16_t* const kPrehearToolTip = u"Enable this option to only listen to the filtered input.";
const char16_t* const kLookAheadToolTip =
    u"Shifts the envelope back in time by the specified amount.\nNote: this will introduce "
    u"latency and PDC must be enabled.";

// A column whose children overlap by 3 pixels.
TPtr<TColumnRack> NewFollowerColumn() {
  TPtr<TColumnRack> column(new TColumnRack());
  column->SetMargin(0);
  column->SetSpacing(0, -3);
  return column;
}

TPtr<TFilterDeviceSliderAutoLabel> NewAutoLabel(TFilterDeviceParameter* parameter) {
  TPtr<TFilterDeviceSliderAutoLabel> label(new TFilterDeviceSliderAutoLabel(parameter));
  // The label is measured from the parameter's display name, with 60 handed in as the base width,
  // so a long name does not depend on a fixed size.
  label->SetSize(WidthFittingText(parameter->DisplayName(), 60), DeviceEditor::kLineHeight);
  return label;
}

TPtr<TColumnRack> NewFollowerMiniRow(TFilterDeviceParameter* parameter) {
  return NewMiniSliderRow(TPtr<TFilterDeviceMiniSlider>(new TFilterDeviceMiniSlider(parameter)));
}

// The label goes in first because the column stacks its children in the order they are added.
void AddNamedMiniSlider(TColumnRack& column, TFilterDeviceParameter* parameter) {
  column.AddChild(NewAutoLabel(parameter));
  column.AddChild(NewFollowerMiniRow(parameter));
}

}  // namespace

TSignalFollowerDeviceView::TSignalFollowerDeviceView(TSignalFollowerDevice* device)
    : TMetaDeviceView(device) {
  const TPtr<TColumnRack> body = NewShortBodyRack();
  body->AddChild(NewGap(18, 9));
  body->AddChild(CreateDestinationRow());
  body->AddChild(NewGap(18, 9));
  TMetaDeviceLink& link = device->Link(0);
  mpDestMinSlider = NewDestSlider(link.MinParameter(), u"Dest. Min");
  mpDestMaxSlider = NewDestSlider(link.MaxParameter(), u"Dest. Max");
  // The offset is a parameter of the device and not of the link, which is why
  // OnRangeConvertersChanged updates the other two captions and leaves this one out.
  mpDestOffsetSlider = NewDestSlider(*device->mpDestOffset, u"Dest. Off");
  body->AddChild(mpDestMinSlider);
  body->AddChild(mpDestMaxSlider);
  body->AddChild(mpDestOffsetSlider);

  const TPtr<TColumnRack> envelope = NewFollowerColumn();
  AddNamedMiniSlider(*envelope, device->mpAttack.Get());
  AddNamedMiniSlider(*envelope, device->mpRelease.Get());
  // A gap loses 3 pixels to the overlap on either side. This one of 6 leaves 6 - 3 - 3 = 0, so its
  // neighbours just touch instead of overlapping; the gap of 8 below leaves 2.
  envelope->AddChild(NewGap(6, 6));
  AddNamedMiniSlider(*envelope, device->mpSensitivity.Get());
  envelope->AddChild(NewGap(6, 8));
  envelope->AddChild(NewLabelledControl(
      TString(u"Scaling"),
      NewLinkScalingChooser(link, TString(kInputScalingToolTip), kTrackerScalingWidth), 46));

  const TPtr<TColumnRack> filters = NewFollowerColumn();
  // The low-pass label shares its row with the prehear switch, so label and slider are added
  // separately here instead of through AddNamedMiniSlider.
  const TPtr<TRowRack> lowPassRow = NewPlainRow();
  lowPassRow->AddChild(NewAutoLabel(device->mpLpFreq.Get()));
  const TPtr<TSwitchButton<bool>> prehear(
      new TSwitchButton<bool>(device->mListenToInput, kSwitchIconRounded));
  const TPtr<TRecolorableBitmap> prehearIcon = LoadKeyedSkinIcon(TString(u"Icons/Prehear.bmp"));
  prehear->SetIcons(prehearIcon, prehearIcon, true);
  prehear->SetSize(18, 18);
  prehear->SetToolTip(ExpandedText(kPrehearToolTip));
  lowPassRow->AddChild(prehear);
  filters->AddChild(lowPassRow);
  filters->AddChild(NewFollowerMiniRow(device->mpLpFreq.Get()));
  AddNamedMiniSlider(*filters, device->mpHpFreq.Get());
  filters->AddChild(NewGap(4, 7));
  const TPtr<TSwitchButtonField<int>> channels(new TSwitchButtonField<int>(device->mInputMode));
  channels->SetSize(kFollowerColumnWidth, 16);
  const char16_t* const channelTips[] = {u"Only use the left channel as input.",
                                         u"Only use the right channel as input.",
                                         u"Use the left and right channels as input."};
  // The tips are matched to the buttons by position, so their order must follow the values of
  // mInputMode. The double limit keeps the loop inside both the tips and the buttons; a fourth
  // button would get no tip.
  for (int32_t i = 0; i < 3 && i < channels->ButtonCount(); ++i) {
    channels->ButtonAt(i)->SetToolTip(ExpandedText(channelTips[i]));
  }
  filters->AddChild(channels);
  filters->AddChild(NewGap(4, 6));
  const TPtr<TTextView> lookAheadLabel = NewLabel(TString(u"Lookahead"), kFollowerColumnWidth);
  lookAheadLabel->SetSize(kFollowerColumnWidth, 14);
  filters->AddChild(lookAheadLabel);
  filters->AddChild(NewGap(1, 6));
  const TRange<float> milliseconds{0.0f, 100.0f};
  // Has to be created before the delay compensation is observed below, because that handler
  // dereferences the box.
  mpLookAheadBox = new TValueBox<float>(device->mLookAhead, milliseconds);
  mpLookAheadBox->SetValueConverter(TPtr<TValueConverter<float>>(new TValueConverter<float>(
      milliseconds, TString(u"ms"), TString(), DefaultFloatDisplayFormat(), TString(u"%g"))));
  mpLookAheadBox->SetSize(kFollowerColumnWidth, DeviceEditor::kLineHeight);
  mpLookAheadBox->SetToolTip(ExpandedText(kLookAheadToolTip));
  filters->AddChild(mpLookAheadBox);

  const TPtr<TRowRack> controls = NewPlainRow();
  controls->SetSpacing(8, 0);
  controls->AddChild(envelope);
  controls->AddChild(filters);
  const TPtr<TRowRack> side = NewSidePanel(4);
  side->AddChild(controls);
  side->AddChild(CreateMeterRow());
  PlaceBodyAndSidePanel(*this, body, side);

  link.RangeConvertersChangedBang().AddObserver(
      this, &TSignalFollowerDeviceView::OnRangeConvertersChanged);
  // The handler also accepts kNotifyAttached, which lets the box take its opening state from the
  // preference. Without preferences there is nothing to observe and the box keeps the state it was
  // created with.
  if (TPlayerPrefs* prefs = TPlayerPrefs::Instance()) {
    mDelayCompensation = &prefs->mPluginDelayCompensationIsOn;
    prefs->mPluginDelayCompensationIsOn.AddObserver(
        this, &TSignalFollowerDeviceView::OnDelayCompensationChanged);
  }
  RefreshTargetChoosers();
  RefreshEffectChoosers();
  RefreshParameterChoosers();
}

TSignalFollowerDeviceView::~TSignalFollowerDeviceView() {
  MetaDevice().Link(0).RangeConvertersChangedBang().RemoveObserverObject(this);
  // The weak pointer comes back null if the preferences went first, and then there is nothing left
  // to detach from.
  if (TObservable* observed = mDelayCompensation.Get()) observed->RemoveObserverObject(this);
}

void TSignalFollowerDeviceView::OnRangeConvertersChanged(TObservable* /*sender*/,
                                                         TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  mpDestMinSlider->UpdateCaption();
  mpDestMaxSlider->UpdateCaption();
}

void TSignalFollowerDeviceView::OnDelayCompensationChanged(TObservable* /*sender*/,
                                                           TNotificationKind kind) {
  // The attach notification counts here as well as a change, in contrast to the other handlers of
  // these views.
  if (kind != kNotifyAttached && kind != kNotifyAfterChange) return;
  if (const TPlayerPrefs* prefs = TPlayerPrefs::Instance()) {
    mpLookAheadBox->SetEnabled(prefs->mPluginDelayCompensationIsOn.Value());
  }
}

}  // namespace velmora
