#pragma once

#include <initializer_list>
#include <map>
#include <utility>

#include "gui/platform/events/KeyboardKey.h"

namespace velmora::VelmoraTest {

// A keyboard layout for one scope: the US layout with some key positions
// typing other characters. It is the instance's layout while it lives.
class TFakeLayout : public TPlatformKeyboard {
 public:
  TFakeLayout(std::initializer_list<std::pair<const int32_t, char16_t>> changed)
      : mChanged(changed) {}
  // Y and Z swapped, as German keyboards have them.
  static TFakeLayout German() { return TFakeLayout({{35, u'z'}, {36, u'y'}}); }
  // Every letter position types a Cyrillic letter (Russian ЙЦУКЕН).
  static TFakeLayout Cyrillic() {
    return TFakeLayout({{11, u'ф'}, {12, u'и'}, {13, u'с'}, {14, u'в'}, {15, u'у'}, {16, u'а'},
                        {17, u'п'}, {18, u'р'}, {19, u'ш'}, {20, u'о'}, {21, u'л'}, {22, u'д'},
                        {23, u'ь'}, {24, u'т'}, {25, u'щ'}, {26, u'з'}, {27, u'й'}, {28, u'к'},
                        {29, u'ы'}, {30, u'е'}, {31, u'г'}, {32, u'м'}, {33, u'ц'}, {34, u'ч'},
                        {35, u'н'}, {36, u'я'}});
  }

  char16_t CharacterForKeyCode(int32_t keyCode) const override {
    const auto found = mChanged.find(keyCode);
    return found != mChanged.end() ? found->second : UsLayoutCharacter(keyCode);
  }
  int32_t KeyCodeForCharacter(char16_t character) const override {
    for (int32_t code = 1; code <= kKeyCodeNumpadComma; ++code) {
      if (character != 0 && CharacterForKeyCode(code) == character) return code;
    }
    return -1;
  }
  int32_t CurrentModifiers() const override { return 0; }

 private:
  std::map<int32_t, char16_t> mChanged;
};

}  // namespace velmora::VelmoraTest
