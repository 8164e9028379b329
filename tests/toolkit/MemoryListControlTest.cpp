/*
 * Tests of the list control that keeps its rows in memory, and of the helper that groups row
 * numbers into runs. Both list tests are tables: each case fills a list with the rows a to h, sets
 * the selection mark, makes one edit, and compares the rows left, the mark and the number of
 * changes counted. The counter has to be reset after filling, or the setup would be counted as
 * well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "toolkit/CMemoryListControl.h"
#include "toolkit/RowRuns.h"

namespace velmar {
namespace {

TEST(RowRuns, SplitsAscendingRowsIntoRuns)
{
    struct Case {
        std::vector<std::int32_t> rows;
        std::vector<RowRun> runs;
    };
    // A run is a first row and a count, so rows 5, 6 and 7 become {5, 3}. No rows give no runs,
    // and a single row is a run of one.
    const Case cases[] = {
        {{}, {}},
        {{4}, {{4, 1}}},
        {{0, 1, 2, 3}, {{0, 4}}},
        {{0, 2, 4}, {{0, 1}, {2, 1}, {4, 1}}},
        {{1, 2, 5, 6, 7, 9}, {{1, 2}, {5, 3}, {9, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RowRunsOf(c.rows), c.runs) << "first of " << c.rows.size() << " rows";
}

// Rows named by their first text, so a check sees which rows are left.
void Fill(CMemoryListControl& list, int n)
{
    list.DeleteAllItems();
    for (int i = 0; i < n; ++i) {
        list.InsertItem(i, 0);
        list.SetItemText(i, 1, std::u16string(1, static_cast<char16_t>(u'a' + i)));
    }
    // Taking the count sets it back to zero, so each case starts from there.
    list.TakeRowChanges();
}

std::u16string Names(CMemoryListControl& list)
{
    std::u16string names;
    // Newly inserted rows have no text yet and appear as a dot, which shows where they went.
    for (const auto& row : list.Rows())
        names += row.texts[1].empty() ? u"." : row.texts[1];
    return names;
}

TEST(MemoryListControl, RunsAreRemovedAndInsertedAsOneChange)
{
    struct Case {
        const char* name;
        bool insert;
        std::int32_t first;
        std::int32_t count;
        // A mark of -1 means there is none, which is the result when the marked row is deleted.
        std::int32_t markBefore;
        std::u16string rows;
        std::int32_t markAfter;
        int changes;
    };
    // Deleting cuts the run to the rows that exist: from -2 with count 3 only row 0 goes, and the
    // mark moves from 4 to 3. Inserting moves the start instead and keeps the count: at -4 both
    // rows go in at the front. In the huge case, 1 + 0x7fffffff does not fit in 32 bits, so the
    // end can't be found by a plain sum.
    const Case cases[] = {
        {"delete a middle run", false, 2, 3, 6, u"abfgh", 3, 1},
        {"delete a run holding the mark", false, 2, 3, 3, u"abfgh", -1, 1},
        {"delete before the mark leaves it alone", false, 5, 2, 1, u"abcdeh", 1, 1},
        {"delete past the end is cut", false, 6, 100, 7, u"abcdef", -1, 1},
        {"delete from below the front is cut", false, -2, 3, 4, u"bcdefgh", 3, 1},
        {"delete nothing", false, 3, 0, 4, u"abcdefgh", 4, 0},
        {"delete after the end", false, 8, 2, 4, u"abcdefgh", 4, 0},
        {"delete with a huge count", false, 1, 0x7fffffff, 0, u"a", 0, 1},
        {"insert in the middle", true, 3, 2, 5, u"abc..defgh", 7, 1},
        {"insert at the mark", true, 3, 2, 3, u"abc..defgh", 5, 1},
        {"insert past the end goes to the end", true, 40, 1, 2, u"abcdefgh.", 2, 1},
        {"insert before the front goes to the front", true, -4, 2, 0, u"..abcdefgh", 2, 1},
        {"insert nothing", true, 3, 0, 3, u"abcdefgh", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMemoryListControl list;
        Fill(list, 8);
        list.SetSelectionMark(c.markBefore, false);
        // With row 0 selected, an insertion at the front would show if new rows took over the
        // selection of the row they push down.
        list.SetItemSelected(0, true);
        if (c.insert) {
            const std::int32_t at = list.InsertItems(c.first, c.count, kImagePaused);
            EXPECT_EQ(at, std::clamp(c.first, 0, 8));
            const auto rows = list.Rows();
            for (std::int32_t i = 0; i < c.count; ++i) {
                const auto& row = rows[static_cast<std::size_t>(at + i)];
                EXPECT_EQ(row.image, kImagePaused);
                EXPECT_FALSE(row.selected) << "new rows are not selected";
            }
        } else {
            const RowRun run{c.first, c.count};
            list.DeleteItems(std::span<const RowRun>(&run, 1));
        }
        EXPECT_EQ(Names(list), c.rows);
        EXPECT_EQ(list.GetItemCount(), static_cast<std::int32_t>(c.rows.size()));
        EXPECT_EQ(list.GetSelectionMark(), c.markAfter);
        EXPECT_EQ(list.TakeRowChanges(), c.changes);
    }
}

TEST(MemoryListControl, ManyRunsGoInOnePass)
{
    struct Case {
        const char* name;
        std::vector<RowRun> runs;
        std::int32_t markBefore;
        std::u16string rows;
        std::int32_t markAfter;
        int changes;
    };
    // All runs use the row numbers from before the call. For every other row, four rows go before
    // the mark, so it moves from 7 to 3. In the overlap case rows 1 to 4 go once each, and the
    // mark moves from 6 to 2. A run wholly past the end adds no change.
    const Case cases[] = {
        {"every other row", {{0, 1}, {2, 1}, {4, 1}, {6, 1}}, 7, u"bdfh", 3, 4},
        {"all but one", {{0, 3}, {4, 4}}, 3, u"d", 0, 2},
        {"all", {{0, 8}}, 5, u"", -1, 1},
        {"the mark in the second run", {{1, 1}, {3, 2}}, 4, u"acfgh", -1, 2},
        {"the mark between runs", {{1, 1}, {5, 2}}, 3, u"acdeh", 2, 2},
        {"runs past the end are cut or dropped", {{6, 5}, {9, 2}}, 2, u"abcdef", 2, 1},
        {"an overlap counts once", {{1, 3}, {2, 3}}, 6, u"afgh", 2, 2},
        {"no runs", {}, 4, u"abcdefgh", 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMemoryListControl list;
        Fill(list, 8);
        list.SetSelectionMark(c.markBefore, false);
        list.DeleteItems(c.runs);
        EXPECT_EQ(Names(list), c.rows);
        EXPECT_EQ(list.GetSelectionMark(), c.markAfter);
        EXPECT_EQ(list.TakeRowChanges(), c.changes);
    }
}

}  // namespace
}  // namespace velmar
