#pragma once

// The Windows status numbers that travel through the platform seam, named
// once: the Win32 backend gets them from Windows itself, the Linux backend
// and the test double answer with them as Windows would, and the engine and
// the tests compare with them. Their type and values are those of Windows'
// own ERROR_ constants (long).
namespace win32status {

inline constexpr long Success = 0;          // ERROR_SUCCESS; S_OK for the Documents lookup
inline constexpr long FileNotFound = 2;     // ERROR_FILE_NOT_FOUND: no such key or value
inline constexpr long AccessDenied = 5;     // ERROR_ACCESS_DENIED
inline constexpr long ModuleNotFound = 126; // ERROR_MOD_NOT_FOUND: no library at that path
inline constexpr long BadExeFormat = 193;   // ERROR_BAD_EXE_FORMAT: a file that is no x64 library
inline constexpr long MoreData = 234;       // ERROR_MORE_DATA: the value does not fit the buffer
inline constexpr long Fail = -2147467259L;  // E_FAIL (0x80004005): the Documents lookup failed

} // namespace win32status
