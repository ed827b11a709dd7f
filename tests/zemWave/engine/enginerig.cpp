/*
 * Wraps the playback engine for tests. CallbackLog records engine and file callbacks under one
 * mutex into two lists: Take drains one, while Count and WaitFor read the other, which is never
 * emptied. EngineRig drives an engine over the wav output on a manual clock. Each time step moves
 * the clock, waits until the mixer has caught up to the last whole block, and where needed posts
 * an empty task so the worker catches up too. RealTimeEngine does the same over the steady clock,
 * waiting in real time.
 */
#include "enginerig.h"

#include "platform/sound/wavfiles.h"

#include "support/scratch.h"

#include <thread>

namespace enginetest {

std::ostream& operator<<(std::ostream& out, const Event& e)
{
    // Engine events print as kind and code only, such as "E3"; file events add the handle, such as
    // "F3#7".
    return out << e.kind << e.code << (e.kind == 'F' ? "#" + std::to_string(e.file) : std::string());
}

void CallbackLog::Attach(_FMODEngine& engine)
{
    // The log passes itself as context, so it must outlive every callback the engine's worker
    // makes.
    engine.SetEngineCallback(&CallbackLog::OnEngine, this);
    engine.SetFileCallback(&CallbackLog::OnFile, this);
}

void CallbackLog::OnEngine(void* context, _FMODEngine*, int code, uintptr_t)
{
    // The extra argument is dropped, and engine events carry file 0.
    static_cast<CallbackLog*>(context)->Add({'E', code, 0});
}

void CallbackLog::OnFile(void* context, _FMODFile* file, int code)
{
    static_cast<CallbackLog*>(context)->Add({'F', code, file->GetHandle()});
}

void CallbackLog::Add(Event e)
{
    std::lock_guard lock(mutex_);
    // events_ is what Take hands out and empties; all_ keeps everything, so Count baselines taken
    // before and after a Take still agree.
    events_.push_back(e);
    all_.push_back(e);
    // Wakes any WaitFor so it rechecks its count.
    added_.notify_all();
}

std::vector<Event> CallbackLog::Take()
{
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
}

size_t CallbackLog::Count(char kind, int code) const
{
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const Event& e : all_)
        n += e.kind == kind && e.code == code ? 1 : 0;
    return n;
}

bool CallbackLog::WaitFor(char kind, int code, size_t n) const
{
    std::unique_lock lock(mutex_);
    // Counts are cumulative, so callers pass a baseline from Count plus one. The result is false
    // after kPatience without enough events.
    return added_.wait_for(lock, kPatience, [&] {
        size_t seen = 0;
        for (const Event& e : all_)
            seen += e.kind == kind && e.code == code ? 1 : 0;
        return seen >= n;
    });
}

std::string WriteRecording(const std::string& path, const std::vector<int16_t>& samples)
{
    soundtest::WavSpec spec;
    spec.rate = kRate;
    spec.dataBytes = soundtest::Pcm16(samples);
    zemtest::WriteFile(path, soundtest::MakeWav(spec));
    return path;
}

std::string WriteTone(const std::string& path, double hertz, int ms, double amplitude)
{
    // The sample count is kRate * ms / 1000, so 500 ms gives 4000 samples.
    return WriteRecording(path, soundtest::Tone(hertz, amplitude, kRate, kRate * ms / 1000));
}

SysTime At(uint32_t ms)
{
    zem::SYSTEMTIME day{};
    day.wYear = 2024;
    day.wMonth = 3;
    day.wDay = 5;
    day.wDayOfWeek = 2;
    day.wHour = 10;
    // A fixed day keeps placements comparable: At(0) and At(2000) are exactly 2 s apart.
    return SysTime(&day).AddMs(ms);
}

EngineRig::EngineRig(EngineSettings settings, int64_t clockStartMs)
    : clock(clockStartMs), clockStartMs_(clockStartMs), folder_(zemtest::NewFolder("engine")), mixPath_(folder_ + "/mix.wav"),
      sound_(std::make_unique<zem::SoundSystem>(zem::OutputChoice::Wav(mixPath_, &clock))),
      engine_(std::make_unique<_FMODEngine>(*sound_, clock, std::move(settings)))
{
    log.Attach(*engine_);
    // The empty task returns only once the worker runs, so the rig is ready when constructed.
    Settle();  // the sound layer is open from clock time 0 on
}

EngineRig::~EngineRig()
{
    engine_.reset();
}

FileHandle EngineRig::Add(const std::string& path, const SysTime& start)
{
    // The baseline is taken before AddFile, so an earlier file-added event cannot satisfy the
    // wait.
    const size_t added = log.Count('E', _FMODEngine::kEngineFileAdded);
    const FileHandle handle = engine_->AddFile(path, start);
    EXPECT_NE(handle, 0u) << engine_->GetLastError();
    EXPECT_TRUE(log.WaitFor('E', _FMODEngine::kEngineFileAdded, added + 1)) << engine_->GetLastError();
    return handle;
}

_FMODFile& EngineRig::File(FileHandle handle)
{
    _FMODFile* file = engine_->FindFile(handle);
    // Throws instead of returning null, so a missing handle fails the test at once.
    if (!file)
        throw std::runtime_error("no file with handle " + std::to_string(handle));
    return *file;
}

void EngineRig::Settle()
{
    OnWorker([] { return 0; });
}

void EngineRig::StartPlaying()
{
    const size_t before = log.Count('E', _FMODEngine::kEngineVolume);
    engine_->Play();
    // The first volume event after Play is taken as the worker having started playback.
    ASSERT_TRUE(log.WaitFor('E', _FMODEngine::kEngineVolume, before + 1));
    // The timeline moves from here on: what follows is measured from its first frame.
    clock.Advance(_FMODEngine::kPlayLeadMs);
    WaitMixed();
}

void EngineRig::WaitMixed()
{
    const int64_t mixed = clock.NowMs() - clockStartMs_;
    // Waits only for whole mixer blocks: with 20 ms blocks, 130 ms elapsed waits for 120 ms mixed.
    ASSERT_TRUE(sound_->WaitForMixedMs(mixed - mixed % zem::SoundSystem::kBlockMs));
}

void EngineRig::Tick()
{
    // Settling first lets posted work finish before time moves.
    Settle();
    const size_t before = log.Count('E', _FMODEngine::kEnginePosition);
    clock.Advance(_FMODEngine::kTimerMs);
    WaitMixed();
    ASSERT_TRUE(log.WaitFor('E', _FMODEngine::kEnginePosition, before + 1)) << "no tick at " << clock.NowMs();
}

void EngineRig::Ticks(int count)
{
    // Stops after a fatal failure, since an ASSERT in Tick only leaves Tick.
    for (int i = 0; i < count && !::testing::Test::HasFatalFailure(); ++i)
        Tick();
}

void EngineRig::Idle(int ms)
{
    // ms is rounded up to whole timer periods.
    for (int done = 0; done < ms; done += _FMODEngine::kTimerMs) {
        clock.Advance(_FMODEngine::kTimerMs);
        WaitMixed();
        Settle();
    }
}

bool EngineRig::AdvanceUntil(const std::function<bool()>& done)
{
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        clock.Advance(10);
        WaitMixed();
        // Lets the worker take its step before time moves again.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<int16_t> EngineRig::FinishMix()
{
    // The engine goes first because its worker closes the sound layer; dropping the sound layer
    // finishes the wav before it is read.
    engine_.reset();
    sound_.reset();
    return soundtest::ReadMix(mixPath_);
}

double EngineRig::Level(const std::vector<int16_t>& mix, double hertz, int fromMs, int toMs)
{
    return soundtest::ToneLevel(soundtest::Side(mix, 0, kRate, fromMs, toMs), hertz, kRate);
}

RealTimeEngine::RealTimeEngine(zem::OutputChoice output)
    : folder_(zemtest::NewFolder("realtime")), sound_(std::move(output)),
      engine_(sound_, zem::Clock::Steady(), EngineSettings{})
{
    log_.Attach(engine_);
    engine_.SetSkipSilence(false);  // the gaps between recordings are what is measured
}

FileHandle RealTimeEngine::Add(const std::string& path, uint32_t startMs)
{
    const size_t added = log_.Count('E', _FMODEngine::kEngineFileAdded);
    const FileHandle handle = engine_.AddFile(path, At(startMs));
    EXPECT_NE(handle, 0u) << engine_.GetLastError();
    EXPECT_TRUE(log_.WaitFor('E', _FMODEngine::kEngineFileAdded, added + 1));
    return handle;
}

bool RealTimeEngine::PlayToEnd()
{
    engine_.Play();
    // log_ starts empty, so one volume event means playback began.
    if (!log_.WaitFor('E', _FMODEngine::kEngineVolume, 1))
        return false;
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    // Polls every 10 ms until stopped, and gives up after kPatience.
    while (engine_.GetState() != _FMODEngine::kStopped) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace enginetest
