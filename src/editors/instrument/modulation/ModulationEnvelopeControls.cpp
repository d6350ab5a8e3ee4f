/*
 * Builds the parts that envelope-based modulation device views put around their graph, and
 * connects such a view to the large external envelope editor. The free functions create the
 * markers, the controls, the embedded editor and its value converter, wired to values the caller
 * owns. Two more read the model and the player: one composes a title from the device's place in
 * the document, the other collects play positions for the graph. TExternalEditorLink holds the
 * embedded editor and looks up the external one on each call, so it copes with that one being
 * absent.
 */
#include "editors/instrument/modulation/ModulationEnvelopeControls.h"

#include <algorithm>

#include "editors/device_editors/DeviceEditorConstruction.h"
#include "editors/device_editors/DeviceEditorWidgets.h"
#include "editors/envelopes_presets/envelopes/EnvelopeEditorViews.h"
#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "editors/envelopes_presets/envelopes/EnvelopeViewMarker.h"
#include "foundation/text/ValueText.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "gui/views/ViewPair.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"

namespace velmora {

namespace ModulationEnvelope {

// The markers get the addresses of the caller's values, not copies, and ask the two conditions for
// their visibility.
void AddMarkers(TEnvelopeView& editor, TObservableBaseType<int>& loopStart,
                TObservableBaseType<int>& loopEnd, TObservableBaseType<int>& sustain,
                const TCondition& looping, const TCondition& sustained) {
  TPtr<TEnvelopeViewMarker> start(
      new TEnvelopeViewMarker(&loopStart, TEnvelopeViewMarker::kPairStart));
  TPtr<TEnvelopeViewMarker> end(new TEnvelopeViewMarker(&loopEnd, TEnvelopeViewMarker::kPairEnd));
  TPtr<TEnvelopeViewMarker> hold(new TEnvelopeViewMarker(&sustain, TEnvelopeViewMarker::kSingle));
  start->SetVisibilityFunctor(looping);
  end->SetVisibilityFunctor(looping);
  // Both markers must exist before they can be linked, and each needs the other, so the link is
  // set in both directions.
  start->SetPartner(end.Get());
  end->SetPartner(start.Get());
  hold->SetVisibilityFunctor(sustained);
  for (const TPtr<TEnvelopeViewMarker>& marker : {start, end, hold}) editor.AddMarker(marker);
}

// Adds the rows from top to bottom in the order of the calls. The result also hands out the single
// controls, so the caller can reach them without searching the column.
TControls NewControls(const TPtr<TView>& top, TObservableLoopMode& loop,
                      TValue<bool>& sustainShown, TValue<float>* release,
                      const TCondition& enabled) {
  TControls controls;
  controls.mpColumn = new TColumnRack();
  controls.mpColumn->SetMargin(0);
  controls.mpColumn->SetSpacing(0, 0);
  if (top) {
    // Gives `top` the full width of a labelled row, 52 + 76 = 128, and keeps its own height.
    top->SetSize(kControlLabelWidth + kControlWidth, top->Height());
    controls.mpColumn->AddChild(top);
  }
  controls.mpLoop = NewEnumerationPopUpMenu(loop);
  controls.mpLoop->SetSeparatorAfterFirst(true);
  controls.mpLoop->SetSize(kControlWidth, DeviceEditor::kLineHeight);
  controls.mpLoop->SetEnabledCallback(enabled);
  controls.mpColumn->AddChild(
      NewLabelledControl(TString(u"Loop"), controls.mpLoop, kControlLabelWidth));
  controls.mpSustain = new TSwitchButton<bool>(sustainShown, kSwitchSideBySide);
  controls.mpSustain->SetSize(kControlWidth, DeviceEditor::kLineHeight);
  controls.mpSustain->SetEnabledCallback(enabled);
  controls.mpColumn->AddChild(
      NewLabelledControl(TString(u"Sustain"), controls.mpSustain, kControlLabelWidth));
  if (release) {
    controls.mpRelease = new TValueBox<float>(*release, TRange<float>{0.0f, kMaxRelease});
    controls.mpRelease->SetSize(kControlWidth, DeviceEditor::kLineHeight);
    controls.mpRelease->SetEnabledCallback(enabled);
    controls.mpColumn->AddChild(
        NewLabelledControl(TString(u"Release"), controls.mpRelease, kControlLabelWidth));
  }
  return controls;
}

TPtr<TEnvelopeView> NewEditor(const TString& title, TEnvelope* envelope, int32_t width,
                              int32_t height) {
  TPtr<TEnvelopeView> editor(new TEnvelopeView(false));
  const TBaseViewsPrefs* basePrefs = TBaseViewsPrefs::Instance();
  // Without a preferences instance the editor claims all keys, as it does with the lock off. The
  // setting is read once here, so a later change does not reach this editor through this call.
  editor->SetConsumesAllKeys(!basePrefs || !basePrefs->mLockFocusToMiddleFrame.Value());
  editor->SetTitle(title);
  if (envelope) editor->SetEnvelope(envelope, TString());
  editor->SetSize(width, height);
  return editor;
}

// The range is chosen at the call; nothing here follows a later change of `bipolar`.
TPtr<TValueConverter<float>> NewPointConverter(bool bipolar) {
  const TRange<float> values = bipolar ? TRange<float>{-1.0f, 1.0f} : TRange<float>{0.0f, 1.0f};
  return TPtr<TValueConverter<float>>(new TValueConverter<float>(
      values, TString(), TString(), DefaultFloatDisplayFormat(), TString(u"%g")));
}

TString ExternalEditorTitle(TSampleModulationDevice& device,
                            std::span<const char16_t* const> suffixes) {
  // The target serves as an index into the suffixes. With three of them, targets -1 and 3 both
  // give an empty suffix instead of reading outside the span.
  const int target = device.Target();
  const TString suffix = target >= 0 && size_t(target) < suffixes.size()
                             ? TString(suffixes[size_t(target)])
                             : TString();
  auto* set = dynamic_cast<TSampleModulationSet*>(device.ParentSkippingLists());
  if (!set) return suffix;
  TString title = set->Name();
  if (title.IsEmpty()) {
    // An unnamed set outside a generator counts as index 0 and is titled "Set 01".
    auto* generator = dynamic_cast<TInstrumentSampleGenerator*>(set->ParentSkippingLists());
    const int index = generator ? generator->IndexOfModulationSet(set) : 0;
    // Numbers start at one and are hexadecimal: index 9 gives "Set 0A", index 15 gives "Set 10".
    title = TString(u"Set ") + IntToString(index + 1, TString(u"%02X"));
  }
  title.Append(suffix);
  return title;
}

TGlobalSongData* CurrentSongData() {
  const TVelmoraSong* song = TVelmoraSong::Instance();
  return song ? song->GlobalSongData() : nullptr;
}

// Climbs from the device to its set and generator, returns 0 unless both are the selected ones,
// then gathers positions track by track until `capacity` is reached. The return value is the
// number of entries written; the rest of `positions` is left untouched.
int32_t DevicePlayPositions(const TSampleModulationDevice& device, bool active, int32_t length,
                            TEnvelopePlayingPos* positions, int32_t capacity) {
  TPlayerEngine* engine = TPlayerEngine::Instance();
  if (!active || !engine || capacity <= 0) return 0;
  const auto* song = dynamic_cast<const TVelmoraSong*>(device.DocumentRoot());
  auto* set = dynamic_cast<TSampleModulationSet*>(device.ParentSkippingLists());
  auto* generator =
      set ? dynamic_cast<TInstrumentSampleGenerator*>(set->ParentSkippingLists()) : nullptr;
  // The test for a selected instrument is needed on its own: with none selected, a generator
  // without a parent would compare equal to null and pass.
  if (!song || !generator || !song->SelectedInstrument() ||
      generator->ParentSkippingLists() != song->SelectedInstrument()) {
    return 0;
  }
  const int32_t setIndex = generator->IndexOfModulationSet(set);
  if (setIndex != generator->SelectedModulationSetIndex()) return 0;
  const int32_t instrument = song->SelectedInstrumentIndex();
  // Length 16 allows positions 0 to 15. The max keeps the upper bound at 0 for an empty envelope,
  // as std::clamp requires bounds in order.
  const float last = float(std::max(0, length - 1));
  // A fixed stack buffer keeps the function free of allocation and limits one track to 64
  // positions.
  constexpr int32_t kRoom = 64;
  float found[kRoom];
  int32_t count = 0;
  for (int32_t track = 0; track <= song->SequencerTrackCount() && count < capacity; ++track) {
    // Asks for no more than both the buffer and the remaining output can take: with capacity 100
    // and 64 already found, the next track may give 36.
    const int32_t n = engine->PlayerSong().ModulationDevicePlayPositions(
        track, &device, instrument, setIndex, found, std::min(kRoom, capacity - count));
    for (int32_t i = 0; i < n; ++i) {
      positions[count++] = TEnvelopePlayingPos{0, std::clamp(found[i], 0.0f, last)};
    }
  }
  return count;
}

// The editor is held by a TPtr, but the toolbar is a plain pointer and must stay alive as long as
// the link can show it. The title is a function, called on each showing, so it follows a renamed
// set or a changed target.
TExternalEditorLink::TExternalEditorLink(TEnvelopeView& editor, TEnvelopeToolbarView* toolbar,
                                         TTitle title)
    : mpEditor(&editor), mpToolbar(toolbar), mTitle(std::move(title)) {}

TExternalEditorLink::~TExternalEditorLink() {
  // Shown or not (another tab covers the panel): an editor left on the
  // envelope would reach this view's hooks after it is gone.
  if (TExternalEnvelopeView* external = TExternalEnvelopeView::Instance()) {
    // The embedded editor can still be asked for its envelope here, because members are destroyed
    // only after this body has run.
    external->Release(mpEditor->SelectedEnvelope());
  }
}

bool TExternalEditorLink::IsVisible() const {
  const TExternalEnvelopeView* external = TExternalEnvelopeView::Instance();
  return external && external->IsVisible();
}

// Turning on hands over this link's editor, toolbar and fresh title, even if the large editor is
// already open for another device. Turning off hides it whichever envelope it shows.
void TExternalEditorLink::SetShown(bool on) {
  TExternalEnvelopeView* external = TExternalEnvelopeView::Instance();
  if (!external) return;
  if (on) {
    external->Show(mpEditor.Get(), mpToolbar, mTitle());
  } else {
    external->Hide();
  }
}

// Leaves a closed editor closed; an open one is switched to this link's envelope and title.
void TExternalEditorLink::Refresh() {
  if (IsVisible()) SetShown(true);
}

// Compares envelopes, unlike IsVisible, which is also true while another device's envelope is
// shown.
bool TExternalEditorLink::IsShowingEnvelope() const {
  const TExternalEnvelopeView* external = TExternalEnvelopeView::Instance();
  return external && external->IsShowing(mpEditor->SelectedEnvelope());
}

// The switch reads and writes through this link by pointer, so the link must outlive the switch
// and stay at its address.
TPtr<TSwitchButton<bool>> TExternalEditorLink::NewSwitch(TView& owner, int32_t width) {
  auto* shown = new TLinkedViewValue<bool>(
      &owner, TLinkedGetter<bool>(this, &TExternalEditorLink::IsVisible),
      TLinkedSetter<bool>(this, &TExternalEditorLink::SetShown));
  TPtr<TSwitchButton<bool>> toggle(new TSwitchButton<bool>(*shown, kSwitchIconRounded));
  const TString caption(u"Ext. Editor");
  toggle->SetTexts(caption, caption);
  toggle->SetToolTip(TString(u"Open/close the external envelope editor."));
  toggle->SetSize(width, DeviceEditor::kLineHeight);
  return toggle;
}

}  // namespace ModulationEnvelope

}  // namespace velmora
