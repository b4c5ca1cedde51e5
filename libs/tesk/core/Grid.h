#pragma once

#include <shapemath/GeometryTypes.h>
#include <tesk/core/OutOfBounds.h>
#include <tesk/tesk_export.h>

#include <kitbase/Log.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tesk {

// A two-dimensional array addressed (x, y): x is the column, y the row.
// Stored column by column, so the cells of one column are contiguous; every
// column holds exactly `height` cells. Checked access throws
// std_ext::OutOfBounds. A plain value without locks: concurrent writers must
// write disjoint cells.
template <typename T>
class Grid
{
public:
    Grid();
    Grid(size_t width, size_t height);
    Grid(size_t width, size_t height, const T& value);
    Grid(const Grid& other);
    Grid& operator=(const Grid& other);
    // Scans travel by value from the importers to the viewer; moving keeps a
    // multi-megabyte grid from being copied on the way. The source is left empty.
    Grid(Grid&& other) noexcept;
    Grid& operator=(Grid&& other) noexcept;
    ~Grid();

    size_t GetWidth() const;
    size_t GetHeight() const;

    T& At(size_t x, size_t y);
    const T& At(size_t x, size_t y) const;
    T& operator()(size_t x, size_t y);
    bool IsInBounds(size_t x, size_t y) const;

    void Fill(T value);
    // Fills x in [min.x, max.x) and y in [min.y, max.y) after clamping every
    // bound to the last index, so this form never reaches the last column or
    // row; the scan's callers rely on that. Warns and does nothing on an
    // empty grid.
    void Fill(const geom::TRect<unsigned int>& rect, T value);

    void Clear();
    // Cells whose x and y stay in range keep their values.
    void Resize(size_t width, size_t height);
    void Resize(size_t width, size_t height, const T& value);

    // Row by row: y outer, x inner.
    void Foreach(std::function<void(size_t x, size_t y, T& cell)> fn);
    void Foreach(std::function<void(size_t x, size_t y, const T& cell)> fn) const;

    // Reverses every column (row y goes to height - 1 - y).
    void FlipX();
    // Reverses the order of the columns (column x goes to width - 1 - x).
    void FlipY();

private:
    std::vector<std::vector<T>> columns;
    size_t width = 0;
    size_t height = 0;
};

template <typename T>
Grid<T>::Grid() = default;

template <typename T>
Grid<T>::Grid(size_t width_, size_t height_)
    : columns(width_, std::vector<T>(height_)), width(width_), height(height_)
{
}

template <typename T>
Grid<T>::Grid(size_t width_, size_t height_, const T& value)
    : columns(width_, std::vector<T>(height_, value)), width(width_), height(height_)
{
}

template <typename T>
Grid<T>::Grid(const Grid& other) = default;

template <typename T>
Grid<T>& Grid<T>::operator=(const Grid& other)
{
    if (this != &other)
    {
        columns = other.columns;
        width = other.width;
        height = other.height;
    }
    return *this;
}

template <typename T>
Grid<T>::Grid(Grid&& other) noexcept
    : columns(std::move(other.columns)), width(std::exchange(other.width, 0)),
      height(std::exchange(other.height, 0))
{
    other.columns.clear();
}

template <typename T>
Grid<T>& Grid<T>::operator=(Grid&& other) noexcept
{
    if (this != &other)
    {
        columns = std::move(other.columns);
        other.columns.clear();
        width = std::exchange(other.width, 0);
        height = std::exchange(other.height, 0);
    }
    return *this;
}

template <typename T>
Grid<T>::~Grid() = default;

template <typename T>
size_t Grid<T>::GetWidth() const
{
    return width;
}

template <typename T>
size_t Grid<T>::GetHeight() const
{
    return height;
}

template <typename T>
T& Grid<T>::At(size_t x, size_t y)
{
    if (x >= width || y >= height)
        throw std_ext::OutOfBounds(x, y, "tesk::Grid::At");
    return columns[x][y];
}

template <typename T>
const T& Grid<T>::At(size_t x, size_t y) const
{
    if (x >= width || y >= height)
        throw std_ext::OutOfBounds(x, y, "tesk::Grid::At");
    return columns[x][y];
}

template <typename T>
T& Grid<T>::operator()(size_t x, size_t y)
{
    if (x >= width || y >= height)
        throw std_ext::OutOfBounds(x, y, "tesk::Grid::operator()");
    return columns[x][y];
}

template <typename T>
bool Grid<T>::IsInBounds(size_t x, size_t y) const
{
    return x < width && y < height;
}

template <typename T>
void Grid<T>::Fill(T value)
{
    for (auto& column : columns)
        std::fill(column.begin(), column.end(), value);
}

template <typename T>
void Grid<T>::Fill(const geom::TRect<unsigned int>& rect, T value)
{
    if (width == 0 || height == 0)
    {
        ulog::Warn("Nothing to fill. Grid size is zero.", "tesk::Grid::Fill");
        return;
    }
    const size_t x0 = std::min<size_t>(rect.min.x, width - 1);
    const size_t x1 = std::min<size_t>(rect.max.x, width - 1);
    const size_t y0 = std::min<size_t>(rect.min.y, height - 1);
    const size_t y1 = std::min<size_t>(rect.max.y, height - 1);
    for (size_t x = x0; x < x1; ++x)
        for (size_t y = y0; y < y1; ++y)
            columns[x][y] = value;
}

template <typename T>
void Grid<T>::Clear()
{
    columns.clear();
    width = 0;
    height = 0;
}

template <typename T>
void Grid<T>::Resize(size_t width_, size_t height_)
{
    columns.resize(width_);
    for (auto& column : columns)
        column.resize(height_);
    width = width_;
    height = height_;
}

template <typename T>
void Grid<T>::Resize(size_t width_, size_t height_, const T& value)
{
    columns.resize(width_);
    for (auto& column : columns)
        column.resize(height_, value);
    width = width_;
    height = height_;
}

template <typename T>
void Grid<T>::Foreach(std::function<void(size_t x, size_t y, T& cell)> fn)
{
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x)
            fn(x, y, columns[x][y]);
}

template <typename T>
void Grid<T>::Foreach(std::function<void(size_t x, size_t y, const T& cell)> fn) const
{
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x)
            fn(x, y, columns[x][y]);
}

template <typename T>
void Grid<T>::FlipX()
{
    for (auto& column : columns)
        std::reverse(column.begin(), column.end());
}

template <typename T>
void Grid<T>::FlipY()
{
    std::reverse(columns.begin(), columns.end());
}

// The text grid is compiled once, in tesk, and exported from there.
extern template class TESK_EXPORT Grid<std::string>;

} // namespace tesk
