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
//   --slow-reads MILLISECONDS
//
// and, as another program might change a file right before the nth call of
// that kind (POSIX only):
//
//   --link-before KIND NTH TARGET NAME    NAME becomes a link to TARGET
//   --fifo-before KIND NTH NAME           NAME becomes a FIFO
//   --append-before KIND NTH NAME TEXT    TEXT is added to NAME's end
//   --append-on-first-read PATH TEXT      the same, as PATH is first read
//
// KIND is a Call as a number (numberOf()). Applies all of `options` to the
// platform; false at an option it does not know or one short of its values.
bool applyScriptOptions(ScriptedPlatform& platform, std::span<char* const> options);

}  // namespace retrotext::testing
