#pragma once

#include <cstdint>

#include "document/observables/Observable.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/Control.h"

namespace velmora {

class TButton;
class TDynamicRowLayoutView;
class TPresetChooserView;
class TRecolorableBitmapView;
class TVelmoraInstrument;
class TVelmoraSong;

// The instrument box of the bar: the selected instrument's preset with its
// menu, a line of its comments, and icons to show its comments, load an
// instrument file and save it. Follows the song's selected instrument and
// observes only that one. GUI role.
class TPlexaInstrumentChooser : public TControl {
 public:
  explicit TPlexaInstrumentChooser(TVelmoraSong* song);
  ~TPlexaInstrumentChooser() override;

  TPresetChooserView& PresetChooser() const { return *mpPresetChooser; }
  TButton& ArrowButton() const { return *mpArrowButton; }
  TView& IconRow() const;
  TRecolorableBitmapView& InfoIcon() const { return *mpInfoIcon; }
  TRecolorableBitmapView& LoadIcon() const { return *mpLoadIcon; }
  TRecolorableBitmapView& SaveIcon() const { return *mpSaveIcon; }
  // The instrument whose changes are observed; null before any.
  TVelmoraInstrument* ObservedInstrument() const { return mObserved.Get(); }

  // The line under the preset name, before it is fitted to the width.
  TString Description() const;
  // Where the description is drawn and the colour it is drawn in.
  TRect DescriptionRect() const;
  static TColor DescriptionColor();

  void OpenPresetMenu();
  void LoadInstrument();
  void SaveInstrument();
  void ShowComments();

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  void OnResized() override;
  TString ToolTip() const override;
  void OnSkinChanged() override;

 private:
  TVelmoraInstrument& Instrument() const;
  void AttachToSelectedInstrument();
  void ObserveInstrument(TVelmoraInstrument& instrument, bool observe);
  void OnSelectedInstrumentChanged(TObservable* sender, TNotificationKind kind);
  void OnInstrumentChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TPresetChooserView> mpPresetChooser;
  TPtr<TButton> mpArrowButton;
  TPtr<TDynamicRowLayoutView> mpIconRow;
  TPtr<TRecolorableBitmapView> mpLoadIcon;
  TPtr<TRecolorableBitmapView> mpSaveIcon;
  TPtr<TRecolorableBitmapView> mpInfoIcon;
  TWeakPtr<TVelmoraInstrument> mObserved;
  TWeakPtr<TVelmoraSong> mpSong;
};

}  // namespace velmora
