// A FONT tag handler for the log view. It does what wxHtml's own handler does
// (colour, size, the first face of the FACE list that the system has) and
// adds one thing: when none of the listed faces exists but one of them is a
// well-known fixed-width face, the text is set in the window's fixed-width
// font. wxHtml checks face names against the font enumerator, which lists
// real families only, so an alias such as fontconfig's Courier New ->
// Liberation Mono is never taken and the log would show proportional text.

#include "htmllogview.h"

#include <wx/fontenum.h>
#include <wx/html/htmlcell.h>
#include <wx/html/htmlwin.h>
#include <wx/html/winpars.h>
#include <wx/tokenzr.h>

namespace {

bool IsFixedWidthFaceName(const wxString& face)
{
    static const char* const known[] = {"Courier New", "Courier", "Consolas", "Lucida Console",
                                        "Monospace"};
    for (const char* name : known)
        if (face.IsSameAs(name, false))
            return true;
    return false;
}

class FixedWidthFallbackFontHandler final : public wxHtmlWinTagHandler {
public:
    wxString GetSupportedTags() override { return "FONT"; }

    bool HandleTag(const wxHtmlTag& tag) override
    {
        const wxColour oldColour = m_WParser->GetActualColor();
        const int oldSize = m_WParser->GetFontSize();
        const int oldFixed = m_WParser->GetFontFixed();
        const wxString oldFace = m_WParser->GetFontFace();

        if (tag.HasParam("COLOR")) {
            wxColour colour;
            if (tag.GetParamAsColour("COLOR", &colour)) {
                m_WParser->SetActualColor(colour);
                m_WParser->GetContainer()->InsertCell(new wxHtmlColourCell(colour));
            }
        }

        if (tag.HasParam("SIZE")) {
            int size = 0;
            const wxString text = tag.GetParam("SIZE");
            if (!text.empty() && tag.GetParamAsInt("SIZE", &size)) {
                const wxUniChar sign = text[0];
                m_WParser->SetFontSize(sign == '+' || sign == '-' ? oldSize + size : size);
                InsertCurrentFont();
            }
        }

        if (tag.HasParam("FACE"))
            ApplyFace(tag.GetParam("FACE"));

        ParseInner(tag);

        if (oldFixed != m_WParser->GetFontFixed() || oldFace != m_WParser->GetFontFace()) {
            m_WParser->SetFontFixed(oldFixed);
            m_WParser->SetFontFace(oldFace);
            InsertCurrentFont();
        }
        if (oldSize != m_WParser->GetFontSize()) {
            m_WParser->SetFontSize(oldSize);
            InsertCurrentFont();
        }
        if (oldColour != m_WParser->GetActualColor()) {
            m_WParser->SetActualColor(oldColour);
            m_WParser->GetContainer()->InsertCell(new wxHtmlColourCell(oldColour));
        }
        return true;
    }

private:
    void ApplyFace(const wxString& list)
    {
        if (faces.empty())
            faces = wxFontEnumerator::GetFacenames();

        bool wantsFixedWidth = false;
        wxStringTokenizer tokens(list, ",");
        while (tokens.HasMoreTokens()) {
            const wxString face = tokens.GetNextToken().Strip(wxString::both);
            const int index = faces.Index(face, false);
            if (index != wxNOT_FOUND) {
                m_WParser->SetFontFace(faces[index]);
                InsertCurrentFont();
                return;
            }
            wantsFixedWidth = wantsFixedWidth || IsFixedWidthFaceName(face);
        }
        if (wantsFixedWidth) {
            m_WParser->SetFontFixed(true);
            InsertCurrentFont();
        }
    }

    void InsertCurrentFont()
    {
        m_WParser->GetContainer()->InsertCell(new wxHtmlFontCell(m_WParser->CreateCurrentFont()));
    }

    wxArrayString faces;
};

} // namespace

void UseFixedWidthFallback(wxHtmlWindow& window)
{
    // The parser takes ownership and lets this handler replace its own FONT
    // handler for this window only.
    window.GetParser()->AddTagHandler(new FixedWidthFallbackFontHandler);
}
