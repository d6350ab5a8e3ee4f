#pragma once

#include <cstdint>

namespace velmora {

// The application's clipboard slots exchange their content with other
// programs through the CLIPBOARD selection, owned by the instance's main
// window (else its owner window): text and XML data as UTF-8 text
// ("UTF8_STRING", "text/plain;charset=utf-8"), audio as the bytes of a WAV
// file ("audio/x-wav"), large ones by INCR. The sequence number of the
// system clipboard is the server time of its last owner change that XFixes
// reported. Failures are logged under "Clipboard". GUI role.

// Installs the slots' transfers and the X event filter.
void InstallSystemClipboard();
void RemoveSystemClipboard();

// How long a take waits in all for another program's answer, its server
// time stamp included, and for each further piece of one by INCR; 2000 ms
// unless set.
void SetSelectionTimeout(int milliseconds);
// The millisecond clock the time-out reads; null restores MillisecondClock.
using TSelectionClock = uint64_t (*)();
void SetSelectionClock(TSelectionClock clock);

}  // namespace velmora
