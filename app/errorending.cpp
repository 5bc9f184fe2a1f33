#include "errorending.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <typeinfo>

#include <cxxabi.h>

#include <wx/msgdlg.h>
#include <wx/msgout.h>
#ifdef __WXMSW__
#include <windows.h>
#endif

#include "errortext.h"

namespace {

// Every error box says the same first words under the same caption.
constexpr wchar_t FailedPrefix[] = L"MOXI Installer failed!: ";
constexpr wchar_t ErrorCaption[] = L"MOXI Installer Error";
constexpr wchar_t Closing[] = L"\n\nThe installer cannot go on and closes now.";

// What is said when memory has run out and stays out, so that not even the
// message can be made: made at start-up, while there is memory.
const std::wstring OutOfMemoryLine = std::wstring(FailedPrefix) + L"Out of memory";
const std::wstring OutOfMemoryMessage = OutOfMemoryLine + Closing;

struct CurrentError {
    wxString text;
    bool unrecoverable = false;
};

// The name of the type of the exception being handled, readable where the
// compiler can say it.
wxString ThrownTypeName()
{
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr)
        return L"unknown type";
    int status = 0;
    char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    const wxString name = wxString::FromUTF8(status == 0 && readable != nullptr ? readable : type->name());
    std::free(readable);
    return name;
}

// What is known about the exception being handled. Making the text needs
// memory: std::bad_alloc may come out of here.
CurrentError DescribeCurrentError()
{
    try {
        throw;
    } catch (const std::bad_alloc& error) {
        return {L"Out of memory (" + ErrorText(error) + L")", true};
    } catch (const std::exception& error) {
        return {ErrorText(error), false};
    } catch (...) {
        return {L"unknown error (a thrown " + ThrownTypeName() + L")", true};
    }
}

#ifdef __WXMSW__
DWORD WINAPI ShowOutOfMemoryBox(void*)
{
    MessageBoxW(nullptr, OutOfMemoryMessage.c_str(), ErrorCaption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return 0;
}
#endif

// The prepared texts, written and shown without making anything new: on
// Windows in the system's own box, elsewhere in the toolkit's while it
// still gets the little memory that takes.
void ShowOutOfMemory() noexcept
{
    std::fprintf(stderr, "%ls\n", OutOfMemoryLine.c_str());
#ifdef __WXMSW__
    // The box runs in a thread of its own while this one waits: its message
    // loop would otherwise call the program's windows, whose handlers now
    // fail for want of memory and land here again.
    if (const HANDLE thread = CreateThread(nullptr, 0, ShowOutOfMemoryBox, nullptr, 0, nullptr)) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
#else
    try {
        wxMessageBox(OutOfMemoryMessage, ErrorCaption, wxOK | wxICON_ERROR);
    } catch (...) {
    }
#endif
}

// Shows the error, in the prepared texts when memory has run out for it.
void ShowUnrecoverable(const CurrentError& error) noexcept
{
    try {
        const wxString message = FailedPrefix + error.text;
        wxMessageOutputStderr().Printf(L"%s\n", message);
        wxMessageBox(message + Closing, ErrorCaption, wxOK | wxICON_ERROR);
    } catch (const std::bad_alloc&) {
        ShowOutOfMemory();
    } catch (...) {
        // Not shown; the process ends all the same.
    }
}

} // namespace

void EndProcessNow(int status)
{
    std::fflush(nullptr);
    std::_Exit(status);
}

bool HandleErrorInWizard(const ProcessEnd& end)
{
    try {
        const CurrentError error = DescribeCurrentError();
        if (!error.unrecoverable) {
            // Shown, and the open wizard stays usable.
            wxMessageBox(FailedPrefix + error.text, ErrorCaption, wxOK | wxICON_ERROR);
            return true;
        }
        ShowUnrecoverable(error);
    } catch (const std::bad_alloc&) {
        // No memory left to say what happened, or to show it: nothing to go
        // on with either.
        ShowOutOfMemory();
    }
    end(UnrecoverableErrorStatus);
    return false;
}

void HandleErrorAtStartUp(const ProcessEnd& end)
{
    // No wizard to go back to: whatever it was, the program ends.
    try {
        ShowUnrecoverable(DescribeCurrentError());
    } catch (const std::bad_alloc&) {
        ShowOutOfMemory();
    }
    end(UnrecoverableErrorStatus);
}

void EndWithError(const wxString& text, const ProcessEnd& end)
{
    try {
        ShowUnrecoverable({text, true});
    } catch (const std::bad_alloc&) {
        ShowOutOfMemory();
    }
    end(UnrecoverableErrorStatus);
}
