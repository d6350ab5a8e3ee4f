#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/phrase/InstrumentPhraseEditorView.h"
#include "editors/phrase/PatternEditorPrefs.h"
#include "editors/phrase/PatternLineEditorTestSupport.h"
#include "editors/phrase/PhraseEditorPort.h"
#include "foundation/system/Messages.h"
#include "gui/views/Button.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/ViewTestSupport.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/GlobalSongData.h"

namespace velmora {

namespace PhraseEditorViewTest {

// Key codes of the US layout.
constexpr int32_t kKeyZ = kKeyCodeA + ('Z' - 'A');
constexpr int32_t kKeyF = kKeyCodeA + ('F' - 'A');
constexpr int32_t kKey3 = kKeyCodeDigit0 + 3;
constexpr int32_t kKeyX = kKeyCodeA + ('X' - 'A');
constexpr int32_t kKeyC = kKeyCodeA + ('C' - 'A');

}  // namespace PhraseEditorViewTest

// The fixture's song (one instrument, a selected phrase of 64 lines with two
// note and two effect columns, every sub-column shown) with a phrase editor
// of 900 x 520 in a view window, focused, in edit mode; fixture fonts for
// the lines, the pattern editor and player preferences.
class PhraseEditorViewFixture : public LineEditTest::LineEditFixture {
 protected:
  static constexpr int kWidth = 900;
  static constexpr int kHeight = 520;

  PhraseEditorViewFixture();
  ~PhraseEditorViewFixture() override;
  static void SetUpTestSuite();
  static void TearDownTestSuite();

  TInstrumentPhraseEditorView& View() const { return *mpView; }
  TInstrumentPhraseEditorContentView& Content() const { return mpView->ContentView(); }
  TInstrumentPhraseGenerator& Generator() const {
    return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(0)).PhraseGenerator();
  }
  TPatternEditorPrefs& Prefs() const { return *TPatternEditorPrefs::Instance(); }
  void SetEditMode(bool on) { mpSong->GlobalSongData()->EditModeObservable() = on; }
  void SetFocus(bool focused) { TView::SetKeyboardFocus(mpView.Get(), focused); }
  // A key pressed and released as one gesture; answers whether the press
  // was used.
  bool EditKey(int32_t keyCode, int32_t modifiers = kKeyModifierNone);
  bool PianoKey(int32_t keyCode, int32_t modifiers = kKeyModifierNone);
  // Runs the command as one gesture.
  template <typename TFunction>
  void Command(TFunction function) {
    Gesture(function);
  }
  TMemorySurface* Draw() { return mRig.Draw(mpWindow.Get()); }
  void Screenshot(const std::string& name);
  // The cursor on a field's first position of note column `column`.
  void CursorOnNoteField(int column, int field);

  static void Present(void* owner, const TString& text, TMessageKind kind);

  std::string mFolder;
  // "kind: text" of every message shown.
  std::vector<std::string> mMessages;
  ControlsTest::TScopedFonts mFonts;
  ViewsTest::TViewsRig mRig;
  PhraseEditorViewTest::TPhraseEditorPort mPort;
  ViewsTest::TScopedSkin mSkin;
  TPtr<TViewWindow> mpWindow;
  TPtr<ViewsTest::TTestMainFrame> mpFrame;
  TPtr<TInstrumentPhraseEditorView> mpView;
};

}  // namespace velmora
