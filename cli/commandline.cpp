/*
 * Turns the argument list into either a filled CommandLine or the status to end with. The
 * subcommands are declared first, with their options bound to local variables; parsing fills
 * these, and the subcommand that was parsed then decides which texts are copied into the result.
 * Flags go straight into the result, while texts take the detour because an option left out must
 * differ from one given an empty text. The help texts end with the table of exit statuses, wrapped
 * here.
 */
#include "commandline.h"

#include <filesystem>
#include <iostream>
#include <string_view>
#include <system_error>

#include <CLI/CLI.hpp>

#include "moxiversion.h"
#include "text/pathtext.h"

namespace {

// A meaning wrapped at word ends into lines of at most 79 characters, each
// after the indent (the first one after the status number).
std::string Wrapped(std::string_view text, std::string_view indent)
{
    constexpr std::size_t width = 79;
    std::string lines;
    // Counting starts at the indent because the caller has already written a prefix of that width:
    // "  2  " is five characters, like the five spaces passed in. A two-digit status would make
    // the first line one wider than counted.
    std::size_t column = indent.size();
    while (!text.empty()) {
        const std::size_t end = text.find(' ');
        const std::string_view word = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The 1 is the space before the word. At column 74 a word of 4 letters still fits (74 + 1
        // + 4 = 79), one of 5 starts a new line. A word too long for any line is put on one of its
        // own, unbroken, since nothing wraps while the column is still at the indent.
        if (column > indent.size() && column + 1 + word.size() > width) {
            lines += "\n" + std::string(indent);
            column = indent.size();
        } else if (column > indent.size()) {
            lines += ' ';
            ++column;
        }
        lines += word;
        column += word.size();
    }
    return lines;
}

// The exit statuses under every help text, from the one table of them.
std::string ExitStatusFooter()
{
    std::string footer = "Exit status:\n";
    for (const auto& [status, meaning] : ExitStatuses)
        footer += "  " + std::to_string(static_cast<int>(status)) + "  " + Wrapped(meaning, "     ") + "\n";
    return footer;
}

// The texts of the options that install and uninstall share, as parsed.
struct FolderOptions {
    std::string installDir;
    std::string docsDir;
    std::string logFile;
    // Owned by the CLI::App that made them, so they may be used only while it lives. They are kept
    // for their count, which the strings alone cannot give.
    CLI::Option* installDirOption = nullptr;
    CLI::Option* docsDirOption = nullptr;
    CLI::Option* logFileOption = nullptr;
};

// Nothing when the option was left out; an empty text that was given stays an empty text.
std::optional<std::string> Given(const CLI::Option* option, const std::string& value)
{
    return option->count() > 0 ? std::optional<std::string>(value) : std::nullopt;
}

// A folder as the wizard's folder dialog gives it: absolute, so that
// Sidecar.ini, which Sidecar reads from a folder of its own, names the
// same folder. Relative to the current folder; links stay as they are.
std::optional<std::string> GivenFolder(const CLI::Option* option, const std::string& value)
{
    std::optional<std::string> folder = Given(option, value);
    if (!folder || folder->empty())
        return folder;
    // With the error code, a folder that cannot be made absolute does not throw but goes on as it
    // was typed. Otherwise, run in /home/a, "../games/./sims" becomes /home/games/sims; the
    // tidying works on the text alone and does not ask whether the folder exists.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(PathFromText(*folder), error);
    return error ? folder : PathText(absolute.lexically_normal());
}

// The options keep references to line and texts and write to them during the parse, so both must
// outlive it. Install and uninstall share the flags in line, but each needs its own texts, whose
// option pointers would otherwise be overwritten by the second call.
void AddProcedureOptions(CLI::App& procedure, CommandLine& line, FolderOptions& texts, std::string_view what)
{
    procedure.add_flag("-s,--simulate", line.simulate, "Log what would be done, change nothing");
    texts.installDirOption = procedure.add_option("--install-dir", texts.installDir,
                         "The game's installation folder (the one with Game/Bin/TS4_x64.exe), instead of the "
                         "detected one")
        ->type_name("DIR");
    texts.docsDirOption = procedure.add_option("--docs-dir", texts.docsDir,
                         "The game's documents folder (Documents/Electronic Arts/The Sims 4, with Mods), instead "
                         "of the detected one")
        ->type_name("DIR");
    procedure.add_flag("--force", line.force, "Go on with a folder that does not look like the game's");
    procedure.add_flag("-y,--yes", line.yes, std::string("Do not ask before ") + std::string(what));
    texts.logFileOption = procedure.add_option("--log", texts.logFile,
                         "Also write the log to FILE as the HTML page the wizard shows (send it to us when asking "
                         "for help)")
        ->type_name("FILE");
}

} // namespace

std::variant<CommandLine, ExitStatus> ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    CLI::App app("Installs MOXI into The Sims 4 or uninstalls it, without the wizard. Run it in the unpacked MOXI "
                 "folder (the one with d3d11.dll, MOXI and MOXI Mod).",
                 "moxi-installer-cli");
    app.set_version_flag("--version", "moxi-installer-cli " MOXI_VERSION_TEXT);
    // Exactly one subcommand: without it the parse fails, so the default Command::Detect never
    // stands for an empty command line.
    app.require_subcommand(1);
    app.footer(ExitStatusFooter());

    CLI::App* detect = app.add_subcommand("detect", "Print the game folders the installer finds");
    CLI::App* install = app.add_subcommand("install", "Install MOXI from the current folder");
    CLI::App* uninstall = app.add_subcommand("uninstall", "Remove MOXI from the game");
    CLI::App* leave = app.add_subcommand(
        "leave-interrupted",
        "Leave an interrupted installation that could not be put back as it is: what it had set aside gets names "
        "you can see, and its record goes (every other command tries to put it back first)");
    FolderOptions installTexts, uninstallTexts, leaveTexts;
    AddProcedureOptions(*install, line, installTexts, "installing");
    install->add_flag("--enable-mods", line.enableMods,
                      "Turn on the game's \"Enable Custom Content and Mods\" and \"Script Mods Allowed\" after the "
                      "installation when one is off (the game must not be running); at a terminal without "
                      "--yes the installer asks");
    AddProcedureOptions(*uninstall, line, uninstallTexts, "uninstalling");
    // No folders, --force or --yes here: giving one to this subcommand is a usage error.
    leave->add_flag("-s,--simulate", line.simulate, "Log what would be done, change nothing");
    leaveTexts.logFileOption =
        leave->add_option("--log", leaveTexts.logFile, "Also write the log to FILE as an HTML page")->type_name("FILE");
    for (CLI::App* command : {detect, install, uninstall, leave})
        command->footer(ExitStatusFooter());

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        // Help and the version also arrive as a ParseError, with code 0. CLI11's other codes are
        // its own numbers and all become Refused, so that they cannot be mistaken for a status of
        // the table.
        const int code = app.exit(error, std::cout, std::cerr);
        return code == 0 ? ExitStatus::Done : ExitStatus::Refused;
    }

    // Stays null for detect, which keeps the defaults of line, and for leave-interrupted, which
    // takes only its log file.
    const FolderOptions* texts = nullptr;
    if (install->parsed()) {
        line.command = Command::Install;
        texts = &installTexts;
    } else if (uninstall->parsed()) {
        line.command = Command::Uninstall;
        texts = &uninstallTexts;
    } else if (leave->parsed()) {
        line.command = Command::LeaveInterrupted;
        line.logFile = Given(leaveTexts.logFileOption, leaveTexts.logFile);
    }
    if (texts) {
        line.installDir = GivenFolder(texts->installDirOption, texts->installDir);
        line.docsDir = GivenFolder(texts->docsDirOption, texts->docsDir);
        // Unlike the folders, the log file's name is kept as typed.
        line.logFile = Given(texts->logFileOption, texts->logFile);
    }
    return line;
}
