/*
 * Checks Mat2D's storage rules: default and zero-filled construction, Reshape and Resize by
 * dimension list or by size, and the overflow guard in Resize. It also covers Assign's copy,
 * borrow, adopt and reshape modes, element addressing through At, copy construction and
 * assignment, shared_from_this, and MatType names. Dimensions run rows then columns, while
 * QurenSize_ takes width then height, so QurenSize_(2, 3) makes 3 rows of 2. ExpectShape checks
 * all cached shape fields together after each change.
 */
#include <quren_api/QurenAPI/QurenDataTypes.h>

#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <string>
#include <vector>

using namespace tav::api;

namespace {

using Matrix = Mat2D<Scalar<float>>;

// A 3 x 2 matrix holding 0 ... 5 in storage order.
Matrix ThreeByTwo()
{
    Matrix m(QurenSize_<int>(2, 3));
    for (size_t i = 0; i < m.ElementCount; ++i)
    {
        m.Data[i].value = static_cast<float>(i);
    }
    return m;
}

std::vector<float> Values(const Matrix& m)
{
    std::vector<float> values;
    for (size_t i = 0; i < m.ElementCount; ++i)
    {
        values.push_back(m.Data[i].value);
    }
    return values;
}

void ExpectShape(const Matrix& m, int rows, int cols)
{
    EXPECT_EQ(m.Dimensions[0], rows);
    EXPECT_EQ(m.Dimensions[1], cols);
    // Rows are contiguous, so the row step equals the column count and the column step is 1.
    EXPECT_EQ(m.Steps[0], cols);
    EXPECT_EQ(m.Steps[1], 1);
    EXPECT_EQ(m.ElementCount, static_cast<size_t>(rows) * static_cast<size_t>(cols));
    // The cached size follows every change of the dimensions.
    EXPECT_EQ(m.Size.Width, cols);
    EXPECT_EQ(m.Size.Height, rows);
    EXPECT_EQ(m.GetDimensions(), (std::vector<int>{rows, cols}));
}

const std::vector<float> kSix = {0, 1, 2, 3, 4, 5};

TEST(Mat2D, DefaultIsEmpty)
{
    const Matrix m;
    EXPECT_EQ(m.Data, nullptr);
    EXPECT_EQ(m.ElementCount, 0u);
    EXPECT_EQ(m.Dimensions[0], 0);
    EXPECT_EQ(m.Dimensions[1], 0);
    EXPECT_EQ(m.Steps[0], 0);
    // Even the empty matrix keeps a column step of 1; only the row step is 0.
    EXPECT_EQ(m.Steps[1], 1);
    EXPECT_EQ(m.Size, QurenSize_<int>(0, 0));
}

TEST(Mat2D, SizeConstructorZeroFills)
{
    const Mat2D<Point3<float>> m(QurenSize_<int>(4, 2));
    ASSERT_NE(m.Data, nullptr);
    for (size_t i = 0; i < m.ElementCount; ++i)
    {
        EXPECT_EQ(m.Data[i].x, 0.0f);
        EXPECT_EQ(m.Data[i].z, 0.0f);
    }
    EXPECT_EQ(m.ElementCount, 8u);
    EXPECT_EQ(m.Size, QurenSize_<int>(4, 2));
}

// Reshape accepts only a two-entry list with the same six elements. It never moves the storage or
// its values, and every refusal leaves the 3 x 2 shape.
TEST(Mat2D, ReshapeKeepsStorageOrRefuses)
{
    struct Case
    {
        const char* name;
        std::vector<int> dims;
        bool result;
        int rows;
        int cols;
    };
    const Case cases[] = {
        {"transposed", {2, 3}, true, 2, 3},
        {"one row", {1, 6}, true, 1, 6},
        {"same", {3, 2}, true, 3, 2},
        {"fewer elements", {2, 2}, false, 3, 2},
        {"more elements", {3, 3}, false, 3, 2},
        {"one entry", {6}, false, 3, 2},
        {"three entries", {1, 2, 3}, false, 3, 2},
        {"no entries", {}, false, 3, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Matrix m = ThreeByTwo();
        const Scalar<float>* storage = m.Data;
        EXPECT_EQ(m.Reshape(c.dims), c.result);
        ExpectShape(m, c.rows, c.cols);
        EXPECT_EQ(m.Data, storage);
        EXPECT_EQ(Values(m), kSix);
    }
    Matrix m = ThreeByTwo();
    // Width 3 and height 2 mean 2 rows of 3, the transposed shape.
    EXPECT_TRUE(m.Reshape(QurenSize_<int>(3, 2)));
    ExpectShape(m, 2, 3);
}

// A list of a length other than two is refused with no change. Otherwise Resize keeps storage and
// values when the element count stays at six, and reallocates with zeros when the count changes.
TEST(Mat2D, ResizeReallocatesOnlyForANewElementCount)
{
    struct Case
    {
        const char* name;
        std::vector<int> dims;
        bool result;
        int rows;
        int cols;
        bool sameStorage;
    };
    const Case cases[] = {
        {"same shape", {3, 2}, true, 3, 2, true},
        {"transposed keeps the values in memory order", {2, 3}, true, 2, 3, true},
        {"larger", {4, 5}, true, 4, 5, false},
        {"empty", {0, 0}, true, 0, 0, false},
        {"one entry", {6}, false, 3, 2, true},
        {"three entries", {1, 2, 3}, false, 3, 2, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Matrix m = ThreeByTwo();
        const Scalar<float>* storage = m.Data;
        EXPECT_EQ(m.Resize(c.dims), c.result);
        ExpectShape(m, c.rows, c.cols);
        EXPECT_EQ(m.Data == storage, c.sameStorage);
        if (c.sameStorage)
        {
            EXPECT_EQ(Values(m), kSix);
        }
        else
        {
            EXPECT_EQ(Values(m), std::vector<float>(m.ElementCount, 0.0f));
        }
    }
}

TEST(Mat2D, ResizeTwiceKeepsWhatWasWritten)
{
    Mat2D<Point3<float>> m;
    ASSERT_TRUE(m.Resize(QurenSize_<int>(640, 480)));
    // Width 640 and height 480 make 480 rows of 640, so (479, 639) is the last element, which the
    // same-shape list resize must keep.
    m.At(479, 639).z = 7.0f;
    const Point3<float>* storage = m.Data;
    ASSERT_TRUE(m.Resize(std::vector<int>{480, 640}));
    EXPECT_EQ(m.Data, storage);
    EXPECT_EQ(m.At(479, 639).z, 7.0f);
}

TEST(Mat2D, ResizeWhoseByteCountOverflowsThrowsAndKeepsTheMatrix)
{
    // 2147483647^2 elements of 12 bytes do not fit in 64 bits: refused before
    // any allocator is asked, so this also runs under the sanitizers.
    Mat2D<Point3<float>> m(QurenSize_<int>(2, 1));
    m.At(0, 1).y = 3.0f;
    const Point3<float>* storage = m.Data;
    // Both the list and the size overloads throw, and neither touches the existing storage or
    // shape.
    EXPECT_THROW(m.Resize(std::vector<int>{INT_MAX, INT_MAX}), std::bad_alloc);
    EXPECT_THROW(m.Resize(QurenSize_<int>(INT_MAX, INT_MAX)), std::bad_alloc);
    EXPECT_EQ(m.Data, storage);
    EXPECT_EQ(m.ElementCount, 2u);
    EXPECT_EQ(m.Size, QurenSize_<int>(2, 1));
    EXPECT_EQ(m.At(0, 1).y, 3.0f);
}

TEST(Mat2D, AssignCopiesBorrowsAdoptsOrReshapes)
{
    // Mode 0 copies: the buffer stays the caller's.
    Scalar<float> buffer[4] = {{1}, {2}, {3}, {4}};
    Matrix copied;
    EXPECT_TRUE(copied.Assign(std::vector<int>{2, 2}, buffer, 0));
    EXPECT_NE(copied.Data, buffer);
    buffer[0].value = 9;
    EXPECT_EQ(copied.At(0, 0).value, 1.0f);
    ExpectShape(copied, 2, 2);

    // Mode 1 borrows: the matrix reads the buffer itself and never frees it
    // (a free of this stack array would be a sanitizer report).
    {
        Matrix borrowing = ThreeByTwo();
        EXPECT_TRUE(borrowing.Assign(QurenSize_<int>(2, 2), buffer, 1));
        EXPECT_EQ(borrowing.Data, buffer);
        ExpectShape(borrowing, 2, 2);
        borrowing.At(1, 1).value = 8;
    }
    // The copied matrix never wrote to the buffer; 8 arrives through the borrowed At(1, 1), which
    // is element 1 * 2 + 1 = 3.
    EXPECT_EQ(buffer[0].value, 9.0f);
    EXPECT_EQ(buffer[3].value, 8.0f);

    // Mode 2 adopts: each adopted array is freed exactly once, the first when
    // the second replaces it (the leak and double-free checks watch this).
    {
        Matrix adopting;
        // Adopted arrays come from new[], since the matrix frees what it adopts.
        EXPECT_TRUE(adopting.Assign(std::vector<int>{1, 3}, new Scalar<float>[3], 2));
        ExpectShape(adopting, 1, 3);
        Scalar<float>* second = new Scalar<float>[6];
        EXPECT_TRUE(adopting.Assign(std::vector<int>{2, 3}, second, 2));
        EXPECT_EQ(adopting.Data, second);
    }

    // Any other mode only reshapes: the storage is not touched.
    Matrix reshaped = ThreeByTwo();
    const Scalar<float>* storage = reshaped.Data;
    // Two rows of three keep the six elements and are accepted; four rows of two need eight and
    // are refused.
    EXPECT_TRUE(reshaped.Assign(std::vector<int>{2, 3}, buffer, 7));
    ExpectShape(reshaped, 2, 3);
    EXPECT_FALSE(reshaped.Assign(std::vector<int>{4, 2}, buffer, 7));
    ExpectShape(reshaped, 2, 3);
    EXPECT_EQ(reshaped.Data, storage);
    EXPECT_EQ(Values(reshaped), kSix);
}

TEST(Mat2D, AssignWithAWrongListChangesNothing)
{
    Scalar<float> buffer[6] = {};
    // The list length is rejected before the mode is acted on, so even mode 2 never adopts this
    // stack buffer.
    for (int mode : {0, 1, 2, 7})
    {
        SCOPED_TRACE(mode);
        Matrix m = ThreeByTwo();
        const Scalar<float>* storage = m.Data;
        EXPECT_FALSE(m.Assign(std::vector<int>{6}, buffer, mode));
        EXPECT_FALSE(m.Assign(std::vector<int>{1, 2, 3}, buffer, mode));
        EXPECT_EQ(m.Data, storage);
        ExpectShape(m, 3, 2);
        EXPECT_EQ(Values(m), kSix);
    }
}

TEST(Mat2D, AssignByListAndBySizeAgree)
{
    Scalar<float> buffer[12] = {};
    for (int mode : {0, 1, 7})
    {
        SCOPED_TRACE(mode);
        Matrix byList(QurenSize_<int>(4, 3));
        Matrix bySize(QurenSize_<int>(4, 3));
        // The list {2, 6} and the size (6, 2) both mean 2 rows of 6, so the two matrices must end
        // up identical.
        EXPECT_TRUE(byList.Assign(std::vector<int>{2, 6}, buffer, mode));
        EXPECT_TRUE(bySize.Assign(QurenSize_<int>(6, 2), buffer, mode));
        ExpectShape(byList, 2, 6);
        ExpectShape(bySize, 2, 6);
    }
}

TEST(Mat2D, AtByListAndByRowColumnAddressTheSameElement)
{
    // Width 5 and height 4 make 4 rows of 5, so (row, col) is element row * 5 + col.
    Matrix m(QurenSize_<int>(5, 4));
    const Matrix& constant = m;
    for (int row = 0; row < 4; ++row)
    {
        for (int col = 0; col < 5; ++col)
        {
            EXPECT_EQ(&m.At(std::vector<int>{row, col}), &m.At(row, col));
            EXPECT_EQ(&constant.At(std::vector<int>{row, col}), &m.Data[row * 5 + col]);
            EXPECT_EQ(&constant.At(row, col), &m.Data[row * 5 + col]);
        }
        // One entry addresses the start of the row.
        EXPECT_EQ(&m.At(std::vector<int>{row}), &m.At(row, 0));
    }
}

TEST(Mat2D, CopiesOwnTheirStorage)
{
    Scalar<float> buffer[6] = {{0}, {1}, {2}, {3}, {4}, {5}};
    Matrix borrowing;
    ASSERT_TRUE(borrowing.Assign(std::vector<int>{2, 3}, buffer, 1));

    const Matrix copy(borrowing);
    // Copying a borrowing matrix allocates its own buffer rather than pointing at the borrowed
    // one.
    EXPECT_NE(copy.Data, buffer);
    ExpectShape(copy, 2, 3);
    EXPECT_EQ(Values(copy), kSix);

    Matrix assigned = ThreeByTwo();
    const Scalar<float>* storage = assigned.Data;
    EXPECT_TRUE(assigned = borrowing);
    // Same element count: the target's own storage is reused.
    EXPECT_EQ(assigned.Data, storage);
    ExpectShape(assigned, 2, 3);

    // Changing the buffer afterwards shows that both copies hold their own values.
    buffer[0].value = 42;
    EXPECT_EQ(copy.Data[0].value, 0.0f);
    EXPECT_EQ(assigned.Data[0].value, 0.0f);

    Matrix other(QurenSize_<int>(7, 7));
    // 49 elements against 6 forces new storage, and the values still match.
    EXPECT_TRUE(other = borrowing);
    ExpectShape(other, 2, 3);
    EXPECT_EQ(Values(other), Values(borrowing));

    Matrix self = ThreeByTwo();
    // Self-assignment leaves the values as they were.
    EXPECT_TRUE(self = static_cast<const Matrix&>(self));
    EXPECT_EQ(Values(self), kSix);
}

TEST(Mat2D, SharedFromThisWorksForSharedMaps)
{
    auto shared = std::make_shared<Mat2D<Point3<float>>>();
    // shared_from_this returns the owning pointer, which needs the matrix to be owned by a
    // shared_ptr as here.
    EXPECT_EQ(shared->shared_from_this().get(), shared.get());
}

TEST(MatType, TypeNamesAreTheLibrarysData)
{
    // Each integer and floating type maps to a name giving signedness and bit width.
    EXPECT_EQ(MatType<signed char>::TypeName, "int8");
    EXPECT_EQ(MatType<unsigned char>::TypeName, "uint8");
    EXPECT_EQ(MatType<short>::TypeName, "int16");
    EXPECT_EQ(MatType<unsigned short>::TypeName, "uint16");
    EXPECT_EQ(MatType<int>::TypeName, "int32");
    EXPECT_EQ(MatType<unsigned int>::TypeName, "uint32");
    EXPECT_EQ(MatType<long long>::TypeName, "int64");
    EXPECT_EQ(MatType<unsigned long long>::TypeName, "uint64");
    EXPECT_EQ(MatType<float>::TypeName, "float32");
    EXPECT_EQ(MatType<double>::TypeName, "float64");
}

} // namespace
