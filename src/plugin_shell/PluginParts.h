#pragma once

#include "plugin_shell/base/AudioPluginShell.h"

namespace velmora {

// The plug-in's own parts, which the entry makes for every instance. The
// plug-in library that links the shell defines these; a test defines its
// own. Each may throw TReadableException to refuse the instance.

// The program layer's process start and end (first and last shell).
void InitializeProcessApi();
void FinalizeProcessApi();

// Makes the instance's application, registered as the instance's one, and
// holds a reference to it until ReleasePluginApplication.
void CreatePluginApplication();
// When an application is registered: releases its main window and drops
// the reference CreatePluginApplication took. Nothing otherwise.
void ReleasePluginApplication();

TPtr<TAudioPluginShell::TDocument> CreatePluginDocument();
TPtr<TAudioPluginShell::TEngine> CreatePluginEngine(TAudioPluginShell::TDocument* document);
// Null: an instance without editor.
TPtr<TAudioPluginShell::TGui> CreatePluginGui(TAudioPluginShell::TDocument* document);

}  // namespace velmora
