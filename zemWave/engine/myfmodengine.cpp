/*
 * Implements the module's engine: the constructor routes both engine callbacks to the host,
 * defines the train-radio presets when UICEnabled is set and applies the stored volume, loop and
 * skip-silence values, and the destructor calls Uninit before handing those values back.
 * Recordings from the host are queued by name and then given XML information, whose group child
 * can pull a group's stored volume, balance and effect from the registry. CommandHandler turns
 * each command id into engine calls, several of them run on the worker through RunHeld or
 * RunOnWorker.
 */
#include "zemWave/engine/myfmodengine.h"

#include "base/trace.h"
#include "registry/registry.h"
#include "ZemBaseLib/xmlelement.h"

#include <algorithm>
#include <strings.h>

namespace {

// One filter preset: name, centre and width as text, handed to EditEffect as they stand.
struct Preset {
    const char* name;
    const char* centre;  // Hz
    const char* width;   // Hz
};

// The signalling tones of train radio, each removed by a band-reject filter.
constexpr Preset kTrainRadioPresets[] = {
    {"Pilotton", "2800", "300"},
    {"Notruf", "1520", "300"},
    {"Freizeichen", "2280", "300"},
    {"Sammelruf", "1960", "300"},
};

// Case-insensitive, so StartTime and starttime both match.
bool NameIs(const std::string& name, const char* wanted)
{
    return strcasecmp(name.c_str(), wanted) == 0;
}

// Truncates and caps at kMaxVolume: 240 × 1.1 = 264 gives 255, 100 × 0.9 gives 90, and 0 stays 0
// whatever the factor.
uint32_t ScaledVolume(uint32_t volume, double factor)
{
    const auto scaled = static_cast<uint64_t>(volume * factor);
    return static_cast<uint32_t>(std::min<uint64_t>(scaled, MyFMODEngine::kMaxVolume));
}

// A REG_DWORD of four bytes, or the default.
uint32_t ReadNumber(zem::HKEY key, const char* name, uint32_t fallback)
{
    zem::DWORD type = 0;
    zem::DWORD value = 0;
    zem::DWORD size = sizeof value;
    if (zem::RegQueryValueEx(key, name, &type, reinterpret_cast<zem::BYTE*>(&value), &size) != zem::ERROR_SUCCESS ||
        type != zem::REG_DWORD || size != sizeof value)
        return fallback;
    return value;
}

}  // namespace

// The callbacks are set before the start values, so a volume, loop or skip-silence value that
// differs from the engine's reaches the host as a notification.
MyFMODEngine::MyFMODEngine(EngineHost& host, zem::OutputChoice output)
    : _FMODEngine(std::move(output), host.GetEngineSettings().engine), host_(host),
      moduleSettings_(host.GetEngineSettings())
{
    SetEngineCallback(&MyFMODEngine::OnEngineNotify, &host_);
    SetFileCallback(&MyFMODEngine::OnFileNotify, &host_);
    if (moduleSettings_.UICEnabled)
        DefinePresets();
    SetVolume(moduleSettings_.Volume);
    SetIndexLoop(moduleSettings_.Loop);
    SetSkipSilence(moduleSettings_.SkipSilence);
}

MyFMODEngine::~MyFMODEngine()
{
    // The worker's tasks use this object: it ends before anything here goes.
    Uninit();
    // Read after Uninit, so these are the last values the controls set.
    host_.StoreEngineValues(GetVolume(), GetIndexLoop(), GetSkipSilence());
}

void MyFMODEngine::DefinePresets()
{
    // Slots count from 0 in table order: Pilotton 0, Notruf 1, Freizeichen 2, Sammelruf 3.
    uint16_t slot = 0;
    for (const Preset& p : kTrainRadioPresets)
        EditEffect(slot++, p.name, "bandreject", p.centre, p.width);
}

// --- Recordings from the host ---

FileHandle MyFMODEngine::AddFile(const std::string& name)
{
    const FileHandle handle = _FMODEngine::AddFile(name, SysTime());
    // A nonzero handle counts only when FindFile still finds it in the queue; otherwise 0.
    return handle && FindFile(handle) ? handle : 0;
}

// An unknown handle or XML that does not parse changes nothing. Children apply in document order,
// so a later starttime or group overrides an earlier one. An invalid start time is skipped, and
// every other name goes to the file's SetInfo, with the file looked up again for each child.
void MyFMODEngine::SetFileInfo(FileHandle handle, const std::string& xml)
{
    if (!FindFile(handle))
        return;
    XmlElement root;
    if (!root.Parse(xml)) {
        zem::Trace("SetFileInfo: %s", root.GetLastError().c_str());
        return;
    }
    for (uint16_t i = 0; i < root.CountChildren(); ++i) {
        const XmlElement* child = root.GetChild(i);
        const std::string& name = child->GetName();
        const std::string text(child->GetText());
        if (NameIs(name, "starttime")) {
            SysTime start;
            start.Parse(text);
            if (start.IsValid())
                SetFileStartTime(handle, start);
        } else if (NameIs(name, "group")) {
            SetFileGroup(handle, text);
            if (moduleSettings_.engine.SaveGroupSettings)
                ApplyGroupSettings(handle, text);
        } else if (_FMODFile* file = FindFile(handle)) {
            file->SetInfo(name, text);
        }
    }
}

void MyFMODEngine::ApplyGroupSettings(FileHandle handle, const std::string& group)
{
    // A group without a key changes nothing; a key with missing values falls back per value:
    // volume 255, balance 128, and effect with all bits set, which as int32 is -1, no effect.
    const std::string path = std::string(kEngineSettingsKey) + "\\Groups\\" + group;
    zem::HKEY key = nullptr;
    if (zem::RegOpenKeyEx(zem::HKEY_CURRENT_USER, path, zem::KEY_READ, &key) != zem::ERROR_SUCCESS)
        return;
    const uint32_t volume = ReadNumber(key, "Volume", _FMODFile::kDefaultVolume);
    const uint32_t balance = ReadNumber(key, "Balance", _FMODFile::kDefaultBalance);
    const auto effect = static_cast<int32_t>(ReadNumber(key, "Effect", 0xFFFFFFFFu));
    zem::RegCloseKey(key);
    SetFileVolume(handle, volume);
    SetFileBalance(handle, balance);
    SetFileEffect(handle, effect);
}

// --- Play state ---

// Read on the calling thread, a quick press and release saw the state before their own
// pause had run and so left the call paused.
void MyFMODEngine::SaveState()
{
    // When RunOnWorker returns false, the state is read on this thread instead.
    if (!RunOnWorker([this] { rememberedState_ = GetState(); }))
        rememberedState_ = GetState();
}

void MyFMODEngine::RestoreState()
{
    if (!RunOnWorker([this] { ReturnToState(rememberedState_); }))
        ReturnToState(rememberedState_);
}

// --- Notifications to the host ---

void MyFMODEngine::OnEngineNotify(void* context, _FMODEngine*, int code, uintptr_t argument)
{
    // A null context drops the notice; file notices also need a file.
    if (context)
        static_cast<EngineHost*>(context)->OnEngineEvent(code, argument);
}

void MyFMODEngine::OnFileNotify(void* context, _FMODFile* file, int code)
{
    if (context && file)
        static_cast<EngineHost*>(context)->OnFileEvent(file->GetHandle(), code);
}

void MyFMODEngine::ShowUserMessage(const std::string& text)
{
    host_.OnUserMessage(text);
}

// --- Commands ---

void MyFMODEngine::CommandHandler(uint32_t id, uint32_t argument, bool group)
{
    zem::Trace("MyFMODEngine()::CommandHandler(cmdid=%d)\n", static_cast<int>(id));
    // The argument is read as a file handle for the per-file commands, where 0 means the master in
    // the volume commands.
    const FileHandle file = argument;
    switch (id) {
    case kCmdIndexSet:
        AddIndex(argument);
        break;
    case kCmdIndexRemoveCurrent:
        RemoveIndex(0);
        break;
    case kCmdIndexRemovePrevious:
        RemovePreviousIndex(0);
        break;
    case kCmdIndexRemoveNext:
        RemoveNextIndex(0);
        break;
    case kCmdIndexRemoveAll:
        RemoveAllIndices();
        break;
    case kCmdIndexBeep:
        SetIndexBeep(GetIndexBeep() ? 0 : 1);
        break;
    case kCmdIndexLoop:
        SetIndexLoop(!GetIndexLoop());
        break;
    case kCmdStartPause:
        // Toggles on the state seen now: playing pauses, paused or stopped plays.
        if (GetState() == kPlaying)
            Pause();
        else
            Play();
        break;
    case kCmdStop:
        Stop();
        break;
    case kCmdLouder:
        ScaleVolume(file, 1.1);
        break;
    case kCmdQuieter:
        ScaleVolume(file, 0.9);
        break;
    case kCmdMute:
        SetVolume(0);
        break;
    case kCmdFaster:
        // Each step multiplies the speed held when it runs and stops at the bound: 2.9 × 1.1 =
        // 3.19 becomes 3.0.
        ChangeSpeed([](double speed) { return std::min(speed * 1.1, kMaxSpeed); });
        break;
    case kCmdSlower:
        ChangeSpeed([](double speed) { return std::max(speed * 0.9, kMinSpeed); });
        break;
    case kCmdNormalSpeed:
        ChangeSpeed([](double) { return 1.0; });
        break;
    case kCmdNormalVolume:
        // Argument 0 resets the master volume, any other the file with that handle.
        if (argument == 0)
            SetVolume(kNormalVolume);
        else
            SetFileVolume(file, kNormalVolume);
        break;
    case kCmdPlay:
        Play();
        break;
    case kCmdPause:
        Pause();
        break;
    case kCmdMarked:
        ToggleMarked(file, group);
        break;
    case kCmdSetStartTime:
    case kCmdSetEndTime:
        // The start id moves the ruler start, the end id the ruler end.
        SetRulerEndHere(id == kCmdSetStartTime);
        break;
    case kCmdLockTimeRuler:
        SetTimeRulerLock(!IsTimeRulerLocked());
        break;
    case kCmdActive:
        ToggleEnabled(file, group);
        break;
    case kCmdSkipSilence:
        SetSkipSilence(!GetSkipSilence());
        break;
    case kCmdSelectedSetVolume:
    case kCmdSelectedSetBalance: {
        std::vector<_FMODFile*> marked;
        GetMarkedFiles(marked);
        for (const _FMODFile* f : marked) {
            if (id == kCmdSelectedSetVolume)
                SetFileVolume(f->GetHandle(), argument);
            else
                SetFileBalance(f->GetHandle(), argument);
        }
        break;
    }
    case kCmdSetSpeed: {
        // The argument is a percentage: 150 gives 1.5, and 10 is raised to 0.33.
        const double speed = std::clamp(argument / 100.0, kMinSpeed, kMaxSpeed);
        ChangeSpeed([speed](double) { return speed; });
        break;
    }
    case kCmdSetVolume:
        SetVolume(argument);
        break;
    case kCmdForward:
        // Steps of argument ms, or kDefaultStepMs when it is 0; back steps are negative.
        MoveHeld(argument ? argument : kDefaultStepMs);
        break;
    case kCmdBack:
        MoveHeld(-static_cast<int64_t>(argument ? argument : kDefaultStepMs));
        break;
    case kCmdNextIndex:
        RunHeld([this] { NextIndex(); });
        break;
    case kCmdPreviousIndex:
        RunHeld([this] { PreviousIndex(); });
        break;
    case kCmdNextRecording:
        RunHeld([this] { NextRecording(); });
        break;
    case kCmdPreviousRecording:
        RunHeld([this] { PreviousRecording(); });
        break;
    case kCmdUpdatePosition:
        // Left paused: the control moves the position while the user drags.
        RunOnWorker([this, argument] {
            if (GetState() == kPlaying)
                Pause();
            SetPosition(argument);
        });
        break;
    default:
        if (id >= kCmdNoEffect && id <= kCmdLastEffectSlot) {
            // kCmdNoEffect gives slot -1, any other id its distance from kCmdFirstEffect, applied
            // to the file or its group.
            const int slot = id == kCmdNoEffect ? -1 : static_cast<int>(id - kCmdFirstEffect);
            for (FileHandle target : Targets(file, group))
                SetFileEffect(target, slot);
        }
        // Every other command belongs to the controls themselves.
        break;
    }
}

std::vector<FileHandle> MyFMODEngine::Targets(FileHandle file, bool group) const
{
    if (!FindFile(file))
        return {};
    if (!group)
        return {file};
    std::vector<_FMODFile*> files;
    const std::string name = GetFileGroup(file);
    GetGroupFiles(files, name.c_str());
    std::vector<FileHandle> handles;
    for (const _FMODFile* f : files)
        handles.push_back(f->GetHandle());
    return handles;
}

// Marks are exclusive: each target flips, and every other file GetGroupFiles returns for a null
// group is unmarked, so only the chosen file or group can stay marked.
void MyFMODEngine::ToggleMarked(FileHandle file, bool group)
{
    if (!FindFile(file))
        return;
    const std::string name = GetFileGroup(file);
    std::vector<_FMODFile*> files;
    GetGroupFiles(files, nullptr);
    for (const _FMODFile* f : files) {
        const FileHandle h = f->GetHandle();
        const bool toggles = group ? GetFileGroup(h) == name : h == file;
        SetFileMarked(h, toggles ? !IsFileMarked(h) : false);
    }
}

void MyFMODEngine::ToggleEnabled(FileHandle file, bool group)
{
    if (!FindFile(file))
        return;
    // The new state comes from the chosen file alone, so a group with mixed states ends all
    // enabled or all disabled.
    const bool enabled = !GetFileEnabled(file);
    const std::vector<FileHandle> targets = Targets(file, group);
    // One notification for the whole group: the last file's.
    for (size_t i = 0; i < targets.size(); ++i)
        SetFileEnabled(targets[i], enabled, i + 1 == targets.size());
}

void MyFMODEngine::ScaleVolume(FileHandle file, double factor)
{
    // Handle 0 scales the master volume; an unknown handle changes nothing.
    if (file == 0) {
        SetVolume(ScaledVolume(GetVolume(), factor));
        return;
    }
    if (FindFile(file))
        SetFileVolume(file, ScaledVolume(GetFileVolume(file), factor));
}

void MyFMODEngine::ChangeSpeed(const std::function<double(double)>& next)
{
    RunHeld([this, next] { SetSpeed(next(GetSpeed())); });
}

void MyFMODEngine::SetRulerEndHere(bool start)
{
    // Left paused: the user sets the ruler end where playback stands.
    RunOnWorker([this, start] {
        if (GetState() == kPlaying)
            Pause();
        SetTimeRulerLock(true);
        // The ruler start plus the position, read after the pause has frozen it.
        const SysTime here = GetStartTime().AddMs(GetPosition());
        if (start)
            SetStartTime(here);
        else
            SetEndTime(here);
    });
}

void MyFMODEngine::MoveHeld(int64_t deltaMs)
{
    RunHeld([this, deltaMs] {
        // The sum is widened and clamped to 0..UINT32_MAX: at 500, a step back of 1000 gives 0;
        // SetPosition then caps it at the length.
        const int64_t target = std::clamp<int64_t>(int64_t{GetPosition()} + deltaMs, 0, UINT32_MAX);
        SetPosition(static_cast<uint32_t>(target));
    });
}
