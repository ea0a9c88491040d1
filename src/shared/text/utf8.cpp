#include "shared/text/utf8.hpp"

#include <cstdint>

namespace tarnwick::text {

bool is_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The number of continuation bytes, the smallest code point that needs this many, and the lead's bits.
        std::size_t extra = 0;
        std::uint32_t least = 0;
        std::uint32_t cp = 0;
        if ((lead & 0xE0) == 0xC0) extra = 1, least = 0x80, cp = lead & 0x1Fu;
        else if ((lead & 0xF0) == 0xE0) extra = 2, least = 0x800, cp = lead & 0x0Fu;
        else if ((lead & 0xF8) == 0xF0) extra = 3, least = 0x10000, cp = lead & 0x07u;
        else return false;  // a continuation byte, or 0xF8-0xFF
        if (bytes.size() - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (next & 0x3Fu);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace tarnwick::text
