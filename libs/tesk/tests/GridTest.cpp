/*
 * Exercises the Grid container of width by height cells addressed as (x, y), and the text Table
 * whose rows go through it. At and operator() are checked accessors: out-of-range indices throw
 * std_ext::OutOfBounds, which derives from std::out_of_range, and log one critical entry naming
 * the accessor. Further tests pin the visiting order, the flips, resizing that keeps cells at
 * their coordinates, copy and move, and rectangle fills. The Table tests compare whole renderings
 * and show that SetRow reports bad rows through Grid::At.
 */
#include <tesk/core/Grid.h>
#include <tesk/core/Table.h>

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using tesk::Grid;
using tesk::Table;
using utils::LogEntry;

// The cells as "column strings", x outer, for compact comparisons.
std::vector<std::string> Columns(Grid<std::string>& grid)
{
    // Each string joins one column's cells from y = 0 upward, so {"prx", "qsx", "xxx"} means
    // column 0 holds p, r and x.
    std::vector<std::string> columns(grid.GetWidth());
    for (size_t x = 0; x < grid.GetWidth(); ++x)
        for (size_t y = 0; y < grid.GetHeight(); ++y)
            columns[x] += grid.At(x, y);
    return columns;
}

TEST(GridTest, CheckedAccessThrowsAndLogsOnce)
{
    tesk_test::LogCapture log;
    // A grid three wide and two high, with every cell set to 7.
    Grid<unsigned> grid(3, 2, 7u);
    EXPECT_EQ(3u, grid.GetWidth());
    EXPECT_EQ(2u, grid.GetHeight());
    grid.At(2, 1) = 5;
    EXPECT_EQ(5u, grid(2, 1));
    EXPECT_TRUE(grid.IsInBounds(2, 1));
    EXPECT_FALSE(grid.IsInBounds(3, 0));
    EXPECT_FALSE(grid.IsInBounds(0, 2));
    EXPECT_EQ(0u, log.Count());

    struct Case
    {
        size_t x, y;
        bool callOperator;
        const char* message;
        const char* operation;
    };
    // size_t(-1) is the largest size_t; the message prints it in full, and this expected text
    // assumes a 64-bit size_t.
    const Case cases[] = {
        {3, 0, false, "Grid element index (3, 0) out of bounds", "tesk::Grid::At"},
        {0, 2, true, "Grid element index (0, 2) out of bounds", "tesk::Grid::operator()"},
        {size_t(-1), 1, false, "Grid element index (18446744073709551615, 1) out of bounds", "tesk::Grid::At"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        log.Clear();
        try
        {
            if (c.callOperator)
                grid(c.x, c.y) = 1;
            else
                std::as_const(grid).At(c.x, c.y);
            FAIL() << "no exception";
        }
        catch (const std::out_of_range& e)
        {
            // The exception is caught through its standard base but must be the library's own
            // type.
            EXPECT_NE(nullptr, dynamic_cast<const std_ext::OutOfBounds*>(&e));
            EXPECT_STREQ(c.message, e.what());
        }
        EXPECT_EQ(1u, log.Count(LogEntry::Type::Critical, c.message, c.operation));
        EXPECT_EQ(1u, log.Count());
    }

    // Copies carry the message and log nothing.
    log.Clear();
    // Constructing OutOfBounds directly logs once, so the count is 1 after Clear; the copy keeps
    // the message and adds no entry.
    const std_ext::OutOfBounds original(1, 2, "op");
    const std_ext::OutOfBounds copy(original);
    EXPECT_STREQ("Grid element index (1, 2) out of bounds", copy.what());
    EXPECT_EQ(1u, log.Count());
}

TEST(GridTest, ForeachVisitsRowByRow)
{
    Grid<int> grid(2, 2);
    std::vector<std::pair<size_t, size_t>> visits;
    // Visits go with x inner and y outer; cell = 10x + y stores 0, 10, 1, 11 in that order, which
    // sum to 22.
    grid.Foreach([&](size_t x, size_t y, int& cell) {
        visits.emplace_back(x, y);
        cell = int(10 * x + y);
    });
    EXPECT_EQ((std::vector<std::pair<size_t, size_t>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}), visits);
    int sum = 0;
    std::as_const(grid).Foreach([&](size_t, size_t, const int& cell) { sum += cell; });
    EXPECT_EQ(0 + 1 + 10 + 11, sum);

    // An empty std::function throws as soon as it is called for the first cell; an empty grid
    // never calls it.
    EXPECT_THROW(grid.Foreach(std::function<void(size_t, size_t, int&)>()), std::bad_function_call);
    Grid<int> empty;
    EXPECT_NO_THROW(empty.Foreach(std::function<void(size_t, size_t, int&)>()));
}

TEST(GridTest, FlipResizeClearAndCopy)
{
    Grid<std::string> grid(3, 1);
    grid.At(0, 0) = "A";
    grid.At(1, 0) = "B";
    grid.At(2, 0) = "C";
    // On a 3 by 1 grid, FlipY reverses the cells along x, so A B C becomes C B A; FlipX on the 1
    // by 3 grid below reverses along y.
    grid.FlipY();
    EXPECT_EQ((std::vector<std::string>{"C", "B", "A"}), Columns(grid));

    Grid<std::string> column(1, 3);
    column.At(0, 0) = "a";
    column.At(0, 1) = "b";
    column.At(0, 2) = "c";
    column.FlipX();
    EXPECT_EQ((std::vector<std::string>{"cba"}), Columns(column));

    Grid<std::string> small(2, 2);
    small.At(0, 0) = "p";
    small.At(1, 0) = "q";
    small.At(0, 1) = "r";
    small.At(1, 1) = "s";
    // Resize keeps each surviving cell at its (x, y) and fills new cells with the given value;
    // after shrinking to 1 by 1 and growing back without a value, the new cells hold empty
    // strings.
    small.Resize(3, 3, "x");
    EXPECT_EQ((std::vector<std::string>{"prx", "qsx", "xxx"}), Columns(small));
    small.Resize(1, 1);
    EXPECT_EQ((std::vector<std::string>{"p"}), Columns(small));
    small.Resize(2, 2);
    EXPECT_EQ((std::vector<std::string>{"p", ""}), Columns(small));

    Grid<std::string> copy(small);
    copy.At(0, 0) = "changed";
    EXPECT_EQ("p", small.At(0, 0));
    // Self-assignment must leave the contents intact.
    copy = copy;
    EXPECT_EQ("changed", copy.At(0, 0));
    copy = small;
    EXPECT_EQ("p", copy.At(0, 0));

    copy.Clear();
    EXPECT_EQ(0u, copy.GetWidth());
    EXPECT_EQ(0u, copy.GetHeight());
    EXPECT_FALSE(copy.IsInBounds(0, 0));
}

TEST(GridTest, MoveTakesTheCellsAndLeavesAnEmptyGrid)
{
    Grid<int> grid(4, 3, 7);
    // The cell's address, kept to show after the move that the storage was handed over and not
    // copied.
    const int* cell = &grid.At(2, 1);

    Grid<int> moved(std::move(grid));
    EXPECT_EQ(cell, &moved.At(2, 1)); // the cells themselves moved, not a copy
    EXPECT_EQ(0u, grid.GetWidth());
    EXPECT_EQ(0u, grid.GetHeight());
    EXPECT_FALSE(grid.IsInBounds(0, 0));

    Grid<int> target(1, 1);
    target = std::move(moved);
    EXPECT_EQ(4u, target.GetWidth());
    EXPECT_EQ(3u, target.GetHeight());
    EXPECT_EQ(7, target.At(3, 2));
    EXPECT_EQ(0u, moved.GetWidth());
    // The moved-from grid is 0 by 0, so any access is out of bounds.
    EXPECT_THROW(moved.At(0, 0), std_ext::OutOfBounds);
}

TEST(GridTest, RectangleFillStopsBeforeTheLastColumnAndRow)
{
    tesk_test::LogCapture log;
    Grid<int> grid(4, 4, 0);
    // On a 4 by 4 grid the rectangle (0,0)-(10,10) fills only x < 3 and y < 3, giving 9 cells: the
    // end is clipped to 3 and then excluded.
    grid.Fill(geom::TRect<unsigned int>(glm::uvec2(0, 0), glm::uvec2(10, 10)), 1);
    int filled = 0;
    grid.Foreach([&](size_t x, size_t y, int& cell) {
        EXPECT_EQ(x < 3 && y < 3 ? 1 : 0, cell) << x << "," << y;
        filled += cell;
    });
    EXPECT_EQ(9, filled);

    grid.Fill(2);
    // The end corner (3,3) is excluded, so only (1,2) and (2,2) change, while (3,2) and row 1 keep
    // 2.
    grid.Fill(geom::TRect<unsigned int>(glm::uvec2(1, 2), glm::uvec2(3, 3)), 5);
    EXPECT_EQ(5, grid.At(1, 2));
    EXPECT_EQ(5, grid.At(2, 2));
    EXPECT_EQ(2, grid.At(1, 1));
    EXPECT_EQ(2, grid.At(3, 2));
    EXPECT_EQ(0u, log.Count());

    Grid<int> empty;
    // Filling an empty grid changes nothing and logs exactly one warning.
    empty.Fill(geom::TRect<unsigned int>(glm::uvec2(0, 0), glm::uvec2(1, 1)), 1);
    EXPECT_EQ(1u, log.Count(LogEntry::Type::Warning, "Nothing to fill. Grid size is zero.", "tesk::Grid::Fill"));
    EXPECT_EQ(1u, log.Count());
}

TEST(TableTest, RendersBoxes)
{
    struct Case
    {
        const char* name;
        Table table;
        const char* text;
    };
    Table example(2, {"a", "bb"});
    example.SetRow(1, {"ccc", "d"});
    Table plain(2, 2);
    plain.SetRow(0, {"x", "yy"});
    plain.SetRow(1, {"", "z"});
    // Each column is as wide as its longest text, and texts are right-aligned with one space of
    // padding on each side, so an empty column renders as "--". A header table puts a separator
    // under row 0, and a table with no columns renders as a lone '+' and one '|' per row.
    const Case cases[] = {
        {"header example", example,
         "+-----+----+\n"
         "|   a | bb |\n"
         "+-----+----+\n"
         "| ccc |  d |\n"
         "+-----+----+\n"},
        {"header only", Table(1, {"id"}),
         "+----+\n"
         "| id |\n"
         "+----+\n"
         "+----+\n"},
        {"no header", plain,
         "+---+----+\n"
         "| x | yy |\n"
         "|   |  z |\n"
         "+---+----+\n"},
        {"no columns", Table(0, 2),
         "+\n"
         "|\n"
         "|\n"
         "+\n"},
        {"empty texts", Table(2, 1),
         "+--+--+\n"
         "|  |  |\n"
         "+--+--+\n"},
        {"no rows", Table(2, 0),
         "+--+--+\n"
         "+--+--+\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, c.table.ToString());
    }
}

TEST(TableTest, SetRowBoundsAndCopies)
{
    tesk_test::LogCapture log;
    Table table(2, 2);
    // Texts beyond the column count are dropped and missing ones stay empty; an empty list for a
    // row beyond the table writes nothing, so nothing is logged.
    table.SetRow(0, {"a", "b", "c"});
    table.SetRow(1, {"only"});
    table.SetRow(5, {});
    EXPECT_EQ("+------+---+\n"
              "|    a | b |\n"
              "| only |   |\n"
              "+------+---+\n",
              table.ToString());
    EXPECT_EQ(0u, log.Count());

    try
    {
        // A non-empty text for row 5 reaches Grid::At at (0, 5), column first.
        table.SetRow(5, {"a"});
        FAIL() << "no exception";
    }
    catch (const std_ext::OutOfBounds& e)
    {
        EXPECT_STREQ("Grid element index (0, 5) out of bounds", e.what());
    }
    EXPECT_EQ(1u, log.Count(LogEntry::Type::Critical, "Grid element index (0, 5) out of bounds", "tesk::Grid::At"));

    // Moving copies: the source keeps its cells.
    Table moved(std::move(table));
    EXPECT_EQ(moved.ToString(), table.ToString());
    Table assigned(1, 1);
    assigned = std::move(moved);
    EXPECT_EQ(table.ToString(), moved.ToString());
    EXPECT_EQ(table.ToString(), assigned.ToString());
}

} // namespace
