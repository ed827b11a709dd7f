/*
 * Runs the player's work as a state machine: Run starts at CreateFolder and calls Step until it
 * returns End or running turns false, each step returning the next state (Extract, then Probe or
 * Register when the control is wanted, then Convert and ShowInBrowser). Fail marks the run failed
 * and ends it. endLock_ guards folder_, registered_ and ended_, because EndSteps may also run on
 * the main thread. EndSteps runs once per run and undoes the registration and deletes the folder.
 */
#include "QMFPlayer/qmfplay/playerworker.h"

#include "QMFPlayer/common/folderdeleter.h"
#include "QMFPlayer/common/zipextractor.h"
#include "QMFPlayer/qmfplay/archivechoice.h"
#include "QMFPlayer/qmfplay/childwait.h"
#include "QMFPlayer/qmfplay/qmfconversion.h"
#include "QMFPlayer/qmfplay/zemcryptrun.h"
#include "ZemBaseLib/systemtool.h"
#include "base/clock.h"
#include "base/tempname.h"
#include "base/trace.h"

#include <chrono>
#include <exception>
#include <thread>
#include <utility>
#include <unistd.h>

namespace {

// A browser that ends sooner than this was most likely kept from opening its window.
constexpr int64_t kShortestViewerMs = 1000;

}  // namespace

PlayerWorker::PlayerWorker(WorkerSettings settings, PlayerView& view, ControlProbe probe, zem::Clock& clock)
    : settings_(std::move(settings)), view_(view), probe_(std::move(probe)), clock_(clock)
{
}

void PlayerWorker::Run(const std::atomic<bool>& running)
{
    try {
        archive_ = ArchivePath(settings_.programPath, ReadLanguage());
        State state = State::CreateFolder;
        // A missing archive fails before any folder exists, so the end steps have nothing to
        // delete.
        if (access(archive_.c_str(), F_OK) != 0) {
            view_.ShowMessage("Missing " + archive_ + "!");
            state = Fail();
        }
        // running is checked only between states; a step already under way stops through the
        // pointer it was handed.
        while (running && state != State::End)
            state = Step(state, running);
    } catch (const std::exception& e) {
        zem::Trace("PlayerWorker: %s", e.what());
        // Failing before the report lets Failed give exit code 1 even though the end steps still
        // follow.
        Fail();
        REPORT_FATAL(view_);
    } catch (...) {
        Fail();
        REPORT_FATAL(view_);
    }
    try {
        EndSteps();
    } catch (...) {
        zem::Trace("PlayerWorker: end steps failed");
    }
    view_.RequestQuit();
}

PlayerWorker::State PlayerWorker::Step(State state, const std::atomic<bool>& running)
{
    switch (state) {
    case State::CreateFolder:
    {
        Status("Creating temporary folder", 10);
        const std::string folder = zem::CreateTempFolder("qmf", "C:\\temp");
        const std::lock_guard hold(endLock_);
        folder_ = folder;
        // Setting the folder under the lock means EndSteps sees either no folder or the whole
        // path. An empty name means no folder was made.
        return folder_.empty() ? Fail() : State::Extract;
    }
    case State::Extract:
        Status("Extracting files...", 100);
        if (!ExtractArchive(archive_, folder_, false, &running))
            return running ? Fail() : State::End;
        return settings_.useControl ? State::Probe : State::Convert;
    case State::Probe:
        // Without a probe, or when the control cannot be created, the archive's copy is
        // registered.
        if (!probe_ || !probe_())
            return State::Register;
        installed_ = true;
        Status("zemWave ActiveX-Control already installed...", 10);
        return State::Convert;
    case State::Register:
        Status("Install and register temporary zemWave Control...", 0);
        {
            // Marked before it runs: a registration cut short is undone all the same.
            const std::lock_guard hold(endLock_);
            registered_ = true;
        }
        RunRegistration(false, &running);
        return State::Convert;
    case State::Convert: {
        const std::string& file = settings_.recordingFile;
        // Without a '/' rfind gives npos, and npos + 1 wraps to 0, so the whole name is shown.
        Status("Analyzing " + file.substr(file.rfind('/') + 1) + "...", 0);
        ConversionSettings conversion;
        conversion.folder = folder_;
        conversion.controlAvailable = settings_.useControl && (installed_ || registered_);
        conversion.decipher = ZemCryptRun(folder_, &running);
        const int shownBefore = view_.Shown();
        const auto result = ConvertRecordingFile(file, conversion, view_, &running);
        if (result == ConversionResult::Done)
            return State::ShowInBrowser;
        // For example, a conversion stopped with Shown still at its earlier count ends quietly. If
        // a box was shown meanwhile (0 became 1), the run counts as failed.
        return running || view_.Shown() > shownBefore ? Fail() : State::End;
    }
    case State::ShowInBrowser:
        return ShowInBrowser(running);
    case State::End:
        break;
    }
    return State::End;
}

PlayerWorker::State PlayerWorker::ShowInBrowser(const std::atomic<bool>& running)
{
    view_.HideStatus();
    const auto browser = ReadBrowserPath();
    if (!browser) {
        REPORT_FATAL(view_);
        return Fail();
    }
    ChildRun run;
    run.program = QuoteArgument(*browser);
    run.arguments = "-new " + QuoteArgument(folder_ + "/start.html");
    const int64_t start = clock_.NowMs();
    const uint32_t status = RunToEnd(run, &running);
    if (StartFailed(status)) {
        REPORT_FATAL(view_);
        return Fail();
    }
    // For example, a browser that ends after 400 ms with any status other than kFinishedQuit is
    // taken as blocked and fails the run.
    if (status != CProcessRunner::kFinishedQuit && clock_.NowMs() - start < kShortestViewerMs) {
        view_.ShowMessage("Cannot open Call Viewer window. Popup-Blocker active?");
        return Fail();
    }
    return State::End;
}

void PlayerWorker::Status(const std::string& line, int pauseMs)
{
    view_.ShowStatus(line);
    if (pauseMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
}

void PlayerWorker::RunRegistration(bool undo, const std::atomic<bool>* running)
{
    ChildRun run;
    run.program = QuoteArgument(folder_ + "/regrgs.exe");
    run.arguments = std::string(undo ? "/u " : "") + "/s " +
                    QuoteArgument(folder_ + "/zemwave_hkcu.rgs") + " " +
                    QuoteArgument("MODPATH=" + folder_);
    run.timeoutSeconds = 7;
    RunToEnd(run, running);
}

PlayerWorker::State PlayerWorker::Fail()
{
    // failed_ is atomic because the main thread reads it through Failed.
    failed_ = true;
    return State::End;
}

std::string PlayerWorker::TemporaryFolder() const
{
    const std::lock_guard hold(endLock_);
    return folder_;
}

void PlayerWorker::EndSteps()
{
    const std::lock_guard hold(endLock_);
    // exchange hands back the old flag, so a second caller waits on the lock and then returns
    // without repeating the steps.
    if (std::exchange(ended_, true))
        return;
    // Neither step is cut short: a stop request must not leave a registration or
    // deciphered audio behind.
    if (registered_)
        RunRegistration(true, nullptr);
    if (!folder_.empty())
        CFolderDeleter().Walk(folder_);
}
