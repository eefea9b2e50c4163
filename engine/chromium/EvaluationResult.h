// What a Runtime.evaluate answer means for the one who asked to run the script.
#pragma once

#include <json/json.h>

#include <string>

namespace Vantrel::Engine::Chromium {

struct EvaluationOutcome {
    bool success = false;
    /// The value as ScriptResultText reports it, or the exception's message.
    std::string text;
};

/// Reads the answer to Runtime.evaluate: a value, a thrown exception ("Uncaught " and what was thrown, as
/// the script engine words it) or a protocol error (its message, e.g. when the document has gone).
EvaluationOutcome ReadEvaluation(const Json::Value& result, const Json::Value& error);

} // namespace Vantrel::Engine::Chromium
