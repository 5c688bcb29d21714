// The swarm's motion steps: bouncing, the random launches and paths, jitter,
// glides to shapes and onto the paths, and the spin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/bsd_random.h"
#include "scenes/swarm/swarm_ops.h"
#include "support/data_from.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

// The scene's arrays for a handful of particles.
struct Particles {
    // The arrays start at zero, so a test sets just the values it is about. count goes to each
    // call along with the array pointers and must match their size.
    explicit Particles(int n)
        : count(n), screen_x(n), screen_y(n), pos_x(n), pos_y(n), vel_x(n), vel_y(n),
          fall_accel(n), morph_vx(n), morph_vy(n), x_period(n), x_radius(n), y_period(n),
          y_radius(n)
    {
    }
    void bounce()
    {
        swarm_bounce(screen_x.data(), screen_y.data(), pos_x.data(), pos_y.data(), vel_x.data(),
                     vel_y.data(), fall_accel.data(), count);
    }
    // One step of a glide: the positions move by the velocities morph() has set, and the screen
    // coordinates follow. Calling it as many times as morph() was given steps reaches the target.
    void drift()
    {
        swarm_drift(screen_x.data(), screen_y.data(), pos_x.data(), pos_y.data(), morph_vx.data(),
                    morph_vy.data(), count);
    }
    // Prepares a glide without moving anything: takes the screen positions as the start and works
    // out the velocity per step. shape matters for SWARM_MORPH_TO_SHAPE; the tests pass 0
    // otherwise.
    void morph(uint32_t frame, int32_t steps, int32_t mode, int32_t shape)
    {
        swarm_morph_setup(screen_x.data(), screen_y.data(), pos_x.data(), pos_y.data(),
                          morph_vx.data(), morph_vy.data(), x_period.data(), x_radius.data(),
                          y_period.data(), y_radius.data(), count, frame, steps, mode, shape);
    }
    void follow(uint32_t frame)
    {
        swarm_follow_paths(screen_x.data(), screen_y.data(), x_period.data(), x_radius.data(),
                           y_period.data(), y_radius.data(), count, frame);
    }
    void jitter(int32_t mode, int32_t amplitude)
    {
        swarm_jitter(screen_x.data(), screen_y.data(), count, mode, amplitude);
    }
    // pos_x and pos_y hold offsets from the centre (160, 100) here, not screen positions as in the
    // other steps. The zoom is fixed at 0.99 a turn.
    void spin(int32_t spin_count, int32_t mode)
    {
        swarm_rotate_zoom(screen_x.data(), screen_y.data(), pos_x.data(), pos_y.data(), count,
                          spin_count, 0.99f, mode);
    }

    int32_t count;
    std::vector<int32_t> screen_x, screen_y;
    std::vector<float> pos_x, pos_y, vel_x, vel_y, fall_accel, morph_vx, morph_vy;
    std::vector<uint8_t> x_period, x_radius, y_period, y_radius;
};

// Random paths and a drop for all the scene's particles, as the scene starts.
Particles launched_swarm()
{
    Particles p(SWARM_PARTICLES);
    // The reset makes the numbers repeatable. Paths are drawn before the launch, and swapping the
    // two calls would change the values the tests expect.
    bsd_random_reset();
    swarm_init_paths(p.x_period.data(), p.x_radius.data(), p.y_period.data(), p.y_radius.data(),
                     p.count);
    swarm_launch(p.screen_x.data(), p.screen_y.data(), p.pos_x.data(), p.pos_y.data(),
                 p.vel_x.data(), p.vel_y.data(), p.fall_accel.data(), p.count, SWARM_LAUNCH_DROP);
    return p;
}

// How many numbers were drawn since the last reset (up to `limit`): the next
// number is compared with a replay of the sequence.
int draws_since_reset(int limit)
{
    // After 6 draws this takes the seventh number, and the replay meets it at n = 6. Counting
    // moves the generator, so a test that needs the sequence from its start must reset again
    // afterwards. An equal number earlier in the sequence would give too small a count.
    const int32_t next = bsd_random();
    bsd_random_reset();
    for (int n = 0; n <= limit; ++n)
        if (bsd_random() == next)
            return n;
    // No match within the limit, so a test expecting a count fails instead of looping on.
    return -1;
}

// Has the logic read its data files from a fresh directory while this lives.
class InTempDir {
public:
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before any later read.
        std::ofstream(dir_ + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

private:
    // The order of these members matters: dir_ needs temp_, and data_ needs dir_. They are
    // destroyed in reverse, so data_ ends before the directory object does.
    const TempDir temp_;
    const std::string dir_ = temp_.path();
    const DataFrom data_{dir_};
};

}  // namespace

TEST(SwarmBounce, WallsAndFloorAreStrict)
{
    struct Case {
        float pos_x, vel_x, pos_y, vel_y, accel;
        float want_pos_x, want_vel_x, want_pos_y, want_vel_y;
    };
    // Each row is one frame: position, velocity and acceleration before it, then the expected
    // position and velocity. In the floor row the speed grows first, 1.5 + 0.025 = 1.525; 191.525
    // is past 191, so the position stays at 190 and the speed becomes 0.25 - 1.525 = -1.275.
    const Case cases[] = {
        // 7.5 is below the left wall: back to 10, speed reversed.
        {10, -2.5f, 50, 0, 0, 10, 2.5f, 50, 0},
        // exactly 8 and exactly 311 stay.
        {10, -2, 50, 0, 0, 8, -2, 50, 0},
        {310, 1, 50, 0, 0, 311, 1, 50, 0},
        // 312 bounces.
        {311, 1, 50, 0, 0, 311, -1, 50, 0},
        // the floor: 1.525 takes it to 191.525, so it goes back with 0.25 lost.
        {100, 0, 190, 1.5f, 0.025f, 100, 0, 190, 0.25f - 1.525f},
        // exactly 191 stays.
        {100, 0, 190, 1, 0, 100, 0, 191, 1},
        // slower than 0.25 at the floor: sent on downward, stays on the floor line.
        {100, 0, 190.9f, 0.2f, 0, 100, 0, 190.9f, 0.05f},
        // no ceiling.
        {100, 0, -500, -3, 0, 100, 0, -503, -3},
    };
    for (const Case& c : cases) {
        Particles p(1);
        p.pos_x[0] = c.pos_x;
        p.vel_x[0] = c.vel_x;
        p.pos_y[0] = c.pos_y;
        p.vel_y[0] = c.vel_y;
        p.fall_accel[0] = c.accel;
        p.bounce();
        EXPECT_FLOAT_EQ(p.pos_x[0], c.want_pos_x) << c.pos_x << " + " << c.vel_x;
        EXPECT_FLOAT_EQ(p.vel_x[0], c.want_vel_x) << c.pos_x << " + " << c.vel_x;
        EXPECT_FLOAT_EQ(p.pos_y[0], c.want_pos_y) << c.pos_y << " + " << c.vel_y;
        EXPECT_FLOAT_EQ(p.vel_y[0], c.want_vel_y) << c.pos_y << " + " << c.vel_y;
        // Screen coordinates drop the fraction toward zero, also above the picture where positions
        // are negative.
        EXPECT_EQ(p.screen_x[0], static_cast<int32_t>(std::trunc(p.pos_x[0])));
        EXPECT_EQ(p.screen_y[0], static_cast<int32_t>(std::trunc(p.pos_y[0])));
    }
    Particles p(1);
    p.pos_y[0] = 190;
    p.vel_y[0] = 1.5f;
    p.fall_accel[0] = 0.025f;
    p.pos_x[0] = 100;
    p.bounce();
    // The floor bounce once more, against the written-out result instead of an expression in
    // floats.
    EXPECT_NEAR(p.vel_y[0], -1.275, 1e-6);
}

TEST(SwarmBounce, NegativeAccelerationLiftsARestingParticleOutThroughTheTop)
{
    Particles p(1);
    p.pos_x[0] = 100;
    p.pos_y[0] = 191;
    p.vel_y[0] = 0.01f;
    p.fall_accel[0] = -0.025f;
    int frames = 0;
    // screen_y starts at 0, so the loop is entered before the first bounce has set it. The frame
    // limit ends the test if the particle never leaves.
    while (p.screen_y[0] > -16 && frames < 1000) {
        p.bounce();
        ASSERT_LE(p.pos_y[0], 191.0f);
        ++frames;
    }
    // Speed falls by 0.025 a frame from 0.01, so the 207 pixels from 191 to -16 take about 129
    // frames.
    EXPECT_LT(frames, 200);
    EXPECT_LE(p.screen_y[0], -16);
}

TEST(SwarmRandom, PathsAndDropGiveTheCheckValues)
{
    const Particles p = launched_swarm();
    // Four numbers a particle for the paths and four for the drop. This must come before any other
    // draw, since it measures from the last reset.
    EXPECT_EQ(draws_since_reset(10000), 8 * SWARM_PARTICLES);
    // The columns are x period, y period, x radius and y radius, not the order in which the arrays
    // are passed.
    const int expect_paths[2][4] = {{69, 72, 151, 74}, {100, 48, 110, 69}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(p.x_period[i], expect_paths[i][0]) << i;
        EXPECT_EQ(p.y_period[i], expect_paths[i][1]) << i;
        EXPECT_EQ(p.x_radius[i], expect_paths[i][2]) << i;
        EXPECT_EQ(p.y_radius[i], expect_paths[i][3]) << i;
    }
    EXPECT_EQ(p.pos_x[0], 258.0f);
    EXPECT_EQ(p.pos_y[0], -44.0f);
    EXPECT_FLOAT_EQ(p.vel_x[0], -2.016f);
    EXPECT_FLOAT_EQ(p.vel_y[0], 0.727f);
    EXPECT_EQ(p.pos_x[1], 23.0f);
    EXPECT_EQ(p.pos_y[1], -21.0f);
    EXPECT_FLOAT_EQ(p.vel_x[1], 3.136f);
    EXPECT_FLOAT_EQ(p.vel_y[1], -0.979f);
    // The radius limits are what keep the paths on screen: 160 - 151 = 9 and 100 - 95 = 5 are the
    // lowest coordinates the path test allows.
    for (int i = 0; i < p.count; ++i) {
        ASSERT_TRUE(p.x_period[i] >= 45 && p.x_period[i] <= 107);
        ASSERT_TRUE(p.y_period[i] >= 45 && p.y_period[i] <= 107);
        ASSERT_TRUE(p.x_radius[i] >= 100 && p.x_radius[i] <= 151);
        ASSERT_TRUE(p.y_radius[i] >= 50 && p.y_radius[i] <= 95);
        ASSERT_TRUE(p.pos_x[i] >= 8 && p.pos_x[i] <= 302);
        ASSERT_TRUE(p.pos_y[i] >= -78 && p.pos_y[i] <= -16);
        ASSERT_EQ(p.fall_accel[i], 0.025f);
    }
}

TEST(SwarmRandom, BurstStartsFromTheScreenPositions)
{
    Particles p(3);
    p.screen_x = {10, 160, 300};
    p.screen_y = {20, 100, 190};
    bsd_random_reset();
    swarm_launch(p.screen_x.data(), p.screen_y.data(), p.pos_x.data(), p.pos_y.data(),
                 p.vel_x.data(), p.vel_y.data(), p.fall_accel.data(), p.count, SWARM_LAUNCH_BURST);
    // Two numbers for each of the three particles. The count disturbs the sequence, hence the
    // second reset before the replay.
    EXPECT_EQ(draws_since_reset(100), 6);
    bsd_random_reset();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.pos_x[i], static_cast<float>(p.screen_x[i]));
        EXPECT_EQ(p.pos_y[i], static_cast<float>(p.screen_y[i]));
        // The replay has to draw x before y, particle by particle, as the launch does. Remainders
        // 0 to 16999 give speeds from -8 to 8.999.
        const int32_t rx = bsd_random() % 17000;
        const int32_t ry = bsd_random() % 17000;
        EXPECT_FLOAT_EQ(p.vel_x[i], rx / 1000.0f - 8);
        EXPECT_FLOAT_EQ(p.vel_y[i], ry / 1000.0f - 8);
        EXPECT_EQ(p.fall_accel[i], 0.025f);
    }
}

TEST(SwarmJitter, AnchorsShimmerAndWander)
{
    Particles p(4);
    p.screen_x = {10, 100, 200, 300};
    p.screen_y = {5, 50, 150, 195};
    const std::vector<int32_t> ax = p.screen_x;
    const std::vector<int32_t> ay = p.screen_y;

    bsd_random_reset();
    // Recording stores the current positions as anchors; the amplitude of 5 has no effect on them.
    p.jitter(SWARM_JITTER_RECORD, 5);
    EXPECT_EQ(draws_since_reset(100), 0) << "recording draws nothing";
    EXPECT_EQ(p.screen_x, ax);

    // The anchors outlive the call: move the particles away, then shimmer.
    p.screen_x = {0, 0, 0, 0};
    // With the particles at zero, a shimmer that worked from the current positions instead of the
    // anchors would fail the range check at once.
    p.screen_y = {0, 0, 0, 0};
    std::vector<int> seen(3, 0);
    bsd_random_reset();
    for (int frame = 0; frame < 200; ++frame) {
        p.jitter(SWARM_JITTER_AROUND, 1);
        for (int i = 0; i < 4; ++i) {
            const int dx = p.screen_x[i] - ax[i];
            const int dy = p.screen_y[i] - ay[i];
            ASSERT_TRUE(dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) << dx << ", " << dy;
            // Offsets -1, 0 and 1 are counted at indexes 0, 1 and 2. The assertion above keeps the
            // index in range.
            ++seen[dx + 1];
        }
    }
    // 200 frames of 4 particles with 2 numbers each make 1600 draws.
    EXPECT_EQ(draws_since_reset(5000), 200 * 4 * 2);
    for (int n : seen)
        EXPECT_GT(n, 0) << "every offset of -1..1 occurs";

    // Amplitude 0 still draws two numbers per particle.
    bsd_random_reset();
    p.jitter(SWARM_JITTER_AROUND, 0);
    EXPECT_EQ(p.screen_x, ax);
    EXPECT_EQ(p.screen_y, ay);
    EXPECT_EQ(draws_since_reset(100), 8);
    bsd_random_reset();
    p.jitter(SWARM_JITTER_WANDER, 0);
    // The count does not depend on the amplitude, so changing an amplitude leaves later random
    // numbers where they were.
    EXPECT_EQ(draws_since_reset(100), 8);

    // Wandering accumulates: steps of -2..2 that drift without bound.
    bsd_random_reset();
    int widest = 0;
    for (int frame = 0; frame < 400; ++frame) {
        const std::vector<int32_t> before = p.screen_x;
        p.jitter(SWARM_JITTER_WANDER, 2);
        for (int i = 0; i < 4; ++i) {
            const int step = p.screen_x[i] - before[i];
            ASSERT_TRUE(step >= -2 && step <= 2) << step;
            // The distance is taken from the anchors, where the particles stand when the walk
            // begins. Going past 2, more than one step allows, proves that the steps add up.
            widest = std::max(widest, std::abs(p.screen_x[i] - ax[i]));
        }
    }
    EXPECT_GT(widest, 2);
    EXPECT_EQ(draws_since_reset(5000), 400 * 8);

    // Shimmering returns to the anchors recorded earlier, not to the walk.
    p.jitter(SWARM_JITTER_AROUND, 0);
    EXPECT_EQ(p.screen_x, ax);
}

TEST(SwarmJitter, UnlistedModeDoesNothing)
{
    Particles p(2);
    p.screen_x = {1, 2};
    bsd_random_reset();
    // 3 is none of the listed modes: neither the positions nor the random sequence may move.
    p.jitter(3, 2);
    EXPECT_EQ(p.screen_x, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(draws_since_reset(100), 0);
}

TEST(SwarmPaths, FrameZeroIsTheCentreAndThePathsStayOnScreen)
{
    Particles p = launched_swarm();
    p.follow(0);
    // At frame 0 each particle is at the centre, whatever its periods and radii.
    for (int i = 0; i < p.count; ++i) {
        ASSERT_EQ(p.screen_x[i], 160);
        ASSERT_EQ(p.screen_y[i], 100);
    }
    // Steps of 7 frames sample a long stretch of the paths without checking every frame for every
    // particle.
    for (uint32_t frame = 1; frame < 4400; frame += 7) {
        p.follow(frame);
        for (int i = 0; i < p.count; ++i) {
            ASSERT_TRUE(p.screen_x[i] >= 9 && p.screen_x[i] <= 311) << p.screen_x[i];
            ASSERT_TRUE(p.screen_y[i] >= 5 && p.screen_y[i] <= 195) << p.screen_y[i];
        }
    }
}

TEST(SwarmPaths, GlideOntoThePathsEndsWhereThePathsPickUp)
{
    Particles p = launched_swarm();
    for (int i = 0; i < p.count; ++i) {
        // A grid across the whole picture gives the glides many different lengths and directions.
        p.screen_x[i] = 4 * (i % 80);
        p.screen_y[i] = 4 * (i % 50);
    }
    p.morph(1500, 50, SWARM_MORPH_TO_PATHS, 0);
    // The glide set up at frame 1500 takes its 50 steps in frames 1501 to 1550, and the paths take
    // over at 1551.
    for (int frame = 1501; frame <= 1550; ++frame)
        p.drift();
    Particles on_path = p;
    on_path.follow(1551);
    // follow() drops the fraction, so the exact position lies between the screen coordinate and
    // one more. That is within 0.5 of the middle, and 0.01 is left for rounding built up over the
    // steps.
    for (int i = 0; i < p.count; ++i) {
        // The glide aims at the exact (unrounded) path position.
        EXPECT_NEAR(p.pos_x[i], on_path.screen_x[i] + 0.5, 0.51) << "particle " << i;
        EXPECT_NEAR(p.pos_y[i], on_path.screen_y[i] + 0.5, 0.51) << "particle " << i;
        EXPECT_LE(std::abs(p.screen_x[i] - on_path.screen_x[i]), 1) << "particle " << i;
        EXPECT_LE(std::abs(p.screen_y[i] - on_path.screen_y[i]), 1) << "particle " << i;
    }
}

TEST(SwarmMorph, GlideToAShapeReadsItsRecordAndEndsOnIt)
{
    // Shape 1 of three: pair i is (i % 81, i % 51), so (80, 50) occurs,
    // aiming at (320, 200) just outside the picture.
    std::vector<uint8_t> file(3 * SWARM_SHAPE_RECORD, 0xEE);
    // Records 0 and 2 keep the filler 0xEE, so reading the wrong record would aim at 4 * 238 =
    // 952, far from any expected target.
    for (int i = 0; i < SWARM_PARTICLES; ++i) {
        file[SWARM_SHAPE_RECORD + 2 * i] = static_cast<uint8_t>(i % 81);
        file[SWARM_SHAPE_RECORD + 2 * i + 1] = static_cast<uint8_t>(i % 51);
    }
    InTempDir dir;
    dir.write(SWARM_SHAPE_FILE, file);

    Particles p(SWARM_PARTICLES);
    for (int i = 0; i < p.count; ++i) {
        // Starts range from -40 to 359 across and -30 to 229 down, so some glides begin outside
        // the picture.
        p.screen_x[i] = (i * 37) % 400 - 40;
        p.screen_y[i] = (i * 53) % 260 - 30;
    }
    p.morph(1200, 100, SWARM_MORPH_TO_SHAPE, 1);
    // The setup has copied the screen positions but not yet moved anything.
    for (int i = 0; i < p.count; ++i) {
        EXPECT_EQ(p.pos_x[i], static_cast<float>(p.screen_x[i]));
        EXPECT_EQ(p.pos_y[i], static_cast<float>(p.screen_y[i]));
    }
    for (int frame = 1201; frame <= 1300; ++frame)
        p.drift();
    for (int i = 0; i < p.count; ++i) {
        const int tx = 4 * (i % 81);
        const int ty = 4 * (i % 51);
        EXPECT_NEAR(p.pos_x[i], tx, 0.01) << "particle " << i;
        EXPECT_NEAR(p.pos_y[i], ty, 0.01) << "particle " << i;
        // Truncation can turn a float just under the target, such as 319.999, into 319, so one
        // pixel of difference is allowed.
        EXPECT_LE(std::abs(p.screen_x[i] - tx), 1) << "particle " << i;
        EXPECT_LE(std::abs(p.screen_y[i] - ty), 1) << "particle " << i;
    }
    // Particle 80 has the largest x byte, 80, and particle 50 the largest y byte, 50.
    EXPECT_NEAR(p.pos_x[80], 320, 0.01);
    EXPECT_NEAR(p.pos_y[50], 200, 0.01);
}

TEST(SwarmMorph, BytesPastTheEndCountAsMinusOne)
{
    // Shape 0 holds 10 pairs and then the file ends, in the middle of pair 10.
    std::vector<uint8_t> file(21, 20);
    InTempDir dir;
    dir.write(SWARM_SHAPE_FILE, file);
    Particles p(SWARM_PARTICLES);
    std::fill(p.screen_x.begin(), p.screen_x.end(), 96);
    std::fill(p.screen_y.begin(), p.screen_y.end(), 96);
    p.morph(0, 100, SWARM_MORPH_TO_SHAPE, 0);
    // Byte 20 aims at 4 * 20 = 80, a speed of -0.16; a missing byte counts as -1 and aims at -4, a
    // speed of -1. Pair 10 has its x at offset 20, the last byte, and lacks its y.
    EXPECT_FLOAT_EQ(p.morph_vx[0], (80 - 96) / 100.0f);
    EXPECT_FLOAT_EQ(p.morph_vx[10], (80 - 96) / 100.0f);
    EXPECT_FLOAT_EQ(p.morph_vy[10], (-4 - 96) / 100.0f);
    EXPECT_FLOAT_EQ(p.morph_vx[11], (-4 - 96) / 100.0f);
    EXPECT_FLOAT_EQ(p.morph_vy[383], (-4 - 96) / 100.0f);

    // A shape beyond the file reads nothing but -1.
    p.morph(0, 100, SWARM_MORPH_TO_SHAPE, 5);
    EXPECT_FLOAT_EQ(p.morph_vx[0], (-4 - 96) / 100.0f);
}

TEST(SwarmMorph, MissingFileSaysSoAndLeavesTheParticlesInPlace)
{
    InTempDir dir;  // holds no shape file
    Particles p(3);
    p.screen_x = {10, 20, 30};
    p.screen_y = {40, 50, 60};
    // Leftover speeds of 5 would carry the particles 500 pixels in 100 steps, so standing still
    // proves that the failed setup cleared them.
    p.morph_vx = {5, 5, 5};
    p.morph_vy = {5, 5, 5};
    testing::internal::CaptureStderr();
    p.morph(1200, 100, SWARM_MORPH_TO_SHAPE, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // One line in all, naming the file and the system's reason, even though three particles were
    // waiting for data.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("plavik.dat"), std::string::npos) << err;
    EXPECT_NE(err.find("No such file"), std::string::npos) << err;
    for (int frame = 0; frame < 100; ++frame)
        p.drift();
    EXPECT_EQ(p.screen_x, (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(p.screen_y, (std::vector<int32_t>{40, 50, 60}));
}

TEST(SwarmMorph, UnlistedModeOnlyTakesThePositions)
{
    Particles p(2);
    p.screen_x = {7, 8};
    p.screen_y = {9, 10};
    p.morph_vx = {1, 1};
    // Mode 2 is not listed. Unlike the missing file, it leaves the old velocities alone, so a
    // later drift() would still use them.
    p.morph(0, 10, 2, 0);
    EXPECT_EQ(p.pos_x[1], 8.0f);
    EXPECT_EQ(p.pos_y[1], 10.0f);
    EXPECT_EQ(p.morph_vx[0], 1.0f);
}

TEST(SwarmSpin, FirstTurnShowsTheCaptureThenShrinksAndTurns)
{
    Particles p(3);
    p.screen_x = {260, 160, 10};
    p.screen_y = {100, 20, 190};
    p.spin(0, SWARM_SPIN_CAPTURE);
    // Capturing subtracts the centre: 260 - 160 = 100 and 10 - 160 = -150. The screen positions do
    // not change.
    EXPECT_EQ(p.pos_x, (std::vector<float>{100, 0, -150}));
    EXPECT_EQ(p.pos_y, (std::vector<float>{0, -80, 90}));
    EXPECT_EQ(p.screen_x, (std::vector<int32_t>{260, 160, 10}));

    p.spin(0, SWARM_SPIN_TURN);
    EXPECT_EQ(p.screen_x, (std::vector<int32_t>{260, 160, 10}));
    EXPECT_EQ(p.screen_y, (std::vector<int32_t>{100, 20, 190}));
    // A turn shows the stored offsets first and shrinks them afterwards, so the screen still has
    // the capture while pos_x is already about 99.
    EXPECT_EQ(p.pos_x[0], static_cast<float>(0.99f * 100.0));

    // Turn 0 has already shrunk the offsets once, so turn n shows n shrinkings and the last one
    // shows 298.
    for (int32_t n = 1; n <= 298; ++n)
        p.spin(n, SWARM_SPIN_TURN);
    // The last frame shows the capture turned by 298 / 57.3 radian and
    // scaled by 0.99 to the power 298.
    const double angle = 298 / 57.3;
    // About 0.05: a particle captured 100 pixels from the centre ends some 5 pixels from it.
    const double scale = std::pow(0.99, 298);
    const double rx[] = {100, 0, -150};
    const double ry[] = {0, -80, 90};
    for (int i = 0; i < 3; ++i) {
        const double x = 160 + scale * (rx[i] * std::cos(angle) - ry[i] * std::sin(angle));
        const double y = 100 + scale * (rx[i] * std::sin(angle) + ry[i] * std::cos(angle));
        EXPECT_NEAR(p.screen_x[i], x, 1.0) << i;
        EXPECT_NEAR(p.screen_y[i], y, 1.0) << i;
    }

    Particles half(1);
    // The offset is set directly, without a capture, because whole screen coordinates cannot give
    // a half. Rounding to nearest would show 160.
    half.pos_x = {-0.5f};
    half.pos_y = {0};
    half.spin(0, SWARM_SPIN_TURN);
    EXPECT_EQ(half.screen_x[0], 159) << "159.5 truncates";
}
