/*
 * Lays out the phrase page: the phrase editor on top, and under it a row with performance knobs,
 * octave and velocity, the keymap over an on-screen keyboard, and the phrase grid with its
 * transport. The boxes and switches go through linked getters and setters to the song, the
 * instrument's phrase generator, the player preferences or the editor's preview. Read-only linked
 * values watch such getters and report to one handler, which picks the layout, label, scale or
 * enabled-state update to run. Clicks on the on-screen keyboard become edits at the phrase cursor,
 * using the same field rule that labels its keys.
 */
#include "editors/plugin_views/PlexaPhraseGeneratorView.h"

#include <algorithm>
#include <vector>

#include "editors/instrument/macros/InstrumentMacroKnobView.h"
#include "editors/instrument/macros/InstrumentMappingsListView.h"
#include "editors/phrase/InstrumentPhraseEditorPreview.h"
#include "editors/phrase/InstrumentPhraseEditorView.h"
#include "editors/phrase/PatternEditorFxMenu.h"
#include "editors/phrase/PhraseEditorKeyBindings.h"
#include "editors/phrase/grid/InstrumentPhraseGridView.h"
#include "editors/phrase/keymap/InstrumentPhraseMapAndPianoView.h"
#include "editors/phrase/keymap/InstrumentPhraseMapPropertiesView.h"
#include "editors/phrase/keymap/InstrumentPhraseMapView.h"
#include "editors/plugin_views/PlexaViewsHost.h"
#include "editors/small_views/ComputerKeyboardView.h"
#include "foundation/product/ProductMacros.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/ScrollableContentView.h"
#include "gui/views/ScrollerView.h"
#include "gui/keybindings/KeyboardTranslator.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "model/devices/ParameterConverters.h"
#include "model/instrument/InstrumentGlobalProperties.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/NoteScale.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

TString PageText(const char16_t* text) { return ExpandProductMacros(TString(text)); }


TPtr<TBackgroundView> PageSeparator() {
  TPtr<TBackgroundView> separator(new TBackgroundView(kBackgroundBodyShade));
  separator->SetLengths(NewFixedLength(2), NewGrowingLength());
  return separator;
}

// A caption over its control, the two touching.
TPtr<TDynamicColumnLayoutView> CaptionedColumn(const TPtr<TView>& caption, const TPtr<TView>& control) {
  TPtr<TDynamicColumnLayoutView> column(new TDynamicColumnLayoutView());
  // The negative spacing lets the two overlap by one pixel: a 16 high caption over an 18 high box
  // takes 33, not 34.
  column->SetSpacing(-1);
  column->AddChild(caption);
  column->AddChild(control);
  FitToContent(*column);
  return column;
}

// The icon when the skin has it, else the caption stays.
template <typename TControlType>
void SetTransportIcon(TControlType& control, const char16_t* path) {
  const TPtr<TBitmap> icon = LoadKeyedSkinIcon(TString(path));
  if (!icon) return;
  // Plain buttons and switches name this call differently, so the branch has to be chosen at
  // compile time. Both states get the same icon.
  if constexpr (std::is_same_v<TControlType, TButton>) {
    control.SetBitmaps(icon, icon, true);
  } else {
    control.SetIcons(icon, icon, true);
  }
}

// The position of a caption is the mode's number, 0 to 2, as PlaybackMode() returns it and
// SetPlaybackMode() stores it. Reordering the captions would make the buttons set the wrong modes.
const char16_t* const kPlaybackModeCaptions[] = {u"Off", u"Program", u"Keymap"};


// What an on-screen key does at the phrase cursor's field.
enum class TKeyField { kNone, kValue, kVolume, kPanning, kSampleEffectNumber, kEffectNumber };

TKeyField KeyFieldAtCursor(const TInstrumentPhrase& phrase) {
  using C = TPatternLineContainer;
  // In the effect columns only the number field takes a command. The other fields there are typed
  // as plain values.
  if (phrase.IsCursorInEffectColumns()) {
    return C::EffectColumnFieldAt(phrase.CursorSubColumnInEffectColumn()) == C::kEffectNumberField
               ? TKeyField::kEffectNumber
               : TKeyField::kValue;
  }
  if (!phrase.IsCursorInNoteColumns()) return TKeyField::kNone;
  switch (phrase.NoteColumnFieldAt(phrase.CursorSubColumnInNoteColumn())) {
    case C::kInstrumentField:
    case C::kDelayField:
    case C::kSampleEffectAmountField: return TKeyField::kValue;
    case C::kVolumeField: return TKeyField::kVolume;
    case C::kPanningField: return TKeyField::kPanning;
    case C::kSampleEffectNumberField: return TKeyField::kSampleEffectNumber;
    // Fields not listed above take no on-screen input: KeyLabels() returns nothing for them and
    // OnScreenKeyClicked() stops early.
    default: return TKeyField::kNone;
  }
}

// The command the key's character forms in the field: the letter then "0"
// in the volume and panning columns, "0" then the letter for effects.
TPatternLineCharPair KeyCommand(TKeyField field, char16_t character) {
  return field == TKeyField::kVolume || field == TKeyField::kPanning ? MakeCharPair(character, u'0')
                                                                      : MakeCharPair(u'0', character);
}

// The category is looked up for the whole character pair, so the pair must be built with
// KeyCommand() for the same field first. Both effect number fields share the default case.
TPatternLineCommandClass KeyCommandClass(TKeyField field, TPatternLineCharPair command) {
  switch (field) {
    case TKeyField::kVolume: return VolumeColumnCategory(command);
    case TKeyField::kPanning: return PanningColumnCategory(command);
    default: return EffectCommandCategory(command);
  }
}

// Letters in upper case, as the translator names them.
char16_t CharacterForKeyCode(int32_t keyCode) {
  const TKeyboardTranslator* translator = TKeyboardTranslator::Instance();
  // Without a translator the character comes from the keyboard layout and is put in upper case
  // here. OnScreenKeyClicked() accepts no lower-case letters, so both routes have to agree.
  return translator ? translator->CharacterForKeyCode(keyCode) : ToUpperChar(LayoutCharacterForKeyCode(keyCode));
}

// The keys of the digits, and of "a" .. "f" with `hex`, in the selection
// colour without text.
void AddPlainLabels(std::vector<TComputerKeyboardView::TKeyAssignment>& labels, bool hex) {
  const TColor colour = MainThemeColor(TSkinColors::kSelectionBack);
  // Labels are stored by key code, so each character is first turned into the code of the key that
  // types it.
  for (char16_t c = u'0'; c <= u'9'; ++c) labels.push_back({KeyCodeTypingCharacter(c), colour, TString()});
  // Without hex the letters are left to AddCommandLabels(), which gives them a text and the colour
  // of their command.
  if (!hex) return;
  for (char16_t c = u'a'; c <= u'f'; ++c) labels.push_back({KeyCodeTypingCharacter(c), colour, TString()});
}

void AddCommandLabels(std::vector<TComputerKeyboardView::TKeyAssignment>& labels, TKeyField field) {
  // Both effect number fields fall through to the sample commands. Just volume and panning have
  // lists of their own.
  const TPatternEditorFxMenu::TCommands commands =
      field == TKeyField::kVolume    ? TPatternEditorFxMenu::VolumeCommands()
      : field == TKeyField::kPanning ? TPatternEditorFxMenu::PanningCommands()
                                     : TPatternEditorFxMenu::SampleCommands();
  for (const TPatternEditorFxMenu::TPatternCommand& command : commands) {
    const char16_t letter = char16_t(command.mLetter);
    const TPatternLineCommandClass commandClass = KeyCommandClass(field, KeyCommand(field, letter));
    // The command class is used as an offset from the first pattern font colour: a class with
    // value 2 takes the colour two entries further on. The skin's colour entries must therefore
    // keep the same order as the command classes.
    labels.push_back({KeyCodeTypingCharacter(letter),
                      PatternThemeColor(TSkinColors::kPatternDefaultFontVolume + int(commandClass)),
                      ExpandProductMacros(command.mDescription)});
  }
}

// Fixed at the least width, growing down from the least height.
void FitWidthGrowDown(TView& view, const TSurfaceSize& minimum) {
  view.SetLengths(NewFixedLength(minimum.mWidth), NewGrowingLength(minimum.mHeight));
}

}  // namespace

// Builds the page from the inside out, since many parts get their lengths from the measured
// minimum size of what they already hold. The polls follow once the children exist, then each
// update runs once to bring the new views in line with the current state. The page's own size
// comes last because it depends on which parts the layout left visible.
TPlexaPhraseGeneratorView::TPlexaPhraseGeneratorView(TVelmoraSong* song)
    : mpSong(song),
      mpMainColumn(new TDynamicColumnLayoutView()),
      mpEditorColumn(new TDynamicColumnLayoutView()),
      mpLowerRow(new TDynamicRowLayoutView()),
      mpMacroRow(new TDynamicRowLayoutView()),
      mpMacroColumn(new TDynamicColumnLayoutView()),
      mpOctaveVelocityColumn(new TDynamicColumnLayoutView()),
      mpPhrasesRow(new TDynamicRowLayoutView()),
      mpPhrasesSeparator(PageSeparator()) {
  mpMainColumn->SetMargin(6);
  mpEditorColumn->SetBackgroundStyle(kBackgroundInnerBodyPanel);
  mpEditorColumn->SetMargin(6);
  mpEditorColumn->SetLengths(NewGrowingLength(), NewGrowingLength());
  mpPhraseEditor = new TInstrumentPhraseEditorView(song);
  mpPhraseEditor->SetLengths(NewGrowingLength(), NewGrowingLength());
  mpEditorColumn->AddChild(mpPhraseEditor);
  mpMainColumn->AddChild(mpEditorColumn);
  // Kept as a member so that UpdateLayout() can hide it with the editor column. Otherwise an empty
  // gap would stay above the lower row.
  mpEditorSpacer = AddSpacer(*mpMainColumn, TSurfaceSize{6, 6});

  mpLowerRow->SetVerticalAlignment(kLayoutAlignEnd);
  mpLowerRow->SetSpacing(6);
  // The performance controllers: the wheel over the pressure, then the
  // bipolar pitch bend.
  mpMacroRow->SetSpacing(2);
  mpMacroColumn->SetSpacing(2);
  mpMacroColumn->SetHorizontalAlignment(kLayoutAlignCenter);
  mpModulationWheelKnob = new TInstrumentMacroKnobView(
      song, TInstrumentGlobalProperties::kModulationWheelMacro, TInstrumentMacroKnobView::kSlider, 0,
      &ShowMappedParameter);
  mpMacroColumn->AddChild(mpModulationWheelKnob);
  mpChannelPressureKnob = new TInstrumentMacroKnobView(
      song, TInstrumentGlobalProperties::kChannelPressureMacro, TInstrumentMacroKnobView::kLed, 0,
      &ShowMappedParameter);
  mpMacroColumn->AddChild(mpChannelPressureKnob);
  mpMacroRow->AddChild(mpMacroColumn);
  mpPitchBendKnob = new TInstrumentMacroKnobView(song, TInstrumentGlobalProperties::kPitchbendMacro,
                                                 TInstrumentMacroKnobView::kSlider, 1, &ShowMappedParameter);
  mpMacroRow->AddChild(mpPitchBendKnob);
  // Needs all three knobs in place. UpdateLayout() fits them again once it has set their compact
  // state.
  FitPerformanceKnobs();
  mpLowerRow->AddChild(mpMacroRow);
  mpLowerRow->AddChild(PageSeparator());

  // Octave and velocity of the computer keyboard.
  mpOctaveVelocityColumn->SetSpacing(2);
  mpOctaveVelocityColumn->SetVerticalAlignment(kLayoutAlignEnd);
  // The box reads through Octave() and writes through SetOctave(). Both clamp to the range given
  // here, so the three limits have to change together.
  mpOctaveBox = new TValueBox<int>(
      *new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TPlexaPhraseGeneratorView::Octave),
                                 TLinkedSetter<int>(this, &TPlexaPhraseGeneratorView::SetOctave)),
      TRange<int>{0, kMaxOctave});
  mpOctaveBox->SetToolTip(PageText(u"Current note input octave."));
  mpOctaveVelocityColumn->AddChild(CaptionedColumn(
      FixedSized(TPtr<TTextView>(new TTextView(PageText(u"Octave"), kTextColorBody, 0)), 52, 16),
      FixedSized(mpOctaveBox, 52, 18)));
  mpVelocitySwitch = new TSwitchButton<bool>(
      *new TLinkedViewValue<bool>(
          this, TLinkedGetter<bool>(this, &TPlexaPhraseGeneratorView::VelocityEnabled),
          TLinkedSetter<bool>(this, &TPlexaPhraseGeneratorView::SetVelocityEnabled)),
      kSwitchIconRounded);
  mpVelocitySwitch->SetToolTip(PageText(
      u"When enabled, the computer keyboard will use the given velocity to play back and record "
      u"notes. When disabled, existing velocity values in phrases will be preserved and notes "
      u"are played at full volume."));
  FixedSized(mpVelocitySwitch, 16, 16);
  mpVelocityBox = new TValueBox<int>(
      *new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TPlexaPhraseGeneratorView::Velocity),
                                 TLinkedSetter<int>(this, &TPlexaPhraseGeneratorView::SetVelocity)),
      TRange<int>{0, kMaxVelocity}, false);
  // Velocity() returns -1 while the switch is off, which lies outside the range and is shown as
  // "--". Other values are shown in hexadecimal, so 64 reads as 40 and 100 as 64.
  const TPtr<TSpecialValueValueConverter<int>> velocityText(new TSpecialValueValueConverter<int>(
      TRange<int>{0, kMaxVelocity}, TString(), TString(), -1, TString(u"--"), TString(u"%X"),
      TString(u"%X")));
  // Sixteen moves the first hexadecimal digit by one, for example from 40 to 50.
  velocityText->SetLargeStep(16);
  mpVelocityBox->SetValueConverter(velocityText);
  mpVelocityBox->SetToolTip(PageText(
      u"Velocity used by the computer keyboard to play back and record notes.\nWhen disabled, "
      u"'--' will preserve existing velocity values in patterns and play at full volume. Other "
      u"values will overwrite existing velocity values."));
  const TPtr<TSwitchButtonViewPair<bool>> velocityPair(
      new TSwitchButtonViewPair<bool>(mpVelocitySwitch, PageText(u"Vel."), -1));
  mpOctaveVelocityColumn->AddChild(CaptionedColumn(velocityPair, FixedSized(mpVelocityBox, 52, 18)));
  FitToContent(*mpOctaveVelocityColumn);
  // Measured after both captioned columns were added, so the fixed width covers the wider of them.
  const TSurfaceSize octaveVelocity = mpOctaveVelocityColumn->MinimumSize();
  mpOctaveVelocityColumn->SetLengths(NewFixedLength(octaveVelocity.mWidth),
                                     TPtr<TLengthPolicy>(new TDynamicLength(octaveVelocity.mHeight, -1)));
  mpLowerRow->AddChild(mpOctaveVelocityColumn);

  // The keymap over the on-screen keyboard takes the spare width.
  mpKeymapColumn = new TDynamicColumnLayoutView();
  mpKeymapContent = new TInstrumentPhraseMapAndPianoContentView(song);
  mpKeymapContent->UseLargePiano();
  mpKeymapContent->MapView().SetDoubleClickHandler(
      [this](const TPoint&, TInstrumentPhraseMapView*) { ShowPhraseEditor(); });
  mpKeymapContent->MapView().ShowKeys();
  mpKeymapScroller = new TInstrumentPhraseMapAndPianoScrollerView(mpKeymapContent);
  // A starting height only. UpdateLayout() sets it again from the map's visibility and the height
  // of the phrase grid.
  mpKeymapScroller->SetLengths(NewGrowingLength(), NewFixedLength(mpKeymapContent->MinimumHeight()));
  mpKeymapColumn->AddChild(mpKeymapScroller);
  // The strip of the keymap's target goes under the phrase editor.
  AddSpacer(*mpEditorColumn, TSurfaceSize{2, 2});
  // Takes the map view, so it is built after the keymap content. It sits in the editor column and
  // is therefore shown and hidden with the phrase editor.
  mpKeymapProperties = new TInstrumentPhraseMapPropertiesView(song, &mpKeymapContent->MapView());
  mpKeymapProperties->SetLengths(NewGrowingLength(), NewFixedLength(mpKeymapProperties->Height()));
  mpEditorColumn->AddChild(mpKeymapProperties);
  // The keyboard gets the song's octave value itself, the same one the octave box edits, so the
  // two show the same octave.
  mpComputerKeyboard = new TComputerKeyboardView(song, &song->GlobalSongData()->Octave());
  // Half the width the keyboard's own rule gives the piano's height.
  const int32_t keyboardHeight = kPianoHeight - 2;
  mpComputerKeyboard->SetSize(TComputerKeyboardView::WidthForHeight(keyboardHeight) / 2, keyboardHeight);
  // The keyboard's own height is limited to 12 pixels of growth. The row around it takes up any
  // further height and keeps the keyboard centred.
  mpComputerKeyboard->SetLengths(NewGrowingLength(mpComputerKeyboard->Width()),
                                 TPtr<TLengthPolicy>(new TDynamicLength(keyboardHeight, keyboardHeight + 12)));
  mpComputerKeyboard->SetKeyHandler([this](int32_t keyCode) { OnScreenKeyClicked(keyCode); });
  mpComputerKeyboardRow = new TDynamicRowLayoutView();
  mpComputerKeyboardRow->SetMargins(0, 0, 2, 0);
  mpComputerKeyboardRow->SetHorizontalAlignment(kLayoutAlignCenter);
  mpComputerKeyboardRow->SetVerticalAlignment(kLayoutAlignCenter);
  mpComputerKeyboardRow->AddChild(mpComputerKeyboard);
  const TSurfaceSize keyboardRow = mpComputerKeyboardRow->MinimumSize();
  mpComputerKeyboardRow->SetLengths(NewGrowingLength(keyboardRow.mWidth), NewGrowingLength(keyboardRow.mHeight));
  mpKeymapColumn->AddChild(mpComputerKeyboardRow);
  mpLowerRow->AddChild(mpKeymapColumn);
  mpLowerRow->AddChild(mpPhrasesSeparator);

  // The phrase transport and the playback mode.
  mpPhrasesRow->SetSpacing(4);
  mpPhrasesRow->SetVerticalAlignment(kLayoutAlignEnd);
  mpPhraseGrid = new TInstrumentPhraseGridView(song);
  mpPhraseGrid->SetOpenEditorAction([this] { ShowPhraseEditor(); });
  FixedSized(mpPhraseGrid, mpPhraseGrid->MinimumWidth(), mpPhraseGrid->Height());
  // Wider with the identicon strip, narrower without the buttons.
  mpPhraseGrid->WidthChangedObservable().AddObserver(this, &TPlexaPhraseGeneratorView::OnPolledChange);
  mpPhrasesRow->AddChild(mpPhraseGrid);
  const TPtr<TDynamicColumnLayoutView> transportColumn(new TDynamicColumnLayoutView());
  transportColumn->SetVerticalAlignment(kLayoutAlignSpread);
  transportColumn->AddChild(
      FixedSized(TPtr<TTextView>(new TTextView(PageText(u"Phrases"), kTextColorBody, 0)), 64, 14));
  const TPtr<TDynamicRowLayoutView> transportRow(new TDynamicRowLayoutView());
  transportRow->SetSpacing(-2);
  // The switch is lit from the preview's real state. Its setter ignores the value passed in, so a
  // click while playing restarts the phrase.
  mpPlaySwitch = new TSwitchButton<bool>(
      *new TLinkedViewValue<bool>(
          this, TLinkedGetter<bool>(this, &TPlexaPhraseGeneratorView::IsPreviewPlaying),
          TLinkedSetter<bool>(this, &TPlexaPhraseGeneratorView::StartPreview)),
      kSwitchIconNearlySquare);
  mpPlaySwitch->SetTexts(PageText(u"\u25B6"), PageText(u"\u25B6"));
  SetTransportIcon(*mpPlaySwitch, u"Icons/Transport_Play.bmp");
  mpPlaySwitch->SetToolTip(PageText(u"Start playing the selected phrase to preview it."));
  transportRow->AddChild(FixedSized(mpPlaySwitch, 22, 22));
  mpStopButton = new TButton();
  mpStopButton->SetDrawKind(4);
  mpStopButton->SetCaption(PageText(u"\u25A0"));
  SetTransportIcon(*mpStopButton, u"Icons/Transport_Stop.bmp");
  mpStopButton->SetToolTip(PageText(u"Stop phrase preview playback."));
  // The key's "Stop Phrase", which also cancels a tile's waiting start;
  // without a phrase shown the editor's own preview whose phrase went
  // still stops.
  mpStopButton->SetClickedCallback([this] {
    if (!mpPhraseEditor->Phrase()) PostPhrasePreviewStop(&mpPhraseEditor->PreviewState());
    StopPhraseHandler(false, false);
  });
  transportRow->AddChild(FixedSized(mpStopButton, 22, 22));
  AddSpacer(*transportRow, TSurfaceSize{5, 5});
  mpSyncSwitch = new TSwitchButton<bool>(
      *new TLinkedViewValue<bool>(this, TLinkedGetter<bool>(this, &TPlexaPhraseGeneratorView::PlaybackSync),
                                  TLinkedSetter<bool>(this, &TPlexaPhraseGeneratorView::SetPlaybackSync)),
      kSwitchIconRounded);
  mpSyncSwitch->SetTexts(PageText(u"S"), PageText(u"S"));
  SetTransportIcon(*mpSyncSwitch, u"Icons/Transport_PlaybackSync.bmp");
  mpSyncSwitch->SetToolTip(PageText(
      u"When enabled, the currently selected phrase will automatically start, stop and "
      u"reposition with the host. This can be useful to test out and to work on a set of "
      u"phrases before sequencing them with notes from the host."));
  transportRow->AddChild(FixedSized(mpSyncSwitch, 22, 22));
  FitToContent(*transportRow);
  transportColumn->AddChild(transportRow);
  AddSpacer(*transportColumn, TSurfaceSize{2, 2});
  mpPlaybackModeSwitch = new TSwitchButtonField<int>(
      *new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TPlexaPhraseGeneratorView::PlaybackMode),
                                 TLinkedSetter<int>(this, &TPlexaPhraseGeneratorView::SetPlaybackMode)),
      3, true);
  TStringList captions;
  for (const char16_t* caption : kPlaybackModeCaptions) captions.Append(PageText(caption));
  mpPlaybackModeSwitch->SetButtonCaptions(captions);
  mpPlaybackModeSwitch->SetToolTip(PageText(
      u"Set desired playback mode for phrases or turn them off:\n'Off' temporarily disables "
      u"phrase playback without removing any phrases.\n'Program' play one phrase at a time - "
      u"select the one to play in the grid.\n'Keymap' plays one or multiple phrases across the "
      u"keyboard range."));
  transportColumn->AddChild(FixedSized(mpPlaybackModeSwitch, 64, 54));
  FitToContent(*transportColumn);
  mpPhrasesRow->AddChild(transportColumn);
  // The transport row, its column and the grid already have their final sizes here. Measuring
  // earlier would give a row too small for them.
  const TSurfaceSize phrases = mpPhrasesRow->MinimumSize();
  mpPhrasesRow->SetLengths(NewFixedLength(phrases.mWidth), NewFixedLength(phrases.mHeight));
  mpLowerRow->AddChild(mpPhrasesRow);
  mpMainColumn->AddChild(mpLowerRow);
  AddChild(mpMainColumn);

  // Generic because the polled values are bool and int. The result is returned as a plain
  // observable, so OnPolledChange() can tell the polls apart by comparing the sender's address.
  const auto poll = [this](auto* value) {
    value->AddObserver(this, &TPlexaPhraseGeneratorView::OnPolledChange);
    return static_cast<TObservable*>(value);
  };
  // The getters look up the selected instrument at each call, so selecting another instrument
  // shows up as a changed value and needs no observer on the song.
  mpShownPoll = poll(new TConstLinkedViewValue<bool>(
      this, TLinkedGetter<bool>(this, &TPlexaPhraseGeneratorView::IsPhraseEditorShown)));
  mpModePoll = poll(new TConstLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TPlexaPhraseGeneratorView::PlaybackMode)));
  // A bool, so only the step between no phrases and some is a change. Going from three phrases to
  // four does not trigger a new layout.
  mpHasPhrasesPoll = poll(new TConstLinkedViewValue<bool>(
      this, TLinkedGetter<bool>(this, &TPlexaPhraseGeneratorView::HasPhrases)));
  mpVelocityEnabledPoll = poll(new TConstLinkedViewValue<bool>(
      this, TLinkedGetter<bool>(this, &TPlexaPhraseGeneratorView::VelocityEnabled)));
  mpScalePoll = poll(new TConstLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TPlexaPhraseGeneratorView::Scale)));
  mpScaleKeyPoll = poll(
      new TConstLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TPlexaPhraseGeneratorView::ScaleKey)));
  // The cursor is -1 without a phrase, so a phrase that appears with its cursor at 0 is also seen
  // as a change.
  mpCursorPoll = poll(
      new TConstLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TPlexaPhraseGeneratorView::PhraseCursor)));
  mpEditModePoll = poll(
      new TConstLinkedViewValue<bool>(this, TLinkedGetter<bool>(this, &TPlexaPhraseGeneratorView::IsEditing)));
  // Observed in addition to the shown poll. With the instrument's own editor flag off that poll
  // stays false, yet the keyboard, the octave column and the edit locks still depend on the host's
  // visibility.
  PlexaViewsHost().EditorIsVisible().AddObserver(this, &TPlexaPhraseGeneratorView::OnPolledChange);

  UpdateLayout();
  UpdateEnabledStates();
  UpdateScaleHighlight();
  UpdateKeyLabels();
  const TSurfaceSize size = mpMainColumn->MinimumSize();
  SetSize(size.mWidth, size.mHeight);
}

TPlexaPhraseGeneratorView::~TPlexaPhraseGeneratorView() {
  // The host is not owned by this page, so a registration left behind would point at a destroyed
  // view. The grid's observer is removed here too, while the member that holds the grid is still
  // valid.
  PlexaViewsHost().EditorIsVisible().RemoveObserver(this, &TPlexaPhraseGeneratorView::OnPolledChange);
  mpPhraseGrid->WidthChangedObservable().RemoveObserver(this, &TPlexaPhraseGeneratorView::OnPolledChange);
}

TView& TPlexaPhraseGeneratorView::EditorColumn() const { return *mpEditorColumn; }
TView& TPlexaPhraseGeneratorView::PhrasesRow() const { return *mpPhrasesRow; }
TView& TPlexaPhraseGeneratorView::OctaveVelocityColumn() const { return *mpOctaveVelocityColumn; }
TView& TPlexaPhraseGeneratorView::MacroPlace() const { return *mpMacroRow; }
TView& TPlexaPhraseGeneratorView::KeymapPlace() const { return *mpKeymapScroller; }
TInstrumentPhraseMapView& TPlexaPhraseGeneratorView::KeymapView() const { return mpKeymapContent->MapView(); }

int32_t TPlexaPhraseGeneratorView::PreferredHeight() const {
  // Leaves out the phrase editor and its spacer: a lower row 120 high with margins of 6 gives 132,
  // whether the editor is shown or not.
  return mpLowerRow->MinimumSize().mHeight + mpMainColumn->TopMargin() + mpMainColumn->BottomMargin();
}

bool TPlexaPhraseGeneratorView::IsPhraseEditorShown() const {
  // Both must hold: the instrument remembers whether it wants the editor, and the host decides
  // whether there is room for it at all.
  return Instrument().PhraseEditorVisible().Value() &&
         PlexaViewsHost().EditorIsVisible().Value();
}

void TPlexaPhraseGeneratorView::ShowPhraseEditor() {
  // Outside a window there is no frame to grow, and the window preference
  // is not this page's to change.
  if (MainFrame() && !PlexaViewsHost().EditorIsVisible()) PlexaViewsHost().SetEditorVisible(*this, true);
  // Set even when the host stays compact. The editor then appears as soon as the host shows its
  // editor area.
  Instrument().PhraseEditorVisible() = true;
}

TFocusRootView* TPlexaPhraseGeneratorView::TargetView() const {
  const std::vector<TFocusRootView*> candidates = CandidateTargetViews();
  // The candidates come in order of preference, so the first is the target. Null means that no
  // view on the page can take the focus at present.
  return candidates.empty() ? nullptr : candidates.front();
}

std::vector<TFocusRootView*> TPlexaPhraseGeneratorView::CandidateTargetViews() const {
  std::vector<TFocusRootView*> views;
  // The order is the priority: editor, then keymap, then grid. A view that is hidden, inactive or
  // locked is left out, so the list can be empty.
  if (IsPhraseEditorShown()) views.push_back(mpPhraseEditor.Get());
  if (KeymapView().IsShownInTree() && mpKeymapContent->IsMapActive()) views.push_back(&KeymapView());
  if (mpPhraseGrid->IsShownInTree() && !mpPhraseGrid->IsEditingLocked()) views.push_back(mpPhraseGrid.Get());
  return views;
}

void TPlexaPhraseGeneratorView::FocusTarget() {
  // Without a target the focus stays where it is.
  if (TFocusRootView* target = TargetView()) SetKeyboardFocus(target, true);
}

void TPlexaPhraseGeneratorView::ForwardToPhraseEditor() {
  TScrollableContentView* content = mpPhraseEditor->Scroller().ContentView();
  // Before the editor has a size there is no visible area from which to work out a horizontal
  // limit.
  if (!content || mpPhraseEditor->Width() <= 0 || mpPhraseEditor->Height() <= 0) return;
  // Content 900 wide with 600 visible can scroll to 300, so an offset of 350 becomes 300. The
  // lower bound of 0 matters when the content is narrower than the view, since std::clamp needs
  // its low limit not to exceed the high one.
  const int32_t widest = std::max(0, content->Width() - content->VisibleAreaRect().mWidth);
  const float speed = content->ScrollSpeed();
  // The speed is changed for this one jump to the top and put back after it, so later scrolling
  // behaves as before.
  content->SetScrollSpeed(1.0f);
  content->ScrollTo(TPoint{std::clamp(content->ScrollOffset().mX, 0, widest), 0});
  content->SetScrollSpeed(speed);
}

void TPlexaPhraseGeneratorView::CenterKeymap() { mpKeymapScroller->CenterKeyboard(); }

TInstrumentPhrasePreviewState& TPlexaPhraseGeneratorView::PreviewState() const {
  return mpPhraseEditor->PreviewState();
}

void TPlexaPhraseGeneratorView::OnResized() { mpMainColumn->SetSize(Width(), Height()); }

void TPlexaPhraseGeneratorView::OnSkinChanged() {
  TView::OnSkinChanged();
  // The labels carry colours that were read from the theme when they were built, so a new skin
  // needs a new set.
  UpdateKeyLabels();
}

int TPlexaPhraseGeneratorView::PhraseCursor() const {
  const TInstrumentPhrase* phrase = mpPhraseEditor->Phrase();
  return phrase ? phrase->CursorPosition() : -1;
}

bool TPlexaPhraseGeneratorView::IsEditing() const {
  // The phrase is part of the test on purpose: KeyLabels() and OnScreenKeyClicked() dereference it
  // without a check of their own once this is true.
  return IsPhraseEditorShown() && mpPhraseEditor->IsEditMode() && mpPhraseEditor->Phrase();
}

void TPlexaPhraseGeneratorView::UpdateKeyLabels() {
  const std::vector<TComputerKeyboardView::TKeyAssignment> labels = KeyLabels();
  if (labels.empty()) {
    mpComputerKeyboard->ClearKeyAssignments();
  } else {
    mpComputerKeyboard->SetKeyAssignments(labels);
  }
}

std::vector<TComputerKeyboardView::TKeyAssignment> TPlexaPhraseGeneratorView::KeyLabels() const {
  std::vector<TComputerKeyboardView::TKeyAssignment> labels;
  // Outside edit mode the list is empty, which UpdateKeyLabels() turns into a cleared keyboard.
  if (!IsEditing()) return labels;
  const TKeyField field = KeyFieldAtCursor(*mpPhraseEditor->Phrase());
  switch (field) {
    case TKeyField::kValue: AddPlainLabels(labels, true); break;
    case TKeyField::kVolume:
    case TKeyField::kPanning:
      // Volume and panning accept digits as well as command letters, so both sets of labels are
      // added. The digits carry the selection colour and no text.
      AddPlainLabels(labels, false);
      AddCommandLabels(labels, field);
      break;
    case TKeyField::kSampleEffectNumber:
    case TKeyField::kEffectNumber: AddCommandLabels(labels, field); break;
    case TKeyField::kNone: break;
  }
  return labels;
}

void TPlexaPhraseGeneratorView::OnScreenKeyClicked(int32_t keyCode) {
  // The bounds compare raw key codes, so anything outside the span from the digit 0 to the letter
  // Z is dropped before the labels are built.
  if (!IsEditing() || keyCode < kKeyCodeDigit0 || keyCode > kKeyCodeZ) return;
  // Only the keys labelled for the field under the cursor enter anything.
  const std::vector<TComputerKeyboardView::TKeyAssignment> labels = KeyLabels();
  const auto labelled = [&](const TComputerKeyboardView::TKeyAssignment& label) {
    return label.mKeyCode == keyCode;
  };
  if (std::none_of(labels.begin(), labels.end(), labelled)) return;
  const char16_t character = CharacterForKeyCode(keyCode);
  // Upper case is enough here because CharacterForKeyCode() returns letters that way. The key code
  // passed the bounds above, but the character it stands for can still be something else.
  if (!((character >= u'0' && character <= u'9') || (character >= u'A' && character <= u'Z'))) return;
  TInstrumentPhrase* phrase = mpPhraseEditor->Phrase();
  const TKeyField field = KeyFieldAtCursor(*phrase);
  if (field == TKeyField::kNone) return;
  if (field == TKeyField::kValue) {
    // Typed as the key would be, into the focused editor.
    SetKeyboardFocus(mpPhraseEditor.Get(), true);
    // Handled by the editor itself, so this path returns before the menu and the edit step below.
    mpPhraseEditor->HandleEditKey(TKeyboardKey(keyCode, kKeyModifierNone), false);
    return;
  }
  // The menu is never opened here. It is created just for its insert functions, which write the
  // command into the phrase.
  const TPtr<TPatternEditorFxMenu> menu(new TPatternEditorFxMenu(phrase));
  // With the cursor in the volume column, a click on D forms the pair "D0", inserts it as a volume
  // command and then moves on by the edit step. In an effect number field the same key forms "0D".
  const TPatternLineCharPair command = KeyCommand(field, character);
  switch (field) {
    case TKeyField::kVolume: menu->InsertVolumeCommand(command); break;
    case TKeyField::kPanning: menu->InsertPanningCommand(command); break;
    case TKeyField::kSampleEffectNumber: menu->InsertSampleEffect(command); break;
    default: menu->InsertEffectCommand(command); break;
  }
  mpPhraseEditor->AdvanceByEditStep();
}

TVelmoraInstrument& TPlexaPhraseGeneratorView::Instrument() const {
  // Looked up at each call instead of being stored, so the getters below and the polls built on
  // them follow the song's selection.
  return SelectedOrFirstInstrument(*mpSong);
}

TInstrumentPhraseGenerator& TPlexaPhraseGeneratorView::Generator() const {
  return Instrument().PhraseGenerator();
}

int TPlexaPhraseGeneratorView::Octave() const {
  // Clamped on reading as well as on writing, so a stored octave outside the range still gives the
  // box a value it can show.
  return std::clamp(mpSong->GlobalSongData()->Octave().Value(), 0, kMaxOctave);
}
void TPlexaPhraseGeneratorView::SetOctave(int octave) {
  mpSong->GlobalSongData()->Octave() = std::clamp(octave, 0, kMaxOctave);
}

// The velocity lives in the player preferences, which views built without
// the player do not have.
bool TPlexaPhraseGeneratorView::VelocityEnabled() const {
  const TPlayerPrefs* prefs = TPlayerPrefs::Instance();
  // Without player preferences the switch reads as off, and the setters change nothing.
  return prefs && prefs->mComputerKeyboardVelocityEnabled.Value();
}
void TPlexaPhraseGeneratorView::SetVelocityEnabled(bool enabled) {
  if (TPlayerPrefs* prefs = TPlayerPrefs::Instance()) prefs->mComputerKeyboardVelocityEnabled = enabled;
}
int TPlexaPhraseGeneratorView::Velocity() const {
  // The value -1 is what the velocity box shows as "--". Returning here also guards the next line,
  // because VelocityEnabled() is true only when the preferences exist.
  if (!VelocityEnabled()) return -1;
  return std::clamp(TPlayerPrefs::Instance()->mComputerKeyboardVelocity.Value(), 0, kMaxVelocity);
}
void TPlexaPhraseGeneratorView::SetVelocity(int velocity) {
  if (TPlayerPrefs* prefs = TPlayerPrefs::Instance()) {
    // The "--" value is never stored: -1 would be written as 0. Switching the velocity off goes
    // through SetVelocityEnabled().
    prefs->mComputerKeyboardVelocity = std::clamp(velocity, 0, kMaxVelocity);
  }
}

bool TPlexaPhraseGeneratorView::IsPreviewPlaying() const { return mpPhraseEditor->IsPreviewPlaying(); }
// Either value (re)starts: the stop button stops.
void TPlexaPhraseGeneratorView::StartPreview(bool) { mpPhraseEditor->StartPreview(); }

bool TPlexaPhraseGeneratorView::PlaybackSync() const { return Generator().PlaybackSync().Value(); }
void TPlexaPhraseGeneratorView::SetPlaybackSync(bool sync) { Generator().PlaybackSync() = sync; }
int TPlexaPhraseGeneratorView::PlaybackMode() const {
  return static_cast<int>(Generator().PlaybackModeValue());
}
void TPlexaPhraseGeneratorView::SetPlaybackMode(int mode) {
  // The limits match the three captions of the mode switch. A further mode needs a caption, a
  // button and a higher limit here.
  Generator().PlaybackMode().SetValue(std::clamp(mode, 0, 2));
}
bool TPlexaPhraseGeneratorView::HasPhrases() const { return Generator().PhraseCount() > 0; }

void TPlexaPhraseGeneratorView::UpdateLayout() {
  // Taken before anything changes, to be compared with the new height at the end.
  const int32_t height = PreferredHeight();
  const bool editor = PlexaViewsHost().EditorIsVisible();
  // Narrower than the host's visibility. With the host expanded but the instrument's flag off, the
  // keymap can be edited and the keyboard is visible, while the phrase editor stays hidden.
  const bool shown = IsPhraseEditorShown();
  mpEditorSpacer->SetVisible(shown);
  mpEditorColumn->SetVisible(shown);
  // The grid and transport also stay in compact mode as long as there are phrases to play. The
  // separator follows them, so no line is left standing alone.
  mpPhrasesRow->SetVisible(shown || HasPhrases());
  mpPhrasesSeparator->SetVisible(mpPhrasesRow->IsVisible());
  mpOctaveVelocityColumn->SetVisible(editor);
  mpComputerKeyboardRow->SetVisible(editor);
  mpKeymapContent->UpdateMapVisibility(editor);
  mpKeymapContent->SetPianoRightClickPlaysNotes(!editor);
  // Compact, the keymap and the grid show what plays but take no edits.
  KeymapView().SetEditingLocked(!editor);
  mpPhraseGrid->SetEditingLocked(!editor);
  for (TInstrumentMacroKnobView* knob : {mpModulationWheelKnob.Get(), mpChannelPressureKnob.Get(),
                                         mpPitchBendKnob.Get()}) {
    knob->SetCompact(!editor);
  }
  // The knobs have fixed widths, so a new compact state has no effect on the row until they are
  // measured again.
  FitPerformanceKnobs();
  // A hidden phrases row must not stretch the keymap, so the grid then counts as 0.
  const int32_t grid = mpPhrasesRow->IsVisible() ? mpPhraseGrid->Height() : 0;
  // Read after UpdateMapVisibility(), since showing or hiding the map changes what the content
  // needs.
  const int32_t keymapHeight = mpKeymapContent->MinimumHeight();
  if (editor) {
    mpKeymapScroller->SetLengths(NewGrowingLength(), NewFixedLength(keymapHeight));
    const TSurfaceSize keys = mpComputerKeyboardRow->MinimumSize();
    // The keyboard fills what the keymap leaves of the grid's height. With a grid of 140 and a
    // keymap of 90 it gets at least 50, but if the keys need 60 they get 60 and the column becomes
    // taller than the grid.
    mpComputerKeyboardRow->SetLengths(NewGrowingLength(keys.mWidth),
                                      NewGrowingLength(std::max(grid - keymapHeight, keys.mHeight)));
  } else {
    // There is no keyboard in compact mode, so the keymap alone matches the grid: 140 and 90 give
    // 140. With the grid hidden it keeps its own 90.
    mpKeymapScroller->SetLengths(NewGrowingLength(), NewFixedLength(std::max(grid, keymapHeight)));
  }
  const TSurfaceSize keymap = mpKeymapColumn->MinimumSize();
  mpKeymapColumn->SetLengths(NewGrowingLength(keymap.mWidth), NewGrowingLength(keymap.mHeight));
  // Comes after the knobs, scroller, keyboard row and keymap column, as the row's minimum height
  // is made up of theirs.
  mpLowerRow->SetLengths(NewGrowingLength(), NewFixedLength(mpLowerRow->MinimumSize().mHeight));
  // Observers are told only when the height really differs, so a layout that ends at the same
  // height stays silent.
  if (PreferredHeight() != height) {
    mPreferredHeightChanged.NotifyBeforeChange();
    mPreferredHeightChanged.NotifyAfterChange();
  }
}

// Compact knobs hide their mapping buttons: the row shrinks with them.
void TPlexaPhraseGeneratorView::FitPerformanceKnobs() {
  for (TInstrumentMacroKnobView* knob : {mpModulationWheelKnob.Get(), mpChannelPressureKnob.Get(),
                                         mpPitchBendKnob.Get()}) {
    // The width is fixed at the knob's present minimum. The order runs from knobs to column to
    // row, each measured from the one before it.
    FitWidthGrowDown(*knob, knob->MinimumSize());
  }
  FitWidthGrowDown(*mpMacroColumn, mpMacroColumn->MinimumSize());
  FitToContent(*mpMacroRow);
}

int TPlexaPhraseGeneratorView::Scale() const { return Instrument().GlobalProperties().Scale().Value(); }
int TPlexaPhraseGeneratorView::ScaleKey() const { return Instrument().GlobalProperties().ScaleKey().Value(); }

void TPlexaPhraseGeneratorView::UpdateScaleHighlight() {
  // Twelve notes cover one octave, so the note numbers that come back can be used directly as
  // pitch classes.
  const TList<int32_t> pitchClasses = TNoteScale{Scale(), ScaleKey()}.MarkedNotes(12);
  mpComputerKeyboard->SetScalePitchClasses(std::vector<int32_t>(pitchClasses.begin(), pitchClasses.end()));
}

void TPlexaPhraseGeneratorView::UpdateEnabledStates() {
  mpVelocityBox->SetEnabled(VelocityEnabled());
  // There is nothing to preview with phrases turned off, so only the play switch is disabled. The
  // stop button and the mode switch stay usable.
  mpPlaySwitch->SetEnabled(PlaybackMode() != static_cast<int>(TInstrumentTypes::TPhrasePlaybackMode::kOff));
}

void TPlexaPhraseGeneratorView::OnPolledChange(TObservable* sender, TNotificationKind kind) {
  // The polls, the grid and the host all report here, before and after a change. Acting on the
  // first would read old values.
  if (kind != kNotifyAfterChange) return;
  if (sender == mpVelocityEnabledPoll) {
    UpdateEnabledStates();
  } else if (sender == mpScalePoll || sender == mpScaleKeyPoll) {
    UpdateScaleHighlight();
  } else if (sender == &mpPhraseGrid->WidthChangedObservable()) {
    // The grid's width was fixed when it was added, so it has to be set again when the grid itself
    // asks for more or less.
    FixedSized(mpPhraseGrid, mpPhraseGrid->MinimumWidth(), mpPhraseGrid->Height());
  } else if (sender == mpModePoll) {
    UpdateEnabledStates();
    UpdateLayout();
  } else if (sender == mpCursorPoll || sender == mpEditModePoll) {
    // The meaning of a key depends on the field under the cursor and on edit mode, but neither
    // affects the layout.
    UpdateKeyLabels();
  } else {
    // Reached for the editor being shown or hidden, for the first or last phrase, and for the
    // host's visibility. The labels are renewed too, because IsEditing() requires the editor to be
    // shown.
    UpdateLayout();
    UpdateKeyLabels();
  }
}

}  // namespace velmora
