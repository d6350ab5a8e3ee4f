#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/Control.h"

namespace velmora {

// The lamp that begins a row of the sample FX mixer or the modulation
// matrix: lit while its bool value is true; a click writes true (never
// false), which the row turns into an assignment. Knows nothing of chains.
// GUI role.
class TSampleDeviceChainChooserView : public TControl {
 public:
  // The lit lamp's rings from the outside in, and how much brighter each
  // is than the base colour.
  static constexpr float kLitRadii[4] = {4.5f, 3.5f, 2.5f, 1.5f};
  static constexpr float kLitScales[4] = {1.0f, 1.2f, 1.35f, 1.5f};
  static constexpr float kHoverScale = 1.25f;

  explicit TSampleDeviceChainChooserView(TValue<bool>* value);
  ~TSampleDeviceChainChooserView() override;

  bool IsLampHovered() const { return mHovered; }
  bool IsLit() const;

  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseEnter(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseLeave(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  void OnMoved() override;
  void OnShowStateChanged() override;

 private:
  void OnValueChanged(TObservable* sender, TNotificationKind kind);
  // Hover changes count only while nobody else holds the mouse.
  bool MayTrackHover() const;
  void SetHovered(bool hovered);

  bool mHovered = false;
  TWeakPtr<TValue<bool>> mpValue;
};

}  // namespace velmora
