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

} // namespace

wxSize FitPagesToWidth(const std::vector<wxWizardPageSimple*>& pages, wxSize size)
{
    for (wxWizardPageSimple* page : pages) {
        for (wxWindow* child : page->GetChildren()) {
            auto* text = wxDynamicCast(child, wxStaticText);
            if (text == nullptr)
                continue;
            const int width = WidthInPage(*text, *page, size.x);
            if (LongestLineWidth(*text) > width)
                text->Wrap(width);
        }
        page->Layout();
        // The content's height: the welcome page's own minimum size is not
        // meant to grow the other pages.
        if (page->GetSizer())
            size.IncTo(wxSize(0, page->GetSizer()->GetMinSize().y));
    }
    return size;
}
