#include "bridge/protocol.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "shared/json/parse.hpp"

namespace tarnwick::bridge {
namespace {

// Reads only the top-level "id" of a request that the full reader refused, so that its caller learns which
// request failed. Everything else streams past without being built, so nesting of any depth costs neither
// stack nor memory; the id itself is kept only while it stays within the full reader's depth.
class IdReader {
public:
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
            next_is_id_ = name == "id";
        }
        return true;
    }

    template <typename Exception>
    bool parse_error(std::size_t, const std::string&, const Exception&) {
        return false;
    }

    // The id; no value when the text was not one whole JSON object or its id is nested too deep.
    std::optional<Json> id() && {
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
            id_ = Json(std::forward<V>(v));  // a repeated "id" takes the last value, as the full reader does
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
            if (!too_deep_ && open_.size() + 2 > json_parse::kDefaultMaxDepth) too_deep_ = true;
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

std::optional<Json> read_id_only(std::string_view text) {
    IdReader reader;
    try {
        if (!Json::sax_parse(text.begin(), text.end(), &reader)) return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    return std::move(reader).id();
}

}  // namespace

std::expected<Request, std::string> read_request(std::string_view text, Json* id) {
    auto parsed = json_parse::parse(text);
    if (!parsed) {
        // Refused for its nesting, the text may still be a request whose id can be read.
        if (id)
            if (auto found = read_id_only(text)) *id = std::move(*found);
        return std::unexpected(std::string(kInvalidRequest));
    }
    if (!parsed->is_object()) return std::unexpected(std::string(kInvalidRequest));
    Json& request = *parsed;
    if (auto it = request.find("id"); it != request.end() && id) *id = *it;
    auto cmd = request.find("cmd");
    if (cmd == request.end() || !cmd->is_string()) return std::unexpected(std::string(kInvalidRequest));
    Request out;
    if (auto it = request.find("id"); it != request.end()) out.id = std::move(*it);
    out.cmd = cmd->get<std::string>();
    if (auto it = request.find("args"); it != request.end()) out.args = std::move(*it);
    else out.args = Json::object();
    return out;
}

Json envelope(const Json* id, Result result) {
    Json message = Json::object();
    if (id) message["id"] = *id;
    if (result) message["ok"] = std::move(*result);
    else message["error"] = std::move(result.error());
    return message;
}

std::string to_line(const Json& message) { return message.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace tarnwick::bridge
