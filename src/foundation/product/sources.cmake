list(APPEND VELMORA_SOURCES Product.cpp ProductMacros.cpp)
