// The data tools' one way to write their file: whole or not at all, through
// AtomicFile (an existing file is replaced only by a complete new one).
#pragma once

#include <csignal>
#include <cstdint>
#include <span>
#include <string>

#include "run/atomic_file.h"

namespace tools {

// Writes `bytes` to `path`. Returns "" or one line: "cannot write 'PATH':
// REASON". Past a file-size limit the write fails (EFBIG) instead of the
// kernel ending the tool.
inline std::string write_output(const std::string& path, std::span<const uint8_t> bytes)
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    AtomicFile out;
    if (std::string error = out.open(path); !error.empty())
        return error;
    out.write(bytes);
    return out.commit();
}

}  // namespace tools
