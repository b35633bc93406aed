/*
 * Turns colour text into a VGColor. A "0x" or "#" prefix selects hexadecimal parsing of six or
 * eight digits. Any other text is lowercased and looked up in the fixed name table. The output is
 * written only when parsing succeeds. "#" or "0x" alone leaves no digits, so it falls through to
 * the name lookup and fails there.
 */
#include "gmncolor.h"

#include <cctype>
#include <cstring>

namespace {

struct NamedColor
{
    const char* name;
    unsigned char r, g, b;
};

const NamedColor kColors[] = {
    {"black", 0, 0, 0},        {"white", 255, 255, 255}, {"red", 255, 0, 0},
    {"green", 0, 128, 0},      {"blue", 0, 0, 255},      {"yellow", 255, 255, 0},
    {"orange", 255, 165, 0},   {"purple", 128, 0, 128},  {"magenta", 255, 0, 255},
    {"cyan", 0, 255, 255},     {"gray", 128, 128, 128},  {"grey", 128, 128, 128},
    {"brown", 165, 42, 42},    {"pink", 255, 192, 203},  {"lightgray", 211, 211, 211},
    {"darkgray", 169, 169, 169},
};

// Returns 0..15 for a hexadecimal digit in either case, or -1 for any other character, which makes
// the caller reject the whole text.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

bool gmnColor(const std::string& text, VGColor& color)
{
    std::string digits;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        digits = text.substr(2);
    else if (text.size() > 1 && text[0] == '#')
        digits = text.substr(1);
    if (!digits.empty()) {
        if (digits.size() != 6 && digits.size() != 8)
            return false;
        // Alpha defaults to opaque for six digits; the fourth pair overwrites it when there are
        // eight. For example, "#FF8000" gives 255,128,0 with alpha 255.
        unsigned char bytes[4] = {0, 0, 0, 255};
        // The size is already known to be 6 or 8, so i + 1 is always a valid index.
        for (size_t i = 0; i < digits.size(); i += 2) {
            int hi = hexValue(digits[i]);
            int lo = hexValue(digits[i + 1]);
            if (hi < 0 || lo < 0)
                return false;
            bytes[i / 2] = static_cast<unsigned char>(hi * 16 + lo);
        }
        color = VGColor(bytes[0], bytes[1], bytes[2], bytes[3]);
        return true;
    }
    // Matching ignores case, so "Red" and "RED" both find "red".
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const NamedColor& n : kColors) {
        if (lower == n.name) {
            color = VGColor(n.r, n.g, n.b, 255);
            return true;
        }
    }
    return false;
}
