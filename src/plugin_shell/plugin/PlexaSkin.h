#pragma once

#include "gui/skins/Skin.h"

namespace velmora {

// The plug-in's skin: every control as the plain skin draws it, but the
// panels and fields below flat, with 1-pixel frames and 2-pixel corner
// radii, for a denser window. Colours still come from the theme.
class TPlexaSkin : public TSkin {
 public:
  // A 1-pixel outline in the body shade, then rounded corners in the
  // colour dimmed.
  void DrawFlatFrame(TSurface& surface, const TRect& rect, const TColor& color) const;

  void DrawFramedBackPanel(TSurface& surface, const TRect& rect, const TString& text, int alignment,
                           TFontRole role) const override;
  void DrawInnerBodyPanel(TSurface& surface, const TRect& rect, int state, const TString& text,
                          int alignment, TFontRole role) const override;
  void DrawBlendedPanel(TSurface& surface, const TRect& rect, int state, const TString& text,
                        int alignment, TFontRole role) const override;
  void DrawControlBar(TSurface& surface, const TRect& rect, int state, const TString& text,
                      int alignment, TFontRole role) const override;
  void DrawRaisedPanel(TSurface& surface, const TRect& rect, int state, const TString& text,
                       int alignment, TFontRole role) const override;
  void DrawControlBarBottomLine(TSurface& surface, const TRect& rect) const override;
  void DrawBodyPanelDoubleLine(TSurface& surface, const TRect& rect) const override;

  bool IsFramedBackPanelOpaque(const TRect& view, const TRect& rect) const override;
  bool IsInnerBodyPanelOpaque(const TRect& view, const TRect& rect) const override;
  bool IsBlendedPanelOpaque(const TRect& view, const TRect& rect) const override;
  bool IsControlBarOpaque(const TRect& view, const TRect& rect) const override;
};

// The skin factory of the plug-in.
TSkin* CreatePlexaSkin();

}  // namespace velmora
