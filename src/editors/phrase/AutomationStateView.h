#pragma once

#include <cstdint>

#include "foundation/text/String.h"
#include "gui/views/Control.h"
#include "gui/views/MenuEntry.h"

namespace velmora {

class TFilterDeviceParameter;
class TPattern;
class TPatternLine;
class TPatternTrack;
class TVelmoraSong;

// The small icon beside a device parameter's control that tells whether
// and how the parameter is automated: by envelopes, pattern commands, both
// or a macro; dim when the automation lies outside the current pattern. A
// click visits the next (Shift: previous) command, the right button opens
// a menu that visits and deletes the automation. GUI role.
class TAutomationStateView : public TControl {
 public:
  enum TIcon : int {
    kNoIcon = -1,
    kEnvelopeIcon = 0,
    kEnvelopeIconDim,
    kEnvelopeAndPatternIcon,
    kEnvelopeAndPatternIconDim,
    kPatternIcon,
    kPatternIconDim,
    kMacroIcon,
    kIconCount
  };
  // Opens the automation editor of a parameter; none is installed unless
  // an editor offers one.
  using TOpenEditorHook = void (*)(TFilterDeviceParameter* parameter);

  explicit TAutomationStateView(TFilterDeviceParameter* parameter);
  ~TAutomationStateView() override;

  // Installs the indicator as the parameter views' creator.
  static void RegisterCreator();
  static void SetOpenEditorHook(TOpenEditorHook hook);
  // Views alive; the shared bitmaps live while it is above 0.
  static int32_t LiveCount();

  TFilterDeviceParameter* Parameter() const { return mpParameter.Get(); }
  TIcon Icon() const { return mIcon; }
  bool IsUpdatePending() const { return mUpdatePending; }
  void Update();
  bool IsInTrackDeviceChain() const;
  void OpenEnvelopeEditor();
  void GoToNextPatternCommand();
  void GoToPreviousPatternCommand();
  // The "DSP Device Automation" menu's entries.
  TMenuEntry::TEntries ContextMenuEntries();
  void ShowContextMenu(const TPoint& point);

  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  void OnShowStateChanged() override;
  void OnSkinChanged() override;
  void Refresh() override;

 private:
  int CurrentPatternIndex() const;
  bool PatternHasEnvelope() const;
  bool PatternHasCommands() const;
  void OnAutomationChanged(TObservable* sender, TNotificationKind kind);
  // A line of the current pattern that gains or loses one of the
  // parameter's commands changes what the pattern holds.
  static void OnLineChanged(void* context, TPattern* pattern, TPatternTrack* track, int index,
                            const TPatternLine& oldLine, const TPatternLine& newLine);

  bool mUpdatePending = false;
  // A line of the current pattern changed: the pool's marks follow after
  // the listeners, so the update waits for the next refresh pass.
  bool mLinesChanged = false;
  TIcon mIcon = kNoIcon;
  TPtr<TFilterDeviceParameter> mpParameter;
  TPtr<TVelmoraSong> mpSong;
};

}  // namespace velmora
