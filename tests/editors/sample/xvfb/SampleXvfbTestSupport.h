#pragma once

// The sample editor's suites in a real X window, input through XTest.

#include "SampleEditorTestSupport.h"
#include "foundation/system/TestPluginInstance.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"

namespace velmora {

class SampleXvfbTest : public SampleEditorTest, public X11Test::TX11Fixture {
 protected:
  // The program's document environment runs the system: the X fixture's
  // own instance must neither start nor stop it.
  static void SetUpTestSuite() {
    SampleEditorTest::SetUpTestSuite();
    ++TTestPluginInstance::LiveCount();
  }
  static void TearDownTestSuite() { --TTestPluginInstance::LiveCount(); }
};

}  // namespace velmora
