list(APPEND VELMORA_SOURCES
  ../../windows/WindowTestSupport.cpp
  ../../surface/MemorySurface.cpp
  ../CursorFixtures.cpp
  X11CursorTest.cpp
  X11DragSourceTest.cpp
  X11DropTest.cpp
  X11GlueTest.cpp
  X11KeyboardTest.cpp
  X11MessageLoopTest.cpp
  X11ScaleTest.cpp
  X11TestSupport.cpp
  X11WindowOperationsTest.cpp
  X11WindowTest.cpp
)
list(APPEND VELMORA_UNITY_EXCLUDED
  X11CursorTest.cpp
  X11DragSourceTest.cpp
  X11DropTest.cpp
  X11GlueTest.cpp
  X11KeyboardTest.cpp
  X11MessageLoopTest.cpp
  X11ScaleTest.cpp
  X11TestSupport.cpp
  X11WindowOperationsTest.cpp
  X11WindowTest.cpp
)
