/*
 * Builds the strip of controls that shows and edits the keyzones picked in the map, plus the
 * overlap mode of the sample generator. The controls are bound to getter and setter pairs of this
 * view, which stores no zone data itself. Getters read the current zone and give a fixed fallback
 * when there is none, while setters write to every selected zone, so one edit can change many. The
 * current zone and the selection are asked of the map's container on each call. The constructor
 * makes the controls first, then arranges them in rows, and takes the view's size from the
 * finished row.
 */
#include "editors/instrument/keyzones/SampleSplitMapPropertiesView.h"

#include <algorithm>

#include "editors/instrument/keyzones/SampleSplitMapContainerView.h"
#include "editors/instrument/keyzones/SampleSplitMapView.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/ModulationValueConverters.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// Taken from the mapping class, so that the note boxes, their converter and the fallback of
// NoteEnd share one upper limit.
constexpr int kStripLastNote = TSampleSplitMapping::kLastNote;

// An empty square used as a gap in a row. The sizes in use, 4 and 8, stay below the controls'
// height of 18, so the gap does not make a row taller.
TPtr<TView> StripSpacer(int32_t size) {
  TPtr<TView> spacer(new TView());
  spacer->SetLengths(NewFixedLength(size), NewFixedLength(size));
  return spacer;
}

// The width is fixed by the caller and not measured from the text, so a changed label needs its
// number checked too. The height of 18 matches the controls beside it.
TPtr<TTextView> StripLabel(const char16_t* text, int32_t width) {
  TPtr<TTextView> label(new TTextView(TString(text), 1, 0));
  label->SetLengths(NewFixedLength(width), NewFixedLength(18));
  return label;
}

// A row of the views, sized to them.
TPtr<TDynamicRowLayoutView> StripRow(std::initializer_list<TPtr<TView>> views, const char16_t* toolTip = nullptr) {
  TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
  row->SetVerticalAlignment(kLayoutAlignCenter);
  for (const TPtr<TView>& view : views) row->AddChild(view);
  if (toolTip) row->SetToolTip(TString(toolTip));
  // Done after the children are added, because the policy comes from the row's content.
  row->SetSizePolicy(row->ContentSizePolicy());
  return row;
}

}  // namespace

TSampleSplitMapPropertiesView::TSampleSplitMapPropertiesView(TSampleSplitMapView* mapView,
                                                             TVelmoraSong* song)
    : mpMapView(mapView), mpSong(song), mpRow(new TDynamicRowLayoutView()) {
  using TThis = TSampleSplitMapPropertiesView;
  // Makes a box for one note value from a getter and setter pair of this view. The enabled state
  // is a callback, so it follows CanEdit without being set again when the selection changes.
  const auto noteBox = [this](int (TThis::*get)() const, void (TThis::*set)(const int&),
                              const char16_t* toolTip) {
    TPtr<TValueBox<int>> box(new TValueBox<int>(
        *new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, get), TLinkedSetter<int>(this, set)),
        TRange<int>{0, kStripLastNote}));
    // The converter gets the same range as the box; change both together.
    box->SetValueConverter(
        TPtr<TValueConverter<int>>(new TNoteValueConverter<int>(TRange<int>{0, kStripLastNote})));
    box->SetLengths(NewFixedLength(54), NewFixedLength(18));
    box->SetEnabledCallback([this] { return CanEdit(); });
    // Base Note passes null here, as its tool tip sits on the row that holds both label and box.
    if (toolTip) box->SetToolTip(TString(toolTip));
    return box;
  };
  // Like noteBox, but for plain numbers from 0 to 127, so no converter is set. A tool tip text is
  // required.
  const auto velocityBox = [this](int (TThis::*get)() const, void (TThis::*set)(const int&),
                                  const char16_t* toolTip) {
    TPtr<TValueBox<int>> box(new TValueBox<int>(
        *new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, get), TLinkedSetter<int>(this, set)),
        TRange<int>{0, 127}));
    box->SetLengths(NewFixedLength(50), NewFixedLength(18));
    box->SetEnabledCallback([this] { return CanEdit(); });
    box->SetToolTip(TString(toolTip));
    return box;
  };
  const auto iconSwitch = [this](bool (TThis::*get)() const, void (TThis::*set)(const bool&),
                                 const char16_t* icon, int32_t width, const char16_t* toolTip) {
    TPtr<TSwitchButton<bool>> button(new TSwitchButton<bool>(
        *new TLinkedViewValue<bool>(this, TLinkedGetter<bool>(this, get), TLinkedSetter<bool>(this, set)),
        kSwitchIconRounded));
    TPtr<TRecolorableBitmap> bitmap = LoadSkinBitmap<TRecolorableBitmap>(TString(icon));
    // Black is the key colour, so the icon's black pixels are left out when it is drawn. Without a
    // bitmap there is nothing to key.
    if (bitmap) bitmap->SetColorKey(true, TColor{0, 0, 0});
    button->SetIcons(bitmap, bitmap, true);
    button->SetLengths(NewFixedLength(width), NewFixedLength(18));
    // Needs only a current zone, where the note and velocity boxes ask CanEdit.
    button->SetEnabledCallback([this] { return HasCurrent(); });
    button->SetToolTip(TString(toolTip));
    return button;
  };

  mpBaseNoteBox = noteBox(&TThis::BaseNote, &TThis::SetBaseNote, nullptr);
  mpNoteStartBox = noteBox(&TThis::NoteStart, &TThis::SetNoteStart,
                           u"Lower bound of the active zone's note range.");
  mpNoteEndBox = noteBox(&TThis::NoteEnd, &TThis::SetNoteEnd,
                         u"Upper bound of the active zone's note range.");
  mpKeyToPitch = iconSwitch(
      &TThis::KeyToPitch, &TThis::SetKeyToPitch, u"Icons/KeyZones_KeyToPitch.bmp", 52,
      u"When enabled, the sample will be transposed within the key-zone.\nWhen disabled, the "
      u"sample will always play at the base-note's pitch.");
  mpVelocityStartBox = velocityBox(&TThis::VelocityStart, &TThis::SetVelocityStart,
                                   u"Lower bound of the active zone's velocity range.");
  mpVelocityEndBox = velocityBox(&TThis::VelocityEnd, &TThis::SetVelocityEnd,
                                 u"Upper bound of the active zone's velocity range.");
  mpVelocityToVolume = iconSwitch(
      &TThis::VelocityToVolume, &TThis::SetVelocityToVolume, u"Icons/KeyZones_VelToVol.bmp", 48,
      u"When enabled, velocity will be mapped to the volume of the sample.\nDisabling can be "
      u"useful when samples at lower velocities are already recorded at a lower volume.");
  mpOverlapMenu = new TPopUpMenu(new TLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TThis::OverlapMode), TLinkedSetter<int>(this, &TThis::SetOverlapMode)));
  // The int behind the menu goes to and from the generator unchanged, so the order of these names
  // has to agree with the mode values. No enabled callback is set, since the mode belongs to the
  // generator and not to a zone.
  TStringList modes;
  for (const char* name : TInstrumentTypes::kSampleKeyZoneOverlappingModeNames) modes.Append(TString(name));
  mpOverlapMenu->SetEntries(modes);
  mpOverlapMenu->SetLengths(NewFixedLength(70), NewFixedLength(18));
  mpOverlapMenu->SetToolTip(TString(
      u"Defines how overlapped zones are played back in the instrument:\n'Play All': Plays back "
      u"all zones simultaneously\n'Cycle': Plays back a single sample in sequential "
      u"order\n'Random': Plays back a single sample in random order (Round-Robin)"));

  // Each switch follows the range it acts on: key to pitch after the notes, velocity to volume
  // after the velocities.
  TPtr<TDynamicRowLayoutView> zone = StripRow({
      StripRow({StripLabel(u"Base Note", 64), mpBaseNoteBox},
               u"Note representing the original pitch of the selected zone's sample."),
      StripSpacer(4),
      StripRow({StripLabel(u"Note", 30), mpNoteStartBox, mpNoteEndBox}),
      StripRow({mpKeyToPitch}),
      StripSpacer(8),
      StripRow({StripLabel(u"Velocity", 52), mpVelocityStartBox, mpVelocityEndBox}),
      StripRow({mpVelocityToVolume}),
  });
    mpRow->SetSpacing(4);
  mpRow->AddChild(zone);
  // The spring takes the spare width, which keeps the zone controls at the left and the overlap
  // menu at the right.
  mpRow->AddChild(TPtr<TView>(new TDynamicLayoutView::THorizontalSpring()));
  mpRow->AddChild(StripRow({StripLabel(u"Overlap", 46), mpOverlapMenu}));
  AddChild(mpRow);
  // Read only once all children are in the row, or the minimum would miss some of them.
  const TSurfaceSize size = mpRow->MinimumSize();
  SetSize(size.mWidth, size.mHeight);
}

TSampleSplitMapPropertiesView::~TSampleSplitMapPropertiesView() = default;

// The row fills the whole view, so extra width reaches the spring.
void TSampleSplitMapPropertiesView::OnResized() { mpRow->SetSize(Width(), Height()); }

// ---- what the controls read and write

TSampleSplitMapping* TSampleSplitMapPropertiesView::Current() const {
  // Null when there is no current zone; callers have to test for it.
  return mpMapView->Container().CurrentMapping();
}

// With an empty selection the loops in the setters do nothing.
TList<TSampleSplitMapping*> TSampleSplitMapPropertiesView::Selected() const {
  return mpMapView->Container().SelectedMappings();
}

bool TSampleSplitMapPropertiesView::HasCurrent() const { return Current() != nullptr; }

bool TSampleSplitMapPropertiesView::CanEdit() const { return mpMapView->CanEditCurrentZone(); }

// Takes the mapping's accessor as a member pointer, so one body serves int and bool values. With
// no current zone, BaseNote for example gives 48.
template <typename T>
T TSampleSplitMapPropertiesView::CurrentValue(TObservableBaseType<T>& (TSampleSplitMapping::*member)(),
                                              T fallback) const {
  TSampleSplitMapping* current = Current();
  return current ? (current->*member)().Value() : fallback;
}

// Moves one bound in each selected zone and pushes the other along if it would be crossed, so
// start never exceeds end. For a zone of 40 to 50, a start of 60 gives 60 to 60, and an end of 30
// gives 30 to 30. The value is not clamped here; the boxes' ranges set the limits.
void TSampleSplitMapPropertiesView::SetRangeBound(bool notes, bool start, int value) {
  for (TSampleSplitMapping* mapping : Selected()) {
    // Read per zone, so each keeps its own opposite bound: with zones 10 to 20 and 30 to 40, a
    // start of 15 gives 15 to 20 and 15 to 40.
    const int oldStart = notes ? mapping->NoteStart().Value() : mapping->VelocityStart().Value();
    const int oldEnd = notes ? mapping->NoteEnd().Value() : mapping->VelocityEnd().Value();
    const TRange<int> range = start ? TRange<int>{value, std::max(oldEnd, value)}
                                    : TRange<int>{std::min(oldStart, value), value};
    // Both bounds go in one call, so no half-changed range is ever set.
    notes ? mapping->SetNoteRange(range) : mapping->SetVelocityRange(range);
  }
}

int TSampleSplitMapPropertiesView::BaseNote() const {
  return CurrentValue(&TSampleSplitMapping::BaseNote, 48);
}

// Changes the base note alone; the note ranges stay as they are, even if the new base note lies
// outside them.
void TSampleSplitMapPropertiesView::SetBaseNote(const int& note) {
  for (TSampleSplitMapping* mapping : Selected()) mapping->BaseNote().SetValue(note);
}

// The fallbacks of the four range getters together show the full span, notes 0 to the last and
// velocities 0 to 127.
int TSampleSplitMapPropertiesView::NoteStart() const {
  return CurrentValue(&TSampleSplitMapping::NoteStart, 0);
}

void TSampleSplitMapPropertiesView::SetNoteStart(const int& note) { SetRangeBound(true, true, note); }

int TSampleSplitMapPropertiesView::NoteEnd() const {
  return CurrentValue(&TSampleSplitMapping::NoteEnd, kStripLastNote);
}

void TSampleSplitMapPropertiesView::SetNoteEnd(const int& note) { SetRangeBound(true, false, note); }

int TSampleSplitMapPropertiesView::VelocityStart() const {
  return CurrentValue(&TSampleSplitMapping::VelocityStart, 0);
}

void TSampleSplitMapPropertiesView::SetVelocityStart(const int& velocity) {
  SetRangeBound(false, true, velocity);
}

int TSampleSplitMapPropertiesView::VelocityEnd() const {
  return CurrentValue(&TSampleSplitMapping::VelocityEnd, 127);
}

void TSampleSplitMapPropertiesView::SetVelocityEnd(const int& velocity) {
  SetRangeBound(false, false, velocity);
}

bool TSampleSplitMapPropertiesView::KeyToPitch() const {
  return CurrentValue(&TSampleSplitMapping::MapKeyToPitch, true);
}

// Sets the same state in all selected zones instead of flipping each, so a mixed selection becomes
// uniform.
void TSampleSplitMapPropertiesView::SetKeyToPitch(const bool& on) {
  for (TSampleSplitMapping* mapping : Selected()) mapping->MapKeyToPitch().SetValue(on);
}

bool TSampleSplitMapPropertiesView::VelocityToVolume() const {
  return CurrentValue(&TSampleSplitMapping::MapVelocityToVolume, true);
}

void TSampleSplitMapPropertiesView::SetVelocityToVolume(const bool& on) {
  for (TSampleSplitMapping* mapping : Selected()) mapping->MapVelocityToVolume().SetValue(on);
}

// Without a generator the menu reads 0, the first mode.
int TSampleSplitMapPropertiesView::OverlapMode() const {
  TInstrumentSampleGenerator* generator = mpMapView->SampleGenerator();
  return generator ? generator->KeyzoneOverlappingModeObservable().Value() : 0;
}

// Without a generator the choice is dropped and OverlapMode goes on returning 0.
void TSampleSplitMapPropertiesView::SetOverlapMode(const int& mode) {
  if (TInstrumentSampleGenerator* generator = mpMapView->SampleGenerator()) {
    generator->KeyzoneOverlappingModeObservable().SetValue(mode);
  }
}

}  // namespace velmora
