/*
 * Tells what sits at a path without following links, and finds the file behind a link. A missing
 * entry is an answer (None); a status query that fails otherwise raises.
 */
#include "disk/disk.h"

namespace fs = std::filesystem;

namespace disk {

EntryKind KindOfEntry(const fs::path& path)
{
    const fs::file_status status = fs::symlink_status(path);
    switch (status.type()) {
    case fs::file_type::not_found:
        return EntryKind::None;
    case fs::file_type::regular:
        return EntryKind::File;
    case fs::file_type::directory:
        return EntryKind::Folder;
    case fs::file_type::symlink:
        return EntryKind::Link;
    default:
        return EntryKind::Other;
    }
}

fs::path ResolvedFile(const fs::path& path) { return fs::canonical(path); }

} // namespace disk
