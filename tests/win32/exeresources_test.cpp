// The resources of the built program, read with the loader's own functions:
// exactly one manifest, the one that asks for administrator rights, DPI
// awareness and the version 6 common controls, the application icon, and
// the version resource with the project's version.

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "text/pathtext.h"
#include "winetesting.h"

namespace fs = std::filesystem;

namespace {

// Resource types and ids in their wide forms (windows.h gives the narrow
// ones unless UNICODE is defined).
const LPCWSTR ManifestType = MAKEINTRESOURCEW(24);  // RT_MANIFEST
const LPCWSTR IconType = MAKEINTRESOURCEW(3);       // RT_ICON
const LPCWSTR IconGroupType = MAKEINTRESOURCEW(14); // RT_GROUP_ICON
const LPCWSTR ProcessManifestId = MAKEINTRESOURCEW(1); // CREATEPROCESS_MANIFEST_RESOURCE_ID

// The product exe, as the build tree names it on the build machine.
const fs::path Product = winetesting::FromUnixPath(MOXI_PRODUCT_EXE);
// The project version (CMakeLists.txt), "major.minor.patch".
const std::wstring ProjectVersion = L"" MOXI_PROJECT_VERSION;

// The exe mapped as data, not run.
class ResourcesOf {
public:
    explicit ResourcesOf(const fs::path& exe)
        : module(LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    ~ResourcesOf()
    {
        if (module)
            FreeLibrary(module);
    }
    ResourcesOf(const ResourcesOf&) = delete;
    ResourcesOf& operator=(const ResourcesOf&) = delete;

    // Every (name, language) of a type; a name is "#id" or its text.
    std::vector<std::pair<std::wstring, WORD>> Entries(LPCWSTR type) const
    {
        std::vector<std::pair<std::wstring, WORD>> entries;
        EnumResourceNamesW(
            module, type,
            [](HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR context) -> BOOL {
                const std::wstring text =
                    IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name)) : name;
                struct Found {
                    std::vector<std::pair<std::wstring, WORD>>* entries;
                    const std::wstring* name;
                } found{reinterpret_cast<std::vector<std::pair<std::wstring, WORD>>*>(context), &text};
                EnumResourceLanguagesW(
                    module, type, name,
                    [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR context) -> BOOL {
                        auto* found = reinterpret_cast<Found*>(context);
                        found->entries->emplace_back(*found->name, language);
                        return TRUE;
                    },
                    reinterpret_cast<LONG_PTR>(&found));
                return TRUE;
            },
            reinterpret_cast<LONG_PTR>(&entries));
        return entries;
    }

    std::string Bytes(LPCWSTR type, LPCWSTR name) const
    {
        const HRSRC resource = FindResourceW(module, name, type);
        if (!resource)
            return {};
        const HGLOBAL loaded = LoadResource(module, resource);
        const auto* data = static_cast<const char*>(LockResource(loaded));
        return data ? std::string(data, SizeofResource(module, resource)) : std::string();
    }

    HMODULE module;
};

TEST(ProductExe, HasExactlyOneManifestAskingForAdministratorRights)
{
    const ResourcesOf exe(Product);
    ASSERT_NE(exe.module, nullptr) << PathText(Product) << ": error " << GetLastError();

    const auto manifests = exe.Entries(ManifestType);
    ASSERT_EQ(manifests.size(), 1u) << "one manifest, under one name and one language";
    EXPECT_EQ(manifests[0].first, L"#1") << "the id that process creation reads";

    const std::string manifest = exe.Bytes(ManifestType, ProcessManifestId);
    const auto has = [&](const char* pattern) { return std::regex_search(manifest, std::regex(pattern)); };
    EXPECT_TRUE(has(R"(<requestedExecutionLevel\s+level="requireAdministrator"\s+uiAccess="false"\s*/>)"))
        << manifest;
    EXPECT_TRUE(has(R"(<dpiAware[^>]*>\s*true\s*</dpiAware>)")) << manifest;
    EXPECT_TRUE(has(R"(<assemblyIdentity[^>]*name="Microsoft\.Windows\.Common-Controls"[^>]*version="6\.0\.0\.0")"))
        << manifest;
}

TEST(ProductExe, ShowsTheApplicationIconFirst)
{
    const ResourcesOf exe(Product);
    ASSERT_NE(exe.module, nullptr) << PathText(Product);
    EXPECT_FALSE(exe.Entries(IconType).empty());

    // The shell shows the first icon group: it must be the application's,
    // not one of the framework's (WXICON_...), and it must load.
    const auto groups = exe.Entries(IconGroupType);
    ASSERT_FALSE(groups.empty());
    const std::wstring& first = groups.front().first;
    EXPECT_NE(first.rfind(L"WXICON_", 0), 0u) << PathText(first);
    const auto icon = static_cast<HICON>(
        LoadImageW(exe.module, first[0] == L'#' ? MAKEINTRESOURCEW(std::stoi(first.substr(1))) : first.c_str(),
                   IMAGE_ICON, 32, 32, 0));
    EXPECT_NE(icon, nullptr) << PathText(first);
    if (icon)
        DestroyIcon(icon);
}

// The exe's version resource, read as Explorer reads it.
class VersionInfoOf {
public:
    explicit VersionInfoOf(const fs::path& exe)
    {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
        if (size == 0)
            return;
        data.resize(size);
        if (!GetFileVersionInfoW(exe.c_str(), 0, size, data.data()))
            data.clear();
    }

    bool Loaded() const { return !data.empty(); }

    const VS_FIXEDFILEINFO* Fixed() const
    {
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO))
            return nullptr;
        return static_cast<const VS_FIXEDFILEINFO*>(value);
    }

    // The string tables that the translation list names, as "040904b0".
    std::vector<std::wstring> Translations() const
    {
        std::vector<std::wstring> found;
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &value, &length))
            return found;
        const auto* pairs = static_cast<const WORD*>(value);
        for (UINT i = 0; i + 1 < length / sizeof(WORD); i += 2) {
            wchar_t block[9];
            std::swprintf(block, 9, L"%04x%04x", pairs[i], pairs[i + 1]);
            found.emplace_back(block);
        }
        return found;
    }

    // A value of one string table; absent and empty alike give "".
    std::wstring String(const std::wstring& table, const wchar_t* name) const
    {
        void* value = nullptr;
        UINT length = 0;
        const std::wstring path = L"\\StringFileInfo\\" + table + L"\\" + name;
        if (!VerQueryValueW(data.data(), path.c_str(), &value, &length) || length == 0)
            return {};
        return std::wstring(static_cast<const wchar_t*>(value));
    }

private:
    std::vector<unsigned char> data;
};

TEST(ProductExe, CarriesTheProjectVersionAndProductTexts)
{
    const VersionInfoOf info(Product);
    ASSERT_TRUE(info.Loaded()) << PathText(Product) << ": error " << GetLastError();

    // Both numeric versions: major.minor.patch.0 from the project version.
    const VS_FIXEDFILEINFO* fixed = info.Fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const auto dotted = [](DWORD high, DWORD low) {
        return std::to_wstring(HIWORD(high)) + L"." + std::to_wstring(LOWORD(high)) + L"." +
               std::to_wstring(HIWORD(low)) + L"." + std::to_wstring(LOWORD(low));
    };
    EXPECT_EQ(dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS), ProjectVersion + L".0");
    EXPECT_EQ(dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS), ProjectVersion + L".0");
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    // The texts, in the table the translation list names (Explorer looks
    // only there).
    const auto tables = info.Translations();
    ASSERT_EQ(tables.size(), 1u);
    const std::wstring& table = tables.front();
    EXPECT_EQ(info.String(table, L"FileVersion"), ProjectVersion);
    EXPECT_EQ(info.String(table, L"ProductVersion"), ProjectVersion);
    EXPECT_EQ(info.String(table, L"ProductName"), L"MOXI Installer");
    EXPECT_EQ(info.String(table, L"OriginalFilename"), Product.filename().wstring());
    EXPECT_FALSE(info.String(table, L"FileDescription").empty());
    EXPECT_EQ(info.String(table, L"LegalCopyright").rfind(L"Copyright (C) ", 0), 0u)
        << PathText(info.String(table, L"LegalCopyright"));
}

} // namespace
