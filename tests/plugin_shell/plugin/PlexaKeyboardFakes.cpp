/*
 * Each call a fake receives becomes one line of text appended in call order, so a test can compare
 * a whole sequence with literal strings. The phrase editor's key methods append first and then
 * return the answer the test has set, so a refused key is recorded too.
 */
#include "PlexaKeyboardFakes.h"

namespace velmora {
namespace PlexaTest {

namespace {

// Key code 36 without modifiers, pressed, gives "edit 36/0 down" when what is "edit".
std::string KeyText(const char* what, const TKeyboardKey& key, bool released) {
  return std::string(what) + " " + std::to_string(key.KeyCode()) + "/" +
         std::to_string(key.Modifiers()) + (released ? " up" : " down");
}

}  // namespace

void TRecordingLiveInput::PostNoteOn(int32_t sample, int32_t note, int32_t velocity,
                                     bool octaveRelative) {
  // Only a note that is not octave relative gets a mark, " absolute" at the end.
  mPosted.push_back("on " + std::to_string(note) + " velocity " + std::to_string(velocity) +
                    " sample " + std::to_string(sample) + (octaveRelative ? "" : " absolute"));
}

void TRecordingLiveInput::PostNoteOff(int32_t note) {
  mPosted.push_back("off " + std::to_string(note));
}

bool TRecordingPhraseEditor::HandleEditKey(const TKeyboardKey& key, bool released) {
  mCalls.push_back(KeyText("edit", key, released));
  return mUsesEditKeys;
}

bool TRecordingPhraseEditor::HandlePianoKey(const TKeyboardKey& key, bool released) {
  mCalls.push_back(KeyText("piano", key, released));
  return mUsesPianoKeys;
}

bool TRecordingPhraseEditor::HandleSelectionKey(const TKeyboardKey& key) {
  // This call has no released flag, so its text ends in " down".
  mCalls.push_back(KeyText("selection", key, false));
  return mUsesSelectionKeys;
}

void TRecordingEditorFrame::ShowPhraseEditor() {
  mPhraseEditorShown = true;
  mCalls.push_back("show phrase editor");
}

void TRecordingEditorFrame::HidePhraseEditor() {
  mPhraseEditorShown = false;
  mCalls.push_back("hide phrase editor");
}

void TRecordingEditorFrame::CycleFocus(TWindow& window, bool forward) {
  // Only the address is kept, so the window must still exist when a test uses it.
  mpFocusWindow = &window;
  mCalls.push_back(forward ? "focus next" : "focus previous");
}

}  // namespace PlexaTest
}  // namespace velmora
