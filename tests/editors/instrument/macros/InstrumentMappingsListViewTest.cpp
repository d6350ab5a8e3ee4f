// The mappings list and its dialog: the header, the range in the target's
// units, the curve, deleting from the row's own icon, the empty text,
// scrolling to a new row, the short target names, the caption, dangling
// mappings and the keys' forwarding.
#include <string>
#include <vector>

#include "editors/instrument/keyzones/SamplePaneHooks.h"
#include "editors/instrument/macros/MacroTestSupport.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BitmapView.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/ScrollerView.h"
#include "gui/views/TextField.h"
#include "gui/views/TextView.h"
#include "gui/widgets/TextLinkView.h"
#include "gui/widgets/ValueDragger.h"
#include "gui/widgets/ValueField.h"
#include "model/instrument/SampleModulationSet.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

using TRow = TInstrumentMappingsListView::TInstrumentMappingRow;

// The texts of the text views and captions below the view, in tree order.
void CollectTexts(const TView& view, std::vector<std::string>& texts) {
  // A text view's text is taken even when it is empty, while an empty caption is skipped. A view
  // comes before its children, so the order is that of a depth-first walk and callers can compare
  // whole lists.
  if (const auto* text = dynamic_cast<const TTextView*>(&view))
    texts.push_back(Utf8(text->FullText()));
  const auto* cell = dynamic_cast<const TBackgroundView*>(&view);
  if (cell && !cell->Caption().IsEmpty()) texts.push_back(Utf8(cell->Caption()));
  for (const TPtr<TView>& child : view.Children()) CollectTexts(*child, texts);
}

// A list in the editor's window while macro 3 is being mapped.
class MappingsListTest : public MacroViewsTest {
 protected:
  TInstrumentMappingsListView& List(int macro = 3) {
    // The macro is set before the list is built, so rows for mappings made earlier are there from
    // the start. With no macro being mapped the list would come up blank.
    Properties().CurrentlyMappedMacro() = macro;
    // The callback stands in for the editor: it notes the parameter a link asks to show, which
    // tests read back from mShownParameter.
    mpList = new TInstrumentMappingsListView(
        mpSong.Get(), [this](TFilterDeviceParameter* p) { mShownParameter = p; });
    // Place() below takes its width from the list, so the widening has to come first.
    mpList->SetSize(mpList->Width() + 100, 200);
    Place(mpList, TRect{10, 10, mpList->Width(), 200});
    Show(mpScene);
    return *mpList;
  }
  // Types the text into the field, as the user does after a click.
  void Type(TValueField<float>& field, const char* text) {
    field.Dragger().BeginTyping();
    // A failed ASSERT returns from this helper and not from the calling test, but it keeps the
    // lines below from using a null field.
    ASSERT_NE(field.Dragger().TextField(), nullptr);
    field.Dragger().TextField()->SetText(Text(text));
    field.Dragger().TextField()->EndEditing();
    Draw();
  }
  // Pixels unlike the top left one in the rows' visible place.
  int Ink() {
    TMemorySurface* surface = Draw();
    const TRect rect = mpList->Scroller().Clipper()->AbsoluteRect();
    // The reference colour is read one pixel in from the corner and taken as the background, so a
    // count of 0 means the whole area has a single colour.
    const TColor back = surface->Pixel(TPoint{rect.mX + 1, rect.mY + 1});
    int ink = 0;
    for (int y = rect.mY; y < rect.mY + rect.mHeight; ++y) {
      for (int x = rect.mX; x < rect.mX + rect.mWidth; ++x) {
        ink += surface->Pixel(TPoint{x, y}) == back ? 0 : 1;
      }
    }
    return ink;
  }
  // This runs ahead of the base destructor, which drops the scene and then the statics, so the
  // fixture's own reference to the list is gone by then.
  ~MappingsListTest() override { mpList = nullptr; }

  TPtr<TInstrumentMappingsListView> mpList;
};

TEST_F(MappingsListTest, TheHeaderNamesTheColumns) {
  // The macro has no mappings here, so no row adds texts to those of the header.
  TInstrumentMappingsListView& list = List();
  std::vector<std::string> texts;
  CollectTexts(list.Column(), texts);
  EXPECT_EQ(texts, (std::vector<std::string>{"Parameter", "Min", "Max", "Scaling"}));
}

TEST_F(MappingsListTest, TheRangeShowsAndTakesTheTargetsOwnUnits) {
  // A mapping keeps its range as fractions of the target's range. Over the cutoff's 0 .. 200, 0.25
  // stands for 50 and 0.75 for 150.
  TInstrumentParameterMapping* mapping = Map(3, Cutoff());
  mapping->mMin = 0.25f;
  mapping->mMax = 0.75f;
  TInstrumentMappingsListView& list = List();
  ASSERT_EQ(list.RowCount(), 1);
  TRow& row = list.Row(0);
  const TPtr<TValueConverter<float>> target = Cutoff()->EffectiveValueConverter();
  // The field's converter gets the fraction over 0 .. 1 and must give the same text as the
  // target's converter gets from the real value, here 50 over 0 .. 200.
  EXPECT_EQ(Utf8(row.MinField().Dragger().Converter()->ToString(0.25f, TRange<float>{0, 1})),
            Utf8(target->ToString(50.0f, Cutoff()->Range())));
  EXPECT_EQ(Utf8(row.MaxField().Dragger().Converter()->ToString(0.75f, TRange<float>{0, 1})),
            Utf8(target->ToString(150.0f, Cutoff()->Range())));
  // What the fields show.
  EXPECT_EQ(Utf8(row.MinField().Background().Caption()),
            Utf8(target->ToString(50.0f, Cutoff()->Range())));
  EXPECT_EQ(Utf8(row.MaxField().Background().Caption()),
            Utf8(target->ToString(150.0f, Cutoff()->Range())));

  // Typing works the other way round: 100 / 200 is stored as 0.5, and 180 / 200 below as 0.9.
  Type(row.MinField(), "100");
  EXPECT_FLOAT_EQ(mapping->mMin.Value(), 0.5f);
  Type(row.MaxField(), "180");
  EXPECT_FLOAT_EQ(mapping->mMax.Value(), 0.9f);
  EXPECT_EQ(Utf8(row.MaxField().Background().Caption()),
            Utf8(target->ToString(180.0f, Cutoff()->Range())));
  // Text the target cannot read leaves the range as it was.
  Type(row.MaxField(), "loud");
  // Both ends are checked, since a failed reading must neither reset the field's own end nor
  // disturb the other.
  EXPECT_FLOAT_EQ(mapping->mMax.Value(), 0.9f);
  EXPECT_FLOAT_EQ(mapping->mMin.Value(), 0.5f);
}

TEST_F(MappingsListTest, TheFourthCurveIsExpSlow) {
  TInstrumentParameterMapping* mapping = Map(3, Level());
  TInstrumentMappingsListView& list = List();
  TPopUpMenu& curves = list.Row(0).ScalingPopup();
  EXPECT_EQ(curves.EntryCount(), 5);
  std::vector<std::string> icons;
  // An entry without a bitmap yields an empty string, so it shows up as a mismatch in the
  // comparison instead of a null access.
  for (const TPtr<TBitmap>& bitmap : curves.EntryBitmaps()) {
    icons.push_back(bitmap ? Utf8(bitmap->Path()) : std::string());
  }
  EXPECT_EQ(icons, (std::vector<std::string>{"Icons/Vel_LogFast.bmp", "Icons/Vel_LogSlow.bmp",
                                             "Icons/Vel_Linear.bmp", "Icons/Vel_ExpSlow.bmp",
                                             "Icons/Vel_ExpFast.bmp"}));
  // The entry's index is stored as the scaling's value, so the order of the icons above must match
  // that of the scaling values. Index 3 is the ExpSlow icon.
  curves.SelectIndex(3);
  EXPECT_EQ(int(mapping->mScaling.Value()), 3);
}

TEST_F(MappingsListTest, TheDeleteIconRemovesItsOwnRowAsAnUndoStep) {
  Map(3, Level());
  Map(3, Cutoff());
  TInstrumentMappingsListView& list = List();
  ASSERT_EQ(list.RowCount(), 2);
  MacroShot("mappings-list-rows");
  // Deleting the first of two rows tells the row's own mapping from the last one: the cutoff must
  // remain and move up to row 0.
  ClickView(list.Row(0).DeleteIcon());
  ASSERT_EQ(list.RowCount(), 1);
  EXPECT_EQ(Macro(3).Mapping(0)->Parameter(), Cutoff());
  // The row is fetched again by index, because the list has changed since the last click.
  ClickView(list.Row(0).DeleteIcon());
  EXPECT_EQ(list.RowCount(), 0);
  EXPECT_FALSE(Macro(3).HasMappings());
  MacroShot("mappings-list-empty");
  // The two lines of the empty text; none while no macro is being mapped.
  EXPECT_GT(Ink(), 200);
  // Without a mapped macro even the empty text goes, so the area must be one plain colour. Macro 3
  // is set again below so that the undo has a list to fill.
  Properties().CurrentlyMappedMacro() = TInstrumentGlobalProperties::kNoMappedMacro;
  EXPECT_EQ(Ink(), 0);
  Properties().CurrentlyMappedMacro() = 3;
  // One step for each deletion: Map() stays outside the history, and switching the mapped macro
  // adds no step.
  EXPECT_EQ(Steps(), 2);
  // One undo takes back the later deletion, so the cutoff returns alone.
  mpSong->Undo();
  Draw();
  ASSERT_EQ(list.RowCount(), 1);
  EXPECT_EQ(list.Row(0).Mapping()->Parameter(), Cutoff());
}

TEST_F(MappingsListTest, ANewMappingScrollsIntoView) {
  // Several mappings of one macro onto the same parameter are allowed and each gets a row, so two
  // targets are enough to overfill the list.
  for (int i = 0; i < 12; ++i) Map(3, i % 2 ? Level() : Cutoff());
  TInstrumentMappingsListView& list = List();
  EXPECT_EQ(list.Scroller().VerticalOffset(), 0);
  Map(3, Level());
  TScrollerView& scroller = list.Scroller();
  // Without this the next check could pass trivially, as a list that fits has nothing to scroll.
  ASSERT_GT(scroller.ContentHeight(), scroller.VisibleHeight());
  EXPECT_EQ(scroller.VerticalOffset(), scroller.ContentHeight() - scroller.VisibleHeight());
}

TEST_F(MappingsListTest, ANarrowLinkShowsTheShortNameAndTheLongOneWhenItGrows) {
  const char* const kLongName = "A chain with a rather long name indeed";
  Chain(0).SetName(Text(kLongName));
  Samples().InsertModulationSet(0);
  TSampleModulationSet& set = *Samples().ModulationSet(0);
  set.SetName(Text(kLongName));
  mpSong->ClearUndoHistory();
  struct TCase {
    TFilterDeviceParameter* mTarget;
    const char* mShortPrefix;
  };
  // The first target sits in a sample FX chain and the second in a modulation set; the short
  // name's prefix tells them apart.
  const TCase cases[] = {{Level(), "Smpl. "}, {set.Device(0)->Parameter(1), "Mod. "}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mShortPrefix);
    TInstrumentParameterMapping* mapping = Map(3, c.mTarget);
    TInstrumentMappingsListView& list = List();
    const int width = list.Width();
    TRow& row = list.Row(0);
    EXPECT_EQ(Utf8(row.TargetLink().Label()->FullText()), Utf8(mapping->ShortDisplayName()));
    // Searching backwards from position 0 can match at the very start alone, so a result of 0
    // means the name begins with the prefix.
    EXPECT_EQ(Utf8(mapping->ShortDisplayName()).rfind(c.mShortPrefix, 0), 0u);
    list.SetSize(width + 400, list.Height());
    Draw();
    EXPECT_EQ(Utf8(row.TargetLink().Label()->FullText()), Utf8(mapping->DisplayName()));
    // And short again when it narrows.
    list.SetSize(width, list.Height());
    Draw();
    EXPECT_EQ(Utf8(row.TargetLink().Label()->FullText()), Utf8(mapping->ShortDisplayName()));
    // The next case builds its own list and reads row 0, so both this list and its mapping have to
    // go first. A mapping left behind would take row 0.
    mpScene->RemoveChild(mpList.Get());
    mpList = nullptr;
    Macro(3).RemoveMappingsTo(c.mTarget);
  }
}

TEST_F(MappingsListTest, MappingsThatNameNothingGetNoRow) {
  Map(3, Level());
  const TPtr<TInstrumentParameterMapping> dangling(new TInstrumentParameterMapping());
  dangling->mDestChainType.SetEnumValue(TInstrumentParameterMapping::TTargetChain::kSampleDsp);
  // The fixture makes a single chain, so index 7 leads to no parameter. The node is appended
  // directly, as Map() needs a parameter to attach to.
  dangling->mDestChainIndex = 7;
  dangling->mDestDeviceIndex = 1;
  dangling->mDestParameterIndex = 0;
  Macro(3).AppendMappingNode(dangling.Get());
  TInstrumentMappingsListView& list = List();
  EXPECT_EQ(list.RowCount(), 1);
  EXPECT_EQ(list.Row(0).Mapping()->Parameter(), Level());
}

// A device or chain deleted while its rows show takes the rows along; the
// rows left follow their shifted targets, and those undo brings back work.
TEST_F(MappingsListTest, ATargetDeletedWhileShownTakesItsRowAlong) {
  Map(3, Level());
  Map(3, Cutoff());
  TInstrumentMappingsListView& list = List();
  ASSERT_EQ(list.RowCount(), 2);

  // The delay is device 1 and the filter device 2. Removing the delay moves the filter to 1, and
  // the cutoff's mapping must follow it there.
  const TPtr<TFilterDevice> delay(Chain(0).Device(1));
  Gesture([&] { Chain(0).RemoveDevice(delay.Get()); });
  Draw();
  ASSERT_EQ(list.RowCount(), 1);
  EXPECT_EQ(list.Row(0).Mapping()->Parameter(), Cutoff());
  ClickView(list.Row(0).TargetLink());
  EXPECT_EQ(mShownParameter, Cutoff());
  // 40 of 0 .. 200 is 0.2. The edit proves that the remaining row still writes to its mapping
  // after the shift.
  Type(list.Row(0).MinField(), "40");
  EXPECT_FLOAT_EQ(list.Row(0).Mapping()->mMin.Value(), 0.2f);
  // The first undo takes back the typed minimum, the second the removal of the delay.
  mpSong->Undo();
  mpSong->Undo();
  Draw();
  ASSERT_EQ(list.RowCount(), 2);
  EXPECT_EQ(list.Row(0).Mapping()->Parameter(), Level());
  EXPECT_EQ(list.Row(1).Mapping()->Parameter(), Cutoff());
  ClickView(list.Row(0).TargetLink());
  EXPECT_EQ(mShownParameter, Level());

  // The test filter is no class the undo history can make again.
  Chain(0).RemoveDevice(mpFilter.Get());
  // Clearing the history keeps the undo below from reaching back to the filter's removal. With the
  // filter gone, the level's mapping is the one left to lose and regain.
  mpSong->ClearUndoHistory();
  Gesture([&] { Samples().DeleteDeviceChain(0); });
  Draw();
  EXPECT_EQ(list.RowCount(), 0);
  EXPECT_GT(Ink(), 200);
  mpSong->Undo();
  Draw();
  ASSERT_EQ(list.RowCount(), 1);
  EXPECT_EQ(list.Row(0).Mapping()->Parameter(), Level());
}

TEST_F(MappingsListTest, TheLinkShowsItsParameter) {
  Map(3, Cutoff());
  TInstrumentMappingsListView& list = List();
  ClickView(list.Row(0).TargetLink());
  EXPECT_EQ(mShownParameter, Cutoff());
}

// The bar's knobs show a parameter by selecting its chain and device and
// the pane that shows them.
TEST_F(MappingsListTest, ShowingAParameterSelectsItsChainDeviceAndPane) {
  // Being static, the counter can be used by the hook's lambda without a capture. It is set to 0
  // again for repeated runs in one process.
  static int sEffectsShown = 0;
  sEffectsShown = 0;
  const SamplePaneHooks::THook old = SamplePaneHooks::Hook(SamplePaneHooks::kEffects);
  SamplePaneHooks::Install(SamplePaneHooks::kEffects, [] { ++sEffectsShown; });
  Samples().InsertDeviceChain(1);
  // Another chain is selected first, so that finding chain 0 selected afterwards proves a change.
  Samples().SetSelectedDeviceChainIndex(1);
  ShowMappedParameter(Cutoff());
  EXPECT_EQ(Samples().SelectedDeviceChainIndex(), 0);
  EXPECT_EQ(Chain(0).SelectedDevice(), mpFilter.Get());
  EXPECT_EQ(sEffectsShown, 1);
  // A parameter of nothing shows nothing.
  ShowMappedParameter(nullptr);
  EXPECT_EQ(sEffectsShown, 1);
  // The hook outlives the test, so the former one is put back. The checks above are EXPECTs, which
  // let a failing run get here too.
  SamplePaneHooks::Install(SamplePaneHooks::kEffects, old);
}

// ---- the dialog

class MappingsDialogTest : public MacroViewsTest {};

TEST_F(MappingsDialogTest, TheKnobsDialogNamesTheMacroAndEndsMappingWhenClosed) {
  Map(3, Level());
  const TPtr<TInstrumentMacroKnobView> knob = Knob(3, TInstrumentMacroKnobView::kKnob);
  ClickView(knob->MappingButton());
  TInstrumentMappingsListViewDialog* dialog = TInstrumentMappingsListViewDialog::Instance();
  ASSERT_NE(dialog, nullptr);
  const std::string caption = "Instrument '" + Utf8(Macro(3).Name()) + "' Mappings";
  EXPECT_EQ(Utf8(dialog->Caption()), caption);
  EXPECT_EQ(Utf8(dialog->SubTitle()), caption);
  ASSERT_EQ(dialog->ListView()->RowCount(), 1);
  EXPECT_TRUE(dialog->ForwardsKeysToParent());

  for (TValueField<float>* field :
       {&dialog->ListView()->Row(0).MinField(), &dialog->ListView()->Row(0).MaxField()}) {
    // Typing in either field holds the keys back from the editor, and cancelling releases them
    // just as finishing would.
    field->Dragger().BeginTyping();
    EXPECT_FALSE(dialog->ForwardsKeysToParent());
    field->Dragger().TextField()->CancelEditing();
    EXPECT_TRUE(dialog->ForwardsKeysToParent());
  }
  // Rebuilt rows keep the caption.
  Map(3, Cutoff());
  ASSERT_EQ(dialog->ListView()->RowCount(), 2);
  EXPECT_EQ(Utf8(dialog->SubTitle()), caption);

  dialog->RequestClose();
  // The instance is asked for anew, as the old pointer must not be used once the dialog has
  // closed.
  EXPECT_EQ(TInstrumentMappingsListViewDialog::Instance(), nullptr);
  EXPECT_EQ(MappedMacro(), TInstrumentGlobalProperties::kNoMappedMacro);
  EXPECT_EQ(Mode(), TBaseViewsPrefs::kNoMapping);
}

TEST_F(MappingsDialogTest, TheDialogReopensAtItsStoredSize) {
  const TPtr<TInstrumentMacroKnobView> knob = Knob(3, TInstrumentMacroKnobView::kKnob);
  ClickView(knob->MappingButton());
  TInstrumentMappingsListViewDialog* dialog = TInstrumentMappingsListViewDialog::Instance();
  ASSERT_NE(dialog, nullptr);
  const TSurfaceSize opened = dialog->ClientSize();
  dialog->Impl()->SetClientSize(TSurfaceSize{opened.mWidth + 40, opened.mHeight + 30});
  // The test reports the resize itself after setting the size on the platform window.
  dialog->OnClientResized();
  ClickView(knob->MappingButton());
  ASSERT_EQ(TInstrumentMappingsListViewDialog::Instance(), nullptr);
  // The size is stored as a point, with the width in x and the height in y. It is read after the
  // second click has closed the dialog.
  const TPoint stored = TInstrumentEditorPrefs::Instance()->mMacroMappingDialogSize.Value();
  EXPECT_EQ(stored, (TPoint{opened.mWidth + 40, opened.mHeight + 30}));

  ClickView(knob->MappingButton());
  dialog = TInstrumentMappingsListViewDialog::Instance();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->ClientSize(), (TSurfaceSize{opened.mWidth + 40, opened.mHeight + 30}));
}

}  // namespace

}  // namespace velmora
