#pragma once

#include <cstdint>
#include <functional>

#include "gui/views/Control.h"

namespace velmora {

class TTextView;
enum class TFontRole : int;

// A text that can be clicked with any button: drawn like a text view in
// the colours of its colour mode, brighter while the mouse is over an
// enabled link that has a click handler, dimmed while disabled. GUI role.
class TTextLinkView : public TControl {
 public:
  using THandler = std::function<void()>;

  explicit TTextLinkView(const TString& text);

  void SetText(const TString& text);
  void ResetColorMode();
  void ResetAlignment();
  TFontRole FontRole() const;
  // The hidden label that holds the text, colour mode, alignment and font.
  TTextView* Label() const { return mpLabel.Get(); }
  void SetClickedCallback(const THandler& handler) { mClickHandler = handler; }
  bool IsLinkHovered() const { return mHovered; }
  // The colour the text is drawn in now.
  TColor TextColor() const;

  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseEnter(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseLeave(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  void OnMoved() override;
  void OnShowStateChanged() override;
  void OnEnabledChanged() override;
  void Draw(TSurface& surface) override;

 private:
  void UpdateHover();
  void BecomeHovered();

  THandler mClickHandler;
  TPtr<TTextView> mpLabel;
  bool mHovered = false;
};

}  // namespace velmora
