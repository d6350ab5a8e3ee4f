#pragma once

#include "editors/device_editors/DeviceEditorTestSupport.h"
#include "model/devices/SampleMixerDevice.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/SequencerTrack.h"
#include "model/song/SongModelClasses.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace DeviceEditorTest {

// Editors of devices in a song: one sequencer track and the master, three
// instruments named "Bass", a name too long for any box, and an unnamed
// one. The views go before the song.
class SongDeviceEditorFixture : public DeviceEditorFixture {
 protected:
  // Every suite: the fixture's teardown drops every registered class.
  static void SetUpTestSuite() {
    DeviceEditorFixture::SetUpTestSuite();
    RegisterInstrumentModelClasses();
    RegisterSongModelClasses();
    RegisterDocumentNodeClass(u"TSampleMixerDevice", &CreateDocumentNodeOfClass<TSampleMixerDevice>);
  }
  SongDeviceEditorFixture() {
    mpSong->SetNumberOfTracks(1, 1);
    mpSong->SetNumberOfInstruments(3);
    mpSong->Instrument(0)->Name() = TString(u"Bass");
    mpSong->Instrument(1)->Name() =
        TString(u"A very long instrument name that surely does not fit in the box");
    mpSong->ClearUndoHistory();
  }
  ~SongDeviceEditorFixture() override {
    for (const TPtr<TView>& view : mViews) mpFrame->RemoveChild(view.Get());
    mViews.clear();
  }
  TVelmoraInstrument& InstrumentAt(int index) const {
    return dynamic_cast<TVelmoraInstrument&>(*mpSong->Instrument(index));
  }
  TTrackFilterDeviceChain& TrackChain(int track) const {
    return *mpSong->Tracks().At(track)->TrackDeviceChain();
  }
  TSampleFilterDeviceChain& SampleChain(int instrument) const {
    TInstrumentSampleGenerator& samples = InstrumentAt(instrument).SampleGenerator();
    if (samples.DeviceChainCount() == 0) samples.InsertDeviceChain(0);
    return *samples.SampleDeviceChain(0);
  }
  // The editor at (10, y).
  template <typename TEditor, typename TDevice>
  TPtr<TEditor> ShowIn(TDevice* device, int32_t y) {
    TPtr<TEditor> view(new TEditor(device));
    view->SetPosition(10, y);
    mpFrame->AddChild(view);
    mViews.push_back(view);
    return view;
  }

  TPtr<TVelmoraSong> mpSong{new TVelmoraSong(TVelmoraSong::kPluginInstruments)};
};

}  // namespace DeviceEditorTest

}  // namespace velmora
