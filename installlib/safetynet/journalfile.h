#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "disk/primitives.h"
#include "safetynet/journalrecord.h"

// The journal of an installation on disk, written ahead of its changes:
// each record is flushed before its change is made.
//
// A record: its length (4 bytes, little-endian) and the same inverted (so
// that a damaged length is told from a cut), the body, and a check of the
// body (4 bytes). Only the last record can have been cut off while it was
// written: it is ignored, its change was never made. Any other record that
// is damaged, or of a kind this program does not know, makes the whole
// journal unusable (JournalDamaged): acting on a part of it could undo a
// part of an installation and call it done.
namespace disk {

std::string EncodeRecord(const JournalRecord& record);

class JournalDamaged : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The records of a journal's bytes; a cut-off last record is left out.
std::vector<JournalRecord> DecodeRecords(const std::string& bytes);

// The open journal of a running installation.
class JournalFile {
public:
    // Creates the journal with its first record, the run's folders;
    // filesystem_error errc::file_exists when one is there already.
    JournalFile(const std::filesystem::path& file, const std::filesystem::path& game,
                const std::filesystem::path& docs, const std::filesystem::path& release);

    // Raises when the record cannot be written and flushed; it is then cut
    // off again, so that the next start never acts on a record whose change
    // was not made.
    void Append(const JournalRecord& record);
    // Whether a record that failed may still stand on the disk: its cut
    // failed too.
    bool MayEndWithAFailedRecord() const { return failedRecordMayStand; }
    // Removes the journal: nothing is left to recover.
    void Remove();

private:
    std::unique_ptr<primitives::LockedFile> file;
    std::uintmax_t size = 0;
    bool failedRecordMayStand = false;
};

// How many flushes the disk unit has asked of the system so far.
long FlushCount();
void CountFlush();

} // namespace disk
