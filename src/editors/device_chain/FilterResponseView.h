#pragma once

#include <cstdint>
#include <vector>

#include "document/observables/Serializable.h"
#include "editors/device_chain/FilterResponseGeometry.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/View.h"

namespace velmora {

class TButton;
class TSurface;

// The magnitude response of a filter or equaliser over 20 Hz .. 20 kHz and
// plus or minus R dB, with a handle per band that drags gain (up and
// down), frequency (sideways) and, with the right button, width. The grid
// is drawn once into a surface of its own until a resize, a skin change or
// InvalidateAll; the curve is computed only while drawing and only when
// marked dirty. Subclasses give the response, R and the reset. GUI role.
class TFilterResponseView : public TView {
 public:
  // One handle: the band's values and the bounds of its width.
  struct TFilterParameter {
    TWeakPtr<TValue<float>> mGain;
    TWeakPtr<TValue<float>> mFrequency;
    TWeakPtr<TValue<float>> mBandwidth;
    float mBandwidthMin = 0.0001f;
    float mBandwidthMax = 4.0f;
  };

  explicit TFilterResponseView(const std::vector<TFilterParameter>& handles);
  ~TFilterResponseView() override;

  // The handle's point in window coordinates.
  TPoint HandlePosition(int index) const;
  // The handle within reach of a window point; -1 when none.
  int HandleAt(const TPoint& point) const;
  int SampleRate() const { return mSampleRate; }
  int DraggedHandle() const { return mDraggedHandle; }
  int HoveredHandle() const { return mHoveredHandle; }
  const std::vector<float>& Response() const { return mResponse; }
  const TSurface* BackgroundCache() const { return mpBackground.Get(); }
  TButton* OptionsButton() const { return mpOptionsButton.Get(); }
  // The options menu: "Reset", then the ranges, the one in force ticked.
  TMenuEntry::TEntries OptionsMenuEntries();
  void OpenOptionsMenu();

  // For band changes: the curve again.
  void InvalidateResponse();
  // For range and other changes: grid and curve again.
  void InvalidateAll();

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseMove(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseEnter(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseLeave(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  void OnResized() override;
  void OnSkinChanged() override;

 protected:
  // Multiplies the buffer, filled with 1.0, by the linear magnitude at
  // each column's frequency (ResponseColumnFrequency).
  virtual void ComputeResponse(std::vector<float>& buffer) = 0;
  virtual float DbRange() const = 0;
  virtual void SetDbRange(float range) = 0;
  virtual void ResetParameters() = 0;
  // The sample rate the response is drawn for; the engine's by default.
  virtual int CurrentRate() const;

  TFilterResponsePlot Plot() const;

 private:
  void DropBackground();
  void RenderBackground(TSurface& surface);
  void SetHovered(int index);
  void PutPointerOnHandle(int index);
  TResponseHandleValues HandleValues(int index) const;

  TPtr<TButton> mpOptionsButton;
  std::vector<TFilterParameter> mHandles;
  TPoint mLastPointer;
  int mDraggedHandle = -1;
  int mHoveredHandle = -1;
  std::vector<float> mResponse;
  bool mResponseDirty = true;
  int mSampleRate = 44100;
  int32_t mSavedCursor = -1;
  TPtr<TSurface> mpBackground;
};

}  // namespace velmora
