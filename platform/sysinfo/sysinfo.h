// What a program may ask about the system and itself: the kernel's version,
// the memory available, its own file and process id, and changes to its
// environment (which the programs it starts inherit).
//
// Stands in for GetVersion, the heap query, GetModuleFileName, the process
// id and putenv.
#pragma once
#include <cstdint>
#include <string>

// The first two numbers of the kernel release ("6.1.0-13-amd64" gives 6 and
// 1); 0 and 0 when it cannot be read.
void PlatformKernelVersion(int* major, int* minor);
// The memory this process can still get, in bytes: MemAvailable of
// /proc/meminfo, lowered to what the address-space and data-size limits
// (ulimit -v, -d) leave; 0 when neither can be read.
uint64_t PlatformAvailableMemory();
// The full path of the running program's file; empty when unknown.
std::string PlatformExecutablePath();
uint32_t PlatformProcessId();
// Sets (copying both texts) or, for an empty value, removes an environment
// variable; false for a name that is empty or holds '='.
bool PlatformSetEnvironment(const std::string& name, const std::string& value);
// Lets the allocator keep freed blocks of up to 16 MB in the heap instead of
// giving them back to the system, for programs that take and release frame
// sized buffers for every frame (each new mapping is faulted in page by page).
void PlatformKeepFreedMemory();
