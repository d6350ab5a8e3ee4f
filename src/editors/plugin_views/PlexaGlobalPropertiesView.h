#pragma once

#include <cstdint>

#include "document/observables/Observable.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/SlideableView.h"

namespace velmora {

class TAudioMeterView;
class TBitmapView;
class TButton;
class TDynamicColumnLayoutView;
class TDynamicRowLayoutView;
class TInstrumentGlobalProperties;
class TInstrumentMacroKnobView;
class TNoteScalePopUpMenu;
class TPlexaInstrumentChooser;
class TPopUpMenu;
class TRecolorableBitmapView;
class TSequencerTrack;
class TVelmoraSong;
template <typename T>
class TSwitchButton;
template <typename T>
class TValueBox;

// The strip across the top of the plug-in's editor, shown also in the
// compact window: the logo, the macros and editor toggles, the instrument
// chooser's place and the selected instrument's playing properties (scale
// and key, quantize, mono and glide, volume, transpose). Every control reads and
// writes the song's selected instrument at each poll, so a loaded
// instrument is followed without rebinding. GUI role.
class TPlexaGlobalPropertiesView : public TSlideableView {
 public:
  static constexpr int32_t kChooserWidth = 260;
  static constexpr int32_t kChooserHeight = 37;
  // The glide and transpose ranges; volume goes up to +6 dB.
  static constexpr int32_t kMaxGlide = 255;
  static constexpr int32_t kTransposeLimit = 120;
  static float MaxVolume();

  explicit TPlexaGlobalPropertiesView(TVelmoraSong* song);
  ~TPlexaGlobalPropertiesView() override;

  // The outer column's minimum height; the frame fixes the bar to it.
  int32_t PreferredHeight() const;
  // The top row's minimum width: the compact window's width.
  int32_t MinimumWidth() const;
  // Fires when the macro panel changed the bar's preferred height.
  TObservable& SizeChangedBang() { return mSizeChangedBang; }
  // For hosts that cannot resize the window.
  void DisableEditorToggle();

  TSwitchButton<bool>& MacrosToggle() const { return *mpMacrosToggle; }
  TSwitchButton<bool>& EditorToggle() const { return *mpEditorToggle; }
  TSwitchButton<bool>& MonoToggle() const { return *mpMonoToggle; }
  TValueBox<int>& GlideBox() const { return *mpGlideBox; }
  TValueBox<float>& VolumeBox() const { return *mpVolumeBox; }
  TValueBox<int>& TransposeBox() const { return *mpTransposeBox; }
  TPopUpMenu& QuantizePopup() const { return *mpQuantizePopup; }
  TPopUpMenu& KeyPopup() const { return *mpKeyPopup; }
  TNoteScalePopUpMenu& ScalePopup() const { return *mpScalePopup; }
  TPlexaInstrumentChooser& InstrumentChooser() const { return *mpChooser; }
  TView& MacroPanel() const;
  // The master track's levels; a click resets its clip flag and peaks.
  TAudioMeterView& MasterMeter() const { return *mpMasterMeter; }
  TButton& HelpButton() const { return *mpHelpButton; }
  TButton& PreferencesButton() const { return *mpPreferencesButton; }
  // The skin's logos; null when it has none (the product's name in text
  // stands in).
  TBitmapView* LogoBadge() const { return mpLogoBadge.Get(); }
  TRecolorableBitmapView* LogoName() const { return mpLogoName.Get(); }

  // ---- the help menu: built anew at each click, at the help button's
  // lower-left corner
  TMenuEntry::TEntries HelpMenuEntries();
  void ShowHelpMenu();
  // The quickstart beside the module or one folder up, else the web copy.
  static TString QuickstartAddress();
  void ShowQuickstart();
  void VisitTutorials();
  void VisitCommunityForum();
  void ShowUserLibraryFolder();
  void ShowPreferencesFolder();
  void ShowLogFile();
  void ToggleAutomaticUpdateCheck();
  void CheckForUpdates();
  void OpenPreferences();
  // The knobs of the macros 0 .. 7 in the macro panel.
  TInstrumentMacroKnobView& MacroKnob(int32_t index) const { return *mMacroKnobs[index]; }

  void OnResized() override;
  void OnSkinChanged() override;

 private:
  TInstrumentGlobalProperties& Properties() const;
  // The linked values' getters and setters.
  bool MacrosVisible() const;
  void SetMacrosVisible(bool visible);
  bool IsEditorVisible() const;
  void SetEditorVisible(bool visible);
  bool Monophonic() const;
  void SetMonophonic(bool mono);
  int Glide() const;
  void SetGlide(int glide);
  float Volume() const;
  void SetVolume(float volume);
  int Transpose() const;
  void SetTranspose(int transpose);
  int Quantize() const;
  void SetQuantize(int quantize);
  int ScaleKey() const;
  void SetScaleKey(int key);
  int Scale() const;
  void SetScale(int scale);
  bool HasMappedMacro() const;
  static void ReadMasterMeterLevels(void* owner, float* left, float* right, float* leftPeak,
                                    float* rightPeak, bool* clipped);
  static void ResetMasterMeter(void* owner, int32_t x, int32_t y, int32_t flags);
  // Moves the meter's reading to the song's master track when another one
  // took its place.
  void FollowMasterTrack();
  void OnTracksChanged(TObservable* sender, TNotificationKind kind);

  void UpdateMacrosHighlight();
  void UpdateMacrosPanel();
  void UpdateScaleKeyEnabled();
  void UpdateGlideEnabled();
  void UpdateKnobsCompact();
  void OnPolledChange(TObservable* sender, TNotificationKind kind);

  TVelmoraSong* mpSong;
  TPtr<TDynamicColumnLayoutView> mpOuterColumn;
  TPtr<TDynamicRowLayoutView> mpTopRow;
  TPtr<TDynamicColumnLayoutView> mpMacroPanel;
  TPtr<TSwitchButton<bool>> mpMacrosToggle;
  TPtr<TSwitchButton<bool>> mpEditorToggle;
  TPtr<TSwitchButton<bool>> mpMonoToggle;
  TPtr<TValueBox<int>> mpGlideBox;
  TPtr<TValueBox<float>> mpVolumeBox;
  TPtr<TValueBox<int>> mpTransposeBox;
  TPtr<TPopUpMenu> mpQuantizePopup;
  TPtr<TPopUpMenu> mpKeyPopup;
  TPtr<TNoteScalePopUpMenu> mpScalePopup;
  TPtr<TPlexaInstrumentChooser> mpChooser;
  TList<TPtr<TRecolorableBitmapView>> mIcons;
  TPtr<TBitmapView> mpLogoBadge;
  TPtr<TRecolorableBitmapView> mpLogoName;
  TPtr<TAudioMeterView> mpMasterMeter;
  TPtr<TButton> mpHelpButton;
  TPtr<TButton> mpPreferencesButton;
  // The track whose meter this reads while it lives.
  TPtr<TSequencerTrack> mpMeteredTrack;
  TList<TPtr<TInstrumentMacroKnobView>> mMacroKnobs;
  TObservableBang mSizeChangedBang;
  // The polled conditions without observables of their own.
  TObservable* mpMappedMacroPoll = nullptr;
  TObservable* mpMacrosVisiblePoll = nullptr;
  TObservable* mpScalePoll = nullptr;
  TObservable* mpMonoPoll = nullptr;
  TObservable* mpEditorVisiblePoll = nullptr;
};

}  // namespace velmora
