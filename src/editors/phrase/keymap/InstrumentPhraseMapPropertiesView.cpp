/*
 * Builds a strip of value boxes, switches and a menu that read and write the model through this
 * view's own getters and setters. A getter looks up one target through the keymap view, while the
 * matching setter loops over all targets, so one edit brings them to the same value. Lookups are
 * repeated on each call and start from a weak pointer, so a changed selection needs no
 * notification here. The enabled callbacks use the same lookups. Only the hexadecimal preference
 * is observed, from the constructor until the destructor.
 */
#include "editors/phrase/keymap/InstrumentPhraseMapPropertiesView.h"

#include <algorithm>
#include <cmath>

#include "editors/phrase/PatternEditorPrefs.h"
#include "editors/phrase/PhraseEditorKeyBindings.h"
#include "editors/phrase/keymap/InstrumentPhraseMapView.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/text/ValueText.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BitmapView.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseMap.h"
#include "model/instrument/ModulationValueConverters.h"
#include "model/song/GlobalSongData.h"
#include "model/song/PlexaSong.h"
#include "player/engine/PlayerEngine.h"

namespace velmora {

namespace {

using TKeyTrackingMode = TInstrumentTypes::TPhraseKeyTrackingMode;

// The tempo box, its text converter and its drag converter all take this range, so a new limit has
// to be set only here.
constexpr TRange<float> kTempoRange{32.0f, 999.0f};
constexpr TRange<int> kLinesPerBeatRange{1, 256};
constexpr TRange<int> kShuffleRange{0, 100};
constexpr TRange<int> kLoopStartRange{0, 512};
// The end starts at 1 because SetLoopBound keeps it at least one line after the start, which can
// be 0.
constexpr TRange<int> kLoopEndRange{1, 512};
constexpr TRange<int> kBaseNoteRange{0, 119};
constexpr int32_t kKeyTrackingMenuWidth = 88;

TString StripText(const char16_t* text) { return ExpandProductMacros(TString(text)); }

TPtr<TTextView> StripCaption(const char16_t* text) {
  // The text view measures its own width from the text; only the height is then forced to the
  // strip's.
  TPtr<TTextView> caption(new TTextView(StripText(text), kTextColorBody, 0));
  return FixedSized(caption, caption->Width(), TInstrumentPhraseMapPropertiesView::kHeight);
}

TPtr<TView> StripSeparator() {
  TPtr<TBackgroundView> line(new TBackgroundView(kBackgroundSeparatorLine));
  // A second TPtr is made from the raw pointer, which relies on the reference count living in the
  // object itself.
  return FixedSized(TPtr<TView>(line.Get()), 3, TInstrumentPhraseMapPropertiesView::kHeight);
}

// The views side by side, sized to them.
TPtr<TView> StripGroup(std::initializer_list<TPtr<TView>> views, TLayoutAlignment alignment = kLayoutAlignEnd) {
  TPtr<TDynamicRowLayoutView> group(new TDynamicRowLayoutView());
  group->SetSpacing(2);
  group->SetVerticalAlignment(alignment);
  for (const TPtr<TView>& view : views) group->AddChild(view);
  // Fitting comes after the children are added, as the group's size is taken from them.
  FitToContent(*group);
  return TPtr<TView>(group.Get());
}

}  // namespace

// ---- tempo text

TBpmValueConverter::TBpmValueConverter()
    : TValueConverter<float>(kTempoRange, TString(), TString(), TString(u"%.0f"), TString(u"%f")) {}

TString TBpmValueConverter::ToString(float value, const TRange<float>& range) const {
  const float shown = ToDisplayValue(value, range);
  // Any fraction switches to one decimal: 120 gives "120" and 120.5 gives "120.5". The test runs
  // before rounding, so 120.04 gives "120.0".
  return FloatToString(shown, TString(shown != std::trunc(shown) ? u"%.1f" : u"%.0f"));
}

TStringList KeyTrackingNames() {
  TStringList names;
  // The order matters: the menu uses an entry's index as the mode's number, and SetKeyTracking
  // casts it back to the enum.
  for (const char* name : TInstrumentTypes::kPhraseKeyTrackingModeNames) names.Append(TString(name));
  return names;
}

// ---- the strip

TInstrumentPhraseMapPropertiesView::TInstrumentPhraseMapPropertiesView(TVelmoraSong* song,
                                                                       TInstrumentPhraseMapView* mapView)
    : mpRow(new TDynamicRowLayoutView()), mMapView(mapView), mpSong(song) {
  using TThis = TInstrumentPhraseMapPropertiesView;
  // Makes an integer box whose value is a getter and setter pair of this view. The box stores no
  // model pointer, so it needs no rebinding when the target changes.
  const auto intBox = [this](int (TThis::*get)() const, void (TThis::*set)(const int&), TRange<int> range,
                             int32_t width, const char16_t* toolTip) {
    TPtr<TValueBox<int>> box(new TValueBox<int>(
        *new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, get), TLinkedSetter<int>(this, set)),
        range));
    box->SetToolTip(StripText(toolTip));
    return FixedSized(box, width, kHeight);
  };
  mpRow->SetSpacing(8);
  mpRow->SetVerticalAlignment(kLayoutAlignEnd);

  // The song's edit mode and tempo belong to the plug-in's song only.
  if (dynamic_cast<TPlexaSong*>(song)) {
    // Edit mode is a single observable of the song, so the switch binds to it directly instead of
    // going through a getter and setter.
    mpEditSwitch = new TSwitchButton<bool>(song->GlobalSongData()->EditModeObservable(), kSwitchIconRound);
    mpEditSwitch->SetTexts(StripText(u"Edit"), StripText(u"Edit"));
    // Without the bitmap the switch keeps just the text set above.
    if (const TPtr<TBitmap> record = LoadKeyedSkinIcon(TString(u"Icons/Transport_Record.bmp"))) {
      mpEditSwitch->SetIcons(record, record, false);
    }
    mpEditSwitch->SetKeyBindingHandler(&ToggleEditModeHandler);
    mpEditSwitch->SetClickHandler([](TMouseButton) { FocusPhraseEditorInEditMode(); });
    mpEditSwitch->SetToolTip(StripText(
        u"When enabled, notes and FX can be entered into the phrase via the computer keyboard. "
        u"When disabled, the computer keyboard is used for note playback only."));
    mpRow->AddChild(FixedSized(mpEditSwitch, 52, kHeight));
    mpRow->AddChild(StripSeparator());

    mpTempoBox = new TValueBox<float>(
        *new TLinkedViewValue<float>(this, TLinkedGetter<float>(this, &TThis::Tempo),
                                     TLinkedSetter<float>(this, &TThis::SetTempo)),
        kTempoRange);
    // Text and dragging use separate converters: this one formats what the box shows, the one
    // below is given to the dragger.
    const TPtr<TBpmValueConverter> tempoText(new TBpmValueConverter());
    tempoText->SetSteps(1.0f, 10.0f);
    mpTempoBox->SetValueConverter(tempoText);
    // Drags and the wheel step by whole beats per minute.
    const TPtr<TValueConverter<float>> tempoSteps(
        new TValueConverter<float>(kTempoRange, TString(), TString(), TString(u"%g"), TString(u"%g")));
    tempoSteps->SetSteps(1.0f, 10.0f);
    mpTempoBox->Dragger().SetValueConverter(tempoSteps);
    mpTempoBox->SetToolTip(StripText(u"Tempo in beats per minute (BPM)."));
    mpRow->AddChild(StripGroup({StripCaption(u"BPM"), FixedSized(mpTempoBox, 66, kHeight)}));
  }

  mpLinesPerBeatBox = intBox(&TThis::LinesPerBeat, &TThis::SetLinesPerBeat, kLinesPerBeatRange, 50,
                             u"Set the number of pattern lines that make up a 'beat' in this phrase.");
  mpRow->AddChild(StripGroup({StripCaption(u"LPB"), mpLinesPerBeatBox}));
  mpRow->AddChild(StripSeparator());

  mpShuffleBox = intBox(&TThis::Shuffle, &TThis::SetShuffle, kShuffleRange, 64,
                        u"Shuffle shifts playback timing of the lines in the phrase back and forth to "
                        u"create a swinging feel. Increase the value to make the effect more intense. "
                        u"Set to 0% to disable.");
  mpShuffleBox->SetValueConverter(TPtr<TValueConverter<int>>(
      new TValueConverter<int>(kShuffleRange, TString(u"%"), TString(), TString(u"%d"), TString(u"%d"))));
  mpRow->AddChild(StripGroup({StripCaption(u"Shuffle"), mpShuffleBox}));
  mpRow->AddChild(StripSeparator());

  // A linked value is needed here because the state is read from one target but written to all of
  // them.
  mpLoopSwitch = new TSwitchButton<bool>(
      *new TLinkedViewValue<bool>(this, TLinkedGetter<bool>(this, &TThis::Loop),
                                  TLinkedSetter<bool>(this, &TThis::SetLoop)),
      kSwitchIconRounded);
  mpLoopSwitch->SetTexts(StripText(u"L"), StripText(u"L"));
  if (const TPtr<TBitmap> loop = LoadKeyedSkinIcon(TString(u"Icons/Transport_LoopBlock.bmp"))) {
    mpLoopSwitch->SetIcons(loop, loop, true);
  }
  mpLoopSwitch->SetToolTip(StripText(
      u"Specify whether the phrase loops round to the beginning or if it stops when it reaches "
      u"the end."));
  mpLoopStartBox = intBox(&TThis::LoopStart, &TThis::SetLoopStart, kLoopStartRange, 50,
                          u"Loop start line, when phrase loop is enabled.");
  mpLoopEndBox = intBox(&TThis::LoopEnd, &TThis::SetLoopEnd, kLoopEndRange, 50,
                        u"Loop end line, when phrase loop is enabled.");
  mpRow->AddChild(StripGroup({FixedSized(mpLoopSwitch, 20, kHeight), mpLoopStartBox, mpLoopEndBox}));
  mpRow->AddChild(StripSeparator());

  mpMidiIcon = new TRecolorableBitmapView(LoadKeyedSkinIcon(TString(u"Icons/Transport_Midi.bmp")));
  mpKeyTrackingMenu = new TPopUpMenu(new TLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TThis::KeyTracking), TLinkedSetter<int>(this, &TThis::SetKeyTracking)));
  // Entry 0 is also what KeyTracking() returns without a target, so the first name doubles as the
  // neutral display.
  mpKeyTrackingMenu->SetEntries(KeyTrackingNames());
  mpKeyTrackingMenu->SetSeparatorAfterFirst(true);
  mpKeyTrackingMenu->SetToolTip(StripText(
      u"Set the key tracking.\n'None': each key in zone triggers phrase the same way\n'Transpose': "
      u"key position controls transpose offset for notes in phrase\n'Offset': key position "
      u"controls line offset the phrase gets triggered from"));
  mpBaseNoteBox = intBox(&TThis::BaseNote, &TThis::SetBaseNote, kBaseNoteRange, 60,
                         u"Set the base note, i.e. the note at which the phrase plays at its original "
                         u"pitch. When using the auto-scale feature, the base-note also defines the "
                         u"scale's key note.");
  mpBaseNoteBox->SetValueConverter(TPtr<TValueConverter<int>>(new TNoteValueConverter<int>(kBaseNoteRange)));
  // Wide enough for "Transpose" in the Debian fonts.
  mpRow->AddChild(StripGroup({mpMidiIcon, FixedSized(mpKeyTrackingMenu, kKeyTrackingMenuWidth, kHeight), mpBaseNoteBox},
                             kLayoutAlignCenter));

  // Without a target only the song's controls stay usable.
  for (TControl* control : std::initializer_list<TControl*>{mpLinesPerBeatBox.Get(), mpLoopSwitch.Get(),
                                                           mpKeyTrackingMenu.Get(), mpShuffleBox.Get()}) {
    // The callback looks the target up each time it is asked, so these controls follow the
    // selection without an explicit update.
    control->SetEnabledCallback([this] { return HasTarget(); });
  }
  for (TValueBox<int>* box : {mpLoopStartBox.Get(), mpLoopEndBox.Get()}) {
    // IsLoopOn() is also false without a target, so this one test covers both cases.
    box->SetEnabledCallback([this] { return IsLoopOn(); });
  }
  // With another tracking mode the box is disabled and BaseNote() shows the default instead of the
  // stored note.
  mpBaseNoteBox->SetEnabledCallback([this] { return IsTransposing(); });

  if (TPatternEditorPrefs* prefs = TPatternEditorPrefs::Instance()) {
    prefs->mPatternNrFormatIsHex.AddObserver(this, &TThis::OnHexFormatChanged);
  }
  // The observer reports later changes only, so the first converters must be set here, after both
  // loop boxes exist.
  UpdateNumberFormats();
  // Gives the MIDI icon its first colours; it must already have been created.
  OnSkinChanged();
  AddChild(mpRow);
  // Measured once all groups are in the row, so the strip starts at the size its controls need.
  const TSurfaceSize size = mpRow->MinimumSize();
  SetSize(size.mWidth, size.mHeight);
}

TInstrumentPhraseMapPropertiesView::~TInstrumentPhraseMapPropertiesView() {
  if (TPatternEditorPrefs* prefs = TPatternEditorPrefs::Instance()) {
    // Must name the same object and method as the constructor's AddObserver, or the preference
    // would go on calling a destroyed view.
    prefs->mPatternNrFormatIsHex.RemoveObserver(this, &TInstrumentPhraseMapPropertiesView::OnHexFormatChanged);
  }
}

void TInstrumentPhraseMapPropertiesView::OnResized() { mpRow->SetSize(Width(), Height()); }

void TInstrumentPhraseMapPropertiesView::OnSkinChanged() {
  TView::OnSkinChanged();
  // The icon is given concrete colours, not a link to the theme, so they have to be fetched again
  // after a skin change.
  mpMidiIcon->SetRecolorColors(MainThemeColor(TSkinColors::kBodyFont), MainThemeColor(TSkinColors::kBodyBack));
}

void TInstrumentPhraseMapPropertiesView::UpdateNumberFormats() {
  for (TValueBox<int>* box : {mpLoopStartBox.Get(), mpLoopEndBox.Get()}) {
    // Just the loop boxes show line numbers. The converter is replaced as a whole because its
    // format depends on the preference.
    box->SetValueConverter(NewLineNumberConverter(box->Range()));
  }
}

void TInstrumentPhraseMapPropertiesView::OnHexFormatChanged(TObservable*, TNotificationKind kind) {
  // Acting on another kind of notification could build the converters from the old preference
  // value.
  if (kind == kNotifyAfterChange) UpdateNumberFormats();
}

// ---- targets

TInstrumentPhraseTriggerOptions* TInstrumentPhraseMapPropertiesView::Target() const {
  // The weak pointer yields null once the keymap view is gone; the result is then the same as
  // having no target, and the getters fall back to defaults.
  TInstrumentPhraseMapView* map = MapView();
  return map ? map->TargetTriggerOptions() : nullptr;
}

TList<TInstrumentPhrase*> TInstrumentPhraseMapPropertiesView::Phrases() const {
  TInstrumentPhraseMapView* map = MapView();
  return map ? map->TargetPhrases() : TList<TInstrumentPhrase*>();
}

TList<TInstrumentPhraseTriggerOptions*> TInstrumentPhraseMapPropertiesView::OptionsList() const {
  TInstrumentPhraseMapView* map = MapView();
  // The empty list turns the setters that loop over it into no-ops.
  return map ? map->TargetTriggerOptionsList() : TList<TInstrumentPhraseTriggerOptions*>();
}

bool TInstrumentPhraseMapPropertiesView::HasTarget() const { return Target() != nullptr; }

bool TInstrumentPhraseMapPropertiesView::IsLoopOn() const {
  TInstrumentPhraseTriggerOptions* options = Target();
  return options && options->Loop().Value();
}

bool TInstrumentPhraseMapPropertiesView::IsTransposing() const {
  const TInstrumentPhraseTriggerOptions* options = Target();
  // A target in any other mode counts as not transposing, just like a missing target.
  return options && options->KeyTrackingValue() == TKeyTrackingMode::kTranspose;
}

// ---- what the controls read and write

float TInstrumentPhraseMapPropertiesView::Tempo() const {
  // The engine's running tempo is published for other threads; its song
  // tempo is the Audio role's own, so the document's stands in for it.
  const TPlayerEngine* engine = TPlayerEngine::Instance();
  // A tempo of -1 means that nothing usable is running. With the document at 120, an engine value
  // of 90 shows 90, while -1 or no engine shows 120.
  const float running = engine ? engine->CurrentBpm() : -1.0f;
  return running != -1.0f ? running : mpSong->GlobalSongData()->BeatsPerMin().Value();
}

void TInstrumentPhraseMapPropertiesView::SetTempo(const float& tempo) {
  mpSong->GlobalSongData()->BeatsPerMin() = tempo;
  // Both ends of the range get the same value, pinning the tempo. Tempo() prefers the engine's
  // value, so writing only the document could leave the box showing the old tempo.
  if (TPlayerEngine* engine = TPlayerEngine::Instance()) engine->SetBpmRange(tempo, tempo);
}

TInstrumentPhrase* TInstrumentPhraseMapPropertiesView::TargetPhrase() const {
  TInstrumentPhraseMapView* map = MapView();
  return map ? map->TargetPhrase() : nullptr;
}

int TInstrumentPhraseMapPropertiesView::LinesPerBeat() const {
  TInstrumentPhrase* phrase = TargetPhrase();
  // The default is for display only; nothing is written to a phrase.
  return phrase ? phrase->LinesPerBeat().Value() : TInstrumentPhrase::kDefaultLinesPerBeat;
}

void TInstrumentPhraseMapPropertiesView::SetLinesPerBeat(const int& lines) {
  for (TInstrumentPhrase* phrase : Phrases()) phrase->LinesPerBeat() = lines;
}

int TInstrumentPhraseMapPropertiesView::Shuffle() const {
  TInstrumentPhrase* phrase = TargetPhrase();
  // An inactive shuffle reads as 0 even if amounts are stored. The count test protects the access
  // to the first amount below.
  if (!phrase || !phrase->ShuffleIsActive().Value() || phrase->ShuffleAmounts().Count() == 0) return 0;
  // The first amount stands for all: stored amounts of 20 and 50 show as 20, and entering 30 sets
  // both to 30.
  return phrase->ShuffleAmounts()[0].Value();
}

void TInstrumentPhraseMapPropertiesView::SetShuffle(const int& amount) {
  for (TInstrumentPhrase* phrase : Phrases()) {
    // Zero switches shuffle off and also overwrites the stored amounts, so switching it on again
    // does not bring back the earlier ones.
    phrase->ShuffleIsActive() = amount > 0;
    for (int i = 0; i < phrase->ShuffleAmounts().Count(); ++i) phrase->ShuffleAmounts()[i] = amount;
  }
}

bool TInstrumentPhraseMapPropertiesView::Loop() const { return IsLoopOn(); }

void TInstrumentPhraseMapPropertiesView::SetLoop(const bool& loop) {
  for (TInstrumentPhraseTriggerOptions* options : OptionsList()) options->Loop() = loop;
}

int TInstrumentPhraseMapPropertiesView::LoopStart() const {
  const TInstrumentPhraseTriggerOptions* options = Target();
  return options ? options->LoopStartValue() : 0;
}

int TInstrumentPhraseMapPropertiesView::LoopEnd() const {
  const TInstrumentPhraseTriggerOptions* options = Target();
  // Without a target the boxes show 0 and 32, but they are disabled then.
  return options ? options->LoopEndValue() : 32;
}

// The other bound makes room, then the phrase's length has the last word.
void TInstrumentPhraseMapPropertiesView::SetLoopBound(bool start, int value) {
  const TList<TInstrumentPhraseTriggerOptions*> options = OptionsList();
  const TList<TInstrumentPhrase*> phrases = Phrases();
  // The lists pair up by index, so each target is clamped to its own phrase; the double bound
  // prevents reading past the shorter list.
  for (int i = 0; i < options.Count() && i < phrases.Count(); ++i) {
    TInstrumentPhraseTriggerOptions& target = *options[i];
    if (start) {
      target.LoopStart() = value;
      // With a loop of 4 to 8, a start of 10 moves the end to 11, so the loop keeps at least one
      // line.
      if (value >= target.LoopEndValue()) target.LoopEnd() = value + 1;
    } else {
      target.LoopEnd() = value;
      // With a loop of 4 to 8, an end of 3 moves the start to 2. The box's lowest end is 1, so the
      // start does not fall below 0.
      if (target.LoopStartValue() >= value) target.LoopStart() = value - 1;
    }
    // Comes last because the step above can push a bound too far: a start of 512 gives an end of
    // 513, beyond even the box's range.
    target.ClampToPhrase(*phrases[i]);
  }
}

void TInstrumentPhraseMapPropertiesView::SetLoopStart(const int& line) { SetLoopBound(true, line); }

void TInstrumentPhraseMapPropertiesView::SetLoopEnd(const int& line) { SetLoopBound(false, line); }

int TInstrumentPhraseMapPropertiesView::KeyTracking() const {
  const TInstrumentPhraseTriggerOptions* options = Target();
  return options ? int(options->KeyTrackingValue()) : 0;
}

void TInstrumentPhraseMapPropertiesView::SetKeyTracking(const int& mode) {
  for (TInstrumentPhraseTriggerOptions* options : OptionsList()) {
    // Limits the index before the cast, so -1 becomes 0 and 3 becomes 2. A further mode would need
    // a higher limit here.
    options->KeyTracking().SetEnumValue(TKeyTrackingMode(std::clamp(mode, 0, 2)));
  }
}

int TInstrumentPhraseMapPropertiesView::BaseNote() const {
  const TInstrumentPhraseTriggerOptions* options = Target();
  // IsTransposing() is true only with a target, which is what allows options to be used without
  // its own null test. The default shown in other modes leaves the stored note untouched.
  return IsTransposing() ? options->BaseNoteValue() : TInstrumentPhraseTriggerOptions::kDefaultBaseNote;
}

void TInstrumentPhraseMapPropertiesView::SetBaseNote(const int& note) {
  // The box is enabled by the single target's mode, but the note goes to every target, including
  // those in other modes.
  for (TInstrumentPhraseTriggerOptions* options : OptionsList()) options->BaseNote() = note;
}

}  // namespace velmora
