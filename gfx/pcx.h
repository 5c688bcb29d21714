// PCX picture loader: 8 bits per pixel, one plane, run-length encoded.
//
// Reads only the picture's edges (Xmin, Ymin, Xmax, Ymax at offsets 4..11),
// BytesPerLine (offset 66) and the encoded rows from offset 128. The palette
// block at the end of the file and the manufacturer, version, encoding,
// bits-per-pixel and plane fields are not read; the caller sets the colours.
//
// Decoding: a byte 192..255 is a run of (byte & 63) copies of the next byte
// (a count of 0 stores nothing); a byte 0..191 is one pixel. Each decoded row
// is BytesPerLine bytes of which the first width are pixels and the rest are
// dropped; runs continue across row ends. Pixels are stored in file order.
//
// Accepted headers, with width = Xmax - Xmin + 1 and height = Ymax - Ymin + 1:
//   - width >= 1 and height >= 1 (so Xmax >= Xmin and Ymax >= Ymin);
//   - BytesPerLine >= width (so 1..65535 and width <= 65535);
//   - width * height <= PCX_MAX_PIXELS (256 MiB of pixels, e.g. 16384 x 16384).
// Anything else, a file shorter than its 128-byte header, or a file that ends
// before its last row has been decoded, gives null with nothing allocated.
// A file too short to hold height * BytesPerLine decoded bytes (each data byte
// yields at most 63) is refused before any pixel memory is allocated, so a
// small file never costs a large allocation. The file must be seekable.
#pragma once

#include <cstdint>

#include "core/bitmap.h"

inline constexpr int64_t PCX_MAX_PIXELS = int64_t{1} << 28;

// Returns a new bitmap of width x height holding the picture, or null when the
// file cannot be opened or is not accepted (above). The caller releases it
// with bitmap_destroy.
Bitmap* pcx_load(const char* filename);
