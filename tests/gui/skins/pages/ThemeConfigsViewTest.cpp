/*
 * Drives the theme page through its controls and its public methods, with file dialogs and message
 * boxes answered by script. The page and the tests share the skin colours singleton: an edit on
 * the page shows up there, and a value set there reaches the controls once Poll has run. A watcher
 * view counts the skin changes sent through the window. Dialog answers and message answers have to
 * be set before the call that asks for them. The fixture puts the dialog hooks and the default
 * theme back afterwards, since both outlive a test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/system/FileDialogs.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/pages/PagesTestSupport.h"
#include "gui/skins/pages/ThemeBrowser.h"
#include "gui/skins/pages/ThemeConfigsView.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/Button.h"
#include "gui/views/NodeListTestSupport.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/TextField.h"
#include "gui/widgets/ColorPicker.h"
#include "gui/widgets/DeviceSlider.h"
#include "gui/widgets/SwitchButton.h"

namespace velmora {

namespace {

using PagesTest::PageFixture;
using PagesTest::TSkinWatcher;
using TPage = TThemeConfigsView;
using VelmoraTest::RowShowing;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// The file dialogs answer what the test put here and note their titles.
struct TDialogScript {
  // Notes the call as one line, such as "open Import a theme *.xvmc,*.xml", and answers with
  // sAnswer. An empty answer stands for a cancelled dialog.
  static TString Open(const TStringList& filters, const TDirectory& /*start*/,
                      const TString& title) {
    sCalls.push_back("open " + Utf8(title) + " " + Joined(filters));
    return Text(sAnswer);
  }
  static TString Save(const TStringList& filters, const TDirectory& /*start*/, const TString& name,
                      const TString& title) {
    // The proposed file name comes last, so a test can check what the page suggests.
    sCalls.push_back("save " + Utf8(title) + " " + Joined(filters) + " " + Utf8(name));
    return Text(sAnswer);
  }
  // Puts a comma before each filter but the first: "*.xvmc" and "*.xml" give "*.xvmc,*.xml".
  static std::string Joined(const TStringList& filters) {
    std::string text;
    for (const TString& filter : filters) text += (text.empty() ? "" : ",") + Utf8(filter);
    return text;
  }
  // Static, because the hooks are plain functions without an object to keep state in. The values
  // therefore outlast a test and are cleared by the fixture's constructor.
  static inline std::string sAnswer;
  static inline std::vector<std::string> sCalls;
};

// The page in the controls' window, its dialogs scripted.
class ThemeConfigsViewTest : public PageFixture {
 protected:
  // The installed hooks are saved before they are replaced, and the scripted ones are in place
  // before the page is built.
  ThemeConfigsViewTest() : mSavedHooks(InstalledFileDialogHooks()) {
    TFileDialogHooks hooks;
    hooks.mpOpenFile = &TDialogScript::Open;
    hooks.mpSaveFile = &TDialogScript::Save;
    InstallFileDialogHooks(hooks);
    TDialogScript::sCalls.clear();
    TDialogScript::sAnswer.clear();
    mpPage = Place(TPtr<TPage>(new TPage()), TRect{0, 0, 400, 470});
    mpWatcher = Place(TPtr<TSkinWatcher>(new TSkinWatcher()), TRect{190, 90, 5, 5});
  }
  // Tests here change the skin colours freely. Reloading the default theme keeps those colours out
  // of the next test, as the singleton lives on.
  ~ThemeConfigsViewTest() override {
    InstallFileDialogHooks(mSavedHooks);
    TSkinColors::Instance()->LoadFromFile(Text(ResourceFolder() + "Default.xvmc"));
  }
  // A paint pass polls the page's linked values.
  void Poll() { mpPage->RefreshRecursive(); }
  // Reads the colour now in the skin, not what a control shows.
  static TColor Color(int group, int index) {
    return TSkinColors::Instance()->Color(group, index).Value();
  }
  // Enters text as a user would: it opens the slider's text field, fills it and ends the editing,
  // which hands the value over. A failed assertion leaves this helper but not the calling test.
  void TypeInto(TDeviceSlider<float>& slider, const char16_t* text) {
    slider.Dragger().BeginTyping();
    ASSERT_TRUE(slider.Dragger().IsEditingText());
    slider.Dragger().TextField()->SetText(TString(text));
    slider.Dragger().TextField()->EndEditing();
  }
  void ClickView(const TView& view) {
    const TRect rect = view.AbsoluteRect();
    const int32_t x = rect.mX + rect.mWidth / 2;
    const int32_t y = rect.mY + rect.mHeight / 2;
    Mouse(x, y, kMouseLeftDown, kMouseFlagLeftHeld);
    Mouse(x, y, kMouseLeftUp);
    ReleaseMouseCapture(0, 0, 0);
  }
  // A missing row is reported as a failure and leaves the selection alone, so that a negative
  // index is not passed on.
  void SelectRow(const std::string& name) {
    const int32_t row = RowShowing(mpPage->Browser(), name);
    if (row < 0) {
      ADD_FAILURE() << "no row " << name;
      return;
    }
    mpPage->Browser().SelectIndex(row);
  }

  // The hooks found at the start, put back by the destructor.
  TFileDialogHooks mSavedHooks;
  TPtr<TPage> mpPage;
  TPtr<TSkinWatcher> mpWatcher;
};

TEST_F(ThemeConfigsViewTest, ThePageNamesItselfAndListsTheTextureSets) {
  EXPECT_EQ(mpPage->Title(), TString(u"Theme Preferences"));
  EXPECT_EQ(mpPage->SidebarName(), TString(u"Theme"));
  const TPtr<TRecolorableBitmap> icon = mpPage->Icon();
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->Path().EndsWith(TString(u"Icons/PrefsThemes.bmp")));
  EXPECT_NE(mpPage->Icon().Get(), icon.Get()) << "a new icon each time";
  EXPECT_EQ(mpPage->Height(), 470);
  EXPECT_TRUE(mpPage->IsRgbModeShown());
  EXPECT_EQ(mpPage->GroupChooser().Size(), (TSurfaceSize{107, 18}));
  EXPECT_EQ(mpPage->ColorChooser().Size(), (TSurfaceSize{125, 18}));
  EXPECT_EQ(mpPage->ColorSwatch().Size(), (TSurfaceSize{18, 18}));
  EXPECT_EQ(mpPage->TextureChooser().Size(), (TSurfaceSize{180, 18}));
  EXPECT_TRUE(mpPage->TextureChooser().HasSeparatorAfterFirst());
  EXPECT_EQ(mpPage->ColorSwatch().ToolTipText(), TString(u"Click to pick a new color."));
  // Both modes drawn for a look.
  mpWindow->Impl()->SetClientSize(TSurfaceSize{mpPage->Width(), 470});
  // Window and frame take the page's full width, so that the drawn picture holds the whole page.
  mpFrame->SetSize(mpPage->Width(), 470);
  // The check is just that a surface was drawn; the pictures themselves are for looking at.
  for (const bool rgb : {true, false}) {
    mpPage->SetRgbModeShown(rgb);
    TMemorySurface* surface = mRig.Draw(mpWindow.Get());
    ASSERT_NE(surface, nullptr);
    ViewTest::WriteScreenshot(*surface, "pages-screenshots",
                              rgb ? "theme-page-rgb" : "theme-page-hsv");
  }

  // Sets in natural order after "None", without ".svn".
  const std::string textures = Utf8(TDirectory::Resources().Path()) + "Skin/Textures/";
  // The folders need to exist only while the page is built, since it reads the set names then.
  for (const char* name : {"set10", "set2", ".svn"})
    std::filesystem::create_directories(textures + name);
  const TPtr<TPage> page(new TPage());
  // Removed before the checks, so that a failure leaves no extra sets behind. The page keeps the
  // names it has read.
  for (const char* name : {"set10", "set2", ".svn"}) std::filesystem::remove_all(textures + name);
  std::vector<std::string> names;
  for (const TString& name : page->TextureSetNames()) names.push_back(Utf8(name));
  // Natural order compares the numbers, 2 before 10. Comparing character by character would put
  // "set10" first.
  EXPECT_EQ(names, (std::vector<std::string>{"None", "Default", "set2", "set10"}));
}

TEST_F(ThemeConfigsViewTest, AnIncompleteTextureSetIsRefusedAndNoneAlwaysWorks) {
  // A set folder without its bitmaps.
  const std::string incomplete = Utf8(TDirectory::Resources().Path()) + "Skin/Textures/Incomplete";
  // The folder has to be there before the new page is built, or its name would not be in the list.
  std::filesystem::create_directories(incomplete);
  mpFrame->RemoveChild(mpPage.Get());
  mpPage = Place(TPtr<TPage>(new TPage()), TRect{0, 0, 400, 470});
  std::filesystem::remove_all(incomplete);
  // "None", "Default" and "Incomplete", so the incomplete set has index 2.
  ASSERT_EQ(mpPage->TextureSetNames().Count(), 3);
  ASSERT_EQ(mpPage->TextureSetNames()[2], TString(u"Incomplete"));
  TSkinColors& colors = *TSkinColors::Instance();
  colors.TextureSet().SetValue(TString(u"default"));
  EXPECT_EQ(mpPage->TextureIndex(), 1) << "the set matched whatever its case";
  // Brings the chooser to index 1, so that it stands on the old set before the refused choice.
  Poll();
  mpPage->TextureChooser().SelectIndex(2);
  EXPECT_EQ(mMessages.Take(),
            (std::vector<std::string>{"error: The chosen texture set is incomplete: some bitmaps "
                                      "are missing. Switching back to the previous set."}));
  // The lower-case spelling returns: the page restores the earlier value itself, not the name from
  // its list.
  EXPECT_EQ(colors.TextureSet().Value(), TString(u"default"));
  EXPECT_EQ(mpPage->TextureChooser().SelectedIndex(), 1) << "the chooser shows the old set";
  // "None" needs no bitmaps, so it is accepted without a message.
  mpPage->TextureChooser().SelectIndex(0);
  EXPECT_EQ(colors.TextureSet().Value(), TString(u"None"));
  EXPECT_TRUE(mMessages.Take().empty());
  // The last index is 2. An index of 7 is ignored and the set stays as it was.
  mpPage->SetTextureIndex(7);
  EXPECT_EQ(colors.TextureSet().Value(), TString(u"None")) << "an index past the names";
  // A choice from the list writes the list's own spelling, "Default", over whatever case was
  // stored before.
  mpPage->TextureChooser().SelectIndex(1);
  EXPECT_EQ(colors.TextureSet().Value(), TString(u"Default"));
}

TEST_F(ThemeConfigsViewTest, TheSlidersHaveTheirRangesDefaultsAndTexts) {
  // One slider's expected setup, with a sample value and the text its converter makes of it.
  struct TCase {
    TPage::TSliderKind mKind;
    const char* mLabel;
    float mMinimum, mMaximum, mDefault;
    bool mBipolar;
    float mValue;
    const char* mText;
  };
  // Shades and contrast show their place within the range: 1.5 in 1 to 2 is (1.5 - 1) / (2 - 1),
  // so 50 %, and contrast 0 in -0.5 to 0.5 is 50 % too. Red 0.5 is 127.5 of 255, cut to 0x7F, and
  // hue 0.5 is half of 360 degrees. The filter hue is in degrees already, while filter saturation
  // and value are multiplied by 100 and have no unit.
  const TCase cases[] = {
      {TPage::kRedSlider, "Red", 0, 1, 1, false, 0.5f, "0x7F"},
      {TPage::kHueSlider, "Hue", 0, 1, 1, false, 0.5f, "180.000 \u00B0"},
      {TPage::kSaturationSlider, "Saturation", 0, 1, 1, false, 0.5f, "50.000 %"},
      {TPage::kFilterHueSlider, "Hue", -180, 180, 0, true, 90.0f, "90.000 \u00B0"},
      {TPage::kFilterSaturationSlider, "Saturation", -1, 1, 0, true, -0.5f, "-50.000"},
      {TPage::kFilterValueSlider, "Value", -0.5f, 0.5f, 0, true, 0.25f, "25.000"},
      {TPage::kKnobShadeSlider, "Knob shade", 1, 2, 1.25f, false, 1.5f, "50.000 %"},
      {TPage::kBodyShadeSlider, "Body shade", 1, 2, 1.25f, false, 2.0f, "100.000 %"},
      {TPage::kContrastSlider, "Contrast", -0.5f, 0.5f, 0, true, 0.0f, "50.000 %"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mLabel);
    TDeviceSlider<float>& slider = mpPage->Slider(c.mKind);
    EXPECT_EQ(Utf8(slider.Label()), c.mLabel);
    EXPECT_EQ(slider.NameWidth(), 68);
    EXPECT_FLOAT_EQ(slider.Slider().Range().mMin, c.mMinimum);
    EXPECT_FLOAT_EQ(slider.Slider().Range().mMax, c.mMaximum);
    EXPECT_FLOAT_EQ(slider.Slider().DefaultValue(), c.mDefault);
    EXPECT_EQ(slider.Slider().IsBipolar(), c.mBipolar);
    // The converter is asked directly with the slider's range, so the slider does not move and the
    // skin keeps its colours.
    EXPECT_EQ(Utf8(slider.ValueConverter()->ToString(c.mValue, slider.Slider().Range())), c.mText);
  }
}

TEST_F(ThemeConfigsViewTest, TypedHexSetsTheRedAndEveryColourEditRecoloursTheSkin) {
  // Group and index choose the colour that the sliders edit, so they are set before anything is
  // typed.
  mpPage->SetGroup(kSkinColorGroupMain);
  mpPage->SetColorIndex(TSkinColors::kMainBack);
  TDeviceSlider<float>& red = mpPage->Slider(TPage::kRedSlider);
  struct TCase {
    const char16_t* mText;
    int mRed;
    bool mChanges;
  };
  // The order matters, because each case starts from the colour the one before it left. "ff" is
  // hex without a prefix, 255; "0x40" is 4 * 16 = 64; "zz" is no number, so the 64 stays and
  // nothing is redrawn.
  for (const TCase& c :
       {TCase{u"ff", 255, true}, TCase{u"0x40", 64, true}, TCase{u"zz", 64, false}}) {
    SCOPED_TRACE(Utf8(TString(c.mText)));
    // Compared as more or not more, so the number of notices a single edit sends is left open.
    const int before = mpWatcher->mSkinChanges;
    TypeInto(red, c.mText);
    EXPECT_EQ(Color(kSkinColorGroupMain, TSkinColors::kMainBack).mRed, c.mRed);
    EXPECT_EQ(mpWatcher->mSkinChanges > before, c.mChanges)
        << "the window redraws in the new colour";
  }
  // The refused "zz" is gone from the slider after a poll, which shows the stored 0x40.
  Poll();
  EXPECT_EQ(red.ValueText(), TString(u"0x40"));
  // Hue, saturation and value edit the filter base exactly.
  TypeInto(mpPage->Slider(TPage::kHueSlider), u"180");
  // 180 of 360 degrees is stored as 0.5.
  EXPECT_FLOAT_EQ(TSkinColors::Instance()->ColorFilterRecord(0, TSkinColors::kMainBack).mHue, 0.5f);
  // Without saturation the colour is a grey, with red equal to blue.
  TypeInto(mpPage->Slider(TPage::kSaturationSlider), u"0");
  const TColor grey = Color(0, TSkinColors::kMainBack);
  EXPECT_EQ(grey.mRed, grey.mBlue);
  // A grey carries no hue, so 0.5 could not be worked out from the colour again. It survives
  // because the filter record holds it apart from the colour.
  EXPECT_FLOAT_EQ(TSkinColors::Instance()->ColorFilterRecord(0, TSkinColors::kMainBack).mHue, 0.5f);
  Poll();
  EXPECT_EQ(mpPage->ColorChooser().SelectedIndex(), int(TSkinColors::kMainBack));
}

TEST_F(ThemeConfigsViewTest, AnyGroupListsItsColoursWithSwatchesAndBlackShowsAsOne) {
  TSkinColors& colors = *TSkinColors::Instance();
  colors.Color(kSkinColorGroupTrack, 3).SetValue(TColor(0, 0, 0));
  colors.Color(kSkinColorGroupTrack, 4).SetValue(TColor(200, 100, 50));
  // Index 20 lies past the 16 colours of the track group, so the change of group resets it to 0.
  mpPage->SetColorIndex(20);
  mpPage->SetGroup(kSkinColorGroupTrack);
  EXPECT_EQ(mpPage->ColorIndex(), 0) << "an index past the group";
  EXPECT_EQ(mpPage->ColorChooser().EntryCount(), 16);
  EXPECT_EQ(mpPage->ColorChooser().Names()[4], SkinColorDisplayName(kSkinColorGroupTrack, 4));
  // These plain pointers stay usable as long as the page keeps its bitmaps. Entry 3 is the black
  // colour set above, entry 4 the orange.
  auto* black = static_cast<TCustomBitmap*>(mpPage->SwatchBitmaps()[3].Get());
  auto* orange = static_cast<TCustomBitmap*>(mpPage->SwatchBitmaps()[4].Get());
  ASSERT_NE(black->Surface(), nullptr);
  EXPECT_EQ(black->Size(), (TSurfaceSize{14, 12}));
  EXPECT_EQ(black->Surface()->Pixel(TPoint{5, 5}), TColor(1, 1, 1));
  EXPECT_EQ(orange->Surface()->Pixel(TPoint{5, 5}), TColor(200, 100, 50));
  // The swatch is 14 wide, which makes column 13 its last.
  EXPECT_EQ(orange->Surface()->Pixel(TPoint{13, 5}), TColor(0, 0, 0))
      << "the right columns stay black";
  // The frame stands out from the value boxes' back.
  const TColor back = colors.MainColor(TSkinColors::kValueBoxBack).Value();
  const TColor frame = orange->Surface()->Pixel(TPoint{0, 0});
  // A back with a value above 0.5 gets a darker frame, another a lighter one. A back of (200, 200,
  // 200) has value 0.78 and gives 200 - 51 + 1 = 150; a back of (40, 40, 40) gives 90.
  EXPECT_EQ(frame, back.ToHsv().mValue > 0.5f
                       ? AddColors(SubtractColors(back, TColor(51, 51, 51)), TColor(1, 1, 1))
                       : AddColors(back, TColor(50, 50, 50)));
  // A skin change rebuilds the swatches.
  colors.Color(kSkinColorGroupTrack, 4).SetValue(TColor(0, 90, 0));
  mpPage->OnSkinChanged();
  // Read through the old pointer: the bitmap is repainted in place, not replaced by a new one.
  EXPECT_EQ(orange->Surface()->Pixel(TPoint{5, 5}), TColor(0, 90, 0));
  mpPage->SetRgbModeShown(false);
  EXPECT_FALSE(mpPage->IsRgbModeShown());
  // The switch follows the page at the next poll. In the other direction, turning the switch
  // changes the page at once.
  Poll();
  EXPECT_FALSE(mpPage->ModeSwitch().IsOn());
  mpPage->ModeSwitch().SetOn(true);
  EXPECT_TRUE(mpPage->IsRgbModeShown());
}

TEST_F(ThemeConfigsViewTest, SavingAsksBeforeOverwritingAndNamesThatLeaveTheFolderCannotSave) {
  // A theme name and whether the page may save under it.
  struct TName {
    const char16_t* mName;
    bool mSaves;
  };
  // Empty names, the two dot names and names with a slash are refused. "x..y" passes, since dots
  // inside a name do not lead out of the folder.
  for (const TName& c :
       {TName{u"", false}, TName{u".", false}, TName{u"..", false}, TName{u"../x", false},
        TName{u"a/b", false}, TName{u"My Theme", true}, TName{u"x..y", true}}) {
    mpPage->ThemeName().SetValue(TString(c.mName));
    EXPECT_EQ(mpPage->CanSaveTheme(), c.mSaves) << Utf8(TString(c.mName));
    Poll();
    // CanSaveTheme answers at once, but the button takes on its state in a poll, hence the Poll
    // before this line.
    EXPECT_EQ(mpPage->SaveButton().IsEnabled(), c.mSaves) << Utf8(TString(c.mName));
  }
  // SaveTheme checks the name itself, so a direct call that passes by the disabled button writes
  // nothing and shows no message.
  mpPage->SaveTheme(TString(u"../outside"));
  EXPECT_FALSE(std::filesystem::exists(UserFolder() + "../outside.xvmc"));
  EXPECT_TRUE(mMessages.Take().empty());

  const std::string path = UserFolder() + "Mine.xvmc";
  // The name comes without an extension; saving adds ".xvmc".
  mpPage->SaveTheme(TString(u"Mine"));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(mMessages.Take(), (std::vector<std::string>{"info: Saved theme '" + path + "'."}));
  EXPECT_EQ(Utf8(mpPage->Browser().SelectedThemePath()), path) << "selected in the browser";

  // A changed colour makes the skin differ from the saved file, so there is something that an
  // overwrite would write.
  TSkinColors::Instance()->MainColor(TSkinColors::kMainBack).SetValue(TColor(9, 9, 9));
  for (const char* answer : {"No", "Cancel"}) {
    // Another colour can give a file of the same size, so the write time is compared as well.
    const auto size = std::filesystem::file_size(path);
    const auto time = std::filesystem::last_write_time(path);
    mMessages.mAnswers = {answer};
    mpPage->SaveTheme(TString(u"Mine"));
    const std::vector<std::string> messages = mMessages.Take();
    // One message is the question alone: a declined save sends no report.
    ASSERT_EQ(messages.size(), 1u) << answer;
    EXPECT_NE(messages[0].find("Overwrite existing theme file?"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(path), size);
    EXPECT_EQ(std::filesystem::last_write_time(path), time);
  }
  mMessages.mAnswers = {"Yes"};
  mpPage->SaveTheme(TString(u"Mine"));
  const std::vector<std::string> messages = mMessages.Take();
  // The question first, then the report.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("The theme file '" + path + "' already exists."), std::string::npos);
  EXPECT_EQ(messages[1], "info: Saved theme '" + path + "'.");
}

TEST_F(ThemeConfigsViewTest, ImportCopiesAsTheUsersThemeAndAppliesItEvenWhenTheCopyIsDeclined) {
  // Outside the user folder and with the other extension; the import turns "Ocean.xml" into
  // "Ocean.xvmc".
  const std::string source = VelmoraTest::TempRoot() + "/elsewhere/Ocean.xml";
  WriteTheme(source, TColor(0, 60, 120));
  TDialogScript::sAnswer = source;
  mpPage->ImportTheme();
  EXPECT_EQ(TDialogScript::sCalls, (std::vector<std::string>{"open Import a theme *.xvmc,*.xml"}));
  const std::string target = UserFolder() + "Ocean.xvmc";
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_EQ(MainBack(), TColor(0, 60, 120));
  // The name is the file's, without folder and extension.
  EXPECT_EQ(mpPage->ThemeName().Value(), TString(u"Ocean"));
  EXPECT_EQ(mMessages.Take(), (std::vector<std::string>{"info: Imported theme '" + source + "'."}));

  // Again, the copy declined: the theme still loads.
  WriteTheme(source, TColor(1, 61, 121));
  const int changes = mpWatcher->mSkinChanges;
  mMessages.mAnswers = {"No"};
  mpPage->ImportTheme();
  EXPECT_EQ(MainBack(), TColor(1, 61, 121));
  EXPECT_GT(mpWatcher->mSkinChanges, changes);
  EXPECT_EQ(mMessages.Take().size(), 2u) << "the question and the report";
  mpPage->ThemeName().SetValue(TString());
  // Loads the copy from disk, since the skin now holds the source's colours and says nothing about
  // the file.
  TSkinColors::Instance()->LoadFromFile(Text(target));
  EXPECT_EQ(MainBack(), TColor(0, 60, 120)) << "the user's copy kept";

  // A cancelled dialog changes nothing; a file that is no theme shows its error.
  TDialogScript::sAnswer.clear();
  // The empty answer ends the import before anything is loaded, copied or reported.
  mpPage->ImportTheme();
  EXPECT_TRUE(mMessages.Take().empty());
  WriteFile(VelmoraTest::TempRoot() + "/elsewhere/Broken.xml", "not xml");
  TDialogScript::sAnswer = VelmoraTest::TempRoot() + "/elsewhere/Broken.xml";
  mpPage->ImportTheme();
  const std::vector<std::string> messages = mMessages.Take();
  // A single message means that a file which does not read brings no question about copying.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("error: ", 0), 0u) << messages[0];
  EXPECT_FALSE(std::filesystem::exists(UserFolder() + "Broken.xvmc"));
}

TEST_F(ThemeConfigsViewTest, ExportProposesTheNameOrUntitled) {
  const std::string path = VelmoraTest::TempRoot() + "/exported.xvmc";
  TDialogScript::sAnswer = path;
  // The theme name is still empty here, so "Untitled" is proposed; the dialog's answer decides
  // where the file goes.
  mpPage->ExportTheme();
  mpPage->ThemeName().SetValue(TString(u"Dusk"));
  TDialogScript::sAnswer.clear();
  // Cancelled, yet the call is noted, which shows "Dusk" as the proposal. This is why two dialogs
  // leave one message.
  mpPage->ExportTheme();
  EXPECT_EQ(TDialogScript::sCalls,
            (std::vector<std::string>{"save Export the current theme *.xvmc Untitled",
                                      "save Export the current theme *.xvmc Dusk"}));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(mMessages.Take(), (std::vector<std::string>{"info: Exported theme '" + path + "'."}));
}

TEST_F(ThemeConfigsViewTest, OnlyUserThemesDeleteAfterAskingAndARefusalIsReported) {
  WriteTheme(UserFolder() + "Old.xvmc", TColor(5, 5, 5));
  WriteTheme(UserFolder() + "Gone.xvmc", TColor(6, 6, 6));
  // The page was built by the fixture before these files were written, so its browser has to read
  // the folders again.
  mpPage->Browser().OnTreeChanged();
  SelectRow("Default");
  EXPECT_FALSE(mpPage->CanDeleteTheme()) << "a bundled theme";
  Poll();
  EXPECT_FALSE(mpPage->DeleteButton().IsEnabled());
  // A direct call for a bundled theme does nothing and does not even ask.
  mpPage->DeleteTheme();
  EXPECT_TRUE(mMessages.Take().empty());

  SelectRow("Old");
  EXPECT_TRUE(mpPage->CanDeleteTheme());
  const std::string old = UserFolder() + "Old.xvmc";
  mMessages.mAnswers = {"No"};
  mpPage->DeleteTheme();
  EXPECT_EQ(
      mMessages.Take(),
      (std::vector<std::string>{"info: Confirm File Delete: Are you sure that you want to send '" +
                                old + "' to the Recycle Bin?"}));
  EXPECT_TRUE(std::filesystem::exists(old));
  // Selected anew by name, so the second try does not depend on what the declined one left
  // selected.
  SelectRow("Old");
  mMessages.mAnswers = {"Yes"};
  mpPage->DeleteTheme();
  EXPECT_FALSE(std::filesystem::exists(old));
  // The question alone; a deletion that works is not reported.
  EXPECT_EQ(mMessages.Take().size(), 1u);

  // The trash refuses a file that went away meanwhile.
  SelectRow("Gone");
  // Removed after its row was selected and without telling the browser, so the page still holds
  // the path when it tries to delete.
  std::filesystem::remove(UserFolder() + "Gone.xvmc");
  mMessages.mAnswers = {"Yes"};
  mpPage->DeleteTheme();
  const std::vector<std::string> messages = mMessages.Take();
  // The question, then the error with the full path.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1],
            "error: Failed to delete theme '" + UserFolder() + "Gone.xvmc' (unknown error)!");
}

TEST_F(ThemeConfigsViewTest, ALoadedThemeNamesThePageAndTheControlsFollowIt) {
  const std::string path = UserFolder() + "Sunny.xvmc";
  WriteTheme(path, TColor(250, 200, 0));
  mpPage->Browser().OnTreeChanged();
  // With the main back chosen, the red slider shows the very colour that the theme file sets.
  mpPage->SetGroup(kSkinColorGroupMain);
  mpPage->SetColorIndex(TSkinColors::kMainBack);
  // The load goes through the browser, and the page takes its name from the file: "Sunny.xvmc"
  // gives "Sunny".
  mpPage->Browser().LoadTheme(Text(path));
  EXPECT_EQ(mpPage->ThemeName().Value(), TString(u"Sunny"));
  Poll();
  // Red 250 is 15 * 16 + 10, in hex 0xFA.
  EXPECT_EQ(mpPage->Slider(TPage::kRedSlider).ValueText(), TString(u"0xFA"));
  mMessages.Take();
}

}  // namespace

}  // namespace velmora
