#pragma once

#include "document/nodes/DocumentNode.h"

namespace velmora {

// The skin's colours as theme files reach them. The skins install theirs;
// until then no theme file loads. GUI role.
class TThemeColors {
 public:
  virtual ~TThemeColors();
  // The colours document; theme files are its plain XML, named by its root.
  virtual TDocumentNode& ColorsDocument() = 0;
  // Rebuilds the skin from the colours and tells every window.
  virtual void ColorsChanged() = 0;
};

// Null removes it; the caller keeps ownership.
void SetThemeColors(TThemeColors* colors);
TThemeColors* ThemeColors();

}  // namespace velmora
