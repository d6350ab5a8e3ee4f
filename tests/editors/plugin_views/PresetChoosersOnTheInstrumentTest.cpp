/*
 * Checks what a preset chooser shows and opens, depending on the node it is given and on its
 * style. An instrument's chooser opens the preset browser, while a phrase's chooser offers menu
 * entries and opens no browser. Chooser builds each view and keeps it until the destructor, which
 * closes a browser left open, removes the choosers and only then destroys the preferences.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PlexaViewsTestSupport.h"
#include "editors/envelopes_presets/presets/PresetChooserDialog.h"
#include "editors/envelopes_presets/presets/PresetChooserView.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/TextView.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"

namespace velmora {

namespace {

using TLines = std::vector<std::string>;

// The instrument's chooser opens the browser on its presets; a phrase's
// opens the menu with the phrase's import and export entries.
class PresetChoosersOnTheInstrumentTest : public PlexaViewsTest {
 protected:
  PresetChoosersOnTheInstrumentTest() {
    TBaseViewsPrefs::Create(false);
    mpWindow->Show(false, false);
  }
  ~PresetChoosersOnTheInstrumentTest() override {
    // A test may leave the browser open, and it is a single shared instance, so it would still be
    // there for the next test.
    if (TPresetChooserDialog* dialog = TPresetChooserDialog::Instance()) dialog->Destroy();
    for (const TPtr<TPresetChooserView>& chooser : mChoosers) mpWindowFrame->RemoveChild(chooser.Get());
    mChoosers.clear();
    // Comes last, after the choosers have been removed and released.
    TBaseViewsPrefs::Destroy();
  }
  // The stored pointer keeps the returned reference valid until the fixture ends. Each chooser is
  // placed at the same spot, so a second one would overlap the first.
  TPresetChooserView& Chooser(TPresetDocumentNode* node, int32_t style) {
    const TPtr<TPresetChooserView> chooser(new TPresetChooserView(node, style));
    chooser->SetPosition(10, 10);
    mpWindowFrame->AddChild(chooser);
    mChoosers.push_back(chooser);
    return *chooser;
  }

  std::vector<TPtr<TPresetChooserView>> mChoosers;
};

TEST_F(PresetChoosersOnTheInstrumentTest, TheInstrumentsChooserOpensTheBrowser) {
  TPresetChooserView& chooser = Chooser(&Instrument(), 1);
  chooser.HideArrow();
  chooser.SetSize(100, 18);
  // With the arrow hidden the pop-up takes the chooser's full 100 x 18.
  EXPECT_EQ(chooser.PopUp().Size(), (TSurfaceSize{100, 18}));
  EXPECT_EQ(VelmoraTest::Utf8(chooser.DisplayText()), "Init");

  chooser.InvokeAction();
  TPresetChooserDialog* browser = TPresetChooserDialog::Instance();
  ASSERT_NE(browser, nullptr);
  // "Init" loaded: no preset row is selected, and the title says so.
  TPresetChooserDialogMainFrameView& frame = browser->MainFrame();
  EXPECT_EQ(frame.PresetList().SelectedNode(), nullptr);
  ASSERT_NE(frame.TitleView(), nullptr);
  EXPECT_EQ(VelmoraTest::Utf8(frame.TitleView()->FullText()), "No preset selected.");
}

// In style 0 an unmodified "Init" leaves the field empty under the faint
// placeholder "Instrument Presets", 28 pixels in.
TEST_F(PresetChoosersOnTheInstrumentTest, StyleZeroShowsTheInstrumentPlaceholder) {
  TPresetChooserView& chooser = Chooser(&Instrument(), 0);
  EXPECT_EQ(VelmoraTest::Utf8(chooser.DisplayText()), "");
  const TColor back = MainThemeColor(TSkinColors::kValueBoxBack);
  const TColor font = MainThemeColor(TSkinColors::kValueBoxFont);
  // The weights 167 and 89 add up to 256, so this is a blend of about two thirds background. The
  // division truncates: a background of 0 and a font value of 255 give 88. Pixels are compared
  // exactly, so the rounding matters.
  const TColor faint((167 * back.mRed + 89 * font.mRed) / 256,
                     (167 * back.mGreen + 89 * font.mGreen) / 256,
                     (167 * back.mBlue + 89 * font.mBlue) / 256);
  TMemorySurface* surface = Draw();
  ASSERT_NE(surface, nullptr);
  const TRect rect = chooser.AbsoluteRect();
  // Both start at the wrong end, so if no pixel matches, left stays at the right edge and the
  // upper limit below fails.
  int32_t left = rect.mX + rect.mWidth;
  int32_t right = 0;
  for (int32_t y = rect.mY; y < rect.mY + rect.mHeight; ++y) {
    for (int32_t x = rect.mX; x < rect.mX + rect.mWidth; ++x) {
      if (surface->Pixel(TPoint{x, y}) != faint) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  EXPECT_GE(left, rect.mX + 28);
  // Up to three pixels of slack, because a letter's first inked column may lie a little right of
  // where the text starts.
  EXPECT_LE(left, rect.mX + 28 + 3);
  // Both columns are counted, hence the + 1: ink from 40 to 139 is 100 pixels wide.
  EXPECT_NEAR(right + 1 - left,
              TextWidthInRole(TString(u"Instrument Presets"), TFontRole::kStandard), 3);
  // Once modified, the name is worth showing even in style 0, now with a star.
  Instrument().MarkModified();
  EXPECT_EQ(VelmoraTest::Utf8(chooser.DisplayText()), "Init*");
}

TEST_F(PresetChoosersOnTheInstrumentTest, APhrasesChooserOffersThePhraseEntries) {
  TInstrumentPhrase* phrase = Instrument().PhraseGenerator().InsertPhrase(0);
  ASSERT_NE(phrase, nullptr);
  TPresetChooserView& chooser = Chooser(phrase, 0);
  const TMenuEntry::TEntries entries = chooser.MenuEntries();
  // Keeps the two indexes counted from the end from going below zero. Entries that come earlier in
  // the menu are left open.
  ASSERT_GE(entries.Count(), 2);
  EXPECT_EQ(VelmoraTest::Utf8(entries[entries.Count() - 2]->mCaption), "Import Phrase...");
  EXPECT_EQ(VelmoraTest::Utf8(entries[entries.Count() - 1]->mCaption), "Export Phrase...");
  chooser.InvokeAction();
  // The same call that opens the browser for an instrument must not create one for a phrase.
  EXPECT_EQ(TPresetChooserDialog::Instance(), nullptr);
}

}  // namespace

}  // namespace velmora
