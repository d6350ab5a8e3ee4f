/*
 * Builds a song with one instrument in a rig window, lays samples out as keyzones, shows the split
 * map over them and plays mouse gestures into that window. A test normally calls AddZones(), then
 * MakeMap(), then a gesture such as Drag(), and reads the outcome back from the model with
 * ZoneOf(), Selected() and Steps(). Container() and what builds on it need MakeMap() first, since
 * they go through mpMap. The undo history is cleared after zones are added and after the map is
 * shown, so Steps() counts from the test's own actions.
 */
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "document/undo/UndoChain.h"
#include "gui/platform/events/InputEvents.h"
#include "editors/instrument/keyzones/SampleSplitMapContainerView.h"
#include "editors/instrument/keyzones/SampleSplitMapView.h"
#include "files/FileHandlerTestSupport.h"
#include "foundation/system/TestPluginInstance.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/support/GoldenImage.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/ViewTestSupport.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleSplitMap.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "support/TestEnvironment.h"

namespace velmora {

// A mono 16-bit WAV of silence.
inline void WriteSilentWav(const std::string& path, int frames) {
  // Two bytes a frame: 100 frames give 200 data bytes and a file of 244 bytes with its 44-byte
  // header.
  const uint32_t dataBytes = uint32_t(frames) * 2;
  std::vector<uint8_t> bytes;
  const auto put = [&](uint32_t value, int size) {
    // Low byte first, as WAV requires: 44100 (0xAC44) in four bytes becomes 44 AC 00 00.
    for (int i = 0; i < size; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
  };
  // Copies exactly four characters without a terminator, so a tag needs at least four; "fmt "
  // relies on its trailing space.
  const auto text = [&](const char* chars) { bytes.insert(bytes.end(), chars, chars + 4); };
  text("RIFF");
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36, plus the samples.
  put(36 + dataBytes, 4);
  text("WAVE");
  text("fmt ");
  put(16, 4);
  // Format 1 is PCM; the next 1 is the channel count.
  put(1, 2);
  put(1, 2);
  put(44100, 4);
  // Bytes per second, 44100 * 2, followed by the 2 bytes of one frame; both must change along with
  // the channels or the sample width.
  put(88200, 4);
  put(2, 2);
  put(16, 2);
  text("data");
  put(dataBytes, 4);
  bytes.resize(bytes.size() + dataBytes, 0);
  // A failed ASSERT leaves this helper alone; the calling test runs on without the file.
  ASSERT_TRUE(VelmoraTest::WriteFileBytes(path, bytes.data(), bytes.size()));
}

// How many of the recorded messages ("kind: text") contain the text.
inline int CountMessagesWith(const std::vector<std::string>& messages, const std::string& text) {
  int count = 0;
  // Counts messages, not occurrences: a message holding the text twice adds one.
  for (const std::string& message : messages) count += message.find(text) != std::string::npos ? 1 : 0;
  return count;
}

// A keyzone's ranges and base note.
struct TZone {
  // Both ends belong to the range, so a single key has equal start and end. The field order
  // matters because tests fill the struct by position: {40, 50, 0, 63, 45} is notes 40 to 50,
  // velocities 0 to 63, base 45.
  int mNoteStart;
  int mNoteEnd;
  int mVelocityStart;
  int mVelocityEnd;
  int mBaseNote;
};

inline bool operator==(const TZone& a, const TZone& b) {
  return a.mNoteStart == b.mNoteStart && a.mNoteEnd == b.mNoteEnd &&
         a.mVelocityStart == b.mVelocityStart && a.mVelocityEnd == b.mVelocityEnd &&
         a.mBaseNote == b.mBaseNote;
}

// GoogleTest finds this operator through the type's namespace and prints zones readably when
// EXPECT_EQ fails.
inline std::ostream& operator<<(std::ostream& out, const TZone& z) {
  return out << "notes " << z.mNoteStart << ".." << z.mNoteEnd << " velocities " << z.mVelocityStart
             << ".." << z.mVelocityEnd << " base " << z.mBaseNote;
}

// A song with one instrument and a keyzone map filling a 1000 x 600 view
// window at (0, 0); the window's gestures are undo steps of the song.
class KeyzonesTest : public FileHandlerTest {
 protected:
  static constexpr int kW = 1000;
  static constexpr int kH = 600;

  KeyzonesTest() {
    // The drum-kit settings of the rig's instance.
    if (!TPlayerPrefs::Instance()) {
      // Created only when none exist, and mOwnPrefs remembers that for the destructor. A test that
      // destroys these preferences itself has to clear the flag, or they would be destroyed twice.
      TPlayerPrefs::Create(false);
      mOwnPrefs = true;
    }
    // The song of the rig's instance: the file handler loads into it.
    mpSong = new TVelmoraSong();
    mpSong->SetNumberOfInstruments(1);
    mpWindow = mRig.Window(kFrameWindowKind);
    mpWindow->Impl()->SetClientSize(TSurfaceSize{kW, kH});
    mpWindowFrame = mRig.FrameIn(*mpWindow);
    mpWindow->SetDocumentRoot(mpSong.Get());
    mRig.TakeViewLog();
  }
  // Hides the base class's static function of the same name, so the base setup has to be called by
  // hand. The live count raised here is lowered again in TearDownTestSuite().
  static void SetUpTestSuite() {
    FileHandlerTest::SetUpTestSuite();
    ++TTestPluginInstance::LiveCount();
  }
  static void TearDownTestSuite() { --TTestPluginInstance::LiveCount(); }
  // Takes the view out of the frame and drops both pointers to it while the rig and the window
  // still exist. The null check serves tests that removed the view themselves, and the capture is
  // released in case a test ended with the button down.
  ~KeyzonesTest() override {
    if (mpShown) mpWindowFrame->RemoveChild(mpShown.Get());
    mpShown = nullptr;
    mpMap = nullptr;
    ReleaseMouseCapture(0, 0, 0);
    if (mOwnPrefs) TPlayerPrefs::Destroy();
  }

  // Meant for one call per test: Show() does not take an earlier view out of the frame.
  TSampleSplitMapView& MakeMap() {
    mpMap = new TSampleSplitMapView(mpSong.Get());
    Show(mpMap);
    return *mpMap;
  }
  // The view fills the window.
  void Show(const TPtr<TView>& view) {
    mpShown = view;
    view->SetPosition(0, 0);
    view->SetSize(kW, kH);
    mpWindowFrame->AddChild(view);
    // Cleared after the view is added, so nothing recorded during setup shows up in Steps(). The
    // draw that follows comes before a test asks for positions.
    mpSong->ClearUndoHistory();
    Draw();
  }
  TVelmoraInstrument& Instrument() const {
    return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(0));
  }
  TInstrumentSampleGenerator& Samples() const { return Instrument().SampleGenerator(); }
  TSampleSplitMapContainerView& Container() const { return mpMap->Container(); }
  // Looked up by index on each call, so after a deletion the same index can name another sample.
  // Keep the address to follow one mapping.
  TSampleSplitMapping& Mapping(int sample) const { return Samples().Sample(sample)->Mapping(); }
  // Samples with the zones, in order, on the note-on layer.
  void AddZones(const std::vector<TZone>& zones) {
    for (const TZone& zone : zones) {
      // Inserting at the current count appends, so samples keep the list's order behind those
      // already there.
      TSample* sample = Samples().InsertSample(Samples().SampleCount(), false, false, 0);
      ASSERT_NE(sample, nullptr);
      sample->Mapping().SetNoteRange(TRange<int>{zone.mNoteStart, zone.mNoteEnd});
      sample->Mapping().SetVelocityRange(TRange<int>{zone.mVelocityStart, zone.mVelocityEnd});
      sample->Mapping().BaseNote().SetValue(zone.mBaseNote);
    }
    mpSong->ClearUndoHistory();
  }
  TZone ZoneOf(int sample) const {
    TSampleSplitMapping& m = Mapping(sample);
    return TZone{m.NoteStart().Value(), m.NoteEnd().Value(), m.VelocityStart().Value(),
                 m.VelocityEnd().Value(), m.BaseNote().Value()};
  }
  // The samples (by index) of the selected zones, the current one first.
  std::vector<int> Selected() const {
    std::vector<int> indices;
    TSampleSplitMapping* current = Container().CurrentMapping();
    // The first pass takes just the current mapping, the second the other selected ones by index.
    // With 0, 1 and 2 selected and 1 current the result is {1, 0, 2}; without a current mapping
    // the first pass adds nothing.
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < Samples().SampleCount(); ++i) {
        TSampleSplitMapping* m = &Mapping(i);
        const bool selected = Container().SelectedMappings().Contains(m);
        if (selected && (pass == 0) == (m == current)) indices.push_back(i);
      }
    }
    return indices;
  }
  TList<TSampleSplitMapping*> Mappings(const std::vector<int>& samples) const {
    TList<TSampleSplitMapping*> mappings;
    for (const int sample : samples) mappings.Append(&Mapping(sample));
    return mappings;
  }
  // As the window runs a gesture: its changes one undo step.
  template <typename TCall>
  void Gesture(TCall call) {
    // Changes made by the call are bracketed into one step; a call that changes nothing adds none.
    mpSong->BeginManeuver();
    call();
    mpSong->EndManeuver();
  }
  int Steps() const { return mpSong->UndoChain()->Count(); }

  TMemorySurface* Draw() { return mRig.Draw(mpWindow.Get()); }
  void Mouse(TMouseAction action, const TPoint& at) {
    ViewTest::TViewRig::Mouse(action, mpWindow.Get(), false, at);
  }
  // A press, moves to the end in steps, a release; then a redraw.
  void Drag(const TPoint& from, const TPoint& to) {
    Mouse(kMouseMove, from);
    Mouse(kMouseLeftDown, from);
    for (int i = 1; i <= 4; ++i) {
      // Multiplying before dividing makes the last move land exactly on the end: a distance of 10
      // gives 2, 5, 7 and 10.
      Mouse(kMouseMove, TPoint{from.mX + (to.mX - from.mX) * i / 4, from.mY + (to.mY - from.mY) * i / 4});
    }
    Mouse(kMouseLeftUp, to);
    Draw();
  }
  void Click(const TPoint& at) {
    Mouse(kMouseMove, at);
    Mouse(kMouseLeftDown, at);
    Mouse(kMouseLeftUp, at);
    Draw();
  }
  // The window point of a note's left edge and a velocity's middle.
  TPoint PointOf(int note, int velocity) const {
    // One pixel right of the note's boundary, to fall inside its column. The point holds for the
    // present layout; zooming, scrolling or resizing moves it.
    return TPoint{Container().XOfNote(note) + 1, Container().YOfVelocity(velocity) - 1};
  }
  void Screenshot(const std::string& name) {
    TMemorySurface* surface = Draw();
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "keyzones-screenshots", name).empty());
  }

  // Members are destroyed in reverse order, so the pointers to views and window go before the
  // skin, the rig and the fonts.
  ControlsTest::TScopedFonts mFonts;
  ViewsTest::TViewsRig mRig;
  SkinRig::TImageFilePort mPort;
  ViewsTest::TScopedSkin mSkin;
  TPtr<TViewWindow> mpWindow;
  TPtr<ViewsTest::TTestMainFrame> mpWindowFrame;
  TPtr<TView> mpShown;
  TPtr<TSampleSplitMapView> mpMap;
  bool mOwnPrefs = false;
};

}  // namespace velmora
