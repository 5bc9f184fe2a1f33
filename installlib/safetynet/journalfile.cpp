#include "safetynet/journalfile.h"

#include <cstdint>

namespace fs = std::filesystem;

namespace disk {

namespace {

long flushes = 0;

void PutNumber(std::string& out, std::uint32_t number)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((number >> (8 * i)) & 0xff);
}

bool GetNumber(const std::string& in, std::size_t& at, std::uint32_t& number)
{
    if (in.size() - at < 4)
        return false;
    number = 0;
    for (int i = 0; i < 4; ++i)
        number |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    at += 4;
    return true;
}

// FNV-1a: enough to tell a record whose bytes did not all reach the disk.
std::uint32_t Check(const std::string& bytes)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

bool KnownKind(char kind)
{
    for (const char known : {'F', 'M', 'T', 'D', 'R', 'W', 'C', 'K', 'X'})
        if (kind == known)
            return true;
    return false;
}

} // namespace

long FlushCount() { return flushes; }
void CountFlush() { ++flushes; }

std::string EncodeIntent(const Intent& intent)
{
    std::string body(1, static_cast<char>(intent.kind));
    for (const std::string& field : intent.fields) {
        PutNumber(body, static_cast<std::uint32_t>(field.size()));
        body += field;
    }
    std::string record;
    PutNumber(record, static_cast<std::uint32_t>(body.size()));
    record += body;
    PutNumber(record, Check(body));
    return record;
}

std::vector<Intent> DecodeIntents(const std::string& bytes)
{
    std::vector<Intent> intents;
    std::size_t at = 0;
    std::uint32_t length = 0;
    while (GetNumber(bytes, at, length)) {
        if (length == 0 || bytes.size() - at < length + std::size_t{4})
            break;
        const std::string body = bytes.substr(at, length);
        at += length;
        std::uint32_t check = 0;
        if (!GetNumber(bytes, at, check) || check != Check(body) || !KnownKind(body[0]))
            break;
        Intent intent{static_cast<Intent::Kind>(body[0]), {}};
        std::size_t inBody = 1;
        std::uint32_t size = 0;
        bool whole = true;
        while (inBody < body.size()) {
            if (!GetNumber(body, inBody, size) || body.size() - inBody < size) {
                whole = false;
                break;
            }
            intent.fields.push_back(body.substr(inBody, size));
            inBody += size;
        }
        if (!whole)
            break;
        intents.push_back(std::move(intent));
    }
    return intents;
}

std::string PathField(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path FieldPath(const std::string& field)
{
    return fs::path(std::u8string(field.begin(), field.end()));
}

JournalFile::JournalFile(const fs::path& path, const fs::path& game, const fs::path& docs, const fs::path& release)
{
    primitives::MakePrivateFolder(path.parent_path());
    file = primitives::LockedFile::CreateNew(path);
    Append({Intent::Kind::Folders, {PathField(game), PathField(docs), PathField(release)}});
}

void JournalFile::Append(const Intent& intent)
{
    file->AppendDurably(EncodeIntent(intent));
    CountFlush();
}

void JournalFile::Remove() { file->RemoveFile(); }

} // namespace disk
