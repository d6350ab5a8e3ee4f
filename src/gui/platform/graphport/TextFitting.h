#pragma once

#include "foundation/text/String.h"

namespace velmora {

enum class TFontRole : int;

// Texts shortened to a width in pixels with the graph port's role fonts. A
// text fits when it is narrower than the width.

// The width (the widest line) and the height of a text in the role's
// font; 0 without fonts.
int TextWidthInRole(const TString& text, TFontRole role);
int TextHeightInRole(const TString& text, TFontRole role);

// Cut at the end, marked with one or two dots; lines are fitted one by one.
TString FitTextToWidth(const TString& text, int width, TFontRole role);
// The first three characters, "..." and as much of the end as fits; a
// text that fits (here equality fits) comes back whole.
TString FitTextMiddleToWidth(const TString& text, int width, TFontRole role);
// Leading parts up to a separator give way to ".../" first (standard font).
TString FitTextAtSeparator(const TString& text, char16_t separator, int width);
TString FitPathToWidth(const TString& path, int width);
// The part of a text scrolled to `start` that fits; no dots.
TString FitTextTailToWidth(const TString& text, int start, int width, TFontRole role);

}  // namespace velmora
