// The lens displacement and span tables: block layout, spans of every row
// and the check values of the small, medium, large and wide types.
#include <gtest/gtest.h>

#include <vector>

#include "scenes/lens/lens_ops.h"

namespace {

// The constructor runs lens_build_tables into vectors sized by the library's own constants.
// Displacements start at -1, which no finished entry may hold, so a gap in the build shows up; 0
// would not do, since it marks a pixel outside the lens. Spans start at 0, which the row test
// rejects as a start.
struct LensTables {
    std::vector<int32_t> displacement = std::vector<int32_t>(LENS_DISPLACEMENT_ENTRIES, -1);
    std::vector<uint8_t> start = std::vector<uint8_t>(LENS_SPAN_ENTRIES, 0);
    std::vector<uint8_t> end = std::vector<uint8_t>(LENS_SPAN_ENTRIES, 0);
    LensTables() { lens_build_tables(displacement.data(), start.data(), end.data()); }

    int32_t entry(int t, int row, int column) const
    {
        const LensType& lt = lens_types[t];
        // Rows lie packed at the type's own width, 2 * half_height * stretch. Type 2 is 32 wide,
        // so row 16, column 31 is block_start + 16 * 32 + 31 = block_start + 543.
        return displacement[lt.block_start + row * 2 * lt.half_height * lt.stretch + column];
    }
    // Unlike the displacement blocks, the span tables give every type the same LENS_SPAN_ROWS
    // rows, however few it uses.
    int span_start(int t, int row) const { return start[t * LENS_SPAN_ROWS + row]; }
    int span_end(int t, int row) const { return end[t * LENS_SPAN_ROWS + row]; }
};

// Built on the first call and then shared; the tests only read it.
const LensTables& tables()
{
    static const LensTables built;
    return built;
}

}  // namespace

TEST(LensTables, BlocksFollowEachOtherAndFillTheWholeTable)
{
    int32_t n = 0;
    for (int t = 0; t < LENS_TYPE_COUNT; ++t) {
        EXPECT_EQ(lens_types[t].block_start, n) << "type " << t;
        // 2R rows of 2R * stretch columns make 4 * R * R * stretch entries. Half heights 64, 32
        // and 16 give 16384 + 4096 + 1024 = 21504, and the wide type adds 32768.
        n += 4 * lens_types[t].half_height * lens_types[t].half_height * lens_types[t].stretch;
    }
    EXPECT_EQ(n, 54272);
    EXPECT_EQ(lens_types[3].block_start, 21504);
    for (int32_t value : tables().displacement)
        ASSERT_NE(value, -1) << "an entry was left unwritten";
}

TEST(LensTables, EveryRowHasOneSpanAndEntriesAreNonzeroExactlyInside)
{
    const LensTables& tb = tables();
    for (int t = 0; t < LENS_TYPE_COUNT; ++t) {
        const int R = lens_types[t].half_height;
        const int W = 2 * R * lens_types[t].stretch;
        for (int row = 0; row < 2 * R; ++row) {
            const int s = tb.span_start(t, row);
            const int e = tb.span_end(t, row);
            ASSERT_GE(s, 1);
            // Span ends are stored in bytes, so even the 256-wide type has to end at 220 or
            // before.
            ASSERT_LE(e, 220);
            ASSERT_LT(s, e) << "type " << t << " row " << row;
            ASSERT_LE(e, W);
            for (int column = 0; column < W; ++column) {
                // The span is half open: the pixel at s is magnified, the one at e is not.
                const bool inside = column >= s && column < e;
                ASSERT_EQ(tb.entry(t, row, column) != 0, inside)
                    << "type " << t << " row " << row << " column " << column;
            }
        }
    }
}

TEST(LensTables, SmallLensCentreRowAndTopRow)
{
    const LensTables& tb = tables();
    EXPECT_EQ(tb.span_start(2, 16), 1);
    EXPECT_EQ(tb.span_end(2, 16), 32);
    EXPECT_EQ(tb.entry(2, 16, 0), 0);
    // An entry is an offset from the lens's top left corner on a 320-byte-wide picture, source row
    // * 320 + source column.
    EXPECT_EQ(tb.entry(2, 16, 16), 16 * 320 + 16) << "the centre shows itself";
    // Column 31 is 15 right of the centre but shows column 27, 11 right of it: magnifying pulls
    // the source towards the centre.
    EXPECT_EQ(tb.entry(2, 16, 31), 16 * 320 + 27);

    EXPECT_EQ(tb.span_start(2, 0), 14);
    EXPECT_EQ(tb.span_end(2, 0), 20);
    // 655 is 2 * 320 + 15, so the top row shows pixels from two rows further down; the last value,
    // 338, is 1 * 320 + 18.
    const int32_t expected[] = {655, 656, 656, 656, 657, 338};
    for (int column = 0; column < 32; ++column) {
        const int32_t want = (column >= 14 && column < 20) ? expected[column - 14] : 0;
        EXPECT_EQ(tb.entry(2, 0, column), want) << "column " << column;
    }
}

TEST(LensTables, LargeMediumAndWideTypes)
{
    const LensTables& tb = tables();
    for (int row = 0; row < 128; ++row) {
        // Comparing two truth values checks both directions: these rows touch the limit and no
        // other row does.
        EXPECT_EQ(tb.span_start(0, row) == 1, row >= 56 && row <= 72) << "row " << row;
        EXPECT_EQ(tb.span_end(0, row) == 128, row >= 50 && row <= 78) << "row " << row;
    }
    EXPECT_EQ(tb.span_start(0, 0), 57);
    EXPECT_EQ(tb.span_end(0, 0), 73);
    // The centre is row 64, so row 0 lies 64 above it and row 127 only 63 below. The last row is
    // therefore wider, 28 pixels against 16.
    EXPECT_EQ(tb.span_start(0, 127), 51);
    EXPECT_EQ(tb.span_end(0, 127), 79);

    EXPECT_EQ(tb.span_start(1, 32), 1);
    EXPECT_EQ(tb.span_end(1, 32), 64);
    EXPECT_EQ(tb.entry(1, 32, 32), 32 * 320 + 32);

    EXPECT_EQ(tb.span_start(3, 64), 38);
    EXPECT_EQ(tb.span_end(3, 64), 220);
    EXPECT_EQ(tb.entry(3, 64, 128), 64 * 320 + 128);
    for (int row = 0; row < 128; ++row) {
        const int width = tb.span_end(3, row) - tb.span_start(3, row);
        // The full width of 182 is 220 - 38, held only within five rows of the centre row 64.
        if (row >= 59 && row <= 69)
            EXPECT_EQ(width, 182) << "row " << row;
        else
            EXPECT_LT(width, 182) << "row " << row;
    }
}

TEST(LensTables, DomeHeightOfExactlyUnitDoesNotMagnify)
{
    // Wherever the dome height is exactly D (c = D*D) the factor is 1: such a
    // pixel is not magnified, so it is outside the span and holds 0.
    int found = 0;
    const LensTables& tb = tables();
    for (int t = 0; t < LENS_TYPE_COUNT; ++t) {
        const LensType& lt = lens_types[t];
        const int R = lt.half_height, A = lt.stretch;
        // k and l count from the lens centre, so they map to row R + k and column R * A + l. The
        // division of l * l by A drops the remainder, which decides which pixels meet the equality
        // exactly.
        for (int k = -R; k < R; ++k)
            for (int l = -R * A; l < R * A; ++l)
                if (lt.dome_square - (l * l) / A - k * k == lt.unit_height * lt.unit_height) {
                    ++found;
                    EXPECT_EQ(tb.entry(t, R + k, R * A + l), 0)
                        << "type " << t << " k " << k << " l " << l;
                }
    }
    // Without a single match the loop would pass having checked nothing.
    EXPECT_GT(found, 0);
}
