// The front of the sound layer: every argument is checked here, once, under the table lock;
// the mixer (sound/mixer.h) only ever sees valid objects.
#include "sound/soundsystem.h"

#include "sound/mixer.h"

#include "base/trace.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zem {
namespace {

// The front of the sound layer: SoundSystem::State is the mixer itself, extended with the settings
// and error record only the front uses. Each public call takes the table lock, validates its
// arguments through Running, Live, Take and InRange (which also record the outcome in lastError),
// and only then changes the mixer's tables. Files are read with the lock released, and the lock is
// taken again afterwards to recheck that the layer still runs. StreamClose and DspFree take an
// object out of the tables under the lock, then call WaitOutMixer once the lock is released, so
// none of its callbacks runs after they return. Init and Close are serialised by the lifecycle
// mutex, which they take before the table lock.
constexpr int kMinMixRate = 4000;
constexpr int kMaxMixRate = 192000;
constexpr int kMinFrequency = 100;
// The inclusive range SetFrequency accepts. The mix-rate bounds above are checked twice: against
// the rate Init is asked for and against the rate the output reports.
constexpr int kMaxFrequency = 705600;

}  // namespace

// Inherits Mixer so the front's checks and the mixer's tables share the one table lock.
struct SoundSystem::State : Mixer {
    using Mixer::Mixer;

    std::mutex lifecycle;  // Init and Close, one at a time
    int driver = 0;        // under the table lock, as the rest below
    int bufferMs = 1000;
    bool initialised = false;
    bool fellBack = false;  // Init took the null output for want of a device
    // Atomic because LastError reads it without any lock.
    std::atomic<int> lastError{kSoundOk};

    // Returns false, so "return Fail(e)" yields false or a zero handle, and "Fail(e), -1" yields
    // -1 for channel results.
    bool Fail(int error)
    {
        lastError = error;
        return false;
    }
    bool Ok()
    {
        lastError = kSoundOk;
        return true;
    }
    // A stream on a free channel, from the next block or from mixer frame `at`.
    int PlayStream(int channel, SoundStream stream, std::optional<int64_t> at)
    {
        std::lock_guard lock(tables);
        // Live only yields a raw pointer; this shared_ptr is what keeps the object and lets the
        // voice share it.
        const std::shared_ptr<StreamObject> obj = streams.Find(stream);
        if (!Live(streams, stream))
            return -1;
        if (channel != kFreeChannel)
            return Fail(kSoundInvalidParam), -1;
        // The stream's channel handle may be stale once its voice has ended; a stale handle finds
        // nothing, so the stream can be played again.
        if (channels.Find(obj->channel))
            return Fail(kSoundPlayFailed), -1;
        // A stream that ran out starts over from 0; otherwise a seek not yet applied wins over the
        // played position.
        uint64_t from = obj->ranOut ? 0 : obj->pendingSeek.value_or(obj->position);
        int64_t frame = at.value_or(0);
        if (at && *at < FirstOpenFrameLocked()) {
            // Its frame is already being mixed: it begins with the next block where it would
            // be by then, in step with the channels placed beside it.
            const int64_t late = FirstOpenFrameLocked() - *at;
            // Converts the mixer frames already missed into stream frames. For example, mixRate
            // 48000, stream rate 44100 and 960 frames late gives llround(960 * 44100 / 48000) =
            // 882.
            const auto missed = static_cast<uint64_t>(std::llround(static_cast<double>(late) * obj->rate / mixRate));
            // Clamped so a late start never seeks past the data's end.
            from = std::min(from + missed, obj->totalFrames);
            frame = FirstOpenFrameLocked();
        }
        auto voice = std::make_shared<Voice>(obj->channels, obj->rate);
        voice->stream = obj;
        voice->startFrame = frame;
        // The stream's fields are changed only after the channel exists, so a failed allocation
        // leaves the stream as it was.
        const int handle = AddVoice(std::move(voice));
        if (handle < 0)
            return -1;
        // Set as a pending seek so the mixer repositions the reader before the voice's first
        // block.
        obj->pendingSeek = from;
        obj->position = from;
        obj->ranOut = false;
        obj->channel = static_cast<uint32_t>(handle);
        return handle;
    }
    // Under the table lock: false, with the error recorded, before Init and after Close.
    bool Running() { return initialised || Fail(kSoundUninitialized); }
    // Under the table lock: the live object a handle names, or null with the error recorded.
    template <class T, int Bits>
    T* Live(const HandleTable<T, Bits>& table, uint32_t handle)
    {
        if (!Running())
            return nullptr;
        T* object = table.Find(handle).get();
        if (!object)
            return Fail(kSoundInvalidParam), nullptr;
        // Every successful lookup resets the error to kSoundOk, which is why the setters that use
        // Live return true without calling Ok.
        Ok();
        return object;
    }
    // Under the table lock: removes the live object a handle names, as Live.
    template <class T, int Bits>
    std::shared_ptr<T> Take(HandleTable<T, Bits>& table, uint32_t handle)
    {
        if (!Live(table, handle))
            return nullptr;
        return table.Remove(handle);
    }
    // A negative channel maps to handle 0, which Add never hands out (0 means failure), so it
    // fails with kSoundInvalidParam.
    Voice* LiveVoice(int channel) { return Live(channels, channel < 0 ? 0u : static_cast<uint32_t>(channel)); }
    // Under the table lock: a new channel for a stream or sample, or -1 with the error.
    int AddVoice(std::shared_ptr<Voice> voice)
    {
        const uint32_t handle = channels.Add(std::move(voice));
        if (!handle)
            return Fail(kSoundChannelAlloc), -1;
        Ok();
        return static_cast<int>(handle);
    }
    // Both bounds are inclusive.
    bool InRange(int value, int low, int high) { return (value >= low && value <= high) || Fail(kSoundInvalidParam); }
};

SoundSystem::SoundSystem(OutputChoice output) : state_(std::make_unique<State>(std::move(output))) {}

SoundSystem::~SoundSystem()
{
    Close();
}

bool SoundSystem::SetOutput(OutputChoice output)
{
    State& s = *state_;
    std::lock_guard lock(s.tables);
    if (s.initialised)
        return s.Fail(kSoundBusy);
    s.outputChoice = std::move(output);
    // The output is rebuilt and the driver index reset, because the index referred to the old
    // output's list.
    s.output = MakeOutput(s.outputChoice);
    s.driver = 0;
    return s.Ok();
}

int SoundSystem::DriverCount()
{
    State& s = *state_;
    std::lock_guard lock(s.tables);
    s.Ok();
    return static_cast<int>(s.output->DriverNames().size());
}

std::string SoundSystem::DriverName(int driver)
{
    State& s = *state_;
    std::lock_guard lock(s.tables);
    const std::vector<std::string> names = s.output->DriverNames();
    // With no drivers the upper bound is -1, so every index fails.
    if (!s.InRange(driver, 0, static_cast<int>(names.size()) - 1))
        return {};
    s.Ok();
    return names[static_cast<size_t>(driver)];
}

bool SoundSystem::SetDriver(int driver)
{
    State& s = *state_;
    std::lock_guard lock(s.tables);
    if (s.initialised)
        return s.Fail(kSoundBusy);
    if (!s.InRange(driver, 0, static_cast<int>(s.output->DriverNames().size()) - 1))
        return false;
    s.driver = driver;
    return s.Ok();
}

bool SoundSystem::SetStreamBufferSize(int ms)
{
    State& s = *state_;
    std::lock_guard lock(s.tables);
    if (!s.InRange(ms, 1, 60000))
        return false;
    s.bufferMs = ms;
    return s.Ok();
}

bool SoundSystem::Init(int mixRate, int maxChannels)
{
    State& s = *state_;
    std::lock_guard once(s.lifecycle);
    std::lock_guard lock(s.tables);
    if (s.initialised)
        return s.Fail(kSoundBusy);
    // maxChannels is capped by the slot count of the 12-bit channel table.
    if (!s.InRange(mixRate, kMinMixRate, kMaxMixRate) ||
        !s.InRange(maxChannels, 1, static_cast<int>(Mixer::Channels::kMaxSlots)))
        return false;
    // Open returns the rate it will take, or 0 when it cannot open.
    int rate = s.output->Open(s.driver, mixRate);
    if (rate == 0 && s.outputChoice.kind == OutputChoice::Kind::Device && s.outputChoice.fallBackToNull) {
        Trace("sound: no output device could be opened; using the null output");
        s.fellBack = true;
        s.output = MakeNullOutput(Clock::Steady());
        rate = s.output->Open(0, mixRate);
    }
    // The returned rate is checked as well, since the mixer runs at it. A failed Open leaves
    // nothing open, so Close is called only when the rate is non-zero.
    if (rate < kMinMixRate || rate > kMaxMixRate) {
        if (rate != 0)
            s.output->Close();
        return s.Fail(kSoundInitFailed);
    }
    s.Start(rate, static_cast<uint32_t>(maxChannels));
    s.initialised = true;
    return s.Ok();
}

int SoundSystem::MixRate() const
{
    std::lock_guard lock(state_->tables);
    return state_->mixRate;
}

bool SoundSystem::Close()
{
    State& s = *state_;
    // Stop ends the mixer thread, so calling it from that thread would wait for itself.
    if (s.OnMixerThread())
        return s.Fail(kSoundInvalidParam);
    std::lock_guard once(s.lifecycle);
    {
        std::lock_guard lock(s.tables);
        if (!s.initialised)
            return s.Ok();
    }
    s.Stop();
    std::lock_guard lock(s.tables);
    // The output is closed only after Stop, so no Write can follow the Close.
    s.output->Close();
    s.initialised = false;
    return s.Ok();
}

int SoundSystem::LastError() const
{
    return state_->lastError;
}

SoundStream SoundSystem::StreamOpen(const std::string& path)
{
    State& s = *state_;
    int bufferMs;
    {
        std::lock_guard lock(s.tables);
        // bufferMs is copied under the lock, so a concurrent SetStreamBufferSize cannot change it
        // mid-open.
        if (!s.Running())
            return 0;
        bufferMs = s.bufferMs;
    }
    // The file is read outside the lock, so a slow disk does not hold up the mixer.
    int error = kSoundOk;
    std::unique_ptr<WaveStream> reader = WaveStream::Open(path, bufferMs, error);
    if (!reader)
        return s.Fail(error);
    std::lock_guard lock(s.tables);
    // Close may have run while the file was being opened; the reader is then destroyed with its
    // unique_ptr.
    if (!s.Running())
        return 0;
    const SoundStream handle = s.streams.Add(std::make_shared<StreamObject>(std::move(reader)));
    // Add returns 0 when the table has no free slot.
    if (!handle)
        return s.Fail(kSoundMemory);
    s.Ok();
    return handle;
}

int SoundSystem::StreamPlay(int channel, SoundStream stream)
{
    return state_->PlayStream(channel, stream, std::nullopt);
}

int SoundSystem::StreamPlayAt(int channel, SoundStream stream, int64_t frame)
{
    return state_->PlayStream(channel, stream, frame);
}

int64_t SoundSystem::NowFrame() const
{
    return state_->Mixer::NowFrame();
}

std::string SoundSystem::OutputFailure() const
{
    return state_->Mixer::OutputFailure();
}

bool SoundSystem::FellBackToNull() const
{
    std::lock_guard lock(state_->tables);
    return state_->fellBack;
}

int64_t SoundSystem::MixedFrames() const
{
    return state_->Mixer::MixedFrames();
}

bool SoundSystem::StreamStop(SoundStream stream)
{
    State& s = *state_;
    std::lock_guard lock(s.tables);
    StreamObject* obj = s.Live(s.streams, stream);
    if (!obj)
        return false;
    // The stream's channel handle may be stale; StopVoiceLocked is given it as it stands.
    s.StopVoiceLocked(obj->channel);
    // Rewinds through a pending seek so the mixer moves the reader back to frame 0.
    obj->pendingSeek = 0;
    obj->position = 0;
    obj->ranOut = false;
    return true;
}

bool SoundSystem::StreamClose(SoundStream stream)
{
    State& s = *state_;
    {
        std::lock_guard lock(s.tables);
        const std::shared_ptr<StreamObject> obj = s.Take(s.streams, stream);
        if (!obj)
            return false;
        // The stream leaves the table first, so new calls with its handle fail while the mixer may
        // still hold it.
        obj->closed = true;
        s.StopVoiceLocked(obj->channel);
        if (obj->dsp) {
            obj->dsp->freed = true;
            s.dsps.Remove(obj->dspHandle);
        }
    }
    // Waits with the lock released: a callback in the block being rendered may call back into the
    // layer and needs the table lock.
    s.WaitOutMixer();
    return true;
}

int64_t SoundSystem::StreamGetTime(SoundStream stream)
{
    State& s = *state_;
    std::lock_guard lock(s.tables);
    const StreamObject* obj = s.Live(s.streams, stream);
    if (!obj)
        return -1;
    const uint64_t frames = obj->pendingSeek.value_or(obj->position);
    // Integer division truncates. For example, frame 22050 at 44100 Hz reads as 500 ms.
    return static_cast<int64_t>(frames * 1000 / static_cast<uint64_t>(obj->rate));
}

bool SoundSystem::StreamSetTime(SoundStream stream, int64_t ms)
{
    State& s = *state_;
    std::lock_guard lock(s.tables);
    StreamObject* obj = s.Live(s.streams, stream);
    if (!obj)
        return false;
    // A negative ms is clamped to 0 before the unsigned cast, then rejected on the next line. For
    // example, 1500 ms at 22050 Hz gives frame 33075; a frame equal to totalFrames is accepted.
    const uint64_t frame = static_cast<uint64_t>(std::max<int64_t>(ms, 0)) * static_cast<uint64_t>(obj->rate) / 1000;
    if (ms < 0 || frame > obj->totalFrames)
        return s.Fail(kSoundInvalidParam);
    obj->pendingSeek = frame;
    obj->position = frame;
    obj->ranOut = false;
    return true;
}

SoundDsp SoundSystem::StreamCreateDsp(SoundStream stream, DspCallback callback)
{
    State& s = *state_;
    std::lock_guard lock(s.tables);
    StreamObject* obj = s.Live(s.streams, stream);
    if (!obj)
        return 0;
    // One DSP unit per stream; a second request fails with kSoundInvalidParam.
    if (!callback || obj->dsp)
        return s.Fail(kSoundInvalidParam);
    auto unit = std::make_shared<DspUnit>(std::move(callback));
    // Kept in both the DSP table (for its handle) and the stream (for the mixer). The unit starts
    // inactive.
    const SoundDsp handle = s.dsps.Add(unit);
    if (!handle)
        return s.Fail(kSoundMemory);
    obj->dsp = std::move(unit);
    obj->dspHandle = handle;
    return handle;
}

bool SoundSystem::DspSetActive(SoundDsp dsp, bool active)
{
    State& s = *state_;
    std::lock_guard lock(s.tables);
    DspUnit* unit = s.Live(s.dsps, dsp);
    if (!unit)
        return false;
    unit->active = active;
    return true;
}

bool SoundSystem::DspFree(SoundDsp dsp)
{
    State& s = *state_;
    {
        std::lock_guard lock(s.tables);
        const std::shared_ptr<DspUnit> unit = s.Take(s.dsps, dsp);
        if (!unit)
            return false;
        // The freed flag marks the unit for a block that already holds it; detaching it from its
        // stream stops later blocks from reaching it.
        unit->freed = true;
        s.streams.ForEach([&](uint32_t, const std::shared_ptr<StreamObject>& obj) {
            if (obj->dsp == unit) {
                obj->dsp.reset();
                obj->dspHandle = 0;
            }
        });
    }
    s.WaitOutMixer();
    return true;
}

bool SoundSystem::StreamSetEndCallback(SoundStream stream, EndCallback callback)
{
    State& s = *state_;
    std::lock_guard lock(s.tables);
    StreamObject* obj = s.Live(s.streams, stream);
    if (!obj)
        return false;
    // An empty callback stores null, which removes the end callback.
    obj->onEnd = callback ? std::make_shared<EndCallback>(std::move(callback)) : nullptr;
    return true;
}

bool SoundSystem::IsPlaying(int channel)
{
    std::lock_guard lock(state_->tables);
    return state_->LiveVoice(channel) != nullptr;
}

bool SoundSystem::GetPaused(int channel)
{
    std::lock_guard lock(state_->tables);
    const Voice* voice = state_->LiveVoice(channel);
    return voice && voice->paused;
}

bool SoundSystem::SetPaused(int channel, bool paused)
{
    std::lock_guard lock(state_->tables);
    Voice* voice = state_->LiveVoice(channel);
    if (!voice)
        return false;
    // The mixer reads these channel fields under the table lock, so a change takes effect at the
    // next block it gathers.
    voice->paused = paused;
    return true;
}

int SoundSystem::GetVolume(int channel)
{
    std::lock_guard lock(state_->tables);
    const Voice* voice = state_->LiveVoice(channel);
    return voice ? voice->volume : -1;
}

bool SoundSystem::SetVolume(int channel, int volume)
{
    State& s = *state_;
    std::lock_guard lock(s.tables);
    Voice* voice = s.LiveVoice(channel);
    if (!voice || !s.InRange(volume, 0, 255))
        return false;
    voice->volume = volume;
    return true;
}

int SoundSystem::GetPan(int channel)
{
    std::lock_guard lock(state_->tables);
    const Voice* voice = state_->LiveVoice(channel);
    return voice ? voice->pan : -1;
}

bool SoundSystem::SetPan(int channel, int pan)
{
    State& s = *state_;
    std::lock_guard lock(s.tables);
    Voice* voice = s.LiveVoice(channel);
    if (!voice || !s.InRange(pan, 0, 255))
        return false;
    voice->pan = pan;
    return true;
}

bool SoundSystem::SetFrequency(int channel, int hertz)
{
    State& s = *state_;
    std::lock_guard lock(s.tables);
    Voice* voice = s.LiveVoice(channel);
    if (!voice || !s.InRange(hertz, kMinFrequency, kMaxFrequency))
        return false;
    voice->frequency = hertz;
    return true;
}

bool SoundSystem::SetMasterVolume(int volume)
{
    State& s = *state_;
    std::lock_guard lock(s.tables);
    // Unlike the channel setters, this needs no live object, so Running is checked and Ok is
    // recorded explicitly.
    if (!s.Running() || !s.InRange(volume, 0, 255))
        return false;
    s.masterVolume = volume;
    return s.Ok();
}

SoundSample SoundSystem::SampleLoad(const std::string& path)
{
    State& s = *state_;
    {
        std::lock_guard lock(s.tables);
        if (!s.Running())
            return 0;
    }
    int error = kSoundOk;
    // The whole sample is decoded here with the lock released, using a fixed 1000 ms read-ahead
    // rather than bufferMs.
    std::unique_ptr<WaveStream> reader = WaveStream::Open(path, 1000, error);
    if (!reader)
        return s.Fail(error);
    auto sample = std::make_shared<SampleObject>();
    sample->channels = reader->Channels();
    sample->rate = reader->SampleRate();
    sample->data.resize(reader->TotalFrames() * static_cast<size_t>(sample->channels));
    bool ended = false;
    const size_t got = reader->Read(sample->data.data(), reader->TotalFrames(), ended);
    // Read may return fewer frames than declared (for example, a file still growing), so the
    // buffer is cut to what arrived.
    sample->data.resize(got * static_cast<size_t>(sample->channels));
    std::lock_guard lock(s.tables);
    if (!s.Running())
        return 0;
    const SoundSample handle = s.samples.Add(std::move(sample));
    if (!handle)
        return s.Fail(kSoundMemory);
    s.Ok();
    return handle;
}

bool SoundSystem::SampleSetLoop(SoundSample sample, bool loop)
{
    State& s = *state_;
    std::lock_guard lock(s.tables);
    SampleObject* obj = s.Live(s.samples, sample);
    if (!obj)
        return false;
    obj->loop = loop;
    return true;
}

bool SoundSystem::SampleFree(SoundSample sample)
{
    State& s = *state_;
    std::lock_guard lock(s.tables);
    const std::shared_ptr<SampleObject> obj = s.Take(s.samples, sample);
    if (!obj)
        return false;
    std::vector<uint32_t> playing;
    // Handles are collected first and removed afterwards, so the channel table is not changed
    // while it is being walked.
    s.channels.ForEach([&](uint32_t handle, const std::shared_ptr<Voice>& voice) {
        if (voice->sample == obj)
            playing.push_back(handle);
    });
    for (uint32_t handle : playing)
        s.channels.Remove(handle);
    return true;
}

int SoundSystem::PlaySample(int channel, SoundSample sample)
{
    State& s = *state_;
    std::lock_guard lock(s.tables);
    const std::shared_ptr<SampleObject> obj = s.samples.Find(sample);
    if (!s.Live(s.samples, sample))
        return -1;
    // Only kFreeChannel is accepted. A sample may play on several channels at once, unlike a
    // stream.
    if (channel != kFreeChannel)
        return s.Fail(kSoundInvalidParam), -1;
    auto voice = std::make_shared<Voice>(obj->channels, obj->rate);
    voice->sample = obj;
    return s.AddVoice(std::move(voice));
}

bool SoundSystem::WaitForMixedMs(int64_t ms)
{
    return state_->Mixer::WaitForMixedMs(ms);
}

}  // namespace zem
