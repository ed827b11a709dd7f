/*
 * Builds the control's display as a main frame with a two-column, three-row grid: two text
 * displays on top, a window container in the middle and a time ruler at the bottom.
 * InitPromptFramex replaces the rows frame hosted by the container with one wave-prompt row per
 * entry of PlanPromptRows. The main frame and rows are always found again by name, cell or window,
 * and never kept as pointers. Engine codes arrive as window messages. Codes that change which rows
 * exist post a single rebuild, guarded by rebuildPosted_, while position and index codes update
 * the ruler and rows in place. Element events arrive as KFE_NOTIFY. currentRowCell_ links the row
 * a menu or click came from to the engine command that follows.
 */
#include "zemWave/promptctrl.h"

#include "zemWave/controlnotifier.h"
#include "zemWave/engine/commandids.h"
#include "zemWave/modulemenus.h"
#include "zemWave/promptmenu.h"
#include "zemWave/typelibrary.h"
#include "zemWave/usermessagebox.h"
#include "zemWave/zemwaveapp.h"

#include "KelFrame/kelfe_scaleslider.h"
#include "KelFrame/kelfe_textdisplay.h"
#include "KelFrame/kelfe_waveprompt.h"
#include "KelFrame/kelfe_wndcontainer.h"
#include "KelFrame/kelmessages.h"
#include "base/trace.h"
#include "com/classfactory.h"
#include "ui/input.h"
#include "ui/messagebox.h"
#include "ui/window.h"

#include <strings.h>

using namespace zem;

namespace {

// The main frame's elements are looked up by these names later, so each name must match the one
// given at creation.
constexpr const char* kMainFrameName = "MainFrame";
constexpr const char* kRowsFrameName = "Frame_ZemPrompts";
constexpr const char* kRowName = "ZemPrompt";
constexpr const char* kTimeInfoName = "TextDisplay_TimeInfo";
constexpr const char* kActPosName = "TextDisplay_ActPos";
constexpr const char* kContainerName = "WndContainer_ZemPrompts";
constexpr const char* kRulerName = "Measure_TimeRuler";
// The container spans both columns of the middle row. GetRowsFrame finds the container by this
// cell, not by its name.
constexpr const char* kContainerCell = "c0r1-c1r1";

// COLORREF stores 0x00BBGGRR, so 0xFF8000 is red 0, green 0x80, blue 0xFF, and 0x00FFFF is red and
// green at full, which gives yellow.
constexpr COLORREF kFrameGrey = 0x808080;
constexpr COLORREF kHeaderBlue = 0xFF8000;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kYellow = 0x00FFFF;
constexpr uint32_t kFillContainer = KFC_HFILL | KFC_VFILL;
constexpr uint32_t kTopLeft = KFC_LEFT | KFC_TOP;
// Passed to SetValue in place of KFE_DRAG when rows are moved to match a dragged row.
constexpr int kNoNotify = 0;
// The engine code the control posts itself for a rebuild of its rows.
constexpr int kRebuildCode = -1;

bool SameText(const std::string& a, const char* b)
{
    // POSIX strcasecmp, so "zemprompt" matches kRowName.
    return strcasecmp(a.c_str(), b) == 0;
}

// The element of that name and kind, or null.
template <class Kind>
Kind* FindIn(const CKelFrame* frame, const char* name)
{
    // The dynamic_cast also gives null when the element of that name is of another kind.
    return frame ? dynamic_cast<Kind*>(frame->FindElementByName(name)) : nullptr;
}

// The engine's index positions, in milliseconds, as the mark array that the ruler and every row
// show.
CMarkArray EngineMarks(const _FMODEngine& engine)
{
    std::vector<uint32_t> indices;
    engine.GetIndices(indices);
    CMarkArray marks;
    for (uint32_t ms : indices)
        marks.Add(ms);
    return marks;
}

// Makes a bold, italic, 9-point text display in the given cell with a blue background. If the
// frame does not adopt it, it is left unstyled.
void SetUpTextDisplay(CKelFrame* frame, const char* cell, const char* name, int borderLeft, int borderRight,
                      COLORREF foreground, UINT format)
{
    auto* text = new CKelFE_TextDisplay(frame);
    text->SetCell(cell);
    text->SetName(name);
    text->SetBorderInner(borderLeft, 0, borderRight, 0, kHeaderBlue, 0, 0, -1);
    if (!frame->Adopt(text))
        return;
    text->SetBkColor(kHeaderBlue);
    text->SetForeColor(foreground);
    text->SetWeight(700);
    text->SetItalic(1);
    text->SetFormat(format);
    text->SetFontSize(9);
}

}  // namespace

CPromptCtrl::CPromptCtrl(ModuleUsage* usage)
    : CZemWaveOleControl(zemwave::PromptInterface(), zemwave::kControlMiscStatus, usage, ControlKind::Prompt)
{
}

HRESULT CPromptCtrl::Create(ModuleUsage* usage, REFIID iid, void** object)
{
    return HandOver(static_cast<IOleObject*>(new CPromptCtrl(usage)), iid, object);
}

// --- Window ---

std::vector<CLSID> CPromptCtrl::PropertyPages() const
{
    // The control offers exactly one property page.
    return {zemwave::ModuleClassOf(zemwave::ClassId::PromptPropPage).registration.clsid};
}

// Returning -1 makes the window creation fail. frame_ is non-null only while the main frame's
// window still exists, so a second call builds nothing.
int CPromptCtrl::OnCreate()
{
    if (!Engine())
        return -1;
    if (frame_)
        return 0;
    RegisterModuleMenus();  // the rows' menu loads them
    CreateMainFrame();
    if (!frame_)
        return -1;
    // The rows need the main frame's container, so they are built only after CreateMainFrame
    // succeeds.
    InitPromptFramex();
    frame_->ShowLayout();
    ShowWindow(frame_->GetSafeHwnd(), SW_SHOWNORMAL);
    return 0;
}

void CPromptCtrl::CreateMainFrame()
{
    RECT client{};
    GetClientRect(GetSafeHwnd(), &client);
    auto* frame = new CKelFrame();
    // On failure frame_ stays null, so OnCreate returns -1.
    if (!frame->Create(GetSafeHwnd(), client, 1, WS_CHILD)) {
        delete frame;
        Trace("CPromptCtrl: the main frame was not created");
        return;
    }
    frame_ = frame;
    frame->SetName(kMainFrameName);
    frame->SetBorderOuter(10, 10, 10, 10, kFrameGrey, EDGE_RAISED, BF_RECT, 1);
    frame->SetBkColor(kFrameGrey);
    frame->SetGridSize(2, 3);
    frame->SetColumnWidth(0, -100);
    frame->SetColumnWidth(1, 100);
    frame->SetRowHeight(0, 20);
    frame->SetRowHeight(1, -100);
    frame->SetRowHeight(2, 20);

    // Time info sits left in the top-left cell, and the position sits right-aligned in the
    // top-right cell.
    SetUpTextDisplay(frame, "c0r0", kTimeInfoName, 5, 0, kWhite, DT_VCENTER | DT_SINGLELINE);
    SetUpTextDisplay(frame, "c1r0", kActPosName, 0, 5, kYellow, DT_VCENTER | DT_SINGLELINE | DT_RIGHT);

    auto* container = new CKelFE_WndContainer(frame);
    container->SetCell(kContainerCell);
    container->SetName(kContainerName);
    if (frame->Adopt(container))
        container->EnableContextMenu(1);

    auto* ruler = new CKelFE_ScaleSlider(frame);
    ruler->SetCell("c0r2-c1r2");
    ruler->SetName(kRulerName);
    ruler->SetBkColor(kHeaderBlue);
    ruler->SetForeColor(kWhite);
    ruler->SetStyle(0);
    ruler->SetThumbSize(2, 12);
    ruler->SetThumbColor(kYellow);
    ruler->EnableMouseInput(0);  // the ruler only shows the position
    ruler->EnableKeyboardInput(1);
    ruler->SetMarkStyle(KFS_MARKS_TOP);
    ruler->SetMarkSize(6, 6);
    // Loaded at creation so a control made after the engine's indices were set still shows them;
    // later changes arrive as kEngineIndexChanged.
    const CMarkArray marks = EngineMarks(*Engine());
    ruler->SetMarks(&marks);
    // The control's window receives the ruler's notifications, which OnKfeNotify then ignores.
    ruler->AddLinkedWindow(GetSafeHwnd());
    frame->Adopt(ruler);
}

void CPromptCtrl::OnSize(int cx, int cy)
{
    if (frame_ && IsWindow(frame_->GetSafeHwnd()))
        MoveWindow(frame_->GetSafeHwnd(), 0, 0, cx, cy, true);
}

// Engine and element notifications are consumed here. Commands go to the base only when OnCommand
// does not claim them.
LRESULT CPromptCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case KFE_NOTIFY:
        OnKfeNotify(int(wParam), lParam);
        return 0;
    case ControlNotifier::WM_FMODFILE_UPDATE:
        OnUpdateFMODFile(int(wParam), FileHandle(lParam));
        return 0;
    case ControlNotifier::WM_FMODENGINE_UPDATE:
        OnUpdateFMODEngine(int(intptr_t(wParam)));
        return 0;
    case WM_COMMAND:
        if (OnCommand(LOWORD(wParam), HIWORD(wParam)))
            return 0;
        break;
    }
    return CZemWaveOleControl::WindowProc(message, wParam, lParam);
}

// --- Rows ---

CKelFrame* CPromptCtrl::GetRowsFrame() const
{
    if (!frame_)
        return nullptr;
    // The rows frame is taken from the container's hosted window on each call, so it becomes null
    // once that window is gone.
    auto* container = dynamic_cast<CKelFE_WndContainer*>(frame_->FindElementByCell(kContainerCell));
    return container ? CKelFrame::FromHandle(container->GetWnd()) : nullptr;
}

CKelFE_WavePrompt* CPromptCtrl::RowAt(int index) const
{
    CKelFrame* rows = GetRowsFrame();
    if (!rows || index >= rows->GetRowCount())
        return nullptr;
    // Rows live in column 0 of the rows frame: index 2 looks up cell "c0r2".
    return dynamic_cast<CKelFE_WavePrompt*>(rows->FindElementByCell("c0r" + std::to_string(index)));
}

template <class Visit>
void CPromptCtrl::ForEachRow(Visit visit) const
{
    CKelFrame* rows = GetRowsFrame();
    const int count = rows ? rows->GetRowCount() : 0;
    for (int i = 0; i < count; ++i) {
        if (CKelFE_WavePrompt* row = RowAt(i))
            visit(row);
    }
}

CKelFE_WavePrompt* CPromptCtrl::FindRowByFile(FileHandle file) const
{
    CKelFE_WavePrompt* found = nullptr;
    ForEachRow([&](CKelFE_WavePrompt* row) {
        // Only the first row whose user data equals the handle is returned.
        if (!found && row->GetUserData() == file)
            found = row;
    });
    return found;
}

void CPromptCtrl::InitPromptFramex()
{
    Trace("CPromptCtrl::InitPromptFramex()");
    // The view mode is normalised before it is planned; a value set through the ViewMode property
    // becomes valid here.
    viewMode_ = NormalViewMode(viewMode_);
    const SysTime start = Engine()->GetStartTime();
    const SysTime end = Engine()->GetEndTime();
    if (!GetSafeHwnd() || !frame_)
        return;
    auto* container = FindIn<CKelFE_WndContainer>(frame_, kContainerName);
    if (!container)
        return;
    // Detaching the old rows first means rows never stack on top of each other.
    if (container->GetWnd())
        container->Attach(nullptr, kTopLeft);  // the old rows frame deletes itself and its rows

    auto* rows = new CKelFrame();
    // Made with an empty rectangle, because attaching it with the fill flags sizes it to the
    // container afterwards.
    if (!rows->Create(container->GetSafeHwnd(), RECT{}, 1, WS_CHILD | WS_VISIBLE)) {
        delete rows;
        return;
    }
    rows->SetName(kRowsFrameName);
    rows->SetBkColor(0x000001);
    const std::vector<PromptRow> plan = PlanPromptRows(*Engine(), viewMode_);
    const int count = int(plan.size());
    rows->SetGridSize(1, count);
    rows->SetColumnWidth(0, -100);
    for (int i = 0; i < count; ++i)
        rows->SetRowHeight(i, -100.0 / count);
    for (const PromptRow& row : plan)
        AddRow(rows, row, start, end);
    rows->ShowLayout();
    container->Attach(rows->GetSafeHwnd(), kFillContainer);
    // Brings the ruler onto the same timeline the new rows were given.
    SetRulerTimeline(start, end);
}

void CPromptCtrl::SetRulerTimeline(const SysTime& start, const SysTime& end)
{
    auto* ruler = FindIn<CKelFE_ScaleSlider>(frame_, kRulerName);
    if (!ruler)
        return;
    SysTime shownStart, shownEnd;
    ruler->GetTimeRange(shownStart, shownEnd);
    if (start.Compare(shownStart) == 0 && end.Compare(shownEnd) == 0)
        return;
    // The range is the timeline's length in milliseconds: a five-minute timeline gives 0 to
    // 300000.
    ruler->SetRange(0, int32_t(end.DiffMs(start)));  // the time range's rate is taken from it
    ruler->SetTimeRange(start, end);
}

void CPromptCtrl::Rebuild()
{
    InitPromptFramex();
    InvalidateRect(GetSafeHwnd(), nullptr, true);
}

void CPromptCtrl::RequestRebuild()
{
    // Only one rebuild message is outstanding at a time. If PostMessage fails, the flag stays
    // false and the next request tries again.
    if (rebuildPosted_)
        return;
    rebuildPosted_ = PostMessage(GetSafeHwnd(), ControlNotifier::WM_FMODENGINE_UPDATE, WPARAM(intptr_t(kRebuildCode)), 0);
}

void CPromptCtrl::AddRow(CKelFrame* rows, const PromptRow& plan, const SysTime& start, const SysTime& end)
{
    // In the channel view, rows get top and bottom borders and top marks. The other views get a
    // top border only and bottom marks.
    const bool channels = viewMode_ == kChannelView;
    auto* row = new CKelFE_WavePrompt(rows);
    row->SetCell(plan.cell);
    row->SetName(plan.name);
    row->SetBkColor(kRowBackground);
    row->SetForeColor(kYellow);
    row->SetBorderInner(0, 1, 0, 0, 0xC0C0C0, EDGE_RAISED, channels ? BF_TOP | BF_BOTTOM : BF_TOP, -1);
    row->EnableMouseInput(1);
    row->EnableKeyboardInput(1);
    row->SetStyle(KFS_THUMB_RECT_SOLID);
    row->SetThumbSize(1, 12);
    row->SetThumbColor(kYellow);
    row->SetMarkStyle(channels ? KFS_MARKS_TOP : KFS_MARKS_BOTTOM);
    row->SetMarkSize(6, 6);
    row->EnableContextMenu(1);
    // BuildContextMenu receives this pointer back as its control argument and casts it to
    // CPromptCtrl.
    row->SetMenuCallback(&CPromptCtrl::BuildContextMenu, reinterpret_cast<uintptr_t>(this));
    row->AddLinkedWindow(GetSafeHwnd());
    // The sum view leaves its row unlabelled and later gives it a step of 100.
    if (viewMode_ != kSumView)
        row->SetLabel(plan.label);
    for (_FMODFile* file : plan.items) {
        row->AddItem(file->GetWave(), file->GetStartTime());
        // Each file's wave is placed at its start time and coloured by whether the file is
        // enabled.
        row->SetItemColour(file->IsEnabled() ? kEnabledItem : kDisabledItem, file->GetWave(), false);
    }
    // FindRowByFile, OnRowNotify, OnCommand and the text flags all read the file handle stored
    // here.
    row->SetUserData(plan.file);
    if (plan.flags) {
        // The command ids are used as the text flags' keys; OnKfeNotify reads a key back and sends
        // it as the command.
        row->SetItemText(kCmdActive, kActiveFlagText, FlagColour(plan.enabled));
        row->SetBkColor(RowBackground(plan.marked));
        row->SetItemText(kCmdMarked, kMarkedFlagText, FlagColour(plan.marked));
    }
    row->SetStartTime(start);
    row->SetEndTime(end);
    if (viewMode_ == kSumView)
        row->SetStep(100);
    if (!rows->Adopt(row))
        Trace("CPromptCtrl: row %s refused, the rows frame is full", plan.cell.c_str());
}

// --- Engine notifications ---

void CPromptCtrl::OnUpdateFMODEngine(int code)
{
    Trace("CPromptCtrl::OnUpdateFMODEngine() %d", code);
    if (!frame_ || !Engine())
        return;
    MyFMODEngine& engine = *Engine();
    // Position and timeline are read once, before the switch, and shared by every case that uses
    // them.
    const int32_t pos = int32_t(engine.GetPosition());
    const SysTime start = engine.GetStartTime();
    const SysTime end = engine.GetEndTime();
    switch (code) {
    case kRebuildCode:
        // Cleared before rebuilding so a notification that comes in meanwhile can post the next
        // rebuild.
        rebuildPosted_ = false;
        Rebuild();
        break;
    case _FMODEngine::kEngineFileAdded:
        // A call that adds many files sends this code once per file, but they still lead to a
        // single rebuild.
        RequestRebuild();
        break;
    case _FMODEngine::kEngineIndexChanged: {
        auto* ruler = FindIn<CKelFE_ScaleSlider>(frame_, kRulerName);
        if (!ruler)
            break;
        const CMarkArray marks = EngineMarks(engine);
        ruler->SetMarks(&marks);
        // The ruler and every row get the same mark array. If the ruler is missing, the rows are
        // not updated either.
        ForEachRow([&](CKelFE_WavePrompt* row) { row->SetMarks(&marks); });
        break;
    }
    case _FMODEngine::kEngineFilesChanged: {
        SetRulerTimeline(start, end);
        if (auto* ruler = FindIn<CKelFE_ScaleSlider>(frame_, kRulerName))
            ruler->SetValue(pos, KFE_DRAG);
        if (auto* info = FindIn<CKelFE_TextDisplay>(frame_, kTimeInfoName))
            info->SetText(PromptTimeInfo(start, end));
        break;
    }
    case _FMODEngine::kEnginePosition:
        SetRulerTimeline(start, end);
        ForEachRow([&](CKelFE_WavePrompt* row) {
            // A row's start and end times are set only when they differ from the engine's.
            if (row->GetStartTime().Compare(start) != 0)
                row->SetStartTime(start);
            if (row->GetEndTime().Compare(end) != 0)
                row->SetEndTime(end);
            row->SetValue(pos, KFE_DRAG);
        });
        break;
    default:
        break;
    }
}

void CPromptCtrl::OnUpdateFMODFile(int code, FileHandle file)
{
    Trace("CPromptCtrl::OnUpdateFMODFile() %d", code);
    if (file == 0 || !frame_ || !Engine())
        return;
    // Enabling or disabling a file changes the row plan and item colours, so the whole row set is
    // rebuilt.
    if (code == _FMODEngine::kFileEnabled) {
        RequestRebuild();
        return;
    }
    if (code != _FMODEngine::kFileMarked && code != _FMODEngine::kFileVolume && code != _FMODEngine::kFileBalance &&
        code != _FMODEngine::kFileEffect)
        return;
    // Only a row whose user data is this file is updated; any other row keeps its look.
    CKelFE_WavePrompt* row = FindRowByFile(file);
    if (!row)
        return;
    if (code == _FMODEngine::kFileMarked) {
        const bool marked = Engine()->IsFileMarked(file);
        row->SetBkColor(RowBackground(marked));
        row->SetItemText(kCmdMarked, kMarkedFlagText, FlagColour(marked));
    } else {
        // Volume, balance and effect changes are all shown in the row's label.
        row->SetLabel(PromptRowLabel(*Engine(), file));
    }
    InvalidateRect(row->GetSafeHwnd(), nullptr, true);
}

// --- Element notifications ---

// The pointer in lParam is only read once it is known to be one of this control's rows or
// one of their text flags; notifications of the ruler and the text displays are ignored.
void CPromptCtrl::OnKfeNotify(int code, LPARAM element)
{
    if (!Engine())
        return;
    CKelFE_WavePrompt* row = nullptr;
    const KelTextFlag* flag = nullptr;
    // Every row and text flag is compared on each notification; if several match, the last one
    // wins.
    ForEachRow([&](CKelFE_WavePrompt* candidate) {
        if (reinterpret_cast<LPARAM>(static_cast<CKelFrameElement*>(candidate)) == element)
            row = candidate;
        for (const auto& own : candidate->GetTextFlags()) {
            if (reinterpret_cast<LPARAM>(own.get()) == element)
                flag = own.get();
        }
    });
    // Only rows named kRowName whose window still exists are passed on, and only for codes from
    // KFE_PRESS through KFE_DBLCLICK.
    if (code >= KFE_PRESS && code <= KFE_DBLCLICK && row && IsWindow(row->GetSafeHwnd()) &&
        SameText(row->GetName(), kRowName))
        OnRowNotify(code, row);
    if (code != KFE_TEXTFLAG || !flag || !flag->owner)
        return;
    // Recorded before the command, so that currentRowCell_ names the row whose flag was clicked.
    currentRowCell_ = flag->owner->GetCell();
    const uint32_t id = uint32_t(flag->key);
    if (id == kCmdMarked || id == kCmdActive)
        Engine()->CommandHandler(id, flag->owner->GetUserData(), GroupFlag());
}

// A drag is framed by press and release. Press saves the engine state, pauses if playing and seeks
// to the row's value. Drag only moves the other rows, the ruler and the position text. Release
// seeks again and restores the saved state.
void CPromptCtrl::OnRowNotify(int code, CKelFE_WavePrompt* row)
{
    MyFMODEngine& engine = *Engine();
    const int32_t value = row->GetValue();
    switch (code) {
    case KFE_PRESS:
        engine.SaveState();
        if (engine.GetState() == _FMODEngine::kPlaying)
            engine.CommandHandler(kCmdPause, 0, false);
        engine.CommandHandler(kCmdUpdatePosition, uint32_t(value), false);
        break;
    case KFE_DRAG: {
        ForEachRow([&](CKelFE_WavePrompt* other) {
            // Setting the other rows with kNoNotify keeps them from sending their own drag
            // notifications back here.
            if (other != row && other->GetValue() != value)
                other->SetValue(value, kNoNotify);
        });
        auto* ruler = FindIn<CKelFE_ScaleSlider>(frame_, kRulerName);
        if (!ruler)
            break;
        ruler->SetValue(value, KFE_DRAG);
        if (auto* position = FindIn<CKelFE_TextDisplay>(frame_, kActPosName))
            position->SetText(ruler->FormatPosition());
        break;
    }
    case KFE_RELEASE:
        engine.CommandHandler(kCmdUpdatePosition, uint32_t(value), false);
        engine.RestoreState();
        break;
    case KFE_COMMAND:
        engine.CommandHandler(kCmdIndexSet, 0, false);
        break;
    case KFE_DBLCLICK:
        // The marked command carries the double-clicked row's file and the channel-view group
        // flag.
        currentRowCell_ = row->GetCell();
        engine.CommandHandler(kCmdMarked, row->GetUserData(), GroupFlag());
        break;
    }
}

// --- Menu and commands ---

void CPromptCtrl::BuildContextMenu(CKelFrameElement* element, uintptr_t control, int phase, HMENU menu)
{
    // Only phase 1 is handled, and only for elements of the rows frame.
    if (phase != 1 || !element || !SameText(element->GetFrameName(), kRowsFrameName))
        return;
    auto* self = reinterpret_cast<CPromptCtrl*>(control);
    if (!self->Engine())
        return;
    const auto* row = dynamic_cast<const CKelFE_WavePrompt*>(element);
    const FileHandle file = row ? row->GetUserData() : 0;
    // The sum view leaves the previous row cell in place.
    if (self->viewMode_ != kSumView)
        self->currentRowCell_ = element->GetCell();
    const CZemWaveApp* app = self->App();
    // Without an app object, default-built settings are used.
    AppendPromptMenu(menu, *self->Engine(), app ? static_cast<const ZemWaveSettings&>(*app) : ZemWaveSettings{},
                     self->viewMode_, file);
}

bool CPromptCtrl::OnCommand(uint32_t id, uint32_t notifyCode)
{
    if (!Engine())
        return false;
    MyFMODEngine& engine = *Engine();
    const auto changeView = [this](int mode) {
        viewMode_ = mode;
        RequestRebuild();
        return false;  // the base's routing goes on
    };
    // The engine's file count goes into ClassifyPromptCommand. Each view change posts a rebuild
    // and still returns false.
    switch (ClassifyPromptCommand(id, notifyCode, engine.GetFileCount())) {
    case PromptCommand::PassOn:
        return false;
    case PromptCommand::SumView:
        return changeView(kSumView);
    case PromptCommand::FileView:
        return changeView(kFileView);
    case PromptCommand::ChannelView:
        return changeView(kChannelView);
    case PromptCommand::RowFile: {
        CKelFrame* rows = GetRowsFrame();
        // If the remembered row is gone, the command is sent with handle 0.
        auto* row = rows ? dynamic_cast<CKelFE_WavePrompt*>(rows->FindElementByCell(currentRowCell_)) : nullptr;
        engine.CommandHandler(id, row ? row->GetUserData() : 0, GroupFlag());
        return true;
    }
    case PromptCommand::Engine:
        engine.CommandHandler(id, 0, false);
        return true;
    }
    return false;
}

// --- Dispatch ---

void CPromptCtrl::ShowMessage(const char* text) const
{
    MessageBox(GetSafeHwnd(), text, UserMessageBoxes::kCaption, MB_OK);
}

HRESULT CPromptCtrl::Call(const MemberCall& call, VARIANT* result)
{
    if (!Engine())
        return E_UNEXPECTED;
    MyFMODEngine& engine = *Engine();
    std::vector<_FMODFile*> files;
    // Dispatch is by member id; ids not listed here return DISP_E_MEMBERNOTFOUND.
    switch (call.member.id) {
    case 1:  // ViewMode; a put takes effect with the next Redraw
        if (!call.put) {
            *result = VARIANT::I2(int16_t(viewMode_));
            return S_OK;
        }
        // Stores the requested mode and marks the control modified without rebuilding.
        viewMode_ = RequestedViewMode(viewMode_, call.args[0].iVal);
        SetModifiedFlag();
        return S_OK;
    case 2: {  // AddFile: the new recording's handle, 0 when refused
        const FileHandle file = engine.AddFile(call.args[0].bstrVal);
        // Handle 0 means the engine refused the file; a message box is shown, and 0 is still
        // returned with S_OK.
        if (file == 0)
            ShowMessage("AddFileFailed");
        *result = VARIANT::I4(int32_t(file));
        return S_OK;
    }
    case 3:  // Redraw
        // Rows are rebuilt only when the engine's length is greater than 0.
        if (engine.GetLength() > 0)
            InitPromptFramex();
        return S_OK;
    case 4:  // RemoveAllFiles
    case 5:  // RemoveFile
        return S_OK;
    case 6:  // GetFileCount
        // The count is cut to 16 bits.
        engine.GetGroupFiles(files, nullptr);
        *result = VARIANT::I2(int16_t(files.size()));
        return S_OK;
    case 7: {  // GetFileHandle
        engine.GetGroupFiles(files, nullptr);
        const int index = call.args[0].iVal;
        *result = VARIANT::I4(index >= 0 && size_t(index) < files.size() ? int32_t(files[size_t(index)]->GetHandle()) : 0);
        return S_OK;
    }
    case 8:  // AddFilesFromControl
        ShowMessage("Function not implemented");
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
}
