#pragma once

#include <array>
#include <vector>

#include "gui/platform/windows/WindowServices.h"
#include "gui/platform/x11/CursorFile.h"

namespace velmora {

// The cursor on X11: the skin's 34 cursor files are read when it is made,
// turned into X cursors when first shown (an instance without a display
// still starts). X cursors belong to windows, so a shape is defined on
// every window of the instance.
class TCursorImpl : public TCursor {
 public:
  // The skin's folder "Cursors" below the resources.
  static TString CursorFolder();
  // The file names by id.
  static const char* CursorFileName(int32_t cursorId);

  // Makes the instance's cursor and installs the busy-cursor hooks; a
  // cursor file that does not load throws TReadableException and leaves
  // no cursor.
  static void CreateInstance();
  static void DestroyInstance();

  TCursorImpl();
  ~TCursorImpl() override;

  int32_t CurrentCursor() const override { return mCurrent; }
  void SetCursor(int32_t cursorId) override;
  TPoint MousePosition() const override;
  void SetMousePosition(const TPoint& position) override;
  bool IsButtonDown(TMouseButton button) const override;

  // A new native window of the instance takes the shape shown.
  void DefineOn(unsigned long window);
  // Whether the id's file was there (else it shows the arrow).
  bool HasSkinImage(int32_t cursorId) const;
  const TCursorImage& SkinImage(int32_t cursorId) const;
  // Times a shape was defined on windows, for the diagnostics.
  int32_t DefinitionCount() const { return mDefinitions; }

 private:
  // The X cursor of the id, made on first use; 0 without a display.
  unsigned long NativeCursor(int32_t cursorId);
  bool HoldDisplay() const;
  void ReleaseNativeCursors();

  int32_t mCurrent = kDefaultCursor;
  std::array<TCursorImage, kCursorCount> mImages;
  std::array<bool, kCursorCount> mHasImage{};
  std::array<unsigned long, kCursorCount> mNative{};
  unsigned long mHidden = 0;
  std::vector<unsigned long> mDefinedOn;
  int32_t mDefinitions = 0;
  mutable bool mHoldsDisplay = false;
};

}  // namespace velmora
