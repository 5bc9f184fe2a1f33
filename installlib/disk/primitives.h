#pragma once

#include <filesystem>
#include <system_error>

// The few disk questions and changes that each system answers its own way;
// disk.cpp builds the disk unit from them (hooks, moves across volumes).
// Exactly one implementation is linked: posix/posixdisk.cpp or
// win32/win32disk.cpp. None consults a hook. Links are entries of their own.
namespace disk::primitives {

// Whether there is an entry at the path itself, a dangling link included.
bool EntryExists(const std::filesystem::path& path);

// Whether the path is a real folder; a link to a folder is not.
bool IsDirectory(const std::filesystem::path& path);

// Whether an entry of a folder listing is a real folder.
bool IsListedDirectory(const std::filesystem::directory_entry& entry);

// Whether both paths name the same existing entry (links not followed).
bool IsSameEntry(const std::filesystem::path& a, const std::filesystem::path& b);

// Removes the entry itself (a link to a folder goes as the link); false when
// nothing was there.
bool RemoveEntry(const std::filesystem::path& path);

// Renames on one volume; a cross-volume refusal comes back as
// errc::cross_device_link.
std::error_code RenameOnVolume(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace disk::primitives
