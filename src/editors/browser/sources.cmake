list(APPEND VELMORA_SOURCES
  DiskBrowserModule.cpp
  DiskBrowserSortOption.cpp
)
