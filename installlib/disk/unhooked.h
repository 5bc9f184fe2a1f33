#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

// The disk unit's own changes for reversing and committing a journal: they
// pass no hook and record nothing.
namespace disk::unhooked {

// A rename, or a copy and removal across volumes.
void Move(const std::filesystem::path& from, const std::filesystem::path& to);

// The same, but only when nothing is at `to`: errc::file_exists when
// something is, and both stay as they are.
void MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates or truncates a file with these bytes.
void WriteFile(const std::filesystem::path& file, std::string_view bytes);

// Makes a folder and those above it that are missing.
void CreateDirectories(const std::filesystem::path& folder);

// Called before each change an undo or a commit makes; a test ends the
// process there to cut it off. Empty: none.
void BeforeUndoChange();
using UndoHook = std::function<void()>;
UndoHook SetUndoHook(UndoHook hook);

// No hook is consulted for changes while it lives.
class HooksOff {
public:
    HooksOff();
    ~HooksOff();
    HooksOff(const HooksOff&) = delete;
    HooksOff& operator=(const HooksOff&) = delete;

private:
    bool previous;
};

} // namespace disk::unhooked
