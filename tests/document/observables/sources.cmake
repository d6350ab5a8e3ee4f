list(APPEND VELMORA_SOURCES ElementNamesTest.cpp ObservableTest.cpp ObserverConcurrencyTest.cpp
  SubscriptionsTest.cpp)
