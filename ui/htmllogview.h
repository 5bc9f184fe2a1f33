#pragma once

#include <string>

#include <wx/string.h>

#include "log/logview.h"

class wxHtmlWindow;

// The installation log's view over a wxHtmlWindow, for one run.
//
// wxHtmlWindow::AppendToPage parses and lays out the whole page again on
// every call, so appending each fragment as it comes makes a run quadratic in
// its lines (minutes for a release of a thousand files). The window is not
// repainted while a procedure runs anyway, so this view collects the run's
// fragments and appends them in one call when it goes out of scope: the page
// source ends exactly as the fragment-by-fragment appends would leave it.
// Create it before the InstallLog so that it outlives the log's closing.
class HtmlLogView final : public LogView {
public:
    explicit HtmlLogView(wxHtmlWindow& window);
    ~HtmlLogView() override;

    HtmlLogView(const HtmlLogView&) = delete;
    HtmlLogView& operator=(const HtmlLogView&) = delete;

    void AppendToPage(const std::string& html) override;

    // Hands what was collected so far to the window.
    void Flush();

private:
    wxHtmlWindow& window;
    wxString pending;
};

// Makes <font face="..."> in this window fall back to the fixed-width font
// when it names a fixed-width face that the system does not list (Courier
// New on most Linux systems), instead of silently using proportional text.
void UseFixedWidthFallback(wxHtmlWindow& window);
