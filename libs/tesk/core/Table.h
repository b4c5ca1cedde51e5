#pragma once

#include <tesk/core/Grid.h>
#include <tesk/tesk_export.h>

#include <cstddef>
#include <string>
#include <vector>

namespace tesk {

// A small text table that renders itself as an ASCII box with right-aligned
// cells; x is the table column, y the row. A plain value.
class TESK_EXPORT Table
{
public:
    // columns x rows empty texts, no header.
    Table(size_t columns, size_t rows);
    // The header is row 0 and counts as one of the rows.
    Table(size_t rows, const std::vector<std::string>& header);
    Table(const Table& other);
    // Copies: the source stays as it was.
    Table(Table&& other);
    Table& operator=(const Table& other);
    Table& operator=(Table&& other);
    ~Table();

    // Surplus values are ignored; cells without a value keep their text.
    // Throws std_ext::OutOfBounds for a row outside the table (when a value
    // is given for it).
    void SetRow(size_t row, const std::vector<std::string>& values);

    std::string ToString() const;

private:
    std::string GetSeparator(const std::vector<size_t>& widths) const;
    std::string GetRow(size_t row, const std::vector<size_t>& widths) const;

    Grid<std::string> cells;
    bool hasHeader = false;
};

} // namespace tesk
