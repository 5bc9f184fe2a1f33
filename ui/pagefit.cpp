#include "pagefit.h"

#include <algorithm>

#include <wx/arrstr.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/wizard.h>

namespace {

// The width a control gets in its page: the page's less the borders of its
// sizer item.
int WidthInPage(wxWindow& control, wxWindow& page, int pageWidth)
{
    const wxSizerItem* item = page.GetSizer() ? page.GetSizer()->GetItem(&control, true) : nullptr;
    if (item == nullptr)
        return pageWidth;
    const int flags = item->GetFlag();
    return pageWidth - ((flags & wxLEFT) ? item->GetBorder() : 0) - ((flags & wxRIGHT) ? item->GetBorder() : 0);
}

// The width of the text's longest line in its own font. (GTK reports the
// best size of a static text in the font it had before SetFont until the
// text has been shown.)
int LongestLineWidth(const wxStaticText& text)
{
    int longest = 0;
    for (const wxString& line : wxSplit(text.GetLabel(), '\n', '\0'))
        longest = std::max(longest, text.GetTextExtent(line).x);
    return longest;
}

// The room the text's lines take in its own font.
wxSize LinesExtent(const wxStaticText& text)
{
    wxSize extent;
    for (const wxString& line : wxSplit(text.GetLabel(), '\n', '\0')) {
        // An empty line is as high as any other.
        const wxSize lineExtent = text.GetTextExtent(line.empty() ? wxString(L" ") : line);
        extent.x = std::max(extent.x, lineExtent.x);
        extent.y += lineExtent.y;
    }
    return extent;
}

} // namespace

wxSize FitPagesToWidth(const std::vector<wxWizardPageSimple*>& pages, wxSize size)
{
    for (wxWizardPageSimple* page : pages) {
        for (wxWindow* child : page->GetChildren()) {
            auto* text = wxDynamicCast(child, wxStaticText);
            if (text == nullptr)
                continue;
            const int width = WidthInPage(*text, *page, size.x);
            // A line as wide as its text control is broken by Wine's static
            // control, and the part after the break cut off: every text
            // keeps a pixel to spare.
            if (LongestLineWidth(*text) + 1 > width)
                text->Wrap(width - 1);
            // A text's minimum size is fixed when it is created, in the font
            // it had then; one given a font of its own afterwards (the 8 pt
            // small print) would keep that size.
            text->SetMinSize(LinesExtent(*text) + wxSize(1, 0));
        }
        page->Layout();
        // The content's height: the welcome page's own minimum size is not
        // meant to grow the other pages.
        if (page->GetSizer())
            size.IncTo(wxSize(0, page->GetSizer()->GetMinSize().y));
    }
    return size;
}
