#include "platform/linux/pecheck.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t DosHeaderSize = 64;
constexpr std::size_t NewHeaderOffsetAt = 0x3C;  // e_lfanew
constexpr std::uint16_t MachineX64 = 0x8664;     // IMAGE_FILE_MACHINE_AMD64
constexpr std::uint16_t DllCharacteristic = 0x2000; // IMAGE_FILE_DLL

std::uint32_t Little(const std::uint8_t* bytes, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = count; i-- > 0;)
        value = (value << 8) | bytes[i];
    return value;
}

} // namespace

DllImageCheck CheckX64DllImage(const fs::path& file)
{
    std::error_code error;
    if (fs::is_directory(file, error))
        return DllImageCheck::Unreadable;
    std::ifstream image(file, std::ios::binary);
    if (!image)
        return DllImageCheck::Unreadable;

    std::array<std::uint8_t, DosHeaderSize> dos{};
    if (!image.read(reinterpret_cast<char*>(dos.data()), dos.size()) || dos[0] != 'M' || dos[1] != 'Z')
        return DllImageCheck::NotX64Dll;

    // "PE\0\0", then the file header: Machine, NumberOfSections,
    // TimeDateStamp, PointerToSymbolTable, NumberOfSymbols,
    // SizeOfOptionalHeader, Characteristics.
    std::array<std::uint8_t, 4 + 20> pe{};
    image.seekg(Little(&dos[NewHeaderOffsetAt], 4));
    if (!image || !image.read(reinterpret_cast<char*>(pe.data()), pe.size()))
        return DllImageCheck::NotX64Dll;
    if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0)
        return DllImageCheck::NotX64Dll;
    const auto machine = static_cast<std::uint16_t>(Little(&pe[4], 2));
    const auto characteristics = static_cast<std::uint16_t>(Little(&pe[22], 2));
    if (machine != MachineX64 || (characteristics & DllCharacteristic) == 0)
        return DllImageCheck::NotX64Dll;
    return DllImageCheck::X64Dll;
}
