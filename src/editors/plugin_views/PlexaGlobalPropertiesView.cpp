/*
 * Builds the bar of instrument-wide controls and keeps it in step with the selected instrument,
 * the master track and the plug-in host. The controls hold no values of their own: linked getters
 * and setters go through Properties() to the current instrument, or through PlexaViewsHost() for
 * the editor's visibility and the help menu's update check. Polled values built from the same
 * getters report changes to OnPolledChange(), which refreshes the dependent widgets. The
 * constructor creates the widgets first, then the polls and the track observer, and last runs the
 * same refresh methods once for the starting state. The master meter works through static
 * callbacks that receive the bar as their owner.
 */
#include "editors/plugin_views/PlexaGlobalPropertiesView.h"

#include <cmath>

#include "editors/envelopes_presets/AudioMeterView.h"
#include "editors/envelopes_presets/NoteScalePopUpMenu.h"
#include "editors/instrument/macros/InstrumentMacroKnobView.h"
#include "editors/instrument/macros/InstrumentMappingsListView.h"
#include "editors/plugin_views/PlexaInstrumentChooser.h"
#include "editors/plugin_views/PlexaViewsHost.h"
#include "editors/small_views/MixerVolumeMeter.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "foundation/files/Directory.h"
#include "foundation/product/Product.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/AudioValueConverters.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BitmapView.h"
#include "gui/views/Button.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "model/devices/ParameterConverters.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/devices/presets/PresetLibraries.h"
#include "model/instrument/InstrumentGlobalProperties.h"
#include "model/instrument/NoteScale.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/SequencerTrack.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// Captions and tooltips pass through here so that macros such as $MProductString are expanded; a
// plain TString would show the macro's name.
TString BarText(const char16_t* text) { return ExpandProductMacros(TString(text)); }


// A skin icon whose black parts are transparent; null when missing.
TPtr<TRecolorableBitmap> KeyedBarIcon(const char16_t* path) {
  return LoadKeyedSkinIcon(TString(path));
}

// Stacks two or more controls with one pixel between them; callers fit the column to its content
// after the last child is in.
TPtr<TDynamicColumnLayoutView> BarColumn() {
  TPtr<TDynamicColumnLayoutView> column(new TDynamicColumnLayoutView());
  column->SetSpacing(1);
  return column;
}

// Centres its children vertically, so icons, texts and boxes of different heights line up.
TPtr<TDynamicRowLayoutView> BarRow() {
  TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
  row->SetVerticalAlignment(kLayoutAlignCenter);
  return row;
}

// The position in this list is the value that Quantize() and SetQuantize() exchange with the
// instrument, so the order must match the stored values: Beat is 2, for example.
const char16_t* const kQuantizeNames[] = {u"None", u"Line", u"Beat", u"Bar"};

}  // namespace

// Converts +6 dB to a linear gain: 10^(6/20) is about 1.995. The volume box's range, its converter
// and the clamp in SetVolume() share this limit.
float TPlexaGlobalPropertiesView::MaxVolume() { return std::pow(10.0f, 6.0f / 20.0f); }

TPlexaGlobalPropertiesView::TPlexaGlobalPropertiesView(TVelmoraSong* song)
    : mpSong(song),
      mpOuterColumn(new TDynamicColumnLayoutView()),
      mpTopRow(new TDynamicRowLayoutView()),
      mpMacroPanel(new TDynamicColumnLayoutView()) {
  mpOuterColumn->SetBackgroundStyle(kBackgroundShadedPanel);
  mpOuterColumn->SetSpacing(2);
  mpTopRow->SetBackgroundStyle(kBackgroundControlBar);
  mpTopRow->SetVerticalAlignment(kLayoutAlignCenter);
  mpTopRow->SetMargin(6);

  // The logo row: the badge, then the name recoloured in the strong body
  // font; a skin without them shows the product's name in that font.
  const TPtr<TDynamicRowLayoutView> logoRow = BarRow();
  logoRow->SetMargins(6, 2, 0, 0);
  const TString logoTip = BarText(u"$MProductString, the sample instrument.");
  const TPtr<TBitmap> badge = LoadSkinBitmap<TBitmap>(TString(u"Logos/Badge.png"));
  const TPtr<TRecolorableBitmap> name =
      LoadSkinBitmap<TRecolorableBitmap>(TString(u"Logos/Plexa.png"));
  // Both bitmaps are needed. With either one missing the text logo is used and mpLogoName is not
  // set, which is why OnSkinChanged() tests it before recolouring.
  if (badge && name) {
    mpLogoBadge = new TBitmapView(badge);
    mpLogoBadge->SetToolTip(logoTip);
    logoRow->AddChild(FixedSized(mpLogoBadge, badge->Size().mWidth, badge->Size().mHeight));
    const TPtr<TDynamicColumnLayoutView> nameColumn(new TDynamicColumnLayoutView());
    nameColumn->SetMargins(2, 0, 2, 0);
    nameColumn->SetSpacing(-2);
    mpLogoName = new TRecolorableBitmapView(name);
    mpLogoName->SetToolTip(logoTip);
    nameColumn->AddChild(FixedSized(mpLogoName, name->Size().mWidth, name->Size().mHeight));
    FitToContent(*nameColumn);
    logoRow->AddChild(nameColumn);
  } else {
    const TPtr<TTextView> logo(new TTextView(BarText(u"$MProductString"), kTextColorStrongBody, 0));
    logo->SetFontRole(TFontRole::kStandardBig);
    logo->SetToolTip(logoTip);
    logoRow->AddChild(FixedSized(logo, 112, 20));
  }
  FitToContent(*logoRow);
  mpTopRow->AddChild(logoRow);
  AddSpacer(*mpTopRow, TSurfaceSize{12, 12});

  // The toggle column.
  const TPtr<TDynamicColumnLayoutView> toggles = BarColumn();
  // This switch is linked to a property of the instrument, so another instrument can bring another
  // state of the macro panel with it.
  mpMacrosToggle = new TSwitchButton<bool>(
      *new TLinkedViewValue<bool>(this, TLinkedGetter<bool>(this, &TPlexaGlobalPropertiesView::MacrosVisible),
                                  TLinkedSetter<bool>(this, &TPlexaGlobalPropertiesView::SetMacrosVisible)),
      kSwitchIconRounded);
  mpMacrosToggle->SetTexts(BarText(u"Macros"), BarText(u"Macros"));
  mpMacrosToggle->SetIcons(KeyedBarIcon(u"Icons/Instrument_Macros.bmp"),
                           KeyedBarIcon(u"Icons/Instrument_Macros.bmp"), false);
  mpMacrosToggle->SetToolTip(BarText(u"Toggle visibility of instrument macro parameters."));
  toggles->AddChild(FixedSized(mpMacrosToggle, 70, 18));
  // Unlike the macros switch, this one is linked to the host's state and does not change when
  // another instrument is selected.
  mpEditorToggle = new TSwitchButton<bool>(
      *new TLinkedViewValue<bool>(this, TLinkedGetter<bool>(this, &TPlexaGlobalPropertiesView::IsEditorVisible),
                                  TLinkedSetter<bool>(this, &TPlexaGlobalPropertiesView::SetEditorVisible)),
      kSwitchIconRounded);
  mpEditorToggle->SetTexts(BarText(u"Editor"), BarText(u"Editor"));
  mpEditorToggle->SetIcons(KeyedBarIcon(u"Icons/ArrowDownBig.bmp"),
                           KeyedBarIcon(u"Icons/ArrowUpBig.bmp"), false);
  mpEditorToggle->SetToolTip(BarText(u"Toggle visibility of the instrument editor."));
  toggles->AddChild(FixedSized(mpEditorToggle, 70, 18));
  FitToContent(*toggles);
  mpTopRow->AddChild(toggles);
  AddSpacer(*mpTopRow, TSurfaceSize{12, 12});

  // The instrument chooser; it takes the spare width.
  const TPtr<TDynamicRowLayoutView> chooserRow = BarRow();
  mpChooser = new TPlexaInstrumentChooser(song);
  mpChooser->SetSize(kChooserWidth, kChooserHeight);
  // The chooser starts at kChooserWidth and may grow from there, while its height stays fixed.
  mpChooser->SetLengths(TPtr<TLengthPolicy>(new TDynamicLength(kChooserWidth, -1)),
                        NewFixedLength(kChooserHeight));
  chooserRow->AddChild(mpChooser);
  FitToContent(*chooserRow);
  // The row needs the same growing width as the chooser inside it. It is set after FitToContent()
  // so that this policy is the one that stands; a row fitted to its content would leave the
  // chooser no spare width to take.
  chooserRow->SetLengths(TPtr<TLengthPolicy>(new TDynamicLength(kChooserWidth, -1)),
                         NewFixedLength(kChooserHeight));
  mpTopRow->AddChild(chooserRow);
  AddSpacer(*mpTopRow, TSurfaceSize{12, 12});

  // Adds a small icon with its own margins to a row and records it in mIcons. The record matters:
  // OnSkinChanged() recolours what it finds there, so an icon added another way would keep its old
  // colours after a skin change.
  const auto addIcon = [this](TDynamicRowLayoutView& row, const char16_t* path, int32_t left,
                              int32_t right, int32_t top, int32_t bottom) {
    const TPtr<TRecolorableBitmap> bitmap = KeyedBarIcon(path);
    const TPtr<TRecolorableBitmapView> icon(new TRecolorableBitmapView(bitmap));
    mIcons.Append(icon);
    row.AddChild(WrapInRow(icon, left, right, top, bottom, kBackgroundNone));
  };

  // Scale and key.
  const TPtr<TDynamicColumnLayoutView> scaleColumn = BarColumn();
  const TPtr<TDynamicRowLayoutView> keyRow = BarRow();
  addIcon(*keyRow, u"Icons/Instrument_Scaling.bmp", 1, 0, 0, 0);
  keyRow->AddChild(FixedSized(TPtr<TTextView>(new TTextView(BarText(u"Scaling"), kTextColorBody, 0)), 46, 18));
  // The spring takes up the slack between the label and the popup, which pushes the popup to the
  // row's right edge.
  keyRow->AddChild(TPtr<TView>(new TDynamicLayoutView::THorizontalSpring()));
  mpKeyPopup = new TPopUpMenu(
      new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TPlexaGlobalPropertiesView::ScaleKey),
                                TLinkedSetter<int>(this, &TPlexaGlobalPropertiesView::SetScaleKey)));
  TStringList keys;
  // The entries follow the order of kScaleKeyNames, and the chosen position is stored as the scale
  // key without translation.
  for (const char* key : TNoteScale::kScaleKeyNames) keys.Append(TString(key));
  mpKeyPopup->SetEntries(keys);
  mpKeyPopup->SetToolTip(BarText(u"Key for the instrument's scale."));
  keyRow->AddChild(FixedSized(mpKeyPopup, 44, 18));
  FitToContent(*keyRow);
  scaleColumn->AddChild(keyRow);
  mpScalePopup = new TNoteScalePopUpMenu(
      new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TPlexaGlobalPropertiesView::Scale),
                                TLinkedSetter<int>(this, &TPlexaGlobalPropertiesView::SetScale)));
  mpScalePopup->SetToolTip(
      BarText(u"When enabled, the instrument will be forced to use a specific transpose scale."));
  scaleColumn->AddChild(FixedSized(mpScalePopup, 98, 18));
  // Measured once both rows are in, then fixed at that size, so spare width in the bar goes to the
  // instrument chooser and not to this column.
  const TSurfaceSize scaleSize = scaleColumn->MinimumSize();
  FixedSized(scaleColumn, scaleSize.mWidth, scaleSize.mHeight);
  mpTopRow->AddChild(scaleColumn);
  AddSpacer(*mpTopRow, TSurfaceSize{6, 6});

  // Trigger: quantize, mono and glide.
  const TPtr<TDynamicColumnLayoutView> triggerColumn = BarColumn();
  const TPtr<TDynamicRowLayoutView> quantizeRow = BarRow();
  addIcon(*quantizeRow, u"Icons/Instrument_Quantize.bmp", 1, 0, 1, 0);
  mpQuantizePopup = new TPopUpMenu(
      new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TPlexaGlobalPropertiesView::Quantize),
                                TLinkedSetter<int>(this, &TPlexaGlobalPropertiesView::SetQuantize)));
  TStringList quantizeNames;
  for (const char16_t* name : kQuantizeNames) quantizeNames.Append(TString(name));
  mpQuantizePopup->SetEntries(quantizeNames);
  // Sets "None" apart from the three real quantize levels.
  mpQuantizePopup->SetSeparatorAfterFirst(true);
  mpQuantizePopup->SetToolTip(BarText(u"Instrument's trigger quantization level."));
  quantizeRow->AddChild(FixedSized(mpQuantizePopup, 98, 18));
  FitToContent(*quantizeRow);
  triggerColumn->AddChild(quantizeRow);
  const TPtr<TDynamicRowLayoutView> legatoRow = BarRow();
  addIcon(*legatoRow, u"Icons/Instrument_Legato.bmp", 1, 0, 1, 0);
  mpMonoToggle = new TSwitchButton<bool>(
      *new TLinkedViewValue<bool>(this, TLinkedGetter<bool>(this, &TPlexaGlobalPropertiesView::Monophonic),
                                  TLinkedSetter<bool>(this, &TPlexaGlobalPropertiesView::SetMonophonic)),
      kSwitchIconRound);
  mpMonoToggle->SetTexts(BarText(u"Mono"), BarText(u"Mono"));
  mpMonoToggle->SetToolTip(BarText(u"Mono restricts instrument to one note at a time."));
  legatoRow->AddChild(FixedSized(mpMonoToggle, 42, 18));
  // The box edits 0 to kMaxGlide. Its getter answers 0 while mono is off, so the box then reads
  // "Off" whatever glide the instrument has stored.
  mpGlideBox = new TValueBox<int>(
      *new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TPlexaGlobalPropertiesView::Glide),
                                 TLinkedSetter<int>(this, &TPlexaGlobalPropertiesView::SetGlide)),
      TRange<int>{0, kMaxGlide}, false);
  // Writes the value 0 as "Off" and other values as two hex digits after a "G": 16 reads G10 and
  // 255 reads GFF.
  const TPtr<TSpecialValueValueConverter<int>> glideText(new TSpecialValueValueConverter<int>(
      TRange<int>{0, kMaxGlide}, TString(), TString(u"G"), 0, TString(u"Off"), TString(u"%02X"),
      TString(u"%02X")));
  // A large step of 16 moves the first hex digit by one, for example from G23 to G33.
  glideText->SetLargeStep(16);
  mpGlideBox->SetValueConverter(glideText);
  mpGlideBox->SetToolTip(BarText(
      u"Instrument's glide level when 'mono' is on. Values other than 'Off' will glide the pitch "
      u"between held notes without re-triggering Modulation. The higher the value, the quicker "
      u"the glide. GFF will be instant."));
  legatoRow->AddChild(FixedSized(mpGlideBox, 56, 18));
  FitToContent(*legatoRow);
  triggerColumn->AddChild(legatoRow);
  FitToContent(*triggerColumn);
  mpTopRow->AddChild(triggerColumn);
  AddSpacer(*mpTopRow, TSurfaceSize{6, 6});

  // Level: volume and transpose.
  const TPtr<TDynamicColumnLayoutView> levelColumn = BarColumn();
  const TPtr<TDynamicRowLayoutView> volumeRow = BarRow();
  addIcon(*volumeRow, u"Icons/Instrument_Volume.bmp", 0, 1, 2, 0);
  // The box works on the linear gain itself, from silence at 0 to MaxVolume(); the converter below
  // is given the same range so that text and value agree at both ends.
  mpVolumeBox = new TValueBox<float>(
      *new TLinkedViewValue<float>(this, TLinkedGetter<float>(this, &TPlexaGlobalPropertiesView::Volume),
                                   TLinkedSetter<float>(this, &TPlexaGlobalPropertiesView::SetVolume)),
      TRange<float>{0.0f, MaxVolume()});
  const TPtr<TVolumeValueConverter> volumeText(new TVolumeValueConverter(0.0f, MaxVolume()));
  volumeText->UseOneDecimal();
  mpVolumeBox->SetValueConverter(volumeText);
  mpVolumeBox->SetToolTip(BarText(
      u"Instrument's global volume. Note that this changes all sample's input volumes instead "
      u"of leveling the output of all effect chains."));
  volumeRow->AddChild(FixedSized(mpVolumeBox, 70, 18));
  FitToContent(*volumeRow);
  levelColumn->AddChild(volumeRow);
  const TPtr<TDynamicRowLayoutView> transposeRow = BarRow();
  addIcon(*transposeRow, u"Icons/Instrument_Transpose.bmp", 0, 1, 1, 0);
  mpTransposeBox = new TValueBox<int>(
      *new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TPlexaGlobalPropertiesView::Transpose),
                                 TLinkedSetter<int>(this, &TPlexaGlobalPropertiesView::SetTranspose)),
      TRange<int>{-kTransposeLimit, kTransposeLimit});
  const TPtr<TValueConverter<int>> transposeText(new TValueConverter<int>(
      TRange<int>{-kTransposeLimit, kTransposeLimit}, TString(u"st"), TString(), TString(u"%d"),
      TString(u"%d")));
  // A large step moves by twelve semitones, one octave.
  transposeText->SetLargeStep(12);
  mpTransposeBox->SetValueConverter(transposeText);
  mpTransposeBox->SetToolTip(BarText(u"Change instrument's global pitch in semitone steps."));
  transposeRow->AddChild(FixedSized(mpTransposeBox, 70, 18));
  FitToContent(*transposeRow);
  levelColumn->AddChild(transposeRow);
  FitToContent(*levelColumn);
  mpTopRow->AddChild(levelColumn);
  AddSpacer(*mpTopRow, TSurfaceSize{6, 6});

  // The master meter.
  TVelmoraSongViewsPrefs* songViewsPrefs = TVelmoraSongViewsPrefs::Instance();
  // The meter takes plain function pointers, so `this` goes along as the owner and the static
  // callbacks cast it back. If the preferences singleton is absent, the meter gets null in place
  // of a stored display mode.
  mpMasterMeter = new TAudioMeterView(&TPlexaGlobalPropertiesView::ReadMasterMeterLevels, nullptr,
                                      &TPlexaGlobalPropertiesView::ResetMasterMeter, this,
                                      songViewsPrefs ? &songViewsPrefs->mMasterMeterMode : nullptr);
  mpMasterMeter->ResetClipIndicator();
  mpMasterMeter->EnableClickToReset();
  // The meter is 16 wide and at least 37 high, and may grow taller with the row.
  mpMasterMeter->SetLengths(NewFixedLength(16), TPtr<TLengthPolicy>(new TDynamicLength(37, -1)));
  const TPtr<TDynamicRowLayoutView> meterRow = BarRow();
  meterRow->SetSpacing(2);
  meterRow->AddChild(WrapInRow(mpMasterMeter, 0, 0, 2, 0, kBackgroundNone));
  FitToContent(*meterRow);
  mpTopRow->AddChild(meterRow);
  AddSpacer(*mpTopRow, TSurfaceSize{6, 6});

  // Help and preferences.
  const TPtr<TDynamicColumnLayoutView> buttons = BarColumn();
  // Returns the new button so that it can be kept in a member; ShowHelpMenu() needs the help
  // button's position later. The local column is captured by reference, so this helper must not be
  // stored beyond the constructor.
  const auto addButton = [&buttons](const char16_t* icon, const char16_t* tooltip,
                                    const TButton::THandler& click) {
    const TPtr<TBitmap> bitmap = LoadSkinBitmap<TBitmap>(TString(icon));
    const TPtr<TButton> button =
        AddBitmapButton(*buttons, TPoint{0, 0}, TSurfaceSize{18, 18}, bitmap, bitmap, click, nullptr);
    button->SetToolTip(BarText(tooltip));
    return FixedSized(button, 18, 18);
  };
  mpHelpButton = addButton(u"Icons/Help.bmp", u"Show the help menu.", [this] { ShowHelpMenu(); });
  mpPreferencesButton =
      addButton(u"Icons/Preferences.bmp", u"Open preferences.", [this] { OpenPreferences(); });
  FitToContent(*buttons);
  mpTopRow->AddChild(buttons);
  FitToContent(*mpTopRow);
  // Read after the last child has been added, since the minimum height depends on the tallest
  // group. The height is then fixed, while the width may grow with the window.
  mpTopRow->SetLengths(NewGrowingLength(), NewFixedLength(mpTopRow->MinimumSize().mHeight));
  mpOuterColumn->AddChild(mpTopRow);

  // The macro knobs' panel.
  mpMacroPanel->SetBackgroundStyle(kBackgroundBlendedPanel);
  mpMacroPanel->SetMargin(6);
  // The fixed height keeps the panel's share of PreferredHeight() constant, so showing or hiding
  // it changes the bar by a known amount.
  mpMacroPanel->SetLengths(NewGrowingLength(), NewFixedLength(68));
  const TPtr<TDynamicRowLayoutView> knobRow(new TDynamicRowLayoutView());
  knobRow->SetSpacing(4);
  // Creates one knob for each macro index. The knobs are bound to the song and an index, not to an
  // instrument's properties object, so they are not rebuilt when the selection changes.
  for (int32_t index = 0; index < TInstrumentGlobalProperties::kMacroCount; ++index) {
    const TPtr<TInstrumentMacroKnobView> knob(new TInstrumentMacroKnobView(
        song, index, TInstrumentMacroKnobView::kKnob, 0, &ShowMappedParameter));
    // The knob's initial width is its minimum; wider windows let the knobs spread over the row,
    // while their height stays as built.
    knob->SetLengths(TPtr<TLengthPolicy>(new TDynamicLength(knob->Width(), -1)),
                     NewFixedLength(knob->Height()));
    mMacroKnobs.Append(knob);
    knobRow->AddChild(knob);
  }
  mpMacroPanel->AddChild(knobRow);
  mpOuterColumn->AddChild(mpMacroPanel);
  AddChild(mpOuterColumn);

  // Registers the observer and returns the value as its base type, because the polls are of bool
  // and int kinds and OnPolledChange() compares plain TObservable pointers. Polling the getters
  // also catches a change of instrument: Properties() then leads to another object, which an
  // observer on the old one's property would miss.
  const auto poll = [this](auto* value) {
    value->AddObserver(this, &TPlexaGlobalPropertiesView::OnPolledChange);
    return static_cast<TObservable*>(value);
  };
  mpMappedMacroPoll = poll(new TConstLinkedViewValue<bool>(
      this, TLinkedGetter<bool>(this, &TPlexaGlobalPropertiesView::HasMappedMacro)));
  mpMacrosVisiblePoll = poll(new TConstLinkedViewValue<bool>(
      this, TLinkedGetter<bool>(this, &TPlexaGlobalPropertiesView::MacrosVisible)));
  mpScalePoll = poll(new TConstLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TPlexaGlobalPropertiesView::Scale)));
  mpMonoPoll = poll(new TConstLinkedViewValue<bool>(
      this, TLinkedGetter<bool>(this, &TPlexaGlobalPropertiesView::Monophonic)));
  mpEditorVisiblePoll = poll(new TConstLinkedViewValue<bool>(
      this, TLinkedGetter<bool>(this, &TPlexaGlobalPropertiesView::IsEditorVisible)));

  // Takes up the present master track; the observer added next deals with later changes. The meter
  // must exist by now, because FollowMasterTrack() invalidates it.
  FollowMasterTrack();
  song->TracksChangedObservable().AddObserver(this, &TPlexaGlobalPropertiesView::OnTracksChanged,
                                              kDeliverDirect);

  // The polls report changes, not the state they start from, so the dependent widgets are set once
  // by hand. A new poll needs a matching call here as well as a branch in OnPolledChange().
  UpdateMacrosHighlight();
  UpdateMacrosPanel();
  UpdateScaleKeyEnabled();
  UpdateGlideEnabled();
  UpdateKnobsCompact();
  OnSkinChanged();
  // Measured after UpdateMacrosPanel(), so a bar that starts with its macro panel hidden does not
  // reserve height for it.
  SetSize(mpOuterColumn->MinimumSize().mWidth, mpOuterColumn->MinimumSize().mHeight);
}

// Balances the BeginMeterUpdate() that FollowMasterTrack() made on the track followed last.
TPlexaGlobalPropertiesView::~TPlexaGlobalPropertiesView() {
  if (mpMeteredTrack) mpMeteredTrack->EndMeterUpdate();
}

// Moves the meter to the song's current master track and keeps the begin and end calls paired: the
// old track is ended before the new one is begun. If the track is unchanged it returns at once, so
// unrelated track changes do not restart metering. A null master is accepted; the old track is
// ended and ReadMasterMeterLevels() then has nothing to read.
void TPlexaGlobalPropertiesView::FollowMasterTrack() {
  TSequencerTrack* master = mpSong->MasterTrack();
  if (master == mpMeteredTrack.Get()) return;
  if (mpMeteredTrack) mpMeteredTrack->EndMeterUpdate();
  mpMeteredTrack = master;
  if (mpMeteredTrack) mpMeteredTrack->BeginMeterUpdate();
  mpMasterMeter->Invalidate();
}

void TPlexaGlobalPropertiesView::OnTracksChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // The notice before the change is ignored, because the song may still answer with the old master
  // track at that point.
  if (kind == kNotifyAfterChange) FollowMasterTrack();
}

TView& TPlexaGlobalPropertiesView::MacroPanel() const { return *mpMacroPanel; }

// The least height of the whole column. It depends on whether the macro panel is visible, so
// callers must ask again after mSizeChangedBang.
int32_t TPlexaGlobalPropertiesView::PreferredHeight() const {
  return mpOuterColumn->MinimumSize().mHeight;
}

// Measures the control row alone; the macro panel's width does not count.
int32_t TPlexaGlobalPropertiesView::MinimumWidth() const { return mpTopRow->MinimumSize().mWidth; }

// Greys out the switch and explains why in its tooltip. The editor's visibility itself is left as
// it is, and the host can still change it.
void TPlexaGlobalPropertiesView::DisableEditorToggle() {
  mpEditorToggle->SetToolTip(
      BarText(u"Toggle visibility of the instrument editor.\nDISABLED. Plugin host does not "
              u"support window resizing."));
  mpEditorToggle->SetEnabled(false);
}

// The outer column fills the bar, so its growing parts receive whatever width the bar is given.
void TPlexaGlobalPropertiesView::OnResized() { mpOuterColumn->SetSize(Width(), Height()); }

// Colours have to be pushed into the icon views again whenever the theme changes. The constructor
// also calls this once, after the icons have been collected, to give them their first colours.
void TPlexaGlobalPropertiesView::OnSkinChanged() {
  const TColor font = MainThemeColor(TSkinColors::kBodyFont);
  const TColor back = MainThemeColor(TSkinColors::kBodyBack);
  for (const TPtr<TRecolorableBitmapView>& icon : mIcons) icon->SetRecolorColors(font, back);
  if (mpLogoName) mpLogoName->SetRecolorColors(MainThemeColor(TSkinColors::kStrongBodyFont), back);
}

// Looks up the selected instrument, or the first one, on each call. That lets the linked controls
// follow the selection without being rebuilt; do not keep the reference, since it may belong to
// another instrument by the next call.
TInstrumentGlobalProperties& TPlexaGlobalPropertiesView::Properties() const {
  return SelectedOrFirstInstrument(*mpSong).GlobalProperties();
}

bool TPlexaGlobalPropertiesView::MacrosVisible() const { return Properties().MacrosVisible(); }
void TPlexaGlobalPropertiesView::SetMacrosVisible(bool visible) {
  Properties().MacrosVisible() = visible;
}
bool TPlexaGlobalPropertiesView::IsEditorVisible() const {
  return PlexaViewsHost().EditorIsVisible();
}
// The bar passes itself along with the wish, and the host carries it out. Nothing is stored here;
// the knobs follow later through mpEditorVisiblePoll.
void TPlexaGlobalPropertiesView::SetEditorVisible(bool visible) {
  PlexaViewsHost().SetEditorVisible(*this, visible);
}
bool TPlexaGlobalPropertiesView::Monophonic() const { return Properties().Monophonic(); }
void TPlexaGlobalPropertiesView::SetMonophonic(bool mono) { Properties().Monophonic() = mono; }
// Hides the stored glide while mono is off but does not erase it. With 32 stored, the box reads
// "Off" in polyphonic use and G20 again once mono is switched on.
int TPlexaGlobalPropertiesView::Glide() const {
  return Monophonic() ? Properties().MonophonicGlide().Value() : 0;
}
// Limits the value before it reaches the instrument: -5 is stored as 0, and anything above
// kMaxGlide as kMaxGlide.
void TPlexaGlobalPropertiesView::SetGlide(int glide) {
  Properties().MonophonicGlide() = std::clamp(glide, 0, kMaxGlide);
}
float TPlexaGlobalPropertiesView::Volume() const { return Properties().Volume(); }
// Keeps the gain between 0 and MaxVolume(): a request for 4.0 is stored as about 1.995.
void TPlexaGlobalPropertiesView::SetVolume(float volume) {
  Properties().Volume() = std::clamp(volume, 0.0f, MaxVolume());
}
int TPlexaGlobalPropertiesView::Transpose() const { return Properties().Transpose(); }
// The limit is the same in both directions and matches the range of the transpose box.
void TPlexaGlobalPropertiesView::SetTranspose(int transpose) {
  Properties().Transpose() = std::clamp(transpose, -kTransposeLimit, kTransposeLimit);
}
int TPlexaGlobalPropertiesView::Quantize() const { return Properties().Quantize().Value(); }
// Passed on without a clamp, unlike glide, volume and transpose: the value comes from the popup,
// whose entries run from 0 to 3.
void TPlexaGlobalPropertiesView::SetQuantize(int quantize) {
  Properties().Quantize().SetValue(quantize);
}
int TPlexaGlobalPropertiesView::ScaleKey() const { return Properties().ScaleKey().Value(); }
void TPlexaGlobalPropertiesView::SetScaleKey(int key) { Properties().ScaleKey().SetValue(key); }
int TPlexaGlobalPropertiesView::Scale() const { return Properties().Scale().Value(); }
void TPlexaGlobalPropertiesView::SetScale(int scale) { Properties().Scale().SetValue(scale); }
bool TPlexaGlobalPropertiesView::HasMappedMacro() const { return Properties().HasMappedMacro(); }

// Called by the meter with the bar as `owner`. If no track is followed, it returns before writing,
// so the caller's values stand as they were; otherwise the five outputs come from a single reading
// and belong together.
void TPlexaGlobalPropertiesView::ReadMasterMeterLevels(void* owner, float* left, float* right,
                                                       float* leftPeak, float* rightPeak,
                                                       bool* clipped) {
  const auto* bar = static_cast<TPlexaGlobalPropertiesView*>(owner);
  const TSequencerTrack* track = bar->mpMeteredTrack.Get();
  if (!track) return;
  const TTrackMeterReading reading = ReadTrackMeter(*track);
  *left = reading.mLeft;
  *right = reading.mRight;
  *leftPeak = reading.mLeftPeak;
  *rightPeak = reading.mRightPeak;
  *clipped = reading.mMasterClipped;
}

// Clears the clip mark and peaks in the master mixer, then has the followed track latch its own.
// The two are tested separately because either may be absent. The click's position and flags play
// no part.
void TPlexaGlobalPropertiesView::ResetMasterMeter(void* owner, int32_t /*x*/, int32_t /*y*/,
                                                  int32_t /*flags*/) {
  auto* bar = static_cast<TPlexaGlobalPropertiesView*>(owner);
  if (TMasterTrackMixerDevice* mixer = bar->mpSong->MasterMixer()) {
    mixer->ResetClipIndicator();
    mixer->ResetPeaks();
  }
  if (TSequencerTrack* track = bar->mpMeteredTrack.Get()) track->LatchMeterPeaks();
}

// Builds the menu from a table of caption, group mark and member function, so an entry is added by
// adding a row. The entries are made afresh for each opening of the menu, which keeps the update
// check mark current.
TMenuEntry::TEntries TPlexaGlobalPropertiesView::HelpMenuEntries() {
  struct TItem {
    const char16_t* mCaption;
    bool mGroupLine;
    void (TPlexaGlobalPropertiesView::*mAction)();
  };
  // The order matters in one place: the check mark below is set on entries[6], counted from 0,
  // which is "Automatically Check for Updates". A row inserted above it requires that index to
  // move too.
  static constexpr TItem kItems[] = {
      {u"Show Quickstart.pdf...", false, &TPlexaGlobalPropertiesView::ShowQuickstart},
      {u"Visit Tutorials Wiki...", true, &TPlexaGlobalPropertiesView::VisitTutorials},
      {u"Visit the Community Forum...", false, &TPlexaGlobalPropertiesView::VisitCommunityForum},
      {u"Show User Library Folder...", true, &TPlexaGlobalPropertiesView::ShowUserLibraryFolder},
      {u"Show Preferences Folder...", false, &TPlexaGlobalPropertiesView::ShowPreferencesFolder},
      {u"Show Log File...", false, &TPlexaGlobalPropertiesView::ShowLogFile},
      {u"Automatically Check for Updates", true,
       &TPlexaGlobalPropertiesView::ToggleAutomaticUpdateCheck},
      {u"Check for Updates...", false, &TPlexaGlobalPropertiesView::CheckForUpdates},
  };
  TMenuEntry::TEntries entries;
  for (const TItem& item : kItems) {
    // The member pointer is copied into the handler together with `this`, so the entries must not
    // be used after the bar is destroyed.
    const auto action = item.mAction;
    const TPtr<TMenuEntry> entry(new TMenuEntry([this, action] { (this->*action)(); }));
    entry->SetCaption(BarText(item.mCaption));
    // The mark sits on the first entry of a new group: the tutorials, the user library folder and
    // the automatic update check.
    if (item.mGroupLine) entry->SetSecondaryText(true, TString());
    entries.Append(entry);
  }
  // Read once, when the menu is built.
  entries[6]->SetChecked(PlexaViewsHost().AutomaticallyCheckForUpdates().Value());
  return entries;
}

void TPlexaGlobalPropertiesView::ShowHelpMenu() {
  // The menu opens at the button's lower left corner: a button at y 10 with a height of 18 puts it
  // at y 28.
  const TRect button = mpHelpButton->AbsoluteRect();
  const TPtr<TContextMenu> menu(new TContextMenu(this, BarText(u"Plexa Help"), HelpMenuEntries(),
                                                 TPoint{button.mX, button.mY + button.mHeight}, false));
}

// Looks for the PDF beside the module, then one folder up, and falls back to the product's web
// page. The first hit wins, so a copy beside the module hides one in the parent. The result is
// either a file path or a web address, and ShowQuickstart() hands both to OpenUrl(). The name is
// appended directly, which relies on Path() ending in a separator.
TString TPlexaGlobalPropertiesView::QuickstartAddress() {
  const TString name(u"Plexa Quickstart.pdf");
  TDirectory folder = TDirectory::ModuleDirectory();
  if (FileExists(folder.Path() + name)) return folder.Path() + name;
  // Changes `folder` itself, so the second test and its result use the parent's path.
  folder.ToParent();
  if (FileExists(folder.Path() + name)) return folder.Path() + name;
  return ProductHomeURL() + u"/quickstart.pdf";
}

void TPlexaGlobalPropertiesView::ShowQuickstart() { OpenUrl(QuickstartAddress()); }
void TPlexaGlobalPropertiesView::VisitTutorials() { OpenUrl(ProductTutorialsURL()); }
void TPlexaGlobalPropertiesView::VisitCommunityForum() { OpenUrl(ProductCommunityURL()); }
void TPlexaGlobalPropertiesView::ShowUserLibraryFolder() { RevealInFileManager(UserPresetLibraryPath()); }
void TPlexaGlobalPropertiesView::ShowPreferencesFolder() {
  RevealInFileManager(TDirectory::UserPreferences());
}

// Does nothing when no log exists. The path is split because the file manager call takes the
// folder and the file's name separately.
void TPlexaGlobalPropertiesView::ShowLogFile() {
  const TLog* log = TLog::Instance();
  if (!log) return;
  const TString path = log->FileName();
  RevealInFileManager(ExtractDirectory(path), ExtractFileName(path));
}

// Assigns through the host's observable, so its observers learn of the change. The check mark in a
// menu already built is not touched; the next menu reads the new value.
void TPlexaGlobalPropertiesView::ToggleAutomaticUpdateCheck() {
  TObservableBaseType<bool>& automatic = PlexaViewsHost().AutomaticallyCheckForUpdates();
  automatic = !automatic.Value();
}

void TPlexaGlobalPropertiesView::CheckForUpdates() { PlexaViewsHost().CheckForUpdatesNow(); }
void TPlexaGlobalPropertiesView::OpenPreferences() { PlexaViewsHost().ShowPreferences(); }

// Highlights the switch while a macro is mapped, so mappings can be noticed even with the panel
// hidden.
void TPlexaGlobalPropertiesView::UpdateMacrosHighlight() {
  mpMacrosToggle->SetHighlighted(HasMappedMacro());
}

// Applies the instrument's setting and announces a new height where there is one. The height is
// taken before and after, so a call that changes nothing, such as a switch between two instruments
// that both show their macros, stays silent.
void TPlexaGlobalPropertiesView::UpdateMacrosPanel() {
  const int32_t height = PreferredHeight();
  mpMacroPanel->SetVisible(MacrosVisible());
  if (PreferredHeight() != height) {
    // Both notices are sent after the panel has changed, so an observer reacting to the first
    // already gets the new PreferredHeight().
    mSizeChangedBang.NotifyBeforeChange();
    mSizeChangedBang.NotifyAfterChange();
  }
}

// A key has meaning together with a scale, so the key popup is disabled at scale 0. The stored key
// is kept for when a scale is chosen again.
void TPlexaGlobalPropertiesView::UpdateScaleKeyEnabled() { mpKeyPopup->SetEnabled(Scale() != 0); }

void TPlexaGlobalPropertiesView::UpdateKnobsCompact() {
  // Without the editor the knobs cannot map: nothing to click on.
  for (const TPtr<TInstrumentMacroKnobView>& knob : mMacroKnobs)
    knob->SetCompact(!IsEditorVisible());
}

// Works together with Glide(): with mono off the box is disabled and reads "Off".
void TPlexaGlobalPropertiesView::UpdateGlideEnabled() { mpGlideBox->SetEnabled(Monophonic()); }

// Sends each polled condition to the one refresh method that depends on it, recognised by the
// sender's pointer. The notice before a change is dropped, because the refresh methods read the
// getters again and need the new state.
void TPlexaGlobalPropertiesView::OnPolledChange(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  if (sender == mpMappedMacroPoll) {
    UpdateMacrosHighlight();
  } else if (sender == mpMacrosVisiblePoll) {
    UpdateMacrosPanel();
  } else if (sender == mpScalePoll) {
    UpdateScaleKeyEnabled();
  } else if (sender == mpMonoPoll) {
    UpdateGlideEnabled();
  } else if (sender == mpEditorVisiblePoll) {
    UpdateKnobsCompact();
  }
}

}  // namespace velmora
