#pragma once

namespace velmora {

// A song keeps the playback rules of the engine version it was made with.
// Each name is the first version that plays by the rule it names; songs of
// a smaller version keep the older rule.

// Pitch slides and glides of the old step units scale with the sample's
// own rate factor.
constexpr int kEngineVersionRateFactorPitch = 1;
// A channel frees once its level falls below a threshold, not after hold
// times.
constexpr int kEngineVersionLevelSilence = 2;
// Lines per beat and ticks per line are independent settings ("ZK", "ZL"),
// and the modulation timing and envelope steps follow them.
constexpr int kEngineVersionNewTiming = 3;
// Jumping in the song replays the notes that would sound there.
constexpr int kEngineVersionAutoseek = 3;
// Pitch effects and tick triggers act on playing and note-off released
// channels, no longer on those released by a new note.
constexpr int kEngineVersionPlayingChannelRules = 3;
// An empty note with a volume level sends polyphonic aftertouch.
constexpr int kEngineVersionEmptyNoteAftertouch = 4;
// A volume or panning field's digit 0 repeats the column's last digit.
constexpr int kEngineVersionFieldDigitMemory = 4;
// A note-off's release velocity reaches the velocity tracker.
constexpr int kEngineVersionReleaseVelocity = 4;
// Slides, arpeggios, vibratos and pitch glides step by the ticks per line.
constexpr int kEngineVersionTickScaledEffects = 4;
// Thirteen channels a note column instead of seven.
constexpr int kEngineVersionThirteenChannels = 5;
// A stolen channel is the oldest one, not the quietest.
constexpr int kEngineVersionStealOldest = 5;
// A note carries its volume and panning in its note-on alone.
constexpr int kEngineVersionNoteCarriesLevels = 5;
// The silence threshold rises from 2^-16 to 2^-12.
constexpr int kEngineVersionRaisedSilenceThreshold = 5;
// A glide brings a released channel back to playing.
constexpr int kEngineVersionGlideRevives = 6;
// A glide of full amount jumps to its target.
constexpr int kEngineVersionGlideJump = 6;

}  // namespace velmora
