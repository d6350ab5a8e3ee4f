/*
 * Renders a sample's selected frames through its FX chain offline and in place, then takes the
 * sample off that chain. A scope object first silences what would disturb the render, then stops
 * live audio and gives this thread the Audio role. The block loop feeds the engine's copy of the
 * chain, advances the engine by the same number of frames and writes the output back shifted by
 * the latency. The scope is restored on success and on failure, before a message is shown or the
 * chain assignment changes.
 */
#include <algorithm>
#include <utility>
#include <vector>

#include "audio_io/AudioIO.h"
#include "audio_io/BufferOperations.h"
#include "devices/registry/routing/LineInDevice.h"
#include "editors/sample/SampleProcessor.h"
#include "editors/sample/SampleProcessorShared.h"
#include "editors/sample/SampleWavePreview.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/MultiSendDevice.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/PlayerEngine.h"
#include "player/instrument/PlayerInstrument.h"
#include "player/instrument/PlayerSample.h"
#include "player/instrument/SampleDspDeviceChain.h"

namespace velmora {

namespace {

// The engine's copy of the sample's chain; the prehear instruments are -1
// and -2.
TPlayerSampleDspDeviceChain* PlayerChainOf(TPlayerEngine& engine, int instrument, int sample) {
  const TPlayerSample* pSample = PlayerSampleOf(engine.PlayerSong(), instrument, sample);
  return pSample ? pSample->Generator()->DeviceChain(pSample->mDeviceChainIndex.Value()) : nullptr;
}

// The devices' latencies and both alignment delays: what the chain's output
// lags its input by.
int32_t ChainLatency(const TPlayerSampleDspDeviceChain& chain) {
  int32_t latency = chain.PreDelay() + chain.PostDelay();
  for (int32_t i = 0; i < chain.DeviceCount(); ++i) {
    latency += chain.Device(i)->Latency();
  }
  return latency;
}

// What the render changes for its length and gives back afterwards, on
// success and on failure alike.
class TFxRenderScope {
 public:
  TFxRenderScope(TVelmoraSong& song, TSampleFilterDeviceChain& chain)
      : mSong(song), mEditMode(song.GlobalSongData()->EditModeObservable()) {
    // Restore writes this back even when Enter never ran, as when there is no engine.
    mEditModeWas = mEditMode.Value();
    // Sends that mute their source would silence the render; a line input
    // would mix live input in.
    TSuspendUndoScope noUndo(&mSong);
    // The pointers kept here lead into the chain's devices, which must therefore outlive the
    // scope.
    for (int i = 0; i < chain.DeviceCount(); ++i) {
      TFilterDevice* pDevice = chain.Device(i);
      if (auto* pSend = dynamic_cast<TMultiSendDevice*>(pDevice)) {
        for (int output = 0; output < pSend->SendCount(); ++output) {
          TObservableBaseType<bool>& muteSource = pSend->MuteSourceObservable(output);
          // A flag that was already off is not noted, so Restore can set the noted ones to true
          // without storing old values.
          if (muteSource.Value()) {
            mMutedSources.push_back(&muteSource);
            muteSource = false;
          }
        }
      } else if (auto* pLineIn = dynamic_cast<TLineInDevice*>(pDevice)) {
        mLineInputs.emplace_back(&pLineIn->mInputChannel, pLineIn->mInputChannel.Value());
        pLineIn->mInputChannel = -1;
      }
    }
  }
  ~TFxRenderScope() { Restore(); }
  TFxRenderScope(const TFxRenderScope&) = delete;
  TFxRenderScope& operator=(const TFxRenderScope&) = delete;

  // Silences the engine, closes a running driver and makes this thread the
  // Audio role's.
  void Enter(TPlayerEngine& engine) {
    // The members set on the way record how far this got, so that Restore, after an exception half
    // way, undoes just the steps that were taken.
    mEditMode = false;
    mpEngine = &engine;
    engine.Panic(false);
    TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance();
    // Waits while this thread still has the Gui role; once it holds the Audio role, it runs the
    // commands itself through ProcessCommands below.
    if (pCommunicator) {
      pCommunicator->WaitUntilProcessed(kThreadRoleAudio);
    }
    TAudioIO* pAudio = TAudioIO::Instance();
    mpDriver = pAudio ? pAudio->CurrentDriver() : nullptr;
    if (mpDriver && mpDriver->IsRunning()) {
      mDriverRan = true;
      // Saved before Close, since Restore reapplies both setups after Reopen.
      mInputSetup = mpDriver->SaveInputSetup();
      mOutputSetup = mpDriver->SaveOutputSetup();
      mpDriver->Close();
    }
    if (TThreadManager* pThreads = TThreadManager::Instance()) {
      pThreads->UnregisterCurrentThread(kThreadRoleGui);
      pThreads->RegisterCurrentThread(kThreadRoleAudio);
      mInAudioRole = true;
    }
    if (pCommunicator) {
      pCommunicator->ProcessCommands();
    }
    engine.BeginOfflineRender();
    mOffline = true;
  }

  // Ends the render and gives everything back; once only.
  void Restore() {
    // ProcessFxChain calls this itself and the destructor calls it again; the second call must not
    // reopen the driver or overwrite later edits.
    if (mRestored) {
      return;
    }
    mRestored = true;
    // The offline render ends while this thread still has the Audio role, and the driver reopens
    // after the thread is Gui again.
    if (mOffline) {
      mpEngine->EndOfflineRender();
    }
    if (mInAudioRole) {
      TThreadManager* pThreads = TThreadManager::Instance();
      pThreads->UnregisterCurrentThread(kThreadRoleAudio);
      pThreads->RegisterCurrentThread(kThreadRoleGui);
    }
    // Only a driver that ran is opened again, with the user's channel
    // routing.
    if (mDriverRan) {
      if (mpDriver->Reopen(mpDriver->SampleRate()) == 0) {
        mpDriver->RestoreInputSetup(mInputSetup);
        mpDriver->RestoreOutputSetup(mOutputSetup);
      } else {
        // Silence from now on would otherwise come without a word.
        ShowMessage(u"The audio device could not be opened again after rendering the sample FX.",
                    kErrorMessage);
      }
    }
    {
      TSuspendUndoScope noUndo(&mSong);
      for (TObservableBaseType<bool>* pMuteSource : mMutedSources) {
        *pMuteSource = true;
      }
      for (auto& [pChannel, channel] : mLineInputs) {
        *pChannel = channel;
      }
    }
    mEditMode = mEditModeWas;
  }

 private:
  TVelmoraSong& mSong;
  TObservableBaseType<bool>& mEditMode;
  bool mEditModeWas = false;
  std::vector<TObservableBaseType<bool>*> mMutedSources;
  std::vector<std::pair<TObservableBaseType<int>*, int>> mLineInputs;
  TPlayerEngine* mpEngine = nullptr;
  TAudioIOArchitecture* mpDriver = nullptr;
  bool mDriverRan = false;
  TAudioSetupList mInputSetup;
  TAudioSetupList mOutputSetup;
  bool mInAudioRole = false;
  bool mOffline = false;
  bool mRestored = false;
};

}  // namespace

TSampleProcessor::TOutcome TSampleProcessor::ProcessFxChain(TSample& sample) {
  ShowSampleMessage(u"Processing DSP FX on Sample...");
  TInstrumentSampleGenerator* pGenerator = sample.SampleGenerator();
  const int chainIndex = sample.DeviceChainIndex().Value();
  // An index of -1 means no chain; the bounds also guard the SampleDeviceChain call below.
  if (!pGenerator || chainIndex < 0 || chainIndex >= pGenerator->DeviceChainCount()) {
    ShowSampleMessage(u"Sample is not assigned to a sample FX chain. Nothing to do.");
    return TOutcome::kRefused;
  }
  TSample::TBuffer& buffer = *sample.Buffer();
  const TRange<int> range = sample.SelectionRange();
  const TAudioTypes::TChannelMixMode selected = sample.SelectedChannel().EnumValue();
  const bool stereo = buffer.ChannelCount() >= 2;
  const bool renderLeft = !stereo || selected != TAudioTypes::kChannelRight;
  const bool renderRight = stereo && selected != TAudioTypes::kChannelLeft;
  // One rendered side: its channel feeds both chain inputs.
  const int leftSource = renderLeft ? 0 : 1;
  // Selecting right in a stereo sample gives sources 1 and 1 and writes channel 1; selecting both
  // gives 0 and 1; a mono sample gives 0 and 0 whatever is selected.
  const int rightSource = renderRight ? 1 : leftSource;

  TFxRenderScope scope(*mpSong, *pGenerator->SampleDeviceChain(chainIndex));
  try {
    TPlayerEngine* pEngine = TPlayerEngine::Instance();
    if (!pEngine) {
      throw TReadableException(TString(u"The player engine is not running."));
    }
    // Allocated before this thread acts as the audio thread.
    std::vector<float> left(size_t(std::max(pEngine->BlockSize(), 0)), 0.0f);
    std::vector<float> right(left.size(), 0.0f);
    scope.Enter(*pEngine);
    // Looked up by the song's selection and not by the sample argument, so the caller must pass
    // the selected sample.
    TPlayerSampleDspDeviceChain* pChain =
        PlayerChainOf(*pEngine, mpSong->SelectedInstrumentIndex(), mpSong->SelectedSampleIndex());
    // A block has to fit both the arrays and the chain. A missing chain gives 0 and is refused
    // below; with a block of 0 the loop would never advance.
    const int32_t blockSize = pChain ? std::min(int32_t(left.size()), pChain->BlockSize()) : 0;
    if (blockSize <= 0) {
      throw TReadableException(TString(u"The sample's FX chain is not ready to play."));
    }
    const int32_t latency = ChainLatency(*pChain);
    const float* pSourceLeft = buffer.ChannelData(leftSource);
    const float* pSourceRight = buffer.ChannelData(rightSource);
    float* pTargetLeft = buffer.ChannelData(0);
    float* pTargetRight = stereo ? buffer.ChannelData(1) : nullptr;
    const int32_t first = range.mMin;
    const int32_t frames = range.Width();
    const int32_t total = frames + latency;
    // The output lags the input by the latency, so the result overwrites
    // only frames that were read already: no copy of the range is kept.
    for (int32_t done = 0; done < total;) {
      const int32_t block = std::min(blockSize, total - done);
      // While the latency drains, the input goes on with the frames behind the range, and past the
      // buffer's end with silence: 1000 frames, first 900 and done 64 leave 36 real frames and 28
      // zeros in a block of 64.
      const int32_t inside = std::clamp(buffer.FrameCount() - (first + done), 0, block);
      std::copy_n(pSourceLeft + first + done, inside, left.data());
      std::copy_n(pSourceRight + first + done, inside, right.data());
      std::fill(left.data() + inside, left.data() + block, 0.0f);
      std::fill(right.data() + inside, right.data() + block, 0.0f);
      pChain->AddToInput(left.data(), right.data(), block, 0);
      // The same arrays receive the output, so the input is cleared out of them before Render.
      std::fill(left.data(), left.data() + block, 0.0f);
      std::fill(right.data(), right.data() + block, 0.0f);
      pChain->Render(true, left.data(), right.data(), block);
      pEngine->AdvanceOffline(block);
      ClipStereoToInt16Range(left.data(), right.data(), block);
      // With latency 100, 200 frames and blocks of 64, the first block is all lag and is dropped.
      // The second skips 36 frames and puts 28 at first, the third puts 64 at first + 28, and the
      // fifth, cut to 44, ends at first + 200.
      if (done + block > latency) {
        const int32_t skip = std::max(latency - done, 0);
        const int32_t target = first + done + skip - latency;
        const int32_t count = block - skip;
        if (renderLeft) {
          std::copy_n(left.data() + skip, count, pTargetLeft + target);
        }
        if (renderRight) {
          std::copy_n(right.data() + skip, count, pTargetRight + target);
        }
      }
      done += block;
    }
    scope.Restore();
  } catch (const TReadableException& exception) {
    // Comes before the message, so that the Gui role and the driver are back when it shows. For
    // other exception types the scope's destructor does this.
    scope.Restore();
    ShowMessage(exception.Message(), kErrorMessage);
    return TOutcome::kRefused;
  }
  // The effect is now in the frames themselves; a sample left on the chain would have it applied a
  // second time in playback.
  sample.DeviceChainIndex() = -1;
  return TOutcome::kDone;
}

}  // namespace velmora
