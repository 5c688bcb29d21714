// FFmpeg's text for one of its error codes, for the one-line messages of the
// recording and of the tools that read recordings back.
#pragma once

#include <string>

extern "C" {
#include <libavutil/error.h>
}

inline std::string av_error_text(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}
