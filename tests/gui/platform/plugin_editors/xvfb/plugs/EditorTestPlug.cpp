// The tests' VST 2 plug-in with an editor of its own: a silent effect
// whose editor is a child window, on an X connection of its own, of the
// window the host hands it; its idle calls read that connection and count
// the presses and keys. Its exported control record sets the rectangle it
// reports and what it asks and throws.

#include <X11/Xlib.h>

#include <cstring>
#include <stdexcept>

#include "EditorTestPlugControl.h"
#include "platform/vst/VstAbi.h"

using namespace velmora;
using namespace velmora::VelmoraTest;

namespace {

// One record serves the whole library, so all plugs made from it share these settings and
// counters. Nothing here sets the counters back to 0; a test that wants fresh counts must do so
// through the exported getter.
TEditorTestPlugControl sControl = [] {
  TEditorTestPlugControl control = {};
  control.mVersion = 2400;
  control.mRectMode = kRectAlways;
  control.mRight = 300;
  control.mBottom = 200;
  return control;
}();

// mEffect must stay the first member: the host holds only a pointer to it, and PlugOf casts that
// pointer back to the whole plug.
struct TEditorPlug {
  vst::TEffect mEffect;
  vst::THostCallback mpHost = nullptr;
  // Kept in the plug because the host gets a pointer to it and reads it after the dispatcher has
  // returned.
  vst::TEditorRect mRect = {};
  Display* mpDisplay = nullptr;
  Window mWindow = 0;
  bool mOpen = false;
};

TEditorPlug* PlugOf(vst::TEffect* effect) { return reinterpret_cast<TEditorPlug*>(effect); }

// strncpy leaves out the terminator when the text fills its count, so the last byte is set by
// hand. bytes must be at least 1, or bytes - 1 wraps.
void CopyText(void* destination, const char* text, size_t bytes) {
  std::strncpy(static_cast<char*>(destination), text, bytes - 1);
  static_cast<char*>(destination)[bytes - 1] = 0;
}

void OpenEditor(TEditorPlug& plug, Window parent) {
  sControl.mParentWindow = parent;
  plug.mpDisplay = XOpenDisplay(nullptr);
  if (!plug.mpDisplay) {
    return;
  }
  // X refuses windows of zero size, so 0 or less becomes 1 here, while the reported rectangle
  // keeps the raw value.
  const int width = sControl.mRight > 0 ? sControl.mRight : 1;
  const int height = sControl.mBottom > 0 ? sControl.mBottom : 1;
  XSetWindowAttributes attributes = {};
  attributes.background_pixel = WhitePixel(plug.mpDisplay, DefaultScreen(plug.mpDisplay));
  // Presses selected on the child do not propagate to the host's window, so they reach only this
  // connection.
  attributes.event_mask = ButtonPressMask | KeyPressMask;
  plug.mWindow = XCreateWindow(plug.mpDisplay, parent, 0, 0, unsigned(width), unsigned(height), 0,
                               CopyFromParent, InputOutput, CopyFromParent,
                               CWBackPixel | CWEventMask, &attributes);
  XMapWindow(plug.mpDisplay, plug.mWindow);
  // The host and the tests use other connections, and X keeps no order between connections. The
  // window must exist on the server before its id is published.
  XSync(plug.mpDisplay, False);
  sControl.mEditorWindow = plug.mWindow;
  plug.mOpen = true;
  // Asked last, so that a host calling back for the rectangle finds mOpen set and gets one under
  // kRectWhenOpen.
  if (sControl.mAskWidthInOpen > 0) {
    sControl.mSizeAnswerInOpen =
        plug.mpHost(&plug.mEffect, vst::kHostSizeWindow, sControl.mAskWidthInOpen,
                    sControl.mAskHeightInOpen, nullptr, 0.0f);
  }
}

// Clearing the handles makes a second call do nothing, which kEffClose relies on after an ordinary
// kEffEditClose.
void CloseEditor(TEditorPlug& plug) {
  if (plug.mpDisplay) {
    if (plug.mWindow) {
      XDestroyWindow(plug.mpDisplay, plug.mWindow);
    }
    XCloseDisplay(plug.mpDisplay);
  }
  plug.mpDisplay = nullptr;
  plug.mWindow = 0;
  plug.mOpen = false;
}

void ReadEvents(TEditorPlug& plug) {
  if (!plug.mpDisplay) {
    return;
  }
  // The round trip brings in events the server has already sent, so the loop below sees them in
  // this same idle call.
  XSync(plug.mpDisplay, False);
  while (XPending(plug.mpDisplay)) {
    XEvent event;
    XNextEvent(plug.mpDisplay, &event);
    // X reports wheel steps as presses of button 4 and up; they must not count as clicks.
    if (event.type == ButtonPress && event.xbutton.button <= Button3) {
      ++sControl.mPresses;
    } else if (event.type == KeyPress) {
      ++sControl.mKeyPresses;
    }
  }
}

vst::TIntPtr Dispatch(vst::TEffect* effect, int32_t opcode, int32_t index, vst::TIntPtr value,
                      void* pointer, float option) {
  TEditorPlug& plug = *PlugOf(effect);
  switch (opcode) {
    case vst::kEffClose:
      CloseEditor(plug);
      // Frees mEffect too, so the host's effect pointer is dead once this returns.
      delete &plug;
      return 1;
    case vst::kEffGetEffectName: CopyText(pointer, "Editor Plug", vst::kEffectNameBytes); return 1;
    case vst::kEffGetVendorString:
      CopyText(pointer, "Velmora Tests", vst::kVendorTextBytes);
      return 1;
    case vst::kEffGetProductString:
      CopyText(pointer, "Editor Plug", vst::kVendorTextBytes);
      return 1;
    case vst::kEffGetVstVersion: return sControl.mVersion;
    case vst::kEffGetPlugCategory: return vst::kPlugCategoryEffect;
    case vst::kEffEditGetRect:
      if (sControl.mRectMode == kRectAlways ||
          (sControl.mRectMode == kRectWhenOpen && plug.mOpen)) {
        // Bottom comes before right: the defaults give {0, 0, 200, 300}.
        plug.mRect = {0, 0, sControl.mBottom, sControl.mRight};
        *static_cast<vst::TEditorRect**>(pointer) = &plug.mRect;
        return 1;
      }
      return 0;
    case vst::kEffEditOpen:
      ++sControl.mOpenCalls;
      OpenEditor(plug, Window(reinterpret_cast<uintptr_t>(pointer)));
      return 1;
    case vst::kEffEditClose:
      ++sControl.mCloseCalls;
      if (sControl.mKeepWindowUntilClose) {
        // Only the flag drops. Idle calls go on reading the kept connection until kEffClose frees
        // it.
        plug.mOpen = false;
      } else {
        CloseEditor(plug);
      }
      return 1;
    case vst::kEffEditTop: ++sControl.mTopCalls; return 0;
    case vst::kEffEditIdle:
      ++sControl.mIdleCalls;
      // Thrown after counting but before reading, so pending events wait for a later idle call.
      if (sControl.mThrowInIdle) {
        throw std::runtime_error("editor idle");
      }
      ReadEvents(plug);
      return 0;
    case vst::kEffVendorSpecific:
      if (index == vst::FourCharacters('s', 't', 'C', 'A') &&
          value == vst::FourCharacters('W', 'h', 'e', 'e')) {
        ++sControl.mWheelCalls;
        sControl.mLastWheel = option;
        return 1;
      }
      return 0;
    default: return 0;
  }
}

void SetParameter(vst::TEffect* /*effect*/, int32_t index, float value) {
  // The 4 must match both the length of mParameters and mNumParams.
  if (index >= 0 && index < 4) {
    sControl.mParameters[index] = value;
  }
}

float GetParameter(vst::TEffect* /*effect*/, int32_t index) {
  return index >= 0 && index < 4 ? sControl.mParameters[index] : 0.0f;
}

void Process(vst::TEffect* /*effect*/, float** /*inputs*/, float** outputs, int32_t frames) {
  for (int channel = 0; channel < 2; ++channel) {
    std::memset(outputs[channel], 0, sizeof(float) * size_t(frames));
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) TEditorTestPlugControl*
VelmoraEditorTestPlugControl() {
  return &sControl;
}

extern "C" __attribute__((visibility("default"))) vst::TEffect* VSTPluginMain(
    vst::THostCallback host) {
  // The parentheses zero the fields of mEffect that are not set below. The host owns the result
  // and gives it back through kEffClose.
  auto* plug = new TEditorPlug();
  plug->mpHost = host;
  vst::TEffect& effect = plug->mEffect;
  effect.mDispatcher = &Dispatch;
  effect.mProcess = &Process;
  effect.mProcessReplacing = &Process;
  effect.mSetParameter = &SetParameter;
  effect.mGetParameter = &GetParameter;
  effect.mNumPrograms = 0;
  effect.mNumParams = 4;
  effect.mNumInputs = 2;
  effect.mNumOutputs = 2;
  effect.mFlags = vst::kFlagHasEditor | vst::kFlagCanReplacing;
  effect.mUniqueId = vst::FourCharacters('V', 'E', 'd', 't');
  effect.mVersion = 1;
  return &effect;
}
