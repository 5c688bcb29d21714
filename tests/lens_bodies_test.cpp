// Lens bodies: the launch from the shared random sequence, and the step's
// side bounces, floor bounces and box positions.
#include <gtest/gtest.h>

#include <cmath>

#include "core/bsd_random.h"
#include "scenes/lens/lens_ops.h"

namespace {

// Checks lens_launch against numbers drawn from the shared random sequence, and lens_step against
// positions and speeds worked out beforehand. The arrays hold one entry per lens, and the
// functions under test fill or advance them in place. The step tests set up entry 0 with one_lens,
// call step and read the same entry back. y grows downward, so a positive vertical speed falls and
// the floor is an upper bound on y.
struct Lenses {
    float x[LENS_COUNT] = {}, y[LENS_COUNT] = {}, vx[LENS_COUNT] = {}, vy[LENS_COUNT] = {};
    float gravity[LENS_COUNT] = {}, loss[LENS_COUNT] = {};
    uint8_t kind[LENS_COUNT] = {}, bank[LENS_COUNT] = {};
    int32_t box_x[LENS_COUNT] = {}, box_y[LENS_COUNT] = {};

    void step(int32_t count = 1)
    {
        lens_step(box_x, box_y, x, y, vx, vy, gravity, loss, kind, count);
    }
};

// One lens of the given type, with the scene's gravity and loss.
Lenses one_lens(uint8_t type, float x, float y, float vx, float vy)
{
    // The other entries stay zero; step's default count of 1 moves entry 0 alone, so they cannot
    // affect the result.
    Lenses l;
    l.kind[0] = type;
    l.x[0] = x;
    l.y[0] = y;
    l.vx[0] = vx;
    l.vy[0] = vy;
    l.gravity[0] = 0.025f;
    l.loss[0] = 0.25f;
    return l;
}

}  // namespace

TEST(LensBodies, LimitsOfEachType)
{
    // Columns are left, right and floor. Type 3 reaches 128 columns either side of its centre, so
    // at its left limit of 96 the box starts at -32, partly outside the picture.
    const int32_t expected[4][3] = {{64, 256, 136}, {32, 288, 168}, {16, 304, 184}, {96, 224, 136}};
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(lens_left_limit(t), expected[t][0]) << t;
        EXPECT_EQ(lens_right_limit(t), expected[t][1]) << t;
        EXPECT_EQ(lens_floor_limit(t), expected[t][2]) << t;
    }
}

TEST(LensBodies, LaunchDrawsFourNumbersPerLensInOrder)
{
    bsd_random_reset();
    int32_t draws[64];
    for (int32_t& d : draws)
        d = bsd_random();
    // The 65th number marks where the sequence must stand after 16 lenses of four draws each.
    const int32_t after = bsd_random();

    bsd_random_reset();
    Lenses l;
    lens_launch(l.x, l.y, l.vx, l.vy, l.gravity, l.loss, l.kind, l.bank, LENS_COUNT);
    EXPECT_EQ(bsd_random(), after) << "the launch draws exactly 64 numbers";

    for (int i = 0; i < LENS_COUNT; ++i) {
        const int32_t* d = draws + 4 * i;
        EXPECT_EQ(l.x[i], static_cast<float>(d[0] % 170 + 70)) << i;
        EXPECT_EQ(l.y[i], static_cast<float>(d[1] % 100 - 100)) << i;
        // Computed in double and narrowed to float once, which the exact comparison relies on. A
        // remainder of 3999 gives 3.999 - 2.0 = 1.999, so 2.0 itself is not reached.
        EXPECT_EQ(l.vx[i], static_cast<float>((d[2] % 4000) / 1000.0 - 2.0)) << i;
        EXPECT_EQ(l.vy[i], static_cast<float>((d[3] % 2000) / 1000.0 - 1.0)) << i;
        EXPECT_GE(l.x[i], 70.0f);
        EXPECT_LE(l.x[i], 239.0f);
        EXPECT_GE(l.y[i], -100.0f);
        EXPECT_LE(l.y[i], -1.0f);
        EXPECT_GE(l.vx[i], -2.0f);
        EXPECT_LT(l.vx[i], 2.0f);
        EXPECT_GE(l.vy[i], -1.0f);
        EXPECT_LT(l.vy[i], 1.0f);
        EXPECT_EQ(l.gravity[i], 0.025f);
        EXPECT_EQ(l.loss[i], 0.25f);
        EXPECT_EQ(l.bank[i], 0);
        EXPECT_EQ(l.kind[i], i < 13 ? 2 : (i < 15 ? 1 : 3)) << i;
    }
    // The first lens from the unseeded sequence: 2078917053 % 170 + 70 etc.
    EXPECT_EQ(l.x[0], 2078917053 % 170 + 70);
    EXPECT_EQ(l.y[0], 143302914 % 100 - 100);
}

TEST(LensBodies, StepBouncesOnlyBeyondTheLimits)
{
    struct Case {
        const char* what;
        uint8_t type;
        float x, y, vx, vy;
        float want_x, want_y, want_vx, want_vy;
    };
    // Gravity joins the speed before the position moves: 2.975 becomes 3.0, and 183 + 3 passes
    // 184. A crossing puts the old coordinate back. A side then negates vx, while the floor gives
    // loss minus speed, 0.25 - 3.0 = -2.75. At speed 0.2 that is +0.05, so a slow lens keeps
    // falling.
    const Case cases[] = {
        {"lands exactly on the right limit", 2, 303, 0, 1, 0, 304, 0.025f, 1, 0.025f},
        {"crosses the right limit", 2, 304, 0, 0.5f, 0, 304, 0.025f, -0.5f, 0.025f},
        {"lands exactly on the left limit", 2, 16.5f, 0, -0.5f, 0, 16, 0.025f, -0.5f, 0.025f},
        {"crosses the left limit", 1, 32, 0, -0.25f, 0, 32, 0.025f, 0.25f, 0.025f},
        {"lands exactly on the floor", 2, 100, 183, 0, 0.975f, 100, 184, 0, 1.0f},
        {"crosses the floor at 3.0", 2, 100, 183, 0, 2.975f, 100, 183, 0, -2.75f},
        {"crosses the floor slowly", 2, 100, 183.9f, 0, 0.175f, 100, 183.9f, 0, 0.05f},
        {"rises above the top unhindered", 1, 100, -50, 0, -3.025f, 100, -53, 0, -3.0f},
    };
    for (const Case& c : cases) {
        Lenses l = one_lens(c.type, c.x, c.y, c.vx, c.vy);
        l.step();
        EXPECT_FLOAT_EQ(l.x[0], c.want_x) << c.what;
        EXPECT_FLOAT_EQ(l.y[0], c.want_y) << c.what;
        EXPECT_FLOAT_EQ(l.vx[0], c.want_vx) << c.what;
        EXPECT_FLOAT_EQ(l.vy[0], c.want_vy) << c.what;
    }
}

TEST(LensBodies, SlowLensCreepsTowardTheFloorAndNeverPassesIt)
{
    Lenses l = one_lens(2, 150, 183.5f, 0, 0.1f);
    // The highest point is the smallest y, so the search starts from a value larger than any the
    // lens can have.
    float highest = 1000, last = 0;
    for (int i = 0; i < 2000; ++i) {
        l.step();
        ASSERT_LE(l.y[0], 184.0f) << "step " << i;
        highest = std::fmin(highest, l.y[0]);
        last = l.y[0];
    }
    EXPECT_GE(highest, 183.5f) << "it never bounces up";
    EXPECT_GT(last, 183.9f);
}

TEST(LensBodies, WideLensLaunchedOutsideItsLimitsStaysInItsColumn)
{
    for (const float start : {70.0f, 239.0f}) {
        Lenses l = one_lens(3, start, -20, 1.5f, 0);
        float previous_vx = l.vx[0];
        for (int i = 0; i < 300; ++i) {
            l.step();
            ASSERT_EQ(l.x[0], start);
            // Column 70 lies left of the limit 96, so both 71.5 and 68.5 count as crossings: each
            // step restores the column and flips the sign again.
            ASSERT_EQ(l.vx[0], -previous_vx);
            previous_vx = l.vx[0];
            ASSERT_LE(l.y[0], 136.0f);
        }
        EXPECT_GT(l.y[0], 100.0f) << "it still falls";
        EXPECT_EQ(l.box_x[0], static_cast<int32_t>(start) - 128);
    }
}

TEST(LensBodies, BoxPositionTruncatesTowardZero)
{
    Lenses l = one_lens(2, 100.9f, -10.7f, 0, 0);
    // Without gravity or speed the step leaves the position alone and only derives the box corner.
    l.gravity[0] = 0;
    l.step();
    // The small type's corner lies 16 before its centre: -10.7 - 16 = -26.7 becomes -26, where
    // rounding down would give -27.
    EXPECT_EQ(l.box_y[0], -26);
    EXPECT_EQ(l.box_x[0], 84);

    Lenses wide = one_lens(3, 96.5f, 64.99f, 0, 0);
    wide.gravity[0] = 0;
    wide.step();
    EXPECT_EQ(wide.box_x[0], -31);
    EXPECT_EQ(wide.box_y[0], 0);
}

TEST(LensBodies, StepMovesOnlyCountLensesAndSkipsUnknownKinds)
{
    Lenses l = one_lens(2, 100, 0, 1, 0);
    l.kind[1] = 9;
    l.x[1] = 50;
    l.gravity[1] = 0.025f;
    l.kind[2] = 2;
    l.x[2] = 70;
    l.vx[2] = 1;
    // Entry 2 could move but lies beyond the count; entry 1 lies within it, yet its kind 9 keeps
    // even gravity from moving it.
    l.step(2);
    EXPECT_EQ(l.x[0], 101);
    EXPECT_EQ(l.x[1], 50);
    EXPECT_EQ(l.y[1], 0);
    EXPECT_EQ(l.x[2], 70);
}
