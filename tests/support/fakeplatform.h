#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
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
// folder, library loads, the desktop's user and running processes, each set
// up by the test. Answers as Windows would, buffer sizes included. Put it in
// place with `ScopedPlatform use(fake);`, which also starts the
// Documents-folder cache empty.
//
// Out of the box: no registry values, no drives, no Documents folder (its
// lookup fails), locale "en-US", no system folder (its lookup fails), and
// library loads that succeed for existing files and fail with
// win32status::ModuleNotFound (126) otherwise; the program runs as the
// desktop's user, and no process runs.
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

    // --- The desktop's user (an administrator prompt answered with another
    // account's password) ---

    // Out of the box the program runs as the desktop's user.
    void SetDesktopUser(DesktopUser user) { desktopUser = user; }
    // That other user's Documents folder; its lookup fails until one is set.
    void SetDesktopUserDocumentsFolder(const std::filesystem::path& folder)
    {
        desktopUserDocuments = folder.u16string();
    }

    // --- Processes ---

    // A process showing these names; its program file, when given, can be
    // read. Returns its id.
    std::uint32_t StartProcess(std::vector<std::u16string> names,
                               std::optional<std::filesystem::path> programFile = std::nullopt)
    {
        const std::uint32_t id = nextProcessId++;
        processes.push_back({{id, std::move(names)}, std::move(programFile)});
        return id;
    }
    // The game's program with its file at this path: the name is the file's.
    std::uint32_t StartProgram(const std::filesystem::path& programFile)
    {
        return StartProcess({programFile.filename().u16string()}, programFile);
    }
    void EndProcess(std::uint32_t id)
    {
        std::erase_if(processes, [id](const auto& process) { return process.first.id == id; });
    }
    // Real processes: the processes are those of another platform, the
    // system's own (CurrentPlatform() before this one is put in place).
    void ListProcessesOf(Platform& system) { processSource = &system; }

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

    // Whether the system's critical-error boxes are off right now (they are
    // on out of the box), and how often they were turned off.
    bool criticalErrorBoxesOff = false;
    int criticalErrorBoxesTurnedOff = 0;
    // For each load attempt: whether the boxes were off during it.
    std::vector<bool> loadsWithoutErrorBoxes;

    std::vector<View> registryReads; // the view of every registry read, in order
    int documentsLookups = 0;
    int desktopUserDocumentsLookups = 0;
    int processListings = 0;
    std::vector<std::uint32_t> programFileQueries; // the process of each, in order
    std::vector<std::filesystem::path> loadedLibraries; // every load attempt, in order
    int freedLibraries = 0;
    int LoadedAndNotFreed() const { return static_cast<int>(liveModules.size()); }

    // DWORD values under HKEY_LOCAL_MACHINE: {key, name} -> value.
    std::map<std::pair<std::u16string, std::u16string>, std::uint32_t> dwords;
    // The value names of keys under HKEY_LOCAL_MACHINE.
    std::map<std::u16string, std::vector<std::u16string>> valueNames;
    std::filesystem::path programFile = "C:\\Tools\\moxi-installer.exe";
    // Files another program holds (a loaded DLL on Windows).
    std::set<std::filesystem::path> heldFiles;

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

    std::vector<std::u16string> LocalMachineValueNames(const std::u16string& key) override
    {
        const auto names = valueNames.find(key);
        return names == valueNames.end() ? std::vector<std::u16string>{} : names->second;
    }

    std::filesystem::path ProgramFile() override { return programFile; }

    bool FileHeldByAProgram(const std::filesystem::path& file) override { return heldFiles.count(file) != 0; }

    std::optional<std::uint32_t> ReadLocalMachineDword(const std::u16string& key, const std::u16string& name) override
    {
        const auto value = dwords.find({key, name});
        if (value == dwords.end())
            return std::nullopt;
        return value->second;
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

    DesktopUser DesktopUserAccount() override { return desktopUser; }

    // None unless a test names one: installations are then recorded in
    // memory only.
    std::optional<std::filesystem::path> stateFolder;
    std::optional<std::filesystem::path> InstallerStateFolder() override { return stateFolder; }
    // The other runs' folders this run looks at (none unless a test names them).
    std::vector<OtherStateFolder> otherStateFolders;
    std::vector<OtherStateFolder> OtherInstallerStateFolders() override { return otherStateFolders; }

    long DesktopUserDocumentsFolder(DocumentsBuffer& buffer) override
    {
        ++desktopUserDocumentsLookups;
        if (desktopUserDocuments.empty() || desktopUserDocuments.size() >= buffer.size())
            return win32status::Fail;
        CopyWithNul(desktopUserDocuments, buffer.data());
        return win32status::Success;
    }

    std::vector<Process> RunningProcesses() override
    {
        ++processListings;
        if (processSource != nullptr)
            return processSource->RunningProcesses();
        std::vector<Process> list;
        for (const auto& [process, programFile] : processes)
            list.push_back(process);
        return list;
    }

    std::optional<std::filesystem::path> ProgramFileOfProcess(std::uint32_t id) override
    {
        programFileQueries.push_back(id);
        if (processSource != nullptr)
            return processSource->ProgramFileOfProcess(id);
        for (const auto& [process, programFile] : processes)
            if (process.id == id)
                return programFile;
        return std::nullopt;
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
        loadsWithoutErrorBoxes.push_back(criticalErrorBoxesOff);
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

    // The mode is one bit: the boxes off or not.
    unsigned long CriticalErrorBoxesOff() override
    {
        const unsigned long previous = criticalErrorBoxesOff ? 1 : 0;
        criticalErrorBoxesOff = true;
        ++criticalErrorBoxesTurnedOff;
        return previous;
    }

    void RestoreCriticalErrorMode(unsigned long previous) override { criticalErrorBoxesOff = previous != 0; }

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
    DesktopUser desktopUser = DesktopUser::Same;
    std::u16string desktopUserDocuments;
    std::vector<std::pair<Process, std::optional<std::filesystem::path>>> processes;
    std::uint32_t nextProcessId = 1000;
    Platform* processSource = nullptr;
    std::u16string locale = u"en-US";
    bool localeFails = false;
    std::u16string systemFolder;
    std::map<std::filesystem::path, unsigned long> libraryFailures;
    // Distinct non-null handles for loaded modules.
    std::array<char, 16> moduleTokens{};
    std::size_t nextModule = 0;
    std::set<void*> liveModules;
};
