#pragma once

#include <filesystem>

// What a file's headers say about it as a library for a 64-bit Windows
// program. Only the headers are read: nothing of the file is loaded or run.
enum class DllImageCheck {
    X64Dll,      // DOS header, PE signature, machine x86-64, DLL flag
    Unreadable,  // no regular file that can be opened: missing, a folder, a pipe, a device
    NotX64Dll,   // anything else: text, a truncated file, 32-bit, an exe
};

DllImageCheck CheckX64DllImage(const std::filesystem::path& file);
