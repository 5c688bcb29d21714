// Drawing the lenses into the canvas: what is sampled, which rows are
// written, how overlapping lenses combine, and that no box position makes a
// read or write leave the canvas.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "scenes/lens/lens_ops.h"

namespace {

// A canvas with a picture that is never 0 and differs from pixel to pixel,
// the built tables, and up to 16 lenses of chosen kinds and boxes.
class LensRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        lens_canvas = bitmap_create(LENS_CANVAS_WIDTH, LENS_CANVAS_HEIGHT);
        ASSERT_NE(lens_canvas, nullptr);
        for (int r = 0; r < 200; ++r)
            for (int c = 0; c < 320; ++c)
                picture()[r * 320 + c] = static_cast<uint8_t>(1 + (c * 7 + r * 31) % 255);
        lens_build_tables(displacement.data(), span_start.data(), span_end.data());
        clean = snapshot();
    }
    void TearDown() override
    {
        bitmap_destroy(lens_canvas);
        lens_canvas = nullptr;
    }

    uint8_t* picture() { return lens_canvas->pixels + LENS_PICTURE_OFFSET; }
    uint8_t at(int column, int row) { return picture()[row * 320 + column]; }
    std::vector<uint8_t> snapshot()
    {
        return {lens_canvas->pixels, lens_canvas->pixels + lens_canvas->pixel_count};
    }
    void restore(const std::vector<uint8_t>& pixels)
    {
        std::memcpy(lens_canvas->pixels, pixels.data(), pixels.size());
    }

    struct Lens {
        uint8_t kind;
        int32_t box_x, box_y;
        uint8_t bank = 0;
    };
    void render(std::initializer_list<Lens> lenses)
    {
        std::vector<int32_t> bx, by;
        std::vector<uint8_t> kinds, banks;
        for (const Lens& l : lenses) {
            bx.push_back(l.box_x);
            by.push_back(l.box_y);
            kinds.push_back(l.kind);
            banks.push_back(l.bank);
        }
        lens_render(displacement.data(), span_buffer.data(), bx.data(), by.data(),
                    span_start.data(), span_end.data(), kinds.data(), banks.data(),
                    static_cast<int32_t>(lenses.size()));
    }
    bool band_is_clear()
    {
        for (int i = 0; i < LENS_PICTURE_OFFSET; ++i)
            if (lens_canvas->pixels[i] != 0)
                return false;
        return true;
    }

    std::vector<int32_t> displacement = std::vector<int32_t>(LENS_DISPLACEMENT_ENTRIES);
    std::vector<uint8_t> span_start = std::vector<uint8_t>(LENS_SPAN_ENTRIES);
    std::vector<uint8_t> span_end = std::vector<uint8_t>(LENS_SPAN_ENTRIES);
    std::vector<uint8_t> span_buffer = std::vector<uint8_t>(LENS_SPAN_BUFFER_BYTES);
    std::vector<uint8_t> clean;
};

}  // namespace

TEST_F(LensRender, CentreShowsItselfAndTheRestIsEnlarged)
{
    render({{2, 100, 50}});
    EXPECT_EQ(at(116, 66), clean[LENS_PICTURE_OFFSET + 66 * 320 + 116]);
    // Box row 0 of the small type: columns 14..19 show offsets 655..338 from
    // the box corner: rows 2 and 1 of the picture under the box.
    const int expected_offsets[] = {655, 656, 656, 656, 657, 338};
    for (int x = 14; x < 20; ++x) {
        const int source = (50 * 320 + 100) + expected_offsets[x - 14];
        EXPECT_EQ(at(100 + x, 50), clean[LENS_PICTURE_OFFSET + source]) << "column " << x;
    }
    EXPECT_EQ(at(113, 50), clean[LENS_PICTURE_OFFSET + 50 * 320 + 113]) << "outside the span";
    // Nothing outside the box changes.
    const std::vector<uint8_t> now = snapshot();
    for (int r = 0; r < 200; ++r) {
        for (int c = 0; c < 320; ++c) {
            if (r < 50 || r >= 82 || c < 100 || c >= 132) {
                ASSERT_EQ(now[LENS_PICTURE_OFFSET + r * 320 + c],
                          clean[LENS_PICTURE_OFFSET + r * 320 + c]);
            }
        }
    }
}

TEST_F(LensRender, BoxAboveThePictureDrawsNothing)
{
    for (const Lens& lens : {Lens{2, 100, -32}, Lens{1, 100, -64}, Lens{3, 30, -128},
                             Lens{3, 30, -164}, Lens{1, 0, -200000}}) {
        render({lens});
        EXPECT_EQ(snapshot(), clean) << "kind " << int{lens.kind} << " at " << lens.box_y;
    }
}

TEST_F(LensRender, RowWhoseLeftEndIsAtOrBeforeTheFirstPixelIsSkipped)
{
    // Box row 16 (the centre row) on screen row 0, its span 1..31.
    render({{2, 0, -16}});
    for (int c = 0; c < 320; ++c)
        ASSERT_EQ(at(c, 0), clean[LENS_PICTURE_OFFSET + c]) << "p = 0: row 0 is skipped";
    EXPECT_NE(std::memcmp(picture() + 320, clean.data() + LENS_PICTURE_OFFSET + 320, 32), 0)
        << "row 1 is drawn";

    restore(clean);
    render({{2, 1, -16}});
    EXPECT_NE(std::memcmp(picture(), clean.data() + LENS_PICTURE_OFFSET, 40), 0)
        << "p = 1: row 0 is drawn";
}

TEST_F(LensRender, LensOverTheTopEdgeShowsTheBlankBand)
{
    // A medium lens centred 8 rows above the picture: its enlarged view of
    // the band reaches into its lower half.
    render({{1, 100, -40}});
    int blanks = 0;
    for (int c = 100; c < 164; ++c)
        blanks += at(c, 0) == 0;
    EXPECT_GT(blanks, 20);
    EXPECT_TRUE(band_is_clear());
}

TEST_F(LensRender, LaterLensShowsTheEarlierOneEnlarged)
{
    const Lens a{2, 100, 50}, b{1, 90, 40};
    render({a, b});
    const std::vector<uint8_t> together = snapshot();

    restore(clean);
    render({a});
    render({b});
    EXPECT_EQ(snapshot(), together) << "the later lens samples what the earlier left";

    restore(clean);
    render({b, a});
    EXPECT_NE(snapshot(), together) << "the order of the lenses matters";
}

TEST_F(LensRender, BankShiftsTheSampledColoursAndUnknownKindsDrawNothing)
{
    render({{2, 100, 50, 1}});
    EXPECT_EQ(at(116, 66), static_cast<uint8_t>(clean[LENS_PICTURE_OFFSET + 66 * 320 + 116] + 64));
    restore(clean);
    render({{4, 100, 50}, {255, 0, 0}});
    EXPECT_EQ(snapshot(), clean);
}

TEST_F(LensRender, WideLensOutsideItsLimitsWrapsButStaysInTheCanvas)
{
    // Held at launch column 70 or 239 (limits 96..224) on the floor.
    for (const int32_t box_x : {70 - 128, 239 - 128}) {
        restore(clean);
        render({{3, box_x, 136 - 64}});
        EXPECT_TRUE(band_is_clear());
    }
    // Near the bottom right end of the picture the runs are cut at its end.
    restore(clean);
    render({{3, 200, 199 - 70}, {3, 300, 190}, {1, 319, 199}});
    EXPECT_TRUE(band_is_clear());
}

TEST_F(LensRender, AnyBoxPositionKeepsReadsAndWritesInTheCanvas)
{
    // Under the sanitizer build this also shows that no byte outside the
    // canvas or the span buffer is touched.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int32_t> column(-400, 700), row(-300, 400);
    for (int i = 0; i < 3000; ++i) {
        const uint8_t kind = static_cast<uint8_t>(i % 4);
        render({{kind, column(rng), row(rng)}});
        ASSERT_TRUE(band_is_clear()) << "lens " << i;
    }
    render({{3, INT32_MIN, INT32_MIN}, {3, INT32_MAX, INT32_MAX}, {0, INT32_MAX, -1},
            {2, -1, INT32_MAX}});
    EXPECT_TRUE(band_is_clear());
}
