#pragma once

#include <span>

#include "support/scripted_platform.h"

namespace retrotext::testing {

// The options of the helper programs that run on a scripted platform, which
// script it as its methods of the same names do:
//
//   --fail KIND NTH ERROR    --fail-nth NTH ERROR    --kill-after NTH
//   --log FILE               --rename-before KIND NTH FROM TO
//   --break-before KIND NTH  --named-temporaries
//
// KIND is a Call as a number (numberOf()). Applies all of `options` to the
// platform; false at an option it does not know or one short of its values.
bool applyScriptOptions(ScriptedPlatform& platform, std::span<char* const> options);

}  // namespace retrotext::testing
