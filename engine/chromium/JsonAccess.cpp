/*
 * Reads members of jsoncpp values after a type check, so a malformed message yields a default
 * instead of an exception.
 */
#include "engine/chromium/JsonAccess.h"

#include <cstring>

namespace Vantrel::Engine::Chromium {

const Json::Value& Member(const Json::Value& object, const char* key) {
    // Static, so the returned reference stays valid after the call.
    static const Json::Value none;
    if (!object.isObject())
        return none;
    // find with begin and end pointers takes the key without building a std::string.
    const Json::Value* found = object.find(key, key + std::strlen(key));
    return found ? *found : none;
}

std::string StringMember(const Json::Value& object, const char* key) {
    const Json::Value& value = Member(object, key);
    return value.isString() ? value.asString() : std::string();
}

int IntMember(const Json::Value& object, const char* key, int fallback) {
    const Json::Value& value = Member(object, key);
    // isInt rejects values outside the int range, where asInt would throw.
    return value.isInt() ? value.asInt() : fallback;
}

double NumberMember(const Json::Value& object, const char* key, double fallback) {
    const Json::Value& value = Member(object, key);
    return value.isNumeric() ? value.asDouble() : fallback;
}

bool BoolMember(const Json::Value& object, const char* key, bool fallback) {
    const Json::Value& value = Member(object, key);
    return value.isBool() ? value.asBool() : fallback;
}

} // namespace Vantrel::Engine::Chromium
