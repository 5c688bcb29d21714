// Paths to and from the program's UTF-8 strings. std::filesystem takes a
// plain std::string in the system's narrow encoding, which on Windows is a
// code page and not UTF-8; going through char8_t says what the bytes are.
#pragma once

#include <filesystem>
#include <string>

inline std::filesystem::path host_path(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string host_path_string(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
