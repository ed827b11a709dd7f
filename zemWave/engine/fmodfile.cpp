/*
 * Wraps one wave file as a stream of the sound library and keeps it in step with a timeline ruler.
 * A _Wave object loads or downloads the file and reports progress through OnWaveLoadEvent, which
 * forwards notices to the engine. OpenStream opens the playable path as a stream with a
 * band-reject DSP callback and an end callback. The engine calls Sync per tick, and Sync starts,
 * seeks, pauses or stops the channel from the ruler time and engine state, then applies speed,
 * volume and pan. Fields shared with other threads, such as the start time, enabled flag and
 * effect, are read under the engine lock. Callbacks from the library or the wave first take the
 * link mutex and return once the link's engine is gone.
 */
#include "zemWave/engine/fmodfile.h"

#include "zemWave/engine/engineformat.h"
#include "zemWave/engine/fmodengine.h"
#include "zemWaveLib/wave.h"

#include "base/paths.h"
#include "base/trace.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <strings.h>

namespace {

// Number of points requested when an overview is generated for a fully loaded wave.
constexpr uint16_t kPromptPoints = 1024;

// Matches only the key callid, in any letter case; SetInfo and GetInfo ignore every other key.
bool IsCallId(const std::string& key)
{
    return strcasecmp(key.c_str(), "callid") == 0;
}

}  // namespace

_FMODFile::_FMODFile(_FMODEngine* engine, FileHandle handle, std::string name, const SysTime& start)
    : engine_(engine), link_(engine->link_), handle_(handle), name_(std::move(name)), wave_(std::make_unique<_Wave>()),
      start_(start)
{
    // The wave gets this file's address as its user value, so OnWaveLoadEvent can reach the file
    // from a load event.
    wave_->SetCallback(&_FMODFile::OnWaveLoadEvent, _Wave::kCallbackFunction, reinterpret_cast<uintptr_t>(this));
}

_FMODFile::~_FMODFile()
{
    // The wave callback is cleared first, so no load event reaches a file being destroyed; Stop
    // then ends a running channel before the DSP and stream are freed.
    wave_->SetCallback(nullptr, 0, 0);
    Stop();
    // A stream left open here would call back into a deleted file.
    if (dsp_ && !Sound()->DspFree(dsp_))
        zem::Trace("DspFree of %s failed", name_.c_str());
    if (stream_ && !Sound()->StreamClose(stream_))
        zem::Trace("StreamClose of %s failed", name_.c_str());
}

SoundCall _FMODFile::Sound() const
{
    return engine_->Sound();
}

// Only hands the file name to the wave; the stream is opened later by OpenStream. On failure,
// error names the file and false is returned.
bool _FMODFile::Init(std::string& error)
{
    if (wave_->SetFileName(name_))
        return true;
    error = EngineFormat("Opening file %s failed.", name_.c_str());
    return false;
}

// Does nothing once the worker has stopped. Off the worker it only posts a request carrying this
// handle and returns. On the worker it releases the stream, and only after that succeeds does it
// detach the wave callback and stop loading.
void _FMODFile::Uninit()
{
    if (!engine_->workerRunning_)
        return;
    if (!engine_->IsWorkerThread()) {
        engine_->Post(_FMODEngine::kMsgUninitFile, _FMODEngine::kUninitFile, handle_);
        return;
    }
    // A refused stop leaves the channel held, so the wave keeps loading and its callback stays
    // attached.
    if (!ReleaseStream())
        return;
    wave_->SetCallback(nullptr, 0, 0);
    wave_->StopLoad(false);
}

// Stops the channel, frees the DSP and closes the stream, resetting each handle to zero and the
// speed to 1.0. Only a refused stop returns false and leaves everything as it was. Failures to
// free or close are traced, and the handles are dropped anyway.
bool _FMODFile::ReleaseStream()
{
    if (channel_ > -1) {
        if (!Sound()->StreamStop(stream_)) {
            zem::Trace("Stream_Stop of %s: %s", name_.c_str(), engine_->LastSoundErrorText().c_str());
            return false;
        }
        channel_ = -1;
        speed_ = 1.0;
    }
    filterReset_ = true;  // a stream opened again starts afresh
    if (dsp_) {
        if (!Sound()->DspFree(dsp_))
            zem::Trace("DSP_Free of %s: %s", name_.c_str(), engine_->LastSoundErrorText().c_str());
        dsp_ = 0;
    }
    if (stream_) {
        if (!Sound()->StreamClose(stream_))
            zem::Trace("Stream_Close of %s: %s", name_.c_str(), engine_->LastSoundErrorText().c_str());
        stream_ = 0;
    }
    return true;
}

bool _FMODFile::HasFormat() const
{
    return wave_->GetFormat() != nullptr;
}

uint32_t _FMODFile::SampleRate() const
{
    std::lock_guard guard(wave_->GetLock());
    const zem::WAVEFORMATEX* format = wave_->GetFormat();
    return format ? format->nSamplesPerSec : 0;
}

// The wave must carry the valid bit. If it is not fully loaded, it must be loading; loading is
// started here once, with a 10 ms wait on the worker. An existing stream is reused. Otherwise
// opening is tried up to kOpenTries times, kOpenRetryMs apart, and error keeps the last sound
// error. DSP and end-callback failures are only traced, so true can come back without the effect
// attached.
bool _FMODFile::OpenStream(std::string& error)
{
    const uint32_t state = wave_->GetState();
    if (!(state & _Wave::kStateValidBit)) {
        error = EngineFormat("File %s is invalid wavefile.", name_.c_str());
        return false;
    }
    if (state != _Wave::kStateLoaded) {
        // A download is opened while its local copy grows.
        if (!wave_->IsLoading()) {
            wave_->Load(false);
            engine_->SleepOnWorker(10);
        }
        if (!wave_->IsLoading()) {
            error = EngineFormat("File %s is loading.", name_.c_str());
            return false;
        }
    }
    if (!stream_) {
        if (channel_ > -1) {
            // A held channel without a stream is refused rather than replaced.
            error = "m_channelhandle > -1";
            return false;
        }
        if (!HasFormat()) {
            error = "m_pwave->GetWFX() = NULL";
            return false;
        }
        const std::string path = zem::MapPath(wave_->GetPlayablePath());
        for (int attempt = 0; attempt < kOpenTries && !stream_; ++attempt) {
            stream_ = Sound()->StreamOpen(path);
            if (stream_)
                break;
            error = engine_->LastSoundErrorText();
            if (!engine_->SleepOnWorker(kOpenRetryMs))
                break;  // shutting down
        }
        if (!stream_)
            return false;
    }
    if (!dsp_) {
        // Both lambdas capture this, so the DSP and stream must be freed before the file goes
        // away, as the destructor does.
        dsp_ = Sound()->StreamCreateDsp(stream_, [this](zem::DspBlock& block) { DspCallback(block); });
        if (!dsp_)
            zem::Trace("Stream_CreateDSP of %s: %s", name_.c_str(), engine_->LastSoundErrorText().c_str());
        else if (!Sound()->DspSetActive(dsp_, true))
            zem::Trace("DSP_SetActive of %s: %s", name_.c_str(), engine_->LastSoundErrorText().c_str());
    }
    // Set on every call, also for a stream reused from an earlier open.
    if (!Sound()->StreamSetEndCallback(stream_, [this] { OnStreamEnd(); }))
        zem::Trace("Stream_SetEndCallback of %s: %s", name_.c_str(), engine_->LastSoundErrorText().c_str());
    return true;
}

void _FMODFile::Play()
{
    StartAt(std::nullopt);
}

// An empty entry plays from the stream's current position at the mixer's current frame. An entry
// seeks to its positionMs, clamped to what is loaded, and schedules the start at its frame.
void _FMODFile::StartAt(std::optional<MixEntry> entry)
{
    if (!stream_) {
        std::string error;
        if (!OpenStream(error)) {
            zem::Trace("Play %s: %s", name_.c_str(), error.c_str());
            return;  // the next synchronisation tries again
        }
    }
    // A held channel placed on the timeline begins afresh at its frame.
    if (channel_ >= 0 && entry)
        Stop();
    // A refused seek leaves the stream where it was, or at its start after it ran out:
    // playing from there would repeat what was heard.
    if (entry && !SetPosition(WithinLoaded(entry->positionMs)))
        return;
    if (channel_ < 0) {
        const int64_t frame = entry ? entry->frame : Sound()->NowFrame();
        const int channel = Sound()->StreamPlayAt(zem::kFreeChannel, stream_, frame);
        if (channel < 0) {
            zem::Trace("Stream_Play of %s: %s", name_.c_str(), engine_->LastSoundErrorText().c_str());
            return;
        }
        channel_ = channel;
        // A new channel runs at the recording's own rate; it takes the engine speed at once.
        const double engineSpeed = engine_->GetSpeed();
        if (speed_ != engineSpeed && HasFormat())
            ApplySpeed(engineSpeed);
    }
    // A channel that already exists is only unpaused, which is how a paused file resumes.
    if (Sound()->GetPaused(channel_) && !Sound()->SetPaused(channel_, false))
        zem::Trace("SetPaused of %s: %s", name_.c_str(), engine_->LastSoundErrorText().c_str());
}

// Clamps a seek target while the wave is still loading. With 30000 ms asked and 12000 ms loaded,
// 12000 comes back; a fully loaded wave passes the target through.
uint32_t _FMODFile::WithinLoaded(uint32_t ms) const
{
    if (wave_->GetState() == _Wave::kStateLoaded)
        return ms;
    return std::min(ms, wave_->BytesToMs(wave_->GetLoadedLength()));
}

void _FMODFile::Stop()
{
    if (channel_ <= -1)
        return;
    // A refused stop keeps channel_ and speed_, so a later Stop or ReleaseStream tries again.
    if (!Sound()->StreamStop(stream_)) {
        zem::Trace("Stream_Stop of %s: %s", name_.c_str(), engine_->LastSoundErrorText().c_str());
        return;
    }
    channel_ = -1;
    speed_ = 1.0;
    // The next block through the DSP clears the band-reject state instead of carrying on from the
    // old position.
    filterReset_ = true;
}

void _FMODFile::Pause()
{
    // Returns without a library call when there is no channel or it is already paused.
    if (channel_ <= -1 || Sound()->GetPaused(channel_))
        return;
    if (!Sound()->SetPaused(channel_, true))
        zem::Trace("SetPaused of %s: %s", name_.c_str(), engine_->LastSoundErrorText().c_str());
}

// Signed distance in ms of start from the ruler start: a start 1500 ms before the ruler gives
// -1500. DiffMs is used as a magnitude and Compare supplies the sign.
int64_t _FMODFile::PlaceMs(const SysTime& rulerStart, const SysTime& start)
{
    const auto offsetMs = static_cast<int64_t>(start.DiffMs(rulerStart));
    return start.Compare(rulerStart) >= 0 ? offsetMs : -offsetMs;
}

// True while the file plays although its end lies at or before the ruler position, as long as its
// stream position is within kMaxDriftMs of where the engine mixes its place.
bool _FMODFile::IsPlayingOut(const SysTime& rulerStart, uint32_t position)
{
    if (!IsPlaying())
        return false;
    // A start that is no date (the time functions throw) is never on the timeline.
    try {
        const SysTime start = GetStartTime();
        const bool left = start.AddMs(GetLength()).Compare(rulerStart.AddMs(position)) <= 0;
        return left && OffMs(PlaceMs(rulerStart, start)) <= kMaxDriftMs;
    } catch (...) {
        return false;
    }
}

// Gap in ms between the stream's own position and the position the engine derives for a file
// placed at placeMs.
int64_t _FMODFile::OffMs(int64_t placeMs)
{
    return std::abs(engine_->MixedPositionOf(placeMs) - static_cast<int64_t>(GetPosition()));
}

bool _FMODFile::IsPlaying()
{
    // A paused channel does not count as playing.
    return channel_ >= 0 && Sound()->IsPlaying(channel_) && !Sound()->GetPaused(channel_);
}

uint32_t _FMODFile::GetPosition()
{
    if (!stream_)
        return 0;
    const int64_t ms = Sound()->StreamGetTime(stream_);
    // A negative time from the library is traced and read as 0, the same as having no stream.
    if (ms < 0) {
        zem::Trace("Stream_GetTime of %s: %s", name_.c_str(), engine_->LastSoundErrorText().c_str());
        return 0;
    }
    return static_cast<uint32_t>(ms);
}

bool _FMODFile::SetPosition(uint32_t ms)
{
    if (!stream_)
        return false;
    if (!Sound()->StreamSetTime(stream_, ms)) {
        zem::Trace("Stream_SetTime of %s to %u: %s", name_.c_str(), ms, engine_->LastSoundErrorText().c_str());
        return false;
    }
    // Every accepted seek restarts the band-reject filter state.
    filterReset_ = true;
    return true;
}

uint32_t _FMODFile::GetLength() const
{
    // Length is 0 until the wave carries the valid bit.
    if (!(wave_->GetState() & _Wave::kStateValidBit))
        return 0;
    return wave_->GetDurationMs();
}

void _FMODFile::ReleaseRunOutStream()
{
    // Started again since it ran out (after a seek): the end was the old channel's.
    if (channel_ >= 0 && Sound()->IsPlaying(channel_))
        return;
    // playedOut_ is set only while the engine plays, so Sync does not start the file again at the
    // same ruler position.
    if (engine_->GetState() == _FMODEngine::kPlaying)
        playedOut_ = true;
    ReleaseStream();
}

// Reads enabled_ and start_ once under the engine lock. By engine state it then plays through
// SyncPlaying, pauses or stops; a disabled file only stops. Volume and pan are applied on every
// call that gets past SyncPlaying.
void _FMODFile::Sync(const SysTime& rulerStart, const SysTime& /*rulerEnd*/, uint32_t position, int engineState)
{
    bool enabled;
    SysTime start;
    {
        std::lock_guard lock(engine_->lock_);
        enabled = enabled_;
        start = start_;
    }
    // Every move of the timeline holds playback first: a recording played out may play again.
    if (engineState != _FMODEngine::kPlaying)
        playedOut_ = false;
    if (!enabled) {
        if (IsPlaying())
            Stop();
    } else if (engineState == _FMODEngine::kPlaying) {
        // False means the wave is still loading or buffering; speed, volume and pan then wait for
        // a later tick.
        if (!SyncPlaying(rulerStart, rulerStart.AddMs(position), start))
            return;
    } else if (engineState == _FMODEngine::kPaused) {
        Pause();
    } else {
        Stop();
    }

    // Speed changes take effect while the channel is held.
    const double engineSpeed = engine_->GetSpeed();
    if (speed_ != engineSpeed && channel_ >= 0 && !IsPlaying() && HasFormat())
        ApplySpeed(engineSpeed);
    ApplyVolumeAndBalance();
}

bool _FMODFile::SyncPlaying(const SysTime& rulerStart, const SysTime& cur, const SysTime& start)
{
    // covers is true while cur lies in [start, start + length).
    const bool covers = start.Compare(cur) <= 0 && start.AddMs(GetLength()).Compare(cur) > 0;
    if (wave_->GetState() != _Wave::kStateLoaded) {
        if (!wave_->IsLoading()) {
            // Loading is asked for only when the file covers cur or starts less than
            // kPreloadSeconds ahead; that tick then ends.
            const bool soonAhead = start.Compare(cur) > 0 && start.DiffSeconds(cur) < kPreloadSeconds;
            if (soonAhead || covers) {
                wave_->Load(false);
                return false;
            }
        }
        // Wait until enough of a download is there.
        if (wave_->BytesToMs(wave_->GetLoadedLength()) < GetPosition() + kMinBufferedMs)
            return false;
    }
    const bool ahead = start.Compare(cur) > 0;
    if (channel_ >= 0 && !Sound()->IsPlaying(channel_)) {
        // The stream ran out before the clock left the recording (the mixer runs ahead of
        // the clock): its end callback releases it.
        channel_ = -1;
        playedOut_ = true;
    }
    // A file still ahead of the clock may play again, as after the ruler is moved back before its
    // start.
    if (ahead)
        playedOut_ = false;
    const double speed = engine_->GetSpeed();
    const int64_t placeMs = PlaceMs(rulerStart, start);
    // Evaluated lazily, so the engine entry is computed only when a start happens.
    const auto entry = [&] { return engine_->EntryOf(placeMs); };
    if (covers) {
        if (IsPlaying())
            CorrectDrift(placeMs);
        else if (!playedOut_)
            StartAt(entry());  // at its place in the recording
    } else if (ahead && speed > 0 && static_cast<double>(start.DiffMs(cur)) <= kStartAheadMs * speed) {
        // It begins before the next tick could start it: the mixer starts it at its frame.
        if (!IsPlaying())
            StartAt(entry());
    } else if (IsPlaying() && (ahead || OffMs(placeMs) > kMaxDriftMs)) {
        // The clock has just left it at its end: the mixer still plays what is left, and
        // its end callback closes it.
        Pause();
    }
    return true;
}

// Seeks only when the gap exceeds kMaxDriftMs, so small jitter is left alone; the target is
// clamped to the loaded part.
void _FMODFile::CorrectDrift(int64_t placeMs)
{
    if (OffMs(placeMs) > kMaxDriftMs)
        SetPosition(WithinLoaded(static_cast<uint32_t>(engine_->MixedPositionOf(placeMs))));
}

bool _FMODFile::ApplySpeed(double engineSpeed)
{
    // Frequency is the sample rate times the speed, truncated: 44100 Hz at 1.5 gives 66150 Hz.
    // speed_ changes only when the library accepts the frequency, so a refused change is tried
    // again on a later call.
    const int hertz = static_cast<int>(SampleRate() * engineSpeed);
    if (!Sound()->SetFrequency(channel_, hertz)) {
        zem::Trace("SetFrequency of %s to %d: %s", name_.c_str(), hertz, engine_->LastSoundErrorText().c_str());
        return false;
    }
    speed_ = engineSpeed;
    return true;
}

// Volume and balance are copied under the engine lock. Each is then set only when the channel's
// current value differs, so an unchanged setting costs only a read.
void _FMODFile::ApplyVolumeAndBalance()
{
    if (channel_ < 0)
        return;
    uint32_t volume;
    uint32_t balance;
    {
        std::lock_guard lock(engine_->lock_);
        volume = volume_;
        balance = balance_;
    }
    if (Sound()->GetVolume(channel_) != static_cast<int>(volume) && !Sound()->SetVolume(channel_, static_cast<int>(volume)))
        zem::Trace("SetVolume of %s: %s", name_.c_str(), engine_->LastSoundErrorText().c_str());
    if (Sound()->GetPan(channel_) != static_cast<int>(balance) && !Sound()->SetPan(channel_, static_cast<int>(balance)))
        zem::Trace("SetPan of %s: %s", name_.c_str(), engine_->LastSoundErrorText().c_str());
}

void _FMODFile::SetInfo(const std::string& key, const std::string& value)
{
    if (!IsCallId(key))
        return;
    std::lock_guard lock(engine_->lock_);
    callId_ = value;
}

std::string _FMODFile::GetInfo(const std::string& key) const
{
    if (!IsCallId(key))
        return {};
    return Guarded(callId_);
}

// Copies a field under the engine lock so readers on other threads see a whole value; the getters
// below all go through it.
template <class T>
T _FMODFile::Guarded(const T& field) const
{
    std::lock_guard lock(engine_->lock_);
    return field;
}

SysTime _FMODFile::GetStartTime() const
{
    return Guarded(start_);
}

bool _FMODFile::IsEnabled() const
{
    return Guarded(enabled_);
}

bool _FMODFile::IsMarked() const
{
    return Guarded(marked_);
}

int _FMODFile::GetEffect() const
{
    return Guarded(effect_);
}

// Static hook the wave calls with this file as user value. The shared link lock keeps the engine
// for the whole call, and a cleared link engine ends it. Exceptions are traced and do not reach
// the wave's loader.
void _FMODFile::OnWaveLoadEvent(_Wave* wave, uint32_t state, uintptr_t user)
{
    auto* file = reinterpret_cast<_FMODFile*>(user);
    if (!file || !wave)
        return;
    const std::shared_lock linked(file->link_->mutex);
    if (!file->link_->engine)
        return;
    _FMODEngine& engine = *file->engine_;
    try {
        switch (state) {
        case _Wave::kStateHeaderDownload:
            engine.NotifyFile(file, _FMODEngine::kFileHeaderDownload);
            break;
        case _Wave::kStateHeaderChecked:
            // A checked header enables the file through the engine.
            engine.SetFileEnabled(file->handle_, true, true);
            break;
        case _Wave::kStateLoading:
            // One notice per 1024-byte block would flood the worker and the controls; the
            // controls read the progress when the notice arrives.
            if (engine.IsWorkerThread() || !file->loadNoticePending_.exchange(true))
                engine.NotifyFile(file, _FMODEngine::kFileLoading);
            break;
        case _Wave::kStateFailed:
            // A download that broke off: the controls show it, not the last progress.
            engine.NotifyFile(file, _FMODEngine::kFileInitFailed);
            break;
        case _Wave::kStateLoaded:
            // An overview is generated only when the wave has none, and a failure still lets the
            // loaded notice through.
            if (!wave->GetPrompt() && !wave->GeneratePrompt(kPromptPoints))
                zem::Trace("No overview for %s: %s", file->name_.c_str(), wave->GetLastError().c_str());
            engine.NotifyFile(file, _FMODEngine::kFileLoaded);
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        zem::Trace("Wave event %u of %s failed: %s", state, file->name_.c_str(), e.what());
    } catch (...) {
        zem::Trace("Wave event %u of %s failed", state, file->name_.c_str());
    }
}

// Called from the sound library at the end of the stream; it only posts a release request with
// this handle to the worker.
void _FMODFile::OnStreamEnd()
{
    const std::shared_lock linked(link_->mutex);
    if (!link_->engine)
        return;
    try {
        engine_->Post(_FMODEngine::kMsgUninitFile, _FMODEngine::kReleaseStream, handle_);
    } catch (...) {
        zem::Trace("End of stream of %s not posted", name_.c_str());
    }
}

// Filters each block in place with the effect slot chosen by effect_. Only a bandreject slot with
// positive centre and width filters. Those come from its two params through atoi, so non-numeric
// text gives 0 and the block is left as it is.
void _FMODFile::DspCallback(zem::DspBlock& block)
{
    const std::shared_lock linked(link_->mutex);
    if (!link_->engine)
        return;
    _FMODEffect slot;
    {
        std::lock_guard lock(engine_->lock_);
        if (effect_ < 0 || effect_ >= _FMODEngine::kEffectSlots)
            return;
        // The slot is copied under the lock, so its strings stay fixed while the block is
        // processed.
        slot = engine_->effects_[effect_];
    }
    if (!HasFormat() || strcasecmp(slot.type.c_str(), "bandreject") != 0)
        return;
    const int centre = std::atoi(slot.param1.c_str());
    const int width = std::atoi(slot.param2.c_str());
    if (centre <= 0 || width <= 0)
        return;
    // One filter for the stream's life: its state runs on from block to block.
    if (filter_.IsConfigured(centre, width, block.sampleRate, block.channels)) {
        if (filterReset_.exchange(false))
            filter_.Reset();
    } else {
        filterReset_ = false;
        if (!filter_.Configure(centre, width, block.sampleRate, block.channels)) {
            // The block passes unfiltered; the user hears of it once per file, not every block.
            zem::Trace("Band-reject %d/%d on %s at %d Hz refused", centre, width, name_.c_str(), block.sampleRate);
            if (!filterFailureShown_.exchange(true))
                engine_->ShowUserMessage("Fehler !");
        }
    }
    filter_.Process(block.samples, block.frames);
}
