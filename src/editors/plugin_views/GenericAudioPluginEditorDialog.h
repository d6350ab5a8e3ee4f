#pragma once

#include <cstdint>

#include "gui/views/Button.h"
#include "gui/views/Dialog.h"
#include "gui/views/ScrollBar.h"
#include "gui/views/TextView.h"
#include "gui/widgets/DeviceSlider.h"
#include "hosting/editors/AudioPluginEditor.h"

namespace velmora {

// Where an editor slider reads and writes its parameter: a base, so that
// it exists before the slider's value is made.
struct TPluginParameterSource {
  TWeakPtr<TAudioPlugin> mPlugin;
  int32_t mIndex = 0;

  // 0 once the plug-in is gone.
  float Read() const;
  void Write(float value);
};

// One parameter of a plug-in without an editor of its own: its name, a
// bar over the plug-in's cached value and the plug-in's value text with
// its unit. Rows past the plug-in's count read "Parameter<n>" and "Value".
class TAudioPluginEditorSlider : private TPluginParameterSource, public TDeviceSlider<float> {
 public:
  // The value is the owner's linked value, polled with the owner.
  TAudioPluginEditorSlider(TView* owner, TAudioPlugin* plugin, int32_t index);
  ~TAudioPluginEditorSlider() override;

  int32_t Index() const { return mIndex; }
  void RefreshName();
  // The name the plug-in gives the parameter, fit for one line.
  static TString NameOf(const TAudioPlugin* plugin, int32_t index);

  TString ValueText() const override;
};

// The content of the generic editor: the slider rows, fifteen at a time
// with a scroll bar when there are more, and "Random" below them.
class TGenericAudioPluginEditorMainRack : public TView {
 public:
  static constexpr int32_t kVisibleRows = 15;

  TGenericAudioPluginEditorMainRack(TAudioPlugin* plugin, TDialog* dialog);
  ~TGenericAudioPluginEditorMainRack() override;

  const TList<TPtr<TAudioPluginEditorSlider>>& Sliders() const { return mSliders; }
  // Null with fewer than sixteen parameters.
  TScrollBar* ScrollBar() const { return mpScrollBar.Get(); }
  TView& SliderColumn() const { return *mpSliderColumn; }
  TButton& RandomButton() const { return *mpRandomButton; }
  // "No parameters available."; null with parameters.
  TTextView* EmptyText() const { return mpEmptyText.Get(); }
  int32_t NameWidth() const { return mNameWidth; }
  int32_t FirstVisibleRow() const { return mFirstVisibleRow; }
  // Shows the fifteen rows from the row on.
  void SetFirstVisibleRow(int32_t row);

  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;

 private:
  bool ScrollByWheel(int32_t x, int32_t y, int32_t flags, int32_t direction);
  int32_t ScrollRange() const { return mSliders.Count(); }
  int32_t PageSize() const { return kVisibleRows; }
  void OnParametersChanged(TObservable* sender, TNotificationKind kind);
  // Typed text keeps the keys in the dialog; otherwise they go on to the
  // main window.
  void OnTextEditStateChanged();

  TWeakPtr<TAudioPlugin> mPlugin;
  TWeakPtr<TDialog> mDialog;
  TList<TPtr<TAudioPluginEditorSlider>> mSliders;
  TPtr<TView> mpSliderColumn;
  TPtr<TView> mpButtonRow;
  TPtr<TView> mpMainColumn;
  TPtr<TButton> mpRandomButton;
  TPtr<TTextView> mpEmptyText;
  TPtr<TScrollBar> mpScrollBar;
  int32_t mNameWidth = 40;
  int32_t mFirstVisibleRow = 0;
};

// The generic editor's window, titled with the plug-in's name. It opens at
// the stored position or centred on its parent, and stores its position
// when it closes.
class TGenericAudioPluginEditorDialog : public TDialog, public TGenericEditorWindow {
 public:
  // A null parent is the default dialog parent.
  TGenericAudioPluginEditorDialog(TGenericAudioPluginEditor* editor, TAudioPlugin* plugin,
                                  TWindow* parent);
  ~TGenericAudioPluginEditorDialog() override;

  TGenericAudioPluginEditorMainRack& MainRack() const { return *mpRack; }

  void OnDestroy() override;

  void CloseEditorWindow() override;
  TPluginEditorSize EditorSize() const override;
  TPluginWindowPosition EditorPosition() const override;
  void SetEditorPosition(const TPluginWindowPosition& position) override;

 private:
  // Once, however the window goes.
  void TellEditorClosed();

  TWeakPtr<TGenericAudioPluginEditor> mEditor;
  TWeakPtr<TAudioPlugin> mPlugin;
  TWeakPtr<TPluginWindowPositionObservable> mPosition;
  TPtr<TGenericAudioPluginEditorMainRack> mpRack;
};

// Gives the plug-in editors' services the maker of the generic editor's
// window; process-wide, emptied with the services.
void InstallGenericAudioPluginEditor();

}  // namespace velmora
