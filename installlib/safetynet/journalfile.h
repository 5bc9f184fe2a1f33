#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disk/primitives.h"

// The journal of an installation on disk, written ahead of its changes:
// each record says what is about to change and is flushed before the change
// is made. Recovery reads the records and finds out from where each file
// lies now how far each step came.
//
// A record: its length (4 bytes, little-endian), the body, and a check of
// the body (4 bytes). A record cut off part way, or whose check fails, ends
// the journal: the cut came while it was written, so its change was never
// made.
namespace disk {

struct Intent {
    enum class Kind : char {
        Folders = 'F',   // the run's game, documents and release folders
        Moves = 'M',     // files about to move: from, to, set-aside name ("" when `to` is free)
        Tree = 'T',      // a folder about to move into another: from, to, then the folders the
                         // move makes above `to` ("d", folder) and what `to` held already
                         // ("e", path, set-aside name or "" when the move leaves it be)
        MakeFolders = 'D', // folders about to be made, outermost first
        SetAside = 'R',  // a file about to be set aside: path, set-aside name
        Write = 'W',     // a file about to be written: path, set-aside name or ""
        Copy = 'C',      // a file about to be copied: from, to (free)
        KeepBytes = 'K', // a stream about to be removed: path, its bytes
        Committed = 'X', // the installation went through: only set-aside files are left to remove
    };
    Kind kind;
    // Paths as UTF-8 text; bytes as they are.
    std::vector<std::string> fields;
};

std::string EncodeIntent(const Intent& intent);

// The records of a journal's bytes, up to the first that is cut off or
// broken.
std::vector<Intent> DecodeIntents(const std::string& bytes);

std::string PathField(const std::filesystem::path& path);
std::filesystem::path FieldPath(const std::string& field);

// The open journal of a running installation.
class JournalFile {
public:
    // Creates the journal with its first record, the run's folders;
    // filesystem_error errc::file_exists when one is there already.
    JournalFile(const std::filesystem::path& file, const std::filesystem::path& game,
                const std::filesystem::path& docs, const std::filesystem::path& release);

    void Append(const Intent& intent);
    // Removes the journal: nothing is left to recover.
    void Remove();

private:
    std::unique_ptr<primitives::LockedFile> file;
};

// How many flushes the disk unit has asked of the system so far.
long FlushCount();
void CountFlush();

} // namespace disk
