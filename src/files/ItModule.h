#pragma once

namespace velmora {

class TFile;
class TVelmoraSong;

// Reads an Impulse Tracker module (the file at its start) into a new
// song: header, orders, patterns in the older command set the song's
// compatibility passes then convert, the channels' panning and volume on
// the track mixers, and instruments or plain samples. A refusal throws
// TReadableException. The file handler's import runs the song's passes
// after it (TFileHandler::ImportItModule).
void ReadItModule(TFile& file, TVelmoraSong& song);

}  // namespace velmora
