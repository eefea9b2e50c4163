// The one way operations reach the engine's UI thread from elsewhere.
#pragma once

#include "engine/CefApp.h"

namespace Vantrel {

/// Posts `call` to the UI thread and returns true when the caller is on another thread; returns false
/// (and drops `call`) when the caller already is on the UI thread and should just go on.
/// The call must own copies of its arguments and a reference to its object.
inline bool HopToUiThread(std::function<void()> call) {
    if (CefCurrentlyOn(TID_UI))
        return false;
    CefPostTask(TID_UI, std::move(call));
    return true;
}

} // namespace Vantrel
