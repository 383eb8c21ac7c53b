#include "cli/options.h"

namespace palmshore {

Result<LaunchOptions> parse_arguments(const std::vector<std::string>& arguments) {
    LaunchOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-h" || argument == "--help" || argument == "help") {
            // Help wins over whatever came before; later words still follow it and later
            // options still count (and can still fail).
            options.arguments.assign({"help"});
        } else if (argument == "--home" || argument == "--workspace") {
            // An empty value names no folder: taken as the current one it would scatter the
            // data wherever the command happens to run.
            if (i + 1 == arguments.size() || arguments[i + 1].empty()) return fail(argument + " needs a folder");
            (argument == "--home" ? options.home : options.workspace) = arguments[++i];
        } else if (argument == "--portable") {
            options.portable = true;
        } else if (argument == "--dev-toolchain") {
            options.dev_toolchain = true;
        } else if (argument == "--play") {
            options.play = true;
        } else if (argument == "--updated") {
            options.updated = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument.starts_with("--")) {
            return fail("Unknown option " + argument);
        } else {
            options.arguments.push_back(argument);
        }
    }
    return options;
}

}  // namespace palmshore
