/*
 * Keeps the undo record of disk changes: entries are appended as they are reported, and later
 * either reversed one at a time, in the order the caller chooses, or committed, which deletes the
 * originals that were set aside. One process-wide pointer names the journal in use, so a second
 * one cannot start until the first is closed or destroyed.
 */
#include "disk/journal.h"

#include <stdexcept>
#include <system_error>
#include <utility>

#include "disk/primitives.h"
#include "disk/unhooked.h"

namespace fs = std::filesystem;

namespace disk {

namespace {

ChangeJournal* active = nullptr;

} // namespace

ChangeJournal::ChangeJournal()
{
    if (active != nullptr)
        throw std::logic_error("a change journal is already active");
    active = this;
}

ChangeJournal::~ChangeJournal() { Close(); }

ChangeJournal* ChangeJournal::Active() { return active; }

void ChangeJournal::Close()
{
    // A journal closed earlier leaves the pointer alone, so its destructor cannot switch off a
    // newer one.
    if (active == this)
        active = nullptr;
}

void ChangeJournal::Record(JournalEntry entry) { entries.push_back(std::move(entry)); }

void ChangeJournal::Reverse(const JournalEntry& entry)
{
    // Reversing is never recorded, whichever journal is active.
    ChangeJournal* const wasActive = std::exchange(active, nullptr);
    // Puts the journal back even when the reversal throws.
    struct Restore {
        ChangeJournal* journal;
        ~Restore() { active = journal; }
    } restore{wasActive};
    const unhooked::HooksOff noHooks;

    using Kind = JournalEntry::Kind;
    switch (entry.kind) {
    case Kind::Moved:
        unhooked::Move(entry.Path(), entry.Other());
        break;
    // Other() is the hidden name the original waits under, Path() the place it returns to.
    case Kind::SetAside:
        if (const std::error_code error = primitives::RenameOnVolume(entry.Other(), entry.Path()))
            throw fs::filesystem_error("cannot put back", entry.Other(), entry.Path(), error);
        break;
    case Kind::KeptBytes:
        unhooked::WriteFile(entry.Path(), entry.bytes);
        break;
    case Kind::Created:
    case Kind::CreatedFolder:
        primitives::RemoveEntry(entry.Path()); // nothing there: nothing to do
        break;
    }
}

void ChangeJournal::Commit(const std::function<void(const JournalEntry& entry, const std::exception& error)>& failed)
{
    Close();
    for (const JournalEntry& entry : entries) {
        if (entry.kind != JournalEntry::Kind::SetAside)
            continue;
        // An original that cannot be deleted is reported, and the loop goes on to the next.
        try {
            primitives::RemoveEntry(entry.Other());
        } catch (const std::exception& error) {
            failed(entry, error);
        }
    }
}

fs::path SetAsideName(const fs::path& path)
{
    // A hidden name beside the original, which says where it belongs:
    // Settings.ini -> .Settings.ini.moxi-undo (-2, -3, ... when taken).
    const fs::path folder = path.parent_path();
    fs::path name = ".";
    name += path.filename();
    name += ".moxi-undo";
    fs::path aside = folder / name;
    // Each try starts again from the plain name, giving "-3" after "-2", not "-2-3".
    for (int n = 2; primitives::EntryExists(aside); ++n) {
        fs::path numbered = name;
        numbered += "-";
        numbered += std::to_string(n);
        aside = folder / numbered;
    }
    return aside;
}

} // namespace disk
