#include "platform/linux/pecheck.h"

#include <cstdint>
#include <string>

#include "platform/linux/regularfile.h"
#include "platform/littleendian.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t DosHeaderSize = 64;
constexpr std::size_t NewHeaderOffsetAt = 0x3C;  // e_lfanew
constexpr std::uint16_t MachineX64 = 0x8664;     // IMAGE_FILE_MACHINE_AMD64
constexpr std::uint16_t DllCharacteristic = 0x2000; // IMAGE_FILE_DLL

} // namespace

// Only the two headers are read, and only from a regular file: a pipe or a
// device named like a library is one that cannot be opened, as a folder is.
DllImageCheck CheckX64DllImage(const fs::path& file)
{
    const auto image = RegularFile::Open(file);
    if (!image)
        return DllImageCheck::Unreadable;

    const auto dos = image->ReadAt(0, DosHeaderSize);
    if (!dos || dos->size() < DosHeaderSize || (*dos)[0] != 'M' || (*dos)[1] != 'Z')
        return DllImageCheck::NotX64Dll;

    // "PE\0\0", then the file header: Machine, NumberOfSections,
    // TimeDateStamp, PointerToSymbolTable, NumberOfSymbols,
    // SizeOfOptionalHeader, Characteristics.
    constexpr std::size_t PeHeaderSize = 4 + 20;
    const auto pe = image->ReadAt(Little(*dos, NewHeaderOffsetAt, 4), PeHeaderSize);
    if (!pe || pe->size() < PeHeaderSize || pe->compare(0, 4, std::string("PE\0\0", 4)) != 0)
        return DllImageCheck::NotX64Dll;
    const auto machine = static_cast<std::uint16_t>(Little(*pe, 4, 2));
    const auto characteristics = static_cast<std::uint16_t>(Little(*pe, 22, 2));
    if (machine != MachineX64 || (characteristics & DllCharacteristic) == 0)
        return DllImageCheck::NotX64Dll;
    return DllImageCheck::X64Dll;
}
