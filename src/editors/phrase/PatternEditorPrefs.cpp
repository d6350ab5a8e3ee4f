#include "editors/phrase/PatternEditorPrefs.h"

namespace velmora {

TPatternEditorPrefs::TPatternEditorPrefs() {
  VELMORA_ADD_MEMBER(mPatternVSpacing, kMemberWritten);
  VELMORA_ADD_MEMBER(mPatternHSpacing, kMemberWritten);
  VELMORA_ADD_MEMBER(mPatternFont, kMemberWritten);
  VELMORA_ADD_MEMBER(mEditStep, kMemberWritten);
  UpdateElementName();
}

}  // namespace velmora
