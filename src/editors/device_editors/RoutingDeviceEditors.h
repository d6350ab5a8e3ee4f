#pragma once

#include <cstdint>

#include "editors/device_chain/FilterDeviceView.h"
#include "foundation/text/String.h"
#include "gui/views/PopUpMenu.h"

namespace velmora {

class TAudioMeterView;
class TInputDevice;
class TLineInDevice;
class TMultiSendDevice;
class TMultiSendDeviceOutput;
class TObservable;
class TRewireInDevice;
class TSendDevice;
class TTextView;

// How an unnamed send track reads in a receiver list: the send view writes
// "S01", the multiband send "S 01".
enum TSendTrackNumbering : int32_t { kSendTrackNumberTight = 0, kSendTrackNumberSpaced = 1 };

// The receivers a send device's output may choose from the document: the
// send tracks of a track chain's song, or the effect chains of the
// instrument; none outside a song. The device's own place and everything
// before it carry " (N/A)".
TStringList ReceiverEntryNames(const TMultiSendDevice& device, TSendTrackNumbering numbering);
// How many receivers the device's place offers, whether listed or not.
int32_t ReceiverChoiceCount(const TMultiSendDevice& device);

// The chooser of one output's receiver: entry e is receiver e; a choice past
// the receivers clears it. A choice reports a gesture on the receiver unless
// it names none. GUI role.
class TReceiverMenu : public TPopUpMenu {
 public:
  TReceiverMenu(TMultiSendDevice* device, int32_t output, TSendTrackNumbering numbering,
                int32_t width);

  TMultiSendDeviceOutput& Output() const;
  // The entries again from the document; the caption stays.
  void Rebuild();

  int32_t ReceiverEntry() const;
  void SetReceiverEntry(int32_t entry);

 private:
  TPtr<TMultiSendDevice> mpDevice;
  int32_t mOutput;
  TSendTrackNumbering mNumbering;
};

// What the ReWire input's view reads of the ReWire master; tests put in
// their own list.
class TRewireDeviceDirectory {
 public:
  virtual ~TRewireDeviceDirectory() = default;
  virtual bool IsOpen() const;
  virtual int32_t DeviceCount() const;
  virtual TString DeviceName(int32_t index) const;
  virtual TStringList ChannelNames(int32_t device) const;
  // -1 for a name no device has, the empty one included.
  int32_t IndexOfName(const TString& name) const;
};

// The directory the views read: the master's, or the one set (null puts
// the master's back).
TRewireDeviceDirectory& RewireDeviceDirectory();
void SetRewireDeviceDirectory(TRewireDeviceDirectory* directory);

// "Line Input": the input pair of the audio device, the channels with the
// input meter, the latency mode (not under the host's or a ReWire master's
// driver), "Panning" and "Volume".
class TLineInDeviceView : public TFilterDeviceView {
 public:
  explicit TLineInDeviceView(TLineInDevice* device);
  ~TLineInDeviceView() override;

  TPopUpMenu& ChannelMenu() const { return *mpChannelMenu; }
  TAudioMeterView& Meter() const { return *mpMeter; }
  TView& LatencyPair() const { return *mpLatencyPair; }
  TView& BodyRack() const { return *mpRack; }

  // From the running driver: the pairs, or why there are none.
  void RefreshChannelMenu();
  void RefreshLatencyVisibility();

 private:
  TLineInDevice& LineIn() const;
  void OnAudioDeviceChanged(TObservable* sender, TNotificationKind kind);
  void OnActiveChanged(TObservable* sender, TNotificationKind kind);
  void OnChannelModeChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TView> mpRack;
  TPtr<TPopUpMenu> mpChannelMenu;
  TPtr<TAudioMeterView> mpMeter;
  TPtr<TView> mpLatencyPair;
};

// "ReWire Input": the ReWire device and its channel, the channels with the
// input meter, "Panning" and "Volume".
class TRewireInDeviceView : public TFilterDeviceView {
 public:
  explicit TRewireInDeviceView(TRewireInDevice* device);
  ~TRewireInDeviceView() override;

  TPopUpMenu& DeviceMenu() const { return *mpDeviceMenu; }
  TPopUpMenu& ChannelMenu() const { return *mpChannelMenu; }
  TAudioMeterView& Meter() const { return *mpMeter; }

  void RefreshDeviceMenu();
  void RefreshChannelMenu();

  // Entry 0 is "None", entry i + 1 device i; -1 for a name no device has.
  int32_t DeviceEntry() const;
  void SetDeviceEntry(int32_t entry);

 private:
  TRewireInDevice& RewireIn() const;
  void OnDeviceNameChanged(TObservable* sender, TNotificationKind kind);
  void OnActiveChanged(TObservable* sender, TNotificationKind kind);
  void OnChannelModeChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TPopUpMenu> mpDeviceMenu;
  TPtr<TPopUpMenu> mpChannelMenu;
  TPtr<TAudioMeterView> mpMeter;
};

// "Send": mute or keep the source, "Amount", "Panning", the receiver and
// the model's status line.
class TSendDeviceView : public TFilterDeviceView {
 public:
  explicit TSendDeviceView(TSendDevice* device);
  ~TSendDeviceView() override;

  TReceiverMenu& ReceiverMenu() const { return *mpReceiverMenu; }
  TTextView& StatusLine() const { return *mpStatusLine; }
  TView& ModeSwitch() const { return *mpModeSwitch; }

 private:
  void OnReceiversChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TReceiverMenu> mpReceiverMenu;
  TPtr<TTextView> mpStatusLine;
  TPtr<TView> mpModeSwitch;
};

// The meter's channels for a channel mix mode: 0 left, 1 right, else both.
int32_t MeterChannelsOfMixMode(int32_t mode);
// Meters of the line and ReWire inputs, reading the device's levels; a left
// click resets its peaks and clip.
TPtr<TAudioMeterView> NewInputMeter(TInputDevice* device);

}  // namespace velmora
