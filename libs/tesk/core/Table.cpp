/*
 * Renders a grid of strings as an ASCII box. Each column is as wide as its longest text, every
 * cell is right-aligned in that width, and row 0 is followed by an extra separator only when the
 * table was built with a header.
 */
#include <tesk/core/Table.h>

#include <algorithm>

namespace tesk {

Table::Table(size_t columns, size_t rows)
    : cells(columns, rows), hasHeader(false)
{
}

Table::Table(size_t rows, const std::vector<std::string>& header)
    : cells(header.size(), rows), hasHeader(true)
{
    // With rows 0 and a non-empty header, this throws, as SetRow does for a row outside the table.
    SetRow(0, header);
}

Table::Table(const Table& other) = default;

Table::Table(Table&& other)
    : cells(other.cells), hasHeader(other.hasHeader)
{
}

Table& Table::operator=(const Table& other) = default;

Table& Table::operator=(Table&& other)
{
    cells = other.cells;
    hasHeader = other.hasHeader;
    return *this;
}

Table::~Table() = default;

void Table::SetRow(size_t row, const std::vector<std::string>& values)
{
    // Taking the minimum keeps At within the table's columns.
    const size_t count = std::min(values.size(), cells.GetWidth());
    for (size_t i = 0; i < count; ++i)
        cells.At(i, row) = values[i];
}

std::string Table::GetSeparator(const std::vector<size_t>& widths) const
{
    std::string line = "+";
    for (size_t width : widths)
        line += std::string(width + 2, '-') + "+";
    return line + "\n";
}

std::string Table::GetRow(size_t row, const std::vector<size_t>& widths) const
{
    std::string line = "|";
    for (size_t x = 0; x < widths.size(); ++x)
    {
        const std::string& text = cells.At(x, row);
        // Left padding right-aligns the text. ToString makes widths[x] at least text.size(), so
        // the subtraction cannot wrap: width 3 and "a" give "|   a |".
        line += " " + std::string(widths[x] - text.size(), ' ') + text + " |";
    }
    return line + "\n";
}

std::string Table::ToString() const
{
    std::vector<size_t> widths(cells.GetWidth(), 0);
    cells.Foreach([&widths](size_t x, size_t, const std::string& text) { widths[x] = std::max(widths[x], text.size()); });

    const std::string separator = GetSeparator(widths);
    std::string result = separator;
    // A table of height 0 renders as just two separator lines.
    if (cells.GetHeight() > 0)
        result += GetRow(0, widths);
    if (hasHeader)
        result += separator;
    for (size_t y = 1; y < cells.GetHeight(); ++y)
        result += GetRow(y, widths);
    return result + separator;
}

} // namespace tesk
