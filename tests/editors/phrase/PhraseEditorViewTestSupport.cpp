/*
 * Builds and tears down what a phrase editor test runs in: fonts in a per-test folder, preference
 * and clipboard singletons, and a window whose frame holds the editor. Key helpers send a press
 * and a release to the view inside one gesture, and status messages are collected in mMessages.
 * Teardown gives up the view before the singletons, and the suite-wide set-up nests the pattern
 * line module inside the base fixture's.
 */
#include "PhraseEditorViewTestSupport.h"

#include <filesystem>

#include "editors/phrase/PhraseLinesTestSupport.h"
#include "foundation/application/Clipboard.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/views/ViewWindow.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

PhraseEditorViewFixture::PhraseEditorViewFixture()
    : mFolder(VelmoraTest::CurrentTestFolder("phrase-editor-")) {
  std::filesystem::create_directories(mFolder + "Fonts");
  PhraseLinesTest::CopyFixtureFonts(mFolder);
  SetFontSkinFolder(TDirectory(VelmoraTest::Text(mFolder)));
  TPatternEditorPrefs::Create(false);
  TPlayerPrefs::Create(false);
  TClipboard::CreateInstance();
  mpWindow = mRig.Window(kFrameWindowKind);
  // The view sits at 10, 10, so 920 x 540 leaves a margin of 10 on every side of its 900 x 520.
  mpWindow->Impl()->SetClientSize(TSurfaceSize{kWidth + 20, kHeight + 20});
  mpFrame = mRig.FrameIn(*mpWindow);
  mpView = new TInstrumentPhraseEditorView(mpSong.Get());
  mpView->SetPosition(10, 10);
  mpView->SetSize(kWidth, kHeight);
  mpFrame->AddChild(mpView);
  mpSong->GlobalSongData()->Octave() = 4;
  SetEditMode(true);
  SetFocus(true);
  // The registration carries this fixture's raw address, so the destructor has to clear it before
  // the object is gone.
  SetStatusViewMessagePresenter(this, &PhraseEditorViewFixture::Present);
  // A new phrase starts with a note on line 0.
  Phrase().ClearAllLines();
  Settle();
}

PhraseEditorViewFixture::~PhraseEditorViewFixture() {
  ClearStatusViewMessagePresenter(this, &PhraseEditorViewFixture::Present);
  if (mpView) mpFrame->RemoveChild(mpView.Get());
  // Members are destroyed only after this body, so without the reset mpView would still hold the
  // view while the preferences below are destroyed.
  mpView = nullptr;
  ReleaseMouseCapture(0, 0, 0);
  TClipboardGlobals::Destroy();
  TPlayerPrefs::Destroy();
  TPatternEditorPrefs::Destroy();
  SetFontSkinFolder(TDirectory());
}

void PhraseEditorViewFixture::Present(void* owner, const TString& text, TMessageKind kind) {
  static_cast<PhraseEditorViewFixture*>(owner)->mMessages.push_back(std::to_string(int(kind)) +
                                                                    ": " + VelmoraTest::Utf8(text));
}

void PhraseEditorViewFixture::SetUpTestSuite() {
  LineEditFixture::SetUpTestSuite();
  PatternLineModuleInit();
}

void PhraseEditorViewFixture::TearDownTestSuite() {
  PatternLineModuleExit();
  LineEditFixture::TearDownTestSuite();
}

bool PhraseEditorViewFixture::EditKey(int32_t keyCode, int32_t modifiers) {
  bool used = false;
  Gesture([&] {
    used = mpView->HandleEditKey(TKeyboardKey(keyCode, modifiers), false);
    mpView->HandleEditKey(TKeyboardKey(keyCode, modifiers), true);
  });
  return used;
}

bool PhraseEditorViewFixture::PianoKey(int32_t keyCode, int32_t modifiers) {
  bool used = false;
  Gesture([&] {
    used = mpView->HandlePianoKey(TKeyboardKey(keyCode, modifiers), false);
    mpView->HandlePianoKey(TKeyboardKey(keyCode, modifiers), true);
  });
  return used;
}

void PhraseEditorViewFixture::Screenshot(const std::string& name) {
  TMemorySurface* surface = Draw();
  // A failed ASSERT_NE returns from this helper only; the calling test carries on.
  ASSERT_NE(surface, nullptr);
  EXPECT_FALSE(PhraseLinesTest::WriteScreenshot(*surface, name).empty());
}

void PhraseEditorViewFixture::CursorOnNoteField(int column, int field) {
  Phrase().SetCursorInNoteColumn(column, Phrase().NoteColumnFieldPosition(field));
}

}  // namespace velmora
