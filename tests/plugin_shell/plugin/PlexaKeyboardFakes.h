#pragma once

#include <string>
#include <vector>

#include "plugin_shell/plugin/PlexaKeyboardSeams.h"

namespace velmora {
namespace PlexaTest {

// Records what the computer keyboard and the key commands play; one track
// may be made to sound.
class TRecordingLiveInput : public TLiveNoteInputOverride {
 public:
  void PostNoteOn(int32_t sample, int32_t note, int32_t velocity, bool octaveRelative) override;
  void PostNoteOff(int32_t note) override;
  void PostStopAllNotes() override { mPosted.push_back("stop all"); }
  bool IsTrackSounding(int32_t track) const override { return track == mSoundingTrack; }
  void SetWindowFocusGating(bool gated) override { mFocusGated = gated; }
  // Focus reports are kept as a history, while the gating above keeps only its last value.
  void SetWindowFocused(bool focused) override { mWindowFocus.push_back(focused); }
  // Returning the moved vector leaves the member empty, so the next Take() holds only what was
  // posted since this one.
  std::vector<std::string> Take() { return std::move(mPosted); }

  // No track numbered -1 or higher equals this default, so none of those sounds until a test names
  // one.
  int32_t mSoundingTrack = -2;
  std::vector<std::string> mPosted;
  bool mFocusGated = false;
  std::vector<bool> mWindowFocus;
};

// Records the phrase editor commands; shown, focused and using keys as a
// test sets it.
class TRecordingPhraseEditor : public TPhraseEditorCommands {
 public:
  bool IsShownWithParents() const override { return mShown; }
  bool HasKeyboardFocus() const override { return mFocused; }
  bool HandleEditKey(const TKeyboardKey& key, bool released) override;
  bool HandlePianoKey(const TKeyboardKey& key, bool released) override;
  bool HandleSelectionKey(const TKeyboardKey& key) override;
  void ResetKeyState() override { mCalls.push_back("reset"); }
  void AddNoteOff() override { mCalls.push_back("note off"); }
  void AddSmartNoteOff() override { mCalls.push_back("smart note off"); }
  void AddNoteOffRow() override { mCalls.push_back("note off row"); }
  void AddSmartNoteOffRow() override { mCalls.push_back("smart note off row"); }
  void PlayStopPreview() override { mCalls.push_back("preview"); }
  std::vector<std::string> Take() { return std::move(mCalls); }

  // With these defaults the editor is hidden, unfocused and refuses every key, though a key
  // offered to it is still recorded.
  bool mShown = false;
  bool mFocused = false;
  bool mUsesEditKeys = false;
  bool mUsesPianoKeys = false;
  bool mUsesSelectionKeys = false;
  std::vector<std::string> mCalls;
};

// An editor frame on a song that records its operations.
class TRecordingEditorFrame : public TPlexaEditorFrameCommands {
 public:
  // The song is held by plain pointer and not deleted here, so it must outlive the frame.
  explicit TRecordingEditorFrame(TVelmoraSong* song) : mpSong(song) {}
  TVelmoraSong* Song() const override { return mpSong; }
  bool IsPhraseEditorShown() const override { return mPhraseEditorShown; }
  void ShowPhraseEditor() override;
  void HidePhraseEditor() override;
  void ShowAndFocusKeyzones() override { mCalls.push_back("keyzones"); }
  void ShowAndFocusWaveform() override { mCalls.push_back("waveform"); }
  void ShowAndFocusModulation() override { mCalls.push_back("modulation"); }
  void ShowAndFocusEffects() override { mCalls.push_back("effects"); }
  void FocusSampleNavigator() override { mCalls.push_back("navigator"); }
  // The caller gets the member itself: a change made through the pointer shows in
  // mDiskBrowserIsVisible and leaves no entry in mCalls.
  TObservableBaseType<bool>* DiskBrowserVisibility() override { return &mDiskBrowserIsVisible; }
  void FocusDiskBrowser() override { mCalls.push_back("focus disk browser"); }
  void CycleFocus(TWindow& window, bool forward) override;
  std::vector<std::string> Take() { return std::move(mCalls); }

  TVelmoraSong* mpSong;
  bool mPhraseEditorShown = false;
  TObservableBaseType<bool> mDiskBrowserIsVisible{false};
  TWindow* mpFocusWindow = nullptr;
  std::vector<std::string> mCalls;
};

}  // namespace PlexaTest
}  // namespace velmora
