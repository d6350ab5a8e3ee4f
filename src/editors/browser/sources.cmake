list(APPEND VELMORA_SOURCES
  DiskBrowserModule.cpp
  DiskBrowserSortOption.cpp
  DiskBrowserView.cpp
  DirectoryListView.cpp
  DiskBrowserKeyBindings.cpp
  FileListNodes.cpp
  DirOrFileDialogs.cpp
  FileListView.cpp
  BrowserToolbars.cpp
  OpenFileDialog.cpp
)
