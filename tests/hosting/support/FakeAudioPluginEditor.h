/*
 * Stands in for a plug-in window in tests: opening, moving and closing set a flag and a position
 * and add to a list of calls, which the test reads afterwards.
 */
#pragma once

#include <string>
#include <vector>

#include "hosting/editors/AudioPluginEditor.h"

namespace velmora::VelmoraTest {

// An editor kind whose window is a position and a switch; it writes down
// the window calls.
class TFakeEditor : public TAudioPluginEditor {
 public:
  explicit TFakeEditor(TAudioPlugin* plugin) : TAudioPluginEditor(plugin) {}

  // The object's own address serves as the handle, so it is non-null and distinct while shown, but
  // no real window.
  void* WindowHandle() const override { return mShown ? const_cast<TFakeEditor*>(this) : nullptr; }
  bool OpenWindow(TPluginWindowPositionObservable* position, void* parentWindow) override {
    mCalls.push_back("open");
    mParent = parentWindow;
    // A null observable or a default position leaves the window at {300, 200}.
    if (position && position->Value() != TPluginWindowPosition{}) {
      mWindow = position->Value();
    }
    mShown = mOpens;
    return mOpens;
  }
  void CloseWindow() override {
    mCalls.push_back("close");
    mShown = false;
  }
  TPluginEditorSize WindowSize() const override { return {100, 50}; }
  void ResizeWindow(const TPluginEditorSize& size) override { mResized.push_back(size); }
  TPluginWindowPosition WindowPosition() const override { return mWindow; }
  void SetWindowPosition(const TPluginWindowPosition& position) override {
    mCalls.push_back("move");
    mWindow = position;
  }

  // When false, opening still records the call, parent and position, but reports failure.
  bool mOpens = true;
  bool mShown = false;
  void* mParent = nullptr;
  TPluginWindowPosition mWindow{300, 200};
  std::vector<std::string> mCalls;
  std::vector<TPluginEditorSize> mResized;
};

}  // namespace velmora::VelmoraTest
