/*
 * Runs the build's own make targets and the system's packaging tools as a user would, and judges
 * them by exit status, printed text and the files left behind. Each test puts together a shell
 * command line, with paths passed through quoted(), hands it to run(), and inspects the Outcome,
 * in which both output streams are merged. File lists are compared as whole sets, so an extra file
 * fails a test as a missing one does. A test whose outside tool is not installed is skipped, not
 * failed. Pages and packages are taken from the build tree, sources from the source tree.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support_lib/scheduling.h"
#include "tests/support_lib/screens.h"
#include "tests/support_lib/target_program.h"
#include "tests/support_lib/terminal_session.h"

// The program as a Linux system installs it: make install and uninstall, the manual pages, the
// desktop entry and the Debian package.
namespace {

namespace fs = std::filesystem;
using namespace e2e;

const fs::path sourceDir = QUORIVN_SOURCE_DIR;
const fs::path buildDir = QUORIVN_BUILD_DIR;
// Decides what is expected, not only what is run: it adds the tool's binary and page to both file
// lists and turns its manual page tests on.
constexpr bool hasMeasureTool = QUORIVN_HAS_MEASURE;

// The status is the command's exit code, or -1 when the pipe could not be opened or the shell did
// not exit normally, so a check for 0 covers these cases too.
struct Outcome {
    int status;
    std::string output;  // standard output and standard error together
};

// Runs a shell command line, its output collected.
Outcome run(const std::string& command)
{
    std::string output;
    // The redirections are appended to the text, so in a list or pipeline they would apply to its
    // last command only: pass one simple command. Standard input from /dev/null gives a command
    // that asks something an end of input instead of letting the test hang.
    FILE* pipe = popen((command + " 2>&1 </dev/null").c_str(), "r");
    if (!pipe) return {-1, "popen failed"};
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    // The output has been read to its end before this, so the command is never stuck on a full
    // pipe while pclose waits for it. What pclose returns is a wait status, not yet an exit code.
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// "command -v" is built into the shell and fails for an unknown name, so looking for a tool does
// not start it.
bool haveTool(const std::string& name) { return run("command -v " + name).status == 0; }

// Single quotes keep spaces and $ in a path from the shell. The path must hold no single quote
// itself.
std::string quoted(const fs::path& path)
{
    std::string text = "'";
    text += path.string();
    text += '\'';
    return text;
}

// Owns a folder of its own for one test. The destructor removes it with all it holds, also when a
// failed ASSERT returns from the test early.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string name = (fs::temp_directory_path() / "quorivn-install-XXXXXX").string();
        // mkdtemp writes the chosen letters over the six X in place, which is why it gets the
        // string's own buffer and path_ is set only afterwards.
        if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp");
        path_ = name;
    }
    ~TemporaryFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Paths relative to the root, as "usr/bin/quorivn"; the set makes the order of the directory walk
// irrelevant. A missing root gives the empty set, and directories are not listed, so an empty one
// left behind does not show here.
std::set<std::string> filesUnder(const fs::path& root)
{
    std::set<std::string> files;
    if (!fs::exists(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
    return files;
}

// DESTDIR goes in front of PREFIX: with the destination /tmp/x the program lands in
// /tmp/x/usr/bin, and nothing is written to the system's own /usr. The target goes into the
// command as it is, unquoted.
std::string makeInFolder(const std::string& target, const fs::path& destination)
{
    return "make --no-print-directory -C " + quoted(sourceDir) + " " + target +
           " BUILD=" + quoted(buildDir) + " DESTDIR=" + quoted(destination) + " PREFIX=/usr JOBS=2";
}

TEST(Install, LaysOutTheFilesAndTheInstalledProgramRunsAndUninstallRemovesThem)
{
    // The installed programs are of the build's machine: a cross build installs for another.
    if (!target::emulator().empty()) GTEST_SKIP() << "a cross build's programs run under qemu";
    // Declared before the session, so it is destroyed after it: the folder outlives the session
    // that runs the program from it.
    TemporaryFolder destination;
    const Outcome installed = run(makeInFolder("install", destination.path()));
    ASSERT_EQ(installed.status, 0) << installed.output;

    std::set<std::string> expected = {
        "usr/bin/quorivn",
        "usr/share/man/man1/quorivn.1",
        "usr/share/doc/quorivn/README.md",
        "usr/share/doc/quorivn/LICENSE",
        "usr/share/applications/quorivn.desktop",
        "usr/share/icons/hicolor/scalable/apps/quorivn.svg",
    };
    if (hasMeasureTool) {
        expected.insert("usr/bin/quorivn-measure");
        expected.insert("usr/share/man/man1/quorivn-measure.1");
    }
    EXPECT_EQ(filesUnder(destination.path()), expected);
    const fs::path program = destination.path() / "usr/bin/quorivn";
    EXPECT_EQ(access(program.c_str(), X_OK), 0);

    SessionOptions options;
    options.command = {program.string()};
    TerminalSession session(options);
    ASSERT_TRUE(waitForMainScreen(session))
        << screenDifferences(session, mainScreen(), Clock::Skip);
    session.send(keys::f10);
    EXPECT_EQ(session.waitForExit(), 0);

    const Outcome removed = run(makeInFolder("uninstall", destination.path()));
    ASSERT_EQ(removed.status, 0) << removed.output;
    EXPECT_EQ(filesUnder(destination.path()), std::set<std::string>{});
    // filesUnder() passes over directories, so the documentation folder needs a check of its own.
    EXPECT_FALSE(fs::exists(destination.path() / "usr/share/doc/quorivn"));
}

// A file that cannot be opened reads as empty text; callers notice because what they search for is
// not found.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The README's sections, by heading.
std::vector<std::pair<std::string, std::string>> readmeSections()
{
    std::vector<std::pair<std::string, std::string>> sections;
    std::istringstream lines(readFile(sourceDir / "README.md"));
    std::string line;
    while (std::getline(lines, line)) {
        // Only second-level headings start a section: "## Keys" gives "Keys", while a "### " line
        // has '#' as its third character and stays in the body. Text before the first heading is
        // dropped.
        if (line.rfind("## ", 0) == 0)
            sections.emplace_back(line.substr(3), "");
        else if (!sections.empty())
            sections.back().second += line + "\n";
    }
    return sections;
}

struct ManualPage {
    const char* file;
    bool present;
};

TEST(ManualPages, RenderWithoutWarnings)
{
    if (!haveTool("groff")) GTEST_SKIP() << "groff is not installed (Debian package groff-base)";
    for (const ManualPage page : {
             ManualPage{"quorivn.1",         true          },
             ManualPage{"quorivn-measure.1", hasMeasureTool}
    }) {
        if (!page.present) continue;
        SCOPED_TRACE(page.file);
        // -z drops the formatted page and -ww turns every warning on, so what is left in the
        // output is diagnostics alone. The text is checked besides the status because a warning
        // need not make groff fail.
        const Outcome checked = run("groff -man -ww -z " + quoted(buildDir / "man" / page.file));
        EXPECT_EQ(checked.status, 0);
        EXPECT_EQ(checked.output, "");
    }
}

// Every key of the README's table and every environment variable it names for the program (in
// backticks, outside the sections on building and installing) is in quorivn(1).
TEST(ManualPages, NameEveryKeyAndVariableTheReadmeNames)
{
    if (!haveTool("groff")) GTEST_SKIP() << "groff is not installed (Debian package groff-base)";
    // The options make the page searchable as plain text: no hyphenation, lines so long that a
    // phrase is not broken in two, and no escape sequences or overstriking for bold and underline.
    const Outcome rendered =
        run("groff -man -Tutf8 -rHY=0 -rLL=1000n -P-cbou " + quoted(buildDir / "man/quorivn.1"));
    ASSERT_EQ(rendered.status, 0) << rendered.output;
    const std::string& page = rendered.output;

    // These are looked for whatever the README says, since the table's pattern below finds
    // function keys only.
    std::set<std::string> keys = {"space bar", "Shift", "Ctrl", "Alt", "Ctrl+C"};
    std::set<std::string> variables;
    const std::regex tableKey(R"(^\| (F[0-9]+) \|)");
    // Capitals, digits and underscores between backticks, two characters at least. A key written
    // as `F2` matches as well and is then looked for on the page like the rest.
    const std::regex variable("`([A-Z][A-Z0-9_]+)`");
    for (const auto& [heading, text] : readmeSections()) {
        if (heading.find("Build") != std::string::npos ||
            heading.find("Install") != std::string::npos ||
            heading.find("quorivn-measure") != std::string::npos)
            continue;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            std::smatch match;
            if (std::regex_search(line, match, tableKey)) keys.insert(match[1]);
            for (std::sregex_iterator it(line.begin(), line.end(), variable), end; it != end; ++it)
                variables.insert((*it)[1]);
        }
    }
    // Guards against an empty search: if the README were unreadable or its table changed form, the
    // patterns would find nothing and the loops below would pass without checking it.
    EXPECT_TRUE(keys.contains("F10") && variables.contains("NO87"))
        << "the README's keys table and NO87";
    for (const std::string& name : {std::string("TERM"), std::string("COLORTERM"),
                                    std::string("LANG"), std::string("/dev/tty")})
        variables.insert(name);
    for (const auto& key : keys) EXPECT_NE(page.find(key), std::string::npos) << key;
    for (const auto& name : variables) EXPECT_NE(page.find(name), std::string::npos) << name;
}

// quorivn-measure(1) stays true to the tool: every option its --help lists is on the page.
TEST(ManualPages, MeasureToolsPageNamesEveryOptionOfItsHelp)
{
    if (!hasMeasureTool) GTEST_SKIP() << "this build has no quorivn-measure";
    if (!haveTool("groff")) GTEST_SKIP() << "groff is not installed (Debian package groff-base)";
    const Outcome help = run(target::shellCommand({MEASURE_BINARY, "--help"}));
    ASSERT_EQ(help.status, 0) << help.output;
    const Outcome rendered = run("groff -man -Tutf8 -rHY=0 -rLL=1000n -P-cbou " +
                                 quoted(buildDir / "man/quorivn-measure.1"));
    ASSERT_EQ(rendered.status, 0) << rendered.output;
    // Takes a whole long option such as "--min-time", hyphens included. The set counts one that
    // the help repeats only once.
    const std::regex option("--[a-z][a-z-]*");
    std::set<std::string> options;
    for (std::sregex_iterator it(help.output.begin(), help.output.end(), option), end; it != end;
         ++it)
        options.insert(it->str());
    // A lower bound, so that a help text in which the pattern finds next to nothing cannot pass.
    EXPECT_GE(options.size(), 8u) << help.output;
    for (const auto& name : options)
        EXPECT_NE(rendered.output.find(name), std::string::npos) << name;
}

TEST(DesktopEntry, PassesValidation)
{
    if (!haveTool("desktop-file-validate"))
        GTEST_SKIP()
            << "desktop-file-validate is not installed (Debian package desktop-file-utils)";
    const Outcome checked =
        run("desktop-file-validate " + quoted(sourceDir / "desktop/quorivn.desktop"));
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.output, "");
    const std::string entry = readFile(sourceDir / "desktop/quorivn.desktop");
    // Started without a terminal, the program opens a window of its own.
    EXPECT_NE(entry.find("\nTerminal=false\n"), std::string::npos);
    // The newlines on both sides make this match the complete line: "Exec=quorivn" followed by an
    // argument would fail.
    EXPECT_NE(entry.find("\nExec=quorivn\n"), std::string::npos);
}

TEST(DebianPackage, BuildsInACleanTreeWithTheFilesAndLintianIsClean)
{
    scheduling::expectScheduledIn({scheduling::packageBuild});
    // The package is always the build machine's own, whatever this tree is built for.
    if (QUORIVN_CROSS_BUILD) GTEST_SKIP() << "a cross build: the native tree builds the package";
    for (const char* tool : {"dpkg-buildpackage", "dh", "dpkg-deb", "lintian"}) {
        if (!haveTool(tool))
            GTEST_SKIP() << tool << " is not installed (Debian packages dpkg-dev, debhelper, "
                         << "lintian): the package is not built";
    }
    // Emptied only at the end of the test: a failed ASSERT returns before that and leaves the
    // built files in place.
    const fs::path out = buildDir / "deb-test";
    // On every processor, at a low priority: the tests beside it keep the processor they wait on,
    // and the package is built in the time the others leave idle.
    const unsigned jobs = std::max(2u, std::thread::hardware_concurrency());
    const Outcome built = run("nice -n 10 make --no-print-directory -C " + quoted(sourceDir) +
                              " deb JOBS=" + std::to_string(jobs) + " DEB=" + quoted(out));
    ASSERT_EQ(built.status, 0) << built.output;
    const std::string architecture = run("dpkg --print-architecture").output;
    // The architecture is cut at its newline, so amd64 gives "quorivn_", the version, then
    // "-1_amd64". The version is joined as a neighbouring literal, so its macro must be a string
    // literal.
    const std::string name =
        "quorivn_" QUORIVN_VERSION "-1_" + architecture.substr(0, architecture.find('\n'));
    const fs::path deb = out / (name + ".deb");
    ASSERT_TRUE(fs::exists(deb)) << built.output;

    const Outcome listed = run("dpkg-deb -c " + quoted(deb));
    ASSERT_EQ(listed.status, 0) << listed.output;
    std::set<std::string> files;
    std::istringstream lines(listed.output);
    std::string line;
    while (std::getline(lines, line)) {
        // The listing looks like that of "tar -tv": a leading 'd' marks a directory, and the path
        // follows "./", so "./usr/bin/quorivn" at a line's end becomes "usr/bin/quorivn".
        if (line.empty() || line[0] == 'd') continue;
        files.insert(line.substr(line.find("./") + 2));
    }
    // The README is compressed or not by its size.
    if (files.erase("usr/share/doc/quorivn/README.md.gz"))
        files.insert("usr/share/doc/quorivn/README.md");
    std::set<std::string> expected = {
        "usr/bin/quorivn",
        "usr/share/man/man1/quorivn.1.gz",
        "usr/share/doc/quorivn/README.md",
        "usr/share/doc/quorivn/copyright",
        "usr/share/doc/quorivn/changelog.Debian.gz",
        "usr/share/applications/quorivn.desktop",
        "usr/share/icons/hicolor/scalable/apps/quorivn.svg",
        "usr/share/lintian/overrides/quorivn",
    };
    if (hasMeasureTool) {
        expected.insert("usr/bin/quorivn-measure");
        expected.insert("usr/share/man/man1/quorivn-measure.1.gz");
    }
    EXPECT_EQ(files, expected) << listed.output;

    const Outcome linted = run("lintian " + quoted(out / (name + ".changes")));
    std::istringstream reports(linted.output);
    while (std::getline(reports, line)) {
        // rfind from position 0 returns 0 only where the line begins with the tag. Errors and
        // warnings each fail with their own line; tags of other levels pass these two checks.
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
        EXPECT_NE(line.rfind("W: ", 0), 0u) << line;
    }
    EXPECT_EQ(linted.status, 0) << linted.output;
    fs::remove_all(out);
}

}  // namespace
