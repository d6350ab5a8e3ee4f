list(APPEND VELMORA_SOURCES ElementNames.cpp Observable.cpp ObservableList.cpp Serializable.cpp)
list(APPEND VELMORA_SOURCES ObservableListCore.cpp)
