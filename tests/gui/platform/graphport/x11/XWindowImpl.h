#pragma once

#include "gui/platform/windows/WindowImpl.h"

namespace velmora {

namespace X11Test {

// A platform window over an X window the caller made: windows made while
// Use is in force get it, with its size.
class TXWindowImpl : public TWindowImpl {
 public:
  static void Use(unsigned long window, const TSurfaceSize& size) {
    sWindow = window;
    sSize = size;
    SetWindowImplCreator(&Make);
  }
  static void StopUsing() { SetWindowImplCreator(nullptr); }

  bool HasHandle() const override { return true; }
  void* NativeHandle() const override { return reinterpret_cast<void*>(sWindow); }
  bool IsVisible() const override { return true; }
  bool HasSystemFocus() const override { return false; }
  bool IsModal() const override { return false; }
  void Show(bool, bool) override {}
  void Hide() override {}
  void DestroyNativeWindow() override {}
  TSurfaceSize ClientSize() const override { return sSize; }
  void SetClientSize(const TSurfaceSize&) override {}
  void SetClientRect(const TRect&) override {}
  void CenterOnParent() override {}
  void CenterOnScreen() override {}

 private:
  static TWindowImpl* Make(TWindow&) { return new TXWindowImpl(); }

  static inline unsigned long sWindow = 0;
  static inline TSurfaceSize sSize;
};

}  // namespace X11Test

}  // namespace velmora
