#pragma once

#include <exception>
#include <new>

// Runs `work`. A std::exception it raises goes to `report` (to be logged or
// shown), and false comes back. Running out of memory is no failure to
// report: nothing can go on from it, so std::bad_alloc passes on to the
// caller, and from there to the application, which ends the program.
template <typename Work, typename Report>
bool ReportFailureUnlessOutOfMemory(Work&& work, Report&& report)
{
    try {
        work();
        return true;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        report(error);
        return false;
    }
}
