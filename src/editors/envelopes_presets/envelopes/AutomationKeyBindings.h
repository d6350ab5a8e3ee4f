#pragma once

#include "gui/keybindings/KeyboardBindings.h"

namespace velmora {

class TEnvelopeView;

// The commands of the "Automation" category, in registration order.
enum TAutomationCommand : int32_t {
  kMoveToPreviousLine,
  kMoveToNextLine,
  kMoveToStart,
  kMoveToEnd,
  kMoveToStartAndSelect,
  kMoveToEndAndSelect,
  kCreateOrDeletePoint,
  kEditPointTime,
  kEditPointValue,
  kBeginSelection,
  kEndSelection,
  kSelectWholeEnvelope,
  kUnselectEnvelope,
  kDrawTool,
  kLineTool,
  kLockZoom,
  kZoomOutFully,
  kZoomToCurrent,
  kShiftValuesUp,
  kShiftValuesDown,
  kShiftValuesLeft,
  kShiftValuesRight,
  kAmplifyValuesUp,
  kAmplifyValuesDown,
  kDeleteInEnvelope,
  kCutInEnvelope,
  kCutTime,
  kCopyInEnvelope,
  kPasteInEnvelope,
  kPasteContinuously,
  kInsertInEnvelope,
  kDeleteEnvelope,
  kFlipEnvelope,
  kMirrorEnvelope,
  kHumanizeEnvelope,
  kCreateLinearRamp,
  kCreateExponentialRamp,
  kCreateRandomPoints,
  kCreateSineCurve,
  kAutomationCommandCount
};

// The envelope view the keys act on: the rule of the view's commands
// (focused, else under the pointer). Null when there is none.
TEnvelopeView* FocusedEnvelopeView();

// The handler a command's binding registers: menus show its key.
TKeyBindingHandler::TFunction AutomationKeyHandler(TAutomationCommand command);

// The "Automation" category: 39 commands on the envelope view keys act on.
// Keys a user set stay.
void RegisterAutomationKeyBindings(TKeyboardBindings& bindings);

}  // namespace velmora
