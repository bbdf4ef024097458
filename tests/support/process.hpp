#pragma once

// The little that the test support needs of the system, one implementation file per platform.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/run_spritegif.hpp"

namespace test_support {

// Between the directories of PATH.
#ifdef _WIN32
inline constexpr char path_list_separator = ';';
inline constexpr const char* program_suffix = ".exe";
inline constexpr const char* null_device = "NUL";
#else
inline constexpr char path_list_separator = ':';
inline constexpr const char* program_suffix = "";
inline constexpr const char* null_device = "/dev/null";
#endif

// Runs argv[0], a path, with argv and the environment entries ("NAME=value") in the working
// directory; standard input is read from stdin_path (empty by default), standard output goes to
// stdout_path. Returns the exit
// status (-1 when the program did not exit normally) and what it wrote on standard error. On
// POSIX the entries are the whole environment; on Windows they replace or join our own, since
// the system's programs need some of its variables, and of two entries of one name the later
// counts.
RunResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                      const std::filesystem::path& working_directory, const std::filesystem::path& stdout_path,
                      const std::filesystem::path& stdin_path = null_device);

// A new directory of a unique name below the system's temporary directory.
std::filesystem::path make_unique_directory();

// How the system words the failure to open a file that is not there ("No such file or
// directory"; on Windows its message text), as spritegif's messages give it.
std::string missing_file_reason();
// The same for a file that cannot be created where a folder of its name is.
std::string folder_in_the_way_reason();
// The same for a folder to be made below a file ("a.cel/gifs").
std::string not_a_folder_reason();

// Sets a variable of our own environment, seen by the programs we start afterwards.
void set_environment(const std::string& name, const std::string& value);

#ifndef _WIN32
// Why a program cannot be run here as the user nobody, where permissions hold (CI runs as
// root), or nothing: it takes root, the user nobody with the group nogroup, and setpriv.
std::optional<std::string> why_not_as_nobody();
// The argv that runs the program as nobody with the arguments. Nobody must be able to run it
// where it lies: a copy in a folder that anyone may enter.
std::vector<std::string> as_nobody(const std::filesystem::path& program, const std::vector<std::string>& arguments);
#endif

}  // namespace test_support
