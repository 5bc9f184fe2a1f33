#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "detection/libcheck.h"
#include "platform/platform.h"
#include "text/utf16.h"

// A platform for the engine's tests: a registry of a few values, drive
// letters mapped to temporary folders, a Documents folder, a locale, a system
// folder and library loads, each set up by the test. Answers as Windows would,
// buffer sizes included. Put it in place with `ScopedPlatform use(fake);`,
// which also starts the Documents-folder cache empty.
//
// Out of the box: no registry values, no drives, no Documents folder (its
// lookup fails), locale "en-US", no system folder (its lookup fails), and
// library loads that succeed for existing files and fail with
// win32status::ModuleNotFound (126) otherwise.
class FakePlatform : public Platform {
public:
    // Where the game records its installation folder.
    static constexpr std::u16string_view GameKey = u"SOFTWARE\\Maxis\\The Sims 4";
    static constexpr std::u16string_view GameValue = u"Install Dir";

    // --- Registry (HKEY_LOCAL_MACHINE) ---
    // Each value lives in one view: this program's own (Native) or the one
    // 32-bit programs see (Wow64_32).
    using View = RegistryView;

    // A string value as the registry stores it: UTF-16LE with its NUL.
    void SetRegistryText(std::u16string_view text, std::u16string_view key = GameKey,
                         std::u16string_view name = GameValue, View view = View::Native)
    {
        SetRegistryBytes(Utf16LeBytesWithNul(text), key, name, view);
    }
    // The game's value naming a folder (the path's text, in UTF-16).
    void SetRegistryPath(const std::filesystem::path& folder, View view = View::Native)
    {
        SetRegistryText(folder.u16string(), GameKey, GameValue, view);
    }
    // Any bytes at all, for example text without a NUL. A value larger than
    // the caller's buffer is answered with win32status::MoreData.
    void SetRegistryBytes(std::vector<std::uint8_t> bytes, std::u16string_view key = GameKey,
                          std::u16string_view name = GameValue, View view = View::Native)
    {
        registry[{view, std::u16string(key), std::u16string(name)}] = std::move(bytes);
    }
    void RemoveRegistryValue(std::u16string_view key = GameKey, std::u16string_view name = GameValue,
                             View view = View::Native)
    {
        registry.erase({view, std::u16string(key), std::u16string(name)});
    }
    // Every registry read, in either view, fails with this status (for
    // example win32status::AccessDenied); win32status::Success goes back to
    // answering from the values.
    void FailRegistry(long status) { registryFailure = status; }

    // --- Drives ---

    // Drive letter 'A'..'Z' exists and its root is this folder.
    void MapDrive(char letter, const std::filesystem::path& folder) { drives[letter] = folder; }

    // --- Documents folder ---

    void SetDocumentsFolder(const std::filesystem::path& folder) { documents = folder.u16string(); }
    // Any text at all, for example one with a lone surrogate.
    void SetDocumentsText(std::u16string_view text) { documents = text; }
    // The next `times` lookups fail (with `error`), later ones answer again.
    void FailDocumentsLookups(int times, long error = win32status::Fail)
    {
        documentsFailuresLeft = times;
        documentsError = error;
    }

    // --- Locale ---

    void SetLocaleName(std::u16string_view name)
    {
        locale = name;
        localeFails = false;
    }
    void FailLocale() { localeFails = true; }

    // --- System folder and libraries ---

    void SetSystemFolder(const std::filesystem::path& folder) { systemFolder = folder.u16string(); }
    void FailSystemFolder() { systemFolder.clear(); }
    // Creates the folder (if needed) with a small file for each requisite
    // library, and makes it the system folder.
    void FillSystemFolder(const std::filesystem::path& folder)
    {
        std::filesystem::create_directories(folder);
        for (const char* name : RequisiteLibraries)
            std::ofstream(folder / name) << "MZ";
        SetSystemFolder(folder);
    }
    // Loading this file fails with this error number, whether it exists or
    // not. Paths are compared as given.
    void FailLibrary(const std::filesystem::path& file, unsigned long error) { libraryFailures[file] = error; }

    // --- What the engine asked for ---

    std::vector<View> registryReads; // the view of every registry read, in order
    int documentsLookups = 0;
    std::vector<std::filesystem::path> loadedLibraries; // every load attempt, in order
    int freedLibraries = 0;
    int LoadedAndNotFreed() const { return static_cast<int>(liveModules.size()); }

    // --- Platform ---

    RegistryValue ReadLocalMachineValue(const std::u16string& key, const std::u16string& name,
                                        std::size_t bufferBytes, View view) override
    {
        registryReads.push_back(view);
        if (registryFailure != win32status::Success)
            return {registryFailure, {}};
        const auto value = registry.find({view, key, name});
        if (value == registry.end())
            return {win32status::FileNotFound, {}};
        if (value->second.size() > bufferBytes)
            return {win32status::MoreData, {}};
        return {win32status::Success, value->second};
    }

    long DocumentsFolder(DocumentsBuffer& buffer) override
    {
        ++documentsLookups;
        if (documentsFailuresLeft > 0) {
            --documentsFailuresLeft;
            return documentsError;
        }
        if (documents.empty() || documents.size() >= buffer.size())
            return win32status::Fail;
        CopyWithNul(documents, buffer.data());
        return win32status::Success;
    }

    int SystemDefaultLocaleName(LocaleBuffer& buffer) override
    {
        if (localeFails || locale.size() >= buffer.size())
            return 0;
        CopyWithNul(locale, buffer.data());
        return static_cast<int>(locale.size() + 1);
    }

    std::uint32_t LogicalDrives() override
    {
        std::uint32_t mask = 0;
        for (const auto& [letter, folder] : drives)
            mask |= std::uint32_t{1} << (letter - 'A');
        return mask;
    }

    // The mapped folder with a trailing separator, as "D:\" has one.
    std::filesystem::path DriveRoot(char letter) override
    {
        const auto drive = drives.find(letter);
        return drive == drives.end() ? std::filesystem::path() : drive->second / "";
    }

    // As GetSystemDirectoryW: the length without the NUL, or the size needed
    // (NUL included) when the buffer is too small, or 0 for no folder.
    unsigned SystemFolder(SystemFolderBuffer& buffer) override
    {
        if (systemFolder.empty())
            return 0;
        if (systemFolder.size() >= buffer.size())
            return static_cast<unsigned>(systemFolder.size() + 1);
        CopyWithNul(systemFolder, buffer.data());
        return static_cast<unsigned>(systemFolder.size());
    }

    LoadedLibrary LoadLibraryFile(const std::filesystem::path& file) override
    {
        loadedLibraries.push_back(file);
        if (const auto failure = libraryFailures.find(file); failure != libraryFailures.end())
            return {nullptr, failure->second};
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error))
            return {nullptr, win32status::ModuleNotFound};
        void* module = &moduleTokens[nextModule++ % moduleTokens.size()];
        liveModules.insert(module);
        return {module, 0};
    }

    void FreeLibraryModule(void* module) override
    {
        ++freedLibraries;
        liveModules.erase(module);
    }

private:
    template <typename Text>
    static void CopyWithNul(const Text& text, char16_t* buffer)
    {
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = u'\0';
    }

    std::map<std::tuple<View, std::u16string, std::u16string>, std::vector<std::uint8_t>> registry;
    long registryFailure = win32status::Success;
    std::map<char, std::filesystem::path> drives;
    std::u16string documents;
    int documentsFailuresLeft = 0;
    long documentsError = win32status::Fail;
    std::u16string locale = u"en-US";
    bool localeFails = false;
    std::u16string systemFolder;
    std::map<std::filesystem::path, unsigned long> libraryFailures;
    // Distinct non-null handles for loaded modules.
    std::array<char, 16> moduleTokens{};
    std::size_t nextModule = 0;
    std::set<void*> liveModules;
};
