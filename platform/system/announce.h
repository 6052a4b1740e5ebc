// Words for a screen reader: what the screen just showed or what just happened, said as text.
// The presenter decides where they go (the page's live region, a test's record); one without a
// voice lets them pass.
#pragma once

#include "platform/system/types.h"

namespace platform {

// Empty or null text says nothing.
void announce(LPCWSTR text);

} // namespace platform
