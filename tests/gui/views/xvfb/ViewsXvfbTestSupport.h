#pragma once

#include <filesystem>
#include <string>

#include "gui/platform/surface/MemorySurface.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ViewWindow.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace ViewsXvfbTest {

// The window drawn anew, written as "views-screenshots/<name>.png" below
// test-tmp for a look; null when the window has no memory surface.
inline TMemorySurface* WindowScreenshot(TViewWindow& window, const std::string& name) {
  window.Redraw();
  auto* surface = dynamic_cast<TMemorySurface*>(window.Surface());
  if (surface) {
    const std::string path = VelmoraTest::TempRoot() + "/views-screenshots/" + name + ".png";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ViewTest::WritePng(path, ViewTest::ImageOf(*surface));
  }
  return surface;
}

}  // namespace ViewsXvfbTest

}  // namespace velmora
