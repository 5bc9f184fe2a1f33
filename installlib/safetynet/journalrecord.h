#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// One change of an installation, as it is announced before it is made: the
// one form a change has, in memory, in the journal on disk, and for the
// undo. Each record says what identifies what its step puts in place
// (`proof`) and what it sets aside (`asideProof`), so that the undo moves
// or removes a file only when it is that file.
namespace disk {

// A file of a whole tree's move, by its name inside the tree ("a/b.ini"),
// as the system's text: a tree's record names thousands.
struct TreeFile {
    std::filesystem::path::string_type name;
    std::string proof;
};

// What the tree's destination held before the move, by name; a file that
// the move replaces is set aside as `aside` (a name beside it).
struct TreeHeld {
    std::filesystem::path name;
    std::filesystem::path aside{};
    std::string asideProof{};
};

struct JournalRecord {
    enum class Kind : char {
        Folders = 'F',     // `folders`: the run's game, documents and release folders
        MakeFolders = 'D', // `folders`: about to be made, outermost first
        Move = 'M',        // `from` about to move to `path`; what is there set aside as `aside`
        Tree = 'T',        // the folder `from` about to move into `path` file by file: `files`;
                           // `folders` made above `path`; `held`, what `path` holds already
        SetAside = 'R',    // `path` about to be set aside as `aside`
        Write = 'W',       // `path` about to be written; what is there set aside as `aside`
        Copy = 'C',        // `from` about to be copied to `path`, a free place
        KeepBytes = 'K',   // the stream `path` about to be removed: `proof` holds its bytes
        Committed = 'X',   // the installation went through: set-aside files are left to remove
    };
    Kind kind;
    std::filesystem::path path{};
    std::filesystem::path from{};
    std::filesystem::path aside{};
    std::string proof{};
    std::string asideProof{};
    std::vector<std::filesystem::path> folders{};
    std::vector<TreeFile> files{};
    std::vector<TreeHeld> held{};
};

// --- Proofs ----------------------------------------------------------------
// What identifies a file: where a rename keeps it, the entry's identity on
// its drive ("i"), or, for a tree's files where the drive keeps when each
// file was made, its inode and a time it was made by ("b"); where it is
// copied or written, its size and SHA-256 ("h").

std::string IdentityProof(const std::filesystem::path& path);
std::string ContentProof(std::string_view bytes);
// The content proof of a file's bytes (links not followed: empty for a
// link or anything else that is not a regular file).
std::string FileContentProof(const std::filesystem::path& file);

// Whether the entry at `path` is the one the proof identifies; never for an
// empty proof.
bool IsProvenBy(const std::filesystem::path& path, const std::string& proof);

} // namespace disk
