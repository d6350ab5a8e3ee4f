#pragma once

namespace velmora {

// The disk browser's option flag: while set, the browser's start hook
// registers its optional bindings. Set until a program clears it before its
// start hooks run; the plug-in clears it. Process-wide.
void SetDiskBrowserOptionFlag(bool set);
bool DiskBrowserOptionFlag();

// The disk browser's process start and end hooks. The browser's optional
// bindings join the start hook with its views; until then the flag is only
// read.
void DiskBrowserModuleInit();
void DiskBrowserModuleExit();

}  // namespace velmora
