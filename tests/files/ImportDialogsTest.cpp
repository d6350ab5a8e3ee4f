/*
 * Loads files through the document handler with their options asked for, and checks which dialog
 * comes up and what its answer changes. TDialogAnswers is the presenter: during Load it receives
 * the dialog, lets the test's mUser edit it and presses mKey, so the dialog is closed again when
 * Load returns. The fixture's sample readers note file names instead of decoding, and the tests
 * tell apart the options of the dialog, of the handler and of the defaults in
 * TVelmoraSongViewsPrefs. The last tests cover TMidiDevicePopup, which ties the list of MIDI
 * outputs to a device name option.
 */
#include <functional>
#include <string>
#include <vector>

#include "audio_io/midi/MidiDevice.h"
#include "audio_io/midi/MidiIO.h"
#include "files/FileKinds.h"
#include "files/ImportDialogs.h"
#include "files/MidiDevicePopup.h"
#include "files/MidiFileBytes.h"
#include "files/ZippedDocumentTestSupport.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "model/song/GlobalSongData.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

using TTexts = std::vector<std::string>;

// Presents every dialog to the test: writes down its caption, lets the
// test act as the user, then presses the chosen button.
class TDialogAnswers {
 public:
  // The presenter is a plain function without a context, so it finds its object through sCurrent.
  // That allows one living TDialogAnswers at a time, and sCurrent is set before Present can be
  // called.
  TDialogAnswers() {
    sCurrent = this;
    InstallImportDialogPresenter(&Present);
  }
  // Takes the presenter out first, so that Present can't run with sCurrent already null.
  ~TDialogAnswers() {
    InstallImportDialogPresenter(nullptr);
    sCurrent = nullptr;
  }

  // May stay empty; the dialog is then answered with the options it came up with.
  std::function<void(TImportDialog&)> mUser;
  // The key the user presses last: 'l' loads, 'c' cancels.
  char16_t mKey = u'l';
  TTexts mCaptions;
  // Holds on to the dialog beyond its closing, so a test can still ask for its file name and state
  // after Load.
  TPtr<TImportDialog> mpLast;

 private:
  static void Present(const TPtr<TImportDialog>& dialog) {
    TDialogAnswers& answers = *sCurrent;
    answers.mCaptions.push_back(Utf8(dialog->Caption()));
    answers.mpLast = dialog;
    // The edits have to come before the key, because 'l' loads with the options as they are at
    // that moment.
    if (answers.mUser) {
      answers.mUser(*dialog);
    }
    dialog->HandleKey(answers.mKey);
  }
  static inline TDialogAnswers* sCurrent = nullptr;
};

// Prepares a small file for each import dialog, and readers that record which route a sample took:
// mAudioRead for audio files, mRawRead for raw ones.
class ImportDialogsTest : public ZippedDocumentTest {
 protected:
  ImportDialogsTest() {
    Handler().SetSampleReaders(
        [this](const TDirectory&, const TString& fileName, TSample&) {
          mAudioRead.push_back(Utf8(fileName));
          Handler().Counters()->mLoadStarted.store(1);
          return true;
        },
        [this](const TDirectory&, const TString& fileName, TSample&) {
          mRawRead.push_back(Utf8(fileName));
          Handler().Counters()->mLoadStarted.store(1);
          return true;
        });
    VelmoraTest::WriteFileText(mFolder + "Snare.wav", "RIFF");
    VelmoraTest::WriteFileText(mFolder + "Data.raw", "raw bytes");
    VelmoraTest::WriteFileText(mFolder + "Echo.xvmt", "<x/>");
    // Unlike the short texts above, this is a proper MIDI file, because
    // LoadStoresDefaultsOnlyWhenAsked imports it to the end and looks at the song.
    VelmoraTest::WriteFileBytes(mFolder + "Tune.mid",
                                VelmoraTest::MidiFileOfTracks(96, {VelmoraTest::TMidiBytes().NoteOn(0, 0, 60, 100)}));
    Instrument().SampleGenerator().InsertSample(0, false, false, 0);
    Instrument().SampleGenerator().SetSelectedSampleIndex(0);
  }
  ~ImportDialogsTest() override {
    // The readers write to members through `this`, so a read still under way has to end before the
    // members are destroyed.
    WaitFor([this] { return !Handler().IsLoadingSample(); });
  }

  bool Load(const std::string& name, TFileKind kind, bool trackChain = false) {
    return Handler().Load(TDirectory(Text(mFolder)), Text(name), kind,
                          {.mMode = kLoadAskingOptions, .mTrackChain = trackChain});
  }
  TVelmoraSongViewsPrefs& Defaults() const { return *TVelmoraSongViewsPrefs::Instance(); }
  // `count` is the total of both lists since they were last cleared. A name is noted before its
  // load has ended, so the wait is for the end of loading as well.
  void WaitForSampleReads(size_t count) {
    WaitFor([&] { return mAudioRead.size() + mRawRead.size() >= count && !Handler().IsLoadingSample(); });
  }

  TDialogAnswers mAnswers;
  std::vector<std::string> mAudioRead;
  std::vector<std::string> mRawRead;
};

// Load returns true in each of these cases although the dialog is cancelled: giving up is not a
// failure. With kFileKindDetect the kind is found from the file, and "Tune.mid" reaches the same
// dialog as with kFileKindSong.
TEST_F(ImportDialogsTest, AskingForOptionsOpensTheDialogOfTheFile) {
  mAnswers.mKey = u'c';
  struct TCase {
    const char* mName;
    TFileKind mKind;
    const char* mCaption;
  };
  const TCase cases[] = {
      {"Tune.mid", kFileKindSong, "MIDI file Import Options"},
      {"Snare.wav", kFileKindSample, "Audio file Import Options"},
      {"Data.raw", kFileKindSample, "Raw Audio file Import Options"},
      {"Echo.xvmt", kFileKindDeviceChain, "Device Chain Import Options"},
      {"Tune.mid", kFileKindDetect, "MIDI file Import Options"},
  };
  for (const TCase& test : cases) {
    mAnswers.mCaptions.clear();
    EXPECT_TRUE(Load(test.mName, test.mKind)) << test.mName;
    EXPECT_EQ(mAnswers.mCaptions, TTexts{test.mCaption}) << test.mName;
    EXPECT_EQ(Utf8(mAnswers.mpLast->FileName()), test.mName);
    EXPECT_TRUE(mAnswers.mpLast->IsClosed());
  }
  // Cancelled: nothing was read.
  EXPECT_TRUE(mAudioRead.empty());
  EXPECT_TRUE(mRawRead.empty());
  EXPECT_EQ(Handler().LoadedSong(), nullptr);
  EXPECT_TRUE(mMessages.mMessages.empty());

  // Songs other than MIDI files load at once.
  mAnswers.mCaptions.clear();
  // The length is given because the text contains a zero byte: without it the string would end
  // after the five characters "VMS02" instead of holding all 15.
  VelmoraTest::WriteFileText(mFolder + "Old.vms", std::string("VMS02\0 and more", 15));
  EXPECT_TRUE(Load("Old.vms", kFileKindSong));
  EXPECT_TRUE(mAnswers.mCaptions.empty());
  // The load was tried and reported an error, and yet Load returned true; here Errors() tells of
  // the failure, not the return value.
  ASSERT_EQ(Errors().size(), 1u);
}

// Undoes what mAnswers installed. Load then behaves as if the user had cancelled: it returns true
// and reads nothing.
TEST_F(ImportDialogsTest, WithoutAPresenterDialogsAreCancelled) {
  InstallImportDialogPresenter(nullptr);
  EXPECT_TRUE(Load("Tune.mid", kFileKindSong));
  EXPECT_TRUE(Load("Snare.wav", kFileKindSample));
  EXPECT_EQ(Handler().LoadedSong(), nullptr);
  EXPECT_TRUE(mAudioRead.empty());
}

// The defaults are changed before the dialogs are made, since a dialog takes its copy when it is
// constructed. These dialogs are neither presented nor loaded from, so an empty folder and file
// name will do for three of them.
TEST_F(ImportDialogsTest, NewDialogsCopyTheDefaults) {
  Defaults().mpMidiImportPrefs->mLinesPerBeat.SetValue(8);
  Defaults().mpMidiImportPrefs->mMidiDeviceName.SetValue(Text("Out"));
  Defaults().mpRawImportPrefs->mSkipHeaderBytes.SetValue(44);
  Defaults().mpWavImportPrefs->mImportLoops.SetValue(false);
  Defaults().mpDeviceChainImportPrefs->mReplaceExistingDevices.SetValue(false);
  const TPtr<TMidiImportDialog> midi(new TMidiImportDialog(TDirectory(Text(mFolder)), Text("Tune.mid")));
  EXPECT_EQ(midi->Options().mLinesPerBeat.Value(), 8);
  EXPECT_EQ(Utf8(midi->Options().mMidiDeviceName.Value()), "Out");
  EXPECT_TRUE(midi->mUseAsDefault.Value());
  EXPECT_FALSE(midi->IsClosed());
  // A copy: the defaults stay while the dialog is edited.
  midi->Options().mLinesPerBeat.SetValue(3);
  EXPECT_EQ(Defaults().mpMidiImportPrefs->mLinesPerBeat.Value(), 8);
  EXPECT_EQ(TRawImportDialog(TDirectory(), TString()).Options().mSkipHeaderBytes.Value(), 44);
  EXPECT_FALSE(TWavImportDialog(TDirectory(), TString()).Options().mImportLoops.Value());
  EXPECT_FALSE(TDeviceChainImportDialog(TDirectory(), TString(), false).Options().mReplaceExistingDevices.Value());
}

TEST_F(ImportDialogsTest, OptionsStayInTheirRanges) {
  TMidiImportPrefs midi;
  TRawSampleImportPrefs raw;
  // Each list holds a value below the range, the lowest, the highest and one above it, in this
  // order; the comparison below relies on that.
  const std::pair<TObservableBaseType<int>*, std::vector<int>> cases[] = {
      {&midi.mLinesPerBeat, {0, 1, 256, 257}},
      {&midi.mLinesPerPattern, {0, 1, 512, 513}},
      {&raw.mSkipHeaderBytes, {-1, 0, 1024, 1025}},
  };
  for (const auto& [value, tests] : cases) {
    std::vector<int> kept;
    for (const int test : tests) {
      value->SetValue(test);
      kept.push_back(value->Value());
    }
    // Values outside are moved to the nearest limit. For mLinesPerBeat, setting 0, 1, 256 and 257
    // reads back as 1, 1, 256 and 256.
    EXPECT_EQ(kept, (std::vector<int>{tests[1], tests[1], tests[2], tests[2]}));
  }
}

TEST_F(ImportDialogsTest, LoadStoresDefaultsOnlyWhenAsked) {
  for (const bool asDefault : {true, false}) {
    SCOPED_TRACE(asDefault);
    // Set anew in each round, as the first one stores the dialog's values here. Each start value
    // differs from what the user picks below, so a stored default can be told from an untouched
    // one.
    Defaults().mpMidiImportPrefs->mLinesPerBeat.SetValue(4);
    Defaults().mpWavImportPrefs->mImportLoops.SetValue(true);
    Defaults().mpRawImportPrefs->mBigEndian.SetValue(false);
    Defaults().mpDeviceChainImportPrefs->mReplaceExistingDevices.SetValue(true);
    // One user serves all four loads: the dialog arrives as its base type, and the cast that
    // succeeds shows which options it has.
    mAnswers.mUser = [asDefault](TImportDialog& dialog) {
      dialog.mUseAsDefault.SetValue(asDefault);
      if (auto* midi = dynamic_cast<TMidiImportDialog*>(&dialog)) {
        midi->Options().mLinesPerBeat.SetValue(7);
      } else if (auto* wav = dynamic_cast<TWavImportDialog*>(&dialog)) {
        wav->Options().mImportLoops.SetValue(false);
      } else if (auto* raw = dynamic_cast<TRawImportDialog*>(&dialog)) {
        raw->Options().mBigEndian.SetValue(true);
      } else if (auto* chain = dynamic_cast<TDeviceChainImportDialog*>(&dialog)) {
        chain->Options().mReplaceExistingDevices.SetValue(false);
      }
    };
    ASSERT_TRUE(Load("Tune.mid", kFileKindSong));
    ASSERT_NE(Handler().LoadedSong(), nullptr);
    // The song was imported with the dialog's options.
    EXPECT_EQ(Handler().LoadedSong()->GlobalSongData()->LinesPerBeat().Value(), 7);
    EXPECT_EQ(Handler().MidiImportPrefs().mLinesPerBeat.Value(), 7);
    EXPECT_EQ(Defaults().mpMidiImportPrefs->mLinesPerBeat.Value(), asDefault ? 7 : 4);
    // The new song's metronome was read too.
    WaitFor([this] { return !Handler().IsLoadingSample(); });
    // Cleared only after loading has ended; a name added later would upset the exact lists and the
    // counts waited for below.
    mAudioRead.clear();
    mRawRead.clear();

    ASSERT_TRUE(Load("Snare.wav", kFileKindSample));
    WaitForSampleReads(1);
    EXPECT_EQ(mAudioRead, TTexts{"Snare.wav"});
    EXPECT_FALSE(Handler().WavImportPrefs().mImportLoops.Value());
    // The default starts as true and the dialog sets false, so a stored default reads false: the
    // opposite of asDefault.
    EXPECT_EQ(Defaults().mpWavImportPrefs->mImportLoops.Value(), !asDefault);

    ASSERT_TRUE(Load("Data.raw", kFileKindSample));
    // Two, because "Snare.wav" is still in mAudioRead.
    WaitForSampleReads(2);
    EXPECT_EQ(mRawRead, TTexts{"Data.raw"});
    EXPECT_TRUE(Handler().RawSampleImportPrefs().mBigEndian.Value());
    EXPECT_EQ(Defaults().mpRawImportPrefs->mBigEndian.Value(), asDefault);

    // The chain file is no chain: its load reports that, with the options
    // of the dialog in the handler.
    const size_t errors = Errors().size();
    ASSERT_TRUE(Load("Echo.xvmt", kFileKindDeviceChain, true));
    EXPECT_FALSE(Handler().DeviceChainImportPrefs().mReplaceExistingDevices.Value());
    EXPECT_EQ(Defaults().mpDeviceChainImportPrefs->mReplaceExistingDevices.Value(), !asDefault);
    EXPECT_GT(Errors().size(), errors);
  }
}

TEST_F(ImportDialogsTest, CancelChangesNothing) {
  // Three different values keep the places apart: 5 in the handler, 4 in the defaults and 9 in the
  // dialog. A cancelled dialog must carry its 9 to neither of the others.
  Handler().MidiImportPrefs().mLinesPerBeat.SetValue(5);
  // 0x1B is the Escape character, which cancels like 'c'.
  for (const char16_t key : {u'c', char16_t(0x1B)}) {
    mAnswers.mKey = key;
    mAnswers.mUser = [](TImportDialog& dialog) {
      static_cast<TMidiImportDialog&>(dialog).Options().mLinesPerBeat.SetValue(9);
    };
    EXPECT_TRUE(Load("Tune.mid", kFileKindSong));
    EXPECT_TRUE(mAnswers.mpLast->IsClosed());
    EXPECT_EQ(Handler().LoadedSong(), nullptr);
    EXPECT_EQ(Handler().MidiImportPrefs().mLinesPerBeat.Value(), 5);
    EXPECT_EQ(Defaults().mpMidiImportPrefs->mLinesPerBeat.Value(), 4);
  }
  // Other keys leave the dialog open; a closed dialog loads no more.
  const TPtr<TMidiImportDialog> dialog(new TMidiImportDialog(TDirectory(Text(mFolder)), Text("Tune.mid")));
  EXPECT_FALSE(dialog->HandleKey(u'x'));
  EXPECT_FALSE(dialog->IsClosed());
  EXPECT_TRUE(dialog->HandleKey(u'c'));
  // The closed dialog still accepts Return, hence true, but starts no load.
  EXPECT_TRUE(dialog->HandleKey(u'\r'));
  EXPECT_EQ(Handler().LoadedSong(), nullptr);
}

// ---- the MIDI device chooser

namespace {

std::vector<std::string> Utf8List(const TStringList& list) {
  std::vector<std::string> texts;
  for (const TString& text : list) {
    texts.push_back(Utf8(text));
  }
  return texts;
}

}  // namespace

// mMidi puts a made-up list of outputs in place of the machine's, and mOptions lends the popup its
// device name. Both outlive the popups, which are locals of the tests.
class MidiDevicePopupTest : public ::testing::Test {
 protected:
  void SetOutputs(const std::vector<const char*>& names) { mMidi.Set(names); }

  TMidiImportPrefs mOptions;
  VelmoraTest::TScopedMidiOutputs mMidi{{"Synth A", "Synth B"}};
};

TEST_F(MidiDevicePopupTest, ItemsFollowTheOutputsAndTheName) {
  mOptions.mMidiDeviceName.SetValue(Text("Synth B"));
  const TPtr<TMidiDevicePopup> popup(new TMidiDevicePopup(mOptions.mMidiDeviceName));
  // "None" takes index 0, so an output's index in the popup is one more than its place in the
  // list: "Synth B", the second output, is item 2.
  EXPECT_EQ(Utf8List(popup->Items()), (TTexts{"None", "Synth A", "Synth B"}));
  EXPECT_EQ(popup->SelectedIndex(), 2);

  popup->Pick(1);
  EXPECT_EQ(Utf8(mOptions.mMidiDeviceName.Value()), "Synth A");
  EXPECT_EQ(popup->SelectedIndex(), 1);
  // A change made past the popup shows as well: the selection follows the option's name and is not
  // remembered from the last pick.
  mOptions.mMidiDeviceName.SetValue(Text("Synth B"));
  EXPECT_EQ(popup->SelectedIndex(), 2);

  // The device went: "None" shows, the name stays until a pick.
  SetOutputs({"Synth B2", "Synth A"});
  // "Synth B2" merely starts like the wanted name. Names have to match as a whole, so the
  // selection falls back to "None".
  EXPECT_EQ(Utf8List(popup->Items()), (TTexts{"None", "Synth B2", "Synth A"}));
  EXPECT_EQ(popup->SelectedIndex(), 0);
  EXPECT_EQ(Utf8(mOptions.mMidiDeviceName.Value()), "Synth B");
  // It came back at another place.
  SetOutputs({"Synth A", "Synth C", "Synth B"});
  EXPECT_EQ(popup->SelectedIndex(), 3);

  // With three outputs the items run from 0 to 3. Item 0 is "None", while 4 and -1 lie outside the
  // list; all three picks clear the name. It is set to "Synth C" before each pick so that the
  // clearing shows.
  for (const int pick : {0, 4, -1}) {
    mOptions.mMidiDeviceName.SetValue(Text("Synth C"));
    popup->Pick(pick);
    EXPECT_EQ(Utf8(mOptions.mMidiDeviceName.Value()), "") << pick;
    EXPECT_EQ(popup->SelectedIndex(), 0) << pick;
  }
}

// Making a popup must not write to the option: a name whose device is absent survives, although
// "None" is shown as selected.
TEST_F(MidiDevicePopupTest, WithoutOutputsOnlyNoneIsOffered) {
  SetOutputs({});
  mOptions.mMidiDeviceName.SetValue(Text("Gone"));
  const TPtr<TMidiDevicePopup> popup(new TMidiDevicePopup(mOptions.mMidiDeviceName));
  EXPECT_EQ(Utf8List(popup->Items()), TTexts{"None"});
  EXPECT_EQ(popup->SelectedIndex(), 0);
  EXPECT_EQ(Utf8(mOptions.mMidiDeviceName.Value()), "Gone");
}

}  // namespace velmora
