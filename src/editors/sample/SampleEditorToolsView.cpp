/*
 * Builds the sample editor's tool row from a table of buttons plus a few hand-made switches and
 * menus, arranged in numbered groups. A click goes to the command handler named by the button's
 * row, while the enabled state is asked back from the panel's condition methods. Those conditions
 * and the linked values look up the selected sample through the editor on each call, so the panel
 * keeps no copy of the sample's state and copes with having no editor or sample. On a resize the
 * gaps between groups shrink step by step until the row fits.
 */
#include "editors/sample/SampleEditorToolsView.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "editors/sample/SampleEditorKeyBindings.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "editors/sample/SampleEditorView.h"
#include "editors/sample/SampleWaveView.h"
#include "foundation/product/ProductMacros.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/widgets/SwitchButton.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

constexpr int32_t kToolsSeparatorStyle = 22;
constexpr int32_t kWidestGap = 8;
// Gaps tried in turn while the groups are wider than the panel.
constexpr int32_t kNarrowerGaps[] = {6, 4, 2};
constexpr int32_t kSelectionTextWidth = 200;
constexpr int32_t kLoopModeMenuWidth = 74;
// A button whose icon the skin lacks shows this much room around its text.
constexpr int32_t kTextButtonPadding = 10;
// Payloads of the prehear menu's entries.
constexpr int kPrehearOnMaster = -2;
constexpr int kPrehearOnSelectedTrack = -1;

// Captions and tooltips both pass through here; ButtonWithToolTip compares expanded texts, so a
// tooltip set without this call might not be found.
TString ToolText(const char16_t* text) { return ExpandProductMacros(TString(text)); }

// One row of the button table. The group is used directly as an array index in the constructor, so
// it has to lie between 1 and kGroupCount.
struct TToolButton {
  int32_t mGroup;
  const char16_t* mIcon;
  // Shown while the skin has no such icon.
  const char16_t* mCaption;
  // The full width when the icon loads, and only a minimum when the caption is shown instead.
  int32_t mWidth;
  const char16_t* mToolTip;
  TSampleEditorCommand mCommand;
  bool mRepeats;
  // A condition of the panel, called through a member pointer whenever the button asks whether it
  // is enabled.
  bool (TSampleEditorToolsView::*mEnabled)() const;
};

using TTools = TSampleEditorToolsView;

// Rows of one group appear in table order. Groups 1 and 8 have no rows because the constructor
// fills them with the undo switch and the loop controls. Most tools change the data and so need an
// editable sample, while play and stop need only data and therefore work on an alias too.
const TToolButton kToolButtons[] = {
    {2, u"Icons/Cut.bmp", u"Cut", 22, u"Cut the selection, or delete the whole sample if there is no selection.",
     kSampleCutCommand, false, &TTools::SampleIsEditable},
    {2, u"Icons/Trim.bmp", u"Trim", 22, u"Trim: deletes everything outside the selection.", kSampleTrimCommand,
     false, &TTools::RangeIsSelected},
    {3, u"Icons/SampleEd_AdjustVolume.bmp", u"Vol", 26, u"Adjust the volume of the sample.",
     kSampleAdjustVolumeCommand, false, &TTools::SampleIsEditable},
    {3, u"Icons/SampleEd_Maximize.bmp", u"Max", 26, u"Maximize the volume of the sample.", kSampleNormalizeCommand,
     false, &TTools::SampleIsEditable},
    {3, u"Icons/SampleEd_Mute.bmp", u"Mute", 26, u"Silence selection.", kSampleMuteCommand, false,
     &TTools::SampleIsEditable},
    {4, u"Icons/SampleEd_Fadein.bmp", u"In", 22, u"Fade In", kSampleFadeInCommand, false, &TTools::SampleIsEditable},
    {4, u"Icons/SampleEd_Fadeout.bmp", u"Out", 22, u"Fade Out", kSampleFadeOutCommand, false,
     &TTools::SampleIsEditable},
    {5, u"Icons/SampleEd_Reverse.bmp", u"Rev", 22, u"Reverse", kSampleReverseCommand, false,
     &TTools::SampleIsEditable},
    {5, u"Icons/SampleEd_DCAdjust.bmp", u"DC", 26, u"Adjust DC Offset.", kSampleDcAdjustCommand, true,
     &TTools::SampleIsEditable},
    {5, u"Icons/SampleEd_Invert.bmp", u"Inv", 22, u"Invert phase.", kSampleInvertCommand, false,
     &TTools::SampleIsEditable},
    {5, u"Icons/SampleEd_SwapStereo.bmp", u"Swap", 22, u"Swap stereo channels.", kSampleSwapChannelsCommand, false,
     &TTools::SampleIsStereo},
    {6, u"Icons/SampleEd_TrackFX.bmp", u"FX", 26,
     u"Apply sample's DSP FX to the sample waveform, then unlink it from the DSP chain.", kSampleProcessFxCommand,
     false, &TTools::SampleIsEditable},
    {6, u"Icons/SampleEd_Smooth.bmp", u"Smooth", 26, u"Smooth", kSampleSmoothCommand, true,
     &TTools::SampleIsEditable},
    {7, u"Icons/SampleEd_XFade.bmp", u"XFade", 22, u"Create cross-fading loop.", kSampleCrossFadeLoopCommand, false,
     &TTools::SampleIsEditable},
    {9, u"Icons/SampleEd_Playsample.bmp", u"Play", 18, u"Play the selected area.", kSamplePlaySelection, false,
     &TTools::SampleHasData},
    {9, u"Icons/SampleEd_StopPlaying.bmp", u"Stop", 18, u"Stop playing the selected area.",
     kSampleStopPlayingSelection, false, &TTools::SampleHasData},
};

// Turns a table row into a button. If the icon is missing the caption takes its place and the
// button may grow: a caption 30 pixels wide needs 30 + 10 = 40, which wins over a row width of 26.
TPtr<TButton> NewToolButton(TSampleEditorToolsView* tools, const TToolButton& row) {
  TPtr<TButton> button(new TButton());
  int32_t width = row.mWidth;
  if (const TPtr<TRecolorableBitmap> icon = LoadKeyedSkinIcon(TString(row.mIcon))) {
    const TPtr<TBitmap> bitmap(icon.Get());
    button->SetBitmaps(bitmap, bitmap, true);
  } else {
    button->SetCaption(ToolText(row.mCaption));
    width = std::max(width, TextWidthInRole(button->Caption(), TFontRole::kStandard) + kTextButtonPadding);
  }
  button->SetSize(width, TSampleEditorToolsView::kHeight);
  button->SetToolTip(ToolText(row.mToolTip));
  const TSampleEditorCommand command = row.mCommand;
  // The click and the key binding below take their handler from the same command, so changing a
  // row's command changes both together.
  button->SetClickedCallback([command] { SampleEditorKeyHandler(command)(false, false); });
  button->SetKeyBindingHandler(SampleEditorKeyHandler(command));
  button->SetAutoRepeat(row.mRepeats);
  const auto enabled = row.mEnabled;
  // Holds a plain pointer to the panel, which is sound only while the panel outlives its buttons.
  button->SetEnabledCallback([tools, enabled] { return (tools->*enabled)(); });
  return button;
}

TPtr<TRowRack> NewGroup() {
  TPtr<TRowRack> group(new TRowRack());
  group->SetMargin(0);
  group->SetSpacing(0, 0);
  return group;
}

void AddSeparator(TView& row) {
  TPtr<TBackgroundView> separator(new TBackgroundView(kToolsSeparatorStyle));
  separator->SetSize(3, TSampleEditorToolsView::kHeight);
  row.AddChild(separator);
}

}  // namespace

// Fills the groups first and adds them to the row at the end. The order of the AddChild calls is
// the order on screen, so group 8 gets its release switch before its menu, and group 9 gets its
// prehear button after play and stop.
TSampleEditorToolsView::TSampleEditorToolsView(TSampleEditorView* editor) : mpSampleEditorView(editor) {
  mpBackground = new TBackgroundView(0);
  AddChild(mpBackground);
  mpToolGroups = new TUniformedRowRack();
  mpToolGroups->SetMargin(0);
  mpToolGroups->SetSpacing(kWidestGap, 0);

  // Slot 0 stays empty so that the table's group numbers, which start at 1, can be used as indexes
  // unchanged.
  TPtr<TRowRack> groups[kGroupCount + 1];
  for (int group = 1; group <= kGroupCount; ++group) groups[group] = NewGroup();

  // The switch holds no state of its own: it reads and writes the preference through this pair of
  // methods, and so follows changes made elsewhere.
  auto* undo = new TLinkedViewValue<bool>(this, TLinkedGetter<bool>(this, &TSampleEditorToolsView::UndoEnabled),
                                          TLinkedSetter<bool>(this, &TSampleEditorToolsView::SetUndoEnabled));
  TPtr<TSwitchButton<bool>> undoSwitch(new TSwitchButton<bool>(*undo, kSwitchIconRounded));
  TPtr<TSwitchButtonViewPair<bool>> undoPair(new TSwitchButtonViewPair<bool>(undoSwitch, ToolText(u"Undo"), -1));
  undoPair->SetToolTip(ToolText(u"Enable/disable undo in the sample editor."));
  groups[1]->AddChild(undoPair);

  for (const TToolButton& row : kToolButtons) groups[row.mGroup]->AddChild(NewToolButton(this, row));

  auto* release = new TLinkedViewValue<bool>(this, TLinkedGetter<bool>(this, &TSampleEditorToolsView::LoopRelease),
                                             TLinkedSetter<bool>(this, &TSampleEditorToolsView::SetLoopRelease));
  TPtr<TSwitchButton<bool>> releaseSwitch(new TSwitchButton<bool>(*release, kSwitchIconRounded));
  if (const TPtr<TRecolorableBitmap> icon = LoadKeyedSkinIcon(TString(u"Icons/SampleEd_LoopRelease.bmp"))) {
    const TPtr<TBitmap> bitmap(icon.Get());
    releaseSwitch->SetIcons(bitmap, bitmap, true);
  }
  releaseSwitch->SetToolTip(ToolText(u"When enabled and a loop is set, samples will exit loop on note-off."));
  releaseSwitch->SetEnabledCallback([this] { return LoopReleaseEnabled(); });
  groups[8]->AddChild(releaseSwitch);
  auto* mode = new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TSampleEditorToolsView::LoopMode),
                                         TLinkedSetter<int>(this, &TSampleEditorToolsView::SetLoopMode));
  mpLoopModeMenu = new TPopUpMenu(mode);
  TStringList modes;
  // The chosen index is cast straight to and from TLoopMode, so these captions must stay in the
  // order of that enum.
  for (const char16_t* name : {u"No Loop", u"Forward", u"Backward", u"PingPong"}) modes.Append(ToolText(name));
  mpLoopModeMenu->SetEntries(modes);
  mpLoopModeMenu->SetSeparatorAfterFirst(true);
  mpLoopModeMenu->SetSize(kLoopModeMenuWidth, kHeight);
  mpLoopModeMenu->SetToolTip(ToolText(u"Set a loop mode for the sample."));
  mpLoopModeMenu->SetEnabledCallback([this] { return SampleHasData(); });
  groups[8]->AddChild(mpLoopModeMenu);

  TVelmoraSong* song = editor ? editor->Song() : nullptr;
  // Choosing between master and selected track makes sense only when the song routes tracks;
  // otherwise the button is not created, and ShowPrehearOptions allows for that.
  if (song && song->TrackRoutingEnabled()) {
    TPtr<TRowRack> prehear(new TRowRack());
    prehear->SetMargin(2);
    mpPrehearOptionsButton = new TButton();
    if (const TPtr<TRecolorableBitmap> icon = LoadKeyedSkinIcon(TString(u"Icons/ArrowDown.bmp"))) {
      const TPtr<TBitmap> bitmap(icon.Get());
      mpPrehearOptionsButton->SetBitmaps(bitmap, bitmap, true);
    }
    mpPrehearOptionsButton->SetSize(15, 14);
    mpPrehearOptionsButton->SetToolTip(ToolText(u"Setup prehear options."));
    mpPrehearOptionsButton->SetClickedCallback([this] { ShowPrehearOptions(); });
    prehear->AddChild(mpPrehearOptionsButton);
    groups[9]->AddChild(prehear);
  }

  // A separator follows every group, the last one included, which sets the selection text apart
  // from the tools.
  for (int group = 1; group <= kGroupCount; ++group) {
    mpToolGroups->AddChild(groups[group]);
    AddSeparator(*mpToolGroups);
  }
  auto* selection =
      new TConstLinkedViewValue<TString>(this, TLinkedGetter<TString>(this, &TSampleEditorToolsView::SelectionText));
  mpSelectionText = new TTextView(*selection, kTextColorBody, 0);
  mpSelectionText->SetSize(kSelectionTextWidth, kHeight);
  mpToolGroups->AddChild(mpSelectionText);
  AddChild(mpToolGroups);
}

TSampleEditorToolsView::~TSampleEditorToolsView() = default;

// Finds a button by its unexpanded tooltip, looking only at direct children of the groups. The
// prehear options button sits one rack deeper and is not found. Returns null when nothing matches,
// and the first match when several do.
TButton* TSampleEditorToolsView::ButtonWithToolTip(const char16_t* toolTip) const {
  const TString wanted = ToolText(toolTip);
  for (const TPtr<TView>& group : mpToolGroups->Children()) {
    for (const TPtr<TView>& child : group->Children()) {
      auto* button = dynamic_cast<TButton*>(child.Get());
      if (button && button->ToolTipText() == wanted) return button;
    }
  }
  return nullptr;
}

void TSampleEditorToolsView::OnResized() {
  mpBackground->SetSize(Width(), Height());
  // Begins again at the widest gap on each resize, so a panel that grows gets its spacing back.
  mpToolGroups->SetSpacing(kWidestGap, 0);
  mpToolGroups->Layout();
  for (const int32_t gap : kNarrowerGaps) {
    // The width is valid only after Layout, which is why each new gap is laid out before the next
    // test. If even a gap of 2 is too wide, the row stays at 2 and runs past the panel.
    if (mpToolGroups->Width() <= Width()) break;
    mpToolGroups->SetSpacing(gap, 0);
    mpToolGroups->Layout();
  }
}

// ---- conditions

TSample* TSampleEditorToolsView::SelectedSample() const {
  // The editor is looked up on each call and may be gone, in which case the conditions built on
  // this method come out false.
  const TSampleEditorView* editor = mpSampleEditorView.Get();
  return editor ? editor->SelectedSample() : nullptr;
}

bool TSampleEditorToolsView::SampleHasData() const {
  const TSample* sample = SelectedSample();
  return sample && sample->HasSampleData();
}

// SampleHasData must come first, as it ensures that there is a sample to ask for IsAlias.
bool TSampleEditorToolsView::SampleIsEditable() const { return SampleHasData() && !SelectedSample()->IsAlias(); }

bool TSampleEditorToolsView::RangeIsSelected() const {
  const TSampleEditorView* editor = mpSampleEditorView.Get();
  return SampleIsEditable() && editor && editor->WaveView().HasRangeSelection();
}

bool TSampleEditorToolsView::SampleIsStereo() const {
  // The buffer is reached only after the data test inside SampleIsEditable, so the order matters.
  // A mono sample fails here because it has no channels to swap.
  return SampleIsEditable() && SelectedSample()->Buffer()->ChannelCount() == 2;
}

bool TSampleEditorToolsView::LoopReleaseEnabled() const {
  // With looping off there is no loop to leave on note-off, so the switch is disabled.
  return SampleHasData() && SelectedSample()->LoopMode().EnumValue() != TAudioTypes::TLoopMode::kOff;
}

// ---- linked values

bool TSampleEditorToolsView::UndoEnabled() const {
  const TSampleEditorPrefs* prefs = TSampleEditorPrefs::Instance();
  // Without preferences undo reads as off, and the setter below drops the new value.
  return prefs && prefs->mUndoInSampleEditor.Value();
}

void TSampleEditorToolsView::SetUndoEnabled(const bool& enabled) {
  if (TSampleEditorPrefs* prefs = TSampleEditorPrefs::Instance()) prefs->mUndoInSampleEditor = enabled;
}

bool TSampleEditorToolsView::LoopRelease() const {
  TSample* sample = SelectedSample();
  return sample && sample->LoopRelease().Value();
}

void TSampleEditorToolsView::SetLoopRelease(const bool& release) {
  if (TSample* sample = SelectedSample()) sample->LoopRelease() = release;
}

int TSampleEditorToolsView::LoopMode() const {
  TSample* sample = SelectedSample();
  // Without a sample the menu shows its first entry.
  return sample ? int(sample->LoopMode().EnumValue()) : 0;
}

// Makes sure that the loop covers something before the mode is set. With both points at 0, as when
// no loop was set, the end moves to the frame count, so a sample of 44100 frames loops from 0 to
// 44100. Points already set are kept, apart from the clamping.
void TSampleEditorToolsView::SetLoopMode(const int& mode) {
  TSample* sample = SelectedSample();
  if (!sample) {
    return;
  }
  if (sample->LoopStart().Value() == 0 && sample->LoopEnd().Value() == 0) {
    // The lower bound of 0 keeps a negative count from turning into a huge unsigned loop end.
    sample->LoopEnd() = unsigned(std::max(sample->FrameCount(), 0));
  }
  // Comes before the mode, so that anything reacting to the new mode already finds loop points
  // that match the data.
  sample->ClampLoopToData();
  sample->LoopMode().SetEnumValue(TAudioTypes::TLoopMode(mode));
}

// Returns one of three forms: a placeholder when there is no data or either end of the range is
// -1, a single position when both ends are equal, or both ends followed by the length. The texts
// use the format of the lower ruler, so they agree with what it shows.
TString TSampleEditorToolsView::SelectionText() const {
  const TSampleEditorView* editor = mpSampleEditorView.Get();
  TSample* sample = SelectedSample();
  const TRange<int> range = sample ? sample->SelectionRange() : TRange<int>{-1, -1};
  if (!editor || !SampleHasData() || range.mMin == -1 || range.mMax == -1) {
    return ToolText(u"(no selection)");
  }
  const double quantum = editor->WaveView().SnapGrid();
  const auto position = [editor, quantum](int frame) {
    // Rounds to the nearest grid line: with a grid of 100, frame 1234 becomes round(12.34) * 100 =
    // 1200. A grid of 0 or less leaves the frame as it is, which also avoids dividing by 0.
    const double snapped = quantum > 0.0 ? std::round(double(frame) / quantum) * quantum : double(frame);
    return editor->LowerRulerText(snapped);
  };
  if (range.mMin == range.mMax) {
    return TString(u"[") + position(range.mMin) + TString(u"]");
  }
  return TString(u"[") + position(range.mMin) + TString(u" - ") + position(range.mMax) + TString(u"] (") +
         editor->LowerRulerText(double(range.mMax - range.mMin)) + TString(u")");
}

// ---- prehear routing

void TSampleEditorToolsView::ShowPrehearOptions() {
  const TPlayerPrefs* prefs = TPlayerPrefs::Instance();
  const bool onMaster = prefs && prefs->mSampleEditorPrehearSampleFilesOnMaster.Value();
  TMenuEntry::TEntries entries;
  const std::pair<const char16_t*, int> options[] = {{u"Prehear on Master", kPrehearOnMaster},
                                                     {u"Prehear on Selected Track", kPrehearOnSelectedTrack}};
  for (const auto& [caption, payload] : options) {
    TPtr<TMenuEntry> entry = TMenuEntry::ConstructWithSecondHandler(&OnPrehearOptionChosen);
    entry->SetCaption(ToolText(caption));
    // Widening to int64_t first keeps the sign through the unsigned payload, so -2 comes back as
    // -2 when the handler reverses the casts.
    entry->SetPayload(uint64_t(int64_t(payload)));
    // Exactly one of the two entries is ticked: the master entry when the preference is on, the
    // other when it is off or there are no preferences.
    entry->SetChecked((payload == kPrehearOnMaster) == onMaster);
    entries.Append(entry);
  }
  // The menu opens near the lower right corner of the 15 by 14 button, or is placed from the
  // panel's own origin if there is no button.
  const TPoint at = mpPrehearOptionsButton ? mpPrehearOptionsButton->AbsoluteOrigin() : AbsoluteOrigin();
  const TPtr<TContextMenu> menu(new TContextMenu(this, TString(), entries, TPoint{at.mX + 14, at.mY + 14}, true));
}

// Receives only a command id and no panel, so the choice has to be recovered from the entry's
// payload and written to the player preferences, which ShowPrehearOptions reads the next time.
void TSampleEditorToolsView::OnPrehearOptionChosen(int32_t commandId) {
  const TMenuEntry* entry = TMenuEntry::LookupById(commandId);
  TPlayerPrefs* prefs = TPlayerPrefs::Instance();
  if (!entry || !prefs) {
    return;
  }
  const auto payload = int(int64_t(entry->GetMenuCommandPayload()));
  // A payload other than these two leaves the preference unchanged instead of being taken for the
  // selected track.
  if (payload == kPrehearOnMaster || payload == kPrehearOnSelectedTrack) {
    prefs->mSampleEditorPrehearSampleFilesOnMaster = payload == kPrehearOnMaster;
  }
}

}  // namespace velmora
