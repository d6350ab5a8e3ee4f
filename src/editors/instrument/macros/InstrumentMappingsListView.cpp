/*
 * Lists the mappings of the macro that is currently being mapped, lets their ranges be edited or
 * the mappings removed, and wraps the list in a dialog. The list follows two things in turn: the
 * song's selected instrument and, within it, the index in CurrentlyMappedMacro; a change in either
 * moves the subscriptions and rebuilds the rows. Edits in a row travel upwards as notifications,
 * from row to list to dialog, which then decides whether keys go to its parent window. When the
 * list is destroyed it ends a mapping that is still running, so closing the dialog also leaves the
 * mapping mode.
 */
#include "editors/instrument/macros/InstrumentMappingsListView.h"

#include <algorithm>

#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "editors/instrument/InstrumentEditorPrefs.h"
#include "editors/instrument/keyzones/SamplePaneHooks.h"
#include "editors/instrument/macros/MacroViewsLayout.h"
#include "foundation/system/Colour.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BitmapView.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/ScrollerView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/RackContentView.h"
#include "gui/widgets/TextLinkView.h"
#include "gui/widgets/ValueDragger.h"
#include "gui/widgets/ValueField.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/ParameterConverters.h"
#include "model/instrument/InstrumentGlobalProperties.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// Null when nothing is selected or the selected instrument is of another class, since a
// dynamic_cast of null gives null too.
TInstrumentGlobalProperties* PropertiesOfSong(const TVelmoraSong& song) {
  auto* instrument = dynamic_cast<TVelmoraInstrument*>(song.SelectedInstrument());
  return instrument ? &instrument->GlobalProperties() : nullptr;
}

}  // namespace

// Climbs from the parameter to its device, the chain that holds it and the sample generator above.
// If one step is missing, the rest come out null as well and nothing is selected.
void ShowMappedParameter(TFilterDeviceParameter* parameter) {
  TFilterDevice* device = parameter ? parameter->FindOwnerFilterDevice() : nullptr;
  TFilterDeviceContainer* chain = device ? device->ParentContainer() : nullptr;
  auto* generator =
      chain ? dynamic_cast<TInstrumentSampleGenerator*>(chain->ParentSkippingLists()) : nullptr;
  if (!generator) return;
  // A modulation set is itself a device container, so this cast tells the two cases apart. Set and
  // device are selected before the pane hook is called, so the pane finds them in place.
  if (auto* set = dynamic_cast<TSampleModulationSet*>(chain)) {
    generator->SetSelectedModulationSetIndex(generator->IndexOfModulationSet(set));
    set->SelectDevice(device);
    // An index of -1 means that the generator does not hold this chain; the selection and the
    // visible pane then stay as they are.
    SamplePaneHooks::Call(SamplePaneHooks::kModulation);
  } else if (generator->IndexOfDeviceChain(chain) != -1) {
    generator->SetSelectedDeviceChainIndex(generator->IndexOfDeviceChain(chain));
    chain->SelectDevice(device);
    SamplePaneHooks::Call(SamplePaneHooks::kEffects);
  }
}

// ---- row

TInstrumentMappingsListView::TInstrumentMappingRow::TInstrumentMappingRow(
    TInstrumentParameterMapping* mapping, TInstrumentMappingsListView* list)
    : TMacroMappingRow(mapping->mMin, mapping->mMax, mapping->mScaling),
      mpMapping(mapping),
      mpListView(list) {
  // Both callbacks raise the same notification. It passes through the list's OnRowChanged to the
  // dialog, which asks again whether a field is being typed into.
  for (TValueField<float>* field : {&MinField(), &MaxField()}) {
    field->SetChangedCallback([this] { mChanged.NotifyChange(); });
    // The dialog's keys stay with a field while it types.
    field->SetTypingCallback([this] { mChanged.NotifyChange(); });
  }
  AttachTarget();
}

TFilterDeviceParameter* TInstrumentMappingsListView::TInstrumentMappingRow::TargetParameter()
    const {
  return mpMapping->Parameter();
}

TFilterDevice* TInstrumentMappingsListView::TInstrumentMappingRow::TargetDevice() const {
  return mpMapping->TargetDevice();
}

TString TInstrumentMappingsListView::TInstrumentMappingRow::TargetName(bool shortName) const {
  return shortName ? mpMapping->ShortDisplayName() : mpMapping->DisplayName();
}

void TInstrumentMappingsListView::TInstrumentMappingRow::ShowTarget(
    TFilterDeviceParameter* parameter) {
  TInstrumentMappingsListView* owner = mpListView.Get();
  // Does nothing when the list is gone or was given no action, because calling an empty function
  // object would throw.
  if (owner && owner->ShowParameterAction()) owner->ShowParameterAction()(parameter);
}

void TInstrumentMappingsListView::TInstrumentMappingRow::RemoveMapping() {
  // The local reference keeps the mapping alive through the call. Removal notifies the list
  // directly, and its RebuildRows takes this very row out of the rack, so members of the row must
  // not be touched after RemoveMapping returns.
  const TPtr<TInstrumentParameterMapping> mapping = mpMapping;
  if (TInstrumentMacroParameter* macro = mapping->Macro()) macro->RemoveMapping(mapping.Get());
}

bool TInstrumentMappingsListView::TInstrumentMappingRow::IsEditingValue() const {
  return MinField().IsEditingText() || MaxField().IsEditingText();
}

bool TInstrumentMappingsListView::TInstrumentMappingRow::OnMouseDoubleClick(int32_t x, int32_t y,
                                                                            int32_t /*flags*/) {
  // A double click on a range field types into it; elsewhere it stops here.
  for (const TValueField<float>* field : {&MinField(), &MaxField()}) {
    // False lets the click go on to the field and true ends it here. The point is compared with
    // absolute rectangles, so x and y count as absolute coordinates.
    if (RectContains(field->Dragger().AbsoluteRect(), TPoint{x, y})) return false;
  }
  return true;
}

// ---- list

TInstrumentMappingsListView::TInstrumentMappingsListView(TVelmoraSong* song,
                                                         const TShowParameterAction& showParameter)
    : mpColumn(new TDynamicColumnLayoutView()),
      mpScroller(new TScrollerView(kPlainScrollBar, kScrollBarNone, kPlainScrollBar,
                                   kScrollBarWhenNeeded)),
      mpRack(new TRackContentView(kRackColumn)),
      mShowParameterAction(showParameter),
      mpSong(song) {
  mpColumn->SetBackgroundStyle(kBackgroundFramedBackPanel);
  mpColumn->SetSpacing(0);
  mpColumn->SetMargins(4, 2, 4, 2);

  const TPtr<TDynamicRowLayoutView> header = NewMacroMappingsHeader();
  mpColumn->AddChild(WrapInRow(header, 0, 2, 0, 0, kBackgroundNone));

  mpScroller->SetClipperDrawMode(1);
  // One vertical scroll step moves the list by one whole row.
  mpScroller->SetScrollStep(1, TMacroMappingRow::kRowHeight);
  // The header's minimum width is the lower limit here too, so the rows cannot become narrower
  // than the captions above them.
  mpScroller->SetLengths(NewGrowingLength(header->MinimumSize().mWidth), NewGrowingLength(72));
  mpScroller->SetContentView(mpRack);
  mpColumn->AddChild(mpScroller);
  FitToContent(*mpColumn);
  const TSurfaceSize minimum = mpColumn->MinimumSize();
  // The dialog reads this size back as the minimum of the list, so it has to be set before the
  // constructor ends.
  SetSize(minimum.mWidth, minimum.mHeight);
  AddChild(mpColumn);

  mpSong->SelectedInstrumentBang().AddObserver(
      this, &TInstrumentMappingsListView::OnSelectedInstrumentChanged, kDeliverDirect);
  // Comes last, since it fills the rack and reads the scroller, both of which must be in place by
  // then.
  AttachToInstrument();
}

TInstrumentMappingsListView::~TInstrumentMappingsListView() {
  mpSong->SelectedInstrumentBang().RemoveObserver(
      this, &TInstrumentMappingsListView::OnSelectedInstrumentChanged);
  // Uses the remembered weak pointers and not the current selection, because those are the objects
  // that were subscribed to. Either may have expired, and then there is nothing to remove.
  if (TInstrumentMacroParameter* macro = mpMacro.Get()) {
    macro->MappingAddedObservable().RemoveObserver(this,
                                                   &TInstrumentMappingsListView::OnMappingAdded);
    macro->MappingRemovedObservable().RemoveObserver(
        this, &TInstrumentMappingsListView::OnMappingRemoved);
  }
  // Must come before the index is reset further down; otherwise that change would call
  // OnMappedMacroChanged on a list that is being destroyed.
  if (TVelmoraInstrument* instrument = mpInstrument.Get()) {
    instrument->GlobalProperties().CurrentlyMappedMacro().RemoveObserver(
        this, &TInstrumentMappingsListView::OnMappedMacroChanged);
  }
  TInstrumentGlobalProperties* properties = Properties();
  if (properties &&
      properties->CurrentlyMappedMacro().Value() != TInstrumentGlobalProperties::kNoMappedMacro) {
    TMidiMappingFrameStatics* statics = TMidiMappingFrameStatics::Instance();
    // Ends the mapping in the statics only if it still belongs to the view that opened this list,
    // so one begun by another owner goes on there. The index of the instrument is reset in either
    // case.
    if (statics && mpMappingOwner && statics->MacroMappingOwner() == mpMappingOwner) {
      statics->EndMacroMapping();
    }
    properties->CurrentlyMappedMacro() = TInstrumentGlobalProperties::kNoMappedMacro;
  }
}

TInstrumentGlobalProperties* TInstrumentMappingsListView::Properties() const {
  return PropertiesOfSong(*mpSong);
}

TInstrumentMacroParameter* TInstrumentMappingsListView::MappedMacro() const {
  TInstrumentGlobalProperties* properties = Properties();
  if (!properties) return nullptr;
  const int32_t index = properties->CurrentlyMappedMacro().Value();
  // The test is against kNoMappedMacro and not for a negative number, because negative indices
  // stand for real macros such as pitch bend at -1.
  return index == TInstrumentGlobalProperties::kNoMappedMacro ? nullptr : properties->Macro(index);
}

int32_t TInstrumentMappingsListView::RowCount() const { return mpRack->Children().Count(); }

TInstrumentMappingsListView::TInstrumentMappingRow& TInstrumentMappingsListView::Row(
    int32_t index) const {
  // The cast holds because RebuildRows puts nothing but mapping rows into the rack. The index has
  // to lie between 0 and RowCount() - 1.
  return static_cast<TInstrumentMappingRow&>(*mpRack->Children()[index]);
}

void TInstrumentMappingsListView::AttachToInstrument() {
  auto* instrument = dynamic_cast<TVelmoraInstrument*>(mpSong->SelectedInstrument());
  // Moves the observer only on a real change, so that the same instrument is not observed twice.
  // The old one is null here if it has been deleted in the meantime.
  if (instrument != mpInstrument.Get()) {
    if (TVelmoraInstrument* old = mpInstrument.Get()) {
      old->GlobalProperties().CurrentlyMappedMacro().RemoveObserver(
          this, &TInstrumentMappingsListView::OnMappedMacroChanged);
    }
    if (instrument) {
      instrument->GlobalProperties().CurrentlyMappedMacro().AddObserver(
          this, &TInstrumentMappingsListView::OnMappedMacroChanged, kDeliverDirect);
    }
    mpInstrument = instrument;
  }
  AttachToMacro();
  // Needed although AttachToMacro can rebuild as well: that returns early when the macro is the
  // same, for instance null both before and after the change.
  RebuildRows();
  ScrollToTop();
}

void TInstrumentMappingsListView::AttachToMacro() {
  TInstrumentMacroParameter* macro = MappedMacro();
  // Guards against a second subscription to the same macro and keeps the scroll position when
  // nothing has changed.
  if (macro == mpMacro.Get()) return;
  if (TInstrumentMacroParameter* old = mpMacro.Get()) {
    old->MappingAddedObservable().RemoveObserver(this,
                                                 &TInstrumentMappingsListView::OnMappingAdded);
    old->MappingRemovedObservable().RemoveObserver(this,
                                                   &TInstrumentMappingsListView::OnMappingRemoved);
  }
  if (macro) {
    macro->MappingAddedObservable().AddObserver(this, &TInstrumentMappingsListView::OnMappingAdded,
                                                kDeliverDirect);
    macro->MappingRemovedObservable().AddObserver(
        this, &TInstrumentMappingsListView::OnMappingRemoved, kDeliverDirect);
  }
  // Stored before the rebuild, whose notifications reach observers directly and should find the
  // list attached to its new macro.
  mpMacro = macro;
  RebuildRows();
  ScrollToTop();
}

// Throws the rows away and makes them anew from the macro's mappings. The before and after
// notifications enclose the whole exchange, so the dialog, which acts on the second, renews its
// title when the new rows are in.
void TInstrumentMappingsListView::RebuildRows() {
  mRowsChanged.NotifyBeforeChange();
  const int32_t oldCount = RowCount();
  // Remembered because the rack is empty for a moment; it is put back once the new rows are in.
  // Callers that want another position scroll after this method.
  const int32_t offset = mpScroller->VerticalOffset();
  while (RowCount() > 0) mpRack->RemoveChild(mpRack->Children()[RowCount() - 1].Get());
  if (const TInstrumentMacroParameter* macro = MappedMacro()) {
    for (int i = 0; i < macro->MappingCount(); ++i) {
      TInstrumentParameterMapping* mapping = macro->Mapping(i);
      // Unresolved mappings get no row, so a row's index can differ from that of its mapping: with
      // mappings 0, 1 and 2 and the second unresolved, row 1 shows mapping 2.
      if (!mapping->Resolves()) continue;
      const TPtr<TInstrumentMappingRow> row(new TInstrumentMappingRow(mapping, this));
      row->ChangedObservable().AddObserver(this, &TInstrumentMappingsListView::OnRowChanged,
                                           kDeliverDirect);
      mpRack->AddChild(row);
    }
  }
  // The empty text comes and goes also when no row did, with the macro.
  const TInstrumentMacroParameter* shown = MappedMacro();
  const bool emptyText = shown && !shown->HasMappings();
  // Going from no macro to one without mappings leaves the row count at 0 on both sides, yet the
  // text has to appear; the second comparison catches that case.
  if ((oldCount == 0) != (RowCount() == 0) || emptyText != mShowsEmptyText) Invalidate();
  mShowsEmptyText = emptyText;
  mpScroller->SetVerticalOffset(offset, false);
  mRowsChanged.NotifyAfterChange();
}

void TInstrumentMappingsListView::ScrollToTop() { mpScroller->SetVerticalOffset(0, false); }

// Content of 200 in a visible height of 72 scrolls to 128. Content of 40 would give -32, which the
// maximum turns into 0.
void TInstrumentMappingsListView::ScrollToBottom() {
  mpScroller->SetVerticalOffset(
      std::max(0, mpScroller->ContentHeight() - mpScroller->VisibleHeight()), false);
}

// Asked by the dialog whenever a row reports a change, to decide where key presses go.
bool TInstrumentMappingsListView::IsEditingAnyValue() const {
  for (int32_t i = 0; i < RowCount(); ++i) {
    if (Row(i).IsEditingValue()) return true;
  }
  return false;
}

void TInstrumentMappingsListView::OnResized() { mpColumn->SetSize(Width(), Height()); }

void TInstrumentMappingsListView::DrawOverlay(TSurface& surface) {
  const TInstrumentMacroParameter* macro = MappedMacro();
  // The same condition as mShowsEmptyText in RebuildRows, which asks for the redraw when it
  // changes. The two have to stay in step, or the text would linger or fail to appear.
  if (!macro || macro->HasMappings()) return;
  // Three parts font to one part back: quieter than the rows' text.
  const TColor color = MixColors(MainThemeColor(TSkinColors::kMainFont), 192,
                                 MainThemeColor(TSkinColors::kMainBack));
  const TString text = TString::Format(
      TString(u"No mappings present.\nClick on a modulation or DSP parameter to create a mapping."),
      macro->ShownName());
  // Without a clipper the whole rack serves as the area.
  const TRect clip =
      mpScroller->Clipper() ? mpScroller->Clipper()->AbsoluteRect() : mpRack->AbsoluteRect();
  // The lines centred one under the other in the rows' visible place.
  constexpr int32_t kLineHeight = 16;
  const TStringList lines = text.SplitLines();
  // Centres the block of lines: two lines of 16 in a height of 72 leave 40, so the first starts 20
  // below the top and the second at 36.
  int32_t y = clip.mY + (clip.mHeight - kLineHeight * lines.Count()) / 2;
  for (const TString& line : lines) {
    DrawSkinText(surface, TRect{clip.mX, y, clip.mWidth, kLineHeight}, line, 2, color,
                 TFontRole::kStandard);
    y += kLineHeight;
  }
}

void TInstrumentMappingsListView::OnSelectedInstrumentChanged(TObservable* /*sender*/,
                                                              TNotificationKind kind) {
  // The song can also notify without a change of instrument. Skipping that case keeps the rows,
  // the scroll position and a field that is being typed into.
  if (kind == kNotifyAfterChange &&
      dynamic_cast<TVelmoraInstrument*>(mpSong->SelectedInstrument()) != mpInstrument.Get()) {
    AttachToInstrument();
  }
}

void TInstrumentMappingsListView::OnMappedMacroChanged(TObservable* /*sender*/,
                                                       TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  AttachToMacro();
  // Covers a notification for the macro already shown, on which AttachToMacro returns without
  // rebuilding.
  RebuildRows();
}

void TInstrumentMappingsListView::OnMappingAdded(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  RebuildRows();
  // New mappings are appended to the macro, so the end of the list is where the new row stands. A
  // removal keeps the scroll position instead.
  ScrollToBottom();
}

void TInstrumentMappingsListView::OnMappingRemoved(TObservable* /*sender*/,
                                                   TNotificationKind kind) {
  if (kind == kNotifyAfterChange) RebuildRows();
}

void TInstrumentMappingsListView::OnRowChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) mRowValueChanged.NotifyChange();
}

// ---- dialog

TInstrumentMappingsListViewDialog::TInstrumentMappingsListViewDialog(
    TVelmoraSong* song, const TInstrumentMappingsListView::TShowParameterAction& show,
    TWindow* parent)
    : TDialog(parent, kFrameWindowKind, 1, true),
      mListObserver(this),
      mpColumn(new TDynamicColumnLayoutView()),
      mpListView(new TInstrumentMappingsListView(song, show)) {
  // Key presses reach the parent window while the dialog is in front. OnRowValueChanged turns this
  // off for as long as a range field is being typed into.
  SetForwardsKeysToParent(true);
  mpColumn->SetMargin(6);
  // The list has set its own minimum as its size in its constructor; here that becomes the lower
  // limit for the growing lengths.
  const TSurfaceSize listMinimum = mpListView->Size();
  mpListView->SetLengths(NewGrowingLength(listMinimum.mWidth), NewGrowingLength(listMinimum.mHeight));
  mpColumn->AddChild(mpListView);
  FitToContent(*mpColumn);
  const TSurfaceSize minimum = mpColumn->MinimumSize();
  mpColumn->SetSize(minimum.mWidth, minimum.mHeight);
  ContentView()->AddChild(mpColumn);
  // The list built its first rows in its constructor, before this subscription, so the first
  // caption is passed to SetupFrame directly.
  Observe(true);
  // The returned client size, not the column's minimum, is the basis for the limit and the size
  // below.
  const TSurfaceSize client = SetupFrame(Caption(), minimum);
  SetMinimumClientSize(client);
  SetResizable(true);
  TInstrumentEditorPrefs* prefs = TInstrumentEditorPrefs::Instance();
  // The size passed in exceeds the minimum by 100 and 50, so a client of 400 by 200 gives 500 by
  // 250. Without preferences the three pointers are null.
  BindWindowMetrics(TSurfaceSize{client.mWidth + 100, client.mHeight + 50},
                    prefs ? &prefs->mMacroMappingDialogPosition : nullptr,
                    prefs ? &prefs->mMacroMappingDialogSize : nullptr,
                    prefs ? &prefs->mMacroMappingDialogMaximized : nullptr);
}

TInstrumentMappingsListViewDialog::~TInstrumentMappingsListViewDialog() = default;

// Dereferences mpListView, so it may run only while the list is held: after the constructor's
// initialisers and before OnDestroy lets go. Both branches must name the same pairs.
void TInstrumentMappingsListViewDialog::Observe(bool observe) {
  TObservable& rows = mpListView->RowsChangedObservable();
  TObservable& values = mpListView->RowValueChangedObservable();
  if (observe) {
    rows.AddObserver(&mListObserver, &TListObserver::OnRowsChanged, kDeliverDirect);
    values.AddObserver(&mListObserver, &TListObserver::OnRowValueChanged, kDeliverDirect);
  } else {
    rows.RemoveObserver(&mListObserver, &TListObserver::OnRowsChanged);
    values.RemoveObserver(&mListObserver, &TListObserver::OnRowValueChanged);
  }
}

TString TInstrumentMappingsListViewDialog::Caption() const {
  // The general title covers the time when no macro is being mapped, which includes the moment a
  // running mapping is ended.
  const TInstrumentMacroParameter* macro = mpListView ? mpListView->MappedMacro() : nullptr;
  if (!macro) return MacroLayout::Text(u"Instrument Macro Mappings");
  return TString::Format(TString(u"Instrument '%s' Mappings"), macro->Name());
}

void TInstrumentMappingsListViewDialog::OnClientResized() {
  TDialog::OnClientResized();
  // After OnDestroy the column is null, so a late resize has nothing to lay out.
  if (mpColumn && ContentView()) mpColumn->SetSize(ContentView()->Width(), ContentView()->Height());
}

void TInstrumentMappingsListViewDialog::OnDestroy() {
  TDialog::OnDestroy();
  // A second call finds the column gone and stops here, after the base class has had its turn.
  if (!mpColumn) return;
  // Has to precede the resets below, since it reaches the observables through mpListView.
  Observe(false);
  if (ContentView()) ContentView()->RemoveChild(mpColumn.Get());
  mpColumn = nullptr;
  // If this was the last reference, the list's destructor runs now and ends a mapping that is
  // still active.
  mpListView = nullptr;
}

TInstrumentMappingsListViewDialog::TListObserver::TListObserver(
    TInstrumentMappingsListViewDialog* dialog)
    : TObserver(kThreadRoleGui), mpDialog(dialog) {}

void TInstrumentMappingsListViewDialog::TListObserver::OnRowsChanged(TObservable* /*sender*/,
                                                                     TNotificationKind kind) {
  // A switch of macro rebuilds the rows too, so this one notification is enough to keep the title
  // in step with the macro shown.
  if (kind == kNotifyAfterChange) mpDialog->SetSubTitle(mpDialog->Caption());
}

void TInstrumentMappingsListViewDialog::TListObserver::OnRowValueChanged(TObservable* /*sender*/,
                                                                         TNotificationKind kind) {
  // Comes with value changes as well as with typing, so the state is worked out afresh from the
  // fields each time and not toggled.
  if (kind == kNotifyAfterChange && mpDialog->mpListView) {
    mpDialog->SetForwardsKeysToParent(!mpDialog->mpListView->IsEditingAnyValue());
  }
}

}  // namespace velmora
