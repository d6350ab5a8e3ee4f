#pragma once

#include <cstdint>

#include "gui/views/View.h"

namespace velmora {

class TControl;
class TFont;
class TRepeaterDevice;

// The Repeater's play surface: 8 columns by 4 rows. Row 0 is one strip
// ("Free" mode, a continuous division); rows 1 to 3 hold the straight,
// triplet and dotted divisions 1/1 .. 1/128. While the mouse is held the
// hidden pointer's virtual position writes "Mode" and "Divisor" and
// reports them as gestures; without hold the release switches the
// Repeater off, with hold a press on the selected cell does. The
// selection follows the parameters when they change elsewhere. In MIDI
// mapping mode the 24 pads' trigger frames take the clicks. GUI role.
class TRepeaterDevicePadView : public TView {
 public:
  static constexpr int32_t kColumns = 8;
  static constexpr int32_t kRows = 4;

  // Row 0 always means the whole strip; (-1, -1) is none.
  struct TCell {
    int32_t mColumn = -1;
    int32_t mRow = -1;
    bool operator==(const TCell&) const = default;
  };

  explicit TRepeaterDevicePadView(TRepeaterDevice* device);
  ~TRepeaterDevicePadView() override;

  TCell SelectedCell() const { return mSelected; }
  TCell HoverCell() const { return mHover; }
  bool IsCaptured() const { return mCaptured; }
  bool IsHold() const { return mHold; }
  float PointerX() const { return mPointerX; }
  float PointerY() const { return mPointerY; }
  int32_t CellWidth() const { return mCellWidth; }
  int32_t CellHeight() const { return mCellHeight; }
  // The disabled controls over the pads of rows 1 to 3 that carry the
  // trigger parameters' mapping frames.
  const TList<TPtr<TControl>>& PadControls() const { return mPadControls; }
  const TSurface* BackgroundCache() const { return mpBackground.Get(); }
  // In view coordinates.
  TRect CellRect(const TCell& cell) const;
  TCell CellAt(float x, float y) const;

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseMove(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseEnter(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseLeave(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  void OnResized() override;
  void OnSkinChanged() override;

 private:
  bool IsMappingMode() const;
  void PlacePointer(int32_t x, int32_t y);
  void ApplyPointer(int32_t flags);
  void ReportGesture(bool withDivisor);
  void SetModeOff();
  // The column "Divisor" selects.
  int32_t DivisorColumn() const;
  void RenderBackground();
  void DropBackground();
  void CreatePadFont();
  void DrawLabel(TSurface& surface, const TString& text, int32_t centreX, int32_t centreY);
  void PutPointerBack();
  void OnDeviceValueChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TSurface> mpBackground;
  TPtr<TFont> mpPadFont;
  TList<TPtr<TControl>> mPadControls;
  TPtr<TRepeaterDevice> mpDevice;
  bool mCaptured = false;
  bool mRightButton = false;
  bool mHold = false;
  float mPointerX = 0.0f;
  float mPointerY = 0.0f;
  TPoint mSavedCursor;
  int32_t mSavedCursorId = -1;
  TCell mSelected;
  TCell mHover;
  int32_t mInnerWidth = 0;
  int32_t mInnerHeight = 0;
  int32_t mCellWidth = 0;
  int32_t mCellHeight = 0;
};

}  // namespace velmora
