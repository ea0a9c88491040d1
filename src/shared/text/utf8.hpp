#pragma once
// Whether bytes are text: well-formed UTF-8 as RFC 3629 defines it. Refused: stray continuation bytes, lead
// bytes without their continuations, overlong forms (a code point written in more bytes than it needs, such
// as "\xC0\xAF" for "/"), the surrogates U+D800-U+DFFF and anything above U+10FFFF. The one check of the
// program, wherever outside bytes must be text before they are used as such.
#include <string_view>

namespace tarnwick::text {

bool is_utf8(std::string_view bytes);

}  // namespace tarnwick::text
