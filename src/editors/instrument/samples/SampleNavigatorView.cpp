/*
 * Builds the sample pane as one outer column and wires its controls to the sample list. The list
 * holds the selection: the minus, plus, preview and waveform buttons ask it whether they are
 * enabled, and the selection getters pass its answers on to the properties panel and other
 * readers. A newly selected sample reaches the thumbnail through the song's SelectedSampleBang. A
 * new panel height arrives through the panel's SizeBang, after which OnObserved refits the fixed
 * heights and lays the column out again. The list has to exist before the panel, which reads the
 * selection through this view.
 */
#include "editors/instrument/samples/SampleNavigatorView.h"

#include "editors/instrument/InstrumentEditorPrefs.h"
#include "editors/instrument/SampleGeneratorView.h"
#include "editors/instrument/keyzones/SamplePaneHooks.h"
#include "editors/instrument/samples/SampleNavigatorListView.h"
#include "editors/instrument/samples/SamplePaneLayout.h"
#include "editors/instrument/samples/SamplePropertiesView.h"
#include "editors/sample/SamplePreviewView.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/SizePolicy.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/widgets/SwitchButton.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// A negative drawKind leaves the button's own draw kind untouched, which the preview button uses.
// The same bitmap serves both button states.
TPtr<TButton> PaneIconButton(const char16_t* icon, int32_t drawKind, const char16_t* toolTip) {
  TPtr<TButton> button(new TButton());
  const TPtr<TBitmap> bitmap(LoadKeyedSkinIcon(TString(icon)));
  button->SetBitmaps(bitmap, bitmap, true);
  if (drawKind >= 0) button->SetDrawKind(drawKind);
  button->SetToolTip(TString(toolTip));
  button->SetLengths(NewFixedLength(18), NewFixedLength(18));
  return button;
}

// The enabled state is left to the caller: the waveform button gets a selection check, the keyzone
// button none.
TPtr<TButton> PaneEditButton(const char16_t* toolTip, SamplePaneHooks::TPane pane) {
  TPtr<TButton> button(new TButton());
  button->SetCaption(TString(u"Edit"));
  button->SetToolTip(TString(toolTip));
  // Before the frame installed its hooks this does nothing.
  button->SetClickedCallback([pane] { SamplePaneHooks::Call(pane); });
  button->SetLengths(NewFixedLength(34), NewFixedLength(18));
  return button;
}

}  // namespace

TSampleNavigatorView::TSampleNavigatorView(TSampleGeneratorView* generatorView, TVelmoraSong* song)
    : mpSong(song),
      mpSampleGeneratorView(generatorView),
      mpOuterColumn(new TDynamicColumnLayoutView()),
      mpSampleList(new TSampleNavigatorListView(generatorView, song)),
      mpSelectedSampleColumn(new TDynamicColumnLayoutView()),
      mpPreviewRow(new TDynamicRowLayoutView()),
      mpWaveformThumbnail(new TSamplePreviewView()) {
  mpOuterColumn->SetSpacing(4);
  mpOuterColumn->SetMargin(4);
  mpOuterColumn->SetBackgroundStyle(kBackgroundBodyPanel);
  // The button callbacks capture this plain pointer. It stays valid because mpSampleList holds the
  // list for as long as this view lives.
  TSampleNavigatorListView* list = mpSampleList.Get();

  // The header.
  TPtr<TDynamicRowLayoutView> header(new TDynamicRowLayoutView());
  header->SetVerticalAlignment(kLayoutAlignCenter);
  TPtr<TDynamicRowLayoutView> minusPlus(new TDynamicRowLayoutView());
  // Negative spacing lets the two 18 pixel buttons overlap by 2, so the pair is 34 pixels wide
  // instead of 36.
  minusPlus->SetSpacing(-2);
  mpMinusButton = PaneIconButton(u"Icons/Minus.bmp", 3, u"Delete the selected sample(s).");
  mpMinusButton->SetAutoRepeat(true);
  mpMinusButton->SetEnabledCallback([list] { return list->CanDeleteSamples(); });
  mpMinusButton->SetClickedCallback([list] { list->DeleteSelectedSamples(); });
  mpPlusButton = PaneIconButton(u"Icons/Plus.bmp", 4, u"Insert a new sample.");
  mpPlusButton->SetAutoRepeat(true);
  mpPlusButton->SetEnabledCallback([list] { return list->CanEditSamples(); });
  mpPlusButton->SetClickedCallback([list] { list->InsertNewSample(); });
  minusPlus->AddChild(mpMinusButton);
  minusPlus->AddChild(mpPlusButton);
  // Pinning the pair to its content leaves the spare width of the header to the caption.
  minusPlus->SetSizePolicy(minusPlus->ContentSizePolicy());
  header->AddChild(minusPlus);
  TPtr<TTextView> caption(new TTextView(TString(u"Samples")));
  caption->SetLengths(NewGrowingLength(20), NewFixedLength(caption->Height()));
  header->AddChild(caption);
  // Without preferences there is no value to bind the switch to, so the header is built without
  // it.
  if (TInstrumentEditorPrefs* prefs = TInstrumentEditorPrefs::Instance()) {
    TPtr<TSwitchButton<bool>> autoSelect(
        new TSwitchButton<bool>(prefs->mAutoSelectPlayedSample, kSwitchIconRounded));
    const TPtr<TBitmap> icon(LoadKeyedSkinIcon(TString(u"Icons/Sample_Autoselect.bmp")));
    autoSelect->SetIcons(icon, icon, true);
    autoSelect->SetToolTip(
        TString(u"When enabled, auto-select samples by playing notes with the virtual piano or external MIDI."));
    autoSelect->SetLengths(NewFixedLength(22), NewFixedLength(18));
    header->AddChild(autoSelect);
  }
  mpKeyzonesEditButton = PaneEditButton(u"Click to open the keyzone editor.", SamplePaneHooks::kKeyzones);
  header->AddChild(mpKeyzonesEditButton);
  header->SetLengths(NewGrowingLength(), NewFixedLength(22));
  mpOuterColumn->AddChild(header);

  // The layer switch and the list.
  TPtr<TDynamicColumnLayoutView> listColumn(new TDynamicColumnLayoutView());
  listColumn->SetSpacing(2);
  listColumn->AddChild(list->CreateLayerSwitch());
  TPtr<TDynamicRowLayoutView> listRow(new TDynamicRowLayoutView());
  listRow->SetMargin(3);
  // The list, its row and the column around them all grow, while the other children of the outer
  // column have fixed heights. Spare height therefore goes to the list.
  list->SetLengths(NewGrowingLength(40), NewGrowingLength(40));
  listRow->AddChild(mpSampleList);
  listRow->SetLengths(NewGrowingLength(), NewGrowingLength());
  listColumn->AddChild(listRow);
  listColumn->SetLengths(NewGrowingLength(), NewGrowingLength());
  mpOuterColumn->AddChild(listColumn);

  // The selected sample.
  TPtr<TDynamicRowLayoutView> selectedRow(new TDynamicRowLayoutView());
  selectedRow->SetVerticalAlignment(kLayoutAlignCenter);
  mpPreviewButton = PaneIconButton(u"Icons/SampleEd_Playsample.bmp", -1,
                                   u"Preview the selected sample with the sample editor's preview options.");
  mpPreviewButton->SetEnabledCallback([list] { return list->HasSelection(); });
  selectedRow->AddChild(mpPreviewButton);
  // The text view pulls its caption through this getter, so nothing has to push a new text when
  // the selection changes. The plus sign turns the captureless lambda into the plain function
  // pointer that the getter takes.
  auto* captionValue = new TConstLinkedViewValue<TString>(
      this, TLinkedGetter<TString>(this, +[](TSampleNavigatorView* view) { return view->SelectionCaption(); }));
  TPtr<TTextView> selection(new TTextView(*captionValue, kTextColorBody, 0));
  selection->SetLengths(NewGrowingLength(20), NewFixedLength(18));
  selectedRow->AddChild(selection);
  mpWaveformEditButton = PaneEditButton(u"Click to open the sample editor.", SamplePaneHooks::kWaveform);
  mpWaveformEditButton->SetEnabledCallback([list] { return list->HasSelection(); });
  selectedRow->AddChild(mpWaveformEditButton);
  selectedRow->SetLengths(NewGrowingLength(), NewFixedLength(selectedRow->MinimumSize().mHeight));
  mpSelectedSampleColumn->AddChild(selectedRow);
  mpSelectedSampleColumn->AddChild(SamplePaneLayout::Spacer(2));
  mpPreviewRow->SetMargin(4);
  mpPreviewRow->SetBackgroundStyle(kBackgroundFramedBackPanel);
  mpWaveformThumbnail->SetLengths(NewGrowingLength(), NewGrowingLength());
  mpWaveformThumbnail->SetClickAction([](TSamplePreviewView&) { SamplePaneHooks::Call(SamplePaneHooks::kWaveform); });
  mpPreviewRow->AddChild(mpWaveformThumbnail);
  mpPreviewRow->SetLengths(NewGrowingLength(), NewFixedLength(36));
  mpSelectedSampleColumn->AddChild(mpPreviewRow);
  SamplePaneLayout::AddSeparator(*mpSelectedSampleColumn);
  // The panel asks this view for the selected samples, and this view asks mpSampleList, which the
  // initializer list has already created.
  mpSampleProperties = new TSamplePropertiesView(this, song);
  // The panel set its size in its own constructor, before this view observed SizeBang, so the
  // first fit has to be made by hand.
  FitSampleProperties();
  mpSelectedSampleColumn->AddChild(mpSampleProperties);
  // FitSampleProperties measured this column before the panel was its child. The height is taken
  // again now that the panel counts.
  mpSelectedSampleColumn->SetLengths(NewGrowingLength(),
                                     NewFixedLength(mpSelectedSampleColumn->MinimumSize().mHeight));
  mpOuterColumn->AddChild(mpSelectedSampleColumn);
  AddChild(mpOuterColumn);

  if (mpSong) mpSong->SelectedSampleBang().AddObserver(this, &TSampleNavigatorView::OnObserved);
  mpSampleProperties->SizeBang().AddObserver(this, &TSampleNavigatorView::OnObserved);
  const TSurfaceSize minimum = mpOuterColumn->MinimumSize();
  SetSize(minimum.mWidth, minimum.mHeight);
  // The observer reports only later changes, so the sample that is already selected is fetched
  // here.
  UpdateWaveformThumbnail();
}

// The body runs before the members are destroyed, so mpSampleProperties can still be reached to
// detach from its SizeBang.
TSampleNavigatorView::~TSampleNavigatorView() {
  if (mpSong) mpSong->SelectedSampleBang().RemoveObserverObject(this);
  mpSampleProperties->SizeBang().RemoveObserverObject(this);
}

TSample* TSampleNavigatorView::SelectedRowSample() const { return mpSampleList->SelectedRowSample(); }

TList<int> TSampleNavigatorView::SelectedSampleIndexes() const { return mpSampleList->SelectedSampleIndexes(); }

TList<TSample*> TSampleNavigatorView::SelectedSamples() const { return mpSampleList->SelectedSamples(); }

// Rebuilds the caption only when its key of multiple flag, sample, index and name differs from the
// last one. Name and index are part of the key because renaming or moving a sample keeps its
// pointer. The stored pointer is only compared, not dereferenced, so it may outlive its sample.
// With several rows selected the key is true, null, -1 and an empty name. With nothing selected at
// first, the key equals the members' initial values and the empty mCaption is returned as it is.
TString TSampleNavigatorView::SelectionCaption() const {
  const bool multiple = mpSampleList->HasMultipleSelection();
  TSample* sample = multiple ? nullptr : SelectedRowSample();
  const TString name = sample ? sample->Name().Value() : TString();
  const int index = sample ? sample->SampleIndex() : -1;
  if (multiple != mCaptionMultiple || sample != mpCaptionSample || index != mCaptionIndex ||
      name != mCaptionName) {
    mCaptionMultiple = multiple;
    mpCaptionSample = sample;
    mCaptionIndex = index;
    mCaptionName = name;
    mCaption = multiple ? TString(kMultipleSamplesText)
                        : sample ? sample->Mapping().DisplayName() : TString();
  }
  return mCaption;
}

TList<TFocusRootView*> TSampleNavigatorView::FocusRoots() const {
  TList<TFocusRootView*> roots;
  roots.Append(mpSampleList.Get());
  return roots;
}

// Shows the sample selected in the instrument's generator, not the list's row. No song, no
// selected instrument or one of another type clears the thumbnail.
void TSampleNavigatorView::UpdateWaveformThumbnail() {
  auto* instrument = mpSong ? dynamic_cast<TVelmoraInstrument*>(mpSong->SelectedInstrument()) : nullptr;
  mpWaveformThumbnail->SetSample(instrument ? instrument->SampleGenerator().SelectedSample() : nullptr);
}

// The panel's height follows its body, so the list takes what it frees.
void TSampleNavigatorView::FitSampleProperties() {
  // The panel's fixed height must be set before the column is measured, since the column's minimum
  // includes it. If the panel shrinks from 300 to 100 pixels, the column loses 200 and the list
  // gains them.
  const TSurfaceSize preferred = mpSampleProperties->Size();
  mpSampleProperties->SetLengths(NewGrowingLength(preferred.mWidth), NewFixedLength(preferred.mHeight));
  mpSelectedSampleColumn->SetLengths(NewGrowingLength(),
                                     NewFixedLength(mpSelectedSampleColumn->MinimumSize().mHeight));
}

// Bangs also notify before a change, when the new sample or size is not in place yet, so only the
// later notification counts.
void TSampleNavigatorView::OnObserved(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  if (mpSong && sender == &mpSong->SelectedSampleBang()) {
    UpdateWaveformThumbnail();
  } else if (sender == &mpSampleProperties->SizeBang()) {
    FitSampleProperties();
    // This view keeps its own size here, so OnResized is not what triggers the new layout. The
    // column is handed the size directly.
    mpOuterColumn->SetSize(Width(), Height());
  }
}

void TSampleNavigatorView::OnResized() { mpOuterColumn->SetSize(Width(), Height()); }

}  // namespace velmora
