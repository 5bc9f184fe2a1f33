#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// A Wine or Proton prefix: the folder in which Wine keeps one Windows
// installation. Below it: system.reg and user.reg (the registry),
// dosdevices/ (one link per drive letter: "c:" -> "../drive_c", "z:" -> "/")
// and drive_c/ (users/<user>/Documents, windows/system32, the games).

// The prefix's drive letters ('C', 'Z', ...) and the absolute folder each
// stands for: the target of its dosdevices link, a relative one taken from
// dosdevices/. Device entries ("c::", "com1") and links whose folder is gone
// are no drives.
std::map<char, std::filesystem::path> WineDrives(const std::filesystem::path& prefix);

// A Windows path ("C:\Games\The Sims 4\") as the Linux path it names in the
// prefix ("<prefix>/drive_c/Games/The Sims 4/"): the drive through its
// link, each name matched without regard to ASCII case as Wine matches it,
// a trailing separator kept, ".." never above the drive's folder. So the
// answer is absent or an absolute path inside one drive's folder, never a
// relative one: absent when the text does not start with a drive letter,
// a colon and a separator (a drive-relative "C:Games" is no absolute path
// on Windows either), the prefix has no such drive (no link, or its folder is gone), or the text
// holds what no Linux name can (a lone surrogate, a NUL).
std::optional<std::filesystem::path> MapWindowsPath(const std::filesystem::path& prefix, std::u16string_view path);

// The same through drives already read (see WineDrives).
std::optional<std::filesystem::path> MapWindowsPath(const std::map<char, std::filesystem::path>& drives,
                                                    std::u16string_view path);

// The reverse: a Linux path as a program in the prefix names it, through the
// drive whose folder holds it most closely ("<prefix>/drive_c/Games/" ->
// "C:\Games\", "/home/x" -> "Z:\home\x"), a trailing separator kept. Absent
// when no drive holds it.
std::optional<std::string> WindowsPathText(const std::filesystem::path& prefix, const std::filesystem::path& path);

// A file as Windows finds it on a Linux disk: the entry of its folder whose
// name differs from the file's at most in ASCII case (Wine keeps
// "d3dcompiler_47.dll" where Windows names "D3DCompiler_47.dll"), or the
// file as given when there is none.
std::filesystem::path ResolveNameIgnoringCase(const std::filesystem::path& file);

// The user's Documents folder in the prefix: the "Personal" shell folder
// that user.reg records, when it maps to a path; otherwise
// drive_c/users/<user>/Documents of the prefix's user (the Linux user's
// name under Wine, steamuser under Proton).
std::filesystem::path WineDocumentsFolder(const std::filesystem::path& prefix);

// The prefix's Windows system folder: drive_c/windows/system32.
std::filesystem::path WineSystemFolder(const std::filesystem::path& prefix);
