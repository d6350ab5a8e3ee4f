#pragma once

#include <cstdint>

#include "document/nodes/DocumentListTemplate.h"
#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "gui/views/View.h"

namespace velmora {

class TButtonField;
class TDynamicRowLayoutView;
class TPopUpMenu;
class TRecolorableBitmapView;
template <typename T>
class TValueBox;

// "Icons/Preset<n>.bmp" for a stored envelope preset, else
// "Icons/InactivePreset<n>.bmp"; slots count from 1.
TString PresetSlotBitmapPath(int32_t number, bool filled);

// The row of controls beside an envelope view: tools, the selected point's
// time and value, snapping, zoom, interpolation, length, whole-envelope
// clipboard, preset slots and the shift, flip, mirror and humanize buttons.
// The owner picks the groups by flags. Every action works on the envelope
// view's selected envelope. GUI role.
class TEnvelopeToolbarView : public TView {
 public:
  enum TGroup : int32_t {
    kDrawTool = 0x001,
    kLineTool = 0x002,
    kTimeBox = 0x004,
    kTimeSnap = 0x008,
    kValueSnap = 0x010,
    kValueBox = 0x020,
    kInterpolation = 0x040,
    kLengthBox = 0x080,
    kZoom = 0x100,
    kClipboard = 0x200,
    kPresetSlots = 0x400,
    kShiftFlip = 0x800
  };

  // Where the snap settings and preset slots live; shared by every toolbar
  // and editor that shows the same settings.
  class TObservables : public TReferenceCountable {
   public:
    TWeakPtr<TValue<bool>> mTimeSnapEnabled;
    // The step (1 to 128), or the chosen mode's index when modes are named.
    TWeakPtr<TValue<int>> mTimeSnap;
    TStringList mTimeSnapModeNames;
    TWeakPtr<TValue<bool>> mValueSnapEnabled;
    TWeakPtr<TValue<int>> mValueSnapDivisions;
    TWeakPtr<TDocumentList<TEnvelope>> mPresetSlots;
  };

  TEnvelopeToolbarView(TEnvelopeView* envelopeView, const TPtr<TObservables>& observables,
                       int32_t flags, bool showLabels);
  ~TEnvelopeToolbarView() override;

  void SetValueDisplay(const TRange<float>& shownRange,
                       const TPtr<TValueConverter<float>>& valueTexts,
                       const TPtr<TValueConverter<float>>& valueSteps);
  void SetTimeTextConverter(const TPtr<TValueConverter<float>>& converter);
  void RefreshPresetButtons();
  TSurfaceSize MinimumSize() const;

  const TPtr<TObservables>& Observables() const { return mpObservables; }
  TDynamicRowLayoutView& Row() const { return *mpRow; }
  TValueBox<float>* TimeBox() const { return mpTimeBox.Get(); }
  TPopUpMenu* TimeSnapMenu() const { return mpTimeSnapMenu.Get(); }
  TValueBox<float>* ValueBox() const { return mpValueBox.Get(); }
  TValueBox<float>* LengthBox() const { return mpLengthBox.Get(); }
  TButtonField* PresetButtons() const { return mpPresetButtons.Get(); }
  TEnvelopeView* EnvelopeView() const { return mEnvelopeView.Get(); }
  // The bitmap path each preset button shows.
  const TStringList& PresetBitmapPaths() const { return mPresetBitmapPaths; }
  // The edit hooks of the time and value boxes on the envelope view again
  // (an owner that copied another view's hooks over them).
  void InstallEditHooks();

  // ---- what a derived toolbar may replace
  virtual bool CanEditEnvelope() const;
  virtual int InterpolationMode() const;
  virtual void SetInterpolationMode(int mode);
  virtual bool CanPasteEnvelope() const;
  virtual void PasteEnvelope(const TEnvelope& envelope);

  // ---- the buttons' actions
  void CopyEnvelope();
  void CutEnvelope();
  void PasteFromClipboard();
  void RecallPreset(int32_t slot);
  void StorePreset(int32_t slot);

  void OnSkinChanged() override;
  void OnResized() override;

 private:
  void AddGroup(const TPtr<TView>& view);
  void AddSeparator();
  void AddLabel(const char16_t* text);
  void BuildTools(int32_t flags);
  void BuildTimeGroup(int32_t flags);
  void BuildValueGroup(int32_t flags);
  void BuildZoomGroup();
  void BuildButtons(int32_t flags);
  bool ShowsRow() const;
  bool HasSelectedPoint() const;
  bool SelectedEnvelopeHasPoints() const;
  TEnvelope* SelectedEnvelope() const;
  TDocumentList<TEnvelope>* PresetSlots() const { return mpObservables->mPresetSlots.Get(); }

  // Linked values' sides.
  bool DrawToolOn() const;
  void SetDrawToolOn(bool on);
  bool LineToolOn() const;
  void SetLineToolOn(bool on);
  bool ZoomLocked() const;
  void SetZoomLocked(bool locked);
  int ZoomLevel() const;
  void ChooseZoomLevel(int level);
  float PointTime() const;
  void SetPointTime(float time);
  float PointValue() const;
  void SetPointValue(float value);
  float ShownLength() const;
  void SetShownLength(float length);
  int InterpolationValue() const { return InterpolationMode(); }
  void SetInterpolationValue(int mode) { SetInterpolationMode(mode); }

  TPtr<TObservables> mpObservables;
  TPtr<TDynamicRowLayoutView> mpRow;
  TPtr<TValueBox<float>> mpTimeBox;
  TPtr<TPopUpMenu> mpTimeSnapMenu;
  TPtr<TValueBox<float>> mpValueBox;
  TPtr<TRecolorableBitmapView> mpZoomIcon;
  TPtr<TValueBox<float>> mpLengthBox;
  TPtr<TButtonField> mpPresetButtons;
  int mInterpolationFallback = 1;
  TWeakPtr<TEnvelopeView> mEnvelopeView;
  bool mShowLabels;
  bool mHasControls = false;
  TStringList mPresetBitmapPaths;
};

}  // namespace velmora
