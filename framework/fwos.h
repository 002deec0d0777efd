// The framework's seam to the operating system: what the settings reader
// needs to name its file. One implementation per system, in os/win and
// os/posix, with this same function list. Nothing here includes a platform
// header.
#ifndef FWOS_H
#define FWOS_H

#include <cstddef>

// The process's current directory into buffer (size bytes, the NUL
// included); false when it cannot be read or does not fit.
bool OsCurrentDirectory(char *buffer, std::size_t size);

// What the system puts between a directory and a name in a path: "\" on
// Windows, "/" elsewhere.
const char *OsPathSeparator();

// Inside a render pass: the device states the engine's own render states do
// not reach, as every frame starts from them (on Windows, linear
// magnification, minification and mip filters on the first sampler and
// alpha blending on; elsewhere nothing).
void OsResetFrameStates();

#endif
