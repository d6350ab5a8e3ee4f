#include "files/audio/MultiSampleFile.h"

namespace velmora {

TStringList MultiSampleFileWildcards() { return TStringList::ConstructWithElement(TString(u"*.sfz")); }

}  // namespace velmora
