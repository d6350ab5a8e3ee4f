/*
 * Keeps a preset chooser pointed at the object of one kind that is selected in the song. Each
 * kind's constructor passes its rebind bang to the base and ends with Finish(), which subscribes
 * and binds for the first time. After that a change of selection leads to Rebind(), which hands
 * the chooser the selected object or a placeholder and refreshes visibility and options.
 * PrepareTarget() lets the kind make and select a real object before a load. Kinds that hide also
 * watch the instrument's sample generator, because their visibility depends on how many objects it
 * holds.
 */
#include "editors/instrument/InstrumentPresetChooserViews.h"

#include "editors/envelopes_presets/presets/PresetChooserView.h"
#include "foundation/product/ProductMacros.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BitmapView.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/ViewPair.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/SampleSplitMap.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// Both the starting width of the chooser and the lower bound of its growing length.
constexpr int32_t kChooserMinimumWidth = 80;

}  // namespace

// ---- base

TInstrumentPresetChooserViewBase::TInstrumentPresetChooserViewBase(TVelmoraSong* song,
                                                                   const char16_t* tooltip,
                                                                   int32_t chooserHeight,
                                                                   TObservable& rebindBang)
    : mpRow(new TDynamicRowLayoutView()), mpSong(song), mpRebindBang(&rebindBang) {
  mpRow->SetVerticalAlignment(kLayoutAlignCenter);
  mpIcon = LoadKeyedSkinIcon(TString(u"Icons/Library.bmp"));
  const TPtr<TRecolorableBitmapView> icon(new TRecolorableBitmapView(mpIcon));
  mpRow->AddChild(WrapInRow(icon, 0, 0, 2, 0, kBackgroundNone));
  mpPresetChooser = new TPresetChooserView(nullptr, 0);
  // A height of 0 keeps the one the new chooser comes with; only the effect chain kind asks for
  // its own, 18.
  const int32_t height = chooserHeight > 0 ? chooserHeight : mpPresetChooser->Height();
  mpPresetChooser->SetSize(kChooserMinimumWidth, height);
  mpPresetChooser->SetLengths(NewGrowingLength(kChooserMinimumWidth),
                              NewFixedLength(height));
  mpPresetChooser->SetToolTip(ExpandProductMacros(TString(tooltip)));
  mpPresetChooser->SetMenuHandler([this] { PrepareTarget(); });
  mpRow->AddChild(mpPresetChooser);
  // Both children have to be in the row by now, since the view takes its size and size policy from
  // the row's content.
  FitToContent(*mpRow);
  const TSurfaceSize minimum = mpRow->MinimumSize();
  SetSize(minimum.mWidth, minimum.mHeight);
  SetSizePolicy(mpRow->ContentSizePolicy());
  AddChild(mpRow);
}

// Kept out of the base constructor because Rebind() calls SelectedTarget() and NewPlaceholder(),
// which reach the kind's overrides only once the kind's own constructor runs. A new kind has to
// call this at the end of its constructor, or its chooser stays unbound.
void TInstrumentPresetChooserViewBase::Finish() {
  mpRebindBang->AddObserver(this, &TInstrumentPresetChooserViewBase::OnRebind, kDeliverDirect);
  // The keyzone kind passes the instrument bang itself as its rebind bang; without this test it
  // would be added twice. The destructor repeats the test so that removals match additions.
  if (mpRebindBang != &mpSong->SelectedInstrumentBang()) {
    mpSong->SelectedInstrumentBang().AddObserver(this, &TInstrumentPresetChooserViewBase::OnRebind,
                                                 kDeliverDirect);
  }
  // The constructor loads the icon but does not colour it, so the first colouring happens here.
  OnSkinChanged();
  Rebind();
}

// Undoes Finish() and the generator subscriptions. Passing false also keeps ObserveGenerator()
// from asking Hides(), whose override is gone once the base destructor runs.
TInstrumentPresetChooserViewBase::~TInstrumentPresetChooserViewBase() {
  ObserveGenerator(false);
  mpRebindBang->RemoveObserver(this, &TInstrumentPresetChooserViewBase::OnRebind);
  if (mpRebindBang != &mpSong->SelectedInstrumentBang()) {
    mpSong->SelectedInstrumentBang().RemoveObserver(this,
                                                    &TInstrumentPresetChooserViewBase::OnRebind);
  }
}

// Null as well when the selected instrument is of another class, so callers have to check.
TVelmoraInstrument* TInstrumentPresetChooserViewBase::Instrument() const {
  return dynamic_cast<TVelmoraInstrument*>(mpSong->SelectedInstrument());
}

// The generator comes first because the instrument may have changed together with the selection. A
// repeated call without a change leaves the chooser's node alone.
void TInstrumentPresetChooserViewBase::Rebind() {
  ObserveGenerator(true);
  TPresetDocumentNode* target = SelectedTarget();
  if (target) {
    mpPlaceholder = nullptr;
  } else {
    // A placeholder already in use is kept, so repeated rebinds with nothing selected compare
    // equal below and do not reset the chooser.
    if (!mpPlaceholder) mpPlaceholder = NewPlaceholder();
    target = mpPlaceholder.Get();
  }
  if (mpPresetChooser->PresetNode() != target) mpPresetChooser->SetPresetNode(target);
  UpdateVisibility();
}

// Both answers depend on the selection and are asked afresh each time. By default a placeholder
// leaves loading on and turns storing off.
void TInstrumentPresetChooserViewBase::UpdateOptions() {
  mpPresetChooser->SetLoadEnabled(LoadAllowed());
  mpPresetChooser->SetStoreEnabled(StoreAllowed());
}

// For a hiding kind, an instrument with 3 sets and none selected hides the row, while one with no
// sets shows it, so that loading a preset can make the first. The options of a hidden row are not
// refreshed; the call that shows it again does that.
void TInstrumentPresetChooserViewBase::UpdateVisibility() {
  const TVelmoraInstrument* instrument = Instrument();
  const bool shown =
      !Hides() || !instrument || ObjectCount(*instrument) == 0 || SelectedTarget() != nullptr;
  mpRow->SetVisible(shown);
  if (shown) UpdateOptions();
}

// Without an instrument there is nowhere to make a target, so the placeholder stays bound.
void TInstrumentPresetChooserViewBase::PrepareTarget() {
  TVelmoraInstrument* instrument = Instrument();
  if (SelectedTarget() || !instrument) return;
  // Selecting fires the kind's bang, which rebinds the chooser before it
  // loads.
  MakeAndSelectTarget(*instrument);
  // Covers a selection that sends no notification. After one that did, the chooser already has
  // this node and is not set again.
  Rebind();
}

// Moves the subscriptions to the selected instrument's generator, or drops them when `observe` is
// false. The early return prevents subscribing twice to the same generator. For a kind that does
// not hide, mObservedGenerator stays null and there is nothing to remove.
void TInstrumentPresetChooserViewBase::ObserveGenerator(bool observe) {
  TVelmoraInstrument* instrument = observe ? Instrument() : nullptr;
  TInstrumentSampleGenerator* generator = instrument ? &instrument->SampleGenerator() : nullptr;
  if (generator == mObservedGenerator.Get()) return;
  // The weak pointer is null once the old generator is destroyed, and then no observer has to be
  // removed.
  if (TInstrumentSampleGenerator* old = mObservedGenerator.Get()) {
    old->ModulationSetsChangedObservable().RemoveObserver(
        this, &TInstrumentPresetChooserViewBase::OnObjectsChanged);
    old->DeviceChainsChangedObservable().RemoveObserver(
        this, &TInstrumentPresetChooserViewBase::OnObjectsChanged);
  }
  if (generator && Hides()) {
    generator->ModulationSetsChangedObservable().AddObserver(
        this, &TInstrumentPresetChooserViewBase::OnObjectsChanged, kDeliverDirect);
    generator->DeviceChainsChangedObservable().AddObserver(
        this, &TInstrumentPresetChooserViewBase::OnObjectsChanged, kDeliverDirect);
    mObservedGenerator = generator;
  } else {
    mObservedGenerator = nullptr;
  }
}

// Other notification kinds are skipped, so the selection is read only after it has changed.
void TInstrumentPresetChooserViewBase::OnRebind(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Rebind();
}

// An insert or a removal changes the count the hiding looks at; a change of selection arrives
// through OnRebind() instead, so the node is left as it is.
void TInstrumentPresetChooserViewBase::OnObjectsChanged(TObservable* /*sender*/,
                                                        TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateVisibility();
}

void TInstrumentPresetChooserViewBase::OnResized() { mpRow->SetSize(Width(), Height()); }

void TInstrumentPresetChooserViewBase::OnSkinChanged() {
  if (mpIcon) {
    mpIcon->SetRecolorColors(MainThemeColor(TSkinColors::kBodyFont),
                             MainThemeColor(TSkinColors::kBodyBack));
  }
  Invalidate();
}

// ---- phrase

TInstrumentPhrasePresetChooserView::TInstrumentPhrasePresetChooserView(TVelmoraSong* song)
    : TInstrumentPresetChooserViewBase(song, u"Click to load, store or manage phrase presets.", 0,
                                       song->SelectedPhraseBang()) {
  Finish();
}

// The cast gives null for no phrase and for any other class, and null makes Rebind() fall back to
// the placeholder.
TPresetDocumentNode* TInstrumentPhrasePresetChooserView::SelectedTarget() const {
  return dynamic_cast<TInstrumentPhrase*>(Song().SelectedPhrase());
}

TPtr<TPresetDocumentNode> TInstrumentPhrasePresetChooserView::NewPlaceholder() const {
  return TPtr<TPresetDocumentNode>(new TInstrumentPhrase());
}

// With no phrase, one is inserted at 0 and index 1 - 1 = 0 is selected. With 3 phrases and none
// selected, nothing is inserted and the last one, index 2, becomes the target of the load.
void TInstrumentPhrasePresetChooserView::MakeAndSelectTarget(TVelmoraInstrument& instrument) {
  TInstrumentPhraseGenerator& phrases = instrument.PhraseGenerator();
  if (phrases.PhraseCount() == 0) phrases.InsertPhrase(0);
  phrases.SetSelectedPhraseIndex(phrases.PhraseCount() - 1);
}

// ---- keyzones

TSampleSplitMapPresetChooserView::TSampleSplitMapPresetChooserView(TVelmoraSong* song)
    : TInstrumentPresetChooserViewBase(song,
                                       u"Click to load, store or manage multi-sample presets.", 0,
                                       song->SelectedInstrumentBang()) {
  Finish();
}

// Null only without an instrument, and then PrepareTarget() returns early, so this kind's empty
// MakeAndSelectTarget() is enough.
TPresetDocumentNode* TSampleSplitMapPresetChooserView::SelectedTarget() const {
  TVelmoraInstrument* instrument = Instrument();
  return instrument ? &instrument->SampleGenerator().SplitMap() : nullptr;
}

TPtr<TPresetDocumentNode> TSampleSplitMapPresetChooserView::NewPlaceholder() const {
  return TPtr<TPresetDocumentNode>(new TSampleSplitMap());
}

// ---- sample

TSamplePresetChooserView::TSamplePresetChooserView(TVelmoraSong* song)
    : TInstrumentPresetChooserViewBase(song, u"Click to load, store or manage sample presets.", 0,
                                       song->SelectedSampleBang()) {
  Finish();
}

TPresetDocumentNode* TSamplePresetChooserView::SelectedTarget() const {
  return dynamic_cast<TSample*>(Song().SelectedSample());
}

TPtr<TPresetDocumentNode> TSamplePresetChooserView::NewPlaceholder() const {
  return TPtr<TPresetDocumentNode>(new TSample());
}

// With no sample selected loading stays allowed, because PrepareTarget() provides one first.
bool TSamplePresetChooserView::LoadAllowed() const {
  const auto* sample = dynamic_cast<TSample*>(SelectedTarget());
  return !sample || sample->IsNotAlias();
}

// A sample is inserted only into an empty list; otherwise the last existing sample becomes the
// target.
void TSamplePresetChooserView::MakeAndSelectTarget(TVelmoraInstrument& instrument) {
  TInstrumentSampleGenerator& samples = instrument.SampleGenerator();
  if (samples.SampleCount() == 0) samples.InsertSample(0, false, false, 0);
  samples.SetSelectedSampleIndex(samples.SampleCount() - 1);
}

// ---- modulation set

TSampleModulationPresetChooserView::TSampleModulationPresetChooserView(TVelmoraSong* song)
    : TInstrumentPresetChooserViewBase(song,
                                       u"Click to load, store or manage modulation set presets.", 0,
                                       song->SelectedModulationSetBang()) {
  Finish();
}

TPresetDocumentNode* TSampleModulationPresetChooserView::SelectedTarget() const {
  return dynamic_cast<TSampleModulationSet*>(Song().SelectedModulationSet());
}

TPtr<TPresetDocumentNode> TSampleModulationPresetChooserView::NewPlaceholder() const {
  return TPtr<TPresetDocumentNode>(new TSampleModulationSet());
}

// A count above 0 with no set selected is what hides this chooser.
int TSampleModulationPresetChooserView::ObjectCount(const TVelmoraInstrument& instrument) const {
  return instrument.SampleGenerator().ModulationSetCount();
}

void TSampleModulationPresetChooserView::MakeAndSelectTarget(TVelmoraInstrument& instrument) {
  TInstrumentSampleGenerator& samples = instrument.SampleGenerator();
  if (samples.ModulationSetCount() == 0) {
    samples.InsertModulationSet(0);
    // Points every existing sample at the new set, index 0, so that the loaded preset applies to
    // them. When sets exist already this is skipped and the samples keep their indices.
    for (int i = 0; i < samples.SampleCount(); ++i) samples.Sample(i)->ModulationSetIndex() = 0;
  }
  // Selected last, so that whoever observes the selection finds the samples already assigned.
  samples.SetSelectedModulationSetIndex(samples.ModulationSetCount() - 1);
}

// ---- effect chain

TSampleEffectsPresetChooserView::TSampleEffectsPresetChooserView(TVelmoraSong* song)
    : TInstrumentPresetChooserViewBase(song,
                                       u"Click to load, store or manage effect chain presets.", 18,
                                       song->SelectedSampleChainBang()) {
  Finish();
}

TPresetDocumentNode* TSampleEffectsPresetChooserView::SelectedTarget() const {
  return dynamic_cast<TSampleFilterDeviceChain*>(Song().SelectedSampleDeviceChain());
}

TPtr<TPresetDocumentNode> TSampleEffectsPresetChooserView::NewPlaceholder() const {
  return TPtr<TPresetDocumentNode>(new TSampleFilterDeviceChain());
}

int TSampleEffectsPresetChooserView::ObjectCount(const TVelmoraInstrument& instrument) const {
  return instrument.SampleGenerator().DeviceChainCount();
}

// With 4 samples and no chain, chain 0 is inserted, samples 0 to 3 get index 0 and chain 0 is
// selected. With 2 chains and none selected, chain 1 is selected and no sample changes.
void TSampleEffectsPresetChooserView::MakeAndSelectTarget(TVelmoraInstrument& instrument) {
  TInstrumentSampleGenerator& samples = instrument.SampleGenerator();
  if (samples.DeviceChainCount() == 0) {
    samples.InsertDeviceChain(0);
    for (int i = 0; i < samples.SampleCount(); ++i) samples.Sample(i)->DeviceChainIndex() = 0;
  }
  samples.SetSelectedDeviceChainIndex(samples.DeviceChainCount() - 1);
}

}  // namespace velmora
