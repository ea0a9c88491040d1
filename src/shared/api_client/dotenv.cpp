/*
 * Turns .env text into key/value pairs in one forward pass, and finds the file to read by walking
 * up the directories. run() calls line() until the text ends or an entry is malformed; line()
 * reads the key and leaves the right-hand side to value(), which calls substitution() at an
 * unescaped "$" outside single quotes. They share one cursor, so each must leave it just past what
 * it consumed. Accepted pairs are also kept in the parser, because later values may refer to them.
 */
#include "shared/api_client/dotenv.hpp"

#include <expected>

#include <fmt/format.h>

namespace tarnwick::dotenv {
namespace {

// Plain ASCII ranges, so the result depends neither on the locale nor on the sign of char.
bool is_key_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_key_char(char c) { return is_key_start(c) || (c >= '0' && c <= '9') || c == '.'; }
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Counting '\r' as blank lets files with CRLF line ends parse; '\n' is left out because it ends an
// entry.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Holds a view of the text and a reference to the lookup, so both must outlive run(). The cursor
// is not rewound, so one object serves one run.
class Parser {
public:
    Parser(std::string_view text, const Lookup& env) : s_(text), env_(env) {}

    ParseResult run() {
        ParseResult result;
        // A UTF-8 byte-order mark (as some editors write) is not part of the first line.
        if (s_.starts_with(kByteOrderMark)) pos_ = kByteOrderMark.size();
        while (pos_ < s_.size()) {
            // A quoted value can move line_ on, so the number is taken first and an error names
            // the line where the entry began.
            size_t line_start_no = line_;
            auto entry = line();
            if (!entry) {
                result.error = fmt::format("line {}: {}", line_start_no, entry.error());
                break;
            }
            // A key named again keeps its first value, both for the entries and for later substitutions.
            if (*entry && !first_value((*entry)->first)) {
                result.entries.push_back(**entry);
                seen_.push_back(**entry);
            }
        }
        return result;
    }

private:
    using Entry = std::optional<std::pair<std::string, std::string>>;

    // The '\0' returned at the end matches none of the characters tested for, so callers can
    // compare without checking at_end() first.
    char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
    bool at_end() const { return pos_ >= s_.size(); }
    void skip_blanks() {
        while (!at_end() && is_blank(peek())) ++pos_;
    }
    void skip_to_next_line() {
        while (!at_end() && peek() != '\n') ++pos_;
        if (!at_end()) {
            ++pos_;
            ++line_;
        }
    }

    // Success with an empty Entry means a blank or comment line, which run() passes over.
    std::expected<Entry, std::string> line() {
        skip_blanks();
        if (at_end()) return Entry{};
        if (peek() == '\n' || peek() == '#') {
            skip_to_next_line();
            return Entry{};
        }
        // The blank after the word is required: "export A=1" sets A, while "export=1" defines a
        // key called export.
        if (s_.substr(pos_).starts_with("export") && pos_ + 6 < s_.size() && (s_[pos_ + 6] == ' ' || s_[pos_ + 6] == '\t')) {
            pos_ += 6;
            skip_blanks();
        }
        if (!is_key_start(peek())) return std::unexpected(std::string("expected a variable name"));
        size_t key_start = pos_;
        while (!at_end() && is_key_char(peek())) ++pos_;
        std::string key(s_.substr(key_start, pos_ - key_start));
        skip_blanks();
        if (peek() != '=') return std::unexpected(fmt::format("expected '=' after {}", key));
        ++pos_;
        size_t before = pos_;
        skip_blanks();
        // "KEY= # note" is an empty value with a comment; "KEY=#x" is the text "#x".
        bool comment_only = pos_ > before && peek() == '#';
        // this-> is needed because the new variable already hides the method of the same name in
        // its own initializer.
        auto value = comment_only ? std::expected<std::string, std::string>{} : this->value();
        if (!value) return std::unexpected(value.error());
        // Only blanks, a comment or the line's end may follow: KEY="a"b is an error, not ab.
        skip_blanks();
        if (peek() == '#') {
            skip_to_next_line();
        } else if (at_end() || peek() == '\n') {
            skip_to_next_line();
        } else {
            return std::unexpected(fmt::format("unexpected text after the value of {}", key));
        }
        return Entry{std::pair{std::move(key), std::move(*value)}};
    }

    std::expected<std::string, std::string> value() {
        std::string out;
        char c = peek();
        if (c == '\'') {
            ++pos_;
            while (!at_end() && peek() != '\'') {
                if (peek() == '\n') ++line_;
                out += s_[pos_++];
            }
            if (at_end()) return std::unexpected(std::string("unterminated single quote"));
            ++pos_;
            return out;
        }
        if (c == '"') {
            ++pos_;
            while (!at_end() && peek() != '"') {
                char ch = s_[pos_++];
                if (ch == '\\' && !at_end()) {
                    char e = s_[pos_++];
                    switch (e) {
                        case 'n': out += '\n'; break;
                        case 'r': out += '\r'; break;
                        case 't': out += '\t'; break;
                        case '"':
                        case '\\':
                        case '$':
                        case '\'': out += e; break;
                        default:
                            // An unknown escape keeps its backslash, so "\d" stays two characters.
                            out += '\\';
                            out += e;
                    }
                } else if (ch == '$') {
                    auto sub = substitution();
                    if (!sub) return sub;
                    out += *sub;
                } else {
                    if (ch == '\n') ++line_;
                    out += ch;
                }
            }
            if (at_end()) return std::unexpected(std::string("unterminated double quote"));
            ++pos_;
            return out;
        }
        // "#" does not stop this loop, so a#b stays whole; in "a #b" the blank ends the value and
        // line() skips the rest.
        while (!at_end()) {
            char ch = peek();
            if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') break;
            if (ch == '\'' || ch == '"') return std::unexpected(std::string("quote inside an unquoted value"));
            ++pos_;
            if (ch == '\\' && !at_end() && peek() != '\n') {
                out += s_[pos_++];
            } else if (ch == '$') {
                auto sub = substitution();
                if (!sub) return sub;
                out += *sub;
            } else {
                out += ch;
            }
        }
        return out;
    }

    // After a "$": NAME or {NAME}; a "$" followed by neither stays as it is.
    std::expected<std::string, std::string> substitution() {
        // Bare names stop at a dot: $A.B is the value of A followed by ".B", while ${A.B} looks up
        // A.B.
        std::string name;
        if (peek() == '{') {
            size_t close = s_.find('}', pos_);
            if (close == std::string_view::npos) return std::unexpected(std::string("unterminated ${"));
            // pos_ is on the brace: with "{AB}" at 0, close is 3 and the name is the 2 characters
            // from 1.
            name = std::string(s_.substr(pos_ + 1, close - pos_ - 1));
            pos_ = close + 1;
        } else {
            while (!at_end() && (is_key_char(peek()) && peek() != '.')) name += s_[pos_++];
            if (name.empty()) return std::string("$");
        }
        if (auto v = env_(name)) return *v;
        if (auto v = first_value(name)) return *v;
        return std::string();
    }

    std::optional<std::string> first_value(const std::string& name) const {
        for (const auto& [key, value] : seen_)
            if (key == name) return value;
        return std::nullopt;
    }

    std::string_view s_;
    const Lookup& env_;
    size_t pos_ = 0;
    size_t line_ = 1;
    std::vector<std::pair<std::string, std::string>> seen_;
};

}  // namespace

ParseResult parse(std::string_view text, const Lookup& environment) { return Parser(text, environment).run(); }

std::optional<std::filesystem::path> find(const std::filesystem::path& start) {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::absolute(start, ec);
    if (ec) return std::nullopt;
    for (;;) {
        auto candidate = dir / ".env";
        // With the error_code overload a directory that cannot be examined counts as having no
        // file, and the walk goes on.
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
        // The root is its own parent, which ends the loop.
        if (!dir.has_parent_path() || dir.parent_path() == dir) return std::nullopt;
        dir = dir.parent_path();
    }
}

}  // namespace tarnwick::dotenv
