/*
 * Checks PieceList, a growable list that takes its storage from the SmallPieceResource passed to
 * each growing call, using std::vector as the reference. The first test replays a scripted run of
 * appends, erasures, assignments, truncations, reservations and clears on both containers and
 * compares them after every step. The second fills twenty lists of rising length and releases only
 * one of them. The third hands a list pointers and references into its own storage while it
 * assigns, extends or appends.
 */
#include "ZemBaseLib/piecelist.h"

#include <gtest/gtest.h>
#include <string_view>
#include <vector>

namespace {

// Copies the list through its iterator range into a vector so that gtest can compare it with the
// expected vector and print both on a failure.
std::vector<int> Items(const PieceList<int>& list)
{
    return {list.begin(), list.end()};
}

}  // namespace

// Each step done to a list and to a vector alike: both hold the same items after it.
TEST(PieceList, EditsKeepTheSameItemsAsAVector)
{
    enum class Op { Append, Extend, EraseAt, Assign, Truncate, Reserve, Clear };
    // Trace of the script: Reserve 200 comes early so that later small appends fit without moving.
    // Truncate 50 meets a list of only 40 items. EraseAt 15 removes the last of sixteen items.
    // Assign 0 and Extend 0 feed empty input. Assign 300 and Extend 200 (1 + 3 + 200 = 204 items)
    // outgrow the reserved room.
    const struct {
        Op op;
        size_t n;
    } steps[] = {
        {Op::Append, 1},    {Op::Append, 2},     {Op::Append, 3},   {Op::EraseAt, 1},
        {Op::Reserve, 200}, {Op::Append, 4},     {Op::EraseAt, 2},  {Op::Assign, 40},
        {Op::Truncate, 50}, {Op::Truncate, 17},  {Op::EraseAt, 0},  {Op::EraseAt, 15},
        {Op::Assign, 300},  {Op::Append, 5},     {Op::Assign, 3},   {Op::Clear, 0},
        {Op::Append, 6},    {Op::Assign, 0},     {Op::Append, 7},   {Op::Extend, 3},
        {Op::Extend, 0},    {Op::Extend, 200},   {Op::EraseAt, 100}, {Op::Extend, 1},
    };
    SmallPieceResource pieces;
    PieceList<int> list;
    std::vector<int> expected;
    // Assigned and extended items are numbered from 100 upward, so each run differs from the small
    // appended values and from every earlier run.
    int next = 100;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto& step = steps[i];
        switch (step.op) {
        case Op::Append:
            list.Append(static_cast<int>(step.n), pieces);
            expected.push_back(static_cast<int>(step.n));
            break;
        case Op::EraseAt:
            list.Erase(list.begin() + step.n);
            expected.erase(expected.begin() + static_cast<long>(step.n));
            break;
        case Op::Assign:
        case Op::Extend: {
            std::vector<int> items;
            for (size_t k = 0; k < step.n; ++k)
                items.push_back(next++);
            if (step.op == Op::Assign) {
                list.Assign(items.data(), items.size(), pieces);
                expected = items;
            } else {
                list.Extend(items.data(), items.size(), pieces);
                expected.insert(expected.end(), items.begin(), items.end());
            }
            break;
        }
        case Op::Truncate:
            list.Truncate(step.n);
            // The reference clamps the size because Truncate is expected to leave a shorter list
            // alone. For example, Truncate 50 on 40 items keeps all 40.
            expected.resize(std::min(step.n, expected.size()));
            break;
        case Op::Reserve:
            list.Reserve(step.n, pieces);
            // Only a lower bound on capacity is checked, because the exact growth policy is not
            // fixed here.
            EXPECT_GE(list.capacity(), step.n);
            break;
        case Op::Clear:
            list.Clear();
            expected.clear();
            break;
        }
        // ASSERT stops at the first step where the two differ, so later steps do not report
        // failures that only follow from it.
        ASSERT_EQ(Items(list), expected) << "after step " << i;
        ASSERT_GE(list.capacity(), list.size());
    }
}

// Lists beyond the largest piece come from the heap and are left to the resource: a
// sanitizer build reports any that is lost.
TEST(PieceList, ListsLeftOutGoWithTheirResource)
{
    SmallPieceResource pieces;
    // List i receives i * 50 items, so the lengths run from 0 to 950.
    std::vector<PieceList<int>> lists(20);
    for (size_t i = 0; i < lists.size(); ++i) {
        for (int k = 0; k < static_cast<int>(i * 50); ++k)
            lists[i].Append(k, pieces);
    }
    for (size_t i = 0; i < lists.size(); ++i) {
        ASSERT_EQ(lists[i].size(), i * 50);
        if (i > 0) {
            // Values are appended from 0, so the last item of list i is i * 50 - 1. List 0 is
            // skipped because it has no last item.
            EXPECT_EQ(lists[i][i * 50 - 1], static_cast<int>(i * 50 - 1));
        }
    }
    // Only list 7 is handed back; the other nineteen are not released here.
    lists[7].Release(pieces);
}

// A list given its own items, in place or while it moves to more room.
TEST(PieceList, TakesItsOwnItems)
{
    const std::string_view text = "0123456789abcdefghijklmnopqrstuvwxyz";
    const struct {
        const char* what;
        size_t from;
        size_t count;
        bool extend;
        std::string_view result;
    } cases[] = {
        {"assign all", 0, 36, false, text},
        {"assign a tail", 30, 6, false, "uvwxyz"},
        {"extend by a head, growing", 0, 10, true, "0123456789abcdefghijklmnopqrstuvwxyz0123456789"},
        {"extend by all, growing", 0, 36, true,
         "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz"},
    };
    for (const auto& c : cases) {
        SmallPieceResource pieces;
        PieceList<char> list;
        // Each case starts from the same 36 characters. The source pointer then lies inside the
        // list's own buffer, so Assign and Extend must read the items before the storage they live
        // in is overwritten or replaced.
        list.Assign(text.data(), text.size(), pieces);
        if (c.extend)
            list.Extend(list.data() + c.from, c.count, pieces);
        else
            list.Assign(list.data() + c.from, c.count, pieces);
        EXPECT_EQ(std::string_view(list.data(), list.size()), c.result) << c.what;
    }
    SmallPieceResource pieces;
    PieceList<int> numbers;
    numbers.Append(7, pieces);
    for (int i = 0; i < 6; ++i)
        numbers.Append(numbers[0], pieces);
    EXPECT_EQ(Items(numbers), std::vector<int>(7, 7)) << "an item of its own appended while the list grows";
}
