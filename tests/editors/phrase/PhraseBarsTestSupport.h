#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "editors/phrase/InstrumentPhraseEditorContentView.h"
#include "editors/phrase/InstrumentPhraseEditorHeaderView.h"
#include "editors/phrase/InstrumentPhraseEditorView.h"
#include "editors/phrase/PhraseRendererRig.h"
#include "gui/views/BitmapView.h"
#include "gui/views/ScrollerView.h"
#include "gui/views/TextField.h"

namespace velmora {

namespace PhraseHeaderTest {

inline TRect ChildRect(const TView& view) {
  return TRect{view.Position().mX, view.Position().mY, view.Width(), view.Height()};
}

// Every child of the editor's header strip where the strip's steps put it
// for n note and m effect columns and the part of the strip the scroller
// shows.
inline void ExpectHeaderLayout(TInstrumentPhraseEditorView& view, int n, int m) {
  using THeader = TInstrumentPhraseEditorHeaderView;
  SCOPED_TRACE(std::to_string(n) + " note, " + std::to_string(m) + " effect columns");
  THeader& header = view.HeaderView();
  const TInstrumentPhraseEditorContentView& content = view.ContentView();
  const int offset = view.Scroller().HorizontalOffset();
  const TRect area = header.VisibleArea();
  ASSERT_EQ(area, (TRect{offset, 0, std::min(header.Width() - offset, view.Scroller().VisibleWidth()),
                         THeader::kHeight}));
  const int vx = area.mX;
  const int vw = area.mWidth;
  const int g = content.NoteColumnWidth();
  const int h = content.EffectColumnWidth();
  EXPECT_EQ(header.Width(), n * g + m * h - 6);
  EXPECT_EQ(header.Height(), 58);
  EXPECT_EQ(ChildRect(header.NameField()), (TRect{vx + 2, 2, vw - 4, 18}));
  const auto inside = [&](const TView& child) {
    return child.Position().mX >= vx && child.Position().mX + child.Width() <= vx + vw;
  };
  // Buttons: placed, and shown only inside the visible area.
  EXPECT_EQ(header.DeleteNoteColumnButton().IsVisible(), n > 1);
  if (n > 1) EXPECT_EQ(header.DeleteNoteColumnButton().Position(), (TPoint{vx + 2, 20}));
  EXPECT_EQ(header.AppendNoteColumnButton().IsVisible(), n < 12);
  if (n < 12) EXPECT_EQ(header.AppendNoteColumnButton().Position(), (TPoint{vx + 10, 20}));
  EXPECT_EQ(header.AppendEffectColumnButton().IsVisible(), m < 8);
  if (m < 8) EXPECT_EQ(header.AppendEffectColumnButton().Position(), (TPoint{vx + vw - 10, 20}));
  EXPECT_EQ(header.DeleteEffectColumnButton().IsVisible(), m > 0);
  if (m > 0) EXPECT_EQ(header.DeleteEffectColumnButton().Position(), (TPoint{vx + vw - 18, 20}));
  for (int i = 0; i < 12; ++i) {
    const TView& mute = header.MuteButton(i);
    if (i < n) {
      EXPECT_EQ(mute.Position(), (TPoint{2 + i * g, 46})) << i;
      EXPECT_EQ(mute.IsVisible(), inside(mute)) << i;
    } else {
      EXPECT_FALSE(mute.IsVisible()) << i;
    }
  }
  for (int i = 0; i < 12; ++i) {
    const TInstrumentPhraseColumnHeaderView& column = header.NoteColumnHeader(i);
    ASSERT_EQ(column.IsVisible(), i < n) << i;
    if (i >= n) continue;
    int width = i == 0 ? g - 3 : g - 1;
    if (i == n - 1 && m == 0) width -= 3;
    EXPECT_EQ(ChildRect(column), (TRect{i == 0 ? 0 : i * g - 2, 31, width, 12})) << i;
  }
  for (int j = 0; j < 8; ++j) {
    const TInstrumentPhraseColumnHeaderView& column = header.EffectColumnHeader(j);
    ASSERT_EQ(column.IsVisible(), j < m) << j;
    if (j >= m) continue;
    EXPECT_EQ(ChildRect(column), (TRect{n * g - 2 + j * h, 31, j == m - 1 ? h - 4 : h - 1, 12}))
        << j;
  }
}

// The phrase the bars' screenshots show: "Groove" with n note and m effect
// columns, the first named "Kick", the third muted, a loop over lines 8 to
// 16 and a note with volume 40 on every second line of the first column.
inline void DressPhraseForShots(TInstrumentPhrase& phrase, int n, int m) {
  phrase.SetNumberOfVisibleNoteColumns(n);
  phrase.SetNumberOfVisibleEffectColumns(m);
  phrase.Name() = TString(u"Groove");
  phrase.NoteColumnName(0) = TString(u"Kick");
  phrase.ToggleNoteColumnMute(2);
  phrase.TriggerOptions().Loop() = true;
  phrase.TriggerOptions().LoopStart() = 8;
  phrase.TriggerOptions().LoopEnd() = 16;
  for (int line = 0; line < 16; line += 2) {
    PhraseLinesTest::PutNote(phrase, line, 0, 48 + line, 1);
    PhraseLinesTest::PutField(phrase, line, 0, TPatternLineContainer::kVolumeField, "40");
  }
}

}  // namespace PhraseHeaderTest

}  // namespace velmora
