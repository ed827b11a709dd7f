// One call of recordings in every format the player plays, made by sox at run time and placed
// with overlaps and gaps, played through the engine on a manual clock with 100 ms ticks, in
// real time into a WAV file and through ALSA's file device, and compared frame by frame with
// sox's own decode of each recording placed at its frame: every frame once, nothing after an
// end. The real-time runs are the point: on a busy machine no frame may be lost.
#include "enginerig.h"

#include "platform/sound/wavfiles.h"
#include "support/alsafiledevice.h"
#include "support/runprogram.h"
#include "support/scratch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace {

using enginetest::At;
using enginetest::kRate;

constexpr double kAmplitude = 2500;  // two recordings together stay far from clipping
constexpr int kFramesPerMs = kRate / 1000;

enum class Make {
    AsSoxWrites,
    CutInABlock,  // the file ends inside its last block, the header still states the whole data
    Extensible,   // 16-bit PCM rewritten with the WAVE_FORMAT_EXTENSIBLE header recorders write
};

struct Recording {
    const char* name;
    std::vector<std::string> encoding;  // sox's options for the file
    uint32_t rate;
    uint32_t startMs;  // place on the timeline
    int ms;
    double hertz;
    Make make = Make::AsSoxWrites;
};

const std::vector<std::string> kPcm16 = {"-e", "signed-integer", "-b", "16"};
const std::vector<std::string> kIma = {"-e", "ima-adpcm"};
const std::vector<std::string> kGsm = {"-e", "gsm-full-rate"};

const Recording kCall[] = {
    {"pcm16", kPcm16, 8000, 0, 400, 310},
    {"pcm8", {"-e", "unsigned-integer", "-b", "8"}, 8000, 250, 300, 470},  // overlaps pcm16
    {"alaw", {"-e", "a-law"}, 8000, 700, 300, 530},                        // after a gap
    {"mulaw", {"-e", "u-law"}, 8000, 900, 350, 610},
    {"ima", kIma, 8000, 1150, 400, 390},
    {"gsm", kGsm, 8000, 1400, 420, 720},
    {"ima-cut", kIma, 8000, 1900, 380, 830, Make::CutInABlock},
    {"gsm-cut", kGsm, 8000, 2100, 360, 270, Make::CutInABlock},
    {"extensible", kPcm16, 8000, 2550, 300, 910, Make::Extensible},
    // Alone on the timeline: resampled to the mix's rate, it is compared with sox's
    // resampling by window, not by frame.
    {"pcm16-44k", kPcm16, 44100, 3000, 300, 440},
};
constexpr size_t kResampled = std::size(kCall) - 1;

std::string Sox(const std::vector<std::string>& args)
{
    const zemtest::ProgramRun run = zemtest::RunProgram("sox", args);
    return run.exitCode == 0 ? std::string() : "sox failed: " + run.output;
}

uint32_t Le(const std::string& bytes, size_t at, int size)
{
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(bytes.at(at + static_cast<size_t>(i)));
    return v;
}

// Offset and size of a chunk's data in a WAV file as sox writes it.
std::pair<size_t, uint32_t> FindChunk(const std::string& file, const char* id)
{
    for (size_t at = 12; at + 8 <= file.size(); at += 8 + Le(file, at + 4, 4) + (Le(file, at + 4, 4) & 1))
        if (file.compare(at, 4, id) == 0)
            return {at + 8, Le(file, at + 4, 4)};
    throw std::runtime_error(std::string("no chunk ") + id);
}

std::vector<int16_t> ReadRaw(const std::string& path)
{
    const std::string bytes = zemtest::ReadFile(path);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// A recording written by sox and sox's own decode of it at the mix's rate.
struct Made {
    std::string path;
    std::vector<int16_t> reference;
};

Made MakeRecording(const std::string& folder, const Recording& r)
{
    const std::string source = folder + "/" + r.name + ".raw";
    const auto frames = static_cast<int>(r.rate * static_cast<uint32_t>(r.ms) / 1000);
    zemtest::WriteFile(source, soundtest::Pcm16(soundtest::Tone(r.hertz, kAmplitude, static_cast<int>(r.rate), frames)));
    Made made{folder + "/" + r.name + ".wav", {}};
    std::vector<std::string> args = {"-t", "raw", "-r", std::to_string(r.rate), "-e", "signed-integer", "-b", "16", "-c", "1", source};
    args.insert(args.end(), r.encoding.begin(), r.encoding.end());
    args.push_back(made.path);
    if (const std::string failed = Sox(args); !failed.empty())
        throw std::runtime_error(failed);
    const std::string decoded = folder + "/" + r.name + ".decoded.raw";
    if (const std::string failed = Sox({made.path, "-t", "raw", "-e", "signed-integer", "-b", "16", "-r", std::to_string(kRate), decoded});
        !failed.empty())
        throw std::runtime_error(failed);
    made.reference = ReadRaw(decoded);

    std::string file = zemtest::ReadFile(made.path);
    const auto [fmt, fmtSize] = FindChunk(file, "fmt ");
    const auto [data, dataSize] = FindChunk(file, "data");
    if (r.make == Make::CutInABlock) {
        // Two and a half blocks short: only the whole blocks that are there play.
        const uint32_t blockAlign = Le(file, fmt + 12, 2);
        const uint32_t blockFrames = Le(file, fmt, 2) == 0x31 ? 320 : Le(file, fmt + 18, 2);
        const size_t held = dataSize - blockAlign * 5 / 2;
        file.resize(data + held);
        made.reference.resize(held / blockAlign * blockFrames);
    } else if (r.make == Make::Extensible) {
        std::string format = file.substr(fmt, 16);
        format[0] = '\xFE';
        format[1] = '\xFF';
        const char tail[] = "\x16\x00" "\x10\x00" "\x04\x00\x00\x00"  // cbSize 22, 16 valid bits, centre
                            "\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71";  // PCM
        format.append(tail, sizeof tail - 1);
        std::string rewritten = "RIFF" + std::string(4, '\0') + "WAVE" + soundtest::Chunk("fmt ", format) +
                                soundtest::Chunk("data", file.substr(data, dataSize));
        const auto riff = static_cast<uint32_t>(rewritten.size() - 8);
        std::memcpy(rewritten.data() + 4, &riff, 4);
        file = rewritten;
    }
    zemtest::WriteFile(made.path, file);
    return made;
}

// Frames of the call left out of the frame-by-frame comparison.
struct Skip {
    size_t from = 0;
    size_t to = 0;
};

// Empty when the left side of a stereo mix at the mix's rate holds `expected` frame for frame
// from where `opening` (what plays first, alone) begins, and silence before and after; else
// "frame N ..." telling what is wrong. origin and left receive what the check found.
std::string CheckMix(const std::vector<int16_t>& stereo, const std::vector<int32_t>& expected,
                     const std::vector<int16_t>& opening, Skip skip, size_t& origin, std::vector<int32_t>& left)
{
    left.resize(stereo.size() / 2);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = stereo[2 * i];
    const size_t probe = std::min<size_t>(200, opening.size());
    origin = 0;
    while (origin + probe <= left.size() &&
           !std::equal(opening.begin(), opening.begin() + static_cast<long>(probe), left.begin() + static_cast<long>(origin)))
        ++origin;
    if (origin + expected.size() > left.size())
        return "frame 0: the mix (" + std::to_string(left.size()) + " frames) does not hold the call from frame " +
               std::to_string(origin);
    for (size_t i = 0; i < origin; ++i)
        if (left[i] != 0)
            return "frame 0: sound " + std::to_string(origin - i) + " frames before it";
    for (size_t t = 0; origin + t < left.size(); ++t) {
        if (t + 1 > skip.from && t < skip.to)
            continue;
        const int32_t want = t < expected.size() ? expected[t] : 0;
        if (left[origin + t] != want) {
            std::ostringstream out;
            out << "frame " << t << " (" << t / kFramesPerMs << " ms): " << left[origin + t] << " instead of " << want
                << (t >= expected.size() ? ", after the end" : "");
            return out.str();
        }
    }
    return {};
}

struct Call {
    std::string folder = zemtest::NewFolder("golden");
    std::vector<Made> made;
    std::vector<int32_t> expected;  // the mix of every recording but the resampled one
    size_t resampledFrom = 0;
    size_t resampledTo = 0;

    Call()
    {
        for (const Recording& r : kCall)
            made.push_back(MakeRecording(folder, r));
        size_t end = 0;
        for (size_t i = 0; i < made.size(); ++i)
            end = std::max(end, kCall[i].startMs * kFramesPerMs + made[i].reference.size());
        expected.assign(end, 0);
        for (size_t i = 0; i < made.size(); ++i) {
            const size_t from = kCall[i].startMs * kFramesPerMs;
            if (i == kResampled) {
                resampledFrom = from;
                resampledTo = from + made[i].reference.size();
                continue;
            }
            for (size_t k = 0; k < made[i].reference.size(); ++k)
                expected[from + k] += made[i].reference[k];
        }
    }

    template <class Add>
    void Queue(Add add) const
    {
        for (size_t i = 0; i < made.size(); ++i)
            add(made[i].path, kCall[i].startMs);
    }

    std::string Covering(size_t frame) const
    {
        std::string names;
        for (size_t i = 0; i < made.size(); ++i)
            if (frame >= kCall[i].startMs * kFramesPerMs && frame < kCall[i].startMs * kFramesPerMs + made[i].reference.size())
                names += std::string(names.empty() ? "" : ", ") + kCall[i].name;
        return names.empty() ? "nothing" : names;
    }

    std::string Check(const std::vector<int16_t>& stereo) const
    {
        // The resampler rings a little beyond its recording's ends.
        const size_t margin = 3 * kFramesPerMs;
        const Skip skip{resampledFrom - margin, resampledTo + margin};
        size_t origin = 0;
        std::vector<int32_t> left;
        if (std::string wrong = CheckMix(stereo, expected, made[0].reference, skip, origin, left); !wrong.empty())
            return wrong + "; the call has " + Covering(std::stoul(wrong.substr(6))) + " there";
        const std::vector<int16_t>& resampled = made[kResampled].reference;
        constexpr size_t kWindow = 5 * kFramesPerMs;
        for (size_t w = 0; w + kWindow <= resampled.size(); w += kWindow) {
            double residual = 0;
            double signal = 0;
            for (size_t k = w; k < w + kWindow; ++k) {
                const double d = left[origin + resampledFrom + k] - resampled[k];
                residual += d * d;
                signal += static_cast<double>(resampled[k]) * resampled[k];
            }
            if (residual > 0.05 * signal)
                return "the 44.1 kHz recording differs from sox's resampling at its ms " + std::to_string(w / kFramesPerMs);
        }
        return {};
    }
};

const Call& TheCall()
{
    static const Call call;
    return call;
}

TEST(GoldenMix, OnAManualClockWith100MsTicks)
{
    const Call& call = TheCall();
    enginetest::EngineRig rig;
    rig.engine().SetSkipSilence(false);
    call.Queue([&](const std::string& path, uint32_t ms) { rig.Add(path, At(ms)); });
    rig.StartPlaying();
    for (int tick = 0; tick < 60 && rig.engine().GetState() == _FMODEngine::kPlaying && !HasFatalFailure(); ++tick)
        rig.Tick();
    ASSERT_EQ(rig.engine().GetState(), _FMODEngine::kStopped);
    rig.Idle(500);
    EXPECT_EQ(call.Check(rig.FinishMix()), "");
}

// Also under the sanitizers on a busy machine, where this thread and the mixer are held up
// at any moment: Play leads the mix by a little, and a channel placed late keeps in step.
TEST(GoldenMix, InRealTimeThroughTheWavOutput)
{
    const Call& call = TheCall();
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::string mix = zemtest::NewFolder("realtime") + "/mix.wav";
        {
            enginetest::RealTimeEngine engine(zem::OutputChoice::Wav(mix));
            call.Queue([&](const std::string& path, uint32_t ms) { engine.Add(path, ms); });
            ASSERT_TRUE(engine.PlayToEnd());
        }
        EXPECT_EQ(call.Check(soundtest::ReadMix(mix)), "");
    }
}

TEST(GoldenMix, InRealTimeThroughAlsasFileDevice)
{
    const Call& call = TheCall();
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        zemtest::AlsaFileDevice device;
        {
            enginetest::RealTimeEngine engine(zem::OutputChoice::Device());
            call.Queue([&](const std::string& path, uint32_t ms) { engine.Add(path, ms); });
            ASSERT_TRUE(engine.PlayToEnd());
        }
        const std::vector<zemtest::AlsaFileDevice::Take> takes = device.Takes();
        ASSERT_EQ(takes.size(), 1u);
        ASSERT_EQ(takes[0].rate, kRate);
        ASSERT_EQ(takes[0].channels, 2);
        EXPECT_EQ(call.Check(takes[0].samples), "");
    }
}

// A one-hour IMA ADPCM recording as sox writes it (a stated byte rate of 4055 where its frames
// give 4055.4), played over its last 5 s: its end plays once and nothing follows it.
TEST(GoldenMix, TheLastSecondsOfAnHourOfImaAdpcm)
{
    const std::string folder = zemtest::NewFolder("hour");
    const std::string path = folder + "/hour.wav";
    ASSERT_EQ(Sox({"-n", "-r", "8000", "-c", "1", "-e", "ima-adpcm", path, "synth", "3600", "sine", "400", "vol", "0.1"}), "");
    enginetest::EngineRig rig;
    const FileHandle hour = rig.Add(path, At(0));
    const uint32_t length = rig.engine().GetLength();
    EXPECT_EQ(length, 3600018u) << "28800150 frames";
    EXPECT_EQ(rig.File(hour).GetLength(), length);
    const uint32_t from = length - 5000;
    rig.engine().SetPosition(from);
    rig.Settle();
    rig.StartPlaying();
    for (int tick = 0; tick < 60 && rig.engine().GetState() == _FMODEngine::kPlaying && !HasFatalFailure(); ++tick)
        rig.Tick();
    ASSERT_EQ(rig.engine().GetState(), _FMODEngine::kStopped);
    rig.Idle(1000);

    const std::string tail = folder + "/tail.raw";
    ASSERT_EQ(Sox({path, "-t", "raw", "-e", "signed-integer", "-b", "16", tail, "trim", std::to_string(from * kFramesPerMs) + "s"}), "");
    const std::vector<int16_t> reference = ReadRaw(tail);
    ASSERT_EQ(reference.size(), 28800150u - from * kFramesPerMs);
    size_t origin = 0;
    std::vector<int32_t> left;
    EXPECT_EQ(CheckMix(rig.FinishMix(), std::vector<int32_t>(reference.begin(), reference.end()), reference, {}, origin, left), "");
}

}  // namespace
