/*
 * Builds the editors of the reverb and the convolver; the reverb's is a plain stack of sliders,
 * while the convolver's also loads and browses impulse response files. The load button, reload
 * button, step buttons and file drops all end in LoadImpulse, which hands an existing file to the
 * device. The device's sample name and folder are observed in return: a new folder is scanned into
 * a sorted file list, and either change renews the state of the reload button. Stepping moves
 * through that list from the current name.
 */
#include "editors/device_editors/ReverbDeviceEditors.h"

#include "devices/time_dynamics/ConvolverDevice.h"
#include "devices/time_dynamics/ReverbDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "files/audio/AudioFile.h"
#include "foundation/files/Directory.h"
#include "foundation/formats/zip/ArchivePaths.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/FileDialogs.h"
#include "foundation/system/Messages.h"
#include "foundation/text/ValueText.h"
#include "gui/views/Button.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/IncDecButtonPair.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/widgets/DragImages.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueField.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

namespace {

const TColor kImpulseLedIdle(30, 90, 0);
const TColor kImpulseLedLoading(180, 80, 40);

// Name, mini slider, indicator (when automatable) and value field of a
// parameter, as small as they fit.
TPtr<TDynamicRowLayoutView> NewParameterRow(TFilterDeviceParameter* parameter) {
  TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
  row->SetVerticalAlignment(kLayoutAlignCenter);
  TPtr<TTextView> name(new TTextView(parameter->DisplayName(), 1, 0));
  name->SetFontRole(TFontRole::kStandard);
  name->SetSize(60, DeviceEditor::kLineHeight);
  row->AddChild(name);
  TPtr<TView> slider(new TFilterDeviceMiniSlider(parameter));
  slider->SetSize(86, 14);
  row->AddChild(slider);
  // Either flag is enough, so a parameter with the envelope flag alone also gets an indicator.
  // Without one the row has one child fewer and comes out narrower.
  if (parameter->Flags() & (kParameterFlagAutomatable | kParameterFlagEnvelope))
    row->AddChild(NewIndicator(parameter, 14, 14));
  // The field works on the parameter's own GUI value, range and converter, so it keeps no copy
  // that would have to be synchronised with the slider.
  TPtr<TView> field(new TValueField<float>(parameter->GuiValueObservable(), parameter->Range(),
                                           parameter->EffectiveValueConverter(),
                                           kValueDraggerClickToType));
  field->SetSize(60, DeviceEditor::kLineHeight);
  row->AddChild(field);
  // Measured after the last child is added, since the minimum size depends on whether the
  // indicator is there.
  const TSurfaceSize size = row->MinimumSize();
  row->SetSize(size.mWidth, size.mHeight);
  return row;
}

}  // namespace

// ---- TReverbDeviceView

TReverbDeviceView::TReverbDeviceView(TReverbDevice* device) : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack = NewStandardBodyRack();
  // The list gives the order from top to bottom.
  for (TFilterDeviceParameter* parameter :
       {device->mpSend.Get(), device->mpRoomSize.Get(), device->mpWidth.Get(),
        device->mpDamp.Get(), device->mpDryMix.Get()}) {
    rack->AddChild(TPtr<TView>(new TFilterDeviceSlider(parameter, 0)));
  }
  InitFrame(rack->Width(), -1);
  AddBodyRack(*this, rack);
}

// ---- TImpulseLoadingLedView

TImpulseLoadingLedView::TImpulseLoadingLedView(TConvolverDevice* device)
    : TDeviceLedView(kImpulseLedIdle), mpDevice(device) {}

TImpulseLoadingLedView::~TImpulseLoadingLedView() = default;

// Polls the device instead of observing it. A hidden LED keeps its old colour until the first
// refresh after it is shown again.
void TImpulseLoadingLedView::Refresh() {
  if (!IsShownInTree()) return;
  SetColor(mpDevice->IsImpulseLoading() ? kImpulseLedLoading : kImpulseLedIdle);
}

// ---- TConvolverDeviceView

TConvolverDeviceView::TConvolverDeviceView(TConvolverDevice* device)
    : TFilterDeviceView(device), mpLed(new TImpulseLoadingLedView(device)) {
  const TPtr<TColumnRack> rack = NewStandardBodyRack();
  TPtr<TRowRack> fileRow(new TRowRack());
  fileRow->SetMargin(0);
  fileRow->SetSpacing(-1, 0);
  mpLoadButton = new TButton();
  mpLoadButton->SetCaption(TString(u"Load"));
  mpLoadButton->SetToolTip(ExpandedText(u"Load impulse response sample."));
  mpLoadButton->SetSize(35, DeviceEditor::kLineHeight);
  mpLoadButton->SetClickedCallback([this] { LoadDialog(); });
  fileRow->AddChild(mpLoadButton);
  mpReloadButton = new TButton();
  const TPtr<TRecolorableBitmap> rescan = LoadKeyedSkinIcon(TString(u"Icons/Browser_Rescan.bmp"));
  mpReloadButton->SetBitmaps(rescan, rescan, true);
  mpReloadButton->SetToolTip(ExpandedText(u"Reload the current loaded sample."));
  mpReloadButton->SetSize(27, DeviceEditor::kLineHeight);
  mpReloadButton->SetClickedCallback([this] { Reload(); });
  fileRow->AddChild(mpReloadButton);
  mpStepButtons = new TIncDecButtonPair();
  mpStepButtons->SetSize(27, DeviceEditor::kLineHeight);
  // The first handler moves forward in the sorted file list and the second one back.
  mpStepButtons->SetClickHandlers([this] { Step(1); }, [this] { Step(-1); });
  mpStepButtons->SetToolTip(ExpandedText(u"Load previous/next sample in current directory."));
  // Asked through a callback, so the state follows mFolderFiles without an explicit update after a
  // scan. With a single file, a step would wrap round to the same one.
  mpStepButtons->SetEnabledCallback([this] { return Device() && mFolderFiles.Count() > 1; });
  fileRow->AddChild(mpStepButtons);
  mpNameView = new TTextView(device->mSampleName, 1, 0);
  mpNameView->SetSize(180, DeviceEditor::kLineHeight);
  // The text is made on request, so it describes the impulse held at that moment.
  mpNameView->SetToolTipCallback([this] { return SampleInfo(); });
  fileRow->AddChild(mpNameView);
  rack->AddChild(fileRow);
  for (TFilterDeviceParameter* parameter : {device->mpPreDelay.Get(), device->mpColor.Get(),
                                            device->mpDry.Get(), device->mpWet.Get()}) {
    rack->AddChild(TPtr<TView>(new TFilterDeviceSlider(parameter, 0)));
  }

  TPtr<TColumnRack> column(new TColumnRack());
  column->SetMargins(0, 0, 2, 1);
  column->SetBackgroundStyle(11);
  TPtr<TRowRack> modeRow(new TRowRack());
  modeRow->SetMargin(0);
  modeRow->SetSpacing(2, 0);
  TPtr<TSwitchButtonField<bool>> mode(new TSwitchButtonField<bool>(device->mStereo));
  mode->SetButtonCaption(0, TString(u"Mono"));
  mode->SetButtonCaption(1, TString(u"Stereo"));
  mode->SetSize(86, DeviceEditor::kLineHeight);
  mode->SetToolTip(ExpandedText(
      u"Configure the convolver's general processing mode.\nMono will process only the left "
      u"signal of the impulse response on both stereo channels to save a few CPU cycles..."));
  modeRow->AddChild(mode);
  TPtr<TRowRack> ledRow(new TRowRack());
  ledRow->SetMargins(2, 2, 3, 3);
  ledRow->SetSpacing(0, 0);
  mpLed->SetSize(12, 12);
  mpLed->SetToolTip(ExpandedText(
      u"Lights up in red when the impulse response is about to be processed in background."));
  ledRow->AddChild(mpLed);
  modeRow->AddChild(ledRow);
  column->AddChild(NewLabelledControl(ExpandedText(u"Impulse"), modeRow));
  for (TFilterDeviceParameter* parameter : {device->mpGain.Get(), device->mpStart.Get(),
                                            device->mpLength.Get(), device->mpResample.Get()}) {
    column->AddChild(NewParameterRow(parameter));
  }
  mpImpulseColumn = column;
  const int32_t width = rack->Width();
  // The frame takes the rack, the column to its right and 6 spare pixels. A rack of 300 and a
  // column of 240 would give 546.
  InitFrame(width + column->Width() + 6, -1);
  // The column starts where the rack ends, so the rack's width must be final by now.
  column->SetPosition(width, 24);
  AddBodyView(column);
  AddBodyRack(*this, rack);

  // Added last, because the callbacks use the reload button, and the folder callback also answers
  // kNotifyAttached.
  device->mSampleDirectoryPath.AddObserver(this, &TConvolverDeviceView::OnFolderChanged);
  device->mSampleName.AddObserver(this, &TConvolverDeviceView::OnImpulseChanged);
}

TConvolverDeviceView::~TConvolverDeviceView() {
  Convolver().mSampleName.RemoveObserverObject(this);
  Convolver().mSampleDirectoryPath.RemoveObserverObject(this);
}

TConvolverDevice& TConvolverDeviceView::Convolver() const {
  return static_cast<TConvolverDevice&>(*Device());
}

// kNotifyAttached counts as well, since the constructor makes no call of its own to fill the file
// list.
void TConvolverDeviceView::OnFolderChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAttached && kind != kNotifyAfterChange) return;
  UpdateReload();
  RescanFolder();
}

// A new name does not alter the folder's contents, so no scan is needed here.
void TConvolverDeviceView::OnImpulseChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateReload();
}

TString TConvolverDeviceView::CurrentPath() const {
  // The stored folder may lack its closing separator.
  const TString& folder = Convolver().mSampleDirectoryPath.Value();
  // Without a folder there is no full path, and the empty result tells UpdateReload and Reload so.
  if (folder.IsEmpty()) return TString();
  // Joining the stored strings directly could turn /ir and hall.wav into /irhall.wav; the
  // directory's path supplies the separator.
  return TDirectory(folder).Path() + Convolver().mSampleName.Value();
}

// The list is cleared first, so an empty or missing folder leaves no files behind, which disables
// the step buttons and makes Step return at once.
void TConvolverDeviceView::RescanFolder() {
  mFolderFiles.ClearCount();
  const TString& folder = Convolver().mSampleDirectoryPath.Value();
  if (!folder.IsEmpty() && DirectoryExists(folder)) {
    TStringList names;
    TDirectory(folder).FileNames(names, ReadableAudioFileExtensions());
    names.Sort();
    // Sorting has put equal names next to each other, so comparing with the previous one drops
    // repeats: a, a, b becomes a, b. Step needs unique names, because IndexOf would keep finding
    // the first a and the next entry would be the same name again.
    for (int i = 0; i < names.Count(); ++i)
      if (i == 0 || names[i] != names[i - 1]) mFolderFiles.Append(names[i]);
  }
  UpdateReload();
}

// Reloading needs an impulse with at least one channel and its file still on disk. The null test
// comes first, as it guards the channel count.
void TConvolverDeviceView::UpdateReload() {
  const TPtr<TConvolverDevice::TImpulseBuffer>& impulse = Convolver().Impulse();
  const TString path = CurrentPath();
  mpReloadButton->SetEnabled(impulse && impulse->ChannelCount() > 0 && !path.IsEmpty() &&
                             FileExists(path));
}

// An empty path is ignored without a message; a path that names no existing file is reported to
// the user.
void TConvolverDeviceView::LoadImpulse(const TString& path) {
  if (path.IsEmpty()) return;
  if (FileExists(path)) {
    Convolver().LoadImpulseFromFile(path);
    // Called directly because loading the same file again need not change the sample name, and
    // then OnImpulseChanged would not run.
    UpdateReload();
    return;
  }
  ShowMessage(TString::Format(TString(u"The file '%s' does no longer exist or can not be "
                                      u"accessed. Loading failed."),
                              path),
              kErrorMessage);
}

void TConvolverDeviceView::LoadDialog() {
  if (!Device()) return;
  // The dialog starts in the folder of the current sample, and its result goes through the same
  // checks as any other path.
  LoadImpulse(OpenFileDialog(ReadableAudioFileExtensions(),
                             TDirectory(Convolver().mSampleDirectoryPath.Value()),
                             ExpandedText(u"Load an Impulse Response sample(s)...")));
}

void TConvolverDeviceView::Reload() {
  if (!Device()) return;
  const TString path = CurrentPath();
  // With no folder stored the bare name is passed on, so that a failure is reported with that name
  // instead of being swallowed as an empty path.
  LoadImpulse(path.IsEmpty() ? Convolver().mSampleName.Value() : path);
}

void TConvolverDeviceView::Step(int direction) {
  const int count = mFolderFiles.Count();
  if (!Device() || count == 0) return;
  const TString& name = Convolver().mSampleName.Value();
  const int i = mFolderFiles.IndexOf(name);
  // The current sample may be absent from the last scan, and then there is no position to step
  // from.
  if (i < 0) return;
  // Only the sign of the direction matters. Adding count keeps the left side of the remainder from
  // going negative: with three files, stepping back from 0 gives (0 + 3 - 1) % 3 = 2, and forward
  // from 2 gives (2 + 3 + 1) % 3 = 0.
  const int j = (i + count + (direction < 0 ? -1 : 1)) % count;
  // In a list of one file the step arrives at the current name, and nothing is loaded again.
  if (mFolderFiles[j] != name)
    LoadImpulse(TDirectory(Convolver().mSampleDirectoryPath.Value()).Path() + mFolderFiles[j]);
}

// Without an impulse, or with one that has no channels, the name stands alone.
TString TConvolverDeviceView::SampleInfo() const {
  TString info = Convolver().mSampleName.Value();
  const TPtr<TConvolverDevice::TImpulseBuffer>& impulse = Convolver().Impulse();
  if (impulse && impulse->ChannelCount() > 0) {
    info += TString::Format(TString(u"\nChannels: %s\nSampleRate: %s\nFrames: %s"),
                            IntToString(impulse->ChannelCount()),
                            IntToString(impulse->SampleRate()), IntToString(impulse->Frames()));
  }
  return info;
}

// Accepts exactly one file with a readable audio extension that does not lie inside a document
// archive. The cast gives null for other content and for a null pointer, so both are refused
// before anything is read.
bool TConvolverDeviceView::IsImpulseDrop(TDragContent* content) {
  auto* files = dynamic_cast<TFileDragContent*>(content);
  if (!files || files->Type() != u"File") return false;
  const TList<TString> paths = files->Files();
  if (paths.Count() != 1) return false;
  return MatchesFileExtensionFilter(ExtractFileName(paths[0]), ReadableAudioFileExtensions()) &&
         !PathPointsIntoDocumentArchive(paths[0]);
}

bool TConvolverDeviceView::CanAcceptDrop(int32_t /*x*/, int32_t /*y*/, TDragContent* content,
                                         int32_t /*flags*/) {
  return IsImpulseDrop(content);
}

void TConvolverDeviceView::OnDrop(int32_t /*x*/, int32_t /*y*/, TDragContent* content,
                                  int32_t /*flags*/) {
  // Checked again here so that OnDrop does not depend on an earlier CanAcceptDrop. It also makes
  // the static cast and the index 0 below valid.
  if (!IsImpulseDrop(content)) return;
  LoadImpulse(static_cast<TFileDragContent*>(content)->Files()[0]);
}

}  // namespace velmora
