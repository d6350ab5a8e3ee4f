list(APPEND VELMORA_SOURCES ActionRecord.cpp DocumentRootUndo.cpp RestorableState.cpp UndoChain.cpp)
