// retrotext run end to end on what only POSIX systems have.

#include <gtest/gtest.h>

#include "retrotext/retrotext.h"

namespace retrotext::endtoend {
namespace {}  // namespace
}  // namespace retrotext::endtoend
