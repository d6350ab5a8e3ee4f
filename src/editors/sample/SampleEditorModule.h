#pragma once

namespace velmora {

// The sample editor's start hook: the instance's preferences, and the
// snapshot classes the undo chain re-creates by name.
void InitializeSampleEditor();
// Releases the preferences; a second call finds nothing to do.
void FinalizeSampleEditor();

}  // namespace velmora
