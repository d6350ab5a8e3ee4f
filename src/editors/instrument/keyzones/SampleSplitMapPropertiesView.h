#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "foundation/memory/List.h"
#include "gui/views/View.h"

namespace velmora {

class TDynamicRowLayoutView;
class TPopUpMenu;
class TSampleSplitMapView;
class TSampleSplitMapping;
class TVelmoraSong;
template <typename T>
class TSwitchButton;
template <typename T>
class TValueBox;

// The strip below the keyzone map: the current zone's base note, ranges and
// switches, written to every selected zone, and the instrument's overlap
// mode. The controls read through linked values each paint pass. GUI role.
class TSampleSplitMapPropertiesView : public TView {
 public:
  TSampleSplitMapPropertiesView(TSampleSplitMapView* mapView, TVelmoraSong* song);
  ~TSampleSplitMapPropertiesView() override;

  TValueBox<int>& BaseNoteBox() const { return *mpBaseNoteBox; }
  TValueBox<int>& NoteStartBox() const { return *mpNoteStartBox; }
  TValueBox<int>& NoteEndBox() const { return *mpNoteEndBox; }
  TValueBox<int>& VelocityStartBox() const { return *mpVelocityStartBox; }
  TValueBox<int>& VelocityEndBox() const { return *mpVelocityEndBox; }
  TSwitchButton<bool>& KeyToPitchSwitch() const { return *mpKeyToPitch; }
  TSwitchButton<bool>& VelocityToVolumeSwitch() const { return *mpVelocityToVolume; }
  TPopUpMenu& OverlapMenu() const { return *mpOverlapMenu; }

  void OnResized() override;

 private:
  TSampleSplitMapping* Current() const;
  TList<TSampleSplitMapping*> Selected() const;
  bool CanEdit() const;
  bool HasCurrent() const;
  // The current zone's member, else the fallback.
  template <typename T>
  T CurrentValue(TObservableBaseType<T>& (TSampleSplitMapping::*member)(), T fallback) const;
  // Each selected zone's start (or end) of its notes (or velocities), the
  // other bound pushed along where needed.
  void SetRangeBound(bool notes, bool start, int value);

  int BaseNote() const;
  void SetBaseNote(const int& note);
  int NoteStart() const;
  void SetNoteStart(const int& note);
  int NoteEnd() const;
  void SetNoteEnd(const int& note);
  int VelocityStart() const;
  void SetVelocityStart(const int& velocity);
  int VelocityEnd() const;
  void SetVelocityEnd(const int& velocity);
  bool KeyToPitch() const;
  void SetKeyToPitch(const bool& on);
  bool VelocityToVolume() const;
  void SetVelocityToVolume(const bool& on);
  int OverlapMode() const;
  void SetOverlapMode(const int& mode);

  TSampleSplitMapView* mpMapView;
  TVelmoraSong* mpSong;
  TPtr<TDynamicRowLayoutView> mpRow;
  TPtr<TValueBox<int>> mpBaseNoteBox;
  TPtr<TValueBox<int>> mpNoteStartBox;
  TPtr<TValueBox<int>> mpNoteEndBox;
  TPtr<TSwitchButton<bool>> mpKeyToPitch;
  TPtr<TValueBox<int>> mpVelocityStartBox;
  TPtr<TValueBox<int>> mpVelocityEndBox;
  TPtr<TSwitchButton<bool>> mpVelocityToVolume;
  TPtr<TPopUpMenu> mpOverlapMenu;
};

}  // namespace velmora
