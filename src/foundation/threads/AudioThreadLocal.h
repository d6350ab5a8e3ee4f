#pragma once

// Thread-local state the audio thread touches. In the module a host loads
// with dlopen, the default model leaves a thread's share of it unmade
// until its first use, when the C library allocates it: the first block on
// a host's new audio thread would allocate and call the kernel. The
// initial-exec model puts the module's thread-local block beside the
// thread's own, made when the thread starts.
#define VELMORA_AUDIO_THREAD_LOCAL thread_local __attribute__((tls_model("initial-exec")))
