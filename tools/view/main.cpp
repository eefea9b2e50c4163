// pelto-view URL [--size WxH] [--script CODE] [--verbose] [--pelto PATH] [-- PELTO ARGUMENTS...]
//
// An interactive host: shows one browser in a window and forwards the window's mouse, wheel and
// keyboard to it as a Windows game would. F5 reloads (Shift+F5 past the cache), F6 runs --script.
#include "tools/host/Arguments.h"
#include "tools/host/PeltoSession.h"
#include "tools/view/PeltoView.h"
#include "tools/view/ViewWindow.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace Vantrel::Tools;

struct Options {
    ViewOptions view;
    std::string pelto = PELTO_BINARY;
    std::vector<std::string> peltoArguments;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--") {
            options.peltoArguments.assign(argv + i + 1, argv + argc);
            break;
        }
        if (argument == "--verbose") {
            options.view.verbose = true;
        } else if (argument == "--size" && hasValue) {
            const std::optional<Size> size = ParseSize(argv[++i]);
            if (!size) {
                std::fprintf(stderr, "pelto-view: the size must be WxH, each side from 1 to %d\n",
                             MaxBrowserSide);
                return false;
            }
            options.view.size = *size;
        } else if (argument == "--script" && hasValue) {
            options.view.script = argv[++i];
        } else if (argument == "--pelto" && hasValue) {
            options.pelto = argv[++i];
        } else if (argument.starts_with("--") || !positional.empty()) {
            positional.clear();
            break;
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 1) {
        std::fprintf(stderr, "usage: pelto-view URL [--size WxH] [--script CODE] [--verbose] [--pelto PATH] "
                             "[-- PELTO ARGUMENTS...]\n");
        return false;
    }
    options.view.url = positional[0];
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options))
        return 1;
    // The window comes first: without a display there is no reason to start pelto at all.
    ViewWindow window;
    std::string error;
    if (!window.Open("pelto-view - " + options.view.url, options.view.size, error)) {
        std::fprintf(stderr, "pelto-view: %s\n", error.c_str());
        return 1;
    }
    PeltoSession session;
    if (!session.Start(options.pelto, options.peltoArguments, error)) {
        std::fprintf(stderr, "pelto-view: %s\n", error.c_str());
        return 1;
    }
    PeltoView view(options.view, window, session.Connection());
    return view.Run();
}
