#pragma once

#include <string>

#include "text/sha256.h"

// The record an installation leaves beside the DLL it put in place
// (Game\Bin\d3d11.dll.moxi-record), as a tree snapshot shows it.
inline std::string DllRecordEntry(const std::string& dllBytes, const std::string& release = "unknown")
{
    return "file: MOXI installed the d3d11.dll beside this file; uninstalling MOXI removes both.\r\n"
           "size = " + std::to_string(dllBytes.size()) + "\r\nsha256 = " + Sha256Hex(dllBytes) +
           "\r\nrelease = " + release + "\r\n";
}
