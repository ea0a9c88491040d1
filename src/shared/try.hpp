#pragma once
// Passing a failure on. Most operations of the program answer std::expected<T, std::string>; where a step's
// failure is its caller's failure as it is, TRY gives the step's value or returns the step's error from the
// enclosing function:
//
//     const auto config = TRY(effective_config(ctx));   // instead of: if (!config) return std::unexpected(...)
//     TRY(store.set_string(keys::kApiJwtToken, token));  // a step without a value
//
// It is a statement expression, which g++ and clang both accept (__extension__ keeps -Wpedantic quiet). The
// error types must match: a step failing with another type is converted by its caller, not here.
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#define TRY(...)                                                                          \
    __extension__({                                                                       \
        auto&& tarnwick_try_step = (__VA_ARGS__);                                         \
        if (!tarnwick_try_step) return std::unexpected(std::move(tarnwick_try_step).error()); \
        std::move(tarnwick_try_step).value();                                             \
    })

namespace tarnwick {

// The failure of a fixed text: `return fail(msg::kNoToken);`.
inline std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

}  // namespace tarnwick
