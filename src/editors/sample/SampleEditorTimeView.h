#pragma once

#include <cstdint>

#include "editors/sample/SampleEditorPrefs.h"
#include "editors/sample/SampleTimePixelConverter.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/View.h"

namespace velmora {

class TSample;
class TVelmoraSong;

// A time ruler above or below the sample editor's waveform: ticks and
// labels for the displayed range of the song's selected sample in the
// format of its preference, or the slice numbers of a sliced sample when
// that format is the offset steps. Its columns line up with the
// waveform's. A right click offers the formats. GUI role.
class TSampleEditorTimeView : public TView {
 public:
  // The waveform's margin: column 0 lies this far in.
  static constexpr int kMargin = 6;
  static constexpr int kHeight = 16;

  // `format` outlives the ruler; the upper ruler's ticks stand on its
  // lower edge.
  TSampleEditorTimeView(TVelmoraSong* song, TSampleEditorPrefs::TObservableRulerFormat* format,
                        bool upper);
  ~TSampleEditorTimeView() override;

  TSampleTimePixelConverter& Converter() const { return *mpConverter; }
  bool IsUpperRuler() const { return mIsUpperRuler != 0; }

  // Frames per pixel from the displayed length over the width inside the
  // margins, while the sample has data and the ruler a size.
  void UpdateZoom();
  TString LabelText(double frame) const;
  // The sample editor moves the marker observer with the selected sample.
  void ObserveSliceMarkers(TSample* sample);
  void StopObservingSliceMarkers(TSample* sample);
  // "0S Effect", "Beats", "Samples", "Minutes", the current one ticked.
  void ShowFormatMenu(int32_t x, int32_t y);

  // The inputs a redraw depends on, polled each paint pass.
  struct TInputs {
    bool mHasData = false;
    bool mSliced = false;
    bool mBeatSync = false;
    bool mCompatibility = false;
    int mFrames = 0;
    int mTranspose = 0;
    int mFinetune = 0;
    int mBeatSyncLines = 0;
    int mDisplayStart = 0;
    int mDisplayLength = 0;
    float mBpm = 0.0f;
    int mTicksPerLine = 0;
    int mLinesPerBeat = 0;
    bool operator==(const TInputs& other) const = default;
  };
  TInputs ReadInputs() const;

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  void OnResized() override;

 private:
  TSample* SelectedSample() const;
  void DrawTimeRuler(TSurface& surface, TSample& sample);
  void DrawSliceRuler(TSurface& surface, TSample& sample);
  void DrawMajorTick(TSurface& surface, int x, const TString& label);
  void DrawMinorTick(TSurface& surface, int x);
  void OnInputsChanged(TObservable* sender, TNotificationKind kind);
  void OnFormatChanged(TObservable* sender, TNotificationKind kind);
  void OnMarkersChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TSampleTimePixelConverter> mpConverter;
  TVelmoraSong* mpSong;
  int mIsUpperRuler;
  TSampleEditorPrefs::TObservableRulerFormat* mpRulerFormat;
  TConstLinkedViewValue<TInputs>* mpInputs = nullptr;
  TPoint mRightDown{-100, -100};
};

}  // namespace velmora
