// The lens drawer against a plain model of it (every sample clamped into
// the canvas, every span copied byte by byte): rows sampled without the
// clamp, rows near the canvas ends, spans of every length cut at the end of
// the picture, and displacement tables whose entries point anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "scenes/lens/lens_ops.h"

namespace {

struct Tables {
    std::vector<int32_t> displacement = std::vector<int32_t>(LENS_DISPLACEMENT_ENTRIES);
    std::vector<uint8_t> span_start = std::vector<uint8_t>(LENS_SPAN_ENTRIES);
    std::vector<uint8_t> span_end = std::vector<uint8_t>(LENS_SPAN_ENTRIES);
};

// One lens drawn into `canvas` (320 x 264 bytes) the plain way.
void model_lens(std::vector<uint8_t>& canvas, const Tables& tables, std::vector<uint8_t>& span,
                int32_t box_x, int32_t box_y, uint8_t kind, uint8_t bank)
{
    if (kind >= LENS_TYPE_COUNT)
        return;
    const LensType& lt = lens_types[kind];
    const int32_t R = lt.half_height;
    const int32_t W = 2 * R * lt.stretch;
    const auto bytes = static_cast<int64_t>(canvas.size());
    auto left_end = [&](int32_t y) { return int64_t{320} * (int64_t{box_y} + y) + box_x; };
    auto drawn = [](int64_t p) { return p >= 1 && p <= LENS_PICTURE_BYTES - 1; };
    for (int32_t y = 0; y < 2 * R; ++y) {
        const int32_t s = tables.span_start[static_cast<size_t>(kind * LENS_SPAN_ROWS + y)];
        const int32_t e = std::min<int32_t>(tables.span_end[static_cast<size_t>(kind * LENS_SPAN_ROWS + y)], W);
        if (s >= e || !drawn(left_end(y)))
            continue;
        for (int32_t x = s; x < e; ++x) {
            const int64_t source = LENS_PICTURE_OFFSET + int64_t{320} * box_y + box_x +
                                   tables.displacement[static_cast<size_t>(lt.block_start + y * W + x)];
            span[static_cast<size_t>(y * W + x)] = static_cast<uint8_t>(
                canvas[static_cast<size_t>(std::clamp<int64_t>(source, 0, bytes - 1))] + 64 * bank);
        }
    }
    for (int32_t y = 0; y < 2 * R; ++y) {
        const int32_t s = tables.span_start[static_cast<size_t>(kind * LENS_SPAN_ROWS + y)];
        const int32_t e = std::min<int32_t>(tables.span_end[static_cast<size_t>(kind * LENS_SPAN_ROWS + y)], W);
        const int64_t p = left_end(y);
        if (s >= e || !drawn(p))
            continue;
        for (int64_t x = s; x < e && p + x < LENS_PICTURE_BYTES; ++x)
            canvas[static_cast<size_t>(LENS_PICTURE_OFFSET + p + x)] = span[static_cast<size_t>(y * W + x)];
    }
}

class LensRenderPaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        lens_canvas = bitmap_create(LENS_CANVAS_WIDTH, LENS_CANVAS_HEIGHT);
        ASSERT_NE(lens_canvas, nullptr);
        lens_build_tables(tables.displacement.data(), tables.span_start.data(),
                          tables.span_end.data());
    }
    void TearDown() override
    {
        bitmap_destroy(lens_canvas);
        lens_canvas = nullptr;
    }

    // Band and picture of arbitrary bytes.
    void fill_noise(uint32_t seed)
    {
        std::mt19937 rng(seed);
        for (int32_t i = 0; i < lens_canvas->pixel_count; ++i)
            lens_canvas->pixels[i] = static_cast<uint8_t>(rng());
    }

    struct Lens {
        int32_t box_x, box_y;
        uint8_t kind, bank;
    };
    ::testing::AssertionResult draws_like_model(const std::vector<Lens>& lenses)
    {
        std::vector<uint8_t> expected(lens_canvas->pixels,
                                      lens_canvas->pixels + lens_canvas->pixel_count);
        std::vector<uint8_t> model_span(LENS_SPAN_BUFFER_BYTES);
        std::vector<int32_t> bx, by;
        std::vector<uint8_t> kinds, banks;
        for (const Lens& l : lenses) {
            model_lens(expected, tables, model_span, l.box_x, l.box_y, l.kind, l.bank);
            bx.push_back(l.box_x);
            by.push_back(l.box_y);
            kinds.push_back(l.kind);
            banks.push_back(l.bank);
        }
        lens_render(tables.displacement.data(), span_buffer.data(), bx.data(), by.data(),
                    tables.span_start.data(), tables.span_end.data(), kinds.data(), banks.data(),
                    static_cast<int32_t>(lenses.size()));
        for (int32_t i = 0; i < lens_canvas->pixel_count; ++i)
            if (lens_canvas->pixels[i] != expected[static_cast<size_t>(i)])
                return ::testing::AssertionFailure()
                       << "canvas byte " << i << " is " << int{lens_canvas->pixels[i]}
                       << ", expected " << int{expected[static_cast<size_t>(i)]};
        return ::testing::AssertionSuccess();
    }

    // Box corners from far above the canvas to below the picture and past
    // both sides, on an odd step so that rows end at every offset.
    template <typename Each>
    void every_position(uint8_t kind, Each each)
    {
        for (int32_t y = -200; y <= 210; y += 13)
            for (int32_t x = -270; x <= 330; x += 29)
                each(Lens{x, y, kind, static_cast<uint8_t>((x + y) & 3)});
    }

    Tables tables;
    std::vector<uint8_t> span_buffer = std::vector<uint8_t>(LENS_SPAN_BUFFER_BYTES);
};

TEST_F(LensRenderPaths, EveryKindAnywhereMatchesTheModel)
{
    uint32_t seed = 0;
    for (uint8_t kind = 0; kind < LENS_TYPE_COUNT; ++kind)
        every_position(kind, [&](const Lens& lens) {
            fill_noise(++seed);
            ASSERT_TRUE(draws_like_model({lens}))
                << "kind " << int{kind} << " at " << lens.box_x << ", " << lens.box_y;
        });
}

TEST_F(LensRenderPaths, SpansOfEveryLengthAreCutAtThePictureEnd)
{
    // The last picture row: the wide lens's rows end there after 1..256
    // bytes, and each later lens samples what the earlier ones drew.
    std::vector<Lens> lenses;
    for (int32_t x = -256; x <= 319; x += 3)
        lenses.push_back({x, 199 - 64, static_cast<uint8_t>(x & 3), 0});
    fill_noise(1);
    EXPECT_TRUE(draws_like_model(lenses));
}

TEST_F(LensRenderPaths, DisplacementsPointingAnywhereStayInTheCanvas)
{
    // Entries far outside the box, negative and past the canvas end, in
    // some rows only: those rows clamp, the others do not need to.
    std::mt19937 rng(9);
    for (size_t i = 0; i < tables.displacement.size(); i += 1 + rng() % 700)
        tables.displacement[i] = static_cast<int32_t>(rng());
    uint32_t seed = 100;
    for (uint8_t kind = 0; kind < LENS_TYPE_COUNT; ++kind)
        every_position(kind, [&](const Lens& lens) {
            fill_noise(++seed);
            ASSERT_TRUE(draws_like_model({lens, {lens.box_x + 7, lens.box_y + 5, 2, 1}}))
                << "kind " << int{kind} << " at " << lens.box_x << ", " << lens.box_y;
        });
}

}  // namespace
