// The program's refusal to run when Windows will not restrict where DLLs
// come from: its exit status is the error Windows gave, whatever the box
// leaves behind.

#include <gtest/gtest.h>

#include "systemdllsonly.h"

namespace {

TEST(SystemDllsOnly, TheStatusIsTheRefusalsErrorNotTheBoxs)
{
    SetLastError(ERROR_INVALID_PARAMETER);
    EXPECT_EQ(systemdllsonly::RefuseToRun([] { SetLastError(ERROR_SUCCESS); }), DWORD{ERROR_INVALID_PARAMETER});
}

} // namespace
