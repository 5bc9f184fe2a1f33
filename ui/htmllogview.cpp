#include "htmllogview.h"

#include <wx/html/htmlwin.h>

HtmlLogView::HtmlLogView(wxHtmlWindow& window) : window(window) {}

HtmlLogView::~HtmlLogView()
{
    try {
        Flush();
    } catch (...) {
    }
}

void HtmlLogView::AppendToPage(const std::string& html)
{
    // Each fragment is decoded on its own, as a direct append would do it.
    pending += wxString::FromUTF8(html.data(), html.size());
}

void HtmlLogView::Flush()
{
    if (pending.empty())
        return;
    wxString fragment;
    fragment.swap(pending);
    window.AppendToPage(fragment);
}
