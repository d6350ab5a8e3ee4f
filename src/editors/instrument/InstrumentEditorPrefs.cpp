#include "editors/instrument/InstrumentEditorPrefs.h"

namespace velmora {

TInstrumentEditorPrefs::TInstrumentEditorPrefs() { UpdateElementName(); }

}  // namespace velmora
