#include "demolog.h"

#include <cstdlib>
#include <fstream>

#include <wx/html/htmlwin.h>
#include <wx/window.h>

#include "text/pathtext.h"

void WriteLogTextForDemo([[maybe_unused]] wxWindow& wizard)
{
#ifdef _WIN32
    // The Windows program runs with administrator rights: it writes no file
    // that its environment names.
    return;
#else
    const char* file = std::getenv("MOXI_DEMO_LOG_TEXT");
    if (file == nullptr || *file == '\0')
        return;
    // The log view is the wizard's only HTML window.
    auto* logView = wxDynamicCast(wxWindow::FindWindowByName(L"htmlWindow", &wizard), wxHtmlWindow);
    if (logView == nullptr)
        return;
    std::ofstream(PathFromText(file), std::ios::binary) << logView->ToText().utf8_string();
#endif
}
