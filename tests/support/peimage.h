#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

// The headers of a Windows image, as a library file for the Linux
// platform's test load: a DOS header pointing at the PE header, the file
// header with its machine and characteristics, and an empty PE32+ optional
// header. Nothing after the headers: they are all the check reads.
namespace peimage {

constexpr std::uint16_t MachineX64 = 0x8664;
constexpr std::uint16_t MachineX86 = 0x014C;
constexpr std::uint16_t ExecutableImage = 0x0002;
constexpr std::uint16_t LargeAddressAware = 0x0020;
constexpr std::uint16_t Dll = 0x2000;
constexpr std::uint16_t X64DllCharacteristics = ExecutableImage | LargeAddressAware | Dll;

inline std::string Headers(std::uint16_t machine = MachineX64, std::uint16_t characteristics = X64DllCharacteristics)
{
    constexpr std::size_t peAt = 0x80;
    constexpr std::size_t optionalHeaderSize = 0xF0;
    std::string image(peAt + 4 + 20 + optionalHeaderSize, '\0');
    const auto put16 = [&](std::size_t at, std::uint16_t value) {
        image[at] = static_cast<char>(value & 0xFF);
        image[at + 1] = static_cast<char>(value >> 8);
    };
    image[0] = 'M';
    image[1] = 'Z';
    put16(0x3C, peAt); // e_lfanew
    image[peAt] = 'P';
    image[peAt + 1] = 'E';
    put16(peAt + 4, machine);
    put16(peAt + 4 + 16, optionalHeaderSize);
    put16(peAt + 4 + 18, characteristics);
    put16(peAt + 4 + 20, 0x020B); // PE32+
    return image;
}

inline void Write(const std::filesystem::path& file, const std::string& bytes = Headers())
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace peimage
