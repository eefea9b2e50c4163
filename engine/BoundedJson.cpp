#include "engine/BoundedJson.h"

namespace Vantrel::Engine {

namespace {

std::unique_ptr<Json::CharReader> MakeReader(unsigned maxDepth) {
    Json::CharReaderBuilder builder;
    // Comments are allowed, as by default, but not kept: nobody reads them.
    builder["collectComments"] = false;
    // The reader counts every value on its way down, the innermost scalar included.
    builder["stackLimit"] = maxDepth;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

} // namespace

BoundedJsonReader::BoundedJsonReader(JsonLimits bounds)
    : limits(bounds), reader(MakeReader(bounds.maxDepth)) {}

BoundedJsonReader::~BoundedJsonReader() = default;

JsonDocument BoundedJsonReader::Read(std::string_view text) {
    JsonDocument document;
    if (text.size() > limits.maxBytes) {
        document.failure = JsonFailure::TooLarge;
        document.detail =
            std::to_string(text.size()) + " bytes, more than " + std::to_string(limits.maxBytes);
        return document;
    }
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &document.value, &document.detail))
            document.failure = JsonFailure::NotJson;
    } catch (const Json::Exception& error) {
        // The stack limit is the only thing jsoncpp's reader throws for.
        document.failure = JsonFailure::TooDeep;
        document.detail = error.what();
    }
    if (!document.Read())
        document.value = Json::Value();
    return document;
}

const char* JsonFailureText(JsonFailure failure) {
    switch (failure) {
    case JsonFailure::None:
        return "read";
    case JsonFailure::TooLarge:
        return "too large";
    case JsonFailure::TooDeep:
        return "too deep";
    case JsonFailure::NotJson:
        break;
    }
    return "not JSON";
}

} // namespace Vantrel::Engine
