/*
 * Edits the properties of the selected samples through controls bound to linked values. A getter
 * reads the anchor, the sample of the one selected row, while a setter writes to every selected
 * sample. After a user action the anchor's value is written once more, which evens out a mixed
 * selection. The two choosers work on the generator's modulation sets and device chains, and are
 * refilled when those or the selected instrument change. Collapsing the body changes the panel's
 * size, which SizeBang announces to the pane around it.
 */
#include "editors/instrument/samples/SamplePropertiesView.h"

#include <cstdio>
#include <type_traits>

#include "editors/instrument/InstrumentEditorPrefs.h"
#include "editors/instrument/samples/SampleNavigatorView.h"
#include "editors/instrument/samples/SamplePaneLayout.h"
#include "foundation/text/AudioValueConverters.h"
#include "editors/instrument/keyzones/SamplePaneHooks.h"
#include "foundation/system/Messages.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/GlobalSongData.h"
#include "player/engine/PlayerEngine.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

using TThis = TSamplePropertiesView;

using SamplePaneLayout::Spacer;

// The anchor's member as the control's type, else the fallback.
template <auto kMember, typename T, auto kFallback>
T ReadMember(TThis* view) {
  // Without an anchor the control shows kFallback, such as 0.5 for panning or entry 1, Note-Off,
  // for the new note action. The cast lets a menu work in plain int whatever type the member
  // stores.
  TSample* sample = view->AnchorSample();
  return sample ? static_cast<T>((sample->*kMember)().Value()) : static_cast<T>(kFallback);
}

// Writes one control value into every selected sample. The cast goes to the member's own value
// type with const and reference stripped, so a menu's int also fits a member that stores another
// type, such as an enum. An empty selection writes nothing.
template <auto kMember, typename T>
void WriteMember(TThis* view, const T& value) {
  for (TSample* sample : view->Selection()) {
    auto& member = (sample->*kMember)();
    member.SetValue(static_cast<std::remove_cvref_t<decltype(member.Value())>>(value));
  }
}

// The anchor's value once more into every selected sample: the whole
// selection ends up with what the anchor shows, even when a choice equal to
// the anchor's value wrote nothing.
template <auto kMember>
void ReapplyMember(TThis* view) {
  TSample* anchor = view->AnchorSample();
  if (!anchor) return;
  // The auto variable is a copy, not a reference into the anchor. Writing to the samples in the
  // loop, the anchor included, cannot change the value being spread.
  const auto value = (anchor->*kMember)().Value();
  for (TSample* sample : view->Selection()) (sample->*kMember)().SetValue(value);
}

// Menu entry and stored index are one apart because entry 0 is "None". A stored -1 shows entry 0
// and a stored 9 shows entry 10, "Group A". No anchor also shows "None".
int ReadMuteGroup(TThis* view) {
  TSample* sample = view->AnchorSample();
  return sample ? sample->MuteGroupIndex().Value() + 1 : 0;
}

// The inverse of ReadMuteGroup: entry 0 stores -1 and entry 10 stores 9. Both offsets have to
// change together.
void WriteMuteGroup(TThis* view, const int& entry) {
  WriteMember<&TSample::MuteGroupIndex, int>(view, entry - 1);
}

// Binds a control to one sample member: reading goes to the anchor through ReadMember, writing to
// the whole selection through WriteMember. The member is a template argument, so each binding gets
// its own pair of plain functions and the value needs to carry only the view.
template <auto kMember, typename T, auto kFallback>
TValue<T>& MemberValue(TThis* view) {
  return *new TLinkedViewValue<T>(view, TLinkedGetter<T>(view, &ReadMember<kMember, T, kFallback>),
                                  TLinkedSetter<T>(view, &WriteMember<kMember, T>));
}

// The label grows from labelWidth while the controls keep their fixed widths, so extra width goes
// to the label and the controls stay at the right edge.
TPtr<TView> PropertiesLine(const char16_t* label, int32_t labelWidth, std::initializer_list<TPtr<TView>> controls) {
  TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
  row->SetVerticalAlignment(kLayoutAlignCenter);
  TPtr<TTextView> text(new TTextView(TString(label)));
  text->SetLengths(NewGrowingLength(labelWidth), NewFixedLength(18));
  row->AddChild(text);
  for (const TPtr<TView>& control : controls) row->AddChild(control);
  row->SetLengths(NewGrowingLength(), NewFixedLength(18));
  return row;
}

// The height is fixed from the content once all the lines are in. A line added to the group later
// would not be counted.
TPtr<TDynamicColumnLayoutView> PropertiesGroup(std::initializer_list<TPtr<TView>> lines) {
  TPtr<TDynamicColumnLayoutView> group(new TDynamicColumnLayoutView());
  group->SetSpacing(2);
  for (const TPtr<TView>& line : lines) group->AddChild(line);
  group->SetLengths(NewGrowingLength(), NewFixedLength(group->MinimumSize().mHeight));
  return group;
}

// The bound value is the position in entries, so their order must match the model's numbering. For
// the new note action, 0 is "Cut", 1 is "Note-Off" and 2 is "Continue".
TPtr<TPopUpMenu> PropertiesMenu(TValue<int>& value, std::initializer_list<const char16_t*> entries,
                                const char16_t* toolTip) {
  TPtr<TPopUpMenu> menu(new TPopUpMenu(&value));
  TStringList names;
  for (const char16_t* entry : entries) names.Append(TString(entry));
  menu->SetEntries(names);
  menu->SetToolTip(TString(toolTip));
  menu->SetLengths(NewFixedLength(80), NewFixedLength(18));
  return menu;
}

// Icon and caption are optional and a null pointer leaves that part out. Both switch states get
// the same icon and the same caption.
TPtr<TSwitchButton<bool>> PropertiesSwitch(TValue<bool>& value, int32_t width, const char16_t* icon,
                                           const char16_t* caption, const char16_t* toolTip) {
  TPtr<TSwitchButton<bool>> button(new TSwitchButton<bool>(value, kSwitchIconRounded));
  if (icon) {
    const TPtr<TBitmap> bitmap(LoadKeyedSkinIcon(TString(icon)));
    button->SetIcons(bitmap, bitmap, true);
  }
  if (caption) button->SetTexts(TString(caption), TString(caption));
  button->SetToolTip(TString(toolTip));
  button->SetLengths(NewFixedLength(width), NewFixedLength(18));
  return button;
}

// A null toolTip sets no fixed text. The beat sync lines box uses this because its tooltip comes
// from a callback.
template <typename T>
void SetBoxSize(TValueBox<T>& box, int32_t width, const char16_t* toolTip) {
  box.SetLengths(NewFixedLength(width), NewFixedLength(18));
  if (toolTip) box.SetToolTip(TString(toolTip));
}

// A confirmed typed value or an arrow step of the box is an action.
template <auto kMember, typename T>
void ReapplyAfterBoxActions(TThis* view, TValueBox<T>& box) {
  box.SetStepHandler([view](TValueBoxStep) { ReapplyMember<kMember>(view); });
  TValueBox<T>* boxPointer = &box;
  box.SetTextEditHandler([view, boxPointer] {
    // The handler acts only when the box is no longer in text editing. While the user is still
    // typing, the selection is left alone.
    if (!boxPointer->Dragger().IsEditingText()) ReapplyMember<kMember>(view);
  });
}

// Covers a click on a mixed selection: after it, all selected samples hold the state that the
// switch shows for the anchor.
template <auto kMember>
void ReapplyAfterClicks(TThis* view, TSwitchButton<bool>& button) {
  button.SetClickHandler([view](TMouseButton) { ReapplyMember<kMember>(view); });
}

// The menu counterpart of ReapplyAfterClicks. The handler ignores its bool argument, so the
// anchor's value is spread whichever way it is called.
template <auto kMember>
void ReapplyAfterChoices(TThis* view, TPopUpMenu& menu) {
  menu.SetSelectHandler([view](bool) { ReapplyMember<kMember>(view); });
}

// The default source of mTimingQuery. With no player engine it returns a default timing, so
// callers get a value in either case.
TThis::TBeatSyncTiming EngineTiming() {
  TPlayerEngine* engine = TPlayerEngine::Instance();
  if (!engine) return {};
  return {engine->FramesPerLine(), int32_t(engine->SampleRate()), engine->SongBpm()};
}

// The anchor's state is read before the write, because afterwards it would already be the new one.
// The pitch modulation warning thus appears only when the anchor goes from off, or from no anchor,
// to on, and not when on is written again.
void WriteAutoSeek(TThis* view, const bool& on) {
  TSample* anchor = view->AnchorSample();
  const bool before = anchor && anchor->AutoSeek().Value();
  WriteMember<&TSample::AutoSeek, bool>(view, on);
  if (on && !before) view->WarnOfPitchModulation();
}

// The linked values take plain functions of the view, so these four adapters fix the bool
// argument: true for modulation sets, false for device chains.
int ReadModulationEntry(TThis* view) { return view->ChosenEntry(true); }
void WriteModulationEntry(TThis* view, const int& entry) { view->ChooseEntry(true, entry); }
int ReadEffectEntry(TThis* view) { return view->ChosenEntry(false); }
void WriteEffectEntry(TThis* view, const int& entry) { view->ChooseEntry(false, entry); }

}  // namespace

// Creates the controls group by group, then arranges them in the collapsible body, adds the header
// and the two chooser rows, and attaches the observers. The three update calls come last because
// they need the finished choosers, the autoseek switch and the complete outer column.
TSamplePropertiesView::TSamplePropertiesView(TSampleNavigatorView* navigatorView, TVelmoraSong* song)
    : mpSampleNavigatorView(navigatorView),
      mpSong(song),
      mpOuterColumn(new TDynamicColumnLayoutView()),
      mpPropertiesColumn(new TDynamicColumnLayoutView()),
      mpPropertiesBody(new TDynamicColumnLayoutView()),
      mTimingQuery(&EngineTiming) {
  const auto selected = [this] { return HasSelection(); };
  // Transpose and finetune can be edited only while the anchor's beat sync is off, as active beat
  // sync determines the pitch itself. No anchor disables them too.
  const auto pitchFree = [this] {
    TSample* anchor = AnchorSample();
    return anchor && !anchor->BeatSyncIsActive().Value();
  };

  // Group 1: level.
  mpVolumeBox = new TValueBox<float>(MemberValue<&TSample::Volume, float, 0.0f>(this), TRange<float>{0.0f, 4.0f});
  mpVolumeBox->SetValueConverter(TPtr<TValueConverter<float>>(new TVolumeValueConverter(0.0f, 4.0f)));
  SetBoxSize(*mpVolumeBox, 80,
             u"Sample's output volume, applied before modulation is applied and before it gets sent to FX chains.");
  ReapplyAfterBoxActions<&TSample::Volume>(this, *mpVolumeBox);
  mpPanningBox = new TValueBox<float>(MemberValue<&TSample::Panning, float, 0.5f>(this), TRange<float>{0.0f, 1.0f});
  mpPanningBox->SetValueConverter(TPtr<TValueConverter<float>>(new TPanValueConverter()));
  SetBoxSize(*mpPanningBox, 80,
             u"Sample's panning, like volume applied before the signal is sent to modulation and effect chains.");
  ReapplyAfterBoxActions<&TSample::Panning>(this, *mpPanningBox);

  // Group 2: pitch.
  mpTransposeBox = new TValueBox<int>(MemberValue<&TSample::Transpose, int, 0>(this), TRange<int>{-120, 120});
  TPtr<TValueConverter<int>> transposeConverter(new TValueConverter<int>(
      TRange<int>{-120, 120}, TString(u"st"), TString(), TString(u"%d"), TString(u"%d")));
  // The two step sizes are 1 semitone and 12 semitones, so the larger one moves by an octave.
  transposeConverter->SetSteps(1, 12);
  mpTransposeBox->SetValueConverter(transposeConverter);
  SetBoxSize(*mpTransposeBox, 80, u"Sample's transpose pitch in semitone steps.");
  ReapplyAfterBoxActions<&TSample::Transpose>(this, *mpTransposeBox);
  // One unit is 1/128 semitone, so 64 is half a semitone. The range ends at 127 on both sides
  // because 128 would already be one full transpose step.
  mpFinetuneBox = new TValueBox<int>(MemberValue<&TSample::Finetune, int, 0>(this), TRange<int>{-127, 127});
  TPtr<TValueConverter<int>> finetuneConverter(new TValueConverter<int>(
      TRange<int>{-127, 127}, TString(), TString(), TString(u"%d"), TString(u"%d")));
  finetuneConverter->SetSteps(1, 10);
  mpFinetuneBox->SetValueConverter(finetuneConverter);
  SetBoxSize(*mpFinetuneBox, 80, u"Sample's finetune pitch in steps of 1/128 semitone.");
  ReapplyAfterBoxActions<&TSample::Finetune>(this, *mpFinetuneBox);
  mpTransposeBox->SetEnabledCallback(pitchFree);
  mpFinetuneBox->SetEnabledCallback(pitchFree);
  mpBeatSyncSwitch = PropertiesSwitch(
      MemberValue<&TSample::BeatSyncIsActive, bool, false>(this), 18, nullptr, nullptr,
      u"When enabled, the sample's pitch will be automatically changed so that it lasts for the stated amount "
      u"of pattern lines. This is especially useful for syncing drumbeat loops.");
  ReapplyAfterClicks<&TSample::BeatSyncIsActive>(this, *mpBeatSyncSwitch);
  mpBeatSyncLinesBox =
      new TValueBox<int>(MemberValue<&TSample::BeatSyncLines, int, 0>(this), TRange<int>{1, 512});
  TPtr<TValueConverter<int>> linesConverter(new TValueConverter<int>(
      TRange<int>{1, 512}, TString(), TString(), TString(u"%d"), TString(u"%d")));
  linesConverter->SetSteps(1, 16);
  mpBeatSyncLinesBox->SetValueConverter(linesConverter);
  SetBoxSize(*mpBeatSyncLinesBox, 62, nullptr);
  // The text depends on the anchor, its line count and the current song timing, so it is asked for
  // through a callback instead of being set once.
  mpBeatSyncLinesBox->SetToolTipCallback([this] { return BeatSyncMessage(); });
  mpApplyBeatSyncButton = new TButton();
  mpApplyBeatSyncButton->SetCaption(TString(u"T"));
  mpApplyBeatSyncButton->SetToolTip(TString(u"Apply current beatsync values as transpose and finetune settings."));
  mpApplyBeatSyncButton->SetLengths(NewFixedLength(18), NewFixedLength(18));
  mpApplyBeatSyncButton->SetClickedCallback([this] { ApplyBeatSync(); });
  ReapplyAfterBoxActions<&TSample::BeatSyncLines>(this, *mpBeatSyncLinesBox);

  // Group 3: triggering.
  mpOneShotSwitch = PropertiesSwitch(MemberValue<&TSample::OneShotTrigger, bool, false>(this), 80, nullptr,
                                     u"One-Shot", u"When enabled note-off messages are ignored.");
  ReapplyAfterClicks<&TSample::OneShotTrigger>(this, *mpOneShotSwitch);
  mpMuteGroupMenu = new TPopUpMenu(new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &ReadMuteGroup),
                                                             TLinkedSetter<int>(this, &WriteMuteGroup)));
  TStringList groups;
  groups.Append(TString(u"None"));
  // The number is printed in hexadecimal, so groups 10 to 15 read "Group A" to "Group F". Together
  // with "None" the menu has 16 entries, numbered 0 to 15.
  for (int group = 1; group <= 15; ++group) {
    char name[16];
    std::snprintf(name, sizeof(name), "Group %X", unsigned(group));
    groups.Append(TString(name));
  }
  mpMuteGroupMenu->SetEntries(groups);
  mpMuteGroupMenu->SetSeparatorAfterFirst(true);
  mpMuteGroupMenu->SetToolTip(TString(u"Samples which are set to the same mute group will cut off each others."));
  mpMuteGroupMenu->SetLengths(NewFixedLength(80), NewFixedLength(18));
  ReapplyAfterChoices<&TSample::MuteGroupIndex>(this, *mpMuteGroupMenu);
  mpNewNoteActionMenu = PropertiesMenu(
      MemberValue<&TSample::NewNoteAction, int, 1>(this), {u"Cut", u"Note-Off", u"Continue"},
      u"Define the New Note Action, i.e. what happens to the previous note when a new note is triggered in the "
      u"same column.");
  // The anchor's action is spread first. WarnOfAutoSeekWithContinue then judges the anchor's
  // choice against the autoseek state of every selected sample.
  mpNewNoteActionMenu->SetSelectHandler([this](bool) {
    ReapplyMember<&TSample::NewNoteAction>(this);
    WarnOfAutoSeekWithContinue(true);
  });

  // Group 4: playback.
  mpDeclickSwitch = PropertiesSwitch(
      MemberValue<&TSample::AutoFade, bool, false>(this), 18, u"Icons/SampleEd_Declick.bmp", nullptr,
      u"When enabled: applies a quick fade to the beginning and end of the sample to prevent clicking. This can "
      u"be especially useful with sliced samples, when slice start/ends do not fall exactly on the DC line.");
  ReapplyAfterClicks<&TSample::AutoFade>(this, *mpDeclickSwitch);
  // MemberValue would bind the plain WriteMember, so the value is put together by hand to go
  // through WriteAutoSeek, which can warn. The tooltip is filled in by UpdateAutoSeekToolTip at
  // the end of the constructor.
  mpAutoSeekSwitch = PropertiesSwitch(
      *new TLinkedViewValue<bool>(this, TLinkedGetter<bool>(this, &ReadMember<&TSample::AutoSeek, bool, false>),
                                  TLinkedSetter<bool>(this, &WriteAutoSeek)),
      80, nullptr, u"Autoseek", u"");
  // Two different warnings belong to this switch. The one about pitch modulation comes from the
  // setter, the one about "Continue" from this handler after the anchor's state has been spread.
  mpAutoSeekSwitch->SetClickHandler([this](TMouseButton) {
    ReapplyMember<&TSample::AutoSeek>(this);
    WarnOfAutoSeekWithContinue(false);
  });
  mpAutoSeekSwitch->SetEnabledCallback([this] {
    TGlobalSongData* global = mpSong ? mpSong->GlobalSongData() : nullptr;
    return HasSelection() && global && global->PlaybackEngineVersion().Value() > 3;
  });
  mpOversampleSwitch = PropertiesSwitch(
      MemberValue<&TSample::Oversample, bool, false>(this), 18, u"Icons/AntiAlias.bmp", nullptr,
      u"When enabled, interpolation is oversampled and band limited. This helps reducing aliasing noise, "
      u"especially when using wave-table alike waveforms that are not multi-sampled, but also requires more CPU "
      u"time.");
  ReapplyAfterClicks<&TSample::Oversample>(this, *mpOversampleSwitch);
  mpInterpolationMenu = PropertiesMenu(
      MemberValue<&TSample::InterpolationMode, int, 0>(this), {u"None", u"Linear", u"Cubic", u"Sinc"},
      u"Define the interpolation method used when re-pitching the sample:\n'None': uses no interpolation at all "
      u"(crude)\n'Linear': interpolates between 2 sample points linearly (lofi)\n'Cubic': interpolates between 4 "
      u"sample points (good)\n'Sinc': interpolates between 64 sample points (HQ)\nLinear or None can be used as "
      u"an effect if you like the aliased sound.\nCubic sounds just great in most situations while also being "
      u"very low on CPU.\nSinc is the best and cleanest interpolation but is pretty high on the CPU.");
  ReapplyAfterChoices<&TSample::InterpolationMode>(this, *mpInterpolationMenu);

  // Transpose, finetune and autoseek are left out because they have conditions of their own.
  // Adding them here would replace those callbacks with the plain selection check.
  for (TControl* control : std::initializer_list<TControl*>{
           mpVolumeBox.Get(), mpPanningBox.Get(), mpBeatSyncSwitch.Get(), mpBeatSyncLinesBox.Get(),
           mpApplyBeatSyncButton.Get(), mpOneShotSwitch.Get(), mpMuteGroupMenu.Get(), mpNewNoteActionMenu.Get(), mpDeclickSwitch.Get(),
           mpOversampleSwitch.Get(), mpInterpolationMenu.Get()}) {
    control->SetEnabledCallback(selected);
  }

  // The body.
  mpPropertiesBody->AddChild(Spacer(4));
  mpPropertiesBody->AddChild(PropertiesGroup({PropertiesLine(u"Volume", 56, {mpVolumeBox}),
                                              PropertiesLine(u"Panning", 56, {mpPanningBox})}));
  mpPropertiesBody->AddChild(Spacer(8));
  // The shorter Beatsync label makes room for three controls: 38 + 18 + 62 + 18 is 136 pixels, the
  // same as 56 + 80 for the single-control lines.
  mpPropertiesBody->AddChild(PropertiesGroup({PropertiesLine(u"Transpose", 56, {mpTransposeBox}),
                                              PropertiesLine(u"Finetune", 56, {mpFinetuneBox}),
                                              PropertiesLine(u"Beatsync", 38, {mpBeatSyncSwitch, mpBeatSyncLinesBox, mpApplyBeatSyncButton})}));
  mpPropertiesBody->AddChild(Spacer(8));
  mpPropertiesBody->AddChild(PropertiesGroup({PropertiesLine(u"Trigger", 56, {mpOneShotSwitch}),
                                              PropertiesLine(u"Mute Group", 56, {mpMuteGroupMenu}),
                                              PropertiesLine(u"NNA", 56, {mpNewNoteActionMenu})}));
  mpPropertiesBody->AddChild(Spacer(8));
  mpPropertiesBody->AddChild(
      PropertiesGroup({PropertiesLine(u"Playback", 38, {mpDeclickSwitch, mpAutoSeekSwitch}),
                       PropertiesLine(u"Interpolation", 56, {mpOversampleSwitch, mpInterpolationMenu})}));
  // The fixed height is measured only after the last group has been added. A new group belongs
  // above this line or it is not counted.
  mpPropertiesBody->SetLengths(NewGrowingLength(), NewFixedLength(mpPropertiesBody->MinimumSize().mHeight));

  // The header that collapses the body.
  SamplePaneLayout::AddSeparator(*mpPropertiesColumn);
  TPtr<TDynamicRowLayoutView> header(new TDynamicRowLayoutView());
  header->SetVerticalAlignment(kLayoutAlignCenter);
  TPtr<TTextView> caption(new TTextView(TString(u"Sample Properties")));
  caption->SetLengths(NewGrowingLength(20), NewFixedLength(caption->Height()));
  header->AddChild(caption);
  // Without preferences there is no expand switch and nothing to observe. UpdateBodyVisibility
  // then keeps the body shown.
  if (TInstrumentEditorPrefs* prefs = TInstrumentEditorPrefs::Instance()) {
    TPtr<TSwitchButton<bool>> expand(new TSwitchButton<bool>(prefs->mSamplePropertiesExpanded, kSwitchIconRounded));
    expand->SetIcons(LoadKeyedSkinIcon(TString(u"Icons/ArrowUp.bmp")),
                     LoadKeyedSkinIcon(TString(u"Icons/ArrowDown.bmp")), true);
    expand->SetToolTip(TString(u"Hide/show the sample properties panel."));
    expand->SetLengths(NewFixedLength(18), NewFixedLength(18));
    header->AddChild(expand);
    prefs->mSamplePropertiesExpanded.AddObserver(this, &TSamplePropertiesView::OnObserved);
  }
  header->SetLengths(NewGrowingLength(), NewFixedLength(header->MinimumSize().mHeight));
  mpPropertiesColumn->AddChild(header);
  mpPropertiesColumn->AddChild(mpPropertiesBody);
  // The chooser rows go into the outer column above the properties column, outside the body, so
  // they stay visible when the body is collapsed.
  TPtr<TDynamicColumnLayoutView> choosers(new TDynamicColumnLayoutView());
  choosers->SetSpacing(2);
  choosers->AddChild(CreateChooserRow(true));
  choosers->AddChild(CreateChooserRow(false));
  choosers->SetLengths(NewGrowingLength(), NewFixedLength(choosers->MinimumSize().mHeight));
  mpOuterColumn->AddChild(choosers);
  mpOuterColumn->AddChild(mpPropertiesColumn);
  AddChild(mpOuterColumn);

  // This observer is attached only once, to the global data present now. A panel built without a
  // song or global data gets no version notifications.
  if (mpSong && mpSong->GlobalSongData()) {
    mpSong->GlobalSongData()->PlaybackEngineVersion().AddObserver(this, &TSamplePropertiesView::OnObserved);
  }
  if (mpSong) mpSong->SelectedInstrumentBang().AddObserver(this, &TSamplePropertiesView::OnObserved);
  // Starts watching the generator of the current instrument and fills both choosers, which have no
  // entries until now. CreateChooserRow must have run for both of them before this.
  AttachToInstrument();
  UpdateAutoSeekToolTip();
  UpdateBodyVisibility();
}

TSamplePropertiesView::~TSamplePropertiesView() {
  if (TInstrumentEditorPrefs* prefs = TInstrumentEditorPrefs::Instance()) {
    prefs->mSamplePropertiesExpanded.RemoveObserverObject(this);
  }
  if (mpSong && mpSong->GlobalSongData()) mpSong->GlobalSongData()->PlaybackEngineVersion().RemoveObserverObject(this);
  if (mpSong) mpSong->SelectedInstrumentBang().RemoveObserverObject(this);
  ObserveGenerator(Generator(), false);
}

// Builds one row of label, chooser and "Edit" button, for modulation sets if the flag is true and
// for device chains if not. It also stores the chooser in mpModulationChooser or mpEffectChooser,
// which ChooseEntry and RebuildChooser use without a null check. The constructor therefore has to
// create both rows before it attaches to the instrument.
TPtr<TView> TSamplePropertiesView::CreateChooserRow(bool modulation) {
  TPtr<TPopUpMenu> chooser(new TPopUpMenu(new TLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, modulation ? &ReadModulationEntry : &ReadEffectEntry),
      TLinkedSetter<int>(this, modulation ? &WriteModulationEntry : &WriteEffectEntry))));
  // The separators set the two special entries apart: "None" at the top and "Create and assign
  // new..." at the bottom, with the sets or chains between them.
  chooser->SetSeparatorAfterFirst(true);
  chooser->SetSeparatorBeforeLast();
  chooser->SetLengths(NewGrowingLength(80), NewFixedLength(18));
  chooser->SetEnabledCallback([this] { return HasSelection(); });
  if (modulation) {
    chooser->SetToolTip(TString(u"Set which volume/pan/pitch/filter modulation the selected mapping(s) should use. "
                                u"'None' bypasses modulation."));
    ReapplyAfterChoices<&TSample::ModulationSetIndex>(this, *chooser);
    mpModulationChooser = chooser;
  } else {
    chooser->SetToolTip(
        TString(u"Set which sample effect chain the selected mapping(s) should use. 'None' bypasses any FX."));
    ReapplyAfterChoices<&TSample::DeviceChainIndex>(this, *chooser);
    mpEffectChooser = chooser;
  }
  TPtr<TButton> edit(new TButton());
  edit->SetCaption(TString(u"Edit"));
  edit->SetToolTip(TString(modulation ? u"Click to open the modulation editor." : u"Click to open the sample FX editor."));
  edit->SetLengths(NewFixedLength(34), NewFixedLength(18));
  edit->SetEnabledCallback([this] { return HasSelection(); });
  edit->SetClickedCallback([this, modulation] { OpenEditor(modulation); });
  TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
  row->SetVerticalAlignment(kLayoutAlignCenter);
  TPtr<TTextView> label(new TTextView(TString(modulation ? u"Mod" : u"FX")));
  label->SetLengths(NewFixedLength(32), NewFixedLength(18));
  row->AddChild(label);
  row->AddChild(chooser);
  row->AddChild(edit);
  row->SetLengths(NewGrowingLength(), NewFixedLength(18));
  return row;
}

// Opens the modulation or effects pane, first selecting the set or chain that the anchor uses so
// that the editor shows that one. An index of -1 means "None" and leaves the generator's selection
// as it was. With no hook installed it returns at once, so that selection does not move without an
// editor opening.
void TSamplePropertiesView::OpenEditor(bool modulation) {
  const SamplePaneHooks::TPane pane = modulation ? SamplePaneHooks::kModulation : SamplePaneHooks::kEffects;
  if (!SamplePaneHooks::Hook(pane)) return;
  TInstrumentSampleGenerator* generator = Generator();
  TSample* anchor = AnchorSample();
  if (generator && anchor) {
    const int index = modulation ? anchor->ModulationSetIndex().Value() : anchor->DeviceChainIndex().Value();
    if (index >= 0) {
      modulation ? generator->SetSelectedModulationSetIndex(index) : generator->SetSelectedDeviceChainIndex(index);
    }
  }
  SamplePaneHooks::Call(pane);
}

// Makes the tooltip text of the beat sync lines box from the anchor alone. The check for sample
// data comes first, so a false result from BeatSyncPitch below can only mean that the pitch does
// not fit. It also ensures that the timing has been filled before its tempo is printed.
TString TSamplePropertiesView::BeatSyncMessage() const {
  TSample* anchor = AnchorSample();
  if (!anchor || !anchor->HasSampleData()) return TString(u"No sample present.");
  TBeatSyncTiming timing;
  int transpose = 0;
  int finetune = 0;
  const bool fits = BeatSyncPitch(timing, transpose, finetune);
  char text[256];
  const int lines = anchor->BeatSyncLines().Value();
  // The returned length is where the second part starts. It overwrites the terminating zero of the
  // first part, so the two lines become one string.
  int length = std::snprintf(text, sizeof(text), "Transpose values for Sync '%d', Note 'C-4', Tempo '%.9g':\n", lines,
                             double(timing.mBpm));
  if (fits) {
    std::snprintf(text + length, sizeof(text) - size_t(length), "Transpose: '%d', Finetune: '%d'", transpose,
                  finetune);
  } else {
    std::snprintf(text + length, sizeof(text) - size_t(length), "Sample is too large or to small to be transposed.");
  }
  return TString(text);
}

// Computes the transpose and finetune that make the anchor last for its beat sync lines. It
// returns false without an anchor or sample data, leaving the timing as passed in, and also when
// the sample reports that no pitch fits. The outputs are to be used only after a true result. The
// cast drops any fraction of the frames per line.
bool TSamplePropertiesView::BeatSyncPitch(TBeatSyncTiming& timing, int& transpose, int& finetune) const {
  TSample* anchor = AnchorSample();
  if (!anchor || !anchor->HasSampleData()) return false;
  timing = mTimingQuery();
  return anchor->BeatSyncTransposeAndFinetune(int(timing.mFramesPerLine), timing.mSampleRate, transpose, finetune);
}

// Turns the beat sync result into ordinary pitch settings. The values are computed from the anchor
// only, yet written to every selected sample, whatever the lengths of the others. The beat sync
// switch itself is not changed. If no pitch fits, nothing is written.
void TSamplePropertiesView::ApplyBeatSync() {
  TBeatSyncTiming timing;
  int transpose = 0;
  int finetune = 0;
  if (!BeatSyncPitch(timing, transpose, finetune)) return;
  WriteMember<&TSample::Transpose, int>(this, transpose);
  WriteMember<&TSample::Finetune, int>(this, finetune);
}

// Looks at all modulation sets of the instrument, not only those that the selected samples use.
// One set with a device for the pitch target is enough to show the message.
void TSamplePropertiesView::WarnOfPitchModulation() {
  TInstrumentSampleGenerator* generator = Generator();
  if (!generator) return;
  constexpr int kPitchTarget = 2;
  bool pitchModulated = false;
  for (int i = 0; i < generator->ModulationSetCount(); ++i) {
    pitchModulated = pitchModulated || generator->ModulationSet(i)->DeviceCountOfTarget(kPitchTarget) > 0;
  }
  if (!pitchModulated) return;
  ShowWarningMessage(TString(u"Please note: The sample autoseek feature unfortunately does not work together with "
                             u"instrument pitch modulation. Instrument pitch modulation will thus not be applied as "
                             u"long as autoseek is enabled."),
                     TString(u"Pitch envelope disabled"));
}

// Warns when autoseek and the "Continue" action meet in the selection. The flag tells which of the
// two was just changed: the anchor must have that one switched on, and some selected sample must
// have the other. If the user picks "Continue" for three samples and one of them has autoseek on,
// the message appears once. If the user picks "Cut", the check ends at the anchor.
void TSamplePropertiesView::WarnOfAutoSeekWithContinue(bool fromNewNoteAction) {
  // The position of "Continue" in the entries of mpNewNoteActionMenu. Reordering that menu would
  // break this comparison.
  constexpr int kContinue = 2;
  TSample* anchor = AnchorSample();
  if (!anchor) return;
  if (fromNewNoteAction ? anchor->NewNoteAction().Value() != kContinue : !anchor->AutoSeek().Value()) return;
  bool clash = false;
  for (TSample* sample : Selection()) {
    clash = clash || (fromNewNoteAction ? sample->AutoSeek().Value() : sample->NewNoteAction().Value() == kContinue);
  }
  if (!clash) return;
  ShowWarningMessage(TString(u"Please note: Autoseek is not compatible with an NNA setting of 'Continue'. Regular "
                             u"playback will work as expected but autoseek samples that have 'continued' through "
                             u"several new note triggers might not get heard when the song is started somewhere in "
                             u"the middle."),
                     TString(u"Autoseek & NNA Continue"));
}

// Looks the generator up anew on each call, so the result follows the song's selected instrument.
// It is null without a song, without a selected instrument or when the instrument is of another
// type, and callers have to check for that.
TInstrumentSampleGenerator* TSamplePropertiesView::Generator() const {
  auto* instrument = mpSong ? dynamic_cast<TVelmoraInstrument*>(mpSong->SelectedInstrument()) : nullptr;
  return instrument ? &instrument->SampleGenerator() : nullptr;
}

// Reads the generator's selected sample, not the list's anchor. The entry is the stored index plus
// one, so -1 gives entry 0, "None", and index 2 gives entry 3. No sample also gives 0.
int TSamplePropertiesView::ChosenEntry(bool modulation) const {
  TInstrumentSampleGenerator* generator = Generator();
  TSample* sample = generator ? generator->SelectedSample() : nullptr;
  if (!sample) return 0;
  return (modulation ? sample->ModulationSetIndex().Value() : sample->DeviceChainIndex().Value()) + 1;
}

// Handles a choice in either chooser. With three sets the entries are 0 for "None", 1 to 3 for the
// sets and 4 for creating a new one. Entry 2 therefore assigns index 1, and entry 4 inserts a set
// at index 3. Entries outside this range are ignored.
void TSamplePropertiesView::ChooseEntry(bool modulation, int entry) {
  TInstrumentSampleGenerator* generator = Generator();
  if (!generator) return;
  TPopUpMenu& chooser = modulation ? *mpModulationChooser : *mpEffectChooser;
  // Taken before anything is inserted, so below it serves both as the place to insert and as the
  // index of the new set or chain.
  const int count = modulation ? generator->ModulationSetCount() : generator->DeviceChainCount();
  const auto assign = [modulation](TSample* sample, int index) {
    (modulation ? sample->ModulationSetIndex() : sample->DeviceChainIndex()).SetValue(index);
  };
  if (entry == count + 1) {
    // Stepping onto it creates nothing.
    if (!chooser.IsPopupOpen()) return;
    modulation ? generator->InsertModulationSet(count) : generator->InsertDeviceChain(count);
    // The first set serves every sample; a later one only the selection.
    if (count == 0) {
      for (int i = 0; i < generator->SampleCount(); ++i) assign(generator->Sample(i), 0);
    } else {
      for (TSample* sample : Selection()) assign(sample, count);
    }
    // The samples already refer to the new set or chain at this point, so OpenEditor finds its
    // index on the anchor and selects it before opening the pane.
    OpenEditor(modulation);
    return;
  }
  if (entry < 0 || entry > count) return;
  bool selectedAmong = false;
  for (TSample* sample : Selection()) {
    assign(sample, entry - 1);
    selectedAmong = selectedAmong || sample == generator->SelectedSample();
  }
  // The generator's selected set or chain follows the choice only if its selected sample was among
  // those assigned. "None" passes -1 on here.
  if (selectedAmong) {
    modulation ? generator->SetSelectedModulationSetIndex(entry - 1)
               : generator->SetSelectedDeviceChainIndex(entry - 1);
  }
}

// Fills one chooser in the order that ChosenEntry and ChooseEntry count on: "None", one entry for
// each set or chain, and the create entry last. Without a generator only the first and the last
// remain, and ChooseEntry then ignores any choice.
void TSamplePropertiesView::RebuildChooser(bool modulation) {
  TInstrumentSampleGenerator* generator = Generator();
  TStringList entries;
  entries.Append(TString(u"None"));
  const int count = !generator ? 0 : modulation ? generator->ModulationSetCount() : generator->DeviceChainCount();
  for (int i = 0; i < count; ++i) {
    const TString name = modulation ? generator->ModulationSet(i)->Name() : generator->SampleDeviceChain(i)->Name();
    // The buffer holds only the number or the default name. A name of its own is appended as a
    // string, so its length is not limited by the 32 characters.
    char text[32];
    if (!name.IsEmpty()) {
      std::snprintf(text, sizeof(text), "%.2d: ", i + 1);
      entries.Append(TString(text) + name);
    } else {
      // Numbers start at 1 and have at least two digits, so the first unnamed set reads "01: Set
      // 01" and the tenth chain "10: FX Chain 10".
      std::snprintf(text, sizeof(text), modulation ? "%.2d: Set %.2d" : "%.2d: FX Chain %.2d", i + 1, i + 1);
      entries.Append(TString(text));
    }
  }
  entries.Append(TString(u"Create and assign new..."));
  (modulation ? mpModulationChooser : mpEffectChooser)->SetEntries(entries);
}

// Attaches to or detaches from the four sources that can change the chooser entries: the lists of
// sets and chains and their names. Both directions share one list, so a source added here is also
// detached again. A null generator is accepted.
void TSamplePropertiesView::ObserveGenerator(TInstrumentSampleGenerator* generator, bool observe) {
  if (!generator) return;
  for (TObservable* observable :
       {&generator->ModulationSetsChangedObservable(), &generator->ModulationSetNameChangedBang(),
        &generator->DeviceChainsChangedObservable(), &generator->DeviceChainNameChangedBang()}) {
    observe ? observable->AddObserver(this, &TSamplePropertiesView::OnObserved)
            : observable->RemoveObserverObject(this);
  }
}

void TSamplePropertiesView::AttachToInstrument() {
  auto* instrument = mpSong ? dynamic_cast<TVelmoraInstrument*>(mpSong->SelectedInstrument()) : nullptr;
  // Observers move only when the instrument really differs, which avoids attaching twice to the
  // same generator. The old generator is released before the new one is watched. The choosers
  // below are rebuilt in either case.
  if (instrument != mWatchedInstrument.Get()) {
    if (TVelmoraInstrument* old = mWatchedInstrument.Get()) ObserveGenerator(&old->SampleGenerator(), false);
    mWatchedInstrument = instrument;
    if (instrument) ObserveGenerator(&instrument->SampleGenerator(), true);
  }
  RebuildChooser(true);
  RebuildChooser(false);
}

TView& TSamplePropertiesView::PropertiesBody() const { return *mpPropertiesBody; }

// The anchor is the sample of the selected row and may be null, so callers check it before use.
TSample* TSamplePropertiesView::AnchorSample() const { return mpSampleNavigatorView->SelectedRowSample(); }

TList<TSample*> TSamplePropertiesView::Selection() const { return mpSampleNavigatorView->SelectedSamples(); }

// Applies the expanded preference and resizes the panel to match. The size is measured after the
// visibility has been set, because it has to reflect the new state of the body. The closing
// notification makes the pane around the panel refit its heights, so it must come after SetSize.
void TSamplePropertiesView::UpdateBodyVisibility() {
  TInstrumentEditorPrefs* prefs = TInstrumentEditorPrefs::Instance();
  const bool expanded = !prefs || prefs->mSamplePropertiesExpanded.Value();
  mSizeBang.NotifyBeforeChange();
  mpPropertiesBody->SetVisible(expanded);
  const TSurfaceSize size = mpOuterColumn->MinimumSize();
  SetSize(size.mWidth, size.mHeight);
  mSizeBang.NotifyAfterChange();
}

void TSamplePropertiesView::UpdateAutoSeekToolTip() {
  TGlobalSongData* global = mpSong ? mpSong->GlobalSongData() : nullptr;
  const bool old = global && global->PlaybackEngineVersion().Value() < 3;
  mpAutoSeekSwitch->SetToolTip(TString(
      old ? u"Autoseek is disabled for old-school 'speed' based songs. To use this feature, upgrade the song in the "
            u"'Song'->'Playback & Compatibility Options...' dialog to the latest playback format."
          : u"If enabled, samples will continuously start playing, even if the Note command is in a previous "
            u"pattern. This is especially useful for large samples like vocals or atmospheric sounds."));
}

// Tells the senders apart by address, with null checks first because the preferences, the song and
// its global data may be missing. Whatever is not recognised is taken to be one of the generator's
// sources from ObserveGenerator. A newly observed value therefore needs a branch of its own, or it
// would only rebuild the choosers.
void TSamplePropertiesView::OnObserved(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  TInstrumentEditorPrefs* prefs = TInstrumentEditorPrefs::Instance();
  TGlobalSongData* global = mpSong ? mpSong->GlobalSongData() : nullptr;
  if (prefs && sender == &prefs->mSamplePropertiesExpanded) {
    UpdateBodyVisibility();
  } else if (mpSong && sender == &mpSong->SelectedInstrumentBang()) {
    AttachToInstrument();
  } else if (global && sender == &global->PlaybackEngineVersion()) {
    UpdateAutoSeekToolTip();
  } else {
    // The generator's sets or chains; list events come from one-shot
    // senders, so both choosers are rebuilt.
    RebuildChooser(true);
    RebuildChooser(false);
  }
}

// The outer column fills the whole panel. This also runs the layout when the pane around the panel
// gives it another width.
void TSamplePropertiesView::OnResized() { mpOuterColumn->SetSize(Width(), Height()); }

}  // namespace velmora
