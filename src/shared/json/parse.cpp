#include "shared/json/parse.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "shared/json_errors.hpp"

namespace tarnwick::json_parse {
namespace {

// Builds the value from the parser's events, as the library's own builder does, and refuses a container
// nested too deep or, when asked, a repeated member, at the event where it appears. Driven by events rather
// than a per-event callback, it parses at the speed of the plain parser.
class Builder {
public:
    explicit Builder(const Options& options) : options_(options) {}

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(Json::number_integer_t v) { return value(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return value(v); }
    bool string(Json::string_t& v) { return value(std::move(v)); }
    bool binary(Json::binary_t& v) { return value(std::move(v)); }

    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(Json::string_t& name) {
        Json& object = *open_.back();
        if ((options_.reject_duplicates || options_.first_duplicate) && object.contains(name)) {
            if (options_.reject_duplicates) return refuse(fmt::format("duplicate field `{}`", name));
            if (!*options_.first_duplicate) *options_.first_duplicate = name;
        }
        member_ = &object[std::move(name)];  // a repeated member keeps its place and takes the last value
        return true;
    }

    template <typename Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& e) {
        return refuse(json_errors::describe(e));
    }

    Json take() { return std::move(root_); }
    const std::string& error() const { return error_; }

private:
    // Puts `v` where the innermost open container expects it; the address stays valid until that
    // container gets its next element, by which time the value has been filled in or closed.
    template <typename V>
    Json* place(V&& v) {
        if (open_.empty()) {
            root_ = Json(std::forward<V>(v));
            return &root_;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.emplace_back(std::forward<V>(v));
            return &parent.back();
        }
        *member_ = Json(std::forward<V>(v));
        return member_;
    }

    template <typename V>
    bool value(V&& v) {
        place(std::forward<V>(v));
        return true;
    }

    bool open(Json::value_t type) {
        // The containers already open around this one.
        if (open_.size() >= options_.max_depth)
            return refuse(fmt::format("nesting deeper than {} levels", options_.max_depth));
        open_.push_back(place(type));
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    bool refuse(std::string reason) {
        error_ = std::move(reason);
        return false;
    }

    const Options& options_;
    Json root_;
    std::vector<Json*> open_;
    Json* member_ = nullptr;
    std::string error_;
};

}  // namespace

std::expected<Json, std::string> parse(std::string_view text, const Options& options) {
    Builder builder(options);
    try {
        if (!Json::sax_parse(text.begin(), text.end(), &builder)) return std::unexpected(builder.error());
    } catch (const Json::exception& e) {
        return std::unexpected(json_errors::describe(e));
    }
    return builder.take();
}

}  // namespace tarnwick::json_parse
