#pragma once

#include <cstdint>

#include "editors/envelopes_presets/envelopes/EnvelopeToolbarView.h"
#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/threads/Singleton.h"
#include "gui/views/Dialog.h"

namespace velmora {

class TBackgroundView;
class TButton;
class TTextView;

// The large envelope editor: an envelope view that mirrors a device view's
// small one (the source) with its settings, a toolbar and the attach/detach
// button. Snapping follows the editor's own preferences. Hooks copied from
// the source reach it only while it lives. GUI role.
class TEnvelopeEditorView : public TView {
 public:
  TEnvelopeEditorView(TEnvelopeView* source, TEnvelopeToolbarView* sourceToolbar);
  ~TEnvelopeEditorView() override;

  TEnvelope* SelectedEnvelope() const { return mpEnvelopeView->SelectedEnvelope(); }
  TEnvelopeView& EnvelopeView() const { return *mpEnvelopeView; }
  TEnvelopeToolbarView& Toolbar() const { return *mpToolbar; }
  TButton& AttachButton() const { return *mpAttachButton; }
  TEnvelopeView* Source() const { return mSource.Get(); }
  void ApplySourceSettings();
  // The width that leaves the whole toolbar room.
  int32_t MinimumWidth() const;

  // The snap preferences, quanta clamped into 1 to 128.
  bool TimeSnapEnabled() const;
  void SetTimeSnapEnabled(bool enabled);
  int TimeSnapQuantum() const;
  void SetTimeSnapQuantum(int quantum);
  bool ValueSnapEnabled() const;
  void SetValueSnapEnabled(bool enabled);
  int ValueSnapDivisions() const;
  void SetValueSnapDivisions(int divisions);

  void OnResized() override;

 private:
  static void Snap(void* context, TEnvelope* envelope, TEnvelopePoint& point, int32_t& step);
  static void ForwardCreateEnvelope(void* context, TEnvelope* envelope, TEnvelopePoint point);
  static void ForwardEnvelopeEmptied(void* context, TEnvelope* envelope, TEnvelopeView* view);
  static void ForwardLine(void* context, int32_t kind, TView* content, int32_t flags);
  static int32_t ForwardPlayingPositions(void* context, TEnvelope* envelope,
                                         TEnvelopePlayingPos* positions, int32_t capacity);
  void InstallOwnHooks();
  // The source while it lives; once it died, the hooks copied from it are
  // dropped so nothing asks for its owner again.
  TEnvelopeView* LiveSource();
  void ApplyTimeGrid();
  void ApplyValueGrid();
  void OnSourceSettingsChanged(TObservable* sender, TNotificationKind kind);
  void OnSourceRackChanged(TObservable* sender, TNotificationKind kind);
  void OnDetachedChanged(TObservable* sender, TNotificationKind kind);
  void RefreshAttachButton();

  TPtr<TBackgroundView> mpBackground;
  TPtr<TEnvelopeView> mpEnvelopeView;
  TPtr<TEnvelopeToolbarView> mpToolbar;
  TWeakPtr<TEnvelopeView> mSource;
  TPtr<TButton> mpAttachButton;
  TWeakPtr<TValue<bool>> mTimeSnapEnabled;
  TWeakPtr<TValue<int>> mTimeSnapQuantum;
  TWeakPtr<TValue<bool>> mValueSnapEnabled;
  TWeakPtr<TValue<int>> mValueSnapDivisions;
};

// The editor in a resizable window of its own, transient for the plug-in's
// window. The instance's current one is the last made while it lives.
class TEnvelopeEditorDialog : public TGloballyAccessible<TEnvelopeEditorDialog>,
                              public TDialog {
 public:
  TEnvelopeEditorDialog(TEnvelopeView* source, TEnvelopeToolbarView* sourceToolbar);
  ~TEnvelopeEditorDialog() override;

  void SetContent(TEnvelopeView* source, TEnvelopeToolbarView* sourceToolbar);
  // The caption: "Envelope Editor - " and the title.
  void SetEnvelopeTitle(const TString& title);
  TEnvelope* SelectedEnvelope() const;
  TEnvelopeEditorView* Content() const { return mpContent.Get(); }
  // Drops the editor, keeping its draw tool for the next one.
  void ReleaseContent();

  // Escape closes; the main window's undo, redo, hide and focus keys pass on.
  static bool HandleKey(TDialog& dialog, const TKeyboardKey& key, int32_t released, bool repeat);

  void OnClientResized() override;
  void OnDestroy() override;
  bool HandleApplicationEvent(const TApplicationEvent& event) override;

 private:
  TPtr<TEnvelopeEditorView> mpContent;
  bool mSwitchingWindowedMode = false;
};

// The editor laid over the plug-in editor's middle frame: a caption, a
// close button and the content while one is set. A subclass places and
// shows the panel. GUI role.
class TEmbeddedEnvelopeEditorView : public TView {
 public:
  TEmbeddedEnvelopeEditorView();
  ~TEmbeddedEnvelopeEditorView() override;

  void SetContent(TEnvelopeView* source, TEnvelopeToolbarView* sourceToolbar);
  void SetCaption(const TString& text);
  void RemoveContent();
  TEnvelopeEditorView* Content() const { return mpContent.Get(); }
  // The view the owner gives the focus to when it shows the panel.
  TEnvelopeView* ContentEnvelopeView() const;
  TTextView& Caption() const { return *mpCaption; }
  TButton& CloseButton() const { return *mpCloseButton; }

  virtual void ShowPanel() = 0;
  virtual void HidePanel() = 0;

  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseMove(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;
  void OnResized() override;

 private:
  TPtr<TBackgroundView> mpBackground;
  TPtr<TTextView> mpCaption;
  TPtr<TEnvelopeEditorView> mpContent;
  TPtr<TButton> mpCloseButton;
};

// Where the large editor shows, one per plug-in instance: the registered
// embedded panel unless the user detached the editor, else the dialog.
// Keeps what it shows. GUI role.
class TExternalEnvelopeView : public TSingleton<TExternalEnvelopeView>,
                              public TObserver,
                              public TWeakReferenceable {
 public:
  TExternalEnvelopeView();
  ~TExternalEnvelopeView() override;

  void SetEmbeddedView(TEmbeddedEnvelopeEditorView* view);
  TEmbeddedEnvelopeEditorView* EmbeddedView() const { return mEmbeddedView.Get(); }
  bool IsEmbedded() const;
  bool IsVisible() const;
  bool IsShowing(const TEnvelope* envelope) const;
  // Drops the editor of the envelope, shown or not: its owner goes.
  void Release(const TEnvelope* envelope);
  void Show(TEnvelopeView* source, TEnvelopeToolbarView* sourceToolbar, const TString& title);
  void Hide();
  void SetTitle(const TString& title);
  const TString& Title() const { return mTitle; }
  TEnvelopeView* Source() const { return mSource.Get(); }

  static constexpr int32_t kTitleNotificationMs = 3000;

 private:
  void OnDetachedChanged(TObservable* sender, TNotificationKind kind);

  TWeakPtr<TEmbeddedEnvelopeEditorView> mEmbeddedView;
  TWeakPtr<TEnvelopeView> mSource;
  TWeakPtr<TEnvelopeToolbarView> mSourceToolbar;
  TString mTitle;
  TWeakPtr<TObservable> mObservedDetached;
};

}  // namespace velmora
