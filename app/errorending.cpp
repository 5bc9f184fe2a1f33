#include "errorending.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <typeinfo>

#include <cxxabi.h>

#include <wx/msgdlg.h>
#include <wx/msgout.h>

#include "errortext.h"

namespace {

// Every error box says the same first words under the same caption.
constexpr wchar_t FailedPrefix[] = L"MOXI Installer failed!: ";
constexpr wchar_t ErrorCaption[] = L"MOXI Installer Error";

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

// What is known about the exception being handled.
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

void ShowAndEnd(const CurrentError& error, const ProcessEnd& end)
{
    const wxString message = FailedPrefix + error.text;
    wxMessageOutputStderr().Printf(L"%s\n", message);
    // Showing the box needs memory too; the process ends either way.
    try {
        wxMessageBox(message + L"\n\nThe installer cannot go on and closes now.", ErrorCaption, wxOK | wxICON_ERROR);
    } catch (...) {
    }
    end(UnrecoverableErrorStatus);
}

} // namespace

void EndProcessNow(int status)
{
    std::fflush(nullptr);
    std::_Exit(status);
}

bool HandleErrorInWizard(const ProcessEnd& end)
{
    const CurrentError error = DescribeCurrentError();
    if (!error.unrecoverable) {
        // Shown, and the open wizard stays usable.
        wxMessageBox(FailedPrefix + error.text, ErrorCaption, wxOK | wxICON_ERROR);
        return true;
    }
    ShowAndEnd(error, end);
    return false;
}

void HandleErrorAtStartUp(const ProcessEnd& end)
{
    // No wizard to go back to: whatever it was, the program ends.
    CurrentError error = DescribeCurrentError();
    error.unrecoverable = true;
    ShowAndEnd(error, end);
}
