// _FMODEngine: play state, position clock, master volume and speed, notifications.
#include "zemWave/engine/fmodengine.h"

#include "base/trace.h"

#include <algorithm>
#include <cmath>
#include <exception>

// Off the worker it only posts kMsgPlay and returns true before the play has run. On the worker
// the timeline restarts from storedPosition_: playPositionMs_ is the position heard at playFrame_,
// and originMs_ starts the clock at that same moment, kPlayLeadMs ahead, so the clock and the
// mixer frames agree.
bool _FMODEngine::Play()
{
    if (!IsWorkerThread()) {
        Post(kMsgPlay);
        YieldToWorker();
        return true;
    }
    if (state_ == kPlaying)
        return true;
    // The timeline moves on a little after now: the files' channels are placed before the
    // mixer reaches their first frames even when this thread is held up, so no start is cut.
    playFrame_ = Sound()->NowFrame() + Sound()->MixRate() * kPlayLeadMs / 1000;
    {
        // Origin, position and state change under one lock, so GetPosition on another thread never
        // pairs the new state with an old origin.
        std::lock_guard lock(lock_);
        originMs_ = clock_.NowMs() + kPlayLeadMs;
        playPositionMs_ = storedPosition_;
        state_ = kPlaying;
    }
    // Applies the master volume; its notification starts the files.
    SetVolume(GetVolume());
    return true;
}

// The running position is read and frozen with the state change under one lock, so no time passes
// between them. SetPosition then runs with the state already paused, as it refuses any move while
// playing, and its notification brings the files in step.
bool _FMODEngine::Pause()
{
    if (!IsWorkerThread()) {
        Post(kMsgPause);
        YieldToWorker();
        return true;
    }
    if (state_ != kPlaying)
        return true;
    uint32_t position;
    {
        std::lock_guard lock(lock_);
        position = PositionLocked();
        storedPosition_ = position;
        state_ = kPaused;
    }
    SetPosition(position);
    return true;
}

bool _FMODEngine::Stop()
{
    if (!IsWorkerThread()) {
        Post(kMsgStop);
        YieldToWorker();
        return true;
    }
    if (state_ == kStopped)
        return true;
    // The state changes first: SetPosition(0) would otherwise be refused as a move while playing.
    state_ = kStopped;
    SetPosition(0);
    return true;
}

// The caller holds lock_. While playing, the position is storedPosition_ plus the wall time since
// originMs_ times the speed, with the lead before originMs_ counted as 0. Example: stored 5000,
// 2000 ms after the origin at speed 1.5, gives 5000 + 3000 = 8000.
uint32_t _FMODEngine::PositionLocked() const
{
    if (state_ != kPlaying)
        return storedPosition_;
    // 64-bit milliseconds of a monotonic clock: no wrap, whatever the speed.
    const auto advanced = static_cast<int64_t>(static_cast<double>(std::max<int64_t>(clock_.NowMs() - originMs_, 0)) * speed_);
    return static_cast<uint32_t>(storedPosition_ + advanced);
}

// Maps a timeline offset to the mixer frame where it sounds. A recording that would start before
// the earliest frame (the later of this sync and the play start) enters part-way: with 48 frames
// per ms and own 100 frames early, positionMs = ceil(100 / 48) = 3 and the frame is own + 144,
// never before earliest. A rate of 0 or less enters at earliest without dividing.
MixEntry _FMODEngine::EntryOf(int64_t offsetMs) const
{
    const double framesPerMs = Sound()->MixRate() / 1000.0 / GetSpeed();
    const int64_t own = playFrame_ + std::llround(static_cast<double>(offsetMs - playPositionMs_) * framesPerMs);
    // Before the timeline's first frame nothing plays: a recording it is inside of begins there.
    const int64_t earliest = std::max(syncFrame_, playFrame_);
    if (own >= earliest || framesPerMs <= 0)
        return {0, std::max(own, earliest)};
    const auto positionMs = static_cast<int64_t>(std::ceil(static_cast<double>(earliest - own) / framesPerMs));
    return {static_cast<uint32_t>(positionMs), own + std::llround(static_cast<double>(positionMs) * framesPerMs)};
}

// How much of the recording placed at offsetMs the mixer has already mixed: mixed frames past its
// own first frame over framesPerMs, e.g. 4800 frames at 48 per ms is 100 ms; 0 while it still lies
// ahead.
int64_t _FMODEngine::MixedPositionOf(int64_t offsetMs) const
{
    const double framesPerMs = Sound()->MixRate() / 1000.0 / GetSpeed();
    if (framesPerMs <= 0)
        return 0;
    const double own = static_cast<double>(playFrame_) + static_cast<double>(offsetMs - playPositionMs_) * framesPerMs;
    return std::max<int64_t>(std::llround((static_cast<double>(Sound()->MixedFrames()) - own) / framesPerMs), 0);
}

uint32_t _FMODEngine::GetPosition() const
{
    std::lock_guard lock(lock_);
    return PositionLocked();
}

// Refused while playing, answering with the running position. Off the worker the answer is the
// position before the move, which runs later on the worker. There the position is capped at the
// length: 70000 on a 60000 ms timeline stores 60000.
uint32_t _FMODEngine::SetPosition(uint32_t ms)
{
    if (state_ == kPlaying) {
        zem::Trace("Function not allowed in playing-state!");
        return GetPosition();
    }
    if (!IsWorkerThread()) {
        const uint32_t old = GetPosition();
        Post(kMsgSetPosition, 0, static_cast<intptr_t>(ms));
        YieldToWorker();
        return old;
    }
    const uint32_t length = GetLength();
    uint32_t position;
    {
        std::lock_guard lock(lock_);
        storedPosition_ = ms >= length ? length : ms;
        position = storedPosition_;
    }
    NotifyEngine(kEnginePosition);
    return position;
}

// A speed equal to the current one changes nothing and sends no notification.
void _FMODEngine::SetSpeed(double speed)
{
    {
        std::lock_guard lock(lock_);
        if (speed == speed_)
            return;
        speed_ = speed;
    }
    NotifyEngine(kEngineSpeed);
}

double _FMODEngine::GetSpeed() const
{
    std::lock_guard lock(lock_);
    return speed_;
}

// The value is stored in every state. Stopped or paused, only a change is announced, and nothing
// goes to the sound layer. Playing, the worker sets the master volume and always notifies, even
// for an equal value, which Play relies on to start the files. Off the worker the task rereads
// GetVolume, so the latest of quick changes wins, and does nothing once playback has ended.
void _FMODEngine::SetVolume(uint32_t volume)
{
    bool changed;
    {
        std::lock_guard lock(lock_);
        changed = volume_ != volume;
        volume_ = volume;
    }
    if (state_ != kPlaying) {
        // The controls show the volume while stopped too.
        if (changed)
            NotifyEngine(kEngineVolume);
        return;
    }
    if (!IsWorkerThread()) {
        // The sound layer is the worker's: apply it there.
        RunOnWorker([this] {
            if (state_ == kPlaying)
                SetVolume(GetVolume());
        });
        return;
    }
    if (!Sound()->SetMasterVolume(static_cast<int>(volume)))
        zem::Trace("SetSFXMasterVolume(%u): %s", volume, LastSoundErrorText().c_str());
    NotifyEngine(kEngineVolume);
}

uint32_t _FMODEngine::GetVolume() const
{
    std::lock_guard lock(lock_);
    return volume_;
}

// A change notifies; an equal value does nothing, as with the index beep and skip silence.
void _FMODEngine::SetIndexLoop(bool loop)
{
    {
        std::lock_guard lock(lock_);
        if (indexLoop_ == loop)
            return;
        indexLoop_ = loop;
    }
    NotifyEngine(kEngineIndexLoop);
}

bool _FMODEngine::GetIndexLoop() const
{
    std::lock_guard lock(lock_);
    return indexLoop_;
}

void _FMODEngine::SetIndexBeep(uint16_t beep)
{
    {
        std::lock_guard lock(lock_);
        if (indexBeep_ == beep)
            return;
        indexBeep_ = beep;
    }
    NotifyEngine(kEngineIndexBeep);
}

uint16_t _FMODEngine::GetIndexBeep() const
{
    std::lock_guard lock(lock_);
    return indexBeep_;
}

void _FMODEngine::SetSkipSilence(bool skip)
{
    {
        std::lock_guard lock(lock_);
        if (skipSilence_ == skip)
            return;
        skipSilence_ = skip;
    }
    NotifyEngine(kEngineSkipSilence);
}

bool _FMODEngine::GetSkipSilence() const
{
    std::lock_guard lock(lock_);
    return skipSilence_;
}

// Callback and context change together under the lock, so a notification never pairs a new
// callback with an old context.
void _FMODEngine::SetEngineCallback(FMODEngineCallback callback, void* context)
{
    std::lock_guard lock(lock_);
    engineCallback_ = callback;
    engineContext_ = context;
}

void _FMODEngine::SetFileCallback(FMODFileCallback callback, void* context)
{
    std::lock_guard lock(lock_);
    fileCallback_ = callback;
    fileContext_ = context;
}

// Off the worker it posts the code and yields. On the worker it copies the queue and the ruler
// under the lock, syncs each file with the lock released, then hands the code to the engine
// callback.
void _FMODEngine::NotifyEngine(int code)
{
    if (!IsWorkerThread()) {
        Post(kMsgNotifyEngine, static_cast<uintptr_t>(code));
        YieldToWorker();
        return;
    }
    std::vector<_FMODFile*> files;
    SysTime rulerStart;
    SysTime rulerEnd;
    FMODEngineCallback callback;
    void* context;
    {
        std::lock_guard lock(lock_);
        // Files leave the queue only on this thread, so the pointers stay valid.
        files.reserve(queue_.size());
        for (const auto& file : queue_)
            files.push_back(file.get());
        rulerStart = rulerStart_;
        rulerEnd = rulerEnd_;
    }
    const uint32_t position = GetPosition();
    const int state = state_;
    // The mixer frame of this sync; EntryOf starts no recording before it.
    syncFrame_ = Sound()->NowFrame();
    for (_FMODFile* file : files) {
        // One file with a bad start time must not keep the others out of step.
        try {
            file->Sync(rulerStart, rulerEnd, position, state);
        } catch (const std::exception& e) {
            zem::Trace("Sync of %s failed: %s", file->GetName().c_str(), e.what());
        } catch (...) {
            zem::Trace("Sync of %s failed", file->GetName().c_str());
        }
    }
    {
        std::lock_guard lock(lock_);
        callback = engineCallback_;
        context = engineContext_;
    }
    if (!callback)
        return;
    // A throwing callback is traced and swallowed so the worker carries on.
    try {
        callback(context, this, code, 0);
    } catch (...) {
        zem::Trace("Engine callback failed (code %d)", code);
    }
}

// A null file is ignored. Off the worker the notice is posted with the file's handle, and unlike
// NotifyEngine the caller does not wait.
void _FMODEngine::NotifyFile(_FMODFile* file, int code)
{
    if (!file)
        return;
    if (!IsWorkerThread()) {
        Post(kMsgNotifyFile, static_cast<uintptr_t>(code), static_cast<intptr_t>(file->GetHandle()));
        return;
    }
    FMODFileCallback callback;
    void* context;
    {
        std::lock_guard lock(lock_);
        callback = fileCallback_;
        context = fileContext_;
    }
    if (!callback)
        return;
    try {
        callback(context, file, code);
    } catch (...) {
        zem::Trace("File callback failed (code %d)", code);
    }
}
