#pragma once

// A message file as Python's standard mail parser reads it (tests/support/read_mail.py, whose
// path the test target defines as QUILLORAS_READ_MAIL): the JSON it prints, or an empty text
// when the parser could not read the file.

#include <cstdio>
#include <filesystem>
#include <string>

inline std::string readMailAsJson(const std::filesystem::path& file) {
    const std::string command =
        std::string("python3 '") + QUILLORAS_READ_MAIL + "' '" + file.string() + "'";
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return {};
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p))
        out.append(buffer, n);
    return ::pclose(p) == 0 ? out : std::string();
}
