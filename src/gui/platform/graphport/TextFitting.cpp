/*
 * Shortens text until its measured width fits a number of pixels, cutting at the end, in the
 * middle or at a separator. End and middle cuts start from an estimate based on character width
 * and then measure one character at a time. The font comes from the current graph port; without a
 * port or font the width counts as 0, and text comes back uncut at a positive width.
 */
#include "gui/platform/graphport/TextFitting.h"

#include <algorithm>

#include "gui/platform/fonts/Font.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/windows/WindowServices.h"

namespace velmora {

namespace {

// A text that gives every character this much room fits without measuring.
constexpr int kSurelyFittingCharWidth = 20;

TFont* FontForFitting(TFontRole role) {
  const TGraphPort* graphPort = TGraphPort::Instance();
  return graphPort ? graphPort->FontOfRole(role) : nullptr;
}

int MeasureText(const TString& text, TFontRole role) { return TextWidthInRole(text, role); }

// Starting from `count` characters of `text` beyond `start`, the longest
// such part that fits: grown while it fits, then shrunk until it does.
TString FitPrefix(const TString& text, int start, int count, int width, TFontRole role) {
  int end = start + count;
  const int length = text.Length();
  while (end < length && MeasureText(text.SubString(start, end), role) < width) {
    ++end;
  }
  // Growing can stop one character too far, which this takes back. A width exactly reached does
  // not fit: at 10 pixels per character and a width of 100, 9 characters remain.
  while (end > start && MeasureText(text.SubString(start, end), role) >= width) {
    --end;
  }
  return text.SubString(start, end);
}

TString FitLineToWidth(const TString& text, int width, TFontRole role) {
  const int length = text.Length();
  const int textWidth = MeasureText(text, role);
  if (textWidth < width) {
    return text;
  }
  // Empty text must not get here, as the length divides; FitTextToWidth returns it earlier. For
  // example, 40 characters measuring 300 average 7, so a width of 100 starts at 14 characters.
  const int average = textWidth / length;
  // Narrower than a pixel per character: start from the whole text.
  const int estimate = average > 0 ? width / average : length - 1;
  TString fitted = FitPrefix(text, 0, std::clamp(estimate, 0, length - 1), width, role);
  const int count = fitted.Length();
  // Dots overwrite the last characters instead of being appended: "Setti" becomes "Set..", "Set"
  // becomes "Se.", and one or two characters stay as they are.
  if (count >= 5) {
    fitted.SetCharAt(count - 2, u'.');
    fitted.SetCharAt(count - 1, u'.');
  } else if (count >= 3) {
    fitted.SetCharAt(count - 1, u'.');
  }
  return fitted;
}

}  // namespace

int TextWidthInRole(const TString& text, TFontRole role) {
  TFont* font = FontForFitting(role);
  return font ? font->TextWidth(text) : 0;
}

int TextHeightInRole(const TString& text, TFontRole role) {
  TFont* font = FontForFitting(role);
  return font ? font->TextHeight(text) : 0;
}

TString FitTextToWidth(const TString& text, int width, TFontRole role) {
  // Ten characters at a width of 200 return here unmeasured.
  if (text.IsEmpty() || text.Length() * kSurelyFittingCharWidth <= width) {
    return text;
  }
  // One line, as most captions are: no split, nothing allocated unless it
  // must be cut.
  if (!text.ContainsChar(u'\n') && !text.ContainsChar(u'\r')) {
    return FitLineToWidth(text, width, role);
  }
  const TStringList lines = text.SplitLines();
  if (lines.Count() > 1) {
    TString joined;
    for (int index = 0; index < lines.Count(); ++index) {
      if (index > 0) joined.AppendChar(u'\n');
      // Each line is cut on its own, so a long one does not shorten the others.
      joined += FitTextToWidth(lines[index], width, role);
    }
    return joined;
  }
  return FitLineToWidth(text, width, role);
}

TString FitTextMiddleToWidth(const TString& text, int width, TFontRole role) {
  if (MeasureText(text, role) <= width) {
    return text;
  }
  // No room for the head and its dots: as much of the text as fits.
  if (text.Length() < 3) {
    TString shown = text;
    while (!shown.IsEmpty() && MeasureText(shown, role) > width) {
      shown = shown.SubString(0, shown.Length() - 1);
    }
    return shown;
  }
  const int charWidth = MeasureText("s", role);
  // The 6 stands for the three head characters and three dots: a width of 100 with an "s" of 5
  // gives 20 - 6 = 14 tail characters. In narrow widths it goes negative.
  int n = (charWidth > 0 ? width / charWidth : text.Length()) - 6;
  const TString head = text.SubString(0, 3) + "...";
  const TString rest = text.SubString(3);
  const int restLength = rest.Length();
  const auto build = [&](int tail) {
    const int kept = std::clamp(tail, 0, restLength);
    return head + rest.SubString(restLength - kept);
  };
  TString result = build(n);
  // Here `n` may pass the end of the rest by one; build clamps it.
  while (MeasureText(result, role) < width && n <= restLength) {
    result = build(++n);
  }
  while (MeasureText(result, role) > width && n > 0) {
    result = build(--n);
  }
  // Not even head and dots fit: with `n` at -2, the first 4 characters of "Set..." remain, "Set.".
  if (n < 0) {
    result = head.SubString(0, std::max(6 + n, 0));
  }
  return result;
}

TString FitTextAtSeparator(const TString& text, char16_t separator, int width) {
  if (text.IsEmpty()) {
    return TString();
  }
  TString marker = "...";
  marker.AppendChar(separator);
  TString result = text;
  TString remaining = text;
  // Each round drops the text through the next separator: "/usr/share/doc" becomes
  // ".../usr/share/doc", then ".../share/doc", then ".../doc".
  while (MeasureText(result, TFontRole::kStandard) >= width) {
    const int found = remaining.FindChar(separator);
    if (found < 0) {
      // The last part has no separator left, so it is cut at its end, marker included.
      return FitTextToWidth(marker + remaining, width, TFontRole::kStandard);
    }
    remaining = remaining.SubString(found + 1);
    result = marker + remaining;
  }
  return result;
}

TString FitPathToWidth(const TString& path, int width) {
  return FitTextAtSeparator(path, u'/', width);
}

TString FitTextTailToWidth(const TString& text, int start, int width, TFontRole role) {
  // A start before the text shows all of it; one past the end gives an empty result, returned
  // before the division below.
  const TString visible = text.SubString(std::clamp(start, 0, text.Length()));
  if (visible.IsEmpty()) {
    return visible;
  }
  const int visibleWidth = MeasureText(visible, role);
  if (visibleWidth < width) {
    return visible;
  }
  const float average = static_cast<float>(visibleWidth) / static_cast<float>(text.Length());
  const int length = visible.Length();
  const int estimate =
      average > 0.0f ? static_cast<int>(static_cast<float>(width) / average) : length - 1;
  // Unlike FitTextToWidth, this puts no dots in the cut text.
  return FitPrefix(visible, 0, std::clamp(estimate, 0, length - 1), width, role);
}

}  // namespace velmora
