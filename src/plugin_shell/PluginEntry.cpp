/*
 * Creates and closes plug-in instances for a VST host and passes the host's opcodes on to the
 * right shell. Creation goes from the instance globals to the system, the host check and then the
 * shell with its application, document, engine and GUI; closing works back to the globals. Two
 * counts, changed under the GUI-role lock, decide when process-wide parts start and end: the first
 * one in starts them, the last one out ends them. Failures are logged or shown and end as a null
 * effect or a result of 0.
 */
#include "plugin_shell/PluginEntry.h"

#include <cstring>
#include <exception>

#include "foundation/files/Directory.h"
#include "foundation/memory/TouchPages.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemInit.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "platform/ShellGuiTimer.h"
#include "plugin_shell/PluginParts.h"
#include "plugin_shell/VstPluginShell.h"

namespace velmora {

namespace {

// Both only change under the GUI-role lock.
int32_t sInstanceCount = 0;
int32_t sProgramLayerCount = 0;

// Both callers still have the instance's context selected here, so a shutdown runs before that
// instance's globals are destroyed.
void LowerInstanceCount() {
  if (--sInstanceCount == 0) {
    ShutdownSystem();
  }
}

void LowerProgramLayerCount() {
  if (--sProgramLayerCount == 0) {
    FinalizeProcessApi();
  }
}

// One step of closing an instance: whatever it throws is logged, and the
// steps after it still run, so that the counts and the release always come.
template <typename TStep>
void RunClosingStep(const char* what, TStep step) {
  try {
    step();
  } catch (const std::exception& exception) {
    TLog::Log("VST Shell", "%s failed: %s", what, exception.what());
  } catch (...) {
    TLog::Log("VST Shell", "%s failed", what);
  }
}

}  // namespace

int32_t LivePluginInstanceCount() {
  TScopedGuiRoleLock lock;
  return sInstanceCount;
}

int32_t LivePluginShellCount() {
  TScopedGuiRoleLock lock;
  return sProgramLayerCount;
}

vst::TEffect* CreatePluginInstance(vst::THostCallback host) {
  TScopedGuiRoleLock lock;
  // -1 means that no globals were created, so the clean-up has none to destroy.
  int32_t index = -1;
  bool counted = false;
  try {
    index = CreateInstanceGlobals();
    TScopedInstanceContext context(index);
    // Set before the count is raised, so that a throw from InitSystem still lowers it: for a first
    // instance the count goes 0, 1, 0.
    counted = true;
    if (++sInstanceCount == 1) {
      InitSystem();
      // Long done with: the load relocated the module.
      ReleaseRelocationPages();
    }
    if (vst::TEffect* effect = CheckHostAndCreateShell(host)) {
      return effect;
    }
  } catch (...) {
    TLog::Log("VST Shell", "Creating the plugin instance failed");
  }
  try {
    if (counted) {
      // The context of the first try block has ended by now, so the instance is selected again.
      // This scope closes before the globals it refers to are destroyed.
      TScopedInstanceContext context(index);
      LowerInstanceCount();
    }
    if (index != -1) {
      DestroyInstanceGlobals(index);
    }
  } catch (...) {
    TLog::Log("VST Shell", "Cleaning up a failed plugin instance failed");
  }
  return nullptr;
}

vst::TEffect* CheckHostAndCreateShell(vst::THostCallback host) {
  // No effect exists yet, so the host is called with a null one. A version of 0 refuses the host.
  if (!host || host(nullptr, vst::kHostVersion, 0, 0, nullptr, 0.0f) == 0) {
    return nullptr;
  }
  // The caller has already counted this instance, so 1 means that no other is alive and the host
  // is logged once for a group of overlapping instances.
  if (sInstanceCount == 1) {
    char vendor[64] = {};
    char product[64] = {};
    host(nullptr, vst::kHostGetVendorString, 0, 0, vendor, 0.0f);
    host(nullptr, vst::kHostGetProductString, 0, 0, product, 0.0f);
    // Ends both strings even if the host filled all 64 bytes.
    vendor[63] = product[63] = '\0';
    const int version = int(host(nullptr, vst::kHostGetVendorVersion, 0, 0, nullptr, 0.0f));
    if (std::strcmp(vendor, product) == 0) {
      TLog::Log("VST Shell", "Running in '%s %d'", vendor, version);
    } else {
      TLog::Log("VST Shell", "Running in '%s %s %d'", vendor, product, version);
    }
  }
  TVstPluginShell* shell = CreatePluginShell(host);
  return shell ? shell->Effect() : nullptr;
}

TVstPluginShell* CreatePluginShell(vst::THostCallback host) {
  TDirectory skin = TDirectory::Resources();
  skin.Descend(TString(u"Skin"));
  // This check comes before anything is counted or created, so its return needs no clean-up.
  if (!skin.Exists()) {
    const TString text = TString::Format(
        TString(u"Failed to locate the resource directory for $MProductString.\n\nWhen renaming or moving the "
                u"plugin file manually, make sure you've moved/renamed the accompanying '%s.res' folder as "
                u"well."),
        ExtractFileNameWithoutExtension(ModuleFileName(true)));
    ShowErrorMessage(text, ExpandProductMacros(TString(u"Missing resource files")));
    return nullptr;
  }
  bool programLayer = false;
  bool application = false;
  TString failure;
  try {
    // Set before the count is raised, so a throw from InitializeProcessApi is still balanced by
    // LowerProgramLayerCount.
    programLayer = true;
    if (++sProgramLayerCount == 1) {
      InitializeProcessApi();
    }
    CreatePluginApplication();
    // Set only after the call returned: if making the application throws, the clean-up doesn't
    // release it.
    application = true;
    // No host plays before its first resume: the engine's set-up runs the
    // audio side's commands at once instead of polling for its thread.
    if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
      communicator->SetAudioThreadExpected(false);
    }
    TLog::Log("Plexa", "Creating plugin shell instance...");
    TPtr<TAudioPluginShell::TDocument> document = CreatePluginDocument();
    if (!document) {
      throw TReadableException(TString(u"No plugin document"));
    }
    TPtr<TAudioPluginShell::TEngine> engine = CreatePluginEngine(document.Get());
    if (!engine) {
      throw TReadableException(TString(u"No plugin engine"));
    }
    // A missing document or engine throws, but a null GUI is passed on to the shell.
    TPtr<TAudioPluginShell::TGui> gui = CreatePluginGui(document.Get());
    auto* shell = new TVstPluginShell(host, document.Get(), engine.Get(), gui.Get());
    // This is the reference held for the host; ReleasePluginShell drops it.
    shell->AddReference();
    return shell;
  } catch (const TReadableException& exception) {
    failure = exception.Message();
  } catch (const std::exception& exception) {
    failure.FromMultiByte(exception.what());
  } catch (...) {
    failure = TString(u"Unknown error");
  }
  try {
    // Unwinding has already dropped the local document, engine and GUI pointers, so the
    // application is released after them, and the program layer last.
    if (application) {
      ReleasePluginApplication();
    }
    if (programLayer) {
      LowerProgramLayerCount();
    }
  } catch (...) {
    TLog::Log("VST Shell", "Cleaning up a failed plugin shell failed");
  }
  ShowMessage(TString::Format(TString(u"Plugin failed to initialize: '%s'"), failure), kErrorMessage);
  return nullptr;
}

// Expects the instance's context and the GUI role to be held, as CloseInstance does. The process
// API may end only in the last step, after the application and the shell are released.
void ReleasePluginShell(TVstPluginShell* shell) {
  RunClosingStep("Releasing the application", [] { ReleasePluginApplication(); });
  TLog::Log("Plexa", "Releasing plugin shell instance...");
  RunClosingStep("Releasing the plugin shell", [shell] { shell->ReleaseReference(); });
  // Runs after the shell's release, so commands still queued by then are handled before the
  // program layer can end.
  RunClosingStep("Running the last commands", [] {
    if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
      communicator->ProcessAllAtShutdown();
    }
  });
  RunClosingStep("Finalizing the API", [] { LowerProgramLayerCount(); });
}

namespace {

vst::TIntPtr CloseInstance(TVstPluginShell* shell) {
  // Read first, because the shell may be gone after ReleasePluginShell while the index is needed
  // to the end.
  const int32_t index = shell->InstanceIndex();
  {
    TScopedInstanceContext context(index);
    {
      // The role covers the shell's own closing only; it ends before the system count is lowered,
      // and the context ends before the globals are destroyed.
      TScopedGuiRole role;
      RunClosingStep("Closing the plugin", [shell] { shell->Dispatch(vst::kEffClose, 0, 0, nullptr, 0.0f); });
      ReleasePluginShell(shell);
    }
    RunClosingStep("Shutting down the system", [] { LowerInstanceCount(); });
  }
  RunClosingStep("Destroying the instance globals", [index] { DestroyInstanceGlobals(index); });
  return 1;
}

}  // namespace

vst::TIntPtr VstDispatcherEntry(vst::TEffect* effect, int32_t opcode, int32_t index, vst::TIntPtr value,
                                void* ptr, float opt) {
  TVstPluginShell* shell = TVstPluginShell::FromEffect(effect);
  if (!shell) {
    return 0;
  }
  try {
    if (opcode == vst::kEffClose) {
      // Closing changes the process-wide counts, so it takes the lock and not just the role;
      // CloseInstance selects the context itself.
      TScopedGuiRoleLock lock;
      return CloseInstance(shell);
    }
    if (opcode == vst::kEffProcessEvents) {
      // Events only get the instance's globals table selected and don't take the GUI role, unlike
      // the opcodes below.
      TScopedInstanceTable context(shell->GlobalsTable());
      return shell->Dispatch(opcode, index, value, ptr, opt);
    }
    TScopedInstanceContext context(shell->InstanceIndex());
    TScopedGuiRole role;
    return shell->Dispatch(opcode, index, value, ptr, opt);
  } catch (const TReadableException& exception) {
    TLog::Log("VST Shell", "Opcode %d failed: %s", opcode, exception.what());
  } catch (const std::exception& exception) {
    TLog::Log("VST Shell", "Opcode %d failed: %s", opcode, exception.what());
  } catch (...) {
    TLog::Log("VST Shell", "Opcode %d failed", opcode);
  }
  return 0;
}

}  // namespace velmora
