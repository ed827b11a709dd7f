/*
 * Keeps popup menus as records of items in a handle table and answers the menu calls on them.
 * Menus are found only on the UI thread, so on any other thread every handle looks invalid. Items
 * are looked up by position within one menu, or by command id in a depth-first search through
 * submenus. TrackPopupMenu gets a choice from a test hook or from a QMenu tree built from the
 * records, maps it back to its command id and posts it as WM_COMMAND unless the caller asked for
 * it to be returned. Menu resources are builder functions registered by id and run by LoadMenu.
 */
#include "ui/menu.h"

#include "base/handletable.h"
#include "ui/application.h"
#include "ui/input.h"
#include "ui/internal/dispatcher.h"
#include "ui/internal/hooks.h"
#include "ui/internal/procedurecall.h"
#include "ui/window.h"

#include <QAction>
#include <QMenu>

#include <map>
#include <memory>
#include <vector>

namespace zem {
namespace {

struct MenuItem {
    // Holds every bit passed to AppendMenu, including MF_BYPOSITION or MF_POPUP.
    UINT flags = 0;
    // Zero for a submenu entry, whose handle sits in submenu instead.
    uintptr_t id = 0;
    std::string text;
    HMENU submenu = nullptr;
};

struct MenuRecord {
    std::vector<MenuItem> items;
};

HandleTable<MenuRecord, 20>& Menus()
{
    static HandleTable<MenuRecord, 20> menus;
    return menus;
}

uint32_t Id(HMENU menu) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(menu)); }

std::shared_ptr<MenuRecord> Find(HMENU menu) { return IsUiThread() ? Menus().Find(Id(menu)) : nullptr; }

// By position, or by command id searched through the submenus too.
MenuItem* FindItem(HMENU menu, UINT item, UINT flags)
{
    auto record = Find(menu);
    if (!record)
        return nullptr;
    // A position counts only within this menu; it never reaches into submenus.
    if (flags & MF_BYPOSITION)
        return item < record->items.size() ? &record->items[item] : nullptr;
    // Depth first: a submenu is searched before the later items of its own menu, so when an id
    // appears twice the first match in that order wins. Separators never match, even when they
    // carry the id.
    for (MenuItem& entry : record->items) {
        if (entry.submenu) {
            if (MenuItem* found = FindItem(entry.submenu, item, flags))
                return found;
        } else if (!(entry.flags & MF_SEPARATOR) && entry.id == item) {
            return &entry;
        }
    }
    return nullptr;
}

UINT ChangeState(HMENU menu, UINT item, UINT flags, UINT bits)
{
    MenuItem* entry = FindItem(menu, item, flags);
    if (!entry)
        return kMenuFailed;
    // Returns the earlier state of the bits. For example, a checked item changed with flags that
    // lack MF_CHECKED loses the check and returns MF_CHECKED.
    const UINT previous = entry->flags & bits;
    entry->flags = (entry->flags & ~bits) | (flags & bits);
    return previous;
}

// One map collects the actions of every level, so a choice made in a nested QMenu still maps back
// to its id.
void Fill(QMenu& qmenu, HMENU menu, std::map<QAction*, uintptr_t>& ids)
{
    auto record = Find(menu);
    if (!record)
        return;
    for (const MenuItem& item : record->items) {
        const QString text = QString::fromLatin1(item.text.data(), qsizetype(item.text.size()));
        if (item.flags & MF_SEPARATOR) {
            qmenu.addSeparator();
        } else if (item.submenu) {
            Fill(*qmenu.addMenu(text), item.submenu, ids);
        } else {
            QAction* action = qmenu.addAction(text);
            // An item is checkable only while it is checked, so unchecked items show no check box.
            action->setCheckable(item.flags & MF_CHECKED);
            action->setChecked(item.flags & MF_CHECKED);
            action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
            ids[action] = item.id;
        }
    }
}

uintptr_t AskPerson(HMENU menu, int x, int y)
{
    // With no screen there is nothing to show, so the result is 0, meaning no choice.
    if (ui::IsHeadless())
        return 0;
    QMenu qmenu;
    std::map<QAction*, uintptr_t> ids;
    Fill(qmenu, menu, ids);
    QAction* chosen = ui::ExecPopup(qmenu, QPoint(x, y));
    const auto found = ids.find(chosen);
    // A null action, or one not in the map, gives 0.
    return found == ids.end() ? 0 : found->second;
}

std::map<uint32_t, std::function<HMENU()>>& Resources()
{
    static std::map<uint32_t, std::function<HMENU()>> resources;
    return resources;
}

}  // namespace

HMENU CreatePopupMenu()
{
    if (!IsUiThread())
        return nullptr;
    return reinterpret_cast<HMENU>(static_cast<uintptr_t>(Menus().Add(std::make_shared<MenuRecord>())));
}

bool AppendMenu(HMENU menu, UINT flags, uintptr_t idOrSubmenu, const std::string& text)
{
    auto record = Find(menu);
    if (!record)
        return false;
    // Fields are given in declaration order: flags, id, text, submenu.
    MenuItem item{flags, idOrSubmenu, text, nullptr};
    if (flags & MF_POPUP) {
        item.submenu = reinterpret_cast<HMENU>(idOrSubmenu);
        item.id = 0;
        // The submenu must be a live menu. Only a menu appended directly to itself is rejected.
        if (!Find(item.submenu) || item.submenu == menu)
            return false;
    }
    record->items.push_back(item);
    return true;
}

UINT CheckMenuItem(HMENU menu, UINT item, UINT flags) { return ChangeState(menu, item, flags, MF_CHECKED); }
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags) { return ChangeState(menu, item, flags, MF_GRAYED | MF_DISABLED); }

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    const MenuItem* entry = FindItem(menu, item, flags);
    // Stored flags can include MF_BYPOSITION from AppendMenu; it is masked out so it does not show
    // up as a state.
    return entry ? entry->flags & ~UINT(MF_BYPOSITION) : kMenuFailed;
}

int GetMenuItemCount(HMENU menu)
{
    auto record = Find(menu);
    return record ? int(record->items.size()) : -1;
}

int GetMenuItemID(HMENU menu, int position)
{
    // A negative position is rejected before the cast to UINT, which would turn it into a huge
    // index.
    const MenuItem* entry = position < 0 ? nullptr : FindItem(menu, UINT(position), MF_BYPOSITION);
    // Submenu entries and separators have no command id, so they give -1.
    if (!entry || entry->submenu || (entry->flags & MF_SEPARATOR))
        return -1;
    return int(entry->id);
}

HMENU GetSubMenu(HMENU menu, int position)
{
    const MenuItem* entry = position < 0 ? nullptr : FindItem(menu, UINT(position), MF_BYPOSITION);
    return entry ? entry->submenu : nullptr;
}

std::string GetMenuString(HMENU menu, UINT item, UINT flags)
{
    const MenuItem* entry = FindItem(menu, item, flags);
    return entry ? entry->text : std::string();
}

bool DestroyMenu(HMENU menu)
{
    auto record = Find(menu);
    if (!record)
        return false;
    // The local record keeps the items readable after the removal. Submenus are destroyed
    // recursively with their parent.
    Menus().Remove(Id(menu));
    for (const MenuItem& item : record->items) {
        if (item.submenu)
            DestroyMenu(item.submenu);
    }
    return true;
}

uintptr_t TrackPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner)
{
    if (!Find(menu))
        return 0;
    uintptr_t chosen = 0;
    // Exceptions from the hook or the popup are traced, and chosen stays 0.
    try {
        const auto& hook = ui::TestHooks().menu;
        chosen = hook ? hook(menu) : AskPerson(menu, x, y);
    } catch (...) {
        ui::TraceFailure("menu hook");
    }
    // The command is posted, so the owner gets it only after this call returns. TPM_RETURNCMD
    // suppresses it. MAKEWPARAM keeps the id in the low word.
    if (chosen != 0 && !(flags & TPM_RETURNCMD))
        PostMessage(owner, WM_COMMAND, MAKEWPARAM(int(chosen), 0), 0);
    return chosen;
}

void RegisterMenuResource(uint32_t id, std::function<HMENU()> build)
{
    // Registering an id a second time replaces its builder.
    Resources()[id] = std::move(build);
}

HMENU LoadMenu(uint32_t id)
{
    const auto found = Resources().find(id);
    // The builder runs again on each load. A missing id, or a call off the UI thread, gives null
    // without running the builder.
    return found == Resources().end() || !IsUiThread() ? nullptr : found->second();
}

}  // namespace zem
