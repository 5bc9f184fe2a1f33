#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "disk/disk.h"
#include "safetynet/journalfile.h"
#include "safetynet/journalrecord.h"

// The journal of the disk changes made while it is active, so that they can
// be reversed. While a journal is active the disk unit (disk.h) announces
// each change in it before making it, with what identifies what the change
// puts in place, and nothing is removed or overwritten for good: what a
// Remove, or a Rename or WriteBytes over an existing file, would destroy is
// set aside under a name of its own in the same folder (SetAsideName).
//
// The records are kept here and, with a journal file attached, on disk
// first. A failed run's undo and the next start's recovery read the same
// records and put them back the same way (safetynet/undo.h).
namespace disk {

class ChangeJournal {
public:
    // Becomes the active journal; there is one at most.
    ChangeJournal();
    ~ChangeJournal();
    ChangeJournal(const ChangeJournal&) = delete;
    ChangeJournal& operator=(const ChangeJournal&) = delete;

    // The active journal, or null.
    static ChangeJournal* Active();

    // What was announced, first change first.
    const std::vector<JournalRecord>& Records() const { return records; }

    // Stops recording: later changes are made and not recorded.
    void Close();

    // The journal on disk that each change is written to before it is made.
    void AttachFile(std::unique_ptr<JournalFile> file);
    bool HasFile() const { return file != nullptr; }
    // Keeps a record and, with a file, writes and flushes it; raises when it
    // cannot be written (the change must then not be made).
    void Announce(JournalRecord record);
    // The journal on disk goes (nothing left to recover), or stays for the
    // next start; either way this run writes no more to it.
    void FinishFile(bool remove);
    // Whether the journal on disk may say that the installation went
    // through although its committed record failed (it could be neither
    // flushed nor cut off again).
    bool CommitMayStand() const { return commitMayStand; }

    // A tree's entries, listed ahead of its move (disk::ListTreeAhead),
    // kept for the move and its record; taken once.
    void KeepListedAhead(const std::filesystem::path& from, std::vector<TreeEntry> entries);
    std::optional<std::vector<TreeEntry>> TakeListedAhead(const std::filesystem::path& from);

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
    std::vector<JournalRecord> records;
    std::unique_ptr<JournalFile> file;
    bool commitMayStand = false;
    struct PlannedTree {
        std::filesystem::path::string_type from;
        std::filesystem::path::string_type to;
        std::vector<std::filesystem::path> foldersAbove;
        std::unordered_map<std::filesystem::path::string_type, std::filesystem::path> asides;
    } tree;
    std::unordered_map<std::filesystem::path::string_type, std::vector<TreeEntry>> listedAhead;
};

// Removes a set-aside file for good, made deletable first (a read-only
// file on Windows).
void RemoveSetAside(const std::filesystem::path& aside);

// What a set-aside name ends with (before its number, when it has one).
inline constexpr const char* SetAsideEnding = ".~moxi";

// The name, unused so far, under which what is at `path` is set aside.
std::filesystem::path SetAsideName(const std::filesystem::path& path);

// What the name of a file being copied or written ends with until it is
// whole and takes its own name: "Sidecar.ini.~moxipart".
inline constexpr const char* PartEnding = ".~moxipart";
std::filesystem::path PartName(const std::filesystem::path& path);

// Whether a file name is a hidden set-aside name of an earlier installer
// (".Settings.ini.moxi-undo"), left behind when one was cut off.
bool IsOldSetAsideName(const std::filesystem::path& name);

} // namespace disk
