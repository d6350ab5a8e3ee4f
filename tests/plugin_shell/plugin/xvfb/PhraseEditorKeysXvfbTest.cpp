#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../PlexaKeyboardFakes.h"
#include "document/undo/UndoChain.h"
#include "editors/phrase/InstrumentPhraseEditorView.h"
#include "editors/phrase/PatternEditorPrefs.h"
#include "editors/phrase/PhraseEditorPort.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/views/Button.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/GlobalSongData.h"
#include "model/song/SongModelClasses.h"
#include "model/song/VelmoraSong.h"
#include "plugin_shell/plugin/PlexaKeyboardHandler.h"
#include "plugin_shell/plugin/PlexaPhraseEditorCommands.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

// Last: the X headers define common words as macros.
#include <X11/keysym.h>

namespace velmora {

namespace {

// A main frame that hands every key to the plug-in's keyboard handler first,
// as the plug-in window does.
class TKeyboardFrame : public ViewsTest::TTestMainFrame {
 public:
  explicit TKeyboardFrame(ViewsTest::TLog& log)
      : TTestMainFrame(log, "frame"), mpHandler(new TPlexaKeyboardHandler(mViews)) {}

  bool OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) override {
    if (key.IsModifierKey()) SetModifierKeys(key.Modifiers());
    return mpHandler->HandleKeyEvent(key, released, repeat) ||
           TTestMainFrame::OnKeyboardEvent(key, released, repeat);
  }

  TPlexaKeyboardViews mViews;
  TPtr<TPlexaKeyboardHandler> mpHandler;
};

}  // namespace

// A phrase of 16 lines in an editor of 760 x 400 in a real X window, the
// plug-in's keyboard handler in the window's frame, keys by XTest; edit
// mode on, octave 4, edit step 2. Live notes are recorded.
class PhraseEditorKeysXvfbTest : public ViewsXvfbTest::TThemedWindowFixture {
 protected:
  static constexpr int kX = 10;
  static constexpr int kY = 10;

  static void SetUpTestSuite() {
    TThemedWindowFixture::SetUpTestSuite();
    RegisterInstrumentModelClasses();
    RegisterSongModelClasses();
    PatternLineModuleInit();
  }
  static void TearDownTestSuite() {
    PatternLineModuleExit();
    ReleaseSongModelGlobals();
    TThemedWindowFixture::TearDownTestSuite();
  }

  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    RunTool("setxkbmap us");
    WritePatternFonts();
    TPatternEditorPrefs::Create(false);
    TPlayerPrefs::Create(false);
    mpSong = new TVelmoraSong();
    mpSong->SetNumberOfInstruments(1);
    mpPhrase = Generator().InsertPhrase(0);
    Generator().SetSelectedPhraseIndex(0);
    mpPhrase->ClearAllLines();
    mpPhrase->SetNumberOfLines(16);
    mpSong->GlobalSongData()->Octave() = 4;
    mpSong->GlobalSongData()->EditModeObservable() = true;
    TPatternEditorPrefs::Instance()->mPatternEditStep = 2;
    mpSong->ClearUndoHistory();

    OpenThemedWindow(TSurfaceSize{780, 420}, mpSong.Get());
    mShotPrefix = "phrase-editor-";
    mpKeyFrame = new TKeyboardFrame(mViewLog);
    mpKeyFrame->mSetup = mpFrame->mSetup;
    mpFrame = mpKeyFrame;
    mpWindow->SetMainFrameView(mpFrame);
    mpCommands = std::make_unique<TPlexaPhraseEditorCommands>();
    mpLiveInput = std::make_unique<PlexaTest::TRecordingLiveInput>();
    mpView = new TInstrumentPhraseEditorView(mpSong.Get());
    mpView->SetPosition(kX, kY);
    mpView->SetSize(760, 400);
    mpFrame->AddChild(mpView);
    ASSERT_TRUE(ShowWindow());
    ASSERT_TRUE(WaitUntil([&] { return mpWindow->HasSystemFocus(); }));
    TView::SetKeyboardFocus(mpView.Get(), true);
    Pump();
  }
  void TearDown() override {
    if (!HasDisplay()) return;
    if (mpView) mpFrame->RemoveChild(mpView.Get());
    mpView.Reset();
    mpKeyFrame.Reset();
    mpLiveInput.reset();
    mpCommands.reset();
    CloseThemedWindow();
    mpSong.Reset();
    TPlayerPrefs::Destroy();
    TPatternEditorPrefs::Destroy();
    SetFontSkinFolder(TDirectory());
  }

  // The skin's pattern font settings and the monospaced face they name.
  void WritePatternFonts() {
    const std::string folder = VelmoraTest::CurrentTestFolder("phrase-editor-keys-");
    std::filesystem::create_directories(folder + "Fonts");
    ASSERT_TRUE(VelmoraTest::WriteFileText(
        folder + "Fonts/PatternConfig.xml",
        VelmoraTest::ReadFileText(std::string(VELMORA_PLUGIN_SKIN_FOLDER) +
                                  "Fonts/PatternConfig.xml")));
    ASSERT_TRUE(VelmoraTest::WriteFileBytes(
        folder + "Fonts/DejaVuSansMono.ttf",
        VelmoraTest::ReadFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf")));
    SetFontSkinFolder(TDirectory(VelmoraTest::Text(folder)));
  }

  TInstrumentPhraseGenerator& Generator() const {
    return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(0)).PhraseGenerator();
  }
  // The instrument as its file stores it.
  std::string InstrumentXml() const {
    TMemoryStream bytes;
    mpSong->Instrument(0)->SaveToMemory(bytes, true);
    return std::string(bytes.Data(), size_t(bytes.Size()));
  }
  int Steps() const { return mpSong->UndoChain()->Count(); }
  // The window surface's pixels across note column 0 in the middle of a
  // line's row, as the window's last paint left them.
  std::vector<TColor> ShownRow(int line) const {
    const TInstrumentPhraseEditorContentView& content = mpView->ContentView();
    const TPoint origin = content.AbsoluteOrigin();
    const int y = origin.mY + content.RowTop(line) + content.LineHeight() / 2;
    std::vector<TColor> pixels;
    TSurface* surface = mpWindow->Surface();
    if (!surface) return pixels;
    for (int x = 0; x < content.NoteColumnWidth(); ++x) {
      pixels.push_back(surface->DeviceSurface()->Pixel(TPoint{origin.mX + x, y}));
    }
    return pixels;
  }
  // Waits until the condition holds while the keys are read.
  bool Until(const std::function<bool()>& condition) {
    return WaitUntil([&] { return Pump() || condition(); });
  }

  PhraseEditorViewTest::TPhraseEditorPort mPort;
  TPtr<TVelmoraSong> mpSong;
  TInstrumentPhrase* mpPhrase = nullptr;
  TPtr<TKeyboardFrame> mpKeyFrame;
  std::unique_ptr<TPlexaPhraseEditorCommands> mpCommands;
  std::unique_ptr<PlexaTest::TRecordingLiveInput> mpLiveInput;
  TPtr<TInstrumentPhraseEditorView> mpView;
};

// The road of one edit: a character key reaches the focused editor through
// the keyboard handler, writes its field as one named undo step, moves the
// cursor by the edit step, and the instrument's file carries the line.
TEST_F(PhraseEditorKeysXvfbTest, ACharacterKeyWritesOneStepAndMovesByTheEditStep) {
  mpPhrase->SetCursorInNoteColumn(
      0, mpPhrase->NoteColumnFieldPosition(TPatternLineContainer::kVolumeField));
  ASSERT_NE(Screenshot("edit-on"), nullptr);
  const int steps = Steps();
  Stroke(XK_4);
  ASSERT_TRUE(Until([&] { return mpView->CursorLine() == 2; }));
  EXPECT_EQ(FirstChar(mpPhrase->Line(0).NoteColumn(0).mVolume.mValue), u'4');
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(VelmoraTest::Utf8(mpSong->UndoChain()->UndoName()), "Phrase Step Recording");
  // The line as the instrument's file stores it.
  const std::string xml = InstrumentXml();
  const size_t line = xml.find("<Line index=\"0\">");
  ASSERT_NE(line, std::string::npos);
  EXPECT_NE(xml.substr(line, xml.find("</Line>", line) - line).find("<Volume>40</Volume>"),
            std::string::npos);
  EXPECT_TRUE(mpLiveInput->Take().empty());
  // The window's next paint, as the host's idle runs it, redraws the line
  // in its new row: a beat row like the empty line 4's, but for the field.
  const TList<TRect> painted = mpWindow->Paint();
  const TInstrumentPhraseEditorContentView& content = mpView->ContentView();
  const TRect row{content.AbsoluteOrigin().mX, content.AbsoluteOrigin().mY + content.RowTop(0),
                  content.NoteColumnWidth(), content.LineHeight()};
  bool covered = false;
  for (const TRect& rect : painted) covered = covered || RectContainsRect(rect, row);
  EXPECT_TRUE(covered);
  const std::vector<TColor> written = ShownRow(0);
  const std::vector<TColor> empty = ShownRow(4);
  ASSERT_EQ(written.size(), empty.size());
  ASSERT_FALSE(written.empty());
  size_t same = 0;
  for (size_t x = 0; x < written.size(); ++x) same += written[x] == empty[x];
  EXPECT_GT(same, written.size() / 2);
  EXPECT_LT(same, written.size());
  EXPECT_EQ(empty, ShownRow(8));
  ASSERT_NE(Screenshot("after-key"), nullptr);

  // A piano key on the note writes it and sounds, the phrase being played
  // by no track.
  mpPhrase->SetCursorInNoteColumn(0, 0);
  Stroke(XK_z);
  ASSERT_TRUE(Until([&] { return mpView->CursorLine() == 4; }));
  EXPECT_EQ(mpPhrase->Line(2).NoteColumn(0).mNote.mValue, 48);
  EXPECT_EQ(Steps(), steps + 2);
  const std::vector<std::string> live = mpLiveInput->Take();
  ASSERT_FALSE(live.empty());
  EXPECT_EQ(live.front().substr(0, 5), "on 48");
}

// The plug-in's phrase editor commands reach the newest editor: its note
// offs are written at the cursor, which moves by the edit step.
TEST_F(PhraseEditorKeysXvfbTest, TheCommandsReachTheCurrentEditor) {
  mpPhrase->SetNumberOfVisibleNoteColumns(2);
  mpPhrase->SetCursorInNoteColumn(0, 0);
  EXPECT_TRUE(mpCommands->IsShownWithParents());
  EXPECT_TRUE(mpCommands->HasKeyboardFocus());
  mpCommands->AddNoteOff();
  EXPECT_EQ(mpPhrase->Line(0).NoteColumn(0).mNote.mValue, kPatternLineNoteOff);
  EXPECT_EQ(mpPhrase->Line(0).NoteColumn(1).mNote.mValue, kPatternLineNoteEmpty);
  EXPECT_EQ(mpView->CursorLine(), 2);
  mpCommands->AddNoteOffRow();
  EXPECT_EQ(mpPhrase->Line(2).NoteColumn(0).mNote.mValue, kPatternLineNoteOff);
  EXPECT_EQ(mpPhrase->Line(2).NoteColumn(1).mNote.mValue, kPatternLineNoteOff);
  EXPECT_EQ(mpView->CursorLine(), 4);
  // Without the focus the seam says so, and the commands write nothing.
  TView::SetKeyboardFocus(mpView.Get(), false);
  EXPECT_FALSE(mpCommands->HasKeyboardFocus());
  mpCommands->AddSmartNoteOff();
  EXPECT_TRUE(mpPhrase->LineIsEmpty(4));
}

// With edit mode off the keys play live and write nothing.
TEST_F(PhraseEditorKeysXvfbTest, WithEditModeOffKeysPlayLive) {
  mpSong->GlobalSongData()->EditModeObservable() = false;
  mpPhrase->SetCursorInNoteColumn(0, 0);
  const int steps = Steps();
  Stroke(XK_z);
  ASSERT_TRUE(Until([&] { return !mpLiveInput->mPosted.empty(); }));
  EXPECT_EQ(mpLiveInput->Take().front().substr(0, 5), "on 48");
  EXPECT_EQ(mpPhrase->Line(0).NoteColumn(0).mNote.mValue, kPatternLineNoteEmpty);
  EXPECT_EQ(mpView->CursorLine(), 0);
  EXPECT_EQ(Steps(), steps);
  ASSERT_NE(Screenshot("edit-off"), nullptr);
}

// Without the focus the editor takes no key.
TEST_F(PhraseEditorKeysXvfbTest, WithoutFocusNothingIsWritten) {
  TView::SetKeyboardFocus(mpView.Get(), false);
  mpPhrase->SetCursorInNoteColumn(
      0, mpPhrase->NoteColumnFieldPosition(TPatternLineContainer::kVolumeField));
  const int steps = Steps();
  Stroke(XK_4);
  Pump();
  EXPECT_TRUE(mpPhrase->LineIsEmpty(0));
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(mpView->CursorLine(), 0);
}

// The editor's other faces: a selection, no phrase selected, and the
// "Create Phrase" button of an instrument without phrases.
TEST_F(PhraseEditorKeysXvfbTest, ScreenshotsOfSelectionAndNoPhrase) {
  for (int line = 0; line < 16; line += 4) {
    TPatternLine content(mpPhrase->Line(line));
    content.SetNote(0, TPatternLineNote(uint8_t(48 + line)));
    content.SetVolume(0, TPatternLineVolPan(MakeCharPair('4', '0')));
    mpPhrase->SetLine(line, content, true);
  }
  mpView->Selection()->Begin(*mpPhrase, 0, 2, 0, -1);
  mpView->Selection()->ExtendTo(*mpPhrase, 0, 6, 1, -1);
  mpView->SetCursorLine(4, 1);
  ASSERT_NE(Screenshot("selection"), nullptr);
  Generator().SetSelectedPhraseIndex(-1);
  TMemorySurface* none = Screenshot("no-phrase-selected");
  ASSERT_NE(none, nullptr);
  EXPECT_FALSE(mpView->ContentView().IsShownInTree());
  Generator().DeletePhrase(0);
  Pump();
  EXPECT_TRUE(mpView->CreatePhraseButton().IsVisible());
  ASSERT_NE(Screenshot("create-phrase"), nullptr);
}

}  // namespace velmora
