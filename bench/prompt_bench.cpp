// Drawing the wave prompt: one element 1600 pixels wide over 32 one-hour recordings (1024
// overview points each, a pilot tone strip each, started a minute apart), painted in full per
// frame; frames per second against the goal of 120. Beside it, the window layer's cost of the
// same number of line segments drawn one LineTo at a time and as one Polyline. Last, the call
// viewer's page (Player, PlayList and Prompt) in controlhost adding 1000 recordings and then
// waiting 3 s: the whole run's seconds against the goal of 4, and the host's processor time.
#include "KelFrame/kelfe_waveprompt.h"
#include "KelFrame/kelframe.h"
#include "base/littleendian.h"
#include "base/riff.h"
#include "base/tempname.h"
#include "codec/waveformat.h"
#include "monowav.h"
#include "process/childprocess.h"
#include "ui/application.h"
#include "ui/window.h"
#include "zemWaveLib/wave.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

// kRecordings times kPoints gives the 32,768 overview points drawn per frame; BM_Segments draws
// that many points too.
constexpr int kRecordings = 32;
constexpr int kPoints = 1024;
constexpr int kWidth = 1600;
constexpr int kHeight = 100;
constexpr uint32_t kRate = 8000;
// One hour of 16-bit mono at kRate: 3600 × 8000 × 2 = 57,600,000 bytes, the length declared for
// each data chunk.
constexpr uint32_t kHourBytes = 3600 * kRate * 2;

// Set by main before RunSpecifiedBenchmarks; BM_PaintPrompt reads it without a check.
zem::CKelFE_WavePrompt* g_prompt = nullptr;

// A one-hour 16-bit mono recording with an overview and a pilot tone from 60 s to 75 s; the
// sample data is a hole in a sparse file.
bool WriteHour(const std::string& path, int index)
{
    std::string overview;
    zem::AppendLe16(overview, 1);
    zem::AppendLe16(overview, kPoints);
    for (int i = 0; i < kPoints; ++i)
        zem::AppendLe16(overview, uint16_t(int16_t(std::lround(20000 * std::sin(i * 0.05 + index)))));
    std::string metadata =
        "<ksti><uicf><tonedetector><tone f=\"2800\"><position begin=\"60000\" end=\"75000\"/></tone>"
        "</tonedetector></uicf></ksti>";
    metadata.resize(metadata.size() + 1 + metadata.size() % 2, '\0');
    zem::RiffWriter riff(zem::RiffLength::Standard);
    riff.Chunk("fmt ", zem::MakePcmFormat(kRate, 1, 16).ToBytes().data(), 16);
    riff.Chunk("zemp", overview.data(), uint32_t(overview.size()));
    riff.Chunk("ksti", metadata.data(), uint32_t(metadata.size()));
    // Only the data chunk's header goes into the writer; its payload is never written as bytes.
    riff.ChunkHead("data", kHourBytes);
    const std::string head = riff.Bytes(kHourBytes);
    {
        std::ofstream out(path, std::ios::binary);
        out << head;
        if (!out)
            return false;
    }
    std::error_code error;
    // Extending the file to the header plus kHourBytes makes its size match the declared data
    // length; the added bytes read as zeros, and the error_code overload reports failure instead
    // of throwing.
    std::filesystem::resize_file(path, head.size() + kHourBytes, error);
    return !error;
}

void BM_PaintPrompt(benchmark::State& state)
{
    const zem::HWND hwnd = g_prompt->GetSafeHwnd();
    for (auto _ : state) {
        // Invalidating the whole area with erase and then calling UpdateWindow makes each
        // iteration one full paint, finished before the next one starts.
        zem::InvalidateRect(hwnd, nullptr, true);
        zem::UpdateWindow(hwnd);
    }
    // kIsRate divides the iteration count by the elapsed time, which UseRealTime makes wall-clock
    // time, so the counter reads frames per second.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PaintPrompt)->Unit(benchmark::kMillisecond)->UseRealTime();

// The segments of one frame drawn into a memory bitmap: 0 one LineTo each, 1 one Polyline.
void BM_Segments(benchmark::State& state)
{
    const zem::HDC dc = zem::CreateCompatibleDC(nullptr);
    const zem::HBITMAP bitmap = zem::CreateCompatibleBitmap(dc, kWidth, kHeight);
    const zem::HGDIOBJ oldBitmap = zem::SelectObject(dc, bitmap);
    const zem::HPEN pen = zem::CreatePen(zem::PS_SOLID, 1, zem::RGB(0, 255, 0));
    const zem::HGDIOBJ oldPen = zem::SelectObject(dc, pen);
    // x = i × 1600 / 32768 moves one pixel about every 20 points, and y stays within 10..90 inside
    // the 100-pixel bitmap.
    std::vector<zem::POINT> points(kRecordings * kPoints);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = zem::POINT{int32_t(i * kWidth / points.size()), int32_t(50 + 40 * std::sin(i * 0.05))};
    for (auto _ : state) {
        if (state.range(0) == 1) {
            zem::Polyline(dc, points.data(), int(points.size()));
            continue;
        }
        // The start is the first point, so the first LineTo draws nothing and the rest draw
        // points.size() − 1 segments.
        zem::MoveToEx(dc, points[0].x, points[0].y);
        for (const zem::POINT& p : points)
            zem::LineTo(dc, p.x, p.y);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // The old pen and bitmap are selected back before the created ones are deleted, so nothing
    // deleted is still selected into the DC.
    zem::SelectObject(dc, oldPen);
    zem::SelectObject(dc, oldBitmap);
    zem::DeleteObject(pen);
    zem::DeleteObject(bitmap);
    zem::DeleteDC(dc);
}
BENCHMARK(BM_Segments)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kViewerRecordings = 1000;

// RUSAGE_CHILDREN counts only children that have ended and been waited for, so the difference
// across one host run is that host's user and system time.
double ChildrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The page adds one-second recordings to the PlayList, as a viewer of a long call does, and
// waits; the controls get a notification for each.
void BM_ViewerAddsRecordings(benchmark::State& state)
{
    const std::string folder = zem::CreateTempFolder("zem_viewer_bench");
    // ZEM_ROOT is always overwritten; the audio and UI settings are set only when absent, so the
    // caller's values win.
    setenv("ZEM_ROOT", folder.c_str(), 1);
    setenv("ZEM_AUDIO", "null", 0);
    setenv("ZEM_UI", "headless", 0);
    // kRate × 2 = 16,000 bytes is one second of 16-bit mono at 8000 Hz; the same count of zero
    // bytes follows each header.
    const std::string head = MonoPcmHead(kRate, kRate * 2);
    for (int i = 0; i < kViewerRecordings; ++i) {
        std::ofstream out(folder + "/r" + std::to_string(i) + ".wav", std::ios::binary);
        out << head << std::string(kRate * 2, '\0');
    }
    // The script adds every file, waits 3000 ms and quits with 0, so a zero exit code shows that
    // the page ran to its end.
    std::ofstream(folder + "/viewer.html")
        << "<html><head><title>viewer bench</title></head><body>\n"
           "<object id=\"Player\" classid=\"ZEMWAVE.PlayerCtrl.1\" width=\"760\" height=\"96\"></object>\n"
           "<object id=\"PlayList\" classid=\"ZEMWAVE.PlayListCtrl.1\" width=\"760\" height=\"150\"></object>\n"
           "<object id=\"Prompt\" classid=\"ZEMWAVE.PromptCtrl.1\" width=\"760\" height=\"180\"></object>\n"
           "<script>\nfor (var i = 0; i < " << kViewerRecordings << "; ++i)\n"
           "    PlayList.AddFile(\"" << folder << "/r\" + i + \".wav\");\n"
           "host.wait(3000);\nhost.quit(0);\n</script></body></html>\n";
    std::string output;
    zem::ChildProcess registration;
    // Registration happens once, outside the timed loop; a start failure, a 60 s timeout or any
    // outcome other than Exited skips the benchmark before the loop.
    if (!registration.Start({std::string("\"") + REGSVREX + "\" /c \"" + ZEMWAVE_OCX + "\"", "", true}) ||
        registration.Wait(60000, zem::WakeEvent(), output) != zem::ChildProcess::Outcome::Exited) {
        state.SkipWithError("zemwave.ocx was not registered");
        return;
    }
    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        // Taken before each run, so the registration child's time, already counted, drops out of
        // the difference.
        const double cpuBefore = ChildrenCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        zem::ChildProcess host;
        if (!host.Start({std::string("\"") + CONTROLHOST + "\" \"" + folder + "/viewer.html\"", "", true}) ||
            host.Wait(600000, zem::WakeEvent(), output) != zem::ChildProcess::Outcome::Exited || host.ExitCode() != 0) {
            state.SkipWithError(("controlhost failed: " + output).c_str());
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += ChildrenCpuSeconds() - cpuBefore;
    }
    // At least 1, so a run skipped before any iteration divides by 1 instead of 0.
    const double runs = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["s"] = seconds / runs;
    state.counters["goal_s"] = 4;
    state.counters["cpu_s"] = cpu / runs;
    std::filesystem::remove_all(folder);
}
// One iteration, since each is a whole host process lasting at least the script's 3 s wait.
BENCHMARK(BM_ViewerAddsRecordings)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Only the minute varies, so recording i starts i minutes after recording 0.
SysTime Minute(int minute)
{
    SysTime t;
    t.year = 2026, t.month = 12, t.day = 9, t.hour = 8, t.minute = uint16_t(minute), t.second = 0,
    t.milliseconds = 0;
    return t;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Qt's offscreen platform is used unless the caller chose another one.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!zem::InitApplication())
        return 1;
    const std::string folder = zem::CreateTempFolder("zem_prompt_bench");
    // The waves outlive the prompt: AddItem gets raw pointers, and the vector ends only with main,
    // after DestroyWindow.
    std::vector<std::unique_ptr<_Wave>> waves;
    int result = 0;
    // The loop stops at the first recording that cannot be written or opened; result 1 then skips
    // the window and the benchmarks.
    for (int i = 0; i < kRecordings && result == 0; ++i) {
        const std::string path = folder + "/hour" + std::to_string(i) + ".wav";
        waves.push_back(std::make_unique<_Wave>());
        if (!WriteHour(path, i) || !waves.back()->SetFileName(path)) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), waves.back()->GetLastError().c_str());
            result = 1;
        }
    }
    if (result == 0) {
        const zem::HWND top = zem::CreateWindow({}, 0, 0, 0, kWidth + 20, kHeight + 20);
        zem::ShowWindow(top, zem::SW_SHOW);
        auto* frame = new zem::CKelFrame;  // deletes itself with its window
        frame->Create(top, zem::RECT{0, 0, kWidth, kHeight});
        frame->SetGridSize(1, 1);
        frame->SetColumnWidth(0, -100);
        frame->SetRowHeight(0, -100);
        g_prompt = new zem::CKelFE_WavePrompt(frame);
        frame->AddElement(g_prompt);
        g_prompt->SetCell("C00R00");
        for (int i = 0; i < kRecordings; ++i)
            g_prompt->AddItem(waves[size_t(i)].get(), Minute(i));
        g_prompt->SetLabel("32 recordings");
        frame->ShowLayout();
        // The predicate never returns true, so the pump ends only at its limit of 50, handling
        // pending messages before timing starts.
        zem::PumpMessagesUntil([] { return false; }, 50);
        benchmark::RunSpecifiedBenchmarks();
        zem::DestroyWindow(top);
    }
    benchmark::Shutdown();
    zem::ExitApplication();
    std::filesystem::remove_all(folder);
    return result;
}
