// Running a command-line tool from a test: its exit code and what it printed.
#pragma once

#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace Vantrel::Testing {

// exitCode stays -1 and processId stays 0 when the spawn fails; out and error are read from the
// files in either case.
struct ToolResult {
    int exitCode = -1;
    int processId = 0;
    std::string out;
    std::string error;
};

/// Runs `arguments` (the program first) with its output in files under `folder`, and waits for it.
inline ToolResult RunTool(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
    const std::string outPath = (folder / "tool.out").string();
    const std::string errorPath = (folder / "tool.err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are opened in the child only; O_TRUNC clears whatever an earlier run
    // left in the same folder.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ToolResult result;
    pid_t child = 0;
    // posix_spawn does not search PATH, so the first argument must be a path to the program.
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // Waits again when a signal interrupts waitpid.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // A child killed by a signal reports 128 plus the signal number, as shells do: signal 9
        // gives 137.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.processId = child;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The files are read after the wait, so they hold all the output the child wrote; a missing
    // file gives an empty string.
    const auto read = [](const std::string& path) {
        std::ifstream file(path);
        return std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    };
    result.out = read(outPath);
    result.error = read(errorPath);
    return result;
}

/// An RGBA image read from a PNG file.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    // Points at the pixel's R, G, B and A bytes, with no bounds check. y is widened before the
    // multiply; with width 10, pixel (3, 2) starts at (2 * 10 + 3) * 4 = 92.
    const std::uint8_t* At(std::uint32_t x, std::uint32_t y) const {
        return &rgba[(std::size_t{y} * width + x) * 4];
    }
};

inline std::optional<Image> ReadPng(const std::filesystem::path& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return std::nullopt;
    // The format must be set before PNG_IMAGE_SIZE, which depends on it; libpng converts any
    // source format to 8-bit RGBA.
    png.format = PNG_FORMAT_RGBA;
    Image image{png.width, png.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(png))};
    // A row stride of 0 asks libpng for tightly packed rows, the layout that At assumes.
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    return image;
}

} // namespace Vantrel::Testing
