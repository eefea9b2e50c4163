// Reading JSON that another party wrote: a page, or Chromium. jsoncpp's reader throws on a document nested
// deeper than its stack limit, and its time and memory grow with the text; every read goes through these
// limits, and a text that breaks them is an answer to handle, never an exception.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace Vantrel::Engine {

/// How much a reader accepts.
struct JsonLimits {
    /// Longest text, in bytes.
    std::size_t maxBytes = 0;
    /// Deepest nesting of values: a bare number is 1, [1] is 2, {"a":[1]} is 3.
    unsigned maxDepth = 0;
};

/// How deep a document a page may hand pelto: its calls carry a few flat values, at most three levels deep.
inline constexpr unsigned PageJsonDepth = 32;

enum class JsonFailure { None, TooLarge, TooDeep, NotJson };

/// One text read: `value` holds the document when `failure` is None, else null.
struct JsonDocument {
    Json::Value value;
    JsonFailure failure = JsonFailure::None;
    /// What the reader said of a text it refused.
    std::string detail;

    bool Read() const { return failure == JsonFailure::None; }
};

/// Reads with jsoncpp's default features (comments allowed, any value as the root) within its limits. One
/// reader serves one thread.
class BoundedJsonReader {
public:
    explicit BoundedJsonReader(JsonLimits limits);
    ~BoundedJsonReader();
    BoundedJsonReader(const BoundedJsonReader&) = delete;
    BoundedJsonReader& operator=(const BoundedJsonReader&) = delete;

    JsonDocument Read(std::string_view text);

private:
    const JsonLimits limits;
    std::unique_ptr<Json::CharReader> reader;
};

/// "too large", "too deep" or "not JSON", for log lines.
const char* JsonFailureText(JsonFailure failure);

} // namespace Vantrel::Engine
