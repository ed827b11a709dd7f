/*
 * Shows the engine's group files in a report list, one row per file, with the file's handle stored
 * as the row's item data so that a row can be found again by handle. Create builds the window and
 * sends every message to WindowProc. On WM_CREATE, InitColumns sets the columns and Refill adds
 * every file as a full row. Later UpdateItem calls carry an engine file code and rewrite only the
 * columns that code affects. Check box clicks and popup menu choices change no row here: they go
 * to the engine's CommandHandler through RunCommand.
 */
#include "zemWave/mylistctrl_playlist.h"

#include "zemWave/modulemenus.h"
#include "zemWave/playlistrowtext.h"

#include "ui/input.h"
#include "ui/window.h"

#include <vector>

using namespace zem;

namespace {

// ORed into whatever extended styles the list already has: a check box per row, draggable column
// headers and selection of the whole row.
constexpr uint32_t kListExtendedStyles = LVS_EX_CHECKBOXES | LVS_EX_HEADERDRAGDROP | LVS_EX_FULLROWSELECT;
// OnCmdMsg returns false for this id, so the message falls through to DefListViewProc.
constexpr uint32_t kSliderRedrawCommand = 2009;  // the slider's own; never the engine's
// BuildPopup asks the engine for effect slots 0 through 9 when it fills the filter submenu.
constexpr int kEffectSlots = 10;
// UpdateItem also forces this code for a row it has just inserted, whatever code it was called
// with.
constexpr int kFullRow = 0;  // file code 0, and what Refill asks for

struct ColumnForm {
    const char* title;
    int width;
};
// InitColumns inserts entry n at column n, and SetText uses the Column value directly as the
// subitem index, so this order must match the Column enumerators. The AudioPath column has width
// 0, so it takes no visible space but still holds each row's file name.
constexpr ColumnForm kColumns[CMyListCtrl_PlayList::kColumnCount] = {
    {"Status", 60}, {"CallID", 60}, {"Kanal", 100}, {"Datum", 70}, {"Beginn", 60}, {"Dauer", 60},
    {"Transfer", 60}, {"Effekt", 80}, {"Volume", 60}, {"Balance", 60}, {"AudioPath", 0},
};

// The check box as the list's handler counts it: 0 unchecked (or no image), 1 checked.
UINT CheckIndex(UINT state)
{
    // With list view check boxes, state image 1 is the empty box and 2 is the ticked one. So image
    // 2 gives 1, image 1 gives 0, and a state with no image bits (0) also gives 0.
    const UINT image = STATEIMAGEINDEX(state);
    return image == 0 ? 0 : image - 1;
}

}  // namespace

// Only stores the owner, the engine reference and the filter option; the window itself is made
// later by Create. The module menus are registered here, before any popup can look up the volume
// menu.
CMyListCtrl_PlayList::CMyListCtrl_PlayList(HWND owner, MyFMODEngine& engine, bool uicEnabled)
    : owner_(owner), engine_(engine), uicEnabled_(uicEnabled)
{
    RegisterModuleMenus();
}

// popup_ is non-null only while a popup is being tracked, so this frees a menu whose tracking loop
// outlived the object.
CMyListCtrl_PlayList::~CMyListCtrl_PlayList()
{
    if (popup_)
        DestroyMenu(popup_);
    if (IsWindow(hwnd_))
        DestroyWindow(hwnd_);
}

bool CMyListCtrl_PlayList::Create(uint32_t style, const RECT& rect, HWND parent, uintptr_t id)
{
    // Width and height come from the rectangle's corners: {10, 20, 110, 220} gives 100 by 200.
    // WM_CREATE reaches WindowProc before CreateListView returns, and it has already set hwnd_;
    // this assignment only repeats that value.
    hwnd_ = CreateListView(style, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent, id,
                           [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
                               return WindowProc(hwnd, message, wParam, lParam);
                           });
    return hwnd_ != nullptr;
}

LRESULT CMyListCtrl_PlayList::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        // Set here because hwnd_ is still unassigned while creation is running. The default
        // handler runs first so the control exists before InitColumns inserts columns and rows.
        hwnd_ = hwnd;
        DefListViewProc(hwnd, message, wParam, lParam);
        InitColumns();
        return 0;
    case WM_NCDESTROY:
        DefListViewProc(hwnd, message, wParam, lParam);
        // Cleared after the default handling so UpdateItem's null check and the destructor's
        // IsWindow test both skip the dead window.
        hwnd_ = nullptr;
        return 0;
    case WM_RBUTTONDOWN:
        // Opens the popup without passing the click to the default handler.
        OnRButtonDown({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_COMMAND:
        if (OnCmdMsg(LOWORD(wParam), HIWORD(wParam)))
            return 0;
        break;
    // The list's own notifications, reflected back to it. For LVN_ITEMCHANGING, a nonzero return
    // cancels the change.
    case OCM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->code == LVN_ITEMCHANGING)
            return OnItemChanging(*reinterpret_cast<const NMLISTVIEW*>(lParam));
        if (header->code == LVN_KEYDOWN)
            return 0;  // the list's own key handling stays
        break;
    }
    default: break;
    }
    return DefListViewProc(hwnd, message, wParam, lParam);
}

void CMyListCtrl_PlayList::InitColumns()
{
    // Keeps the styles already set and adds the three above.
    ListView_SetExtendedStyle(hwnd_, ListView_GetExtendedStyle(hwnd_) | kListExtendedStyles);
    ListView_SetBkColor(hwnd_, RGB(0, 0, 0));
    ListView_SetTextBkColor(hwnd_, RGB(0, 0, 0));
    ListView_SetTextColor(hwnd_, RGB(255, 255, 255));
    for (int column = 0; column < kColumnCount; ++column)
        ListView_InsertColumn(hwnd_, column, kColumns[column].title, kColumns[column].width);
    // Runs after the columns exist, because UpdateItem writes into every column.
    Refill();
}

void CMyListCtrl_PlayList::Refill()
{
    // Clearing first means a file the engine no longer lists leaves no row behind; each file is
    // then inserted again as a new full row.
    ListView_DeleteAllItems(hwnd_);
    std::vector<_FMODFile*> files;
    engine_.GetGroupFiles(files, nullptr);
    for (const _FMODFile* file : files)
        UpdateItem(file->GetHandle(), kFullRow);
}

void CMyListCtrl_PlayList::SetText(int item, Column column, const std::string& text)
{
    ListView_SetItemText(hwnd_, item, column, text);
}

void CMyListCtrl_PlayList::UpdateItem(FileHandle handle, int code)
{
    // The handle comes from a posted message: the file may be gone by now.
    const _FMODFile* file = engine_.FindFile(handle);
    if (!file || !hwnd_)
        return;
    // Returns -1 when no row carries this handle yet.
    int item = ListView_FindItemData(hwnd_, LPARAM(handle));
    if (item < 0) {
        // New rows go at the end. The handle is stored right after insertion, so until then the
        // row's item data is 0, which OnItemChanging ignores.
        item = ListView_InsertItem(hwnd_, ListView_GetItemCount(hwnd_), "");
        ListView_SetItemData(hwnd_, item, LPARAM(handle));
        code = kFullRow;
    }
    bool full = code == kFullRow;
    // The engine reports a checked header as "enabled" only: without a look at the wave the
    // row would say "Checking" until the full load starts.
    if (full || code == _FMODEngine::kFileEnabled || code == _FMODEngine::kFileLoaded ||
        code == _FMODEngine::kFileLoading || code == _FMODEngine::kFileInitFailed) {
        // A file without a wave is shown as kStateNone at 0 percent.
        const _Wave* wave = file->GetWave();
        const uint32_t state = wave ? wave->GetState() : _Wave::kStateNone;
        SetText(item, kTransfer, TransferText(state, wave ? wave->GetLoadPercent() : 0.0));
        full = full || state == _Wave::kStateLoaded;  // loaded: length and all are known now
    }
    if (full || code == _FMODEngine::kFileEnabled) {
        const bool enabled = engine_.GetFileEnabled(handle);
        // This fires LVN_ITEMCHANGING. OnItemChanging sees that the box now agrees with the engine
        // and lets the change through.
        ListView_SetCheckState(hwnd_, item, enabled);
        SetText(item, kStatus, enabled ? "Aktiv" : "Inaktiv");
    }
    if (full || code == _FMODEngine::kFileEffect) {
        const int slot = file->GetEffect();
        // A negative slot means no effect. A slot the engine has no effect for also shows "kein".
        const std::optional<_FMODEffect> effect = slot < 0 ? std::nullopt : engine_.GetEffect(slot);
        SetText(item, kEffect, effect ? effect->name : "kein");
    }
    if (full || code == _FMODEngine::kFileVolume)
        SetText(item, kVolume, VolumeText(engine_.GetFileVolume(handle)));
    if (full || code == _FMODEngine::kFileBalance)
        SetText(item, kBalance, BalanceText(engine_.GetFileBalance(handle)));
    // Partial updates end here; the remaining columns change only on a full row.
    if (!full)
        return;
    SetText(item, kChannel, engine_.GetFileGroup(handle));
    // The start time is formatted once and then split into its date and time-of-day columns.
    const std::string start = StartTimeText(file->GetStartTime());
    SetText(item, kDate, DateText(start));
    SetText(item, kBegin, BeginText(start));
    SetText(item, kDuration, DurationText(file->GetLength()));
    SetText(item, kAudioPath, file->GetName());
    SetText(item, kCallId, file->GetInfo("callid"));
}

// Returns 1 to cancel any check box click that disagrees with the engine, and in that case sends
// kCmdActive for the clicked row's file. The box changes later, only through UpdateItem. A return
// of 0 lets selection, focus and engine-driven changes through.
LRESULT CMyListCtrl_PlayList::OnItemChanging(const NMLISTVIEW& change)
{
    const auto handle = FileHandle(change.lParam);
    // A handle of 0 is a row still being inserted. A state of 0 on either side carries no check
    // box image to compare.
    if (handle == 0 || change.uOldState == 0 || change.uNewState == 0)
        return 0;
    const UINT before = CheckIndex(change.uOldState);
    const UINT after = CheckIndex(change.uNewState);
    if (before == after)
        return 0;  // selection or focus
    const bool enabled = engine_.GetFileEnabled(handle);
    if (enabled == (after != 0))
        return 0;  // the box follows the engine
    // The engine decides: it reports the new flag, which then sets the box.
    if (ListView_GetSelectedCount(hwnd_) > 0)
        RunCommand(kCmdActive, handle);
    // The click is cancelled even when no row is selected and no command was sent.
    return 1;
}

// The caller owns the returned menu. Effect entries get id kCmdFirstEffect plus their slot, so
// slot 3 gives kCmdFirstEffect + 3. Slots with no effect, or with an effect that has an empty
// name, are skipped, so the ids can have gaps.
HMENU CMyListCtrl_PlayList::BuildPopup()
{
    HMENU popup = CreatePopupMenu();
    if (!popup)
        return nullptr;
    AppendMenu(popup, MF_STRING, kCmdStartPause, "Play/Pause");
    AppendMenu(popup, MF_STRING, kCmdStop, "Stop");
    AppendMenu(popup, MF_SEPARATOR, 0);
    if (uicEnabled_) {
        HMENU filters = CreatePopupMenu();
        if (!filters) {
            DestroyMenu(popup);
            return nullptr;
        }
        AppendMenu(filters, MF_STRING, kCmdNoEffect, "Kein Filter");
        for (int slot = 0; slot < kEffectSlots; ++slot) {
            const std::optional<_FMODEffect> effect = engine_.GetEffect(slot);
            if (effect && !effect->name.empty())
                AppendMenu(filters, MF_STRING, kCmdFirstEffect + uint32_t(slot), effect->name);
        }
        // A submenu appended with MF_POPUP belongs to the parent menu and is destroyed with it.
        AppendMenu(popup, MF_POPUP, reinterpret_cast<uintptr_t>(filters), "UICF Frequenzfilter");
    }
    if (HMENU volume = LoadMenu(kVolumeMenuId))
        AppendMenu(popup, MF_POPUP, reinterpret_cast<uintptr_t>(volume), "Lautst\xE4rke");
    AppendMenu(popup, MF_SEPARATOR, 0);
    return popup;
}

// The list window owns the tracked menu. Because no TPM_RETURNCMD flag is given, the chosen item
// arrives as a WM_COMMAND to WindowProc and from there goes to OnCmdMsg.
void CMyListCtrl_PlayList::OnRButtonDown(POINT point)
{
    const HWND hwnd = hwnd_;
    ClientToScreen(hwnd, &point);
    const HMENU popup = BuildPopup();
    if (!popup)
        return;
    // Recorded so the destructor can free the menu if this object is deleted while the menu is
    // open.
    popup_ = popup;
    TrackPopupMenu(popup, 0, point.x, point.y, hwnd);
    // The menu's loop may have closed the list and deleted this object: locals only, and the
    // member only while the window (which this object destroys) still exists.
    DestroyMenu(popup);  // with its submenus
    if (IsWindow(hwnd))
        popup_ = nullptr;
}

// Returns false for commands with a notification code (menu commands carry 0) and for the slider's
// redraw id. All other commands count as handled. With no rows selected, the command runs once
// with handle 0. Otherwise it runs once per selected handle: Stop with three rows selected makes
// three calls. If rows are selected but none carries a handle, no command runs.
bool CMyListCtrl_PlayList::OnCmdMsg(uint32_t id, int notifyCode)
{
    if (notifyCode != 0 || id == kSliderRedrawCommand)
        return false;
    std::vector<FileHandle> files;
    bool anySelected = false;
    for (int item = ListView_GetNextItem(hwnd_, -1, LVNI_SELECTED); item >= 0;
         item = ListView_GetNextItem(hwnd_, item, LVNI_SELECTED)) {
        anySelected = true;
        if (const auto file = FileHandle(ListView_GetItemData(hwnd_, item)))
            files.push_back(file);
    }
    if (!anySelected)
        RunCommand(id, 0);
    else if (id == kCmdStartPause && !files.empty())
        RunCommand(id, files.front());  // a toggle: once, or two rows cancel each other out
    else
        for (const FileHandle file : files)
            RunCommand(id, file);
    return true;
}

// Every command from this list reaches the engine here, always with false as the last argument.
void CMyListCtrl_PlayList::RunCommand(uint32_t id, FileHandle file) { engine_.CommandHandler(id, file, false); }
