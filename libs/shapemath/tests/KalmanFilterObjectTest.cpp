/*
 * Checks geom::KalmanFilterObject against an independent Eigen constant-acceleration filter. In
 * that filter each point's x is the measured position, and the first point's x, y and z seed
 * position, velocity and acceleration. Whole sequences go through ApplyKalmanFilter and single
 * steps through InitKalmanFilter and NextKalmanFilter; one test shows that only x enters the
 * correction. LogCapture installs a log handler for its lifetime. Refused steps, before
 * initialization, after SetSize, or on objects built with no size or with 0, -4 or 2, are matched
 * against the caller and message they log.
 */
#include <shapemath/KalmanFilterObject.h>

#include <kitbase/Log.h>

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <random>

namespace {

// The same constant-acceleration model written independently on fixed-size
// types, with the scalar innovation of one measurement: x' = A x,
// P' = A P A^T + Q, K = P' C^T / (C P' C^T + R), x = x' + K (y - C x'),
// P = (I - K C) P'.
class ReferenceFilter
{
public:
    // Seeds the state with the first point read as position, velocity and acceleration. With dt =
    // 1/30 the rows of A add dt times velocity to position and dt times acceleration to velocity,
    // and C reads only the position.
    explicit ReferenceFilter(const glm::vec3& first)
    {
        const double dt = 1.0 / 30.0;
        m_a << 1, dt, 0, 0, 1, dt, 0, 0, 1;
        m_q << 0.05, 0.05, 0, 0.05, 0.05, 0, 0, 0, 0;
        m_p << 0.1, 0.1, 0.1, 0.1, 10000, 10, 0.1, 10, 100;
        m_c << 1, 0, 0;
        m_x << first.x, first.y, first.z;
    }

    glm::vec3 Step(float measuredX)
    {
        // Prediction first, then the scalar correction: s is C P' C^T plus a measurement variance
        // of 5, so the gain k is P' C^T divided by one number rather than multiplied by a matrix
        // inverse.
        m_x = m_a * m_x;
        m_p = m_a * m_p * m_a.transpose() + m_q;
        const double s = m_c * m_p * m_c.transpose() + 5.0;
        const Eigen::Vector3d k = m_p * m_c.transpose() / s;
        // Only measuredX is used; the measured y and z never reach the state, which is what
        // OnlyXEntersTheCorrection checks on the library.
        m_x += k * (double(measuredX) - m_c * m_x);
        m_p = (Eigen::Matrix3d::Identity() - k * m_c) * m_p;
        return glm::vec3(float(m_x[0]), float(m_x[1]), float(m_x[2]));
    }

private:
    Eigen::Matrix3d m_a, m_q, m_p;
    Eigen::RowVector3d m_c;
    Eigen::Vector3d m_x;
};

// Relative tolerance with a floor: an expected 0.3 allows 1e-5 and an expected 200 allows 2e-3, so
// large positions late in a sequence are not held to an absolute bound.
void ExpectClose(const glm::vec3& actual, const glm::vec3& expected)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f * std::max(1.0f, std::abs(expected[i]))) << "entry " << i;
}

// Collects what the library logs while it lives.
class LogCapture
{
public:
    LogCapture() : m_pool(std::make_shared<ulog::PoolLogHandler>()) { ulog::InstallHandler(m_pool); }
    ~LogCapture() { ulog::UninstallHandler(m_pool); }

    // The tests rely on each call returning only the lines logged since the previous call, as the
    // empty result after a successful step shows.
    std::vector<std::pair<std::string, std::string>> Take()
    {
        std::vector<std::pair<std::string, std::string>> lines;
        m_pool->ProcessEntries(
            [&](const ulog::Entry& entry) { lines.emplace_back(entry.GetCaller(), entry.GetMessage()); });
        return lines;
    }

private:
    std::shared_ptr<ulog::PoolLogHandler> m_pool;
};

// The exact caller and message that a step on an uninitialized filter logs; whole pairs are
// compared, so changed wording fails the tests.
const std::pair<std::string, std::string> NOT_INITIALIZED{"KalmanFilter::Update", "Kalman filter is not initialized."};

TEST(KalmanFilterObjectTest, SequenceMatchesReferenceFilter)
{
    // Fixed seed 7 makes the noise, and so the expected sequence, the same on every run. The 300
    // samples at t = i / 30 cover 10 seconds of x = 2t + 0.5t^2, with noise of deviation 0.3 on
    // every coordinate.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    std::vector<glm::vec3> points;
    for (int i = 0; i < 300; ++i) {
        const float t = float(i) / 30.0f;
        points.emplace_back(2.0f * t + 0.5f * t * t + noise(random), noise(random), 10.0f + noise(random));
    }

    geom::KalmanFilterObject filter(1);
    const std::vector<glm::vec3> result = filter.ApplyKalmanFilter(points);
    ASSERT_EQ(result.size(), points.size());
    // The first output is the first input unchanged, so the reference is seeded from points[0] and
    // compared from index 1.
    EXPECT_EQ(result[0], points[0]);

    ReferenceFilter reference(points[0]);
    for (size_t j = 1; j < points.size(); ++j) {
        SCOPED_TRACE(j);
        ExpectClose(result[j], reference.Step(points[j].x));
    }

    // A second run starts over from the first point.
    EXPECT_EQ(filter.ApplyKalmanFilter(points), result);
}

TEST(KalmanFilterObjectTest, FirstPointSeedsPositionVelocityAndAcceleration)
{
    geom::KalmanFilterObject filter(1);
    glm::vec3 still{2, 0, 0};
    // With y = z = 0 the seeded velocity and acceleration are zero, so the prediction stays at x =
    // 2.
    filter.InitKalmanFilter(&still);
    // Prediction equals the measurement, so the innovation is zero.
    EXPECT_EQ(filter.NextKalmanFilter(&still), glm::vec3(2, 0, 0));

    // y = 3 is the starting velocity: the prediction moves x by dt * 3 = 0.1.
    glm::vec3 moving{0, 3, 0};
    filter.InitKalmanFilter(&moving);
    glm::vec3 measured{0.1f, 0, 0};
    // The expected y of 3 shows that the velocity survives a step whose innovation is about zero.
    ExpectClose(filter.NextKalmanFilter(&measured), glm::vec3(0.1f, 3.0f, 0.0f));
}

TEST(KalmanFilterObjectTest, OnlyXEntersTheCorrection)
{
    // Both filters start alike and get the same x, but y and z are 0 for one and ±1e6 for the
    // other. Outputs can be bit-equal only if the measured y and z are ignored.
    geom::KalmanFilterObject a(1), b(1);
    glm::vec3 start{1, 2, 3};
    a.InitKalmanFilter(&start);
    b.InitKalmanFilter(&start);
    for (int i = 0; i < 5; ++i) {
        glm::vec3 plain{float(i), 0, 0};
        glm::vec3 noisy{float(i), 1e6f, -1e6f};
        EXPECT_EQ(a.NextKalmanFilter(&plain), b.NextKalmanFilter(&noisy));
    }
}

TEST(KalmanFilterObjectTest, StepBeforeInitIsRefused)
{
    LogCapture log;
    geom::KalmanFilterObject filter(1);
    glm::vec3 point{4, 5, 6};
    // An uninitialized step returns its input unchanged and logs exactly one line.
    EXPECT_EQ(filter.NextKalmanFilter(&point), point);
    EXPECT_EQ(log.Take(), (std::vector<std::pair<std::string, std::string>>{NOT_INITIALIZED}));

    // SetSize discards the progress: the next step is refused again.
    filter.InitKalmanFilter(&point);
    filter.NextKalmanFilter(&point);
    EXPECT_TRUE(log.Take().empty());
    // SetSize with the same size 1 still discards the initialization, so the following step is
    // refused like the first one.
    filter.SetSize(1);
    EXPECT_EQ(filter.NextKalmanFilter(&point), point);
    EXPECT_EQ(log.Take(), (std::vector<std::pair<std::string, std::string>>{NOT_INITIALIZED}));
}

TEST(KalmanFilterObjectTest, ShortSequences)
{
    geom::KalmanFilterObject filter(1);
    // An empty input gives an empty result, and a single point comes back unchanged because the
    // first point is never filtered.
    EXPECT_TRUE(filter.ApplyKalmanFilter({}).empty());
    const std::vector<glm::vec3> single{{1.5f, -2, 3}};
    EXPECT_EQ(filter.ApplyKalmanFilter(single), single);
}

TEST(KalmanFilterObjectTest, ObjectsWithoutAModelDoNothing)
{
    LogCapture log;
    glm::vec3 point{1, 2, 3};
    const std::vector<glm::vec3> points{point, point};
    geom::KalmanFilterObject empty;
    geom::KalmanFilterObject zero(0), negative(-4), two(2);
    // On each of these objects, after InitKalmanFilter, NextKalmanFilter still returns the point
    // unchanged and ApplyKalmanFilter returns an empty vector. A size-1 object instead returns one
    // output per input.
    for (geom::KalmanFilterObject* filter : {&empty, &zero, &negative, &two}) {
        filter->InitKalmanFilter(&point);
        EXPECT_EQ(filter->NextKalmanFilter(&point), point);
        EXPECT_TRUE(filter->ApplyKalmanFilter(points).empty());
    }
    const auto lines = log.Take();
    EXPECT_FALSE(lines.empty());
    EXPECT_NE(std::find(lines.begin(), lines.end(), NOT_INITIALIZED), lines.end());

    // A valid size afterwards gives a working filter.
    two.SetSize(1);
    // SetSize(1) on the object built with 2 makes ApplyKalmanFilter return one output per input.
    EXPECT_EQ(two.ApplyKalmanFilter(points).size(), 2u);
}

} // namespace
