/*
 * Checks the table through which the song model makes document nodes by class name. The tests read
 * the table's names, create an object from each, and try to give creators to names inside and
 * outside it. Others look up the clipboard slots by name and load XML whose track type has no
 * class behind it. Registration is state shared by the whole test program: the suite's base sets
 * it up once, so a test that disturbs it has to register again before it ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/observables/ElementNames.h"
#include "foundation/application/Clipboard.h"
#include "model/song/SongModelClasses.h"
#include "model/song/SongTestSupport.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;

class SongModelClasses : public TSongModelSuite {};

// The whole ordered vector is compared, so a name added, dropped or moved in the table fails here
// and the list below has to change with it.
TEST_F(SongModelClasses, EveryClassTheSongModelHasIsRegisteredInTableOrder) {
  std::vector<std::string> names;
  for (const TString& name : SongModelClassNames()) {
    names.push_back(Utf8(name));
  }
  EXPECT_EQ(names, (std::vector<std::string>{
                       "TMidiActionMappings",
                       "TAudioPluginDevice",
                       "TAudioPluginDeviceParameter",
                       "TPattern",
                       "TPatternTrack",
                       "TPatternMasterTrack",
                       "TPatternSendTrack",
                       "TPatternGroupTrack",
                       "TPatternTrackAutomation",
                       "TPatternTrackEnvelope",
                       "TPatternSequenceSelection",
                       "TPatternClipboard",
                       "TSequencerTrack",
                       "TSequencerMasterTrack",
                       "TSequencerSendTrack",
                       "TSequencerGroupTrack",
                       "TTrackFilterDeviceChain",
                       "TTrackMixerDevice",
                       "TGroupTrackMixerDevice",
                       "TMasterTrackMixerDevice",
                       "TSendTrackMixerDevice",
                       "TSampleMixerDevice",
                       "TPatternSequenceEntry",
                       "TPatternClipboard::TPatternSequenceBuffer",
                       "TPatternClipboard::TPatternMatrixBuffer",
                       "TPatternClipboard::TPatternBuffer",
                       "TPatternClipboard::TTrackBuffer",
                       "TPatternClipboard::TColumnBuffer",
                       "TPatternClipboard::TBlockBuffer",
                       "TDocumentList<TPatternClipboard::TPatternBuffer>",
                       "TDocumentList<TPatternClipboard::TTrackBuffer>",
                       "TDocumentList< TDocumentList<TPatternClipboard::TTrackBuffer> >",
                       "TDocumentList<TPatternClipboard::TColumnBuffer>",
                       "TDocumentList< TDocumentList<TPatternClipboard::TColumnBuffer> >"}));
}

// The null check is an ASSERT because the class name is read from the node straight after. For
// nested lists, "TDocumentList< TDocumentList<X> >" is compared as "TDocumentList<TDocumentList<X>
// >": the blank after the opening bracket goes, the one between the closing brackets stays.
TEST_F(SongModelClasses, EveryRegisteredNameCreatesAnObjectOfThatClass) {
  for (const TString& name : SongModelClassNames()) {
    TPtr<TDocumentNode> pNode(CreateDocumentNodeByName(name));
    ASSERT_NE(pNode.Get(), nullptr) << Utf8(name);
    // Nested lists are named with a blank after the bracket.
    EXPECT_EQ(Utf8(DocumentNodeClassName(pNode.Get())),
              Utf8(TString(name).ReplaceAll(TString(u"< "), TString(u"<"))));
  }
}

// The return value tells whether the table has the name, not whether the class can be created.
// TVelmoraInstrument is accepted with a null creator, yet it stays out of the names list.
TEST_F(SongModelClasses, OnlyTheTableNamesTakeACreatorFromAbove) {
  EXPECT_FALSE(SetSongModelClassCreator(TString(u"TNoSuchClass"), nullptr));
  // An instrument class the song model cannot see stays out until given.
  EXPECT_TRUE(SetSongModelClassCreator(TString(u"TVelmoraInstrument"), nullptr));
  EXPECT_FALSE(SongModelClassNames().Contains(TString(u"TVelmoraInstrument")));
}

TEST_F(SongModelClasses, TheClipboardSlotsOfTheSongsDocumentsExist) {
  TClipboard::CreateInstance();
  for (const char16_t* name :
       {u"VelmoraInstrument", u"Sample", u"PatternClipboard.PatternSequenceBuffer",
        u"PatternClipboard.PatternMatrixBuffer", u"PatternClipboard.PatternBuffer",
        u"PatternClipboard.TrackBuffer", u"PatternClipboard.ColumnBuffer",
        u"PatternClipboard.BlockBuffer", u"SampleModulationDeviceClipboard",
        u"SampleModulationSetClipboard"}) {
    EXPECT_NE(TClipboard::Find(TString(name)), nullptr) << Utf8(TString(name));
  }
  TClipboard::DestroyInstance();
  // The suite's setup is guarded by a static and will not run its registration a second time, so
  // it is repeated here for the tests that follow.
  RegisterSongModelClasses();
}

// The first track element has a known type, so the failure comes from the second. The message
// quotes the type attribute as the XML spells it, without the leading T of class names.
TEST_F(SongModelClasses, ADocumentNamingAnUnregisteredClassFailsToRead) {
  TPtr<TFakeSong> pSong(new TFakeSong());
  pSong->AddTrack<TSequencerTrack>(u"Kept");
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<FakeSong doc_version=\"0\">\n"
      "  <Tracks>\n"
      "    <SequencerTrack type=\"SequencerTrack\"/>\n"
      "    <SequencerTrack type=\"SequencerDrumTrack\"><Name>X</Name></SequencerTrack>\n"
      "  </Tracks>\n"
      "</FakeSong>\n";
  const std::string thrown =
      VelmoraTest::ThrownText([&] { pSong->LoadFromMemory(VelmoraTest::ToBytes(xml)); });
  EXPECT_EQ(thrown,
            "Fatal error while reading a document. Failed to create an object of type "
            "'SequencerDrumTrack'!");
}

}  // namespace

}  // namespace velmora
