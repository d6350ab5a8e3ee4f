#include "editors/sample/SampleEditorPrefs.h"

namespace velmora {

TSampleEditorPrefs::TSampleEditorPrefs() { UpdateElementName(); }

}  // namespace velmora
