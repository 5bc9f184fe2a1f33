#pragma once

#include <vector>

#include <wx/gdicmn.h>

class wxWizardPageSimple;

// Makes every page fit a page area of the given width: a static text whose
// line is wider than the page gets its line breaks at that width, so that
// its best size holds all its lines (the platform would break it anyway,
// but only within the height of one line, cutting the rest off). Every
// static text's minimum size becomes that of its lines in the font it has
// now, one pixel wider. Returns the size with its height raised to that of
// the tallest page.
wxSize FitPagesToWidth(const std::vector<wxWizardPageSimple*>& pages, wxSize size);
