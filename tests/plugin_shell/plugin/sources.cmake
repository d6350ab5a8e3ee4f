# The plug-in's parts in one instance of the test program, started as the
# entry starts them: the program layer, the application, the document and
# the engine.
list(APPEND VELMORA_SOURCES
  ../../files/ContentLibraryTestSupport.cpp
  PlexaTestSupport.cpp
  ../PlexaSineInstrument.cpp
  ../../scripting/tools/ToolTestSupport.cpp
  ../../gui/platform/windows/WindowTestSupport.cpp
  ../../gui/platform/surface/MemorySurface.cpp
  ../../gui/skins/SkinTestSupport.cpp
  ../../gui/support/GoldenImage.cpp
  ../../foundation/formats/zip/ZipTestTools.cpp
  PlexaAppTest.cpp
  PlexaKeyBindingsTest.cpp
  PlexaKeyboardFakes.cpp
  PlexaKeyboardHandlerTest.cpp
  PlexaMidiInputRouterTest.cpp
  PlexaPluginDocumentTest.cpp
  PlexaPluginEngineTest.cpp
  PlexaPluginGuiTest.cpp
  PlexaPrefsTest.cpp
  PlexaScriptingToolsTest.cpp
  PlexaSkinModuleTest.cpp
  PlexaSkinTest.cpp
  PlexaProcessApiTest.cpp
  PlexaStatusPresenterTest.cpp
  UpdateCheckTest.cpp
)
