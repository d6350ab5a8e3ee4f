list(APPEND VELMORA_SOURCES
  DocumentTranslator.cpp
  XmlProcessors.cpp
  UpgradeConverters.cpp
  UpgradeCallbacks.cpp
  UpgradeRuleSteps.cpp
  InstrumentUpgrades.cpp
  DeviceUpgrades.cpp
  ModulationSetUpgrades.cpp)
