#pragma once

#include <quren_api/QurenAPI/QurenGeometry.h>
#include <quren_api/quren_api_export.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace tav::api {

// Dense N-dimensional storage of the scanner API's matrices (N is 2 for every
// matrix here). The storage is a raw element pointer paired with a replaceable
// deleter, so a matrix can own its elements, borrow a caller's buffer without
// owning it, or adopt a caller's array. Element access is unchecked: maps of a
// full-resolution frame hold millions of elements and are read in tight loops.
//
// This is header code compiled by every library that uses it (the client
// library and the tools library among them), so the member order below is
// shared by all of them. Nothing is synchronised: one thread at a time.
template <typename T, int N>
class QUREN_API_EXPORT MatInterface : public std::enable_shared_from_this<MatInterface<T, N>>
{
public:
    MatInterface() = default;

    // As Resize with the list on an empty matrix.
    explicit MatInterface(const std::vector<int>& dims) { ResizeStorage(dims); }

    // The copy always owns its storage, whatever the source's ownership.
    MatInterface(const MatInterface& other) : std::enable_shared_from_this<MatInterface<T, N>>(other)
    {
        ResizeStorage(other.GetDimensions());
        std::copy_n(other.Data, ElementCount, Data);
    }

    // Resizes to the source's dimensions and copies its elements; false only
    // when the resize is refused.
    bool operator=(const MatInterface& other)
    {
        if (this == &other)
        {
            return true;
        }
        if (!ResizeStorage(other.GetDimensions()))
        {
            return false;
        }
        std::copy_n(other.Data, ElementCount, Data);
        return true;
    }

    virtual ~MatInterface()
    {
        if (Data != nullptr)
        {
            Deleter(Data);
        }
    }

    virtual bool Reshape(const std::vector<int>& dims) = 0;
    virtual bool Resize(const std::vector<int>& dims) = 0;
    // Mode 0 copies from data, 1 borrows it (the caller keeps it alive and frees
    // it), 2 adopts an array made with new[]; any other mode only reshapes.
    virtual bool Assign(const std::vector<int>& dims, T* data, int mode) = 0;

    // The element at the sum of index[i] * Steps[i]; a list shorter than N
    // addresses the start of that row. Not checked against Dimensions.
    virtual T& At(const std::vector<int>& index) { return Data[Offset(index)]; }
    virtual const T& At(const std::vector<int>& index) const { return Data[Offset(index)]; }

    std::vector<int> GetDimensions() const
    {
        std::vector<int> dims(N);
        for (int i = 0; i < N; ++i)
        {
            dims[i] = static_cast<int>(Dimensions[i]);
        }
        return dims;
    }

    // Releases the element pointer; chosen by the operation that installed it.
    std::function<void(T*)> Deleter;
    // First element; null when the matrix has no storage.
    T* Data = nullptr;
    // Number of elements the storage holds.
    size_t ElementCount = 0;
    // Rows, columns.
    int64_t Dimensions[N] = {};
    // Elements to advance per index: row-major without gaps, the last is 1.
    int64_t Steps[N] = {0, 1};

protected:
    static void BorrowedDeleter(T*) {}
    static void ArrayDeleter(T* data) { delete[] data; }

    // The product of the entries in 64 bits (two int entries cannot overflow it).
    static int64_t Product(const std::vector<int>& dims)
    {
        int64_t n = 1;
        for (int d : dims)
        {
            n *= d;
        }
        return n;
    }

    // Installing new storage releases the old pointer with the old deleter,
    // then takes the new pointer and deleter, as one owning pointer would.
    void InstallStorage(T* data, std::function<void(T*)> deleter, size_t count)
    {
        if (Data != nullptr)
        {
            Deleter(Data);
        }
        Data = data;
        Deleter = std::move(deleter);
        ElementCount = count;
    }

    bool ReshapeStorage(const std::vector<int>& dims)
    {
        if (dims.size() != static_cast<size_t>(N) || static_cast<size_t>(Product(dims)) != ElementCount)
        {
            return false;
        }
        for (int i = 0; i < N; ++i)
        {
            Dimensions[i] = dims[i];
        }
        Steps[N - 1] = 1;
        for (int i = N - 2; i >= 0; --i)
        {
            Steps[i] = Steps[i + 1] * Dimensions[i + 1];
        }
        return true;
    }

    // An unchanged element count keeps the storage and its contents (a frame
    // refills its maps in place); otherwise a zero-filled array replaces it.
    // The old storage is released only after the new array exists, so a failed
    // allocation leaves the matrix as it was.
    bool ResizeStorage(const std::vector<int>& dims)
    {
        if (dims.size() != static_cast<size_t>(N))
        {
            return false;
        }
        // A negative entry is the caller's error; its count becomes huge and
        // fails below like any other oversized request.
        const size_t count = static_cast<size_t>(Product(dims));
        if (count != ElementCount)
        {
            // Refused before the allocator is asked: n * sizeof(T) would wrap.
            if (count > std::numeric_limits<size_t>::max() / sizeof(T))
            {
                throw std::bad_alloc();
            }
            T* data = new T[count]();
            InstallStorage(data, &MatInterface::ArrayDeleter, count);
        }
        return ReshapeStorage(dims);
    }

    bool AssignStorage(const std::vector<int>& dims, T* data, int mode)
    {
        if (dims.size() != static_cast<size_t>(N))
        {
            return false;
        }
        switch (mode)
        {
        case 0:
            if (!ResizeStorage(dims))
            {
                return false;
            }
            std::copy_n(data, ElementCount, Data);
            return true;
        case 1:
            InstallStorage(data, &MatInterface::BorrowedDeleter, static_cast<size_t>(Product(dims)));
            return ReshapeStorage(dims);
        case 2:
            InstallStorage(data, &MatInterface::ArrayDeleter, static_cast<size_t>(Product(dims)));
            return ReshapeStorage(dims);
        default:
            return ReshapeStorage(dims);
        }
    }

private:
    int64_t Offset(const std::vector<int>& index) const
    {
        int64_t offset = 0;
        const size_t used = std::min(index.size(), static_cast<size_t>(N));
        for (size_t i = 0; i < used; ++i)
        {
            offset += index[i] * Steps[i];
        }
        return offset;
    }
};

// The two-dimensional matrix of the scanner API: frame maps, camera and rotation
// matrices. Adds Size, a cached (Width = columns, Height = rows) copy of
// Dimensions that every operation changing Dimensions refreshes.
template <typename T>
class QUREN_API_EXPORT Mat2D : public MatInterface<T, 2>
{
    using Base = MatInterface<T, 2>;

public:
    Mat2D() = default;

    // A zero-filled matrix of that size, owning its storage.
    explicit Mat2D(const QurenSize_<int>& size) { Resize(size); }

    Mat2D(const Mat2D& other) : Base(other) { RefreshSize(); }

    bool operator=(const Mat2D& other)
    {
        const bool result = Base::operator=(other);
        RefreshSize();
        return result;
    }

    ~Mat2D() override = default;

    bool Reshape(const std::vector<int>& dims) override
    {
        const bool result = Base::ReshapeStorage(dims);
        RefreshSize();
        return result;
    }

    bool Resize(const std::vector<int>& dims) override
    {
        const bool result = Base::ResizeStorage(dims);
        RefreshSize();
        return result;
    }

    bool Assign(const std::vector<int>& dims, T* data, int mode) override
    {
        const bool result = Base::AssignStorage(dims, data, mode);
        RefreshSize();
        return result;
    }

    using Base::At;

    virtual bool Reshape(const QurenSize_<int>& size) { return Reshape(ToDims(size)); }
    virtual bool Resize(const QurenSize_<int>& size) { return Resize(ToDims(size)); }
    virtual T& At(int row, int col) { return this->Data[row * this->Steps[0] + col]; }
    virtual const T& At(int row, int col) const { return this->Data[row * this->Steps[0] + col]; }
    virtual bool Assign(const QurenSize_<int>& size, T* data, int mode) { return Assign(ToDims(size), data, mode); }

    // Width = columns, Height = rows.
    QurenSize_<int> Size;

private:
    static std::vector<int> ToDims(const QurenSize_<int>& size) { return {size.Height, size.Width}; }

    void RefreshSize()
    {
        Size.Width = static_cast<int>(this->Dimensions[1]);
        Size.Height = static_cast<int>(this->Dimensions[0]);
    }
};

// The name of each scalar type ("int8" ... "float64"), set when the library
// loads. Exported data of the client library; only the ten specialisations
// declared below exist.
template <typename T>
struct QUREN_API_EXPORT MatType
{
    static const std::string TypeName;
};

template <>
const std::string MatType<signed char>::TypeName;
template <>
const std::string MatType<unsigned char>::TypeName;
template <>
const std::string MatType<short>::TypeName;
template <>
const std::string MatType<unsigned short>::TypeName;
template <>
const std::string MatType<int>::TypeName;
template <>
const std::string MatType<unsigned int>::TypeName;
template <>
const std::string MatType<long long>::TypeName;
template <>
const std::string MatType<unsigned long long>::TypeName;
template <>
const std::string MatType<float>::TypeName;
template <>
const std::string MatType<double>::TypeName;

} // namespace tav::api
