// The release version of the programs and of the protection engine, from the
// project's one declaration of it (the top CMakeLists.txt, `project(VERSION)`).
#pragma once

#include <string_view>

namespace karvelon::version {

// "major.minor.patch", e.g. "0.2.1".
std::string_view number();

// The answer to `--version`: when `argv` is exactly the program name and
// "--version", writes "<program> <number>" and a line feed to standard output
// and returns true; otherwise writes nothing and returns false.
bool print_if_asked(int argc, const char* const* argv, std::string_view program);

}  // namespace karvelon::version
