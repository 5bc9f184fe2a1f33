// The version resource through the system's own functions. version.dll is
// no KnownDLL: it is loaded from the system folder by name, never from
// beside the program.

#include <windows.h>

#include <cstdio>
#include <vector>

#include "platform/versioninfo.h"

namespace fs = std::filesystem;

namespace {

// Owns a DLL for the length of a scope. Pointers from Get are valid only while the object lives,
// and copying is deleted because two owners would free the module twice.
class SystemLibrary {
public:
    explicit SystemLibrary(const wchar_t* name) : module(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {}
    ~SystemLibrary()
    {
        if (module != nullptr)
            FreeLibrary(module);
    }
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    // Gives null both when the DLL did not load and when it lacks the function, so a caller needs
    // to check only the pointers.
    template <typename Function>
    Function* Get(const char* name) const
    {
        return module == nullptr ? nullptr : reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }

private:
    HMODULE module;
};

using SizeFunction = DWORD WINAPI(LPCWSTR, LPDWORD);
using InfoFunction = BOOL WINAPI(LPCWSTR, DWORD, DWORD, LPVOID);
using QueryFunction = BOOL WINAPI(LPCVOID, LPCWSTR, LPVOID*, PUINT);

} // namespace

// Copies the whole version resource into memory, finds out which string tables it names, then
// reads three texts from each. Entries follow the order of the file's translation list.
std::vector<VersionStrings> ReadVersionStrings(const fs::path& file)
{
    const SystemLibrary version(L"version.dll");
    auto* const size = version.Get<SizeFunction>("GetFileVersionInfoSizeW");
    auto* const info = version.Get<InfoFunction>("GetFileVersionInfoW");
    auto* const query = version.Get<QueryFunction>("VerQueryValueW");
    if (size == nullptr || info == nullptr || query == nullptr)
        return {};
    DWORD ignored = 0;
    const DWORD bytes = size(file.c_str(), &ignored);
    if (bytes == 0)
        return {};
    // VerQueryValueW answers with pointers into this block, so it must outlive the queries and
    // each text is copied out.
    std::vector<unsigned char> block(bytes);
    if (!info(file.c_str(), 0, bytes, block.data()))
        return {};

    // The string tables are named by the languages and code pages that
    // VarFileInfo lists; without that list, by US English in Unicode.
    struct Translation {
        // The order and width of the two members mirror the resource's data, which is read in
        // place: 4 bytes an entry, so a list of 8 bytes gives two translations.
        WORD language;
        WORD codePage;
    };
    std::vector<Translation> translations;
    void* list = nullptr;
    UINT listBytes = 0;
    if (query(block.data(), L"\\VarFileInfo\\Translation", &list, &listBytes) && list != nullptr) {
        const auto* first = static_cast<const Translation*>(list);
        translations.assign(first, first + listBytes / sizeof(Translation));
    }
    if (translations.empty())
        translations.push_back({0x0409, 0x04B0});

    const auto text = [&](const Translation& table, const wchar_t* name) {
        wchar_t path[64];
        // Both numbers are written as four hex digits, giving
        // "\StringFileInfo\040904b0\ProductName" for the fallback table. The longest name used,
        // OriginalFilename, makes 41 characters, well within the 64.
        std::swprintf(path, 64, L"\\StringFileInfo\\%04x%04x\\%ls", table.language, table.codePage, name);
        void* value = nullptr;
        UINT length = 0;
        if (!query(block.data(), path, &value, &length) || value == nullptr || length == 0)
            return std::u16string();
        const auto* units = static_cast<const char16_t*>(value);
        std::u16string found(units, length);
        // The reported length counts the terminator, so "1.2" arrives as 4 characters and is cut
        // to 3. Cutting at the first null also drops any padding after it.
        found.resize(found.find(u'\0') == std::u16string::npos ? found.size() : found.find(u'\0'));
        return found;
    };
    std::vector<VersionStrings> tables;
    for (const Translation& table : translations) {
        VersionStrings strings{text(table, L"ProductName"), text(table, L"OriginalFilename"),
                               text(table, L"ProductVersion")};
        // A translation may be listed without a matching table, and all three texts are then
        // empty; such an entry is left out.
        if (!strings.productName.empty() || !strings.originalFilename.empty() || !strings.productVersion.empty())
            tables.push_back(std::move(strings));
    }
    return tables;
}
