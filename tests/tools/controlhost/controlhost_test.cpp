// controlhost as the pages use it: a registered control is created in place and driven by
// script; failures name the page, line and member and end with a non-zero status.
#include "process/childprocess.h"
#include "support/runprogram.h"
#include "support/scratch.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

using zemtest::RunProgram;

// ZEM_REGSVREX runs once with /c and ZEM_TEST_CONTROL, before the suite's first test, and a
// non-zero exit fails with its output. SetUp then gives each test a folder of its own from
// NewFolder.
class ControlHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const zemtest::ProgramRun reg = RunProgram(ZEM_REGSVREX, {"/c", ZEM_TEST_CONTROL});
        ASSERT_EQ(reg.exitCode, 0) << reg.output;
    }
    void SetUp() override { folder_ = zemtest::NewFolder("host"); }

    // Runs a page of one test control (id "counter") and the given script.
    zemtest::ProgramRun RunPage(const std::string& script)
    {
        zemtest::WriteFile(folder_ + "/page.html",
                           "<html><body>\n"
                           "<object id=\"counter\" classid=\"ZemTest.Counter.1\" width=\"120\" height=\"40\"></object>\n"
                           "<script>\n" + script + "\n</script>\n</body></html>\n");
        return RunProgram(ZEM_CONTROLHOST, {"-new", folder_ + "/page.html"});
    }

    std::string folder_;
};

// Reads four bytes at at as one big-endian number, e.g. 00 00 01 34 gives 308. In a PNG, offset 16
// is the image width: the 8-byte signature comes first, then the IHDR chunk's length and type.
// Callers assert the file is longer than 24 bytes first.
uint32_t BigEndian(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

TEST_F(ControlHostTest, ScriptDrivesTheControlAndTakesAScreenshot)
{
    // data.js holds Latin-1 and opens with the classic comment line.
    zemtest::WriteFile(folder_ + "/data.js", "<!--\nvar word = \"gr\xFC\xDF\";\n-->\n");
    // The word is four bytes, two of them above 0x7f, so "label 4 true" needs one character per
    // byte and an unchanged round trip through the control. waitFor's fourth call makes ticks 4
    // and ends the wait well before 5000 ms. host.quit(0) stops the script, so the next print
    // never runs.
    zemtest::WriteFile(folder_ + "/page.html",
                       "<object id=\"counter\" classid=\"ZemTest.Counter.1\" width=\"300\" height=\"40\"></object>\n"
                       "<script src=\"data.js\"></script>\n"
                       "<script>\n"
                       "counter.Value = 40;\n"
                       "host.print(\"add \" + counter.Add(2));\n"
                       "counter.Label = word;\n"
                       "host.print(\"label \" + counter.Label.length + \" \" + (counter.Label === word));\n"
                       "counter.Enabled = 1;\n"
                       "host.print(\"enabled \" + counter.Enabled + \" \" + typeof counter.Enabled);\n"
                       "host.print(\"found \" + (document.getElementById(\"counter\") !== null));\n"
                       "var ticks = 0;\n"
                       "host.print(\"waited \" + host.waitFor(function () { return ++ticks > 3; }, 5000));\n"
                       "host.screenshot(\"" + folder_ + "/shot.png\");\n"
                       "host.quit(0);\n"
                       "host.print(\"not reached\");\n"
                       "</script>\n");
    const zemtest::ProgramRun run = RunProgram(ZEM_CONTROLHOST, {"-new", folder_ + "/page.html"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Each line is matched with its newline, so "add 42" cannot match a longer number. Enabled,
    // set to 1, must read back as the boolean true.
    for (const char* line : {"add 42\n", "label 4 true\n", "enabled true boolean\n", "found true\n", "waited true\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << " in " << run.output;
    EXPECT_EQ(run.output.find("not reached"), std::string::npos);

    const std::string png = zemtest::ReadFile(folder_ + "/shot.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(BigEndian(png, 16), 308u) << "the control's width and margins";
}

// An <object>'s <param> tags are the control's saved properties; a size the element leaves
// open is the one they give.
TEST_F(ControlHostTest, ParamTagsLoadTheControlsProperties)
{
    const struct {
        const char* params;
        const char* value;
        uint32_t width;
        const char* refused;  // the complaint, if any
    } cases[] = {
        {"<param name=\"Value\" value=\"40\"><param name=\"_ExtentX\" value=\"7938\">", "value 40", 308, nullptr},
        {"", "value 0", 200, nullptr},
        {"<param name=\"_Version\" value=\"1\"><param name=\"Value\" value=\"3\">", "value 0", 200,
         ":1: the control \"ZemTest.Counter.1\" refused its parameters: E_FAIL"},
    };
    for (const auto& c : cases) {
        // Page and shot use the same paths in every case and are written again each time.
        const std::string shot = folder_ + "/params.png";
        zemtest::WriteFile(folder_ + "/params.html",
                           std::string("<object id=\"counter\" classid=\"ZemTest.Counter.1\">") + c.params +
                               "</object>\n<script>\nhost.print(\"value \" + counter.Value);\n"
                               "host.screenshot(\"" + shot + "\");\nhost.quit(0);\n</script>\n");
        const zemtest::ProgramRun run = RunProgram(ZEM_CONTROLHOST, {"-new", folder_ + "/params.html"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(std::string(c.value) + "\n"), std::string::npos) << c.params << run.output;
        // "refused" must appear exactly when a complaint is expected, so accepted params produce
        // none.
        EXPECT_EQ(run.output.find("refused") != std::string::npos, c.refused != nullptr) << run.output;
        if (c.refused) {
            EXPECT_NE(run.output.find(c.refused), std::string::npos) << run.output;
        }
        const std::string png = zemtest::ReadFile(shot);
        ASSERT_GT(png.size(), 24u);
        EXPECT_EQ(BigEndian(png, 16), c.width) << c.params;
    }
}

TEST_F(ControlHostTest, FailuresNamePageLineAndMember)
{
    // Scripts go through RunPage, so line numbers start at 4; a script that begins with a newline,
    // or fails on its second line, reports 5. Reading an unknown member is a TypeError, while
    // writing one is an Error with DISP_E_UNKNOWNNAME. In the last case the failure inside the
    // waitFor callback is reported at the callback's own line.
    const struct {
        const char* script;
        const char* says;  // after "<page>:"
    } cases[] = {
        {"counter.Add(1);\ncounter.Plya();", "5: TypeError: counter has no member \"Plya\""},
        {"var v = counter.Valeu;", "4: TypeError: counter has no member \"Valeu\""},
        {"counter.Valeu = 3;", "4: Error: counter: unknown member \"Valeu\" (DISP_E_UNKNOWNNAME)"},
        {"\ncounter.Add(\"x\");", "5: Error: counter: member \"Add\" failed on argument 1 (DISP_E_TYPEMISMATCH)"},
        {"counter.Scale(1, 2);", "4: Error: counter: member \"Scale\" failed (DISP_E_BADPARAMCOUNT)"},
        {"counter.Fail();", "4: Error: counter: member \"Fail\" failed: the counter was asked to fail"},
        {"var = ;", "4: SyntaxError"},
        {"host.waitFor(function () {\n  return counter.Vlaue > 1; }, 5000);", "5: TypeError: counter has no member \"Vlaue\""},
    };
    for (const auto& c : cases) {
        const zemtest::ProgramRun run = RunPage(c.script);
        // Every one of these failures must end the host with status 1.
        EXPECT_EQ(run.exitCode, 1) << c.script;
        EXPECT_NE(run.output.find("controlhost: " + folder_ + "/page.html:" + c.says), std::string::npos)
            << c.script << "\n" << run.output;
    }
}

TEST_F(ControlHostTest, MissingControlOrPageIsReported)
{
    // No -new here. The control cannot be created, yet the script still runs: gone is null, so
    // "true" is printed, and host.quit(4) sets the exit code.
    zemtest::WriteFile(folder_ + "/none.html",
                       "<object id=\"gone\" classid=\"ZemTest.Missing.1\"></object>\n"
                       "<script>\nhost.print(gone === null);\nhost.quit(4);\n</script>\n");
    const zemtest::ProgramRun run = RunProgram(ZEM_CONTROLHOST, {folder_ + "/none.html"});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_NE(run.output.find(folder_ + "/none.html:1: cannot create the control \"ZemTest.Missing.1\": CO_E_CLASSSTRING"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("true\n"), std::string::npos);

    // An absent page ends with status 1 and "cannot read the page"; no arguments at all end with
    // 2.
    const zemtest::ProgramRun noPage = RunProgram(ZEM_CONTROLHOST, {"-new", folder_ + "/absent.html"});
    EXPECT_EQ(noPage.exitCode, 1);
    EXPECT_NE(noPage.output.find("cannot read the page"), std::string::npos);
    EXPECT_EQ(RunProgram(ZEM_CONTROLHOST, {}).exitCode, 2);
}

bool StartHost(zem::ChildProcess& host, const std::string& page)
{
    // ZEM_CONTROLHOST is a string literal joined with the quotes at compile time, so program and
    // page are each quoted within one command line. Unlike RunProgram, the host keeps running
    // while the test goes on, so the test can signal it.
    return host.Start({"\"" ZEM_CONTROLHOST "\" \"" + page + "\"", "", true});
}

// The exit code when the host ends within ms; -1 when it had to be ended.
int ExitCodeWithin(zem::ChildProcess& host, int ms)
{
    std::string output;
    // The output is gathered into a local string and dropped. Any outcome other than Exited gives
    // -1.
    return host.Wait(ms, zem::WakeEvent(), output) == zem::ChildProcess::Outcome::Exited ? host.ExitCode() : -1;
}

// Offscreen nobody closes the window: the host ends within 2 s when its environment asks, by
// signal, whatever the page's script is doing.
TEST_F(ControlHostTest, OffscreenHostEndsOnSigtermInEveryState)
{
    // Every case uses a page whose first step is the screenshot; the shot appearing shows the
    // script has started before the signal is sent.
    const std::string shot = folder_ + "/up.png";
    const struct {
        const char* state;
        std::string script;
    } cases[] = {
        {"the script done, the message loop running", ""},
        {"the script in host.wait", "while (true) host.wait(1000);"},
        {"the script in host.waitFor", "while (true) host.waitFor(function () { return false; }, 1000);"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // The previous case's shot is removed, so only this host's screenshot counts.
        std::filesystem::remove(shot);
        const std::string page = folder_ + "/stay.html";
        zemtest::WriteFile(page, "<script>\nhost.screenshot(\"" + shot + "\");\n" + c.script + "\n</script>\n");
        zem::ChildProcess host;
        ASSERT_TRUE(StartHost(host, page));
        // Up to 200 checks 50 ms apart, so 10 s for the host to start and write the shot.
        for (int i = 0; i < 200 && !zemtest::Exists(shot); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(zemtest::Exists(shot));
        // SIGTERM goes to the host's pid alone, and the host must end with status 0 within 2 s.
        kill(host.Pid(), SIGTERM);
        EXPECT_EQ(ExitCodeWithin(host, 2000), 0);
    }
}

// A page that is no regular file, or endless, is refused at once with a message.
TEST_F(ControlHostTest, PageThatIsNoFileIsRefused)
{
    // A named pipe with no writer would block a read, /dev/zero never ends, and the folder is a
    // directory. Each must be refused with status 1 within 1 s.
    const std::string fifo = folder_ + "/fifo.html";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& page : {std::string("/dev/zero"), fifo, folder_}) {
        SCOPED_TRACE(page);
        zem::ChildProcess host;
        ASSERT_TRUE(StartHost(host, page));
        EXPECT_EQ(ExitCodeWithin(host, 1000), 1);
    }
    // The message quotes the page's path and gives the reason.
    const zemtest::ProgramRun run = RunProgram(ZEM_CONTROLHOST, {"/dev/zero"});
    EXPECT_NE(run.output.find("cannot read the page \"/dev/zero\" (not a regular file)"), std::string::npos) << run.output;
}

}  // namespace
