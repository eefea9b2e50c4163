// The mark that tells this process's sound streams from others' even where the process tree cannot.
#pragma once

#include <string>

namespace Vantrel::Platform {

/// A sound-stream property and the value it has on the streams of processes started with
/// AudioStreamMarkEnvironment.
struct AudioStreamMark {
    std::string property;
    std::string value;
};

/// The mark of this process's streams.
AudioStreamMark OwnAudioStreamMark();

/// The environment entry ("NAME=value") that gives a child's sound streams this process's mark.
std::string AudioStreamMarkEnvironment();

} // namespace Vantrel::Platform
