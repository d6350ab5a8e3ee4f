list(APPEND VELMORA_SOURCES
  DiskBrowserModule.cpp
  DiskBrowserSortOption.cpp
  FileListNodes.cpp
  DirOrFileDialogs.cpp
  FileListView.cpp
)
