// A journal of an interrupted installation as anyone may have planted it:
// recovery never changes anything outside the three items of the
// installation its first record names (MOXI's DLL and the names beside it,
// the data and mod folders on both sides, the game's options).
//
// The input is read two ways, each half of the time: as the journal's bytes
// themselves (the decoding), and as a list of records built from a palette
// of paths and proofs of a small game, framed as the installer frames them
// (the planning and the undo).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "disk/primitives.h"
#include "fuzzsupport.h"
#include "log/log.h"
#include "log/logview.h"
#include "safetynet/journalfile.h"
#include "safetynet/journalrecord.h"
#include "safetynet/recovery.h"

namespace fs = std::filesystem;

namespace {

class NoView : public LogView {
public:
    void AppendToPage(const std::string&) override {}
};

struct Game {
    fs::path root = fs::temp_directory_path() / ("journal_fuzz." + std::to_string(getpid()));
    fs::path game = root / "game";
    fs::path docs = root / "docs";
    fs::path release = root / "release";
    fs::path journal = root / "state" / "installation.journal";
    std::vector<fs::path> files = {
        game / "Game" / "Bin" / "d3d11.dll",
        game / "Game" / "Bin" / "d3d11.dll.before-moxi",
        game / "Game" / "Bin" / "TS4_x64.exe",
        docs / "MOXI" / "Settings.ini",
        docs / "MOXI" / "Settings.ini.~moxi",
        docs / "Mods" / "MOXI Mod" / "moxi.ts4script",
        docs / "Mods" / "Other" / "other.package",
        docs / "Saves" / "Slot_00000001.save",
        docs / "Saves" / "Slot_00000001.save.~moxi",
        docs / "Options.ini",
        release / "d3d11.dll",
        release / "MOXI" / "Settings.ini",
        release / "Read me.txt",
        root / "elsewhere" / "victim.txt",
    };

    void Make()
    {
        fs::remove_all(root);
        for (const fs::path& file : files) {
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << file.filename().string();
        }
        disk::primitives::MakePrivateFolder(journal.parent_path());
    }

    // Whether the path may change: one of the three items, or the options.
    bool MayChange(const std::string& key) const
    {
        for (const fs::path& item : {game / "Game" / "Bin" / "d3d11.dll", docs / "MOXI", docs / "Mods" / "MOXI Mod",
                                    release / "d3d11.dll", release / "MOXI", release / "MOXI Mod", docs / "Options.ini"})
            if (key.starts_with(item.string()))
                return true;
        return false;
    }

    std::map<std::string, std::string> Snapshot() const
    {
        std::map<std::string, std::string> tree;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file() || entry.path().parent_path() == journal.parent_path())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            tree[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return tree;
    }
};

// The records the input builds: each byte picks from the palette.
std::string RecordsOf(const Game& at, const std::uint8_t* data, std::size_t size)
{
    std::vector<fs::path> paths = at.files;
    for (const fs::path& extra : {at.game, at.docs, at.release, at.docs / "MOXI", at.docs / "Mods" / "MOXI Mod",
                                  at.release / "MOXI", at.docs / "Saves", at.docs / ".." / "Saves",
                                  at.release / ".." / "elsewhere" / "victim.txt", fs::path("/"), fs::path()})
        paths.push_back(extra);
    std::vector<std::string> proofs = {""};
    for (const fs::path& file : at.files) {
        proofs.push_back(disk::IdentityProof(file));
        proofs.push_back(disk::FileContentProof(file));
    }
    const std::vector<fs::path> names = {"Settings.ini", "../Saves/Slot_00000001.save", "..", "", "/abs", "a/b"};
    std::size_t i = 0;
    const auto next = [&] { return i < size ? data[i++] : std::uint8_t{0}; };
    const auto path = [&] { return paths[next() % paths.size()]; };
    const auto proof = [&] { return proofs[next() % proofs.size()]; };
    const auto name = [&] { return names[next() % names.size()]; };

    using Kind = disk::JournalRecord::Kind;
    const std::string kinds = "FDMTRWCKX";
    std::string bytes;
    if (next() % 4 != 0)
        bytes += disk::EncodeRecord({.kind = Kind::Folders, .folders = {at.game, at.docs, at.release}});
    while (i < size) {
        disk::JournalRecord record{.kind = static_cast<Kind>(kinds[next() % kinds.size()])};
        record.path = path();
        record.from = path();
        record.aside = path();
        record.proof = proof();
        record.asideProof = proof();
        for (int n = next() % 3; n > 0; --n)
            record.folders.push_back(path());
        for (int n = next() % 3; n > 0; --n)
            record.files.push_back({name().native(), proof()});
        for (int n = next() % 3; n > 0; --n)
            record.held.push_back({name(), path(), proof()});
        bytes += disk::EncodeRecord(record);
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Game at;
    if (size == 0)
        return 0;
    at.Make();
    const std::string bytes = data[0] % 2 == 0 ? std::string(reinterpret_cast<const char*>(data + 1), size - 1)
                                               : RecordsOf(at, data + 1, size - 1);
    {
        auto journal = disk::primitives::LockedFile::CreateNew(at.journal);
        journal->AppendDurably(bytes);
    }
    const auto before = at.Snapshot();
    NoView view;
    {
        InstallLog log(view);
        RecoverInstallationJournal(at.journal, false, log);
    }
    const auto after = at.Snapshot();
    for (const auto& [key, content] : before) {
        if (at.MayChange(key))
            continue;
        const auto now = after.find(key);
        FUZZ_CHECK(now != after.end(), "a file outside the installation's items went");
        FUZZ_CHECK(now->second == content, "a file outside the installation's items changed");
    }
    for (const auto& [key, content] : after)
        FUZZ_CHECK(at.MayChange(key) || before.contains(key), "a file appeared outside the installation's items");
    return 0;
}
