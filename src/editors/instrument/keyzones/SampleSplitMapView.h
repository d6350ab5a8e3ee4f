#pragma once

#include <cstdint>

#include "document/observables/Observable.h"
#include "foundation/memory/List.h"
#include "foundation/threads/Singleton.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/ScrollableContentView.h"
#include "gui/widgets/RulerView.h"
#include "model/instrument/InstrumentTypes.h"

namespace velmora {

class TButton;
class TDynamicColumnLayoutView;
class TDynamicRowLayoutView;
class TInstrumentSampleGenerator;
class TNotePixelTimeConverter;
class TSample;
class TSampleSplitMapContainerView;
class TSampleSplitMapPropertiesView;
class TSampleSplitMapView;
class TSampleSplitMapping;
class TScrollerView;
class TVelmoraSong;
template <typename T>
class TLinkedViewValue;
class TMenuEntry;

// The note ruler above and below the zones: marks the current zone's base
// note and sets the selected zones' base note where it is clicked.
class TSampleSplitmapNoteRulerView : public TRulerView {
 public:
  TSampleSplitmapNoteRulerView(const TPtr<TNotePixelTimeConverter>& converter,
                               TRulerOrientation orientation, TLinkedViewValue<int>* baseNote);
  ~TSampleSplitmapNoteRulerView() override;

  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;

 private:
  void OnObserved(TObservable* sender, TNotificationKind kind);

  TWeakPtr<TLinkedViewValue<int>> mBaseNoteValue;
};

// The scrolled content of the keyzone map: a note ruler, the zones, a
// note ruler; at most 60 pixels per note, never scrolled vertically.
class TSampleSplitMapContentView : public TScrollableContentView {
 public:
  static constexpr int32_t kPixelsPerNoteMax = 60;

  TSampleSplitMapContentView(TSampleSplitMapView* mapView, TVelmoraSong* song);
  ~TSampleSplitMapContentView() override;

  TSampleSplitMapView* SplitMapView() const { return mpMapView; }
  TSampleSplitMapContainerView& Container() const { return *mpContainerView; }
  TSampleSplitmapNoteRulerView& TopNoteRuler() const { return *mpTopNoteRuler; }
  TSampleSplitmapNoteRulerView& BottomNoteRuler() const { return *mpBottomNoteRuler; }

  TSurfaceSize MaximumSize() const override;
  TSurfaceSize ConstrainedSize(const TSurfaceSize& requested) const override;
  // Zooms around the absolute x, the note under it staying there.
  void ZoomAt(int32_t x, float factor);
  void OnResized() override;

 private:
  int CurrentBaseNote() const;
  void SetSelectedBaseNotes(int note);

  TSampleSplitMapView* mpMapView;
  TPtr<TSampleSplitmapNoteRulerView> mpTopNoteRuler;
  TPtr<TSampleSplitMapContainerView> mpContainerView;
  TPtr<TSampleSplitmapNoteRulerView> mpBottomNoteRuler;
  TPtr<TDynamicColumnLayoutView> mpColumn;
};

// The "Keyzones" pane: the layer switch, the current zone's name, the
// generators, the zones between two velocity rulers and the properties
// strip. The newest one of an instance is Current, which the
// "Sample Keyzones" keys reach. GUI role.
class TSampleSplitMapView : public TGloballyAccessible<TSampleSplitMapView>, public TFocusRootView {
 public:
  static constexpr int kMaxDistributedSamples = 120;

  explicit TSampleSplitMapView(TVelmoraSong* song);
  ~TSampleSplitMapView() override;

  static TSampleSplitMapView* Current() { return Instance(); }

  int Layer() const { return mLayer.Value(); }
  void SetLayer(int layer) { mLayer.SetValue(layer); }
  TObservable& LayerObservable() { return mLayer; }
  bool IsEditable() const { return mEditable.Value(); }
  TObservable& EditableObservable() { return mEditable; }
  bool IsNoteOnLayer() const { return Layer() == 0; }
  bool CanGenerateMappings() const { return IsEditable() && IsNoteOnLayer(); }
  bool HasCurrentZone() const;
  bool CanEditCurrentZone() const { return IsEditable() && HasCurrentZone(); }
  // Kept between changes: the text view reads it every paint pass.
  const TString& CurrentZoneName() const { return mCurrentZoneName; }

  // ---- generators; each one undo step, a refused one none
  void CreateDrumKit();
  void CreateMappings();
  void CreateLayeredMappings();

  // The drum-kit options menu: "Use White Keys Only" and "First Octave for
  // Transposing", each flipping its player preference.
  TList<TPtr<TMenuEntry>> DrumKitOptionsEntries() const;
  TButton& DrumKitOptionsButton() const { return *mpDrumKitOptionsButton; }

  // ---- what the key bindings call
  void SelectNeighbour(int kind, bool shift);
  void SelectAllZones();
  void DeleteSelectedZones();

  // ---- the container, for the sample list
  TSampleSplitMapContentView& ContentView() const { return *mpContentView; }
  TSampleSplitMapContainerView& Container() const;
  TObservable& CurrentZoneChangedObservable();
  TObservable& SelectionChangedObservable();
  TList<TSampleSplitMapping*> SelectedMappings() const;
  void SetSelectedMappings(const TList<TSampleSplitMapping*>& mappings);

  TScrollerView& Scroller() const { return *mpScroller; }
  TRulerView& LeftVelocityRuler() const { return *mpLeftVelocityRuler; }
  TRulerView& RightVelocityRuler() const { return *mpRightVelocityRuler; }
  TView& MapRow() const;
  TSampleSplitMapPropertiesView& PropertiesView() const { return *mpPropertiesView; }

  TInstrumentSampleGenerator* SampleGenerator() const;
  TVelmoraSong* Song() const { return mpSong; }

  void OnResized() override;
  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;
  TRect FocusFrameRect() const override;

 private:
  bool ZoomAtPoint(int32_t x, int32_t y, float factor);
  void OpenDrumKitOptions();
  void ObserveSampleGenerator();
  void ObserveSample(TSample* sample, bool observe);
  void UpdateEditable();
  void UpdateCurrentZoneName();
  void OnObserved(TObservable* sender, TNotificationKind kind);

  TVelmoraSong* mpSong;
  TWeakPtr<TInstrumentSampleGenerator> mSampleGenerator;
  TList<TWeakPtr<TSample>> mObservedSamples;
  TObservableBaseType<bool> mEditable{true};
  TString mCurrentZoneName;
  TObservableSampleSplitNoteLayer mLayer{TInstrumentTypes::TSampleSplitNoteLayer::kNoteOn};
  TPtr<TButton> mpDrumKitOptionsButton;
  TPtr<TDynamicColumnLayoutView> mpMainColumn;
  TPtr<TDynamicRowLayoutView> mpMapRow;
  TPtr<TRulerView> mpLeftVelocityRuler;
  TPtr<TRulerView> mpRightVelocityRuler;
  TPtr<TScrollerView> mpScroller;
  TPtr<TSampleSplitMapContentView> mpContentView;
  TPtr<TSampleSplitMapPropertiesView> mpPropertiesView;
};

}  // namespace velmora
