/*
 * Builds a column of a caption row, one switchable page of modulation sets per instrument, and the
 * delete and insert buttons, with a separate create button centred over it. Song notifications
 * insert, remove and swap pages so that a page can be looked up by instrument index. The commands
 * look up the selected instrument's generator at each call, change its sets or selection, and
 * mostly finish by scrolling the page to the selected set. Refresh switches to the selected
 * instrument's page and shows either the column's parts or the create button.
 */
#include "editors/instrument/modulation/SampleModulationMatrixView.h"

#include "document/nodes/DocumentList.h"
#include "editors/instrument/SampleChainCommands.h"
#include "editors/instrument/SampleChainListButtons.h"
#include "editors/instrument/modulation/SampleModulationView.h"
#include "foundation/product/ProductMacros.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/SwitchableView.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// One caption per 28 pixel cell column. With the 115 pixel first caption the fixed widths come to
// 115 + 6 * 28 = 283, which has to fit into the 286 that UpdatePreferredWidth grants.
constexpr const char16_t* kTargetCaptions[] = {u"Vol", u"Pan", u"Ptc", u"Cut", u"Res", u"Drv"};

TPtr<TView> MatrixCaption(const char16_t* caption, int32_t width) {
  TPtr<TBackgroundView> view(new TBackgroundView(kBackgroundBodyCaption));
  view->SetCaption(ExpandProductMacros(TString(caption)));
  view->SetCaptionFontRole(TFontRole::kItalic);
  view->SetCaptionAlignment(0);
  return FixedSized(TPtr<TView>(view), width, 18);
}

// Null when the instrument is missing or is not a TVelmoraInstrument, as dynamic_cast gives null
// in both cases. Callers have to test the result.
TInstrumentSampleGenerator* SampleGeneratorOf(const TVelmoraSong& song, int index) {
  auto* instrument = dynamic_cast<TVelmoraInstrument*>(song.Instrument(index));
  return instrument ? &instrument->SampleGenerator() : nullptr;
}

}  // namespace

// mPages is built on *mpPages, so mpPages has to stay declared before mPages in the class: members
// are initialised in declaration order, not in the order of this list.
TSampleModulationMatrixView::TSampleModulationMatrixView(TVelmoraSong* song,
                                                         TSampleModulationView* editor)
    : mpColumn(new TDynamicColumnLayoutView()),
      mpHeaderRow(new TDynamicRowLayoutView()),
      mpButtonRow(new TDynamicRowLayoutView()),
      mpPages(new TSwitchableView()),
      mPages(*mpPages),
      mpModulationEditor(editor),
      mpSong(song) {
  mpColumn->SetMargin(4);
  mpHeaderRow->AddChild(MatrixCaption(u"Assigned to", 115));
  for (const char16_t* caption : kTargetCaptions) mpHeaderRow->AddChild(MatrixCaption(caption, 28));
  FitToContent(*mpHeaderRow);
  mpColumn->AddChild(mpHeaderRow);
  mpPages->SetLengths(NewGrowingLength(),
                      NewGrowingLength());
  mpColumn->AddChild(mpPages);
  mpButtonRow->SetSpacing(-2);
  mpDeleteButton = ChainListIconButton(u"Icons/Minus.bmp", 3, u"Delete the selected modulation set.");
  // The callback looks the generator up when it runs instead of capturing it, so the button
  // follows a change of the selected instrument.
  mpDeleteButton->SetEnabledCallback([this] {
    const TInstrumentSampleGenerator* generator = Generator();
    return generator && generator->SelectedModulationSet();
  });
  mpDeleteButton->SetClickedCallback([this] { DeleteSelectedSet(); });
  mpButtonRow->AddChild(mpDeleteButton);
  mpInsertButton = ChainListIconButton(u"Icons/Plus.bmp", 4, u"Insert a new modulation set.");
  mpInsertButton->SetClickedCallback([this] { InsertNewSet(); });
  mpButtonRow->AddChild(mpInsertButton);
  FitToContent(*mpButtonRow);
  mpColumn->AddChild(mpButtonRow);
  AddChild(mpColumn);
  // A child of this view and not of the column: it stays available when Refresh hides the column's
  // parts, and OnResized places it by hand.
  mpCreateButton = new TButton();
  mpCreateButton->SetCaption(ExpandProductMacros(TString(u"Create Modulation")));
  mpCreateButton->SetDrawKind(2);
  mpCreateButton->SetClickedCallback([this] { CreateFirstSet(); });
  AddChild(FixedSized(mpCreateButton, kCreateButtonWidth, kCreateButtonHeight));
  // Instruments that already exist get their pages here; those added later arrive through the
  // observers registered below.
  for (int i = 0; i < song->InstrumentCount(); ++i) AddInstrumentPage(i);
  song->InstrumentAddedObservable().AddObserver(this, &TSampleModulationMatrixView::OnInstrumentAdded);
  song->InstrumentRemovedObservable().AddObserver(this,
                                                  &TSampleModulationMatrixView::OnInstrumentRemoved);
  song->InstrumentsSwappedObservable().AddObserver(
      this, &TSampleModulationMatrixView::OnInstrumentsSwapped);
  SetSizeFromSize(mpColumn->MinimumSize());
  // Refresh computes the width only when it switches to a page. The explicit call afterwards also
  // sets a width when there is no current page, where it would otherwise stay at its initial 0.
  Refresh();
  UpdatePreferredWidth();
}

// The song can outlive this view, so each of the three registrations made in the constructor is
// undone here; a later notification would otherwise reach a destroyed object.
TSampleModulationMatrixView::~TSampleModulationMatrixView() {
  mpSong->InstrumentAddedObservable().RemoveObserverObject(this);
  mpSong->InstrumentRemovedObservable().RemoveObserverObject(this);
  mpSong->InstrumentsSwappedObservable().RemoveObserverObject(this);
}

// The view is stored as well as passed on, because pages made later by AddInstrumentPage take it
// from the member.
void TSampleModulationMatrixView::SetSampleNavigatorView(TSampleNavigatorView* view) {
  mpSampleNavigatorView = view;
  for (const TPtr<TSampleModulationMatrixSetScrollerView>& page : mPages.List()) {
    page->SetSampleNavigatorView(view);
  }
}

// An instrument without a sample generator gets no page. Otherwise the page goes in at the
// instrument's own index, because CurrentPage looks pages up by the selected instrument index.
void TSampleModulationMatrixView::AddInstrumentPage(int index) {
  TInstrumentSampleGenerator* generator = SampleGeneratorOf(*mpSong, index);
  if (!generator) return;
  TPtr<TSampleModulationMatrixSetScrollerView> page(
      new TSampleModulationMatrixSetScrollerView(generator, this));
  page->SetSampleNavigatorView(mpSampleNavigatorView.Get());
  // Scrolling state decides whether the vertical bar is active, and that changes the width this
  // view asks for.
  page->SetScrollHandler(TCallbackSlot<>(this, &TSampleModulationMatrixView::UpdatePreferredWidth));
  mPages.Insert(page, index);
}

// The notification's sender is itself the event that carries the index. Only the notification
// after the change counts, since AddInstrumentPage reads the new instrument from the song at that
// index.
void TSampleModulationMatrixView::OnInstrumentAdded(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListNodeEvent*>(sender);
  if (kind == kNotifyAfterChange && event) AddInstrumentPage(event->Index());
}

void TSampleModulationMatrixView::OnInstrumentRemoved(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListNodeEvent*>(sender);
  if (kind == kNotifyAfterChange && event) mPages.Remove(event->Index());
}

// Swapping the pages, instead of making new ones, keeps each page with the generator it was built
// for.
void TSampleModulationMatrixView::OnInstrumentsSwapped(TObservable* sender,
                                                       TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListElementsSwappedObservable*>(sender);
  if (kind == kNotifyAfterChange && event) mPages.Swap(event->First(), event->Second());
}

// The result can be null, and the callers here test it before use.
TSampleModulationMatrixSetScrollerView* TSampleModulationMatrixView::CurrentPage() const {
  return mPages.At(mpSong->SelectedInstrumentIndex());
}

// A negative index means that no instrument is selected, so the song is not asked for one.
TInstrumentSampleGenerator* TSampleModulationMatrixView::Generator() const {
  const int index = mpSong->SelectedInstrumentIndex();
  return index >= 0 ? SampleGeneratorOf(*mpSong, index) : nullptr;
}

TSampleModulationSet* TSampleModulationMatrixView::SelectedSet() const {
  const TInstrumentSampleGenerator* generator = Generator();
  return generator ? generator->SelectedModulationSet() : nullptr;
}

// The rows get 286 pixels, or 302 plus the bar's thickness while the bar is active. With left and
// right margins of 4 that makes 8 + 286 = 294, or 310 plus the thickness. Without a page the
// narrow width applies.
void TSampleModulationMatrixView::UpdatePreferredWidth() {
  const TSampleModulationMatrixSetScrollerView* page = CurrentPage();
  const int margins = mpColumn->LeftMargin() + mpColumn->RightMargin();
  int width = margins + 286;
  if (page && page->IsVerticalBarActive()) width = margins + TScrollerView::kBarThickness + 302;
  mPreferredWidth.SetValue(width);
}

// ---- set commands

void TSampleModulationMatrixView::AssignEverySampleToFirstSet() {
  // The generator is used without a test: callers must have found it non-null and have inserted
  // set 0 before calling.
  TInstrumentSampleGenerator* generator = Generator();
  for (int i = 0; i < generator->SampleCount(); ++i) {
    generator->Sample(i)->ModulationSetIndex().SetValue(0);
  }
}

// The samples are assigned after the insertion, so that index 0 names an existing set when they
// are pointed at it.
void TSampleModulationMatrixView::CreateFirstSet() {
  TInstrumentSampleGenerator* generator = Generator();
  if (!generator) return;
  generator->InsertModulationSet(0);
  AssignEverySampleToFirstSet();
}

void TSampleModulationMatrixView::InsertNewSet() {
  TInstrumentSampleGenerator* generator = Generator();
  if (!generator) return;
  // The new set goes directly below the selected one: with set 2 selected it becomes set 3.
  // Without a selection the index is -1, so it becomes set 0.
  const int index = generator->SelectedModulationSetIndex() + 1;
  generator->InsertModulationSet(index);
  generator->SetSelectedModulationSetIndex(index);
  // A count of 1 after the insertion means that this was the first set, so the samples are pointed
  // at it as in CreateFirstSet. With more sets, existing assignments are not touched here.
  if (generator->ModulationSetCount() == 1) AssignEverySampleToFirstSet();
  ScrollToSelectedSet();
}

void TSampleModulationMatrixView::DeleteSelectedSet() {
  TInstrumentSampleGenerator* generator = Generator();
  // Tested here too, because the command can be called without going through the button and its
  // enabled callback.
  if (!generator || !generator->SelectedModulationSet()) return;
  generator->DeleteModulationSet(generator->SelectedModulationSetIndex());
  ScrollToSelectedSet();
}

void TSampleModulationMatrixView::DuplicateSelectedSet() {
  TInstrumentSampleGenerator* generator = Generator();
  if (!generator || !generator->SelectedModulationSet()) return;
  const int index = generator->SelectedModulationSetIndex();
  // The copy goes directly after its source, so duplicating set 1 puts the copy at 2. Unlike
  // InsertNewSet, this does not select the new set itself.
  generator->DuplicateModulationSet(index, index + 1);
}

// Left and right change the editor's current target, while the other kinds change the selected
// set. Moves stop at the ends, unlike SelectNextSet and SelectPreviousSet, which wrap around.
void TSampleModulationMatrixView::MoveSelection(TMoveKind kind) {
  TInstrumentSampleGenerator* generator = Generator();
  if (!generator) return;
  const int index = generator->SelectedModulationSetIndex();
  const int count = generator->ModulationSetCount();
  TSampleModulationView* editor = mpModulationEditor.Get();
  // Without an editor the target is -1, and the left and right cases test the editor before they
  // use it.
  const int target = editor ? editor->CurrentTargetIndex() : -1;
  switch (kind) {
    case kMoveLeft:
      if (editor && index >= 0 && target > 0) editor->SetCurrentTarget(target - 1);
      break;
    case kMoveRight:
      // Needs a selected set, and stops at the last target, kTargetCount - 1.
      if (editor && index >= 0 && target < TSampleModulationView::kTargetCount - 1) {
        editor->SetCurrentTarget(target + 1);
      }
      break;
    case kMoveUp:
      // Up from set 0 gives -1, which leaves no set selected; from there a further up does
      // nothing.
      if (index >= 0) generator->SetSelectedModulationSetIndex(index - 1);
      break;
    case kMoveDown:
      // From -1, down selects set 0 if there is one. With no sets the test reads -1 < -1 and
      // fails, so nothing changes.
      if (index < count - 1) generator->SetSelectedModulationSetIndex(index + 1);
      break;
    case kSelectFirstSet:
      generator->SetSelectedModulationSetIndex(-1);
      break;
    case kSelectLastSet:
      // With no sets this gives -1, the index for no selection.
      generator->SetSelectedModulationSetIndex(count - 1);
      break;
  }
  ScrollToSelectedSet();
}

void TSampleModulationMatrixView::SelectNextSet() {
  TInstrumentSampleGenerator* generator = Generator();
  // The test for zero sets also protects the modulo below from dividing by zero.
  if (!generator || generator->ModulationSetCount() == 0) return;
  const int index = generator->SelectedModulationSetIndex();
  // Wraps from the last set to the first: with 4 sets, 3 becomes 4 % 4 = 0. Without a selection it
  // starts at set 0.
  generator->SetSelectedModulationSetIndex(index < 0 ? 0
                                                     : (index + 1) % generator->ModulationSetCount());
  ScrollToSelectedSet();
}

void TSampleModulationMatrixView::SelectPreviousSet() {
  TInstrumentSampleGenerator* generator = Generator();
  if (!generator || generator->ModulationSetCount() == 0) return;
  const int count = generator->ModulationSetCount();
  const int index = generator->SelectedModulationSetIndex();
  // Adding count before subtracting 1 keeps the left operand of % from going negative: with 4
  // sets, 0 becomes 3 % 4 = 3. Without a selection it starts at the last set.
  generator->SetSelectedModulationSetIndex(index < 0 ? count - 1 : (index + count - 1) % count);
  ScrollToSelectedSet();
}

void TSampleModulationMatrixView::ScrollToSelectedSet() {
  if (TSampleModulationMatrixSetScrollerView* page = CurrentPage()) page->ScrollToSelectedSet();
}

void TSampleModulationMatrixView::RenameSelectedSet() {
  const TInstrumentSampleGenerator* generator = Generator();
  const TSampleModulationMatrixSetScrollerView* page = CurrentPage();
  if (!generator || !page || !generator->SelectedModulationSet()) return;
  // The row can be missing even though the set is selected. The page is scrolled before the rename
  // starts, so that the header being edited is in view.
  if (TSampleModulationMatrixSetView* row = page->SetRow(generator->SelectedModulationSetIndex())) {
    ScrollToSelectedSet();
    row->Header().BeginRename();
  }
}

// This command and the device and preset commands below act on the set selected at the time of the
// call, and pass on null when there is none.
void TSampleModulationMatrixView::CutAllDevices() { TSampleChainCommands::CutAllDevices(SelectedSet()); }

void TSampleModulationMatrixView::CopyAllDevices() {
  TSampleChainCommands::CopyAllDevices(SelectedSet());
}

void TSampleModulationMatrixView::PasteAllDevices() {
  TSampleChainCommands::PasteAllDevices(SelectedSet());
}

void TSampleModulationMatrixView::DeleteAllDevices() {
  TSampleChainCommands::DeleteAllDevices(SelectedSet());
}

void TSampleModulationMatrixView::LoadSet() {
  TSampleChainCommands::LoadPreset(SelectedSet(), TString(u"Load Modulation Set Preset"));
}

void TSampleModulationMatrixView::SaveSetAs() {
  TSampleChainCommands::SavePresetAs(SelectedSet(), TString(u"Untitled Modulation Set"),
                                     TString(u"Save Modulation Set Preset"));
}

// ---- view

void TSampleModulationMatrixView::Refresh() {
  TSampleModulationMatrixSetScrollerView* page = CurrentPage();
  // The comparison avoids setting the same view and recomputing the width on each refresh.
  if (page && mpPages->CurrentView() != page) {
    mpPages->SetCurrentView(page);
    UpdatePreferredWidth();
  }
  const TInstrumentSampleGenerator* generator = Generator();
  // A missing generator counts as having no sets. The column's three parts and the create button
  // get opposite visibility, so the two layouts never show together.
  const bool sets = generator && generator->ModulationSetCount() > 0;
  mpHeaderRow->SetVisible(sets);
  mpPages->SetVisible(sets);
  mpButtonRow->SetVisible(sets);
  mpCreateButton->SetVisible(!sets);
}

void TSampleModulationMatrixView::Draw(TSurface& surface) {
  if (HasSize()) surface.FillRect(AbsoluteRect(), MainThemeColor(TSkinColors::kBodyBack), 1.0f);
}

void TSampleModulationMatrixView::OnResized() {
  mpColumn->SetSize(Width(), Height());
  // The button is centred by hand: in a view 294 wide it starts at x = (294 - 120) / 2 = 87.
  mpCreateButton->SetPosition((Width() - kCreateButtonWidth) / 2,
                              (Height() - kCreateButtonHeight) / 2);
}

}  // namespace velmora
