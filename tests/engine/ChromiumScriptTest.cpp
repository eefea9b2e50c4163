// The Chromium engine's side of page script: native calls carried by a binding, and evaluation answers.
#include "engine/chromium/ChromiumExtensions.h"
#include "engine/chromium/EvaluationResult.h"

#include <gtest/gtest.h>

namespace {

using namespace Vantrel::Engine::Chromium;

// Parses `text` as JSON. When it does not parse, it records a non-fatal failure that quotes the
// text and still returns the value, so the test goes on and fails at its own checks.
Json::Value Parse(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
    return value;
}

// Two declarations, f and g, must be rewritten through the binding named here. `native function
// ();` has no name, so it is not a declaration and must come through unchanged. The surrounding
// code (`f.apply(...)`) must also stay as it was.
TEST(ChromiumExtensions, NativeDeclarationsBecomeBindingCalls) {
    const std::string code =
        "(function() {o.f = function() { native function f(); return f.apply(null, "
        "['o', ...arguments]); };o.g = function() { native function g(); native function (); };})();";
    const std::string bound = BindNativeFunctions(code, "__peltoNative0");
    EXPECT_EQ(bound.find("native function f"), std::string::npos) << bound;
    EXPECT_EQ(bound.find("native function g"), std::string::npos) << bound;
    EXPECT_NE(bound.find("native function ();"), std::string::npos) << "not a declaration, left alone";
    // Each rewritten declaration becomes a function that maps its arguments to values and posts
    // them as one JSON array, with the function's name first, through the binding.
    EXPECT_NE(bound.find("function f() { var values = Array.prototype.map.call(arguments, "),
              std::string::npos);
    EXPECT_NE(bound.find("function g() { var values = Array.prototype.map.call(arguments, "),
              std::string::npos);
    // The page keeps its own call count and byte total. A call is dropped once 500 calls have been
    // made or once its size would take the total past 16777216 bytes.
    EXPECT_NE(bound.find("budget.calls >= 500 || budget.bytes + size > 16777216)) return;"),
              std::string::npos)
        << "a page's calls are limited in the page";
    EXPECT_NE(bound.find("__peltoNative0(JSON.stringify(['f'].concat(values))); }"), std::string::npos);
    EXPECT_NE(bound.find("return f.apply(null, ['o', ...arguments]);"), std::string::npos);
}

// A payload is a JSON array whose first element is the function name and whose remaining elements
// are the arguments. Anything that is not a string argument, here null and `{}`, comes back as
// undefined rather than failing the parse. Empty text, non-JSON, an object, an empty array, a
// non-string first element and unterminated text are all rejected.
TEST(ChromiumExtensions, PayloadsAreReadDefensively) {
    const auto call = ParseNativeCall(R"(["invoke","peltoContext","a",null])");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->function, "invoke");
    ASSERT_EQ(call->arguments.size(), 3u);
    EXPECT_EQ(call->arguments[0]->GetStringValue().ToString(), "peltoContext");
    EXPECT_EQ(call->arguments[1]->GetStringValue().ToString(), "a");
    EXPECT_TRUE(call->arguments[2]->IsUndefined());
    for (const char* bad : {"", "x", "{}", "[]", "[1]", R"({"f":"invoke"})", "[\"a\""})
        EXPECT_FALSE(ParseNativeCall(bad)) << bad;
    EXPECT_TRUE(ParseNativeCall(R"(["f",1,{}])")->arguments[1]->IsUndefined());
}

// `result` is the JSON of the evaluation reply and `error` is the JSON of a protocol error, or an
// empty string when there is none. `success` and `text` are the expected outcome.
struct EvaluationCase {
    const char* result;
    const char* error;
    bool success;
    const char* text;
};

class Evaluation : public testing::TestWithParam<EvaluationCase> {};

TEST_P(Evaluation, AnswersAreWordedAsTheRendererWouldWordThem) {
    // An empty `error` string is passed as a default Json::Value instead of being parsed, because
    // parsing empty text would fail the test.
    const EvaluationOutcome outcome =
        ReadEvaluation(Parse(GetParam().result),
                       std::string(GetParam().error).empty() ? Json::Value() : Parse(GetParam().error));
    EXPECT_EQ(outcome.success, GetParam().success);
    EXPECT_EQ(outcome.text, GetParam().text);
}

// Numbers come out with six decimals, so 2 gives "2.000000". Strings come out as they are, but an
// empty string, undefined, booleans and objects all give "0.000000". Unserializable numbers become
// "-inf" and "nan". An exception gives its text plus the first line of its description, or its
// value ("x", "null"). When the result is empty, the protocol error's message is the text.
INSTANTIATE_TEST_SUITE_P(
    Answers, Evaluation,
    testing::Values(
        EvaluationCase{R"({"result":{"type":"number","value":2,"description":"2"}})", "", true, "2.000000"},
        EvaluationCase{R"({"result":{"type":"string","value":"abc"}})", "", true, "abc"},
        EvaluationCase{R"({"result":{"type":"string","value":""}})", "", true, "0.000000"},
        EvaluationCase{R"({"result":{"type":"undefined"}})", "", true, "0.000000"},
        EvaluationCase{R"({"result":{"type":"boolean","value":true}})", "", true, "0.000000"},
        EvaluationCase{R"({"result":{"type":"object","objectId":"1"}})", "", true, "0.000000"},
        EvaluationCase{R"({"result":{"type":"number","unserializableValue":"-Infinity"}})", "", true, "-inf"},
        EvaluationCase{R"({"result":{"type":"number","unserializableValue":"NaN"}})", "", true, "nan"},
        EvaluationCase{R"({"result":{"type":"object"},"exceptionDetails":{"text":"Uncaught","exception":)"
                       R"({"type":"object","description":"Error: boom\n    at <anonymous>:1:7"}}})",
                       "", false, "Uncaught Error: boom"},
        EvaluationCase{
            R"({"exceptionDetails":{"text":"Uncaught","exception":{"type":"string","value":"x"}}})", "",
            false, "Uncaught x"},
        EvaluationCase{R"({"exceptionDetails":{"text":"Uncaught","exception":{"type":"object",)"
                       R"("subtype":"null","value":null}}})",
                       "", false, "Uncaught null"},
        EvaluationCase{"{}", R"({"code":-32000,"message":"Cannot find context with specified id"})", false,
                       "Cannot find context with specified id"}));

} // namespace
