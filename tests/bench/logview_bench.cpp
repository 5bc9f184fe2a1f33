// How long the log view takes for a run of N lines, against one SetPage of
// the same page in the same run. Prints milliseconds and the ratio.
// Run it with a display: scripts/lib/with-xvfb.sh build/linux/tests/logview_bench

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/init.h>

#include "htmllogview.h"
#include "log/log.h"

namespace {

std::string LineText(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "file_%05d.dat", i);
    return std::string("Moving \"/a/long/path/to/the/release/MOXI/") + name +
           "\" to \"/b/long/path/to/the/game/documents/MOXI/" + name + "\"";
}

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

template <typename F>
double Time(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return Milliseconds(std::chrono::steady_clock::now() - start);
}

} // namespace

int main(int argc, char** argv)
{
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot initialise wxWidgets (no display?)\n");
        return 1;
    }
    wxTheApp->CallOnInit();

    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(800, 600));
    auto* logged = new wxHtmlWindow(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 600));
    auto* reference = new wxHtmlWindow(frame, wxID_ANY, wxPoint(400, 0), wxSize(400, 600));
    UseFixedWidthFallback(*logged);
    UseFixedWidthFallback(*reference);
    frame->Show();

    // Each figure is the best of several rounds, the two ways taking turns,
    // so that warm-up and a busy machine weigh on both alike.
    constexpr int Rounds = 5;
    std::printf("%8s %14s %14s %8s\n", "lines", "log view ms", "SetPage ms", "ratio");
    for (int lines : {100, 1000, 10000}) {
        double viaLog = 1e300;
        double setPage = 1e300;
        for (int round = 0; round < Rounds; ++round) {
            logged->SetPage(wxString());
            viaLog = std::min(viaLog, Time([&] {
                HtmlLogView view(*logged);
                InstallLog log(view);
                for (int i = 0; i < lines; ++i)
                    log.Info(LineText(i));
            }));
            const wxString page = *logged->GetParser()->GetSource();

            reference->SetPage(wxString());
            setPage = std::min(setPage, Time([&] { reference->SetPage(page); }));
        }
        std::printf("%8d %14.1f %14.1f %8.2f\n", lines, viaLog, setPage, viaLog / setPage);
        std::fflush(stdout);
    }

    frame->Destroy();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
