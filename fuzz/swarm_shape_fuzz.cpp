// Fuzz target for the swarm's flat shape reader: every input is the shape
// file. A glide of the scene's 100 steps from the centre of the screen is set
// up to each of the three shapes the scene uses; its velocities must lead
// every particle to 4 times its bytes (-4 for a byte past the end of the
// file), and the particles are drawn there, so out-of-range targets reach
// the glow drawing too.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "data_file_fuzz.h"
#include "core/video.h"
#include "scenes/swarm/swarm_ops.h"

namespace {

constexpr const char* FUZZER = "swarm_shape_fuzz";
constexpr int32_t STEPS = 100;

struct Particles {
    int32_t screen_x[SWARM_MAX_PARTICLES];
    int32_t screen_y[SWARM_MAX_PARTICLES];
    float pos_x[SWARM_MAX_PARTICLES];
    float pos_y[SWARM_MAX_PARTICLES];
    float morph_vx[SWARM_MAX_PARTICLES];
    float morph_vy[SWARM_MAX_PARTICLES];
    uint8_t paths[4][SWARM_MAX_PARTICLES];
};

int target(const uint8_t* data, size_t size, size_t offset)
{
    return offset < size ? SWARM_SHAPE_UNIT * data[offset] : -SWARM_SHAPE_UNIT;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInDataDir in_dir(FUZZER);
    if (glow_layer == nullptr)
        glow_layer = bitmap_create(SCREEN_WIDTH, SCREEN_HEIGHT);
    static uint8_t sprite[SWARM_GLOW_BYTES];
    static uint8_t clamp[SWARM_CLAMP_BYTES];
    static uint8_t fade[SWARM_FADE_BYTES];
    static bool tables_built = false;
    if (!tables_built) {
        swarm_build_glow_sprite(sprite);
        swarm_build_tables(clamp, fade);
        tables_built = true;
    }
    in_dir.write(SWARM_SHAPE_FILE, data, size);

    static Particles p;
    for (int32_t shape = 0; shape < 3; ++shape) {
        std::memset(&p, 0, sizeof p);
        for (int32_t i = 0; i < SWARM_PARTICLES; ++i) {
            p.screen_x[i] = 160;
            p.screen_y[i] = 100;
        }
        swarm_morph_setup(p.screen_x, p.screen_y, p.pos_x, p.pos_y, p.morph_vx, p.morph_vy,
                          p.paths[0], p.paths[1], p.paths[2], p.paths[3], SWARM_PARTICLES,
                          1200, STEPS, SWARM_MORPH_TO_SHAPE, shape);
        // The glide's velocities carry each particle to its target in STEPS
        // frames; the particles are then drawn where the glide ends.
        for (int32_t i = 0; i < SWARM_PARTICLES; ++i) {
            const size_t at = static_cast<size_t>(SWARM_SHAPE_RECORD) * shape + 2 * i;
            const int tx = target(data, size, at);
            const int ty = target(data, size, at + 1);
            if (std::fabs(p.pos_x[i] + double{STEPS} * p.morph_vx[i] - tx) > 0.01 ||
                std::fabs(p.pos_y[i] + double{STEPS} * p.morph_vy[i] - ty) > 0.01)
                fuzz_fail(FUZZER, "a glide does not lead to its shape point");
            p.screen_x[i] = tx;
            p.screen_y[i] = ty;
        }
        swarm_draw_glows(sprite, p.screen_x, p.screen_y, clamp, SWARM_PARTICLES);
    }
    return 0;
}
