list(APPEND VELMORA_SOURCES WindowTest.cpp WindowTestSupport.cpp
  ../../support/GoldenImage.cpp
  ../../support/ViewRig.cpp
  ../../support/ViewRigTest.cpp)
