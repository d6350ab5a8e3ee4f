#include "model/instrument/NoteScale.h"

namespace velmora {

const char* const TNoteScale::kScaleTypeNames[kScaleCount] = {"None",
                                                              "Natural Major",
                                                              "Natural Minor",
                                                              "Pentatonic Major",
                                                              "Pentatonic Minor",
                                                              "Pentatonic Egyptian",
                                                              "Blues Major",
                                                              "Blues Minor",
                                                              "Whole Tone",
                                                              "Augmented",
                                                              "Prometheus",
                                                              "Tritone",
                                                              "Harmonic Major",
                                                              "Harmonic Minor",
                                                              "Melodic Minor",
                                                              "All Minor",
                                                              "Dorian",
                                                              "Phrygian",
                                                              "Phrygian Dominant",
                                                              "Lydian",
                                                              "Lydian Augmented",
                                                              "Mixolydian",
                                                              "Locrian",
                                                              "Locrian Major",
                                                              "Super Locrian",
                                                              "Neapolitan Major",
                                                              "Neapolitan Minor",
                                                              "Romanian Minor",
                                                              "Spanish Gypsy",
                                                              "Hungarian Gypsy",
                                                              "Enigmatic",
                                                              "Overtone",
                                                              "Diminished Half",
                                                              "Diminished Whole",
                                                              "Spanish Eight-Tone",
                                                              "Nine-Tone Scale"};

const char* const TNoteScale::kScaleKeyNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                    "F#", "G",  "G#", "A",  "A#", "B"};

}  // namespace velmora
