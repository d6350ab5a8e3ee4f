list(APPEND VELMORA_SOURCES
  DeviceEditorConstruction.cpp
  DeviceEditorWidgets.cpp
  FilterDeviceEditors.cpp
  EqDeviceEditors.cpp
  CompressorDeviceEditors.cpp
  ModulationDeviceEditors.cpp
  DelayDeviceEditors.cpp
  ReverbDeviceEditors.cpp
  CompatibilityFilterEditors.cpp
  CompatibilityEffectEditors.cpp
  FormulaDeviceEditors.cpp
  MidiCCDeviceEditors.cpp
  UtilityDeviceEditors.cpp
  CharacterDeviceEditors.cpp
  DeviceEditorsModule.cpp
)
