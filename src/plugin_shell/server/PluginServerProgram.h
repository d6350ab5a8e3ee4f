#pragma once

namespace velmora {

// The server program: the GUI role on the main thread, which serves the
// client's calls, the GUI preferences that hold the editor's keyboard
// access, the application events the editor window hears, and the editor
// windows themselves; then it serves. Its exit code when it could not
// start serving.
int RunPluginServerProgram(int argc, const char* const* argv);

}  // namespace velmora
