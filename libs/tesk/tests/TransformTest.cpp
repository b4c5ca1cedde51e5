/*
 * Tests tesk::Transform, which keeps a position, a rotation quaternion and a per-axis scaling,
 * builds a 4×4 matrix from them on demand and calls an optional change callback. Setters and the
 * stream loader mark the matrix stale and notify. GetMat4 rebuilds the matrix and caches it, while
 * Set takes a given matrix and decomposes it without notifying. The tests check the 40-byte binary
 * record, agreement with glm's matrix building and decomposition, composition order and
 * interpolation. GLM_ENABLE_EXPERIMENTAL must be defined before the glm includes, because
 * matrix_decompose is one of glm's gtx extensions.
 */
#define GLM_ENABLE_EXPERIMENTAL
#include <tesk/core/Transform.h>

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include <cstring>
#include <random>
#include <sstream>
#include <string>

namespace {

using tesk::Transform;

// Elements are compared column first; a tol of 0 demands exact equality.
void ExpectMat(const glm::mat4& expected, const glm::mat4& actual, float tol = 1e-5f)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(expected[c][r], actual[c][r], tol) << "column " << c << " row " << r;
}

void ExpectVec(const glm::vec3& expected, const glm::vec3& actual, float tol = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tol);
    EXPECT_NEAR(expected.y, actual.y, tol);
    EXPECT_NEAR(expected.z, actual.z, tol);
}

// The same orientation whatever the quaternion's sign.
void ExpectRotation(const glm::quat& expected, const glm::quat& actual, float tol = 1e-5f)
{
    // q and -q are the same rotation, so an absolute dot product near 1 accepts either sign.
    EXPECT_NEAR(1.0f, std::fabs(glm::dot(expected, actual)), tol);
}

// A transform with its matrix stale and a counter behind its callback.
class Counted : public ::testing::Test
{
protected:
    int calls = 0;
    // The lambda captures this, so every notification from the transform increments this fixture's
    // calls.
    Transform transform{Transform::ChangeCallback([this] { ++calls; })};
};

struct Random
{
    // The fixed seed makes every run draw the same values, so any failure repeats.
    std::mt19937 rng{42};
    std::uniform_real_distribution<float> coord{-10.0f, 10.0f};
    // Scales stay within [0.2, 3], positive and away from zero, so decomposition can recover them.
    std::uniform_real_distribution<float> positive{0.2f, 3.0f};
    std::normal_distribution<float> normal{0.0f, 1.0f};

    glm::vec3 Position() { return {coord(rng), coord(rng), coord(rng)}; }
    glm::vec3 Scale() { return {positive(rng), positive(rng), positive(rng)}; }
    // Four independent standard normals, normalised, give a uniformly distributed unit quaternion.
    glm::quat Rotation() { return glm::normalize(glm::quat(normal(rng), normal(rng), normal(rng), normal(rng))); }
};

TEST(TransformTest, DefaultIsIdentityAndItsRecordIsExact)
{
    const Transform transform;
    ExpectMat(glm::mat4(1.0f), transform.GetMat4(), 0.0f);
    std::ostringstream out;
    transform.SaveToStream(out);
    const std::string record = out.str();
    // The record is ten floats of 4 bytes each.
    ASSERT_EQ(40u, record.size());
    // Position 0,0,0; quaternion x, y, z at 0 and w at 1; then unit scale.
    const float expected[10] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    // Little-endian IEEE floats, byte by byte: 1.0f is 00 00 80 3F.
    for (int i = 0; i < 10; ++i)
    {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(record.data()) + 4 * i;
        const unsigned char one[4] = {0x00, 0x00, 0x80, 0x3F};
        const unsigned char zero[4] = {0, 0, 0, 0};
        EXPECT_EQ(0, std::memcmp(expected[i] == 1.0f ? one : zero, bytes, 4)) << "float " << i;
    }
}

TEST(TransformTest, RecordLayoutAndRoundTrip)
{
    Transform source;
    source.SetPosition({1.5f, -2.0f, 3.25f});
    source.SetRotation(glm::quat(0.5f, 0.1f, 0.2f, 0.3f));  // w, x, y, z; not normalised on purpose
    source.SetScaling({4.0f, 5.0f, 6.0f});
    std::ostringstream out;
    source.SaveToStream(out);
    const std::string record = out.str();
    ASSERT_EQ(40u, record.size());
    float values[10];
    std::memcpy(values, record.data(), 40);
    // The order is position, then quaternion x, y, z, then w, then scaling. w comes after the
    // vector part, unlike the order glm::quat's constructor takes.
    const float expected[10] = {1.5f, -2.0f, 3.25f, 0.1f, 0.2f, 0.3f, 0.5f, 4.0f, 5.0f, 6.0f};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(expected[i], values[i]) << i;

    int calls = 0;
    // Its matrix is built first, so the load has a cached matrix to invalidate.
    Transform loaded([&] { ++calls; });
    (void)loaded.GetMat4();
    std::istringstream in(record);
    loaded.LoadFromStream(in);
    // Loading the whole record notifies exactly once.
    EXPECT_EQ(1, calls);
    EXPECT_EQ(source.GetPosition(), loaded.GetPosition());
    EXPECT_EQ(source.GetRotation(), loaded.GetRotation());
    EXPECT_EQ(source.GetScaling(), loaded.GetScaling());
    ExpectMat(source.GetMat4(), loaded.GetMat4(), 0.0f);

    // A record cut inside the rotation keeps the position read, leaves the rest and still notifies.
    Transform partial([&] { ++calls; });
    // 20 bytes hold five floats: the full position and two of the four rotation floats.
    std::istringstream cut(record.substr(0, 20));
    partial.LoadFromStream(cut);
    EXPECT_TRUE(cut.fail());
    EXPECT_EQ(2, calls);
    EXPECT_EQ(source.GetPosition(), partial.GetPosition());
    EXPECT_EQ(glm::quat(1, 0, 0, 0), partial.GetRotation());
    EXPECT_EQ(glm::vec3(1.0f), partial.GetScaling());
}

// Against glm: the matrix maps a point as scale, then the quaternion's own
// rotation of vectors, then translation; and glm's decomposition of it gives
// the parts back.
TEST(TransformTest, MatricesAgreeWithGlmForRandomTransforms)
{
    Random random;
    for (int trial = 0; trial < 200; ++trial)
    {
        const glm::vec3 position = random.Position();
        const glm::quat rotation = random.Rotation();
        const glm::vec3 scale = random.Scale();
        Transform transform;
        transform.SetPosition(position);
        transform.SetRotation(rotation);
        transform.SetScaling(scale);
        const glm::mat4 m = transform.GetMat4();

        const glm::vec3 p = random.Position();
        // The point is traced by hand: scale p, rotate it by the quaternion, then add the
        // position.
        ExpectVec(rotation * (scale * p) + position, glm::vec3(m * glm::vec4(p, 1.0f)), 1e-3f);

        glm::vec3 s, t, skew;
        glm::quat r;
        glm::vec4 perspective;
        // decompose succeeds here because a matrix built only from scale, rotation and translation
        // has (0,0,0,1) as its bottom row; skew and perspective are not checked.
        ASSERT_TRUE(glm::decompose(m, s, r, t, skew, perspective));
        ExpectVec(position, t, 1e-4f);
        ExpectVec(scale, s, 1e-4f);
        ExpectRotation(rotation, r, 1e-4f);

        // Set keeps the given matrix exactly and decomposes it into the same parts.
        Transform fromMatrix(m);
        ExpectMat(m, fromMatrix.GetMat4(), 0.0f);
        ExpectVec(position, fromMatrix.GetPosition(), 1e-4f);
        ExpectVec(scale, fromMatrix.GetScaling(), 1e-4f);
        ExpectRotation(rotation, fromMatrix.GetRotation(), 1e-4f);
    }
}

TEST_F(Counted, SettersNotifyAndMarkTheMatrixStale)
{
    transform.SetPosition({1, 2, 3});
    EXPECT_EQ(1, calls);
    const glm::mat4 m = transform.GetMat4();
    // Column 3 of a glm matrix holds the translation.
    EXPECT_EQ(glm::vec4(1, 2, 3, 1), m[3]);
    // Between changes the cached matrix is returned by reference.
    EXPECT_EQ(&transform.GetMat4(), &transform.GetMat4());

    transform.Translate({1, 0, 0});
    transform.Scale({2, 2, 2});
    transform.Scale({1, 3, 1});
    // Each call notifies once: Translate and each Scale take the count from 1 to 4.
    EXPECT_EQ(4, calls);
    EXPECT_EQ(glm::vec3(2, 2, 3), transform.GetPosition());
    // Translate adds, so (1,2,3)+(1,0,0)=(2,2,3); Scale multiplies per axis, so
    // (2,2,2)*(1,3,1)=(2,6,2).
    EXPECT_EQ(glm::vec3(2, 6, 2), transform.GetScaling());

    const glm::quat r = glm::angleAxis(0.5f, glm::vec3(0, 0, 1));
    const glm::quat q = glm::angleAxis(0.7f, glm::vec3(1, 0, 0));
    transform.SetRotation(r);
    transform.Rotate(q);
    EXPECT_EQ(6, calls);
    // Rotate multiplies the new rotation on the left, so q applies after r; r*q differs because
    // these two rotations do not commute.
    const glm::quat expected = q * r;
    EXPECT_EQ(expected, transform.GetRotation());
    EXPECT_NE(r * q, transform.GetRotation());
    // Converting to glm::mat4 gives the same matrix as GetMat4.
    EXPECT_EQ(glm::mat4(transform), transform.GetMat4());

    // A copy calls the same callback.
    Transform copy = transform;
    copy.SetPosition({0, 0, 0});
    // The copy's change reaches the fixture's counter, so the callback travels with the copy.
    EXPECT_EQ(7, calls);
    int other = 0;
    copy.SetChangeCallback([&] { ++other; });
    copy.SetPosition({1, 1, 1});
    EXPECT_EQ(7, calls);
    // Replacing the copy's callback sends its later changes to other and leaves the original's
    // counter unchanged.
    EXPECT_EQ(1, other);
}

TEST_F(Counted, SetNeitherNotifiesNorClearsAPendingRebuild)
{
    const glm::mat4 translated = glm::translate(glm::mat4(1.0f), glm::vec3(5, 0, 0));
    (void)transform.GetMat4();
    // The matrix is fresh after the GetMat4 above, so Set leaves no rebuild pending and does not
    // notify.
    transform.Set(translated);
    EXPECT_EQ(0, calls);
    EXPECT_EQ(translated, transform.GetMat4());
    EXPECT_EQ(glm::vec3(5, 0, 0), transform.GetPosition());

    // Undecomposable (element [3][3] is 0): the parts stay, the matrix is taken.
    glm::mat4 singular = glm::mat4(2.0f);
    // A zero in the bottom-right corner makes the matrix undecomposable.
    singular[3][3] = 0.0f;
    transform.Set(singular);
    EXPECT_EQ(glm::vec3(5, 0, 0), transform.GetPosition());
    EXPECT_EQ(glm::vec3(1, 1, 1), transform.GetScaling());
    // The stored matrix is exactly the one given, even though the parts were not updated from it.
    EXPECT_EQ(singular, transform.GetMat4());

    // With the flag set, the next GetMat4 rebuilds from the decomposed parts:
    // the skew of the given matrix is lost.
    transform.SetScaling({1, 1, 1});
    glm::mat4 skewed(1.0f);
    skewed[1][0] = 0.5f;
    transform.Set(skewed);
    const glm::mat4 rebuilt = transform.GetMat4();
    EXPECT_NE(skewed, rebuilt);
    // Columns 0 and 1 of the given matrix have a dot product of 0.5, while the rebuilt columns are
    // orthogonal; this shows the skew was dropped.
    EXPECT_NEAR(0.0f, glm::dot(glm::vec3(rebuilt[0]), glm::vec3(rebuilt[1])), 1e-5f);
}

TEST(TransformTest, CompositionOrder)
{
    Transform a;
    a.SetPosition({1, 0, 0});
    Transform b;
    b.SetScaling({2, 2, 2});

    const Transform ab = a * b;
    // Traced: a*b moves the origin to (1,0,0) and then scales it to (2,0,0), so the left operand
    // applies first and the right one after it.
    ExpectVec({2, 0, 0}, glm::vec3(ab.GetMat4() * glm::vec4(0, 0, 0, 1)));
    ExpectVec({2, 2, 2}, ab.GetScaling());
    const Transform ba = b * a;
    // Reversed, the origin is scaled first (it stays 0) and then moved to (1,0,0).
    ExpectVec({1, 0, 0}, glm::vec3(ba.GetMat4() * glm::vec4(0, 0, 0, 1)));

    // AddTransform applies the parent after this transform.
    Transform child = a;
    child.AddTransform(b);
    ExpectMat(ab.GetMat4(), child.GetMat4());

    // The product keeps the left operand's callback.
    int calls = 0;
    Transform withCallback([&] { ++calls; });
    Transform product = withCallback * a;
    // Forming the product does not notify.
    EXPECT_EQ(0, calls);
    product.Translate({1, 1, 1});
    EXPECT_EQ(1, calls);
}

TEST(TransformTest, InterpolateWith)
{
    int calls = 0;
    Transform from;
    from.SetPosition({0, 0, 0});
    from.SetScaling({1, 1, 1});
    from.SetRotation(glm::angleAxis(0.0f, glm::vec3(0, 1, 0)));
    Transform to;
    to.SetPosition({10, 0, 0});
    to.SetScaling({3, 3, 3});
    to.SetRotation(glm::angleAxis(1.0f, glm::vec3(0, 1, 0)));

    Transform out([&] { ++calls; });
    (void)out.GetMat4();
    from.InterpolateWith(to, 0.5f, &out);
    // InterpolateWith writes the parts into out without calling out's callback.
    EXPECT_EQ(0, calls);
    // This is a linear blend at 0.5: position 0→10 gives 5, scale 1→3 gives 2, and the rotation is
    // half of 1 radian about y.
    ExpectVec({5, 0, 0}, out.GetPosition());
    ExpectVec({2, 2, 2}, out.GetScaling());
    ExpectRotation(glm::angleAxis(0.5f, glm::vec3(0, 1, 0)), out.GetRotation());
    // The matrix follows the new parts.
    ExpectVec({5, 0, 0}, glm::vec3(out.GetMat4()[3]));

    from.InterpolateWith(to, 0.0f, &out);
    EXPECT_EQ(from.GetPosition(), out.GetPosition());
    from.InterpolateWith(to, 1.0f, &out);
    ExpectVec(to.GetPosition(), out.GetPosition());
    ExpectRotation(to.GetRotation(), out.GetRotation());
    // Factors beyond 1 extrapolate: position 0+2·10 = 20 and scale 1+2·(3−1) = 5.
    from.InterpolateWith(to, 2.0f, &out);
    ExpectVec({20, 0, 0}, out.GetPosition());
    ExpectVec({5, 5, 5}, out.GetScaling());

    // Opposite-sign quaternions take the shorter arc: q and -q blend to q's orientation.
    Transform negated;
    negated.SetRotation(-from.GetRotation());
    from.InterpolateWith(negated, 0.5f, &out);
    ExpectRotation(from.GetRotation(), out.GetRotation());
    // A null output pointer is passed only to show that the call accepts it.
    from.InterpolateWith(to, 0.5f, nullptr);
}

} // namespace
