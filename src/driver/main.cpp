#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/conversion.hpp"
#include "driver/options.hpp"
#include "fatal/fatal.hpp"
#include "platform/platform.hpp"

namespace spritegif {
namespace {

// The help and the version go to standard output; one that cannot take them is a failure.
void print_on_standard_output(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        fail("can't write standard output: %s\n", std::strerror(errno));
}

// The whole run; its exit status, or a failure (ConversionFailed).
int run(int argc, char** argv) {
    // Before anything is opened: a file of ours must never become standard error.
    if (!reopen_closed_standard_descriptors()) fail("can't open /dev/null\n");
    prepare_process();
    const std::vector<std::string> arguments = program_arguments(argc, argv);
    const std::string program_name = arguments.empty() ? "spritegif" : program_name_of(arguments[0]);
    const CommandLine command_line = parse_command_line(arguments);
    switch (command_line.form) {
    case CommandLineForm::three_arguments:
        convert_three_argument_form(arguments);
        return 0;
    case CommandLineForm::usage:
        fail("%s", usage_line(program_name).c_str());
    case CommandLineForm::usage_with_options:
        fail("%s", usage_with_options_line(program_name).c_str());
    case CommandLineForm::refused:
        fail("%s", command_line.refusal.c_str());
    case CommandLineForm::help:
        print_on_standard_output(help_text(program_name));
        return 0;
    case CommandLineForm::version:
        print_on_standard_output("spritegif " SPRITEGIF_VERSION "\n");
        return 0;
    case CommandLineForm::with_options:
        return convert_with_options(command_line.options);
    }
    return 0;
}

}  // namespace
}  // namespace spritegif

int main(int argc, char** argv) {
    int status = 0;
    const int failed = spritegif::run_conversion([&] { status = spritegif::run(argc, argv); });
    return failed != 0 ? failed : status;
}
