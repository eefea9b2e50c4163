/*
 * PreloadBrowserDone carries its one flag in the length of the payload rather than in its bytes,
 * so Decode never looks at them.
 */
#include "wire/FixedEventData.h"

namespace Vantrel::Pelto {

std::vector<std::uint8_t> PreloadBrowserDoneEventData::Encode() const {
    return refused ? std::vector<std::uint8_t>(FixedEventSize) : std::vector<std::uint8_t>{};
}

std::optional<PreloadBrowserDoneEventData> PreloadBrowserDoneEventData::Decode(Payload payload) {
    return PreloadBrowserDoneEventData{.refused = !payload.empty()};
}

} // namespace Vantrel::Pelto
