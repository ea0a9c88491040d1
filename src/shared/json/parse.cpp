#include "shared/json/parse.hpp"

#include <optional>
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
        auto& members = open_.back()->get_ref<Json::object_t&>();
        // One look along the members for both questions: is it repeated, and where does its value go.
        if (auto it = members.find(name); it != members.end()) {
            if (options_.reject_duplicates) return refuse(fmt::format("duplicate field `{}`", name));
            if (options_.first_duplicate && !*options_.first_duplicate) *options_.first_duplicate = name;
            member_ = &it->second;  // a repeated member keeps its place and takes the last value
            return true;
        }
        members.emplace_back(std::move(name), nullptr);
        member_ = &members.back().second;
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
        Json* opened = place(type);
        // The objects of a list mostly have the members of the one before them: room for as many at once
        // spares the member list growing (and moving) four or five times for each record of a long answer.
        if (type == Json::value_t::object && open_.size() < sizes_.size() && sizes_[open_.size()] > 0)
            opened->get_ref<Json::object_t&>().reserve(sizes_[open_.size()]);
        open_.push_back(opened);
        return true;
    }

    bool close() {
        const Json& closed = *open_.back();
        open_.pop_back();
        if (closed.is_object()) {
            if (sizes_.size() <= open_.size()) sizes_.resize(open_.size() + 1, 0);
            sizes_[open_.size()] = closed.size();
        }
        return true;
    }

    bool refuse(std::string reason) {
        error_ = std::move(reason);
        return false;
    }

    const Options& options_;
    Json root_;
    std::vector<Json*> open_;
    std::vector<std::size_t> sizes_;  // by depth: how many members the object closed last there had
    Json* member_ = nullptr;
    std::string error_;
};

// Reads one member of a top-level object and builds nothing else: the rest streams past, so nesting of any
// depth costs neither stack nor memory. The member's value is kept only while it stays within the depth limit.
class MemberReader {
public:
    explicit MemberReader(std::string_view name) : name_(name) {}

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
        if (in_id_) {
            if (!too_deep_) member_ = &(*open_.back())[std::move(name)];
        } else if (depth_ == 1) {
            next_is_id_ = name == name_;
        }
        return true;
    }

    template <typename Exception>
    bool parse_error(std::size_t, const std::string&, const Exception&) {
        return false;
    }

    // The member (null when the object has none); no value when the text was not one whole JSON object or the
    // member is nested too deep.
    std::optional<Json> member() && {
        if (!object_ || too_deep_) return std::nullopt;
        return std::move(id_).value_or(Json());
    }

private:
    template <typename V>
    Json* place(V&& v) {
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
        if (in_id_) {
            if (!too_deep_) place(std::forward<V>(v));
        } else if (depth_ == 1 && next_is_id_) {
            id_ = Json(std::forward<V>(v));  // a repeated member takes the last value, as parse() does
            too_deep_ = false;
        }
        next_is_id_ = false;
        return true;
    }

    bool open(Json::value_t type) {
        if (depth_ == 0) {
            object_ = type == Json::value_t::object;
        } else if (in_id_) {
            // The request object and the id's containers open so far, and this one.
            if (!too_deep_ && open_.size() + 2 > kDefaultMaxDepth) too_deep_ = true;
            if (too_deep_) ++skipped_;
            else open_.push_back(place(type));
        } else if (depth_ == 1 && next_is_id_) {
            id_ = Json(type);
            too_deep_ = false;
            in_id_ = true;
            open_.assign(1, &*id_);
        }
        next_is_id_ = false;
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        if (in_id_) {
            if (skipped_ > 0) --skipped_;
            else open_.pop_back();
            in_id_ = !open_.empty();
        }
        return true;
    }

    std::string_view name_;
    std::size_t depth_ = 0;  // containers open
    bool object_ = false;
    bool next_is_id_ = false;
    bool in_id_ = false;  // inside the id's value, which is a container
    bool too_deep_ = false;
    std::size_t skipped_ = 0;  // containers of the id opened past the depth, not built
    std::optional<Json> id_;
    std::vector<Json*> open_;  // the id's containers being built
    Json* member_ = nullptr;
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

std::optional<Json> top_level_member(std::string_view text, std::string_view name) {
    MemberReader reader(name);
    try {
        if (!Json::sax_parse(text.begin(), text.end(), &reader)) return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    return std::move(reader).member();
}

}  // namespace tarnwick::json_parse
