#include "SkinGallery.h"

namespace velmora::SkinGallery {

int DrawTextPanelSection(TSurface& /*surface*/, int top, int /*width*/, int /*scale*/) { return top; }

}  // namespace velmora::SkinGallery
