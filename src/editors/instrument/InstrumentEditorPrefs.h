#pragma once

#include "document/nodes/DocumentListTemplate.h"
#include "document/nodes/DocumentNode.h"
#include "foundation/threads/Singleton.h"
#include "gui/platform/fonts/FontSettings.h"
#include "gui/platform/surface/Geometry.h"
#include "model/devices/Envelope.h"

namespace velmora {

// Which MIDI messages a MIDI monitor hides. GUI role.
class TMidiMonitorPrefs : public TDocumentNode {
 public:
  TMidiMonitorPrefs();

  TObservableBaseType<bool> mNoteFilterEnabled{true};
  TObservableBaseType<bool> mControllerFilterEnabled{true};
  TObservableBaseType<bool> mSystemFilterEnabled{true};
  TObservableBaseType<bool> mClockFilterEnabled{true};
  TObservableBaseType<bool> mMmcFilterEnabled{true};
  TObservableBaseType<bool> mActiveSensingFilterEnabled{false};
};

// The preferences of the instrument editor: one per instance, a node of the
// application's preferences. Panel states, dialog places, envelope snapping
// and presets, the MIDI monitor filters. GUI role.
class TInstrumentEditorPrefs : public TSingleton<TInstrumentEditorPrefs>, public TDocumentNode {
 public:
  static constexpr int kEnvelopePresetLists = 2;
  static constexpr int kEnvelopePresetsPerList = 6;
  using TEnvelopePresetList = TDocumentList<TEnvelope>;
  using TEnvelopePresetLists = TDocumentList<TEnvelopePresetList>;

  TInstrumentEditorPrefs();
  ~TInstrumentEditorPrefs() override;

  // A file's preset lists of other counts are cut or padded to two lists
  // of six envelopes.
  void LoadingEnds(bool success) override;

  TEnvelopePresetLists& InstrumentEnvelopePresets() const { return *mpInstrumentEnvelopePresets; }
  TMidiMonitorPrefs& MidiInFilters() const { return *mpMidiInFilters; }
  TMidiMonitorPrefs& MidiOutFilters() const { return *mpMidiOutFilters; }

  TObservableBaseType<bool> mAutoSelectPlayedSample{true};
  TObservableBaseType<bool> mInstrumentPropertiesExpanded{false};
  TObservableBaseType<bool> mInstrumentPropertiesShowVolumeAndTranspose{true};
  TObservableBaseType<bool> mInstrumentPropertiesShowTriggerOptions{false};
  TObservableBaseType<bool> mInstrumentPropertiesShowScaleOptions{false};
  TObservableBaseType<bool> mInstrumentPropertiesShowPluginChooser{true};
  TObservableBaseType<bool> mInstrumentPropertiesShowPluginProgramChooser{true};
  TObservableBaseType<bool> mInstrumentPropertiesShowMidiChooser{false};
  TObservableBaseType<bool> mInstrumentPropertiesShowMidiProgramChooser{false};
  TObservableBaseType<bool> mInstrumentPropertiesShowMacros{true};
  TObservableBaseType<bool> mSamplePropertiesExpanded{true};
  // Dialog places and sizes; (-1, -1) for the default.
  TObservableBaseType<bool> mMacroMappingDialogMaximized{false};
  TObservableBaseType<TPoint> mMacroMappingDialogPosition{TPoint{-1, -1}};
  TObservableBaseType<TPoint> mMacroMappingDialogSize{TPoint{-1, -1}};
  TObservableBaseType<TPoint> mMidiInputRoutingDialogPosition{TPoint{-1, -1}};
  TObservableBaseType<bool> mModulationEnvelopeSnapXEnabled{false};
  TObservableTimeSnapMode mModulationEnvelopeSnapXMode{kTimeSnapGrid};
  TObservableBaseType<bool> mModulationEnvelopeSnapYEnabled{false};
  TObservableBaseType<int> mModulationEnvelopeSnapYDivisions{10};

 private:
  TPtr<TEnvelopePresetLists> mpInstrumentEnvelopePresets;
  TPtr<TMidiMonitorPrefs> mpMidiInFilters;
  TPtr<TMidiMonitorPrefs> mpMidiOutFilters;
};

}  // namespace velmora
