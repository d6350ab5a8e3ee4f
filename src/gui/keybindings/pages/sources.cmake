list(APPEND VELMORA_SOURCES
  KeyboardBindingListView.cpp
  KeyboardConfigsView.cpp
  KeyboardLearnField.cpp
)
