/*
 * Checks how a preset node keeps its selection (name, library and modified flag) while values in
 * it or below it change. A small document holds one preset with a level and a child node, and the
 * tests edit these inside and outside recorded steps, then look at the flag, the saved XML, undo
 * and the notifications. The gestures run on the fixture's document, so the edits they wrap are
 * recorded there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "document/DocumentTestSupport.h"
#include "document/undo/ActionRecord.h"
#include "model/devices/presets/PresetDocumentNode.h"

namespace velmora {

// Document classes live outside the unnamed namespace: their class names
// are their element names.
class TTestPresetChild : public TDocumentNode {
 public:
  TTestPresetChild() {
    AddMember(&mDepth, u"Depth", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  TObservableBaseType<int> mDepth;
};

// A preset document with a value of its own and a node below it.
class TTestPreset : public TPresetDocumentNode {
 public:
  TTestPreset() {
    AddMember(&mLevel, u"Level", kMemberWritten | kMemberUndoable);
    // The child is a plain member of the preset, so it lives exactly as long as its parent. Adding
    // it as a child node is what lets an edit of its depth reach the preset's modified flag.
    AddChildNode(&mChild, u"Child", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  TObservableBaseType<int> mLevel;
  TTestPresetChild mChild;
};

class TTestPresetDocument : public TDocumentRoot {
 public:
  TTestPresetDocument() {
    AddChildNode(&mPreset, u"Preset", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  TTestPreset mPreset;
};

namespace {

using VelmoraTest::FromBytes;
using VelmoraTest::Utf8;

// Records the preset-changed notifications with the selection they saw.
class TBangRecorder : public TGuiObject {
 public:
  // Observes from construction to destruction, so the preset has to outlive the recorder.
  explicit TBangRecorder(TTestPreset& preset) : mPreset(preset) {
    preset.PresetChangedBang().AddObserver(this, &TBangRecorder::Heard);
  }
  ~TBangRecorder() override { mPreset.PresetChangedBang().RemoveObserver(this, &TBangRecorder::Heard); }

  // An entry is the kind followed by the selection read at that moment, such as "2 Init/Bundled
  // Content", which shows whether the notice came before or after the change.
  void Heard(TObservable*, TNotificationKind kind) {
    if (IsChangeKind(kind)) {
      mHeard.push_back(std::to_string(kind) + " " + Utf8(mPreset.SelectedPresetName()) + "/" +
                       Utf8(mPreset.SelectedPresetLibrary()));
    }
  }

  TTestPreset& mPreset;
  std::vector<std::string> mHeard;
};

class PresetDocumentNode : public ::testing::Test, protected VelmoraTest::TGestures {
 protected:
  TDocumentRoot& GestureDocument() override { return mDocument; }

  TTestPresetDocument mDocument;
  // Refers into mDocument, which is therefore declared first.
  TTestPreset& mPreset = mDocument.mPreset;
};

TEST_F(PresetDocumentNode, StartsWithTheInitPresetAndStoresTheSelectionFirst) {
  EXPECT_EQ(Utf8(DefaultPresetName()), "Init");
  EXPECT_EQ(Utf8(DefaultLibraryName()), "Bundled Content");
  EXPECT_EQ(Utf8(mPreset.SelectedPresetName()), "Init");
  EXPECT_EQ(Utf8(mPreset.SelectedPresetLibrary()), "Bundled Content");
  EXPECT_FALSE(mPreset.SelectedPresetIsModified());

  mPreset.mLevel = 3;
  TByteArray bytes;
  mDocument.SaveToMemory(bytes);
  const std::string xml = FromBytes(bytes);
  const size_t name = xml.find("<SelectedPresetName>Init</SelectedPresetName>");
  const size_t library = xml.find("<SelectedPresetLibrary>Bundled Content</SelectedPresetLibrary>");
  const size_t modified = xml.find("<SelectedPresetIsModified>false</SelectedPresetIsModified>");
  const size_t level = xml.find("<Level>3</Level>");
  ASSERT_NE(name, std::string::npos) << xml;
  // The chained comparisons pin the order name, library, modified flag, level. The assertion above
  // comes first because npos would make them meaningless.
  EXPECT_LT(name, library);
  EXPECT_LT(library, modified);
  EXPECT_LT(modified, level);

  TTestPresetDocument copy;
  // The copy starts with a different selection, so finding "Init" afterwards proves that loading
  // replaced it.
  copy.mPreset.SetSelectedPreset(u"Other", u"User Library");
  copy.LoadFromMemory(bytes);
  EXPECT_EQ(Utf8(copy.mPreset.SelectedPresetName()), "Init");
  EXPECT_EQ(Utf8(copy.mPreset.SelectedPresetLibrary()), "Bundled Content");
  EXPECT_EQ(copy.mPreset.mLevel.Value(), 3);
}

TEST_F(PresetDocumentNode, RecordedEditsOfTheNodeOrBelowItMarkThePresetModified) {
  Gesture([&] { mPreset.mLevel = 1; });
  EXPECT_TRUE(mPreset.SelectedPresetIsModified());

  mPreset.MarkUnmodified();
  // Only the child changes here, so the flag can come from nothing but an edit below the preset.
  Gesture([&] { mPreset.mChild.mDepth = 2; });
  EXPECT_TRUE(mPreset.SelectedPresetIsModified());

  // Outside a recorded step (loading, undo restores) nothing is marked.
  mPreset.MarkUnmodified();
  mPreset.mLevel = 5;
  EXPECT_FALSE(mPreset.SelectedPresetIsModified());
}

// Selecting and unmarking change members within the step too, and these changes must not mark the
// preset again when the step ends.
TEST_F(PresetDocumentNode, MarkingAndSelectingInsideAStepLeaveTheFlagAsTheySetIt) {
  Gesture([&] {
    mPreset.MarkModified();
    EXPECT_TRUE(mPreset.SelectedPresetIsModified());
    mPreset.MarkUnmodified();
    mPreset.SetSelectedPreset(u"Warm Pad", u"User Library");
  });
  EXPECT_FALSE(mPreset.SelectedPresetIsModified());
  EXPECT_EQ(Utf8(mPreset.SelectedPresetName()), "Warm Pad");

  // The step restores the selection and the flag together.
  mDocument.Undo();
  EXPECT_EQ(Utf8(mPreset.SelectedPresetName()), "Init");
  EXPECT_FALSE(mPreset.SelectedPresetIsModified());
}

// The first call repeats the current selection and stays silent. Each of the other two gives a
// pair: kind 2 still sees the old selection, kind 3 the new one. Changing the library alone, with
// the name still "Init", counts as a change.
TEST_F(PresetDocumentNode, SelectingAnotherPresetFiresTheBangAroundTheChangeOnly) {
  TPtr<TBangRecorder> recorder(new TBangRecorder(mPreset));
  mPreset.SetSelectedPreset(u"Init", u"Bundled Content");
  EXPECT_TRUE(recorder->mHeard.empty());

  mPreset.SetSelectedPreset(u"Init", u"User Library");
  mPreset.SetSelectedPreset(u"Bright", u"User Library");
  EXPECT_EQ(recorder->mHeard,
            (std::vector<std::string>{"2 Init/Bundled Content", "3 Init/User Library",
                                      "2 Init/User Library", "3 Bright/User Library"}));
}

}  // namespace

}  // namespace velmora
