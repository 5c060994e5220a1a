/*
 * Cuts the first parameter out of the command line's text.
 */
#include "driver/parameter.h"

#include <algorithm>

namespace retrotext {
namespace {

bool separates(char c) {
    // Where char is signed, bytes from 80h up would otherwise count as separators.
    return static_cast<unsigned char>(c) <= 0x20;
}

}  // namespace

std::string firstParameter(std::string_view argumentText) {
    const auto begin = std::find_if_not(argumentText.begin(), argumentText.end(), separates);
    const auto end = std::find_if(begin, argumentText.end(), separates);
    return {begin, end};
}

}  // namespace retrotext
