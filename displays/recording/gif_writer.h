// Writes an animated GIF through giflib, one picture of 256-colour palette
// indices at a time. Each picture after the first stores only the rectangle
// whose shown colours (palette[index]) changed since the previous picture,
// drawn over it (disposal "keep"), so a palette change that leaves the
// screen's colours alone costs nothing; a picture carries a local colour
// table only when a colour it uses differs from the file's (the first
// picture's) table. The file decodes to exactly the pictures given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct GifFileType;
struct ColorMapObject;

class GifWriter {
public:
    // Takes the file's bytes in order; false stops the writing.
    using Sink = std::function<bool(std::span<const uint8_t> bytes)>;

    // A width x height animation that loops forever, its pixels
    // aspect_num/aspect_den as wide as high (to 1/64, GIF's unit).
    GifWriter(int width, int height, int aspect_num, int aspect_den, Sink sink);
    ~GifWriter();  // a file not finished gets no more bytes
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // Adds one picture: `indices` holds height rows of width bytes, `stride`
    // bytes apart; palette entries are 0x..RRGGBB. It shows for `delay`
    // hundredths of a second. false with error() once anything failed.
    bool add(const uint8_t* indices, ptrdiff_t stride, std::span<const uint32_t, 256> palette,
             int delay);
    // Writes the trailer; false with error() on failure. Idempotent.
    bool finish();

    uint64_t pictures() const { return pictures_; }
    const std::string& error() const { return error_; }

private:
    struct Rectangle {
        int left = 0, top = 0, width = 0, height = 0;
    };
    bool start(std::span<const uint32_t, 256> palette);
    Rectangle changed_rectangle(const uint8_t* indices, ptrdiff_t stride,
                                const std::array<uint32_t, 256>& colour) const;
    bool fail(const std::string& what, int code);
    static int write_bytes(GifFileType* gif, const uint8_t* bytes, int count);

    int width_;
    int height_;
    uint8_t aspect_byte_;  // the screen's pixel aspect: (byte + 15) / 64
    Sink sink_;
    GifFileType* gif_ = nullptr;
    ColorMapObject* local_ = nullptr;   // reused for every local colour table
    std::vector<uint32_t> global_;      // the file's colour table, 0xRRGGBB
    std::vector<uint32_t> shown_;       // the colour of every pixel as a decoder shows it now
    std::vector<uint8_t> row_;          // one row of a rectangle, for giflib
    uint64_t pictures_ = 0;
    bool finished_ = false;
    bool sink_failed_ = false;
    std::string error_;
};
