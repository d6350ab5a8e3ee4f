#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "document/observables/Serializable.h"
#include "foundation/text/ValueConverter.h"
#include "model/instrument/InstrumentTypes.h"

namespace velmora {

class TEnvelope;
struct TEnvelopePlayingPos;
class TEnvelopeToolbarView;
class TEnvelopeView;
class TGlobalSongData;
class TColumnRack;
class TPopUpMenu;
template <typename T>
class TSwitchButton;
template <typename T>
class TValueBox;
class TSampleModulationDevice;
class TView;

// What the envelope editors of the modulation devices share: the loop and
// sustain controls beside the editor, its markers and its grid step.
namespace ModulationEnvelope {

// "Forward" with its arrow and "Release" fit our font.
constexpr int32_t kControlWidth = 76;
constexpr int32_t kControlLabelWidth = 52;
constexpr float kMaxRelease = 4095.0f;

using TCondition = std::function<bool()>;

// Loop start and end as a pair shown while `looping`, sustain while
// `sustained`.
void AddMarkers(TEnvelopeView& editor, TObservableBaseType<int>& loopStart,
                TObservableBaseType<int>& loopEnd, TObservableBaseType<int>& sustain,
                const TCondition& looping, const TCondition& sustained);
// The controls beside the editor.
struct TControls {
  TPtr<TColumnRack> mpColumn;
  TPtr<TPopUpMenu> mpLoop;
  TPtr<TSwitchButton<bool>> mpSustain;
  // Null without a release.
  TPtr<TValueBox<float>> mpRelease;
};
// A column of `top` (when given, as wide as a labelled control), "Loop"
// (the loop modes, a separator after "Off"), "Sustain" and, given a
// release value, "Release" (0 .. 4095); all but `top` enabled while told.
TControls NewControls(const TPtr<TView>& top, TObservableLoopMode& loop,
                      TValue<bool>& sustainShown, TValue<float>* release,
                      const TCondition& enabled);
// An embedded editor of the size over the envelope (null: none): it claims
// every key unless the base views' focus is locked to the middle frame.
TPtr<TEnvelopeView> NewEditor(const TString& title, TEnvelope* envelope, int32_t width,
                              int32_t height);
// The points' read-out, -1 .. 1 while bipolar, else 0 .. 1, "%g" typed.
TPtr<TValueConverter<float>> NewPointConverter(bool bipolar);
// The large envelope editor's title for the device: its set's name, or
// "Set " and the set's number in two hex digits, then the suffix of the
// device's target. A target without a suffix gives the set's name alone, a
// device outside a set the suffix alone.
TString ExternalEditorTitle(TSampleModulationDevice& device,
                            std::span<const char16_t* const> suffixes);
// The current song's timing; null without a song.
TGlobalSongData* CurrentSongData();

// The play marks of the device's envelope of `length` units: where the
// device stands in the sounding voices of every track, clamped into the
// envelope; none while `active` is false or while another instrument or
// modulation set is selected. Reads what the audio side published, so a
// graph's timer may call it: it allocates nothing.
int32_t DevicePlayPositions(const TSampleModulationDevice& device, bool active, int32_t length,
                            TEnvelopePlayingPos* positions, int32_t capacity);

// The instance's large envelope editor as a device view drives it for its
// embedded editor: the "Ext. Editor" switch, re-showing it for the device
// that becomes selected, and letting go of the envelope when the view
// goes, so that no editor edits it outside the view's life. GUI role.
class TExternalEditorLink {
 public:
  using TTitle = std::function<TString()>;

  TExternalEditorLink(TEnvelopeView& editor, TEnvelopeToolbarView* toolbar, TTitle title);
  ~TExternalEditorLink();
  TExternalEditorLink(const TExternalEditorLink&) = delete;
  TExternalEditorLink& operator=(const TExternalEditorLink&) = delete;

  // Whatever it shows.
  bool IsVisible() const;
  void SetShown(bool on);
  // Shows this editor's envelope when the large editor is open.
  void Refresh();
  bool IsShowingEnvelope() const;
  // A switch, 18 high, lit while the large editor is open; the owner
  // polls it.
  TPtr<TSwitchButton<bool>> NewSwitch(TView& owner, int32_t width);

 private:
  TPtr<TEnvelopeView> mpEditor;
  TEnvelopeToolbarView* mpToolbar;
  TTitle mTitle;
};

}  // namespace ModulationEnvelope

}  // namespace velmora
