#pragma once

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

class TDocumentRoot;

// The part of the application that lives before its windows and after
// them: whether its start-up has finished. One per plug-in instance; GUI
// role only. Its events travel through the instance's TApplicationEventQueue.
class TApplicationState : public TSingleton<TApplicationState> {
 public:
  ~TApplicationState() override;

  // False until the start-up finished.
  bool IsInitialized() const { return mInitialized; }
  void SetInitialized(bool initialized) { mInitialized = initialized; }

 private:
  bool mInitialized = false;
};

// The calling instance's application has finished starting up.
bool ApplicationIsInitialized();

// Whether the calling instance's application has a document that holds its
// notifications back. The application object installs the answer (one
// function for all instances); without it the answer is false.
using TDocumentNotificationsHeldQuery = bool (*)();
void SetDocumentNotificationsHeldQuery(TDocumentNotificationsHeldQuery query);
bool ApplicationDocumentHoldsNotifications();

// The calling instance's application document and one frame of its GUI,
// which layers below the application reach through hooks the application
// installs (one function for all instances). Without them there is no
// document and no frame runs.
using TApplicationDocumentQuery = TDocumentRoot* (*)();
void SetApplicationDocumentQuery(TApplicationDocumentQuery query);
TDocumentRoot* ApplicationDocument();
// Makes a song the calling instance's application document, as a loaded
// song's activation does; installed like the query, nothing without it.
using TApplicationSongSetter = void (*)(TDocumentRoot* song);
void SetApplicationSongSetter(TApplicationSongSetter setter);
void SetApplicationSong(TDocumentRoot* song);
using TApplicationFrameRunner = void (*)();
void SetApplicationFrameRunner(TApplicationFrameRunner runner);
// False when no runner is installed.
bool RunApplicationFrame();
// The frame rate the GUI preferences limit frames to, installed like the
// runner; 0 when there is no query, no preferences or no limit.
using TApplicationFrameRateQuery = int (*)();
void SetApplicationFrameRateQuery(TApplicationFrameRateQuery query);
int ApplicationMaxFrameRate();

}  // namespace velmora
