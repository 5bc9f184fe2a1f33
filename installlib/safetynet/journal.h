#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "safetynet/journalfile.h"

// A record of the disk changes made while it is active, so that they can be
// reversed. While a journal is active the disk unit's changes (disk.h)
// record into it, and nothing is removed or overwritten for good: what a
// Remove, or a Rename or WriteBytes over an existing file, would destroy is
// set aside under a name of its own in the same folder (SetAsideName). The one who
// made the changes then either commits (what was set aside goes for good)
// or reverses the entries, last first. A journal that goes with neither
// leaves everything as it is, set-aside files included.
namespace disk {

struct JournalEntry {
    enum class Kind {
        Moved,         // Path() came from Other() (a Rename)
        SetAside,      // what was at Path() is now Other(), a hidden name beside it
        KeptBytes,     // Path(), a file's stream, was removed; `bytes` held it
        Created,       // Path() is a file made by Copy or WriteBytes
        CreatedFolder, // Path() is a folder made by CreateDirectories
    };

    JournalEntry(Kind kind, const std::filesystem::path& path, const std::filesystem::path& other = {},
                 std::string bytes = {})
        : kind(kind), path(path.native()), other(other.native()), bytes(std::move(bytes))
    {
    }

    std::filesystem::path Path() const { return path; }
    std::filesystem::path Other() const { return other; }

    Kind kind;
    // Kept as the system's text, not as paths with their parts: an
    // installation records one entry for each of its files.
    std::filesystem::path::string_type path;
    std::filesystem::path::string_type other;
    std::string bytes;
};

class ChangeJournal {
public:
    // Becomes the active journal; there is one at most.
    ChangeJournal();
    ~ChangeJournal();
    ChangeJournal(const ChangeJournal&) = delete;
    ChangeJournal& operator=(const ChangeJournal&) = delete;

    // The active journal, or null.
    static ChangeJournal* Active();

    // What was recorded, first change first.
    const std::vector<JournalEntry>& Entries() const { return entries; }

    // Stops recording: later changes are made and not recorded.
    void Close();

    // Reverses one entry, passing no hook and recording nothing; raises
    // std::filesystem::filesystem_error when it cannot.
    static void Reverse(const JournalEntry& entry);

    // Closes the journal and removes for good what it set aside; `failed` is
    // told of each set-aside entry that could not be removed (it stays, and
    // so does the journal on disk, so that the next start removes it).
    void Commit(const std::function<void(const JournalEntry& entry, const std::exception& error)>& failed);

    // For the disk unit's changes.
    void Record(JournalEntry entry);

    // The journal on disk that each change is announced in before it is
    // made; without one, changes are only recorded here, after they are made.
    void AttachFile(std::unique_ptr<JournalFile> file);
    bool HasFile() const { return file != nullptr; }
    // Writes and flushes an intent (nothing without a file).
    void Announce(const Intent& intent);
    // After an undo: the journal on disk goes when everything was put back,
    // else it stays for the next start.
    void FinishUndo(bool allBack);

    // The tree whose move was announced last: the moves and folders inside
    // it need no record of their own; what they replace goes to the
    // announced name.
    void PlanTree(const std::filesystem::path& from, const std::filesystem::path& to,
                  std::vector<std::filesystem::path> foldersAbove,
                  std::unordered_map<std::filesystem::path::string_type, std::filesystem::path> asides);
    // Whether `to` is `from`'s place in the planned tree.
    bool IsPlannedMove(const std::filesystem::path& from, const std::filesystem::path& to) const;
    bool IsPlannedFolder(const std::filesystem::path& folder) const;
    // The announced set-aside name of `path`, once; empty when none.
    std::filesystem::path TakePlannedAside(const std::filesystem::path& path);

private:
    std::vector<JournalEntry> entries;
    std::unique_ptr<JournalFile> file;
    struct PlannedTree {
        std::filesystem::path::string_type from;
        std::filesystem::path::string_type to;
        std::vector<std::filesystem::path> foldersAbove;
        std::unordered_map<std::filesystem::path::string_type, std::filesystem::path> asides;
    } tree;
};

// Removes a set-aside file for good, made deletable first (a read-only
// file on Windows).
void RemoveSetAside(const std::filesystem::path& aside);

// What a set-aside name ends with (before its number, when it has one).
inline constexpr const char* SetAsideEnding = ".~moxi";

// The name, unused so far, under which what is at `path` is set aside.
std::filesystem::path SetAsideName(const std::filesystem::path& path);

// Whether a file name is a hidden set-aside name of an earlier installer
// (".Settings.ini.moxi-undo"), left behind when one was cut off.
bool IsOldSetAsideName(const std::filesystem::path& name);

} // namespace disk
