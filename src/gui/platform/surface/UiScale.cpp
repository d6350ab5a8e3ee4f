/*
 * Holds the process-wide interface scale and converts between logical and device pixels with it.
 * ChooseUiScale picks the scale from the override and dpi texts, and SetUiScale stores it. The
 * conversions read it anew on each call, so results from before a change must not be mixed with
 * later ones.
 */
#include "gui/platform/surface/UiScale.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/system/Log.h"
#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

// GUI role; written once at the first start, before any surface exists.
int sUiScale = 0;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

int UiScale() { return sUiScale == 2 ? 2 : 1; }

// Never stores 0, the mark for not chosen, so IsUiScaleChosen stays true even after a call with an
// invalid scale.
void SetUiScale(int scale) { sUiScale = scale == 2 ? 2 : 1; }

bool IsUiScaleChosen() { return sUiScale != 0; }

TRect ScaleRect(const TRect& rect, int scale) {
  return TRect{rect.mX * scale, rect.mY * scale, rect.mWidth * scale, rect.mHeight * scale};
}

int DevicePixels(int logical) { return logical * UiScale(); }

int LogicalPixels(int device) {
  const int scale = UiScale();
  // Integer division rounds towards 0, so negatives are rounded away from it: at scale 2, -3 gives
  // -((3 + 1) / 2) = -2.
  return device >= 0 ? device / scale : -((-device + scale - 1) / scale);
}

TPoint LogicalPoint(const TPoint& device) {
  return TPoint{LogicalPixels(device.mX), LogicalPixels(device.mY)};
}

TRect LogicalRectCovering(const TRect& device) {
  const int left = LogicalPixels(device.mX);
  const int top = LogicalPixels(device.mY);
  // Negating before and after turns rounding down into rounding up: at scale 2, x 3 and width 4
  // give left 1, right 4 and width 3.
  const int right = -LogicalPixels(-(device.mX + device.mWidth));
  const int bottom = -LogicalPixels(-(device.mY + device.mHeight));
  return TRect{left, top, right - left, bottom - top};
}

int ChooseUiScale(const char* overrideText, const char* dpiText) {
  if (overrideText && *overrideText) {
    if (std::strcmp(overrideText, "1") == 0) return 1;
    if (std::strcmp(overrideText, "2") == 0) return 2;
    TLog::Log("GraphPort", "Ignoring VELMORA_UI_SCALE '%s': only 1 or 2 are valid.", overrideText);
  }
  if (dpiText && *dpiText) {
    char* end = nullptr;
    const double dpi = std::strtod(dpiText, &end);
    if (end != dpiText && dpi >= 144.0) return 2;
  }
  return 1;
}

std::string ResourceValue(const std::string& resources, const std::string& name) {
  size_t start = 0;
  while (start < resources.size()) {
    size_t end = resources.find('\n', start);
    if (end == std::string::npos) end = resources.size();
    if (resources.compare(start, name.size(), name) == 0) {
      size_t p = start + name.size();
      while (p < end && IsBlank(resources[p])) ++p;
      // The colon test rejects longer names that merely start with this one.
      if (p < end && resources[p] == ':') {
        ++p;
        while (p < end && IsBlank(resources[p])) ++p;
        size_t last = end;
        while (last > p && IsBlank(resources[last - 1])) --last;
        return resources.substr(p, last - p);
      }
    }
    start = end + 1;
  }
  return {};
}

TString ScaledImagePath(const TString& path, int scale) {
  const int last = path.Length() - 1;
  const int dot = last < 0 ? -1 : path.FindChar(u'.', last, true);
  const int slash =
      last < 0 ? -1 : std::max(path.FindChar(u'/', last, true), path.FindChar(u'\\', last, true));
  const TString suffix = TString(u"@") + IntToString(scale) + TString(u"x");
  // A dot before the last slash belongs to a folder: "a.b/Knob" gets the suffix at its end.
  if (dot <= slash) return path + suffix;
  return path.SubString(0, dot) + suffix + path.SubString(dot);
}

}  // namespace velmora
