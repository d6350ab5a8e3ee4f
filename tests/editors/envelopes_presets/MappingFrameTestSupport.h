#pragma once

#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "gui/views/BaseViewsPrefs.h"
#include "model/devices/ChainTestSupport.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

namespace MappingFrameTest {

// A device holding a chain of its own, as container devices do.
class TNestingDevice : public TEffectDevice {
 public:
  TNestingDevice()
      : TEffectDevice(TString(u"Nesting"), TString(), TString()),
        mpChain(new TFilterDeviceContainer()) {
    AddChildNode(mpChain.Get(), u"Chain", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  TFilterDeviceContainer& Chain() const { return *mpChain; }

 private:
  TPtr<TFilterDeviceContainer> mpChain;
};

// What the frames map: a test device in a document's chain, and one in the
// chain of a device beside it (nested). The base views' preferences and
// the frames' statics live as long as the scene; it counts the statics'
// changed notices.
class TMappingScene : public TObserver {
 public:
  TMappingScene()
      : TObserver(kThreadRoleGui),
        mpDevice(new TTestDevice()), mpNesting(new TNestingDevice()),
        mpNested(new TTestDevice()) {
    TBaseViewsPrefs::Create(false);
    TMidiMappingFrameStatics::Create(false);
    TMidiMappingFrameStatics::Instance()->ChangedObservable().AddObserver(
        this, &TMappingScene::OnChanged, kDeliverDirect);
    mDocument.mpChain->InsertDevice(mpDevice.Get(), 0);
    mDocument.mpChain->InsertDevice(mpNesting.Get(), 1);
    mpNesting->Chain().InsertDevice(mpNested.Get(), 0);
  }
  ~TMappingScene() {
    DetachAll();
    TMidiMappingFrameStatics::Destroy();
    TBaseViewsPrefs::Destroy();
  }
  TMappingScene(const TMappingScene&) = delete;
  TMappingScene& operator=(const TMappingScene&) = delete;

  TFilterDeviceParameter* Level() const { return mpDevice->mpLevel.Get(); }
  TFilterDeviceParameter* Pan() const { return mpDevice->mpPan.Get(); }
  TFilterDeviceParameter* NestedLevel() const { return mpNested->mpLevel.Get(); }
  // The parameter's only mapping, made when it has none.
  static TMidiMapping* Map(TFilterDeviceParameter* parameter, int mode, int channel,
                           int number) {
    parameter->AddDefaultMidiMapping(mode, channel, number);
    TMidiMapping* mapping = parameter->FirstMidiMapping();
    mapping->MappingModeObservable().SetValue(mode);
    mapping->ChannelObservable().SetValue(channel);
    mapping->CCNumberOrNoteObservable().SetValue(number);
    return mapping;
  }

  int mChanged = 0;

 private:
  void OnChanged(TObservable* /*sender*/, TNotificationKind kind) {
    if (kind == kNotifyAfterChange) ++mChanged;
  }

  TChainTestScope mScope;
  TChainTestDocument mDocument;
  TPtr<TTestDevice> mpDevice;
  TPtr<TNestingDevice> mpNesting;
  TPtr<TTestDevice> mpNested;
};

}  // namespace MappingFrameTest

}  // namespace velmora
