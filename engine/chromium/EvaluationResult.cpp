#include "engine/chromium/EvaluationResult.h"

#include "engine/ScriptMessages.h"
#include "engine/chromium/JsonAccess.h"

#include <cmath>
#include <limits>

namespace Vantrel::Engine::Chromium {

namespace {

// Numbers JSON cannot carry come as text.
double UnserializableNumber(const std::string& text) {
    if (text == "NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (text == "Infinity")
        return std::numeric_limits<double>::infinity();
    if (text == "-Infinity")
        return -std::numeric_limits<double>::infinity();
    if (text == "-0")
        return -0.0;
    return 0; // BigInt ("12n") is not a number to the reader of the result.
}

// An error's description is its stack: the message line, then one line per frame.
std::string ThrownText(const Json::Value& exception) {
    if (StringMember(exception, "type") == "string")
        return StringMember(exception, "value");
    const std::string description = StringMember(exception, "description");
    const std::size_t stack = description.find("\n    at ");
    if (!description.empty())
        return description.substr(0, stack);
    // What a primitive without a description was: undefined, null, a boolean.
    const Json::Value& value = Member(exception, "value");
    if (value.isBool())
        return value.asBool() ? "true" : "false";
    return StringMember(exception, "subtype") == "null" ? "null" : StringMember(exception, "type");
}

} // namespace

EvaluationOutcome ReadEvaluation(const Json::Value& result, const Json::Value& error) {
    if (!error.isNull())
        return {false, StringMember(error, "message")};
    if (const Json::Value& details = Member(result, "exceptionDetails"); !details.isNull()) {
        const Json::Value& exception = Member(details, "exception");
        if (exception.isNull())
            return {false, StringMember(details, "text")};
        return {false, "Uncaught " + ThrownText(exception)};
    }
    const Json::Value& value = Member(result, "result");
    const std::string type = StringMember(value, "type");
    if (type == "string")
        return {true, ScriptResultText(StringMember(value, "value"), 0)};
    if (type == "number") {
        const Json::Value& number = Member(value, "value");
        return {true,
                ScriptResultText({}, number.isNumeric()
                                         ? number.asDouble()
                                         : UnserializableNumber(StringMember(value, "unserializableValue")))};
    }
    return {true, ScriptResultText({}, 0)};
}

} // namespace Vantrel::Engine::Chromium
