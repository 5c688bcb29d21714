/*
 * Passes each selected frame to png_write_frame until one fails; that first error stays in error_
 * and makes every later call return early.
 */
#include "displays/headless/png_display.h"

#include <cstdio>

#include "displays/headless/png_writer.h"

void PngDisplay::vga_frame(const VgaFrame& frame)
{
    if (!error_.empty() || !selection_.contains(frame.number))
        return;
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%05llu.png",
                  static_cast<unsigned long long>(frame.number));
    error_ = png_write_frame(directory_ + name, frame);
    if (error_.empty())
        ++written_;
}
