list(APPEND VELMORA_SOURCES
  DirectoryListViewTest.cpp
  DirectoryMenuTest.cpp
  DirOrFileDialogsTest.cpp
  DiskBrowserViewTest.cpp
  DiskBrowserKeyBindingsTest.cpp
  FileListNodesTest.cpp
  FileListViewTest.cpp
  OpenFileDialogTest.cpp
  BrowserToolbarsTest.cpp
  ../../gui/platform/surface/MemorySurface.cpp
  ../../gui/platform/windows/WindowTestSupport.cpp
  ../../gui/skins/SkinTestSupport.cpp
  ../../gui/support/GoldenImage.cpp
  ../../gui/support/ViewRig.cpp
)
