/*
 * Turns journal records into bytes and back, and appends them to a journal on disk. EncodeRecord
 * frames each record as its length, the inverted length, the body and a check number, and
 * DecodeRecords walks those frames. DecodeBody reads the fields in exactly the order EncodeRecord
 * writes them, so the two must change together. Append advances `size` only after a durable write,
 * so `size` is the point a failed record is cut back to. An unfinished record at the end is
 * dropped in silence, while damage that a cut does not explain raises JournalDamaged.
 */
#include "safetynet/journalfile.h"

#include <algorithm>
#include <cstdint>

namespace fs = std::filesystem;

namespace disk {

namespace {

long flushes = 0;

void PutNumber(std::string& out, std::uint32_t number)
{
    // Lowest byte first, whatever the machine's own order: 0x0102 is stored as 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((number >> (8 * i)) & 0xff);
}

// The caller makes sure that four bytes exist from `at` on. Each goes through unsigned char, since
// a negative char would otherwise fill the higher bits with ones.
std::uint32_t NumberAt(const std::string& in, std::size_t at)
{
    std::uint32_t number = 0;
    for (int i = 0; i < 4; ++i)
        number |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return number;
}

// FNV-1a: enough to tell a record whose bytes did not all reach the disk.
std::uint32_t Check(std::string_view bytes)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

std::string Text(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A name as the system keeps it: already UTF-8 bytes on Linux.
std::string Text(const fs::path::string_type& name)
{
#ifdef _WIN32
    return Text(fs::path(name));
#else
    return name;
#endif
}

// Through u8string, so that the bytes are read as UTF-8 on Windows too and not in the local code
// page.
fs::path PathOf(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

// A body: its kind, then fields, each its length and its bytes; a list is
// its count as a field, then its items.
class BodyWriter {
public:
    explicit BodyWriter(char kind) : body(1, kind) {}
    // "ab" becomes 02 00 00 00 and the two letters; an empty field is still four zero bytes, so no
    // field is ever left out.
    void Field(std::string_view bytes)
    {
        PutNumber(body, static_cast<std::uint32_t>(bytes.size()));
        body += bytes;
    }
    void Count(std::size_t count) { Field(std::to_string(count)); }
    std::string body;
};

class BodyReader {
public:
    explicit BodyReader(const std::string& body) : body(body) {}
    std::string Field()
    {
        // `at` never passes the end, so the subtraction cannot wrap. That needs a body of at least
        // one byte, which DecodeBody checks before it makes the reader.
        if (body.size() - at < 4)
            throw JournalDamaged("a record of it is not whole");
        const std::uint32_t size = NumberAt(body, at);
        at += 4;
        if (body.size() - at < size)
            throw JournalDamaged("a record of it is not whole");
        std::string field = body.substr(at, size);
        at += size;
        return field;
    }
    fs::path Path() { return PathOf(Field()); }
    std::size_t Count()
    {
        const std::string text = Field();
        if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            throw JournalDamaged("a record of it is not whole");
        // Nine digits at most, so the number fits and stoul cannot raise. The limit below stops a
        // wrong count before its loop starts: 40 bytes left allow 10 items at most.
        const std::size_t count = std::stoul(text);
        // Every item takes a field at least.
        if (count > (body.size() - at) / 4)
            throw JournalDamaged("a record of it is not whole");
        return count;
    }
    bool AtEnd() const { return at == body.size(); }

private:
    const std::string& body;
    // Past the kind, which DecodeBody reads itself.
    std::size_t at = 1;
};

bool KnownKind(char kind)
{
    // A new kind needs its letter here as well, or a journal that holds it is refused.
    return std::string_view("FDMTRWCKX").find(kind) != std::string_view::npos && kind != '\0';
}

JournalRecord DecodeBody(const std::string& body)
{
    if (body.empty() || !KnownKind(body[0]))
        throw JournalDamaged("it holds a record of a kind this installer does not know");
    JournalRecord record{static_cast<JournalRecord::Kind>(body[0])};
    BodyReader in(body);
    record.path = in.Path();
    record.from = in.Path();
    record.aside = in.Path();
    record.proof = in.Field();
    record.asideProof = in.Field();
    for (std::size_t n = in.Count(); n > 0; --n)
        record.folders.push_back(in.Path());
    for (std::size_t n = in.Count(); n > 0; --n) {
        TreeFile file{in.Path().native(), {}};
        file.proof = in.Field();
        record.files.push_back(std::move(file));
    }
    for (std::size_t n = in.Count(); n > 0; --n) {
        TreeHeld held{in.Path()};
        held.aside = in.Path();
        held.asideProof = in.Field();
        record.held.push_back(std::move(held));
    }
    if (!in.AtEnd())
        throw JournalDamaged("a record of it is not whole");
    return record;
}

} // namespace

long FlushCount() { return flushes; }
void CountFlush() { ++flushes; }

std::string EncodeRecord(const JournalRecord& record)
{
    BodyWriter out(static_cast<char>(record.kind));
    out.Field(Text(record.path));
    out.Field(Text(record.from));
    out.Field(Text(record.aside));
    out.Field(record.proof);
    out.Field(record.asideProof);
    out.Count(record.folders.size());
    for (const fs::path& folder : record.folders)
        out.Field(Text(folder));
    out.Count(record.files.size());
    for (const TreeFile& file : record.files) {
        out.Field(Text(file.name));
        out.Field(file.proof);
    }
    out.Count(record.held.size());
    for (const TreeHeld& held : record.held) {
        out.Field(Text(held.name));
        out.Field(Text(held.aside));
        out.Field(held.asideProof);
    }
    const auto length = static_cast<std::uint32_t>(out.body.size());
    std::string bytes;
    PutNumber(bytes, length);
    // Lets the reader tell a damaged length from a record cut short. A wrong length alone could
    // point past the end and pass for a cut, and the records behind it would be lost unnoticed.
    PutNumber(bytes, ~length);
    bytes += out.body;
    PutNumber(bytes, Check(out.body));
    return bytes;
}

std::vector<JournalRecord> DecodeRecords(const std::string& bytes)
{
    std::vector<JournalRecord> records;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t left = bytes.size() - at;
        // What a cut leaves of a last record: part of its header, or a tail
        // the system extended the file by and never wrote.
        if (left < 8 || std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(),
                                    [](char c) { return c == '\0'; }))
            break;
        const std::uint32_t length = NumberAt(bytes, at);
        if (NumberAt(bytes, at + 4) != ~length || length == 0)
            throw JournalDamaged("a record of it is damaged");
        // Behind the 8 bytes of header come the body and 4 bytes of check number: a length of 20
        // needs 24 more. Widened first, because a length near the 32-bit limit would wrap when 4
        // is added.
        if (left - 8 < std::size_t{length} + 4)
            break; // the last record, cut off
        const std::string body = bytes.substr(at + 8, length);
        const std::size_t end = at + 8 + length + 4;
        if (NumberAt(bytes, at + 8 + length) != Check(body)) {
            if (end == bytes.size())
                break; // the last record, not all of it on the disk
            throw JournalDamaged("a record of it is damaged");
        }
        // The check number matched, so a body that cannot be decoded is no cut: it raises even in
        // the last record.
        records.push_back(DecodeBody(body));
        at = end;
    }
    return records;
}

JournalFile::JournalFile(const fs::path& path, const fs::path& game, const fs::path& docs, const fs::path& release)
{
    primitives::MakePrivateFolder(path.parent_path());
    file = primitives::LockedFile::CreateNew(path);
    // The folders come first, in this order: PutBackRecords takes the release from the third
    // folder of the first record.
    Append({.kind = JournalRecord::Kind::Folders, .folders = {game, docs, release}});
}

void JournalFile::Append(const JournalRecord& record)
{
    const std::string bytes = EncodeRecord(record);
    try {
        file->AppendDurably(bytes);
    } catch (...) {
        // Written and not flushed, it may reach the disk all the same.
        failedRecordMayStand = !file->CutBackDurably(size);
        // ChangeJournal::Announce passes the failure on without keeping the record, so the change
        // it announces must not be made.
        throw;
    }
    size += bytes.size();
    CountFlush();
}

void JournalFile::Remove() { file->RemoveFile(); }

} // namespace disk
