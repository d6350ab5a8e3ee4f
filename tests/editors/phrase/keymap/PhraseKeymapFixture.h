/*
 * Puts a keymap view on instrument 0 of the song in a test window and gives tests short ways to
 * build mappings, send input and read the result back. MapRanges writes the model; clicks go
 * straight to the frame, Drag goes through the window, and DragPhrase calls the keymap's drop
 * methods itself. Ranges, BaseNotes and PhraseNames then read the model, while States reads the
 * boxes, so a test can compare both sides. MakeScrolledKeymap swaps in a second keymap, after
 * which Scrolled() takes the place of Keymap().
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "editors/phrase/PatternLineEditorTestSupport.h"
#include "editors/phrase/grid/InstrumentPhraseGridView.h"
#include "editors/phrase/keymap/InstrumentPhraseMapAndPianoView.h"
#include "editors/phrase/keymap/InstrumentPhraseMapView.h"
#include "foundation/system/Messages.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/GuiEventTarget.h"
#include "gui/views/ViewTestSupport.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentPhraseMap.h"
#include "model/instrument/VelmoraInstrument.h"
#include "support/TestText.h"

namespace velmora {

// The keymap of the fixture's instrument (one phrase, Keymap mode) at
// (10, 10) in a window: 1200 pixels make ten pixels a key.
class PhraseKeymapTest : public LineEditTest::LineEditFixture {
 protected:
  static constexpr int kLeft = 10;
  static constexpr int kTop = 10;
  // Divides evenly among the 120 keys, so XOfNote loses no remainder: note 50 gives 10 + 500 + 3 =
  // 513.
  static constexpr int kWidth = 1200;
  static constexpr int kHeight = 24;
  using TView = TInstrumentPhraseMapContainerView;
  using TRanges = std::vector<std::pair<int, int>>;

  PhraseKeymapTest() {
    mpWindow = mRig.Window(kFrameWindowKind);
    // Leaves a margin of 10 pixels on each side of the keymap: 1220 by 44 around 1200 by 24.
    mpWindow->Impl()->SetClientSize(TSurfaceSize{kWidth + 20, kHeight + 20});
    mpFrame = mRig.FrameIn(*mpWindow);
    mpWindow->SetDocumentRoot(mpSong.Get());
    Gesture([&] { Generator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kKeymap); });
    mpKeymap = new TInstrumentPhraseMapContainerView(mpSong.Get());
    mpKeymap->SetPosition(kLeft, kTop);
    mpKeymap->SetSize(kWidth, kHeight);
    mpFrame->AddChild(mpKeymap);
    // The presenter is registered with this object as its owner, so the destructor has to clear
    // the same pair before mMessages goes away.
    SetStatusViewMessagePresenter(this, &PhraseKeymapTest::Present);
    Settle();
  }
  ~PhraseKeymapTest() override {
    ClearStatusViewMessagePresenter(this, &PhraseKeymapTest::Present);
    if (mpScroller) mpFrame->RemoveChild(mpScroller.Get());
    mpFrame->RemoveChild(mpKeymap.Get());
    mpKeymap = nullptr;
  }
  static void Present(void* owner, const TString& text, TMessageKind kind) {
    // The kind goes in front as its number, so an expected text starts like "1: Sorry".
    static_cast<PhraseKeymapTest*>(owner)->mMessages.push_back(std::to_string(int(kind)) + ": " +
                                                               VelmoraTest::Utf8(text));
  }

  TInstrumentPhraseGenerator& Generator() const {
    // The cast is unchecked: instrument 0 has to be a TVelmoraInstrument.
    return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(0)).PhraseGenerator();
  }
  TInstrumentPhraseMap& Map() const { return Generator().PhraseMap(); }
  TInstrumentPhraseMapContainerView& Keymap() const { return *mpKeymap; }
  // Mappings of new phrases over the ranges, nothing selected.
  void MapRanges(const TRanges& ranges) {
    Gesture([&] {
      for (const auto& [start, end] : ranges) {
        // Inserting at the current count puts each new mapping at the end. Both ends of a range
        // belong to it, so {48, 59} spans 12 keys.
        TInstrumentPhraseMapping* mapping = Map().InsertNewPhrase(Map().MappingCount(), nullptr);
        mapping->SetNoteRange(TRange<int>{start, end});
      }
      // -1 stands for no current mapping.
      Map().SetSelectedMappingIndex(-1);
    });
    Settle();
  }
  TRanges Ranges() const {
    TRanges ranges;
    for (int i = 0; i < Map().MappingCount(); ++i) {
      const TRange<int> range = Map().MappingAt(i)->NoteRange();
      ranges.emplace_back(range.mMin, range.mMax);
    }
    return ranges;
  }
  std::vector<int> BaseNotes() const {
    std::vector<int> notes;
    for (int i = 0; i < Map().MappingCount(); ++i) {
      notes.push_back(Map().MappingAt(i)->TriggerOptions().BaseNoteValue());
    }
    return notes;
  }
  // Per box: 'c' current, 's' selected, '-' unselected.
  std::string States() const {
    std::string states;
    for (const auto& view : Keymap().MappingViews()) {
      // The enum's value is the index into the three letters, so this relies on current, selected
      // and unselected being 0, 1 and 2. The string has one letter per box in view order: "-c"
      // means the second box is current.
      states += "cs-"[int(view->SelectionState())];
    }
    return states;
  }
  // A third into the note's key.
  int32_t XOfNote(int note) const { return kLeft + note * kWidth / 120 + 3; }
  void DoubleClickAt(int note) {
    Gesture([&] {
      mpFrame->HandleMouseEvent(XOfNote(note), kTop + 5, kMouseLeftDoubleClick, kMouseFlagLeftHeld);
      mpFrame->HandleMouseEvent(XOfNote(note), kTop + 5, kMouseLeftUp, 0);
    });
  }
  void ClickAt(int note, int32_t flags = 0) {
    Gesture([&] {
      // The extra flags go with press and release alike, but the left-held flag only with the
      // press, as the button is up by the release.
      mpFrame->HandleMouseEvent(XOfNote(note), kTop + 5, kMouseLeftDown, kMouseFlagLeftHeld | flags);
      mpFrame->HandleMouseEvent(XOfNote(note), kTop + 5, kMouseLeftUp, flags);
    });
  }

  // A press on the absolute point, moves to the end in steps, a release.
  void Drag(const TPoint& from, const TPoint& to) {
    using ViewTest::TViewRig;
    TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, from);
    TViewRig::Mouse(kMouseLeftDown, mpWindow.Get(), false, from);
    for (int i = 1; i <= 4; ++i) {
      // Quarter steps at the height of the press; only the release uses the end point's y. From x
      // 100 to 150 the moves go to 112, 125, 137 and 150, so the last one reaches the end despite
      // the integer division.
      TViewRig::Mouse(kMouseMove, mpWindow.Get(), false,
                      TPoint{from.mX + (to.mX - from.mX) * i / 4, from.mY});
    }
    TViewRig::Mouse(kMouseLeftUp, mpWindow.Get(), false, to);
  }
  TPoint RightEdgeOf(int mapping) const {
    const TRect box = Keymap().MappingViews()[mapping]->AbsoluteRect();
    // One pixel in from the box's last column, as LeftEdgeOf is from its first, so that the press
    // falls on the edge handle and not on the body.
    return TPoint{box.mX + box.mWidth - 2, box.mY + box.mHeight / 2};
  }
  TPoint LeftEdgeOf(int mapping) const {
    const TRect box = Keymap().MappingViews()[mapping]->AbsoluteRect();
    return TPoint{box.mX + 1, box.mY + box.mHeight / 2};
  }
  // Middle of the row, so note 5 is at (63, 22). This fits only the keymap placed at kLeft with
  // width kWidth, not the scrolled one.
  TPoint AtNote(int note) const { return TPoint{XOfNote(note), kTop + kHeight / 2}; }
  std::vector<std::string> PhraseNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < Map().MappingCount(); ++i) {
      // Names come in mapping order, and a phrase without a mapping is not listed.
      names.push_back(VelmoraTest::Utf8(Map().MappingAt(i)->Phrase()->NameValue()));
    }
    return names;
  }

  // A grid drag of the phrase over the note, then dropped when asked;
  // whether the keymap took it.
  bool DragPhrase(TInstrumentPhrase* phrase, int note, bool drop) {
    TList<TPtr<TInstrumentPhrase>> phrases;
    phrases.Append(TPtr<TInstrumentPhrase>(phrase));
    TPtr<TInstrumentPhraseDragContent> content(
        new TInstrumentPhraseDragContent(mpFrame.Get(), TDragContent::TDragImages(), phrases));
    const int32_t x = XOfNote(note);
    // A refusal returns before the drag-over call. Without a drop, the keymap is left in its
    // drag-over state for the test to look at.
    if (!Keymap().CanAcceptDrop(x, kTop + 5, content.Get(), 0)) return false;
    Keymap().OnDragOver(x, kTop + 5, content.Get());
    if (drop) Gesture([&] { Keymap().OnDrop(x, kTop + 5, content.Get(), 0); });
    return true;
  }

  // Instead of the keymap, one over its piano in the arrow scroller, 449 pixels visible:
  // four octaves of the ten.
  void MakeScrolledKeymap() {
    // mpKeymap stays alive but leaves the frame, so Keymap() and the helpers built on it, such as
    // States, still read the old view.
    mpFrame->RemoveChild(mpKeymap.Get());
    mpWindow->Impl()->SetClientSize(TSurfaceSize{600, 140});
    mpContent = new TInstrumentPhraseMapAndPianoContentView(mpSong.Get());
    mpScroller = new TInstrumentPhraseMapAndPianoScrollerView(mpContent);
    mpScroller->SetPosition(10, 10);
    // The 449 visible pixels plus 18 on either side make 485.
    mpScroller->SetSize(449 + 2 * 18, mpContent->MinimumHeight());
    mpFrame->AddChild(mpScroller);
    mRig.Draw(mpWindow.Get());
  }
  TInstrumentPhraseMapContainerView& Scrolled() const {
    // Needs MakeScrolledKeymap first, since mpContent is null until then.
    return mpContent->MapView().ContainerView();
  }

  // Members are destroyed in reverse order, so the views, frame and window pointers let go before
  // the skin, the rig and the fonts declared ahead of them.
  ControlsTest::TScopedFonts mFonts;
  ViewsTest::TViewsRig mRig;
  ViewsTest::TScopedSkin mSkin;
  TPtr<TViewWindow> mpWindow;
  TPtr<ViewsTest::TTestMainFrame> mpFrame;
  TPtr<TInstrumentPhraseMapContainerView> mpKeymap;
  TPtr<TInstrumentPhraseMapAndPianoContentView> mpContent;
  TPtr<TInstrumentPhraseMapAndPianoScrollerView> mpScroller;
  std::vector<std::string> mMessages;
};

}  // namespace velmora
