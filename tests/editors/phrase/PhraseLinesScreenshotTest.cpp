#include <gtest/gtest.h>

#include <string>

#include "editors/phrase/PhraseLinesTestSupport.h"
#include "support/TestEnvironment.h"

namespace velmora {

using PhraseLinesTest::MakeShowcasePhrase;
using PhraseLinesTest::PaintGrid;
using PhraseLinesTest::PhraseLinesFixture;
using PhraseLinesTest::SelectShowcaseBlock;
using PhraseLinesTest::TCountingSurface;
using PhraseLinesTest::TTestPhraseRenderer;
using PhraseLinesTest::WriteScreenshot;

// The showcase phrase in the product's pattern fonts (DejaVu Sans Mono
// through the skin's configuration) at every size and two spacings, written
// as PNGs to look at.
class PhraseLinesScreenshotTest : public PhraseLinesFixture {
 protected:
  PhraseLinesScreenshotTest() {
    WriteSkinFile("Fonts/PatternConfig.xml",
                  VelmoraTest::ReadFileText(std::string(VELMORA_PLUGIN_SKIN_FOLDER) +
                                            "Fonts/PatternConfig.xml"));
    VelmoraTest::WriteFileBytes(
        mFolder + "Fonts/DejaVuSansMono.ttf",
        VelmoraTest::ReadFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
  }
};

TEST_F(PhraseLinesScreenshotTest, EverySizeAndSpacing) {
  TPtr<TPatternMasterFont> master(new TPatternMasterFont());
  TPtr<TPatternFont> font(new TPatternFont(master.Get()));
  TPtr<TInstrumentPhrase> phrase = MakeShowcasePhrase();
  TPtr<TTestPhraseRenderer> renderer(new TTestPhraseRenderer(font.Get(), phrase.Get()));
  SelectShowcaseBlock(*renderer);
  const char* const sizes[4] = {"small", "normal", "big", "huge"};
  for (int size = 0; size < 4; ++size) {
    for (const int spacing : {1, 3}) {
      Prefs().mPatternFont.SetValue(size);
      Prefs().mPatternHSpacing = spacing;
      Prefs().mPatternVSpacing = spacing + 1;
      renderer->Invalidate();
      const int rows = 34;
      TPtr<TCountingSurface> target(
          new TCountingSurface({renderer->TotalWidth() + 6, rows * font->CellHeight() + 6}));
      PaintGrid(*renderer, *target, 0, rows, 22, 12);
      const std::string path = WriteScreenshot(
          *target, std::string("phrase-") + sizes[size] + "-spacing" + std::to_string(spacing));
      EXPECT_FALSE(VelmoraTest::ReadFileBytes(path).empty()) << path;
      // Every row of the 64 lines is in the cache, the cursor line too.
      EXPECT_EQ(renderer->ChunkSlotCount(), 2);
    }
  }
  // A view scrolled past the end paints empty rows.
  renderer->Invalidate();
  TPtr<TCountingSurface> target(
      new TCountingSurface({renderer->TotalWidth() + 6, 20 * font->CellHeight() + 6}));
  PaintGrid(*renderer, *target, 50, 20, 60, 55);
  WriteScreenshot(*target, "phrase-end");
}

}  // namespace velmora
