#include "gui/views/BaseViewsPrefs.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;

// The mapping mode reads as its name and lives in memory only: a document
// read back leaves it as it was, while stored members come back.
TEST(BaseViewsPrefsTest, TheMappingModeIsNamedAndNeverStored) {
  const struct {
    TBaseViewsPrefs::TMappingFrameMode mMode;
    const char* mName;
  } cases[] = {
      {TBaseViewsPrefs::kNoMapping, "None"},
      {TBaseViewsPrefs::kMidiMapping, "Midi Mapping"},
      {TBaseViewsPrefs::kMacroMapping, "Macro Mapping"},
  };
  for (const auto& c : cases) {
    const TPtr<TBaseViewsPrefs> pSaved(new TBaseViewsPrefs());
    pSaved->mMappingFrameMode.SetEnumValue(c.mMode);
    TString text;
    pSaved->mMappingFrameMode.ToString(text);
    EXPECT_EQ(Utf8(text), c.mName);
    pSaved->mLastShownPreferencePane.SetValue(3);
    TMemoryStream stream;
    pSaved->SaveToMemory(stream);

    const TPtr<TBaseViewsPrefs> pRead(new TBaseViewsPrefs());
    pRead->mMappingFrameMode.SetEnumValue(TBaseViewsPrefs::kMacroMapping);
    pRead->LoadFromMemory(stream);
    EXPECT_EQ(pRead->mLastShownPreferencePane.Value(), 3) << c.mName;
    EXPECT_EQ(pRead->mMappingFrameMode.EnumValue(), TBaseViewsPrefs::kMacroMapping) << c.mName;
  }
}

}  // namespace

}  // namespace velmora
