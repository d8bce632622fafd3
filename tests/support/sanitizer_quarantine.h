#pragma once

// For test programs that judge memory by the process's peak: AddressSanitizer keeps what is freed
// aside (up to 256 MiB) before it is used again, which would count every buffer a test frees on
// top of what it holds. Included by one source file of such a program, it has freed memory used
// again at once; the environment's ASAN_OPTIONS come on top.

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
}
#endif
