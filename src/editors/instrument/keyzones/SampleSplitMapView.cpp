/*
 * Lays out an instrument's sample zones on a note-by-velocity map and offers commands that
 * generate whole zone maps. The outer view nests a scroller, the scrolled content and the zone
 * container, and passes selection calls down to that container. Edits go to the model of the
 * song's selected instrument; changes come back through observers, which refresh the editable
 * flag, the cached zone name and the list of watched samples. Rulers and zones share no common
 * scale object, so each resize must hand the rulers a fresh zoom, in notes or velocities per
 * pixel. The generators check their conditions before touching the map, so a refused one changes
 * nothing.
 */
#include "editors/instrument/keyzones/SampleSplitMapView.h"

#include <algorithm>
#include <cmath>

#include "editors/instrument/keyzones/SampleSplitMapContainerView.h"
#include "editors/instrument/keyzones/SampleSplitMapPropertiesView.h"
#include "foundation/system/Messages.h"
#include "foundation/text/ValueText.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/ScrollerView.h"
#include "gui/views/TextView.h"
#include "gui/widgets/PixelTimeConverter.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/ModulationValueConverters.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/instrument/SampleSplitMap.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

constexpr int kMapNotes = TSampleSplitMapping::kNoteCount;
// The rulers span the zones: the note rulers (18 each) and the
// horizontal bar between them and the map row's edges.
constexpr int32_t kRulerInset = 18;
// The two note rulers take 36 of these pixels, which leaves 20 for the scroll bar and the edges.
constexpr int32_t kRulerCut = 56;

// Rounds to the nearest pixel, where a plain cast would truncate and shift note edges to the left.
int32_t NearInt(double value) { return int32_t(std::lround(value)); }

// Fixed on both axes, so the same spacer parts children in a row and in a column.
TPtr<TView> Spacer(int32_t size) {
  TPtr<TView> spacer(new TView());
  spacer->SetLengths(NewFixedLength(size), NewFixedLength(size));
  return spacer;
}

// A vertical line between spacers, parting the generators.
void AddGeneratorSeparator(TView& row) {
  row.AddChild(Spacer(8));
  TPtr<TView> line(new TBackgroundView(kBackgroundSeparatorLine));
  line->SetLengths(NewFixedLength(3), NewFixedLength(18));
  row.AddChild(line);
  row.AddChild(Spacer(8));
}

// Zero-argument member calls as button functions.
template <typename TCall>
TPtr<TButton> TextButton(const char16_t* caption, const char16_t* toolTip, TCall call) {
  TPtr<TButton> button(new TButton());
  button->SetCaption(TString(caption));
  button->SetToolTip(TString(toolTip));
  button->SetClickedCallback(call);
  button->SetLengths(NewFixedLength(68), NewFixedLength(18));
  return button;
}

}  // namespace

// ---- note ruler

TSampleSplitmapNoteRulerView::TSampleSplitmapNoteRulerView(
    const TPtr<TNotePixelTimeConverter>& converter, TRulerOrientation orientation,
    TLinkedViewValue<int>* baseNote)
    : TRulerView(TPtr<TPixelTimeConverter>(converter.Get()), orientation), mBaseNoteValue(baseNote) {
  // The value is optional: without one the ruler draws no marker and clicks change nothing. It is
  // held weakly, so each use has to test it first.
  if (baseNote) baseNote->AddObserver(this, &TSampleSplitmapNoteRulerView::OnObserved);
}

TSampleSplitmapNoteRulerView::~TSampleSplitmapNoteRulerView() = default;

// Only the finished change repaints, as the marker's position is read anew in Draw.
void TSampleSplitmapNoteRulerView::OnObserved(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Invalidate();
}

// The converter's zoom is notes per pixel, so the offset from the view's left edge times the zoom
// gives the note. At 0.1 notes per pixel, a click 255 pixels in gives 25.5, cut to note 25. The
// clamp keeps clicks at the very edge within the valid notes, and the click counts as handled even
// when there is no value to set.
bool TSampleSplitmapNoteRulerView::OnMouseDown(int32_t x, int32_t /*y*/, int32_t /*flags*/) {
  const double npp = Converter()->Zoom();
  const int note = std::clamp(int((x - AbsoluteOrigin().mX) * npp), 0, kMapNotes - 1);
  if (TLinkedViewValue<int>* value = mBaseNoteValue.Get()) value->SetValue(note);
  return true;
}

// The base ruler is drawn first so that the marker lies over its ticks. A note of -1, which
// CurrentBaseNote returns when no zone is current, draws no marker, and a zoom of zero is refused
// before it is divided by.
void TSampleSplitmapNoteRulerView::Draw(TSurface& surface) {
  TRulerView::Draw(surface);
  TLinkedViewValue<int>* value = mBaseNoteValue.Get();
  const int note = value ? value->Value() : -1;
  const double npp = Converter()->Zoom();
  if (note < 0 || note >= kMapNotes || npp <= 0.0) return;
  const TRect rect = AbsoluteRect();
  // Both edges are rounded from the note positions instead of adding a fixed width, so rounding
  // errors don't add up across the keyboard. At 0.1 notes per pixel, note 60 spans 600 to 610; the
  // marker starts at 601 and is 9 wide, leaving the dividing pixel free.
  const int32_t from = NearInt(note / npp);
  const int32_t to = NearInt((note + 1) / npp);
  const int32_t x = rect.mX + from + 1;
  const int32_t half = rect.mHeight / 2;
  // The marker fills the half next to the ticks' edge. With a height of 18 it is 7 pixels tall,
  // starting 11 down when the ticks rise from the bottom and at the very top otherwise.
  const TRect marker = Orientation() == kRulerTicksFromBottom
                           ? TRect{x, rect.mY + half + 2, to - from - 1, rect.mHeight - half - 2}
                           : TRect{x, rect.mY, to - from - 1, rect.mHeight - half - 2};
  surface.FillRect(marker, AutomationThemeColor(TSkinColors::kAutomationGrid), 0.75f);
}

// ---- content

TSampleSplitMapContentView::TSampleSplitMapContentView(TSampleSplitMapView* mapView,
                                                       TVelmoraSong* song)
    : mpMapView(mapView), mpColumn(new TDynamicColumnLayoutView()) {
  // One linked value serves both rulers, so a click on either goes through the same setter and
  // both show the same note. It reads the current zone but writes every selected one.
  auto* baseNote = new TLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TSampleSplitMapContentView::CurrentBaseNote),
      TLinkedSetter<int>(this, &TSampleSplitMapContentView::SetSelectedBaseNotes));
  // Each ruler gets a converter of its own, which is why OnResized has to set the zoom twice.
  mpTopNoteRuler = new TSampleSplitmapNoteRulerView(
      TPtr<TNotePixelTimeConverter>(new TNotePixelTimeConverter()), kRulerTicksFromBottom, baseNote);
  mpContainerView = new TSampleSplitMapContainerView(this, song);
  mpBottomNoteRuler = new TSampleSplitmapNoteRulerView(
      TPtr<TNotePixelTimeConverter>(new TNotePixelTimeConverter()), kRulerTicksFromTop, baseNote);
  mpTopNoteRuler->SetLengths(NewGrowingLength(), NewFixedLength(18));
  mpContainerView->SetLengths(NewGrowingLength(), NewGrowingLength());
  mpBottomNoteRuler->SetLengths(NewGrowingLength(), NewFixedLength(18));
  mpColumn->AddChild(mpTopNoteRuler);
  mpColumn->AddChild(mpContainerView);
  mpColumn->AddChild(mpBottomNoteRuler);
  AddChild(mpColumn);
}

TSampleSplitMapContentView::~TSampleSplitMapContentView() = default;

// The top ruler is built before the container exists, so the container is tested here. The result
// -1 stands for "no current zone" and lies outside the valid notes.
int TSampleSplitMapContentView::CurrentBaseNote() const {
  TSampleSplitMapping* current = mpContainerView ? mpContainerView->CurrentMapping() : nullptr;
  return current ? current->BaseNote().Value() : -1;
}

// Rulers stay clickable while the instrument is sliced, so the refusal has to happen here.
void TSampleSplitMapContentView::SetSelectedBaseNotes(int note) {
  if (!mpMapView->IsEditable()) return;
  for (TSampleSplitMapping* mapping : mpContainerView->SelectedMappings()) {
    mapping->BaseNote().SetValue(note);
  }
}

// Only the width has a limit of its own. The height follows the scroller's visible height, so the
// content never grows taller than what is shown; before it sits in a scroller, its present height
// is used.
TSurfaceSize TSampleSplitMapContentView::MaximumSize() const {
  TScrollerView* scroller = Scroller();
  return TSurfaceSize{kMapNotes * kPixelsPerNoteMax, scroller ? scroller->VisibleHeight() : Height()};
}

// The requested height is dropped in favour of the visible one, while the width passes unchanged
// so that horizontal zooming can work.
TSurfaceSize TSampleSplitMapContentView::ConstrainedSize(const TSurfaceSize& requested) const {
  TScrollerView* scroller = Scroller();
  return TSurfaceSize{requested.mWidth, scroller ? scroller->VisibleHeight() : requested.mHeight};
}

// Zooms first, then scrolls by the number of notes that slipped away under x. Say 10 pixels per
// note, offset 200 and x 100 pixels into the visible area: note 30. If the zoom gives 20 pixels
// per note and leaves the offset at 200, note 15 is there now, so the target is 200 + 15 * 20 =
// 500, and (100 + 500) / 20 is note 30 again.
void TSampleSplitMapContentView::ZoomAt(int32_t x, float factor) {
  TScrollerView* scroller = Scroller();
  if (!scroller) return;
  const int32_t visibleX = x - VisibleAreaRect().mX;
  const int32_t oldOffset = ScrollOffset().mX;
  const int32_t oldWidth = Width();
  ZoomHorizontally(factor);
  // Width and offset are read again because the zoom may have been limited or have scrolled by
  // itself; the correction must start from what it really left behind.
  const int32_t newWidth = Width();
  const int32_t newOffset = ScrollOffset().mX;
  if (oldWidth <= 0 || newWidth <= 0) return;
  const double before = double(oldWidth) / kMapNotes;
  const double after = double(newWidth) / kMapNotes;
  // Whole notes are compared, so the content shifts by full notes and the exact spot within the
  // note may differ slightly.
  const int noteBefore = int((visibleX + oldOffset) / before);
  const int noteAfter = int((visibleX + newOffset) / after);
  const int32_t target = newOffset + int32_t((noteBefore - noteAfter) * after);
  scroller->SetHorizontalOffset(target, false);
}

// The zoom is the inverse of the note width: at 10 pixels per note it is 0.1. A width of zero
// skips the division and keeps the old zoom, but the column is still sized.
void TSampleSplitMapContentView::OnResized() {
  if (Width() > 0) {
    const double zoom = double(kMapNotes) / Width();
    mpTopNoteRuler->Converter()->SetZoom(zoom);
    mpBottomNoteRuler->Converter()->SetZoom(zoom);
  }
  mpColumn->SetSize(Width(), Height());
}

// ---- map view

TSampleSplitMapView::TSampleSplitMapView(TVelmoraSong* song)
    : mpSong(song),
      mpMainColumn(new TDynamicColumnLayoutView()),
      mpMapRow(new TDynamicRowLayoutView()) {
  mpMainColumn->SetBackgroundStyle(kBackgroundInnerBodyPanel);
  mpMainColumn->SetMargin(6);

  // The layer switch, the zone's name and the generators.
  TPtr<TDynamicRowLayoutView> top(new TDynamicRowLayoutView());
  top->SetSpacing(8);
  top->SetVerticalAlignment(kLayoutAlignCenter);
  // The switch works directly on mLayer. Button 0 has to stay the Note-On layer, because
  // IsNoteOnLayer tests for 0.
  TPtr<TSwitchButtonField<int>> layers(new TSwitchButtonField<int>(mLayer, 2, false));
  layers->SetButtonCaption(0, TString(u"Note-On Layer"));
  layers->SetButtonCaption(1, TString(u"Note-Off Layer"));
  layers->SetToolTip(TString(
      u"Select if keyzones for Note-On (key press) or Note-Off (key release) inputs should be shown."));
  layers->SetLengths(NewFixedLength(180), NewFixedLength(18));
  top->AddChild(layers);
  // The unary plus turns the lambda, which captures nothing, into a plain function pointer for the
  // getter. The name comes from the cached string, so UpdateCurrentZoneName must run whenever it
  // could have changed.
  TPtr<TTextView> name(new TTextView(
      *new TConstLinkedViewValue<TString>(
          this, TLinkedGetter<TString>(this, +[](TSampleSplitMapView* view) { return view->CurrentZoneName(); })),
      1, 0));
  name->SetLengths(NewGrowingLength(20), NewFixedLength(18));
  top->AddChild(name);

  TPtr<TDynamicRowLayoutView> generators(new TDynamicRowLayoutView());
  generators->SetVerticalAlignment(kLayoutAlignCenter);
  // Two conditions are needed: a drum kit can also be made from a sliced sample, so its controls
  // ask only for the Note-On layer, while Distribute and Layer also need an editable map.
  const auto noteOnLayer = [this] { return IsNoteOnLayer(); };
  const auto canGenerate = [this] { return CanGenerateMappings(); };
  TPtr<TButton> drumKit = TextButton(u"Drum Kit", u"Create one zone per sample, using options on the right.",
                                     [this] { CreateDrumKit(); });
  drumKit->SetEnabledCallback(noteOnLayer);
  generators->AddChild(drumKit);
  mpDrumKitOptionsButton = new TButton();
  TPtr<TRecolorableBitmap> arrow = LoadSkinBitmap<TRecolorableBitmap>(TString(u"Icons/ArrowDown.bmp"));
  // The icon may be missing, in which case the button is still made, without a picture.
  if (arrow) arrow->SetColorKey(true, TColor{0, 0, 0});
  mpDrumKitOptionsButton->SetBitmaps(arrow, arrow, true);
  mpDrumKitOptionsButton->SetLengths(NewFixedLength(18), NewFixedLength(18));
  mpDrumKitOptionsButton->SetEnabledCallback(noteOnLayer);
  mpDrumKitOptionsButton->SetClickedCallback([this] { OpenDrumKitOptions(); });
  generators->AddChild(mpDrumKitOptionsButton);
  // The start note is kept in the player preferences, not in this view, so it is shared by all
  // instruments. Without a preferences instance a new value is dropped.
  auto* startNote = new TLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, +[](TSampleSplitMapView*) { return CurrentDrumKitSettings().mStartNote; }),
      TLinkedSetter<int>(this, +[](TSampleSplitMapView*, const int& note) {
        if (TPlayerPrefs* prefs = TPlayerPrefs::Instance()) prefs->mGenerateDrumKitStartNote.SetValue(note);
      }));
  TPtr<TTextView> from(new TTextView(TString(u"from"), 1, 0));
  from->SetLengths(NewFixedLength(from->Width() + 4), NewFixedLength(18));
  generators->AddChild(Spacer(4));
  generators->AddChild(from);
  TPtr<TValueBox<int>> startBox(new TValueBox<int>(*startNote, TRange<int>{0, kMapNotes - 1}));
  startBox->SetValueConverter(
      TPtr<TValueConverter<int>>(new TNoteValueConverter<int>(TRange<int>{0, kMapNotes - 1})));
  startBox->SetToolTip(TString(u"Select a start note for drum-kits."));
  startBox->SetEnabledCallback(noteOnLayer);
  startBox->SetLengths(NewFixedLength(60), NewFixedLength(18));
  generators->AddChild(startBox);
  AddGeneratorSeparator(*generators);
  TPtr<TButton> distribute = TextButton(
      u"Distribute", u"Create a separate zone per sample, spread on the entire keyboard.",
      [this] { CreateMappings(); });
  distribute->SetEnabledCallback(canGenerate);
  generators->AddChild(distribute);
  AddGeneratorSeparator(*generators);
  TPtr<TButton> layer = TextButton(
      u"Layer", u"Create overlapping zones, to play all samples on the full note range simultaneously.",
      [this] { CreateLayeredMappings(); });
  layer->SetEnabledCallback(canGenerate);
  generators->AddChild(layer);
  generators->SetSizePolicy(generators->ContentSizePolicy());
  top->AddChild(generators);
  top->SetLengths(NewGrowingLength(), NewFixedLength(18));
  mpMainColumn->AddChild(top);
  mpMainColumn->AddChild(Spacer(2));

  // The zones between the velocity rulers.
  mpLeftVelocityRuler = new TRulerView(TPtr<TPixelTimeConverter>(new TVelocityPixelTimeConverter()),
                                       kRulerTicksFromRight);
  mpRightVelocityRuler = new TRulerView(TPtr<TPixelTimeConverter>(new TVelocityPixelTimeConverter()),
                                        kRulerTicksFromLeft);
  mpScroller = new TScrollerView(kZoomableScrollBar, kScrollBarAlways, kPlainScrollBar, kScrollBarNone);
  mpContentView = new TSampleSplitMapContentView(this, song);
  mpScroller->SetContentView(mpContentView);
  mpMapRow->SetBackgroundStyle(kBackgroundFramedBackPanel);
  mpMapRow->SetMargin(2);
  mpLeftVelocityRuler->SetLengths(NewFixedLength(24), NewGrowingLength());
  mpScroller->SetLengths(NewGrowingLength(), NewGrowingLength());
  mpRightVelocityRuler->SetLengths(NewFixedLength(24), NewGrowingLength());
  mpMapRow->AddChild(mpLeftVelocityRuler);
  mpMapRow->AddChild(mpScroller);
  mpMapRow->AddChild(mpRightVelocityRuler);
  mpMapRow->SetLengths(NewGrowingLength(), NewGrowingLength());
  mpMainColumn->AddChild(mpMapRow);
  mpMainColumn->AddChild(Spacer(2));
  mpPropertiesView = new TSampleSplitMapPropertiesView(this, song);
  // The strip is given the size it has after its own construction; its height stays fixed, so
  // extra height goes to the map row.
  mpPropertiesView->SetLengths(NewGrowingLength(mpPropertiesView->Width()),
                               NewFixedLength(mpPropertiesView->Height()));
  mpMainColumn->AddChild(mpPropertiesView);
  AddChild(mpMainColumn);

  // Observers are attached last, since Container() needs the content view made above. The three
  // calls after them set the first state, which would otherwise wait for a notification.
  if (mpSong) mpSong->SelectedInstrumentBang().AddObserver(this, &TSampleSplitMapView::OnObserved);
  Container().CurrentZoneChangedObservable().AddObserver(this, &TSampleSplitMapView::OnObserved);
  ObserveSampleGenerator();
  UpdateEditable();
  UpdateCurrentZoneName();
}

// Defined here, where the classes that the header only declares, but holds in smart pointers, are
// complete.
TSampleSplitMapView::~TSampleSplitMapView() = default;

// The row's class is only declared in the header, so its conversion to TView has to be compiled
// here.
TView& TSampleSplitMapView::MapRow() const { return *mpMapRow; }

// Usable only once mpContentView is set; UpdateCurrentZoneName tests for that before calling it.
TSampleSplitMapContainerView& TSampleSplitMapView::Container() const {
  return mpContentView->Container();
}

// Null without a song, without a selected instrument, or when that instrument is of another class
// than TVelmoraInstrument, so callers must test the result. It is looked up on each call, while
// mSampleGenerator holds the one being observed.
TInstrumentSampleGenerator* TSampleSplitMapView::SampleGenerator() const {
  auto* instrument = mpSong ? dynamic_cast<TVelmoraInstrument*>(mpSong->SelectedInstrument()) : nullptr;
  return instrument ? &instrument->SampleGenerator() : nullptr;
}

bool TSampleSplitMapView::HasCurrentZone() const { return Container().CurrentMapping() != nullptr; }

// Without a current zone the name becomes empty.
void TSampleSplitMapView::UpdateCurrentZoneName() {
  TSampleSplitMapping* current = mpContentView ? Container().CurrentMapping() : nullptr;
  mCurrentZoneName = current ? current->DisplayName() : TString();
}

TObservable& TSampleSplitMapView::CurrentZoneChangedObservable() {
  return Container().CurrentZoneChangedObservable();
}

TObservable& TSampleSplitMapView::SelectionChangedObservable() {
  return Container().SelectionChangedObservable();
}

TList<TSampleSplitMapping*> TSampleSplitMapView::SelectedMappings() const {
  return Container().SelectedMappings();
}

void TSampleSplitMapView::SetSelectedMappings(const TList<TSampleSplitMapping*>& mappings) {
  Container().SetSelection(mappings);
}

// The number is cast without a check, so callers must pass a value of the container's TNeighbour.
void TSampleSplitMapView::SelectNeighbour(int kind, bool shift) {
  Container().SelectNeighbour(TSampleSplitMapContainerView::TNeighbour(kind), shift);
}

void TSampleSplitMapView::SelectAllZones() { Container().SelectAll(); }

void TSampleSplitMapView::DeleteSelectedZones() { Container().DeleteSelected(); }

// ---- generators

void TSampleSplitMapView::CreateDrumKit() {
  // The layer is tested again here, since the button's enabled state doesn't cover other callers.
  // IsEditable is left out on purpose of the sliced branch below.
  TInstrumentSampleGenerator* generator = SampleGenerator();
  if (!IsNoteOnLayer() || !generator) return;
  const TDrumKitSettings settings = CurrentDrumKitSettings();
  // A sliced instrument spreads the slices of its first sample over the keys, so the sample count
  // check further down doesn't apply.
  if (generator->IsSliced()) {
    generator->Sample(0)->SliceMarkers().MapSlicesToKeys(settings.mStartNote, settings.mWhiteKeysOnly,
                                                         settings.mFirstOctaveTranspose);
    return;
  }
  // The key count depends on all three settings, so it is worked out before anything is generated.
  // With 40 keys, 40 samples pass, while 41 bring up the message and leave the map as it was.
  const int keys = CountDrumkitKeys(settings.mStartNote, settings.mWhiteKeysOnly, settings.mFirstOctaveTranspose);
  const int samples = generator->SampleCount();
  if (keys < samples) {
    ShowMessage(TString::Format(
                    TString(u"Failed to create a drum-kit: Up to %s samples can be mapped with the "
                            u"current drum-kit settings, but the instrument has %s samples.\n\nTry "
                            u"choosing a lower base-note in the drum kit settings or remove some "
                            u"samples to be able to use a drum-kit mapping."),
                    IntToString(keys), IntToString(samples)),
                kErrorMessage);
    return;
  }
  generator->SplitMap().GenerateDrumkitMap(settings.mStartNote, settings.mWhiteKeysOnly,
                                           settings.mFirstOctaveTranspose);
}

// Exactly 120 samples are still accepted; 121 are refused before the map is touched.
void TSampleSplitMapView::CreateMappings() {
  TInstrumentSampleGenerator* generator = SampleGenerator();
  if (!CanGenerateMappings() || !generator) return;
  const int samples = generator->SampleCount();
  if (samples > kMaxDistributedSamples) {
    ShowMessage(TString::Format(TString(u"Failed to create mappings: Up to %s samples can be mapped "
                                        u"this way, but the instrument has %s samples."),
                                IntToString(kMaxDistributedSamples), IntToString(samples)),
                kErrorMessage);
    return;
  }
  generator->SplitMap().GenerateDistributedRangeMap();
}

// No sample limit is needed, as layered zones overlap instead of sharing out the keys.
void TSampleSplitMapView::CreateLayeredMappings() {
  TInstrumentSampleGenerator* generator = SampleGenerator();
  if (!CanGenerateMappings() || !generator) return;
  generator->SplitMap().GenerateLayeredMap();
}

// The list is empty without preferences. Check marks are taken when the list is built, so it has
// to be built anew for each opening, as OpenDrumKitOptions does.
TList<TPtr<TMenuEntry>> TSampleSplitMapView::DrumKitOptionsEntries() const {
  TList<TPtr<TMenuEntry>> entries;
  TPlayerPrefs* prefs = TPlayerPrefs::Instance();
  if (!prefs) return entries;
  const auto flip = [&](const char16_t* caption, TObservableBaseType<bool>& option) {
    // The entry keeps a reference to the preference itself, not to a local copy, so it stays
    // usable after this method returns, for as long as the preferences exist.
    TPtr<TMenuEntry> entry(new TMenuEntry([&option] { option.SetValue(!option.Value()); }));
    entry->SetCaption(TString(caption));
    entry->SetChecked(option.Value());
    entries.Append(entry);
  };
  flip(u"Use White Keys Only", prefs->mGenerateDrumKitWhiteKeysOnly);
  flip(u"First Octave for Transposing", prefs->mGenerateDrumKitFirstOctaveTranspose);
  return entries;
}

void TSampleSplitMapView::OpenDrumKitOptions() {
  // The menu opens at the button's lower left corner.
  const TRect button = mpDrumKitOptionsButton->AbsoluteRect();
  const TPtr<TContextMenu> menu(new TContextMenu(this, TString(), DrumKitOptionsEntries(),
                                                 TPoint{button.mX, button.mY + button.mHeight}, false));
}

// ---- editable state

void TSampleSplitMapView::ObserveSample(TSample* sample, bool observe) {
  // Removing an observer leaves the entry in mObservedSamples, because callers loop over that list
  // while calling this; they must empty it afterwards. Samples that are already gone come back
  // null from their weak pointer and are skipped.
  if (!sample) return;
  if (observe) {
    sample->SlicedObservable().AddObserver(this, &TSampleSplitMapView::OnObserved);
    mObservedSamples.Append(TWeakPtr<TSample>(sample));
  } else {
    sample->SlicedObservable().RemoveObserver(this, &TSampleSplitMapView::OnObserved);
  }
}

// Moves the observers from the old generator to the selected instrument's one. Returning early for
// the same generator keeps observers from being added twice.
void TSampleSplitMapView::ObserveSampleGenerator() {
  TInstrumentSampleGenerator* generator = SampleGenerator();
  if (generator == mSampleGenerator.Get()) return;
  if (TInstrumentSampleGenerator* old = mSampleGenerator.Get()) {
    old->SamplesChangedObservable().RemoveObserver(this, &TSampleSplitMapView::OnObserved);
    old->SampleNameChangedBang().RemoveObserver(this, &TSampleSplitMapView::OnObserved);
  }
  // The samples are released before the new generator is stored, so the list never mixes samples
  // of two instruments.
  for (const TWeakPtr<TSample>& sample : mObservedSamples) ObserveSample(sample.Get(), false);
  mObservedSamples.ReleaseAll();
  mSampleGenerator = generator;
  if (!generator) return;
  generator->SamplesChangedObservable().AddObserver(this, &TSampleSplitMapView::OnObserved);
  generator->SampleNameChangedBang().AddObserver(this, &TSampleSplitMapView::OnObserved);
  for (int i = 0; i < generator->SampleCount(); ++i) ObserveSample(generator->Sample(i), true);
}

// Only a sliced generator locks the map. Having no generator counts as editable, which is why the
// generator commands test for null themselves.
void TSampleSplitMapView::UpdateEditable() {
  TInstrumentSampleGenerator* generator = SampleGenerator();
  mEditable.SetValue(!(generator && generator->IsSliced()));
}

void TSampleSplitMapView::OnObserved(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  // This is the generator observed when the notification came in, so the senders below are
  // compared with its observables even if the instrument is changing.
  TInstrumentSampleGenerator* generator = mSampleGenerator.Get();
  if (mpSong && sender == &mpSong->SelectedInstrumentBang()) {
    ObserveSampleGenerator();
  } else if (generator && sender == &generator->SamplesChangedObservable()) {
    // Samples came or went: observe exactly the ones there are.
    for (const TWeakPtr<TSample>& sample : mObservedSamples) ObserveSample(sample.Get(), false);
    mObservedSamples.ReleaseAll();
    // ObserveSampleGenerator would return early here, as the generator is still the same, so its
    // samples are observed again directly.
    for (int i = 0; i < generator->SampleCount(); ++i) ObserveSample(generator->Sample(i), true);
  }
  // Each finished change gets here, including a sample's sliced state and a new current zone,
  // which have no branch of their own. The zone captions are refreshed only for a changed sample
  // name.
  UpdateEditable();
  UpdateCurrentZoneName();
  if (generator && sender == &generator->SampleNameChangedBang()) Container().UpdateCaptions();
}

// ---- layout and wheel

void TSampleSplitMapView::OnResized() {
  // The column has to be laid out first: it gives the map row its height, and it would otherwise
  // undo the ruler positions set below.
  mpMainColumn->SetSize(Width(), Height());
  const int32_t rowHeight = mpMapRow->Height();
  // Without room for at least one pixel of zones the rulers stay as they are, which also keeps the
  // span above zero for the division.
  if (rowHeight <= kRulerCut) return;
  const int32_t span = rowHeight - kRulerCut;
  for (TRulerView* ruler : {mpLeftVelocityRuler.Get(), mpRightVelocityRuler.Get()}) {
    // Moves the velocity rulers off the place the row gave them, so that they start below the top
    // note ruler and line up with the zones. A row 312 high gives a span of 256 and a zoom of 0.5
    // velocities per pixel.
    ruler->SetPosition(ruler->Position().mX, mpMapRow->TopMargin() + kRulerInset);
    ruler->SetSize(24, span);
    ruler->Converter()->SetZoom(128.0 / span);
  }
}

// Outside the visible zones nothing is zoomed, and the wheel handlers return the false to report
// the event as not handled.
bool TSampleSplitMapView::ZoomAtPoint(int32_t x, int32_t y, float factor) {
  if (!RectContains(mpContentView->VisibleAreaRect(), TPoint{x, y})) return false;
  mpContentView->ZoomAt(x, factor);
  return true;
}

bool TSampleSplitMapView::OnMouseWheelUp(int32_t x, int32_t y, int32_t /*flags*/) {
  return ZoomAtPoint(x, y, 0.85f);
}

bool TSampleSplitMapView::OnMouseWheelDown(int32_t x, int32_t y, int32_t /*flags*/) {
  return ZoomAtPoint(x, y, 1.15f);
}

// The focus frame surrounds the map row alone, leaving out the generators and the properties
// strip.
TRect TSampleSplitMapView::FocusFrameRect() const { return mpMapRow->AbsoluteRect(); }

}  // namespace velmora
