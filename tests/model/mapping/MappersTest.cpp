/*
 * Tests the MIDI and OSC mappers as child nodes of a small document root. One test checks what new
 * mappers hold, the other saves a song with one action binding, compares the start of the XML,
 * loads the text into a second song and saves that again. Node classes are registered before the
 * tests because loading creates the bindings by class name.
 */
#include <gtest/gtest.h>

#include <string>

#include "document/DocumentTestSupport.h"
#include "document/nodes/DocumentRoot.h"
#include "model/mapping/MappingTestClasses.h"
#include "model/mapping/MidiMapper.h"
#include "model/mapping/OscMapper.h"

namespace velmora {

// A song stand-in that owns both mappers, as the song does.
class TMapperTestSong : public TDocumentRoot {
 public:
  // The mappers receive the song's pointer while it is still being constructed; they become its
  // child nodes in the constructor body.
  TMapperTestSong() : mpMidiMapper(new TMidiMapper(this)), mpOscMapper(new TOscMapper(this)) {
    // The element name loses the member prefix: mpMidiMapper is saved as MidiMapper.
    AddChildNode(mpMidiMapper.Get(), MemberElementName(u"mpMidiMapper"),
                 kMemberWritten | kMemberUndoable);
    AddChildNode(mpOscMapper.Get(), MemberElementName(u"mpOscMapper"),
                 kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  TPtr<TMidiMapper> mpMidiMapper;
  TPtr<TOscMapper> mpOscMapper;
};

namespace {

using VelmoraTest::FromBytes;
using VelmoraTest::ToBytes;

class Mappers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterMappingTestClasses(); }

  static std::string SaveText(TDocumentNode& node) {
    TByteArray bytes;
    node.SaveToMemory(bytes);
    return FromBytes(bytes);
  }
};

TEST_F(Mappers, NewMappersKnowTheirSongAndStartEmpty) {
  TPtr<TMapperTestSong> pSong(new TMapperTestSong());
  TMidiMapper& midi = *pSong->mpMidiMapper;
  EXPECT_EQ(midi.Song(), pSong.Get());
  EXPECT_EQ(midi.ActionMappings().NodeCount(), 0);
  // These are the limits that hold when no script exports its own.
  EXPECT_EQ(midi.MaxSequenceMappings(), 128);
  EXPECT_EQ(midi.MaxTrackMappings(), 64);
  EXPECT_EQ(midi.MaxSendTrackMappings(), 32);
  EXPECT_TRUE(midi.ActionNames().IsEmpty());
  EXPECT_TRUE(midi.ParameterMappings().IsEmpty());
  TOscMapper& osc = *pSong->mpOscMapper;
  EXPECT_EQ(osc.Song(), pSong.Get());
  EXPECT_TRUE(osc.AllMessages().IsEmpty());
  EXPECT_TRUE(osc.StatusLog().IsEmpty());
  EXPECT_FALSE(pSong->mpOscMapper->ServerRunning().Value());
}

TEST_F(Mappers, OnlyTheActionBindingsAreSavedAndReadBack) {
  TPtr<TMapperTestSong> pSong(new TMapperTestSong());
  TPtr<TMidiActionMappings> pBinding(new TMidiActionMappings());
  pBinding->Action() = TString(u"Transport:Playback:Start");
  TPtr<TMidiMapping> pMapping(new TMidiMapping());
  // The channel and number are set through the observables and read back below through the plain
  // accessors.
  pMapping->ChannelObservable() = 2;
  pMapping->CCNumberOrNoteObservable() = 64;
  pBinding->MidiMappings().Append(pMapping.Get());
  pSong->mpMidiMapper->ActionMappings().Append(pBinding.Get());

  const std::string xml = SaveText(*pSong);
  // The mapping's own members follow as the mapping writes them.
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<MapperTestSong doc_version=\"0\">\n"
      "  <MidiMapper>\n"
      "    <ActionMappings>\n"
      "      <ActionMapping>\n"
      "        <Action>Transport:Playback:Start</Action>\n"
      "        <MidiMappings>\n"
      "          <MidiMapping>\n";
  // Comparing just the beginning keeps this check independent of the members a mapping writes
  // after its opening tag.
  EXPECT_EQ(xml.substr(0, head.size()), head);
  // The OSC mapper saves nothing, and an empty element is left out.
  EXPECT_EQ(xml.find("OscMapper"), std::string::npos);

  // Loading into a fresh song ensures that what is found afterwards came from the text.
  TPtr<TMapperTestSong> pRead(new TMapperTestSong());
  pRead->LoadFromMemory(ToBytes(xml));
  ASSERT_EQ(pRead->mpMidiMapper->ActionMappings().NodeCount(), 1);
  TMidiActionMappings* pReadBinding = pRead->mpMidiMapper->ActionMappings().At(0);
  EXPECT_EQ(pReadBinding->Action().Value(), TString(u"Transport:Playback:Start"));
  ASSERT_EQ(pReadBinding->MidiMappings().NodeCount(), 1);
  EXPECT_EQ(pReadBinding->MidiMappings().At(0)->Channel(), 2);
  EXPECT_EQ(pReadBinding->MidiMappings().At(0)->CCNumberOrNote(), 64);
  // Saving the loaded song must give the identical text, which also covers the mapping members
  // that are not checked one by one.
  EXPECT_EQ(SaveText(*pRead), xml);
}

}  // namespace

}  // namespace velmora
