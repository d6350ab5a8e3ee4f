# The document core's test environment, the device model's message
# recorder and chains, and the file handler's fixture with a song.
list(APPEND VELMORA_SOURCES
  ../../document/DocumentTestSupport.cpp
  ../../model/devices/DeviceTestSupport.cpp
  ../../model/devices/ChainTestSupport.cpp
  ../../model/devices/TrackTestSupport.cpp
  ../../hosting/support/FakeAudioPlugin.cpp
  ../../hosting/HostTestSupport.cpp
  ../../files/FileHandlerTestSupport.cpp
  ../../gui/platform/surface/MemorySurface.cpp
  ../../gui/platform/windows/WindowTestSupport.cpp
  ../../gui/skins/SkinTestSupport.cpp
  ../../gui/support/GoldenImage.cpp
  ../../gui/support/ViewRig.cpp
)
# The frame, the bar, the status line and the preset choosers on the
# song's instrument in the headless view rig (screenshots below test-tmp).
list(APPEND VELMORA_SOURCES
  PlexaDiskBrowserSplitterViewTest.cpp
  CommentsDialogsTest.cpp
  ImportDialogWindowsTest.cpp
  PlexaDiskBrowserViewTest.cpp
  AudioPluginDeviceViewTest.cpp
  DebianPluginViewsTest.cpp
  SampleMixerDeviceViewsTest.cpp
  TrackMixerDeviceViewsTest.cpp
  GenericAudioPluginEditorTest.cpp
  PlexaEditorFrameViewTest.cpp
  VelmoraFileListNodesTest.cpp
  PlexaGlobalPropertiesViewTest.cpp
  PlexaInstrumentChooserTest.cpp
  PlexaPhraseGeneratorViewTest.cpp
  PlexaStatusViewTest.cpp
  MasterMeterViewsTest.cpp
  MixerVolumeSliderTest.cpp
  PreferencePagesTest.cpp
  PresetChoosersOnTheInstrumentTest.cpp
)
