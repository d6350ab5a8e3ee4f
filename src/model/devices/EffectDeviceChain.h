#pragma once

#include "model/devices/FilterDeviceContainer.h"

namespace velmora {

// What the container device (Kovvel) offers the chains whose devices it
// takes in. The registry of built-in devices provides the device under the
// class name "TKovvelDevice"; until it does, chains combine nothing.
class TDeviceChainCombiner {
 public:
  virtual ~TDeviceChainCombiner();
  // Moves the chain's devices, all but its fixed first one, into the
  // container's inner chain and re-attaches the meta devices' targets.
  virtual void CombineDevicesFrom(TFilterDeviceContainer* chain) = 0;
};

// What the effect chains of tracks and of an instrument's samples share:
// a fixed mixer first, the "Effect Chain" presets in the "Effect Chains"
// folders, replacing all devices but the mixer, combining the devices into
// a Kovvel, and the MIDI mappings a device may not bring along. The chains
// differ in their owner, the devices they accept, what they announce and
// how their preset files load and save.
class TEffectDeviceChain : public TFilterDeviceContainer {
 public:
  TEffectDeviceChain();
  ~TEffectDeviceChain() override;

  // ---- preset document

  TString PresetTypeName() const override { return TString(u"Effect Chain"); }
  // "Effect Chains" of the bundled content, then of each content library.
  TList<TPresetLibrary> PresetLibraries() const override;
  TDirectory UserPresetFolder() const override;
  // Those of the device chain files.
  TString PresetFileWildcard() const override;
  TStringList PresetFileWildcards() const override;

  // ---- chain

  bool HasFixedFirstDevice() const override { return true; }
  void BeforeInsertDevice(TFilterDevice* device, int index) override;
  void BeforePasteDeviceSettings(TFilterDevice* source, TFilterDevice* target) override;
  bool CanCombineIntoKovvel() const override { return true; }
  // One undo step: a new Kovvel is appended, takes the other devices in
  // and is selected. Without a Kovvel class nothing changes.
  void CombineIntoKovvel() override;
  // Removes all but the mixer, resets the mixer, then appends copies of
  // the other chain's devices.
  void ReplaceAllDevicesWith(TFilterDeviceContainer* chain) override;
  // Copies of the other chain's devices but its mixer that this chain
  // accepts, each prepared, with their references among each other moved
  // to the copies' places; stops at the first copy that fails.
  void AppendDevicesFrom(TFilterDeviceContainer* chain) override;
  // What a copy loses before it joins this chain.
  virtual void PrepareAppendedCopy(TFilterDevice* /*copy*/) {}

  // Clears the MIDI mappings of every parameter of the device whose first
  // mapping addresses a controller or note that the song maps already, so
  // that no message comes to drive two parameters. Every chain of a song
  // keeps to it, effect chain or not.
  static void DropConflictingMidiMappings(const TDocumentNode* chain, TFilterDevice* device);
};

}  // namespace velmora
