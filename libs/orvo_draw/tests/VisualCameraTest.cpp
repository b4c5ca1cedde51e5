/*
 * Tests VisualCamera, a camera that exposes a position, forward, up and right vector, a cached
 * view matrix with its inverse, and change notifications to subscribers. The central check,
 * ViewMatchesVectors, compares the cached view against glm::lookAt built from the current vectors,
 * and a seeded random sweep applies every public operation from random start poses to prove the
 * cache never falls out of step. Other tests fix the exact sense of moves and turns on the default
 * camera, how many notifications each call sends, which degenerate requests are ignored, and how
 * subscribers travel with copies and moves. The 36-byte stream record is cross-checked by a Python
 * decoder run as a subprocess.
 */
#include <orvo_draw/VisualCamera.h>

#include "TestUtil.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using orvo::draw::VisualCamera;
using orvo_draw_test::MatNear;
using orvo_draw_test::VecNear;

namespace {

// The stream record and the look-at oracle both work with the backward vector, which is the
// negated forward.
glm::vec3 Backward(const VisualCamera& camera)
{
    return -camera.GetForward();
}

// The view the camera must hold for its current vectors, with glm's own
// look-at as the oracle, and an inverse that really inverts it.
::testing::AssertionResult ViewMatchesVectors(const VisualCamera& camera)
{
    const glm::vec3 p = camera.GetPosition();
    // The look-at centre is p - backward = p + forward, so glm builds the view looking along the
    // camera's forward with its up as the hint.
    const glm::mat4 expected = glm::lookAt(p, p - Backward(camera), camera.GetUp());
    const auto& view = camera.GetViewMatrix();
    auto same = MatNear(view.matrix, expected, 1e-5f);
    if (!same)
        return same << " (view matrix)";
    // A product within 1e-5 of identity shows the cached inverse belongs to the cached matrix and
    // was not left over from an earlier pose.
    auto inverse = MatNear(view.inverse * view.matrix, glm::mat4(1.0f), 1e-5f);
    if (!inverse)
        return inverse << " (inverse times view)";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Orthonormal(const VisualCamera& camera)
{
    const glm::vec3 b = Backward(camera);
    const glm::vec3 u = camera.GetUp();
    // Only backward and up are checked, each for unit length and mutual perpendicularity within
    // 1e-4; right is not examined here.
    if (std::abs(glm::length(b) - 1.0f) > 1e-4f || std::abs(glm::length(u) - 1.0f) > 1e-4f ||
        std::abs(glm::dot(b, u)) > 1e-4f)
        return ::testing::AssertionFailure() << "backward and up are not orthonormal";
    return ::testing::AssertionSuccess();
}

// Pairs a label for failure messages with a mutation that draws its own arguments from the shared
// generator.
struct CameraOperation
{
    const char* name;
    std::function<void(VisualCamera&, std::mt19937&)> apply;
};

glm::vec3 RandomVec(std::mt19937& rng, float range)
{
    std::uniform_real_distribution<float> d(-range, range);
    return glm::vec3(d(rng), d(rng), d(rng));
}

float RandomAngle(std::mt19937& rng)
{
    // Angles stay inside [-3, 3] radians, just short of a half turn either way.
    return std::uniform_real_distribution<float>(-3.0f, 3.0f)(rng);
}

glm::vec3 RandomUnit(std::mt19937& rng)
{
    glm::vec3 v;
    // Vectors shorter than 0.1 are drawn again, so normalize never divides by a length near zero.
    do
        v = RandomVec(rng, 1.0f);
    while (glm::length(v) < 0.1f);
    return glm::normalize(v);
}

} // namespace

TEST(VisualCamera, EveryOperationKeepsTheCachedViewInStepWithTheVectors)
{
    const std::vector<CameraOperation> operations = {
        {"Dolly", [](VisualCamera& c, std::mt19937& r) { c.Dolly(RandomVec(r, 5.0f).x); }},
        {"Crab", [](VisualCamera& c, std::mt19937& r) { c.Crab(RandomVec(r, 5.0f).x); }},
        {"Boom", [](VisualCamera& c, std::mt19937& r) { c.Boom(RandomVec(r, 5.0f).x); }},
        {"Move", [](VisualCamera& c, std::mt19937& r) { c.Move(RandomVec(r, 5.0f)); }},
        {"SetPosition", [](VisualCamera& c, std::mt19937& r) { c.SetPosition(RandomVec(r, 20.0f)); }},
        {"Pan", [](VisualCamera& c, std::mt19937& r) { c.Pan(RandomAngle(r)); }},
        {"Tilt", [](VisualCamera& c, std::mt19937& r) { c.Tilt(RandomAngle(r)); }},
        {"Roll", [](VisualCamera& c, std::mt19937& r) { c.Roll(RandomAngle(r)); }},
        {"Rotate", [](VisualCamera& c, std::mt19937& r) { c.Rotate(glm::angleAxis(RandomAngle(r), RandomUnit(r))); }},
        {"LookAt", [](VisualCamera& c, std::mt19937& r) { c.LookAt(RandomVec(r, 20.0f), RandomUnit(r)); }},
        {"LookInDirection", [](VisualCamera& c, std::mt19937& r) { c.LookInDirection(RandomUnit(r)); }},
        {"SetPositionAndLookAt",
         [](VisualCamera& c, std::mt19937& r) {
             c.SetPositionAndLookAt(RandomVec(r, 20.0f), RandomVec(r, 20.0f), RandomUnit(r));
         }},
        {"AlignUpVector", [](VisualCamera& c, std::mt19937& r) { c.AlignUpVector(RandomUnit(r)); }},
        {"Reset", [](VisualCamera& c, std::mt19937&) { c.Reset(); }},
        {"ReadFromStream",
         [](VisualCamera& c, std::mt19937& r) {
             // Deserialising counts as one more operation: a second random camera is written out
             // and its record is read into the camera under test.
             VisualCamera other;
             other.SetPositionAndLookAt(RandomVec(r, 20.0f), RandomVec(r, 20.0f), RandomUnit(r));
             std::stringstream stream;
             other.WriteToStream(stream);
             c.ReadFromStream(stream);
         }},
    };

    // The fixed seed makes failures repeatable. One generator is shared by all operations, so each
    // operation's draws depend on how many draws came before it.
    std::mt19937 rng(19);
    for (const CameraOperation& op : operations)
    {
        for (int trial = 0; trial < 40; ++trial)
        {
            // Every trial starts from a fresh random pose rather than the previous trial's result,
            // so one operation is tested at a time.
            VisualCamera camera;
            camera.SetPositionAndLookAt(RandomVec(rng, 20.0f), RandomVec(rng, 20.0f), RandomUnit(rng));
            op.apply(camera, rng);
            // ASSERT stops the whole test at the first failing operation and trial, whose name and
            // index appear in the message.
            ASSERT_TRUE(ViewMatchesVectors(camera)) << op.name << " trial " << trial;
            ASSERT_TRUE(Orthonormal(camera)) << op.name << " trial " << trial;
        }
    }
}

TEST(VisualCamera, DefaultCameraLooksAlongPlusZ)
{
    VisualCamera camera;
    EXPECT_EQ(camera.GetPosition(), glm::vec3(0.0f));
    EXPECT_EQ(camera.GetForward(), glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(camera.GetUp(), glm::vec3(0.0f, 1.0f, 0.0f));
    // Right is -x, which equals forward × up for forward +z and up +y; +x is therefore on the
    // camera's left.
    EXPECT_EQ(camera.GetRight(), glm::vec3(-1.0f, 0.0f, 0.0f));
    // A tolerance of 0 requires the default view to equal glm's look-at bit for bit.
    EXPECT_TRUE(MatNear(camera.GetViewMatrix().matrix,
                        glm::lookAt(glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f, 1.0f, 0.0f)),
                        0.0f));
    EXPECT_TRUE(ViewMatchesVectors(camera));
}

TEST(VisualCamera, MovementsOfTheDefaultCamera)
{
    struct Case
    {
        const char* name;
        std::function<void(VisualCamera&)> apply;
        glm::vec3 position;
    };
    // Expected positions follow the default axes: Dolly moves along forward (+z), Crab along right
    // (-x), Boom along up (+y), and Move adds a world vector.
    const std::vector<Case> cases = {
        {"Dolly(1)", [](VisualCamera& c) { c.Dolly(1.0f); }, {0, 0, 1}},
        {"Crab(1)", [](VisualCamera& c) { c.Crab(1.0f); }, {-1, 0, 0}},
        {"Boom(1)", [](VisualCamera& c) { c.Boom(1.0f); }, {0, 1, 0}},
        {"Move", [](VisualCamera& c) { c.Move({1, 2, 3}); }, {1, 2, 3}},
    };
    for (const Case& test : cases)
    {
        VisualCamera camera;
        int calls = 0;
        camera.SubscribeChange([&] { ++calls; });
        test.apply(camera);
        EXPECT_TRUE(VecNear(camera.GetPosition(), test.position, 1e-6f)) << test.name;
        EXPECT_EQ(camera.GetForward(), glm::vec3(0, 0, 1)) << test.name;
        // Each of these moves must notify exactly once; translation must also leave forward
        // untouched.
        EXPECT_EQ(calls, 1) << test.name;
        EXPECT_TRUE(ViewMatchesVectors(camera)) << test.name;
    }
}

TEST(VisualCamera, TurnsFollowTheirStatedSense)
{
    const float quarter = glm::half_pi<float>();
    {
        VisualCamera camera;
        camera.Pan(quarter);
        // A quarter-turn Pan takes forward from +z to +x, which is the camera's left side, and
        // leaves up at +y.
        EXPECT_TRUE(VecNear(camera.GetForward(), glm::vec3(1, 0, 0), 1e-6f)) << "Pan turns left to +x";
        EXPECT_TRUE(VecNear(camera.GetUp(), glm::vec3(0, 1, 0), 1e-6f));
    }
    {
        VisualCamera camera;
        camera.Tilt(0.3f);
        EXPECT_GT(camera.GetForward().y, 0.0f) << "Tilt raises the view towards up";
        // Tilt turns forward about the right axis towards up: for 0.3 radians, forward becomes (0,
        // sin 0.3, cos 0.3).
        EXPECT_TRUE(VecNear(camera.GetForward(), glm::vec3(0, std::sin(0.3f), std::cos(0.3f)), 1e-6f));
    }
    {
        VisualCamera camera;
        camera.Roll(quarter);
        EXPECT_TRUE(VecNear(camera.GetForward(), glm::vec3(0, 0, 1), 1e-6f)) << "Roll keeps the viewing axis";
        // The camera's left is -right = +x here.
        EXPECT_TRUE(VecNear(camera.GetUp(), glm::vec3(1, 0, 0), 1e-6f)) << "Roll turns up towards the left";
    }
    {
        // A turn axis that drifted off unit length is normalised before use.
        VisualCamera camera;
        std::stringstream stream;
        // Nine raw floats in record order: position (0,0,0), backward (0,0,-1) so forward is +z,
        // and up (0,2,0) of length 2. Pan must still give exactly +x within 1e-6.
        const float record[9] = {0, 0, 0, 0, 0, -1, 0, 2, 0};
        stream.write(reinterpret_cast<const char*>(record), sizeof(record));
        camera.ReadFromStream(stream);
        camera.Pan(quarter);
        EXPECT_TRUE(VecNear(camera.GetForward(), glm::vec3(1, 0, 0), 1e-6f));
    }
}

TEST(VisualCamera, ResetLooksAtTheOriginFromTwoTwoTwoAndNotifiesThrice)
{
    VisualCamera camera;
    camera.Move({5, -3, 1});
    int calls = 0;
    camera.SubscribeChange([&] { ++calls; });
    VisualCamera fresh;
    fresh.Reset();
    // Assigning a default camera also replaces the subscriber list, so the lambda added at the
    // earlier subscription stops firing. If it stayed, each notification would count twice and the
    // total would be 6 instead of 3.
    camera = VisualCamera();
    camera.SubscribeChange([&] { ++calls; });
    calls = 0;
    camera.Reset();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(camera.GetPosition(), glm::vec3(2.0f));
    EXPECT_TRUE(VecNear(camera.GetForward(), -glm::vec3(1.0f) / std::sqrt(3.0f), 1e-6f));
    // Up is world +y made perpendicular to forward f = -(1,1,1)/√3: (0,1,0) - (1,1,1)/3 = (-1/3,
    // 2/3, -1/3), which is proportional to (-1,2,-1) and normalised by √6.
    EXPECT_TRUE(VecNear(camera.GetUp(), glm::vec3(-1, 2, -1) / std::sqrt(6.0f), 1e-6f));
    EXPECT_TRUE(ViewMatchesVectors(camera));
    // A camera that has only been Reset must produce the very same matrix as one that was
    // reassigned and then Reset.
    EXPECT_TRUE(MatNear(fresh.GetViewMatrix().matrix, camera.GetViewMatrix().matrix, 0.0f));
}

TEST(VisualCamera, DegenerateRequestsChangeNothingAndNotifyNobody)
{
    struct Case
    {
        const char* name;
        std::function<void(VisualCamera&)> apply;
    };
    const std::vector<Case> cases = {
        {"LookAt the eye", [](VisualCamera& c) { c.LookAt(c.GetPosition(), {0, 1, 0}); }},
        {"LookAt within FLT_EPSILON", [](VisualCamera& c) { c.LookAt(c.GetPosition() + glm::vec3(1e-8f), {0, 1, 0}); }},
        {"AlignUpVector along forward", [](VisualCamera& c) { c.AlignUpVector(c.GetForward()); }},
        {"AlignUpVector along backward", [](VisualCamera& c) { c.AlignUpVector(-3.0f * c.GetForward()); }},
        {"AlignUpVector nearly parallel",
         [](VisualCamera& c) { c.AlignUpVector(glm::normalize(c.GetForward() + 0.01f * c.GetUp())); }},
        // The parallel test reads the hint as passed in: a long hint fails it.
        {"AlignUpVector long hint", [](VisualCamera& c) { c.AlignUpVector(c.GetUp() + 5.0f * c.GetForward()); }},
        {"AlignUpVector zero", [](VisualCamera& c) { c.AlignUpVector(glm::vec3(0.0f)); }},
        {"AlignUpVector NaN", [](VisualCamera& c) { c.AlignUpVector(glm::vec3(NAN, 0.0f, 1.0f)); }},
        {"LookInDirection zero", [](VisualCamera& c) { c.LookInDirection(glm::vec3(0.0f)); }},
    };
    for (const Case& test : cases)
    {
        VisualCamera camera;
        camera.SetPositionAndLookAt({1, 2, 3}, {-2, 0, 4}, {0, 1, 0});
        // The snapshot is taken before subscribing, so it carries no subscriber, and later
        // comparisons against it trigger no callbacks.
        const VisualCamera before = camera;
        int calls = 0;
        camera.SubscribeChange([&] { ++calls; });
        test.apply(camera);
        EXPECT_EQ(calls, 0) << test.name;
        EXPECT_EQ(camera.GetPosition(), before.GetPosition()) << test.name;
        EXPECT_EQ(camera.GetForward(), before.GetForward()) << test.name;
        EXPECT_EQ(camera.GetUp(), before.GetUp()) << test.name;
        // A tolerance of 0 requires the cached matrix to be left as it was, not merely recomputed
        // to a similar value.
        EXPECT_TRUE(MatNear(camera.GetViewMatrix().matrix, before.GetViewMatrix().matrix, 0.0f)) << test.name;
    }
}

TEST(VisualCamera, AlignUpVectorTakesThePerpendicularPartOfTheHint)
{
    VisualCamera camera;
    int calls = 0;
    camera.SubscribeChange([&] { ++calls; });
    camera.AlignUpVector(glm::normalize(glm::vec3(1, 1, 5)));
    EXPECT_EQ(calls, 1);
    // The hint normalize(1,1,5) loses its component along forward +z; what remains is proportional
    // to (1,1,0), normalised to (1,1,0)/√2. Forward must stay exactly +z.
    EXPECT_TRUE(VecNear(camera.GetUp(), glm::normalize(glm::vec3(1, 1, 0)), 1e-6f));
    EXPECT_EQ(camera.GetForward(), glm::vec3(0, 0, 1));
    EXPECT_TRUE(ViewMatchesVectors(camera));
}

TEST(VisualCamera, LookAtWithAHintAlongTheViewKeepsThePreviousUp)
{
    // The hint says nothing about the roll; without care the cross products
    // vanish and NaN reaches the view matrix.
    struct Case
    {
        const char* name;
        glm::vec3 target;
        glm::vec3 hint;
        glm::vec3 up;
    };
    const std::vector<Case> cases = {
        // The old up (0, 1, 0) is still perpendicular to the new axis: kept.
        {"hint along the new axis", {5, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {"zero hint", {0, 0, -4}, {0, 0, 0}, {0, 1, 0}},
        // Looking straight down: the old up lies on the axis too, so it is
        // carried along the turn from +z down to -y and becomes +z.
        {"old up on the new axis", {0, -5, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    for (const Case& test : cases)
    {
        VisualCamera camera;
        int calls = 0;
        camera.SubscribeChange([&] { ++calls; });
        camera.LookAt(test.target, test.hint);
        EXPECT_EQ(calls, 1) << test.name;
        // The camera sits at the origin, so the expected forward is simply the normalised target.
        EXPECT_TRUE(VecNear(camera.GetForward(), glm::normalize(test.target), 1e-6f)) << test.name;
        EXPECT_TRUE(VecNear(camera.GetUp(), test.up, 1e-6f)) << test.name;
        EXPECT_TRUE(ViewMatchesVectors(camera)) << test.name;
    }
}

TEST(VisualCamera, SetPositionAndLookAtRebuildsOnceAlsoWithTheTargetAtTheNewPosition)
{
    for (const bool targetAtEye : {false, true})
    {
        VisualCamera camera;
        int calls = 0;
        camera.SubscribeChange([&] { ++calls; });
        const glm::vec3 p(3, 1, -2);
        // When the target equals the new eye, the position still changes but the look step is
        // skipped. The orientation stays at the default, and only one notification is sent for the
        // whole call.
        camera.SetPositionAndLookAt(p, targetAtEye ? p : glm::vec3(0.0f), {0, 1, 0});
        EXPECT_EQ(calls, 1) << targetAtEye;
        EXPECT_EQ(camera.GetPosition(), p);
        EXPECT_TRUE(ViewMatchesVectors(camera)) << targetAtEye;
        if (targetAtEye)
            EXPECT_EQ(camera.GetForward(), glm::vec3(0, 0, 1)) << "the orientation stays";
        else
            EXPECT_TRUE(VecNear(camera.GetForward(), -glm::normalize(p), 1e-6f));
    }
}

TEST(VisualCamera, LookInDirectionTurnsByTheShortestArc)
{
    std::mt19937 rng(7);
    std::vector<glm::vec3> directions = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}};
    for (int i = 0; i < 20; ++i)
        directions.push_back(RandomUnit(rng));
    for (const glm::vec3& direction : directions)
    {
        VisualCamera camera;
        camera.SetPositionAndLookAt({1, 2, 3}, {0.5f, -1, 2}, {0.2f, 1, 0});
        VisualCamera expected = camera;
        // glm::rotation gives the shortest-arc quaternion from the old forward to the new
        // direction. A tolerance of 0 below requires LookInDirection to reach exactly the same
        // floats as that rotation.
        expected.Rotate(glm::rotation(camera.GetForward(), direction));
        camera.LookInDirection(direction);
        EXPECT_TRUE(VecNear(camera.GetForward(), expected.GetForward(), 0.0f));
        EXPECT_TRUE(VecNear(camera.GetUp(), expected.GetUp(), 0.0f));
        EXPECT_TRUE(VecNear(camera.GetForward(), direction, 1e-5f));
        EXPECT_TRUE(ViewMatchesVectors(camera));
    }
}

TEST(VisualCamera, SubscribersCopiesAndCopyView)
{
    VisualCamera source;
    int sourceCalls = 0;
    source.SubscribeChange([&] { ++sourceCalls; });
    // Subscribes an empty std::function; the single count below shows that it is skipped rather
    // than called.
    source.SubscribeChange(std::function<void()>());
    source.SetPositionAndLookAt({4, 5, 6}, {0, 0, 0}, {0, 1, 0});
    EXPECT_EQ(sourceCalls, 1) << "an empty subscriber is skipped";

    VisualCamera receiver;
    int receiverCalls = 0;
    receiver.SubscribeChange([&] { ++receiverCalls; });
    // CopyView takes the pose and cached matrices but notifies neither camera and leaves the
    // receiver's own subscribers in place.
    receiver.CopyView(source);
    EXPECT_EQ(sourceCalls, 1);
    EXPECT_EQ(receiverCalls, 0);
    EXPECT_EQ(receiver.GetPosition(), source.GetPosition());
    EXPECT_EQ(receiver.GetForward(), source.GetForward());
    EXPECT_EQ(receiver.GetUp(), source.GetUp());
    EXPECT_TRUE(MatNear(receiver.GetViewMatrix().inverse, source.GetViewMatrix().inverse, 0.0f));
    receiver.Dolly(1.0f);
    EXPECT_EQ(receiverCalls, 1) << "the receiver keeps its own subscribers";
    EXPECT_EQ(sourceCalls, 1);

    // A copy carries the subscribers along; a move takes them.
    VisualCamera copy = source;
    // The copy holds the source's lambda, which increments sourceCalls, so a change to the copy is
    // counted as a source call.
    copy.Boom(1.0f);
    EXPECT_EQ(sourceCalls, 2);
    VisualCamera moved = std::move(copy);
    moved.Boom(1.0f);
    EXPECT_EQ(sourceCalls, 3);
    EXPECT_TRUE(ViewMatchesVectors(moved));
}

TEST(VisualCamera, StreamRecordMatchesAnIndependentDecoderAndRoundTripsBitExactly)
{
    VisualCamera camera;
    // The target and hint are off-axis, so backward and up have non-trivial float bit patterns to
    // transport.
    camera.SetPositionAndLookAt({1.5f, -2.25f, 1e-7f}, {-3, 4, 0.1f}, {0.3f, 1, -0.2f});
    const std::string record = orvo_draw_test::ScratchPath("camera.bin");
    {
        std::ofstream out(record, std::ios::binary);
        camera.WriteToStream(out);
    }
    // Offsets 0, 12, 24: position, backward, up, each three little-endian f32.
    // The script writes the record back from the decoded values.
    const std::string script = orvo_draw_test::ScratchPath("decode.py");
    {
        std::ofstream py(script);
        py << "import struct, sys\n"
              "data = open(sys.argv[1], 'rb').read()\n"
              "assert len(data) == 36, len(data)\n"
              "names = ['px','py','pz','bx','by','bz','ux','uy','uz']\n"
              "values = [struct.unpack_from('<f', data, 4 * i)[0] for i in range(9)]\n"
              "print(' '.join(repr(v) for v in values))\n"
              "open(sys.argv[2], 'wb').write(b''.join(struct.pack('<f', v) for v in values))\n";
    }
    const std::string rewritten = orvo_draw_test::ScratchPath("rewritten.bin");
    // Status starts at -1, so a Run that never sets it fails the check below.
    int status = -1;
    const std::string output =
        orvo_draw_test::Run("/usr/bin/python3 " + script + " " + record + " " + rewritten, &status);
    ASSERT_EQ(status, 0) << output;
    std::istringstream decoded(output);
    float v[9];
    for (float& x : v)
        ASSERT_TRUE(decoded >> x) << output;
    EXPECT_EQ(glm::vec3(v[0], v[1], v[2]), camera.GetPosition());
    // The record holds backward, so the decoded middle triple is compared with the negated
    // forward.
    EXPECT_EQ(glm::vec3(v[3], v[4], v[5]), -camera.GetForward());
    EXPECT_EQ(glm::vec3(v[6], v[7], v[8]), camera.GetUp());

    VisualCamera restored;
    int calls = 0;
    restored.SubscribeChange([&] { ++calls; });
    std::ifstream in(rewritten, std::ios::binary);
    // Reading a complete record must notify exactly once.
    restored.ReadFromStream(in);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(restored.GetPosition(), camera.GetPosition());
    EXPECT_EQ(restored.GetForward(), camera.GetForward());
    EXPECT_EQ(restored.GetUp(), camera.GetUp());
    EXPECT_TRUE(MatNear(restored.GetViewMatrix().matrix, camera.GetViewMatrix().matrix, 0.0f));
    std::stringstream again;
    restored.WriteToStream(again);
    std::ifstream original(record, std::ios::binary);
    const std::string originalBytes((std::istreambuf_iterator<char>(original)), std::istreambuf_iterator<char>());
    // Writing the restored camera must reproduce the original file byte for byte, closing the
    // round trip.
    EXPECT_EQ(again.str(), originalBytes);
}

TEST(VisualCamera, AShortRecordKeepsTheFieldsAfterItsEnd)
{
    VisualCamera camera;
    camera.SetPositionAndLookAt({1, 2, 3}, {0, 0, 0}, {0, 1, 0});
    const glm::vec3 backward = -camera.GetForward();
    const glm::vec3 up = camera.GetUp();
    // Position and half of the backward x float.
    const float values[4] = {7, 8, 9, 0.5f};
    // The 14 bytes are 12 for the position plus the first two bytes of backward.x.
    std::string bytes(reinterpret_cast<const char*>(values), 14);
    std::istringstream stream(bytes);
    int calls = 0;
    camera.SubscribeChange([&] { ++calls; });
    camera.ReadFromStream(stream);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(camera.GetPosition(), glm::vec3(7, 8, 9));
    EXPECT_EQ(-camera.GetForward(), backward);
    EXPECT_EQ(camera.GetUp(), up);
    // After the short read the position takes the new values, backward and up keep their old
    // values, one notification fires, and the view is rebuilt for the new position.
    EXPECT_TRUE(ViewMatchesVectors(camera));
}
