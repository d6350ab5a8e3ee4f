/*
 * Builds a row of controls for the phrase line under the editor's cursor and writes their changes
 * back to the phrase. Linked values call getters that read the phrase afresh, and setters that
 * copy the cursor's line, change one field and store the line again, so the controls hold no copy
 * of the data. Observers of the selected instrument, the font, the cursor and the column switches
 * keep the sample list, widths, visibility and highlight current, while the command labels are
 * polled through Refresh. BuildControls must run before any of these handlers, since they use the
 * controls without checking them.
 */
#include "editors/phrase/InstrumentPhraseEditorPropertiesView.h"

#include <algorithm>

#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "editors/phrase/InstrumentPhraseEditorView.h"
#include "editors/phrase/PatternEditorFxMenu.h"
#include "editors/phrase/PatternEditorPrefs.h"
#include "editors/phrase/PatternFonts.h"
#include "editors/phrase/PhraseEditorKeyBindings.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/NoteText.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

constexpr TPatternLineCharPair kEmptyVolPan = TPatternLineVolPan::kEmpty;

// A level up to 128 as itself; above, the field holds a command letter and
// an amount digit, which the slider shows scaled from 0..15 to 0..128.
int VolPanSliderValue(TPatternLineVolPan field, int emptyValue) {
  // An empty field shows the caller's emptyValue, so the slider has a position even when nothing
  // is stored.
  if (field.mValue == kEmptyVolPan) {
    return emptyValue;
  }
  // The pair is read as hexadecimal, so 40 is level 64 and 80 is 128, the highest plain level. A
  // larger result marks a command.
  const int level = ParseHexPair(field.mValue);
  if (level <= 128) {
    return level;
  }
  // Multiplying before dividing keeps the precision of the integer arithmetic: digit 15 gives 128,
  // and digit 8 gives 1024 / 15 = 68.
  return SecondCharValue(field.mValue) * 128 / 15;
}

// A command keeps its letter and only takes the new amount digit.
TPatternLineVolPan VolPanFieldOfSlider(TPatternLineVolPan field, int value, int emptyValue) {
  value = std::clamp(value, 0, 128);
  if (field.mValue == kEmptyVolPan || ParseHexPair(field.mValue) <= 128) {
    // A plain level equal to emptyValue is stored as an empty field instead of a number. The
    // slider reads the same either way, because VolPanSliderValue turns an empty field back into
    // emptyValue.
    return value == emptyValue ? TPatternLineVolPan() : TPatternLineVolPan(SetHexPair(value));
  }
  // The division rounds down, so 128 gives digit 15, 127 gives 14 and 64 gives 7. The clamp above
  // keeps the digit within 0..15.
  const int digit = value * 15 / 128;
  // The letter comes from the old field and only the second character of the new pair is used,
  // which is where the amount digit stands.
  return TPatternLineVolPan(
      MakeCharPair(FirstChar(field.mValue), SecondChar(SetBase36Pair(digit))));
}

// Popup entries: 0 is the empty value, entry n the stored value n - 1.
int PopupEntryOfValue(uint8_t value, uint8_t emptyValue) {
  // The value is widened to int before the addition, so the entry number can't wrap. Stored value
  // 48 is entry 49.
  return value == emptyValue ? 0 : int(value) + 1;
}

uint8_t ValueOfPopupEntry(int entry, uint8_t emptyValue) {
  // With entries held to 0..emptyValue, the highest stored result is emptyValue - 1. The empty
  // value itself can therefore only come from entry 0, and the subtraction below always fits a
  // byte.
  entry = std::clamp(entry, 0, int(emptyValue));
  return entry == 0 ? emptyValue : uint8_t(entry - 1);
}

// The short name of the table's command with that letter; the fallback for
// a letter the table lacks.
TString CommandShortName(const TPatternEditorFxMenu::TCommands& commands, char16_t letter,
                         const char16_t* fallback) {
  // A linear search in table order, in which the first command with the letter wins. The letter is
  // widened to the type of the table's field for the comparison.
  for (const TPatternEditorFxMenu::TPatternCommand& command : commands) {
    if (command.mLetter == int64_t(letter)) return command.mShortName;
  }
  return TString(fallback);
}

// Above 128 a volume or panning field holds a command letter first.
TString VolPanLabelText(TPatternLineVolPan field, const TPatternEditorFxMenu::TCommands& commands,
                        const char16_t* plain) {
  // An empty field and a plain level both show the column's own name, and only a command can
  // replace it.
  if (field.mValue == kEmptyVolPan || ParseHexPair(field.mValue) <= 128) return TString(plain);
  return CommandShortName(commands, FirstChar(field.mValue), plain);
}

}  // namespace

const char16_t* const TInstrumentPhraseEditorPropertiesView::kReferenceEntry =
    u"Show Full Phrase FX Reference...";

// The controls come first because the later steps fill, colour, hide and relabel them. The
// observers report later changes only, so the handlers are also run once by hand at the end to set
// the initial state.
TInstrumentPhraseEditorPropertiesView::TInstrumentPhraseEditorPropertiesView(
    TVelmoraSong* song, TInstrumentPhraseEditorView* editor, TPatternMasterFont* masterFont)
    : mpSong(song), mEditor(editor), mMasterFont(masterFont) {
  using V = TInstrumentPhraseEditorPropertiesView;
  BuildControls();
  mpSong->SelectedInstrumentBang().AddObserver(this, &V::OnSelectedInstrumentChanged);
  // Without a master font there is nothing to observe, and UpdateEditStepWidth falls back to a
  // fixed cell width.
  if (masterFont) masterFont->ChangedBang().AddObserver(this, &V::OnFontChanged);
  (new TConstLinkedViewValue<const TInstrumentPhrase*>(
       this, TLinkedGetter<const TInstrumentPhrase*>(this, &V::ShownPhrase)))
      ->AddObserver(this, &V::OnCursorChanged);
  (new TConstLinkedViewValue<int>(this, TLinkedGetter<int>(this, &V::CursorPositionValue)))
      ->AddObserver(this, &V::OnCursorChanged);
  // The sample effects column is left out because OnColumnShown hides nothing for it. Its amount
  // slider follows that column through CanEditEffectAmount instead.
  for (bool (V::*shown)() const : {&V::InstrumentColumnShown, &V::VolumeColumnShown,
                                   &V::PanningColumnShown, &V::DelayColumnShown}) {
    (new TConstLinkedViewValue<bool>(this, TLinkedGetter<bool>(this, shown)))
        ->AddObserver(this, &V::OnColumnShown);
  }
  AttachToInstrument();
  OnSkinChanged();
  // The handler ignores other notification kinds, so the direct call has to pass the after-change
  // kind to have an effect.
  OnColumnShown(nullptr, kNotifyAfterChange);
  UpdateCommandLabels();
}

TInstrumentPhraseEditorPropertiesView::~TInstrumentPhraseEditorPropertiesView() {
  // The controls observe linked values this view owns, which die before
  // the children.
  if (mpTopRow) RemoveChild(mpTopRow.Get());
  mpTopRow = nullptr;
}

namespace {

// Texts for labels, tool tips and the reference page's title pass through here, so that a macro
// such as $MProductString in them is replaced before display.
TString BarText(const char16_t* text) { return ExpandProductMacros(TString(text)); }

// Sets the margin only. The caller adds the children first and then calls FitToContent, as the
// size depends on them. It serves both row and column layouts.
template <typename TLayout>
TPtr<TLayout> FittedLayout(int32_t margin) {
  TPtr<TLayout> layout(new TLayout());
  layout->SetMargin(margin);
  return layout;
}

// A 2-pixel panel of free height between groups.
TPtr<TView> GroupSeparator() {
  TPtr<TDynamicRowLayoutView> row = FittedLayout<TDynamicRowLayoutView>(2);
  TPtr<TBackgroundView> line(new TBackgroundView(22));
  line->SetSize(2, 2);
  // The width stays at 2 while the height may grow, which lets the line follow the height of the
  // row it separates.
  line->SetLengths(NewFixedLength(2),
                   NewGrowingLength(2));
  row->AddChild(line);
  FitToContent(*row);
  return row;
}

// 72 x 14, 2 pixels beyond the group's margin left and right.
TPtr<TView> SliderRow(const TPtr<TMiniSlider<int>>& slider) {
  TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
  row->SetMargins(-2, -2, 2, 2);
  row->AddChild(FixedSized(slider, 72, 14));
  FitToContent(*row);
  return row;
}

const char16_t kHexDigits[] = u"0123456789ABCDEF";

TString HtmlText(TString text) {
  // The ampersand must be replaced first. Done later, it would also hit the ampersands of the
  // other entities and turn &lt; into &amp;lt;.
  text.ReplaceAll(TString(u"&"), TString(u"&amp;"));
  text.ReplaceAll(TString(u"<"), TString(u"&lt;"));
  text.ReplaceAll(TString(u">"), TString(u"&gt;"));
  // The line break tag comes last, since the replacements above would otherwise escape its own
  // angle brackets and show it as text.
  text.ReplaceAll(TString(u"\n"), TString(u"<br>"));
  return text;
}

}  // namespace

// Returns the HTML page as separate lines, with a heading and a table for each command group and a
// row for each command. Texts taken from the command tables go through HtmlText, so a letter or
// description containing markup characters can't break the page.
TStringList EffectReferencePage() {
  struct TSection {
    const char16_t* mpTitle;
    TPatternEditorFxMenu::TCommands mCommands;
  };
  const TSection sections[] = {
      {u"Volume Commands", TPatternEditorFxMenu::VolumeCommands()},
      {u"Panning Commands", TPatternEditorFxMenu::PanningCommands()},
      {u"Sample Commands", TPatternEditorFxMenu::SampleCommands()},
      {u"Track Commands", TPatternEditorFxMenu::TrackCommands()},
      {u"Global Commands", TPatternEditorFxMenu::GlobalCommands()},
  };
  TStringList lines;
  lines.Append(TString(u"<!DOCTYPE html>"));
  lines.Append(TString(u"<html><head><meta charset=\"utf-8\"><title>") +
               HtmlText(BarText(u"$MProductString Phrase FX Commands")) +
               TString(u"</title></head><body>"));
  for (const TSection& section : sections) {
    lines.Append(TString(u"<h2>") + HtmlText(TString(section.mpTitle)) + TString(u"</h2><table>"));
    for (const TPatternEditorFxMenu::TPatternCommand& command : section.mCommands) {
      // The letter is a number in the table, so it is placed before a terminating zero to form a
      // one-character string.
      const char16_t letter[] = {char16_t(command.mLetter), 0};
      lines.Append(TString(u"<tr><td><b>") + HtmlText(TString(letter)) +
                   TString(u"</b></td><td>") + HtmlText(command.mShortName) +
                   TString(u"</td><td>") + HtmlText(command.mDescription) +
                   TString(u"</td></tr>"));
    }
    lines.Append(TString(u"</table>"));
  }
  lines.Append(TString(u"</body></html>"));
  return lines;
}

// Creates the labels, switches, command buttons and sliders first, then arranges them into groups
// from left to right. A group is fitted to its content before it joins the row, and the row is
// fitted last, because an outer layout is measured from the sizes of its children.
void TInstrumentPhraseEditorPropertiesView::BuildControls() {
  using V = TInstrumentPhraseEditorPropertiesView;
  mpTopRow = new TDynamicRowLayoutView();
  mpTopRow->SetSpacing(2);
  mpTopRow->SetMargin(2);
  mpTopRow->SetVerticalAlignment(TLayoutAlignment(0));
  const char16_t* const labelTexts[kLabelCount] = {u"Note  \u27A4", u"Sample", u"Volume",
                                                   u"Panning",         u"Delay",  u"No FX"};
  // The texts are assigned by position, so their order has to match the TLabel values that index
  // mLabels elsewhere. The custom colour kind lets UpdateLabelHighlight recolour them.
  for (int i = 0; i < kLabelCount; ++i) {
    mLabels[size_t(i)] = new TTextView(BarText(labelTexts[i]), kTextColorCustom, 0);
  }
  // The switches of the optional sub-columns.
  struct TSwitchPlan {
    bool (V::*mpShown)() const;
    void (V::*mpShow)(bool);
    const char16_t* mpIcon;
    const char16_t* mpToolTip;
    const char16_t* mpBinding;
  };
  // The entries are stored by position in mColumnSwitches and fetched by the TColumnSwitch values
  // below. A reordered entry would put a switch into another column's group.
  const TSwitchPlan switches[kColumnSwitchCount] = {
      {&V::InstrumentColumnShown, &V::ShowInstrumentColumn,
       u"Icons/Transport_ViewInstrumentColumn.bmp",
       u"Show/hide the sample column in the phrase editor.", u"View/Hide Instrument Column"},
      {&V::VolumeColumnShown, &V::ShowVolumeColumn, u"Icons/Transport_ViewVolumeColumn.bmp",
       u"Show/hide the volume column in the phrase editor.", u"View/Hide Volume Column"},
      {&V::PanningColumnShown, &V::ShowPanningColumn, u"Icons/Transport_ViewPanColumn.bmp",
       u"Show/hide the panning column in the phrase editor.", u"View/Hide Panning Column"},
      {&V::DelayColumnShown, &V::ShowDelayColumn, u"Icons/Transport_ViewDelayColumn.bmp",
       u"Show/hide the delay column in the phrase editor.", u"View/Hide Delay Column"},
      {&V::SampleEffectsColumnShown, &V::ShowSampleEffectsColumn,
       u"Icons/Transport_ViewSampleEffectsColumn.bmp",
       u"Show/hide the sample effects column in the phrase editor.",
       u"View/Hide Sample FX Column"},
  };
  for (int i = 0; i < kColumnSwitchCount; ++i) {
    const TSwitchPlan& plan = switches[i];
    // The linked value calls the phrase's getter and setter, so the switch also follows a column
    // that is shown or hidden elsewhere.
    TPtr<TSwitchButton<bool>> button(new TSwitchButton<bool>(
        *new TLinkedViewValue<bool>(this, TLinkedGetter<bool>(this, plan.mpShown),
                                    TLinkedSetter<bool>(this, plan.mpShow)),
        TSwitchButtonStyle(5)));
    const TPtr<TRecolorableBitmap> icon = LoadKeyedSkinIcon(TString(plan.mpIcon));
    button->SetIcons(icon, icon, true);
    button->SetToolTip(BarText(plan.mpToolTip));
    button->SetKeyBindingHandler(
        PhraseEditorKeyHandler(TString(u"Columns"), TString(plan.mpBinding)));
    mColumnSwitches[size_t(i)] = FixedSized(button, 24, 18);
  }
  const auto commandButton = [&](const char16_t* toolTip, void (V::*show)()) {
    TPtr<TButton> button(new TButton());
    const TPtr<TRecolorableBitmap> arrow = LoadKeyedSkinIcon(TString(u"Icons/ArrowDown.bmp"));
    button->SetBitmaps(arrow, arrow, true);
    button->SetToolTip(BarText(toolTip));
    // The click comes long after this method has returned, so the callback captures the method
    // pointer by value and not by reference.
    button->SetClickedCallback([this, show] { (this->*show)(); });
    return FixedSized(button, 18, 18);
  };
  mpVolumeCommandButton =
      commandButton(u"Insert/View Volume FX Commands.", &V::ShowVolumeCommandMenu);
  mpPanningCommandButton =
      commandButton(u"Insert/View Panning FX Commands.", &V::ShowPanningCommandMenu);
  mpSampleCommandButton =
      commandButton(u"Insert/View Sample FX Commands.", &V::ShowSampleCommandMenu);
  const auto slider = [&](int (V::*get)() const, void (V::*set)(int), int maximum,
                          int defaultValue, bool bipolar, bool (V::*enabled)() const) {
    TPtr<TMiniSlider<int>> made(new TMiniSlider<int>(
        new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, get), TLinkedSetter<int>(this, set)),
        TRange<int>{0, maximum}, defaultValue, bipolar));
    // Enabling is asked through a callback, so a slider follows the cursor without a notification
    // of its own.
    made->SetEnabledCallback([this, enabled] { return (this->*enabled)(); });
    return made;
  };
  // The default is the level an empty field shows, so setting a plain field to its default empties
  // the field again. Panning works the same way, with its slider starting out bipolar.
  mpVolumeSlider = slider(&V::VolumeValue, &V::SetVolumeValue, 128, kEmptyVolume, false,
                          &V::IsCursorInNoteColumns);
  mpPanningSlider = slider(&V::PanningValue, &V::SetPanningValue, 128, kEmptyPanning, true,
                           &V::IsCursorInNoteColumns);
  mpDelaySlider =
      slider(&V::DelayValue, &V::SetDelayValue, 255, 0, false, &V::IsCursorInNoteColumns);
  // This slider has its own enabling rule, because its amount may belong to a note column or to an
  // effect column.
  mpEffectAmountSlider = slider(&V::EffectAmountValue, &V::SetEffectAmountValue, 255, 0, false,
                                &V::CanEditEffectAmount);

  // 1. The edit step, mappable.
  TPtr<TDynamicColumnLayoutView> stepGroup = FittedLayout<TDynamicColumnLayoutView>(2);
  TPatternEditorPrefs* prefs = TPatternEditorPrefs::Instance();
  // Stands in as the edit step when there are no preferences. It is static because the value box
  // is handed a reference to it, which must outlive this method; boxes made this way share the one
  // value.
  static TObservableBaseType<int> sNoPrefs{1};
  // The cast gives both branches of the conditional the common base type, so the box is bound to
  // the preference itself and not to a copy.
  mpEditStepBox =
      new TValueBox<int>(prefs ? static_cast<TValue<int>&>(prefs->mPatternEditStep) : sNoPrefs,
                         TRange<int>{0, 64});
  mpEditStepBox->SetToolTip(BarText(u"Step length used in the phrase editor."));
  mpEditStepBox->SetOverlayView(TPtr<TView>(
      new TMidiMappingFrame(TString(u"Transport:Edit:Edit Mode Step [Set]"), TString(), nullptr)));
  stepGroup->AddChild(mpEditStepBox);
  // The box needs its width before the group is fitted around it in the next step.
  UpdateEditStepWidth();
  FitToContent(*stepGroup);
  mpTopRow->AddChild(stepGroup);
  AddSpacer(*mpTopRow, TSurfaceSize{1, 1});

  // 2. The note.
  TPtr<TDynamicColumnLayoutView> noteGroup = FittedLayout<TDynamicColumnLayoutView>(2);
  noteGroup->AddChild(FixedSized(mLabels[kNoteLabel], 48, 18));
  mpNotePopup = new TPopUpMenu(new TLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &V::NoteValue), TLinkedSetter<int>(this, &V::SetNoteValue)));
  // The position of an entry is its meaning. Entry 0 is the empty note, entries 1 to 120 are notes
  // 0 to 119, and OFF is entry 121, stored as 120. Inserting or dropping an entry would shift what
  // SetNoteValue stores.
  TStringList notes;
  notes.Append(TString(u"---"));
  for (int note = 0; note < 120; ++note) {
    notes.Append(NoteValueToString(note, TRange<int32_t>{0, 119}, kPatternLineNoteOff));
  }
  notes.Append(TString(u"OFF"));
  mpNotePopup->SetEntries(notes);
  mpNotePopup->SetSeparatorAfterFirst(true);
  mpNotePopup->SetSeparatorBeforeLast();
  mpNotePopup->SetEnabledCallback([this] { return IsCursorInNoteColumns(); });
  noteGroup->AddChild(FixedSized(mpNotePopup, 48, 18));
  FitToContent(*noteGroup);
  mpTopRow->AddChild(noteGroup);

  // 3. The sample, or the keyzones playing without a sample column.
  TPtr<TDynamicColumnLayoutView> sampleGroup = FittedLayout<TDynamicColumnLayoutView>(2);
  sampleGroup->AddChild(TPtr<TView>(new TViewPair(TPtr<TView>(mColumnSwitches[kInstrumentSwitch].Get()),
                                                  FixedSized(mLabels[kSampleLabel], 60, 18), 2)));
  // The entries are missing here, as they depend on the instrument. RebuildSampleEntries supplies
  // them, first when the constructor attaches to an instrument.
  mpSamplePopup = new TPopUpMenu(new TLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &V::SampleValue),
      TLinkedSetter<int>(this, &V::SetSampleValue)));
  mpSamplePopup->SetSeparatorAfterFirst(true);
  mpSamplePopup->SetEnabledCallback([this] { return IsCursorInNoteColumns(); });
  sampleGroup->AddChild(FixedSized(mpSamplePopup, 100, 18));
  // Takes the popup's place when the sample column is hidden. Both are children of the group, and
  // OnColumnShown shows exactly one of them.
  mpPlayKeyzonesLabel = new TTextView(BarText(u"Play Keyzones"), kTextColorCustom, 0);
  sampleGroup->AddChild(FixedSized(mpPlayKeyzonesLabel, 100, 18));
  FitToContent(*sampleGroup);
  mpTopRow->AddChild(sampleGroup);
  mpTopRow->AddChild(GroupSeparator());

  // 4 and 5. Volume and panning with their command menus.
  const auto levelGroup = [&](TColumnSwitch which, TLabel label, const TPtr<TButton>& button,
                              const TPtr<TMiniSlider<int>>& levelSlider) {
    // The switch, label and menu button share the upper row and the slider sits below. The inner
    // row is fitted first, so that the group measures its final size.
    TPtr<TDynamicColumnLayoutView> group = FittedLayout<TDynamicColumnLayoutView>(2);
    TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
    row->AddChild(mColumnSwitches[size_t(which)]);
    row->AddChild(FixedSized(mLabels[size_t(label)], 60, 18));
    row->AddChild(button);
    FitToContent(*row);
    group->AddChild(row);
    group->AddChild(SliderRow(levelSlider));
    FitToContent(*group);
    mpTopRow->AddChild(group);
    mpTopRow->AddChild(GroupSeparator());
  };
  levelGroup(kVolumeSwitch, kVolumeLabel, mpVolumeCommandButton, mpVolumeSlider);
  levelGroup(kPanningSwitch, kPanningLabel, mpPanningCommandButton, mpPanningSlider);

  // 6. Delay.
  TPtr<TDynamicColumnLayoutView> delayGroup = FittedLayout<TDynamicColumnLayoutView>(2);
  delayGroup->AddChild(TPtr<TView>(new TViewPair(TPtr<TView>(mColumnSwitches[kDelaySwitch].Get()),
                                                 FixedSized(mLabels[kDelayLabel], 48, 18), 2)));
  delayGroup->AddChild(SliderRow(mpDelaySlider));
  FitToContent(*delayGroup);
  mpTopRow->AddChild(delayGroup);
  mpTopRow->AddChild(GroupSeparator());

  // 7. The sample effect and its amount.
  TPtr<TDynamicColumnLayoutView> effectGroup = FittedLayout<TDynamicColumnLayoutView>(2);
  TPtr<TDynamicRowLayoutView> effectRow(new TDynamicRowLayoutView());
  effectRow->AddChild(
      TPtr<TView>(new TViewPair(TPtr<TView>(mColumnSwitches[kSampleEffectsSwitch].Get()),
                                FixedSized(mLabels[kEffectLabel], 60, 18), 2)));
  effectRow->AddChild(mpSampleCommandButton);
  FitToContent(*effectRow);
  effectGroup->AddChild(effectRow);
  effectGroup->AddChild(SliderRow(mpEffectAmountSlider));
  FitToContent(*effectGroup);
  mpTopRow->AddChild(effectGroup);

  FitToContent(*mpTopRow);
  AddChild(mpTopRow);
  FitToRow();
}

// Gives the view and its row the row's minimum size. It has to run again after a change of width
// or visibility inside the row, as the font and column handlers do.
void TInstrumentPhraseEditorPropertiesView::FitToRow() {
  const TSurfaceSize minimum = mpTopRow->MinimumSize();
  SetSize(minimum.mWidth, minimum.mHeight);
  mpTopRow->SetSize(minimum.mWidth, minimum.mHeight);
}

void TInstrumentPhraseEditorPropertiesView::UpdateEditStepWidth() {
  const TPatternMasterFont* font = mMasterFont.Get();
  // Three character cells and 2 extra pixels: 26 with the fallback cell width of 8. The height of
  // 36 equals the two stacked 18-pixel rows of the note group.
  const int width = 3 * (font ? font->CellWidth() : 8) + 2;
  mpEditStepBox->SetSize(width, 36);
  mpEditStepBox->SetLengths(NewFixedLength(width),
                            NewGrowingLength(36));
}

void TInstrumentPhraseEditorPropertiesView::OnFontChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  UpdateEditStepWidth();
  FitToRow();
}

// The row is null until BuildControls creates it and again once the destructor has dropped it, and
// a resize at such a time must do nothing.
void TInstrumentPhraseEditorPropertiesView::OnResized() {
  if (mpTopRow) mpTopRow->SetSize(Width(), Height());
}

// Edits to the fields on the line are not observed here, so this poll is what brings the command
// names up to date.
void TInstrumentPhraseEditorPropertiesView::Refresh() { UpdateCommandLabels(); }

// The custom colours are mixed from theme colours and stored in the labels, so they must be
// computed again when the theme changes.
void TInstrumentPhraseEditorPropertiesView::OnSkinChanged() {
  mpPlayKeyzonesLabel->SetCustomColor(BlendColors(MainThemeColor(TSkinColors::kMainBack),
                                                  MainThemeColor(TSkinColors::kMainFont), 128));
  UpdateLabelHighlight();
}

// ---- following the phrase, the cursor and the instrument

int TInstrumentPhraseEditorPropertiesView::CursorPositionValue() const {
  // Without a phrase the position is reported as -1. The phrase itself is linked separately, since
  // two phrases can have their cursors at the same position and a switch between them would then
  // go unnoticed here.
  const TInstrumentPhrase* phrase = Phrase();
  return phrase ? phrase->CursorPosition() : -1;
}

void TInstrumentPhraseEditorPropertiesView::OnCursorChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateLabelHighlight();
}

void TInstrumentPhraseEditorPropertiesView::OnColumnShown(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  const bool instrument = InstrumentColumnShown();
  mpSamplePopup->SetVisible(instrument);
  mpPlayKeyzonesLabel->SetVisible(!instrument);
  // Only the sliders are hidden. The switch and label of a column stay in the row, so the column
  // can be turned on again from here.
  mpVolumeSlider->SetVisible(VolumeColumnShown());
  mpPanningSlider->SetVisible(PanningColumnShown());
  mpDelaySlider->SetVisible(DelayColumnShown());
  // The sample group is one row shorter with only one of its two shown.
  FitToRow();
  UpdateLabelHighlight();
}

void TInstrumentPhraseEditorPropertiesView::OnSelectedInstrumentChanged(TObservable*,
                                                                        TNotificationKind kind) {
  if (kind == kNotifyAfterChange) AttachToInstrument();
}

// Serves both a changed set of samples and a changed sample name, since the entries contain the
// position as well as the name.
void TInstrumentPhraseEditorPropertiesView::OnSamplesChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) RebuildSampleEntries();
}

// The cast gives null both when nothing is selected and when the selection is of another type, and
// callers treat the two alike.
TVelmoraInstrument* TInstrumentPhraseEditorPropertiesView::SelectedInstrument() const {
  return dynamic_cast<TVelmoraInstrument*>(mpSong->SelectedInstrument());
}

void TInstrumentPhraseEditorPropertiesView::AttachToInstrument() {
  TVelmoraInstrument* instrument = SelectedInstrument();
  // Returning early for the same instrument keeps a repeated notification from adding the
  // observers a second time.
  if (instrument == mInstrument.Get()) return;
  using V = TInstrumentPhraseEditorPropertiesView;
  // The observers must leave the previous instrument, or its sample changes would go on rebuilding
  // a list that now belongs to another one.
  if (TVelmoraInstrument* old = mInstrument.Get()) {
    old->SampleGenerator().SamplesChangedObservable().RemoveObserver(this, &V::OnSamplesChanged);
    old->SampleGenerator().SampleNameChangedBang().RemoveObserver(this, &V::OnSamplesChanged);
  }
  // Set before the rebuild at the end, which reads its samples from this member.
  mInstrument = instrument;
  if (instrument) {
    instrument->SampleGenerator().SamplesChangedObservable().AddObserver(this,
                                                                         &V::OnSamplesChanged);
    instrument->SampleGenerator().SampleNameChangedBang().AddObserver(this, &V::OnSamplesChanged);
  }
  RebuildSampleEntries();
}

// Entry 0 is None and sample i is entry i + 1, the numbering that SampleValue and SetSampleValue
// expect. Without an instrument, None is the only entry.
void TInstrumentPhraseEditorPropertiesView::RebuildSampleEntries() {
  TStringList entries;
  entries.Append(TString(u"None"));
  if (const TVelmoraInstrument* instrument = mInstrument.Get()) {
    const TInstrumentSampleGenerator& samples = instrument->SampleGenerator();
    // The cap makes FD, sample 253, the last one offered, so an index fits two hex digits and its
    // entry number fits a byte.
    const int count = std::min(samples.SampleCount(), 254);
    for (int i = 0; i < count; ++i) {
      // The index is written as two hex digits and a space: sample 26 has the high digit 1 and the
      // low digit 10, which gives 1A.
      const char16_t index[] = {kHexDigits[(i >> 4) & 15], kHexDigits[i & 15], u' ', 0};
      entries.Append(TString(index) + samples.Sample(i)->Mapping().DisplayName());
    }
  }
  mpSamplePopup->SetEntries(entries);
}

// ---- the column switches

bool TInstrumentPhraseEditorPropertiesView::InstrumentColumnShown() const {
  // Without a phrase, this getter and its siblings below report a hidden column, and their setters
  // do nothing.
  const TInstrumentPhrase* phrase = Phrase();
  return phrase && phrase->InstrumentColumnIsVisible();
}
void TInstrumentPhraseEditorPropertiesView::ShowInstrumentColumn(bool shown) {
  if (TInstrumentPhrase* phrase = Phrase()) phrase->SetInstrumentColumnVisible(shown);
}
bool TInstrumentPhraseEditorPropertiesView::VolumeColumnShown() const {
  const TInstrumentPhrase* phrase = Phrase();
  return phrase && phrase->VolumeColumnIsVisible();
}
void TInstrumentPhraseEditorPropertiesView::ShowVolumeColumn(bool shown) {
  if (TInstrumentPhrase* phrase = Phrase()) phrase->SetVolumeColumnVisible(shown);
}
bool TInstrumentPhraseEditorPropertiesView::PanningColumnShown() const {
  const TInstrumentPhrase* phrase = Phrase();
  return phrase && phrase->PanningColumnIsVisible();
}
void TInstrumentPhraseEditorPropertiesView::ShowPanningColumn(bool shown) {
  if (TInstrumentPhrase* phrase = Phrase()) phrase->SetPanningColumnVisible(shown);
}
bool TInstrumentPhraseEditorPropertiesView::DelayColumnShown() const {
  const TInstrumentPhrase* phrase = Phrase();
  return phrase && phrase->DelayColumnIsVisible();
}
void TInstrumentPhraseEditorPropertiesView::ShowDelayColumn(bool shown) {
  if (TInstrumentPhrase* phrase = Phrase()) phrase->SetDelayColumnVisible(shown);
}
// Beyond its switch, this column's visibility decides whether the effect amount slider edits the
// note column's own effect, as EditsSampleEffectAmount tests.
bool TInstrumentPhraseEditorPropertiesView::SampleEffectsColumnShown() const {
  const TInstrumentPhrase* phrase = Phrase();
  return phrase && phrase->SampleEffectsColumnIsVisible();
}
void TInstrumentPhraseEditorPropertiesView::ShowSampleEffectsColumn(bool shown) {
  if (TInstrumentPhrase* phrase = Phrase()) phrase->SetSampleEffectsColumnVisible(shown);
}

// ---- labels

void TInstrumentPhraseEditorPropertiesView::UpdateLabelHighlight() {
  const TInstrumentPhrase* phrase = Phrase();
  // Without a phrase there is no cursor to follow, so the labels keep the colours they have.
  if (!phrase) return;
  const TColor back = MainThemeColor(TSkinColors::kMainBack);
  const TColor font = MainThemeColor(TSkinColors::kMainFont);
  const TColor normal = BlendColors(back, font, 167);
  // The labels are all reset first, so the previously highlighted one loses its colour without
  // having to be remembered.
  for (const TPtr<TTextView>& label : mLabels) label->SetCustomColor(normal);
  // This choice stands when the cursor is outside the note columns. Inside them, the field under
  // the cursor decides, and fields not named below count as the note.
  TLabel highlighted = kEffectLabel;
  if (phrase->IsCursorInNoteColumns()) {
    using C = TPatternLineContainer;
    switch (phrase->NoteColumnFieldAt(phrase->CursorSubColumnInNoteColumn())) {
      case C::kInstrumentField: highlighted = kSampleLabel; break;
      case C::kVolumeField: highlighted = kVolumeLabel; break;
      case C::kPanningField: highlighted = kPanningLabel; break;
      case C::kDelayField: highlighted = kDelayLabel; break;
      case C::kSampleEffectNumberField:
      case C::kSampleEffectAmountField: highlighted = kEffectLabel; break;
      default: highlighted = kNoteLabel; break;
    }
  }
  mLabels[size_t(highlighted)]->SetCustomColor(font);
}

void TInstrumentPhraseEditorPropertiesView::UpdateCommandLabels() {
  // Polled every frame: the texts are made again only when a field they
  // name changed.
  const TPatternLineNoteColumn column = CursorNoteColumn();
  const bool amount = EditsSampleEffectAmount();
  // Packs what the labels depend on into one number: volume in bits 0 to 15, panning from 16, the
  // effect number from 32 and the source flag in bit 48. The flag tells a note column's effect
  // from an effect column's with the same number. A further field that influences a label must be
  // added here, or its changes would not show.
  const int64_t key = int64_t(column.mVolume.mValue) | int64_t(column.mPanning.mValue) << 16 |
                      int64_t(amount ? column.mEffectNumber.mValue
                                     : CursorEffectColumn().mNumber.mValue)
                          << 32 |
                      int64_t(amount) << 48;
  if (key == mCommandLabelKey) {
    return;
  }
  mCommandLabelKey = key;
  mLabels[kVolumeLabel]->SetText(VolumeLabelText());
  // The text also tells whether a command is present. The name compared below must stay equal to
  // the plain name in PanningLabelText, or plain levels would lose their bipolar slider.
  const TString panning = PanningLabelText();
  mLabels[kPanningLabel]->SetText(panning);
  // A panning command's amount starts at the track's left.
  mpPanningSlider->SetBipolar(panning == TString(u"Panning"));
  mLabels[kEffectLabel]->SetText(EffectLabelText());
}

bool TInstrumentPhraseEditorPropertiesView::CanEditEffectAmount() const {
  // In a note column without the sample effects column there is no amount to edit, so the slider
  // is disabled there. The phrase is tested before its column is asked for.
  return IsCursorInEffectColumns() || (Phrase() && Phrase()->SampleEffectsColumnIsVisible());
}

// ---- command menus

void TInstrumentPhraseEditorPropertiesView::OpenCommandMenu(TButton& button,
                                                            TMenuEntry::TEntries entries) {
  // Command menus all end with this entry, which is why it is appended here and not by the methods
  // that build them.
  const TPtr<TMenuEntry> reference(new TMenuEntry([this] { OpenEffectReference(); }));
  reference->SetCaption(TString(kReferenceEntry));
  reference->SetSecondaryText(true, TString());
  entries.Append(reference);
  mCommandMenuEntries = entries;
  // The menu is placed with its left edge at the button's left and its top at the button's lower
  // edge.
  const TRect rect = button.AbsoluteRect();
  // Opens when the view sits in a window; the entries stay for a look.
  if (MainFrame()) {
    TPtr<TContextMenu> menu(new TContextMenu(this, TString(), entries,
                                             TPoint{rect.mX, rect.mY + rect.mHeight}, false));
  }
}

void TInstrumentPhraseEditorPropertiesView::ShowVolumeCommandMenu() {
  // A new builder is made for each opening, so it works on the phrase shown at that moment. The
  // member keeps it alive after this method returns, while the menu is open.
  mpCommandMenu = new TPatternEditorFxMenu(Phrase());
  OpenCommandMenu(*mpVolumeCommandButton,
                  TMenuEntry::TEntries::ConstructWithElement(mpCommandMenu->BuildVolumeMenu()));
}

void TInstrumentPhraseEditorPropertiesView::ShowPanningCommandMenu() {
  mpCommandMenu = new TPatternEditorFxMenu(Phrase());
  OpenCommandMenu(*mpPanningCommandButton,
                  TMenuEntry::TEntries::ConstructWithElement(mpCommandMenu->BuildPanningMenu()));
}

void TInstrumentPhraseEditorPropertiesView::ShowSampleCommandMenu() {
  mpCommandMenu = new TPatternEditorFxMenu(Phrase());
  const TInstrumentPhrase* phrase = Phrase();
  // The note column's effect menu is chosen only when a phrase exists, the cursor is outside its
  // effect columns and its sample effects column is visible. The null test must come before the
  // last condition, which uses the phrase.
  const bool effectColumn =
      IsCursorInEffectColumns() || !phrase || !phrase->SampleEffectsColumnIsVisible();
  const TPtr<TMenuEntry> menu = effectColumn ? mpCommandMenu->BuildEffectColumnMenu()
                                             : mpCommandMenu->BuildSampleEffectMenu();
  // The children are passed instead of the entry itself, so the commands appear at the top level
  // and not inside a submenu.
  OpenCommandMenu(*mpSampleCommandButton, menu->Children());
}

void TInstrumentPhraseEditorPropertiesView::OpenEffectReference() {
  // Written from the tables the menus show, so that it always matches them.
  const TString path = TDirectory::Temp().Path() + TString(u"/PhraseEffectCommands.html");
  TFile file(path);
  // If the file can't be opened, the method ends here and no page is shown.
  if (!file.Open(TFile::kReadWriteNew)) return;
  // The encoding has to agree with the charset named in the page's head, or characters beyond
  // ASCII would be misread.
  WriteTextFileLines(file, EffectReferencePage(), TString(u"UTF-8"), TString(u"\n"));
  // Closed before the page is opened, so that the other program finds the complete file.
  file.Close();
  OpenUrl(TString(u"file://") + path);
}

// The phrase is asked for again on each use and is not kept, so a phrase change in the editor
// takes effect here by itself. Callers must expect null.
TInstrumentPhrase* TInstrumentPhraseEditorPropertiesView::Phrase() const {
  return mEditor ? mEditor->Phrase() : nullptr;
}

// A true result implies that Phrase() is not null. Several methods below rely on this and use the
// phrase without a further check; the same holds for the effect column test.
bool TInstrumentPhraseEditorPropertiesView::IsCursorInNoteColumns() const {
  const TInstrumentPhrase* phrase = Phrase();
  return phrase && phrase->IsCursorInNoteColumns();
}

bool TInstrumentPhraseEditorPropertiesView::IsCursorInEffectColumns() const {
  const TInstrumentPhrase* phrase = Phrase();
  return phrase && phrase->IsCursorInEffectColumns();
}

// Decides whose effect the amount slider and the effect label refer to: true for the note column's
// own effect, false for an effect column. The getter and setter must both ask it, or the slider
// would show one amount and change another.
bool TInstrumentPhraseEditorPropertiesView::EditsSampleEffectAmount() const {
  return IsCursorInNoteColumns() && Phrase()->SampleEffectsColumnIsVisible();
}

// ---- the cursor's line and columns

TPatternLine TInstrumentPhraseEditorPropertiesView::CursorLine() const {
  // Returns a copy that can be edited freely, or an empty line without a phrase. Changes reach the
  // phrase only through StoreCursorLine.
  const TInstrumentPhrase* phrase = Phrase();
  return phrase ? TPatternLine(phrase->Line(mEditor->CursorLine())) : TPatternLine();
}

// Replaces the whole line in one call, so the line must come from CursorLine with its other
// columns intact.
void TInstrumentPhraseEditorPropertiesView::StoreCursorLine(const TPatternLine& line) {
  if (TInstrumentPhrase* phrase = Phrase()) {
    phrase->SetLine(mEditor->CursorLine(), line, true);
  }
}

TPatternLineNoteColumn TInstrumentPhraseEditorPropertiesView::CursorNoteColumn() const {
  // Outside the note columns a default column is returned, so the controls have a value to show
  // while they are disabled.
  if (!IsCursorInNoteColumns()) {
    return TPatternLineNoteColumn();
  }
  // Read in place: the values are polled each frame, a line copy allocates.
  const TInstrumentPhrase& phrase = *Phrase();
  return phrase.Line(mEditor->CursorLine()).NoteColumn(phrase.CursorNoteColumnIndex());
}

void TInstrumentPhraseEditorPropertiesView::SetCursorNoteColumn(
    const TPatternLineNoteColumn& column) {
  // The column index is meaningful only while the cursor is in a note column. An edit made
  // elsewhere is dropped here.
  if (!IsCursorInNoteColumns()) {
    return;
  }
  TPatternLine line = CursorLine();
  line.PutNoteColumn(Phrase()->CursorNoteColumnIndex(), column, false);
  StoreCursorLine(line);
}

TPatternLineEffectColumn TInstrumentPhraseEditorPropertiesView::CursorEffectColumn() const {
  if (!IsCursorInEffectColumns()) {
    return TPatternLineEffectColumn();
  }
  // Read in place as in CursorNoteColumn, since the label poll comes through here as well.
  const TInstrumentPhrase& phrase = *Phrase();
  return phrase.Line(mEditor->CursorLine()).EffectColumn(phrase.CursorEffectColumnIndex());
}

void TInstrumentPhraseEditorPropertiesView::SetCursorEffectColumn(
    const TPatternLineEffectColumn& column) {
  if (!IsCursorInEffectColumns()) {
    return;
  }
  // The same sequence as for a note column: copy the line, replace the one column, store the line.
  TPatternLine line = CursorLine();
  line.PutEffectColumn(Phrase()->CursorEffectColumnIndex(), column, false);
  StoreCursorLine(line);
}

// ---- the value controls

template <typename TEdit>
void TInstrumentPhraseEditorPropertiesView::EditCursorNoteColumn(TEdit edit) {
  // Reads the whole column, lets the caller change a field and writes it back, so the other fields
  // keep their values. With the cursor elsewhere, the edit works on a default column that
  // SetCursorNoteColumn then discards.
  TPatternLineNoteColumn column = CursorNoteColumn();
  edit(column);
  SetCursorNoteColumn(column);
}

int TInstrumentPhraseEditorPropertiesView::NoteValue() const {
  return PopupEntryOfValue(CursorNoteColumn().mNote.mValue, kPatternLineNoteEmpty);
}

// The popup entry is turned back into a stored note: entry 49 stores 48, and entry 0 clears the
// note.
void TInstrumentPhraseEditorPropertiesView::SetNoteValue(int value) {
  EditCursorNoteColumn([&](TPatternLineNoteColumn& column) {
    column.mNote.mValue = ValueOfPopupEntry(value, kPatternLineNoteEmpty);
  });
}

int TInstrumentPhraseEditorPropertiesView::SampleValue() const {
  return PopupEntryOfValue(CursorNoteColumn().mInstrument.mValue, kPatternLineValueEmpty);
}

// Choosing None stores the empty value, while entry 27, shown with index 1A, stores sample 26.
void TInstrumentPhraseEditorPropertiesView::SetSampleValue(int value) {
  EditCursorNoteColumn([&](TPatternLineNoteColumn& column) {
    column.mInstrument.mValue = ValueOfPopupEntry(value, kPatternLineValueEmpty);
  });
}

int TInstrumentPhraseEditorPropertiesView::VolumeValue() const {
  return VolPanSliderValue(CursorNoteColumn().mVolume, kEmptyVolume);
}

void TInstrumentPhraseEditorPropertiesView::SetVolumeValue(int value) {
  EditCursorNoteColumn([&](TPatternLineNoteColumn& column) {
    // The old field is passed along because it decides the result: a command keeps its letter and
    // takes a new digit, while a plain or empty field takes a level.
    column.mVolume = VolPanFieldOfSlider(column.mVolume, value, kEmptyVolume);
  });
}

int TInstrumentPhraseEditorPropertiesView::PanningValue() const {
  return VolPanSliderValue(CursorNoteColumn().mPanning, kEmptyPanning);
}

void TInstrumentPhraseEditorPropertiesView::SetPanningValue(int value) {
  EditCursorNoteColumn([&](TPatternLineNoteColumn& column) {
    column.mPanning = VolPanFieldOfSlider(column.mPanning, value, kEmptyPanning);
  });
}

int TInstrumentPhraseEditorPropertiesView::DelayValue() const {
  return CursorNoteColumn().mDelay.mValue;
}

void TInstrumentPhraseEditorPropertiesView::SetDelayValue(int value) {
  EditCursorNoteColumn([&](TPatternLineNoteColumn& column) {
    // Clamped before the narrowing, as a value of 256 would otherwise wrap to 0.
    column.mDelay.mValue = uint8_t(std::clamp(value, 0, 255));
  });
}

int TInstrumentPhraseEditorPropertiesView::EffectAmountValue() const {
  if (EditsSampleEffectAmount()) {
    return CursorNoteColumn().mEffectValue.mValue;
  }
  return CursorEffectColumn().mValue.mValue;
}

void TInstrumentPhraseEditorPropertiesView::SetEffectAmountValue(int value) {
  const uint8_t amount = uint8_t(std::clamp(value, 0, 255));
  if (EditsSampleEffectAmount()) {
    EditCursorNoteColumn(
        [&](TPatternLineNoteColumn& column) { column.mEffectValue.mValue = amount; });
  } else {
    // Effect columns have no helper like EditCursorNoteColumn, so the read, change and write are
    // spelled out. Outside the effect columns the write is dropped by SetCursorEffectColumn.
    TPatternLineEffectColumn column = CursorEffectColumn();
    column.mValue.mValue = amount;
    SetCursorEffectColumn(column);
  }
}

// ---- the command labels

TString TInstrumentPhraseEditorPropertiesView::VolumeLabelText() const {
  return VolPanLabelText(CursorNoteColumn().mVolume, TPatternEditorFxMenu::VolumeCommands(),
                         u"Volume");
}

TString TInstrumentPhraseEditorPropertiesView::PanningLabelText() const {
  // The last argument is the name that UpdateCommandLabels compares with to choose the slider's
  // mode.
  return VolPanLabelText(CursorNoteColumn().mPanning, TPatternEditorFxMenu::PanningCommands(),
                         u"Panning");
}

TString TInstrumentPhraseEditorPropertiesView::EffectLabelText() const {
  const TPatternLineCharPair number = EditsSampleEffectAmount()
                                          ? CursorNoteColumn().mEffectNumber.mValue
                                          : CursorEffectColumn().mNumber.mValue;
  if (number == kEmptyCommand) return TString(u"No FX");
  // The command letter is the second character of an effect number, unlike in the volume and
  // panning fields, where it comes first. A letter that isn't in the sample command table gives
  // the same text as an empty number.
  return CommandShortName(TPatternEditorFxMenu::SampleCommands(), SecondChar(number), u"No FX");
}

}  // namespace velmora
