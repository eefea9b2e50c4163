// PulseAudio adds the properties of PULSE_PROP to every stream a client opens.
#include "platform/AudioStreamMark.h"

#include "platform/Process.h"

namespace Vantrel::Platform {

AudioStreamMark OwnAudioStreamMark() {
    return {"pelto.process.id", std::to_string(CurrentProcessId())};
}

std::string AudioStreamMarkEnvironment() {
    const AudioStreamMark mark = OwnAudioStreamMark();
    return "PULSE_PROP=" + mark.property + "=" + mark.value;
}

} // namespace Vantrel::Platform
