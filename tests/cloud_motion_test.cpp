// The cloud's point motion: Lissajous figures, morphs toward a shape from
// kelvine.dat or a later figure, the three-plane rotation and the
// translation into camera space.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "scenes/cloud/cloud_ops.h"
#include "support/data_from.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

constexpr uint32_t N = CLOUD_POINTS;

// The arrays of one cloud, sized for N points, and the calls that pass them on. Positions start at
// 0 and velocities at 99, a value no set-up here produces, so a test can tell a velocity that was
// written from one left alone.
struct Cloud {
    std::vector<float> x = std::vector<float>(N), y = std::vector<float>(N),
                       z = std::vector<float>(N);
    std::vector<float> vx = std::vector<float>(N, 99.0f), vy = std::vector<float>(N, 99.0f),
                       vz = std::vector<float>(N, 99.0f);

    void morph(const LissajousParams& params, int32_t frame, int32_t steps, int32_t mode,
               int32_t shape, uint32_t count = N)
    {
        cloud_morph_setup(x.data(), y.data(), z.data(), vx.data(), vy.data(), vz.data(), params,
                          count, frame, steps, mode, shape);
    }
    // Steps the full N points. After a morph with a smaller count, the points beyond it still hold
    // 99 and would jump by that much per step.
    void add(int times)
    {
        for (int n = 0; n < times; ++n)
            cloud_add_velocity(x.data(), y.data(), z.data(), vx.data(), vy.data(), vz.data(), N);
    }
};

// Has the logic read its data files from a fresh directory holding the
// given kelvine.dat bytes (no file at all for nullptr) while this lives.
class InShapeDir {
public:
    // The body runs once the members are built, so the file is written into a directory the logic
    // already reads from; it has to be there before a test starts a morph. An empty vector gives
    // an empty file, which is not the same as no file.
    explicit InShapeDir(const std::vector<uint8_t>* bytes)
    {
        if (bytes != nullptr) {
            std::FILE* f = std::fopen((dir_ + "/kelvine.dat").c_str(), "wb");
            std::fwrite(bytes->data(), 1, bytes->size(), f);
            std::fclose(f);
        }
    }

private:
    // The order of these three matters: dir_ is taken from temp_ and data_ from dir_, and members
    // are built as declared. Destruction runs the other way, so data_ ends while the directory
    // object still exists.
    const TempDir temp_;
    const std::string dir_ = temp_.path();
    const DataFrom data_{dir_};
};

constexpr LissajousParams NONE = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

TEST(CloudLissajous, EvaluatesEachAxisWithItsOwnDivisorsAndAmplitude)
{
    Cloud c;
    // At point 0 and time 0 the phases are 0 and sin(0) is exactly 0, so no tolerance is needed.
    cloud_lissajous(c.x.data(), c.y.data(), c.z.data(), CLOUD_FIGURE_A, N, 0);
    EXPECT_EQ(c.x[0], 0.0f);
    EXPECT_EQ(c.y[0], 0.0f);
    EXPECT_EQ(c.z[0], 0.0f);

    struct Case {
        const LissajousParams& params;
        uint32_t i, t;
        double x, y, z;
    };
    // Expected is amplitude * sin(i / d1 + i / d2 + t / d3), worked out in double. Figure A's x at
    // point 5, time 7 is 7 * sin(0.5 + 0.3333 + 0.28) = 7 * sin(1.1133), about 6.28.
    const Case cases[] = {
        {CLOUD_FIGURE_A, 5, 7, 7 * std::sin(5 / 10.0 + 5 / 15.0 + 7 / 25.0),
         4 * std::sin(5 / 5.0 + 5 / 25.0 + 7 / 75.0), 48 * std::sin(5 / 15.0 + 5 / 35.0 + 7 / 45.0)},
        {CLOUD_FIGURE_A, 63, 499, 7 * std::sin(63 / 10.0 + 63 / 15.0 + 499 / 25.0),
         4 * std::sin(63 / 5.0 + 63 / 25.0 + 499 / 75.0),
         48 * std::sin(63 / 15.0 + 63 / 35.0 + 499 / 45.0)},
        {CLOUD_FIGURE_B, 9, 1025, 4 * std::sin(9 / 5.0 + 9 / 5.0 + 1025 / 75.0),
         4 * std::sin(9 / 15.0 + 9 / 25.0 + 1025 / 35.0),
         32 * std::sin(9 / 35.0 + 9 / 45.0 + 1025 / 25.0)},
    };
    for (const Case& k : cases) {
        cloud_lissajous(c.x.data(), c.y.data(), c.z.data(), k.params, N, k.t);
        EXPECT_NEAR(c.x[k.i], k.x, 1e-5) << "point " << k.i << " t " << k.t;
        EXPECT_NEAR(c.y[k.i], k.y, 1e-5) << "point " << k.i << " t " << k.t;
        // Rounding grows with the amplitude, and z swings by 48 or 32 against at most 7 for the
        // other axes, hence the wider tolerance.
        EXPECT_NEAR(c.z[k.i], k.z, 4e-5) << "point " << k.i << " t " << k.t;
    }
}

TEST(CloudMorph, FromFileReachesTheRecordAfterAllSteps)
{
    // Three records; record k, point j holds (j + k, 64, 255 - j) except
    // where a test pins the byte mapping down.
    std::vector<uint8_t> bytes(3 * 192);
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 64; ++j) {
            // Adding k tells the records apart. Record 2, point 5 holds (7, 64, 250); less 64 per
            // byte, its target is (-57, 0, 186), which is what the checks below work out from j
            // and shape.
            bytes[192 * k + 3 * j + 0] = static_cast<uint8_t>(j + k);
            bytes[192 * k + 3 * j + 1] = 64;
            bytes[192 * k + 3 * j + 2] = static_cast<uint8_t>(255 - j);
        }
    InShapeDir dir(&bytes);
    for (int shape : {0, 2}) {
        Cloud c;
        cloud_lissajous(c.x.data(), c.y.data(), c.z.data(), CLOUD_FIGURE_A, N, 499);
        const std::vector<float> before = c.x;
        c.morph(NONE, 500, 100, MORPH_FROM_FILE, shape);
        EXPECT_EQ(c.x, before) << "the set-up moves nothing";
        c.add(100);
        for (uint32_t j = 0; j < N; ++j) {
            // The cast keeps the sum signed: with the unsigned j, 5 + 0 - 64 would wrap to a huge
            // positive number.
            EXPECT_NEAR(c.x[j], int(j) + shape - 64, 1e-4) << "shape " << shape << " point " << j;
            EXPECT_NEAR(c.y[j], 0.0f, 1e-4) << "shape " << shape << " point " << j;
            EXPECT_NEAR(c.z[j], 191 - int(j), 1e-3) << "shape " << shape << " point " << j;
        }
    }

    // A point already on its target does not move.
    Cloud still;
    for (uint32_t j = 0; j < N; ++j) {
        still.x[j] = float(int(j) - 64);
        still.y[j] = 0.0f;
        still.z[j] = float(191 - int(j));
    }
    still.morph(NONE, 0, 100, MORPH_FROM_FILE, 0);
    for (uint32_t j = 0; j < N; ++j) {
        EXPECT_EQ(still.vx[j], 0.0f);
        EXPECT_EQ(still.vy[j], 0.0f);
        EXPECT_EQ(still.vz[j], 0.0f);
    }
}

TEST(CloudMorph, BytesPastTheEndOfAShortFileReadAsMinus65)
{
    const std::vector<uint8_t> bytes = {64, 0, 255, 70, 71, 72, 80};  // two points and one x
    InShapeDir dir(&bytes);
    Cloud c;  // all positions 0
    c.morph(NONE, 0, 100, MORPH_FROM_FILE, 0);
    // Targets, which divided by the 100 steps give the velocities because the points stand at 0:
    // byte 70 is 6, so 0.06 per step. The lowest target a real byte can give is 0 - 64 = -64, so
    // -65 marks a coordinate the file did not supply.
    const float expected[][3] = {{0, -64, 191}, {6, 7, 8}, {16, -65, -65}, {-65, -65, -65}};
    for (int j = 0; j < 4; ++j) {
        EXPECT_FLOAT_EQ(c.vx[j], expected[j][0] / 100) << "point " << j;
        EXPECT_FLOAT_EQ(c.vy[j], expected[j][1] / 100) << "point " << j;
        EXPECT_FLOAT_EQ(c.vz[j], expected[j][2] / 100) << "point " << j;
    }
    EXPECT_FLOAT_EQ(c.vz[63], -0.65f);

    // A record past the end: every coordinate is -65.
    Cloud far;
    // Record 5 would start at byte 960 of a 7-byte file. With a single step the velocity is the
    // whole distance.
    far.morph(NONE, 0, 1, MORPH_FROM_FILE, 5);
    EXPECT_EQ(far.vx[0], -65.0f);
    EXPECT_EQ(far.vz[63], -65.0f);
}

TEST(CloudMorph, MissingFileSaysSoOnceAndHoldsThePointsStill)
{
    InShapeDir dir(nullptr);
    Cloud c;
    cloud_lissajous(c.x.data(), c.y.data(), c.z.data(), CLOUD_FIGURE_A, N, 499);
    const Cloud before = c;
    ::testing::internal::CaptureStderr();
    c.morph(NONE, 500, 100, MORPH_FROM_FILE, 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("kelvine.dat"), std::string::npos) << err;
    EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
    // The velocities began at 99, so points that stay put show that the failed set-up wrote zeros
    // instead of leaving the arrays as they were.
    c.add(100);
    EXPECT_EQ(c.x, before.x);
    EXPECT_EQ(c.y, before.y);
    EXPECT_EQ(c.z, before.z);
}

TEST(CloudMorph, ToLissajousTargetsTheFrameAfterTheLastStep)
{
    // Standing on the figure for time 801, a morph set up at frame 700 over
    // 100 steps needs no velocity at all.
    Cloud on;
    cloud_lissajous(on.x.data(), on.y.data(), on.z.data(), CLOUD_FIGURE_B, N, 801);
    // Exact zeros below require the set-up to evaluate its target with the same float results as
    // cloud_lissajous at 801.
    on.morph(CLOUD_FIGURE_B, 700, 100, MORPH_TO_LISSAJOUS, 0);
    for (uint32_t j = 0; j < N; ++j) {
        ASSERT_EQ(on.vx[j], 0.0f) << j;
        ASSERT_EQ(on.vy[j], 0.0f) << j;
        ASSERT_EQ(on.vz[j], 0.0f) << j;
    }

    // From elsewhere it arrives there after the 100 additions.
    Cloud c;
    cloud_lissajous(c.x.data(), c.y.data(), c.z.data(), CLOUD_FIGURE_A, N, 300);
    c.morph(CLOUD_FIGURE_B, 700, 100, MORPH_TO_LISSAJOUS, 7);
    c.add(100);
    for (uint32_t j = 0; j < N; ++j) {
        EXPECT_NEAR(c.x[j], on.x[j], 1e-3) << j;
        EXPECT_NEAR(c.y[j], on.y[j], 1e-3) << j;
        EXPECT_NEAR(c.z[j], on.z[j], 1e-3) << j;
    }
}

TEST(CloudMorph, UnknownModeAndShortCountsTouchNothingElse)
{
    Cloud c;
    c.morph(CLOUD_FIGURE_B, 700, 100, 2, 0);
    c.morph(CLOUD_FIGURE_B, 700, 100, -1, 0);
    for (uint32_t j = 0; j < N; ++j)
        ASSERT_EQ(c.vx[j], 99.0f);

    Cloud few;
    few.morph(CLOUD_FIGURE_B, 700, 100, MORPH_TO_LISSAJOUS, 0, 3);
    EXPECT_NE(few.vz[2], 99.0f);
    EXPECT_EQ(few.vz[3], 99.0f);
}

TEST(CloudRotate, AppliesBThenAThenC)
{
    const float quarter = static_cast<float>(M_PI / 2);
    struct Case {
        float a, b, c;
        float in[3], out[3];
    };
    // The last three cases tell the order apart. With b first, (1, 0, 0) goes to (0, 0, 1), and a
    // then turns z toward -y, giving (0, -1, 0). With a first, x would be untouched and b would
    // end at (0, 0, 1).
    const Case cases[] = {
        {0, 0, 0, {3, -4, 5}, {3, -4, 5}},
        {0, quarter, 0, {1, 0, 0}, {0, 0, 1}},        // b: x toward z
        {quarter, 0, 0, {0, 1, 0}, {0, 0, 1}},        // a: y toward z
        {0, 0, quarter, {1, 0, 0}, {0, 1, 0}},        // c: x toward y
        {quarter, quarter, 0, {1, 0, 0}, {0, -1, 0}},  // b first, then a
        {0, quarter, quarter, {0, 0, 1}, {0, -1, 0}},  // b first, then c
        {quarter, 0, quarter, {0, 1, 0}, {0, 0, 1}},   // a first, then c
    };
    for (const Case& k : cases) {
        float x = k.in[0], y = k.in[1], z = k.in[2];
        cloud_rotate(&x, &y, &z, k.a, k.b, k.c, 1);
        EXPECT_NEAR(x, k.out[0], 1e-6) << k.a << " " << k.b << " " << k.c;
        EXPECT_NEAR(y, k.out[1], 1e-6) << k.a << " " << k.b << " " << k.c;
        EXPECT_NEAR(z, k.out[2], 1e-6) << k.a << " " << k.b << " " << k.c;
    }

    // Only b: y is left exactly as it was. Any angles keep the distance from
    // the origin, and calls accumulate.
    Cloud c;
    cloud_lissajous(c.x.data(), c.y.data(), c.z.data(), CLOUD_FIGURE_A, N, 123);
    const Cloud start = c;
    cloud_rotate(c.x.data(), c.y.data(), c.z.data(), 0, 0.3f, 0, N);
    EXPECT_EQ(c.y, start.y);
    EXPECT_NE(c.x, start.x);
    for (int n = 0; n < 99; ++n)
        cloud_rotate(c.x.data(), c.y.data(), c.z.data(), 0.05f, 0.075f, 0.1f, N);
    for (uint32_t j = 0; j < N; ++j) {
        const double r0 = std::hypot(start.x[j], start.y[j], start.z[j]);
        // A hundred rotations add up rounding errors in proportion to the distance, so the
        // tolerance scales with r0; the added 1 keeps it usable for points near the origin.
        EXPECT_NEAR(std::hypot(c.x[j], c.y[j], c.z[j]), r0, 1e-4 * (1 + r0)) << j;
    }
}

TEST(CloudTranslate, AddsTheOffsetAndLeavesThePositions)
{
    const float x[] = {1, -2}, y[] = {3, 4}, z[] = {-5, 0.25f};
    float cx[2], cy[2], cz[2];
    cloud_translate(cx, cy, cz, x, y, z, 0.5f, -1, 50, 2);
    EXPECT_EQ(cx[0], 1.5f);
    EXPECT_EQ(cx[1], -1.5f);
    EXPECT_EQ(cy[0], 2.0f);
    EXPECT_EQ(cy[1], 3.0f);
    EXPECT_EQ(cz[0], 45.0f);
    EXPECT_EQ(cz[1], 50.25f);
    EXPECT_EQ(z[0], -5.0f);
}
