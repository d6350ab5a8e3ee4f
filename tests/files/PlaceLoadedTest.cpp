/*
 * Checks the last stage of loading: putting a loaded song, device chain, modulation set or keyzone
 * map in place, naming its preset after the file and folder, and reporting what went wrong. The
 * loaded objects are built in memory and handed straight to the placing functions, with folders
 * that mostly serve as names. Script import hooks are tested through the handler as well, by
 * category and extension. Much of this runs over shared state such as the current player, the MIDI
 * singleton and the installed callbacks; those that point to a test's local objects have to be
 * taken out before the objects go.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "audio_io/midi/MidiIO.h"
#include "document/undo/ActionRecord.h"
#include "files/CommentDialogHooks.h"
#include "files/FileHandlerTestSupport.h"
#include "files/FileKinds.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "foundation/application/ApplicationState.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/devices/TrackTestSupport.h"
#include "model/devices/presets/PresetLibraries.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/GlobalSongData.h"
#include "model/song/PatternSequence.h"
#include "model/song/PlexaSong.h"
#include "scripting/ScriptingFileImportHooks.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

// A preset node with a user folder, two libraries and two preset kinds.
class TPlacedPresetNode : public TPresetDocumentNode {
 public:
  TDirectory UserPresetFolder() const override { return mUserFolder; }
  TList<TPresetLibrary> PresetLibraries() const override { return mLibraries; }
  // These extensions are the ones cut from a file name when it becomes a preset name. With ".txt"
  // not among them, "Mine.txt" keeps its ending.
  TStringList PresetFileWildcards() const override {
    TStringList wildcards;
    wildcards.Append(Text("*.xvmt"));
    wildcards.Append(Text("*.vmt"));
    return wildcards;
  }
  // Both fields are filled in directly by the test and handed out by the overrides above.
  TDirectory mUserFolder;
  TList<TPresetLibrary> mLibraries;
};

class PlaceLoadedTest : public FileHandlerTest {
 protected:
  // Only builds a path by appending to the fixture's folder; nothing is created on disk. Callers
  // write the closing slash themselves.
  TDirectory Sub(const std::string& path) const { return TDirectory(Text(mFolder + path)); }

  // An unchecked cast, valid while instrument 0 of the test song is a TVelmoraInstrument.
  TVelmoraInstrument& Instrument() const { return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(0)); }
};

TEST_F(PlaceLoadedTest, LoadedFileBecomesTheSelectedPresetByWhereItCameFrom) {
  TPlacedPresetNode node;
  node.mUserFolder = Sub("User/Chains/");
  node.mLibraries.Append(TPresetLibrary{Sub("Libs/Bundled/"), Text("Bundled Content")});
  node.mLibraries.Append(TPresetLibrary{Sub("Libs/Other/"), Text("Other Lib")});
  // A folder below the temporary one, so that both the temporary folder itself and something
  // inside it can be tried.
  TDirectory inTemp = TDirectory::Temp();
  inTemp.Descend(Text("Extracted"));

  // mFolder and mName are the input; mPreset and mLibrary are what the node has to show
  // afterwards.
  struct TCase {
    TDirectory mFolder;
    std::string mName;
    std::string mPreset;
    std::string mLibrary;
  };
  // The rows run in order on one node, and the last two expect what the "Mine.txt" row left
  // behind, so a new row must not go between them. Below the user folder or a library, the
  // subfolder becomes a prefix: "Wide.vmt" in "Pads/" gives "Pads - Wide", and "Room.xvmt" in
  // "Drums/" gives "Drums - Room". Elsewhere the name stands without prefix or library.
  const TCase cases[] = {
      {Sub("User/Chains/"), "Warm.xvmt", "Warm", Utf8(UserLibraryName())},
      {Sub("User/Chains/Pads/"), "Wide.vmt", "Pads - Wide", Utf8(UserLibraryName())},
      {Sub("Libs/Other/Drums/"), "Room.xvmt", "Drums - Room", "Other Lib"},
      {Sub("Elsewhere/"), "Mine.xvmt", "Mine", ""},
      // An unknown extension stays.
      {Sub("Elsewhere/"), "Mine.txt", "Mine.txt", ""},
      // From the temporary folder nothing changes.
      {inTemp, "Temp.xvmt", "Mine.txt", ""},
      {TDirectory::Temp(), "Temp.xvmt", "Mine.txt", ""},
  };
  for (const TCase& entry : cases) {
    // Set anew for each row, since selecting a preset clears the flag. A flag still set afterwards
    // shows that the call left the node alone, which is right only for the temporary folder.
    node.MarkModified();
    SelectPresetOfLoadedFile(node, entry.mFolder, Text(entry.mName));
    EXPECT_EQ(Utf8(node.SelectedPresetName()), entry.mPreset) << entry.mName;
    EXPECT_EQ(Utf8(node.SelectedPresetLibrary()), entry.mLibrary) << entry.mName;
    // The temporary folder itself counts just as much as any folder below it, hence the two
    // conditions.
    const bool fromTemp = entry.mFolder.Path().Compare(TDirectory::Temp().Path()) == 0 ||
                          IsInsideDirectory(entry.mFolder, TDirectory::Temp());
    EXPECT_EQ(node.SelectedPresetIsModified(), fromTemp) << entry.mName;
  }
}

namespace {

// Tells the devices apart by their dynamic type, so only the two test devices are given a plug-in
// name to report.
TString MissingPluginOf(const TFilterDevice& device) {
  if (dynamic_cast<const TDelayTestDevice*>(&device)) return TString(u"Delay VST");
  if (dynamic_cast<const TReverbTestDevice*>(&device)) return TString(u"Reverb VST");
  return TString();
}

}  // namespace

TEST_F(PlaceLoadedTest, ChainReplacesOrAppendsByTheOptionAndReportsMissingPlugins) {
  // This one document supplies all three placements below. Placing must therefore leave the loaded
  // chain with its two devices, or the later counts would come out too low.
  TChainTestDocument loadedDocument;
  TTestChain& loaded = *loadedDocument.mpChain;
  loaded.InsertDevice(new TDelayTestDevice(), 0);
  loaded.InsertDevice(new TReverbTestDevice(), 1);
  TInstrumentSampleGenerator& generator = Instrument().SampleGenerator();
  const int chainsBefore = generator.DeviceChainCount();
  VelmoraTest::ListDevices({{u"Delay", u"TDelayTestDevice"}, {u"Reverb", u"TReverbTestDevice"}},
                           u"Audio/Effects/Native");
  // The query is shared beyond this test, so it is taken out again at the end.
  SetMissingPluginNameQuery(&MissingPluginOf);
  VelmoraTest::TDialogScript dialogs;

  Handler().PlaceLoadedSampleDeviceChain(loaded, Instrument(), Sub("Elsewhere/"), Text("Two.xvmt"));
  TSampleFilterDeviceChain* target = generator.SelectedDeviceChain();
  ASSERT_NE(target, nullptr);
  // An existing chain is reused; only a generator without chains gets a new one, hence at least 1.
  EXPECT_EQ(generator.DeviceChainCount(), std::max(chainsBefore, 1));
  // A fixed first device is part of DeviceCount but is neither replaced nor loaded, so each
  // expected count is shifted by it. With one, the counts are 3 after replacing and 5 after
  // appending; without, 2 and 4.
  const int fixed = target->HasFixedFirstDevice() ? 1 : 0;
  EXPECT_EQ(target->DeviceCount(), fixed + 2);
  EXPECT_EQ(Utf8(target->SelectedPresetName()), "Two");
  // Both missing plug-ins share a single dialog, listed in chain order, instead of one dialog
  // each.
  ASSERT_EQ(dialogs.mShown.size(), 1u);
  EXPECT_EQ(dialogs.mShown[0],
            "Missing plugins: The following plugins failed to open or could not be found:\n\nDelay VST, Reverb VST");

  // Replacing again keeps two; appending adds, and leaves the preset.
  Handler().PlaceLoadedSampleDeviceChain(loaded, Instrument(), Sub("Elsewhere/"), Text("Again.xvmt"));
  EXPECT_EQ(target->DeviceCount(), fixed + 2);
  // Both calls so far ran with the option as it stood and replaced the devices; only from here on
  // does a load append.
  Handler().DeviceChainImportPrefs().mReplaceExistingDevices = false;
  Handler().PlaceLoadedSampleDeviceChain(loaded, Instrument(), Sub("Elsewhere/"), Text("Appended.xvmt"));
  EXPECT_EQ(target->DeviceCount(), fixed + 4);
  EXPECT_EQ(Utf8(target->SelectedPresetName()), "Again");
  SetMissingPluginNameQuery(nullptr);
}

TEST_F(PlaceLoadedTest, ImportUsesTheFirstMatchingHookAndReportsItsResult) {
  std::vector<std::string> calls;
  // Registers a hook that notes its tag and the file name and returns a fixed result. The stored
  // function refers to the local calls vector, so it may run only while this test is active. Hooks
  // are tried in the order they are added here.
  const auto hook = [&calls](const char* category, std::vector<const char*> extensions, const char* tag, bool result) {
    TScriptingFileImportHooks::TFileImportHook entry;
    entry.mCategory = Text(category);
    for (const char* extension : extensions) entry.mExtensions.Append(Text(extension));
    entry.mImport = [&calls, tag, result](const TString& path) {
      calls.push_back(std::string(tag) + " " + Utf8(ExtractFileName(path)));
      return result;
    };
    TScriptingFileImportHooks::Instance()->AddFileImportHook(entry);
  };
  // "a.RAW8" fits the first three hooks, since neither category nor extension depends on case, but
  // only the first may run. "b.wav" fits just the "*" of the third, whose false result has to come
  // back as a failed import.
  hook("sample", {"zzz", "raw8"}, "first", true);
  hook("SAMPLE", {"raw8"}, "second", true);
  hook("Sample", {"*"}, "any", false);
  hook("Instrument", {"boom"}, "instrument", true);
  TScriptingFileImportHooks::TFileImportHook throwing;
  throwing.mCategory = Text("Phrase");
  throwing.mExtensions.Append(Text("bad"));
  // The exception must not leave ImportWithFileImportHook. Its text becomes an error message and
  // the call returns false.
  throwing.mImport = [](const TString&) -> bool { throw TReadableException(TString(u"Script error: nil value")); };
  TScriptingFileImportHooks::Instance()->AddFileImportHook(throwing);

  VelmoraTest::TMessageRecorder messages;
  const TDirectory folder = Sub("In/");
  EXPECT_TRUE(Handler().ImportWithFileImportHook(kFileKindSample, folder, Text("a.RAW8")));
  EXPECT_FALSE(Handler().ImportWithFileImportHook(kFileKindSample, folder, Text("b.wav")));
  // No hook claims it: false, nothing but the first line shown.
  EXPECT_FALSE(Handler().ImportWithFileImportHook(kFileKindSkin, folder, Text("c.boom")));
  // Here a hook was found but threw, so the script's error stands in place of the usual "failed to
  // load!" line.
  EXPECT_FALSE(Handler().ImportWithFileImportHook(kFileKindPhrase, folder, Text("d.bad")));
  // No hook category belongs to this kind, so not even the "raw8" extension, which two hooks know,
  // gets the file imported.
  EXPECT_FALSE(Handler().ImportWithFileImportHook(TFileKind(42), folder, Text("e.raw8")));
  EXPECT_EQ(calls, (std::vector<std::string>{"first a.RAW8", "any b.wav"}));
  // The full list also shows what must not appear: "c.boom" and "e.raw8" have their first line
  // only. The extension of "c.boom" is known to the Instrument hook alone, so a matching extension
  // without the category isn't enough.
  EXPECT_EQ(messages.mMessages,
            (std::vector<std::string>{"0: Importing 'a.RAW8'...", "0: 'a.RAW8' was successfully loaded.",
                                      "0: Importing 'b.wav'...", "0: 'b.wav' failed to load!",
                                      "0: Importing 'c.boom'...", "0: Importing 'd.bad'...",
                                      "2: Script error: nil value", "0: Importing 'e.raw8'..."}));
}

// A tool reloaded while its importer runs rebuilds the hook list under the
// running call.
TEST_F(PlaceLoadedTest, ImportSurvivesTheHookListRebuiltDuringTheCall) {
  std::string imported;
  TScriptingFileImportHooks::TFileImportHook hook;
  hook.mCategory = Text("Sample");
  hook.mExtensions.Append(Text("raw8"));
  const std::string tag = "the importer of a tool that reloads itself";
  // The tag is captured by value and so lives inside the function object. The first statement
  // empties the list that holds the hook, and the next one still reads the tag, which works only
  // if the caller runs a copy of its own and not the entry in the list.
  hook.mImport = [&imported, tag](const TString& path) {
    TScriptingFileImportHooks::Instance()->RemoveAllFileImportHooks();
    imported = tag + " " + Utf8(ExtractFileName(path));
    return true;
  };
  TScriptingFileImportHooks::Instance()->AddFileImportHook(hook);
  EXPECT_TRUE(Handler().ImportWithFileImportHook(kFileKindSample, Sub("In/"), Text("a.raw8")));
  EXPECT_EQ(imported, tag + " a.raw8");
}

// At namespace scope because the setter's lambda captures nothing and so couldn't reach a local
// variable.
TDocumentRoot* gApplicationSong = nullptr;

TEST_F(PlaceLoadedTest, ActivationEmptiesUndoAndBothModifiedFlags) {
  // The application takes the song, and only an activation with one.
  gApplicationSong = nullptr;
  SetApplicationSongSetter([](TDocumentRoot* song) { gApplicationSong = song; });
  Handler().ActivateLoadedSong(nullptr, Sub("Songs/"), Text("Demo.xvms"), true);
  EXPECT_EQ(gApplicationSong, nullptr);
  {
    // The inner block ends the undo scope, so the renaming is a finished undo step before CanUndo
    // is asked.
    TUndoManeuverScope step(mpSong.Get());
    Instrument().Name() = TString(u"Renamed");
  }
  mpSong->SetModified();
  // Both conditions are asserted first; otherwise the checks after the activation could pass on a
  // song that had nothing to clear.
  ASSERT_TRUE(mpSong->CanUndo());
  ASSERT_TRUE(mpSong->IsModifiedSinceBackup());
  Handler().ActivateLoadedSong(mpSong.Get(), Sub("Songs/"), Text("Demo.xvms"), true);
  EXPECT_FALSE(mpSong->CanUndo());
  EXPECT_FALSE(mpSong->IsModified());
  EXPECT_FALSE(mpSong->IsModifiedSinceBackup());
  // The song's file name is the folder's path with the name joined to it, ready for a later save
  // to the same place.
  EXPECT_EQ(Utf8(mpSong->FileName()), mFolder + "Songs/Demo.xvms");
  EXPECT_EQ(gApplicationSong, mpSong.Get());
  // Takes the lambda out again, as later activations would otherwise keep writing to the variable.
  SetApplicationSongSetter(nullptr);
}

TEST_F(PlaceLoadedTest, ActivationReportsTheSongsMissingPluginsAfterAFullLoad) {
  // With no name of its own, the track shows up in the report by its number, counted from 1 with
  // two digits: track 0 becomes "Track 01".
  mpSong->Track(0)->SetName(TString());
  const TPtr<TAudioPluginDevice> pMissing(
      new TAudioPluginDevice(kPluginArchitectureVst, Text("A"), Text("A"), Text("A"), false));
  mpSong->SequencerTrack(0)->TrackDeviceChain()->AppendDevice(pMissing.Get());
  // The wording differs from the chain's dialog, where "failed to open" comes first and the names
  // follow in one row. Here each entry has its own line, led by the track.
  const std::string box =
      "Missing plugins: The following plugins could not be found or failed to open:\n\nTrack 01: A\n";
  for (const bool full : {false, true}) {
    VelmoraTest::TDialogScript dialogs;
    Handler().ActivateLoadedSong(mpSong.Get(), Sub("Songs/"), Text("Demo.xvms"), full);
    // Counts this one text and doesn't compare the whole list, so other dialogs of an activation
    // don't matter.
    EXPECT_EQ(std::count(dialogs.mShown.begin(), dialogs.mShown.end(), box), full ? 1 : 0);
  }
}

// MIDI processing is off from the new song to its activation; every way
// out, a failed load too, switches it on again and tells the player.
TEST_F(PlaceLoadedTest, SongLoadSwitchesMidiOffUntilTheActivation) {
  InitializeMidiIO();
  TMidiIO& midi = *TMidiIO::Instance();
  TTestPlayer player;
  SetFileHandlerPlayer(&player);
  // MIDI has to be running first, or the check that NewSongForLoading switches it off would prove
  // nothing.
  midi.Start();
  for (const bool loaded : {true, false}) {
    SCOPED_TRACE(loaded);
    player.mMidiReenabled = 0;
    // The new song is held for the whole round. In the second round it is not handed over: the
    // null song given to the activation stands for a failed load.
    const TPtr<TVelmoraSong> song = NewSongForLoading();
    EXPECT_FALSE(midi.IsRunning());
    Handler().ActivateLoadedSong(loaded ? song.Get() : nullptr, Sub("Songs/"), Text("Demo.xvms"), true);
    EXPECT_TRUE(midi.IsRunning());
    EXPECT_EQ(player.mMidiReenabled, 1);
  }
  // Already on: nothing to tell.
  player.mMidiReenabled = 0;
  // The loop left MIDI running, so this activation has nothing to switch on and the player must
  // not be told.
  Handler().ActivateLoadedSong(nullptr, Sub("Songs/"), Text("Demo.xvms"), true);
  EXPECT_EQ(player.mMidiReenabled, 0);
  // The player is local, so it is taken out before it goes. The MIDI singleton is shut down first,
  // and only after that are the functions that create and destroy it cleared.
  SetFileHandlerPlayer(nullptr);
  ShutdownMidiIO();
  SetGlobalSlotCreator(TSingleton<TMidiIO>::Slot(), nullptr);
  SetGlobalSlotDestroyer(TSingleton<TMidiIO>::Slot(), nullptr);
}

// Counts the dialog requests. The hook's lambda captures nothing, so the counter can't be a local
// of the test.
int gSongCommentsShown = 0;

// The song's "Show comments after loading" asks for its dialog once a full
// load is activated; a partial load, the template song or the switch off
// ask for none.
TEST_F(PlaceLoadedTest, ActivationOpensTheSongCommentsByTheSwitch) {
  TCommentDialogHooks hooks;
  hooks.mpShowSongComments = [](TVelmoraSong*) { ++gSongCommentsShown; };
  InstallCommentDialogHooks(hooks);
  struct TCase {
    bool mSwitch;
    const char* mName;
    bool mFull;
    int mShown;
  };
  // The first row is the one that shows the dialog. Each of the others changes a single input
  // against it, so a failing row names the condition that broke.
  const TCase cases[] = {{true, "Demo.xvms", true, 1},
                         {false, "Demo.xvms", true, 0},
                         {true, "Demo.xvms", false, 0},
                         {true, "TemplateSong.xvms", true, 0}};
  for (const TCase& c : cases) {
    // Names the row in a failure, for example "Demo.xvms on full" for the first one.
    SCOPED_TRACE(c.mName + std::string(c.mSwitch ? " on" : " off") + (c.mFull ? " full" : ""));
    gSongCommentsShown = 0;
    mpSong->GlobalSongData()->ShowSongCommentsAfterLoading() = c.mSwitch;
    Handler().ActivateLoadedSong(mpSong.Get(), Sub("Songs/"), Text(c.mName), c.mFull);
    EXPECT_EQ(gSongCommentsShown, c.mShown);
  }
  // Empty hooks replace the test's own, so later activations don't reach the counter.
  InstallCommentDialogHooks(TCommentDialogHooks());
}

TEST_F(PlaceLoadedTest, TemplateSongSkipsTheExtrasCaseSensitively) {
  TTestPlayer player;
  SetFileHandlerPlayer(&player);
  TVelmoraSongViewsPrefs::Instance()->mAutoPlaySongsAfterLoading = true;
  mpSong->PatternSequence()->SetCurrentPosition(0);

  // mStarts adds up over the three calls and is not reset. The two that must not start playback
  // therefore come first, and the last has to bring it to exactly 1.
  Handler().ActivateLoadedSong(mpSong.Get(), Sub("Templates/"), Text("TemplateSong.xvms"), true);
  EXPECT_EQ(player.mStarts, 0);
  Handler().ActivateLoadedSong(mpSong.Get(), Sub("Songs/"), Text("Other.xvms"), false);
  EXPECT_EQ(player.mStarts, 0);
  // Same folder and a full load, but the name differs from the template's in case. It counts as an
  // ordinary song, so the exact file name decides and not the folder.
  Handler().ActivateLoadedSong(mpSong.Get(), Sub("Templates/"), Text("templatesong.xvms"), true);
  EXPECT_EQ(player.mStarts, 1);
  EXPECT_EQ(mpSong->PatternSequence()->CurrentPosition(), 0);
  SetFileHandlerPlayer(nullptr);
}

TEST_F(PlaceLoadedTest, NewSongForLoadingQuietsThePlayerAndBecomesCurrent) {
  TTestPlayer player;
  SetFileHandlerPlayer(&player);
  {
    // The block limits the new song's life. It is the current song while this pointer holds it,
    // and once it is released, the fixture's song has to be current again.
    const TPtr<TVelmoraSong> song = NewSongForLoading();
    EXPECT_EQ(player.mPanics, 1);
    EXPECT_EQ(CurrentSong(), song.Get());
    EXPECT_EQ(dynamic_cast<TPlexaSong*>(song.Get()), nullptr);  // not in plug-in mode
  }
  EXPECT_EQ(CurrentSong(), mpSong.Get());
  SetFileHandlerPlayer(nullptr);
}

TEST_F(PlaceLoadedTest, ModulationSetAndKeyzonesTakeTheirPlaceAndPreset) {
  TInstrumentSampleGenerator& generator = Instrument().SampleGenerator();
  TPtr<TSampleModulationSet> loaded(new TSampleModulationSet());
  PlaceLoadedModulationSet(*loaded, Instrument(), Sub("Elsewhere/"), Text("Env"));
  ASSERT_NE(generator.SelectedModulationSet(), nullptr);
  // "Env" has no extension to cut and its folder belongs to no library, so the preset takes the
  // name unchanged.
  EXPECT_EQ(Utf8(generator.SelectedModulationSet()->SelectedPresetName()), "Env");

  // Marked as modified first, so the cleared flags below are the work of the call. No keyzones are
  // passed in: the call takes the generator as already filled and only settles its flags and the
  // preset name of its split map.
  generator.SetModified();
  PlaceLoadedKeyzones(generator, Sub("Elsewhere/"), Text("Kit"));
  EXPECT_FALSE(generator.IsModified());
  EXPECT_FALSE(generator.IsModifiedSinceBackup());
  EXPECT_EQ(Utf8(generator.SplitMap().SelectedPresetName()), "Kit");
}

}  // namespace velmora
