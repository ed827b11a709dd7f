// qmxplay [-nozemwaveocx] [-register] FILE.qmf: shows an exported call file in the call
// viewer (a path naming no file asks for one in the open-file dialog). A status window says
// what the worker does; the program ends with the worker, or when the window is closed or the
// environment asks it to end (SIGTERM, SIGINT); in every case the worker's end steps run
// before it exits, by the main thread when the worker is stuck. Exit code 1 when something
// failed, 0 after a normal end or when told to end.
#include "QMFPlayer/common/libraryfolder.h"
#include "QMFPlayer/qmfplay/playercommandline.h"
#include "QMFPlayer/qmfplay/playerstart.h"
#include "QMFPlayer/qmfplay/playerworker.h"
#include "QMFPlayer/qmfplay/statuswindow.h"
#include "base/trace.h"
#include "com/host.h"
#include "ui/application.h"
#include "ui/endsignals.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

namespace {

// Creates the Player control and lets it go at once: can the pages create it?
bool PlayerControlAvailable()
{
    zem::IDispatch* player = nullptr;
    if (zem::FAILED(zem::CreateDispatch("ZEMWAVE.PlayerCtrl.1", &player)) || !player)
        return false;
    player->Release();
    return true;
}

// How long the program waits for the worker to stop once it was told to end; a worker stuck
// in the kernel (a file system that never answers) is left behind after that.
constexpr auto kWorkerStopWait = std::chrono::milliseconds(1500);

void RunWorker(PlayerWorker& work, PlayerView& view, const std::atomic<bool>& running, std::promise<void> done)
{
    try {
        zem::CoInitialize();
        work.Run(running);
        zem::CoUninitialize();
    } catch (...) {
        zem::Trace("qmxplay: the worker failed");
        view.RequestQuit();
    }
    done.set_value();
}

}  // namespace

int main(int argc, char** argv)
{
    const PlayerCommandLine line = ParsePlayerCommandLine({argv + 1, argv + argc});
    WorkerSettings settings;
    std::error_code error;
    settings.programPath = std::filesystem::read_symlink("/proc/self/exe", error).string();
    // Before any thread: the archive's tools and module, started from the temporary folder.
    AddLibraryFolder(std::filesystem::path(settings.programPath).parent_path().string());
    const zem::EndSignalWatch endSignals;
    if (!zem::InitApplication()) {
        std::fprintf(stderr, "qmxplay: the window system cannot be started\n");
        return 1;
    }
    StatusWindow window;
    switch (StartPlayer(line, window, settings.recordingFile)) {
    case PlayerStart::Started:
        break;
    case PlayerStart::Cancelled:
        std::fprintf(stderr, "usage: qmxplay [-nozemwaveocx] [-register] FILE.qmf (\"%s\" not found, none chosen)\n",
                     line.recordingFile.c_str());
        zem::ExitApplication();
        return 1;
    case PlayerStart::NoWindow:
        std::fprintf(stderr, "qmxplay: cannot open the status window\n");
        zem::ExitApplication();
        return 1;
    }
    settings.useControl = line.useControl;
    std::atomic<bool> running{true};
    PlayerWorker work(settings, window, &PlayerControlAvailable);
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread worker(RunWorker, std::ref(work), std::ref(window), std::cref(running), std::move(done));
    zem::RunMessageLoop();
    // Stops the worker's current step (and any program it runs); its end steps still run.
    running = false;
    window.Destroy();
    if (finished.wait_for(kWorkerStopWait) != std::future_status::ready) {
        // Stuck: the end steps run here, and the process ends without it.
        std::fprintf(stderr, "qmxplay: the worker does not stop; ending without it\n");
        work.EndSteps();
        worker.detach();
        std::fflush(nullptr);
        std::_Exit(1);
    }
    worker.join();
    zem::ExitApplication();
    return work.Failed() ? 1 : 0;
}
