#pragma once
// The command registry: name -> command, in registration order. Transport-neutral: the window and the stdio
// host both feed it.
//
// A command is its name and its handler; the handler's types say the rest:
//
//     bridge::Answer<CategoryResponse> delete_category(const DeleteArgs& args, platform::Context& ctx);
//     bridge::command("delete_category", delete_category)
//
// Before the handler runs, the registry converts the UI's arguments into its argument struct (bridge/args.hpp,
// with the bridge's own errors); its answer is written as JSON by its description (json/write.hpp), and the
// UI's typed command list takes both types from the same descriptions (bridge/typescript.hpp).
#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "bridge/args.hpp"
#include "bridge/typescript.hpp"
#include "platform/context.hpp"
#include "shared/json/write.hpp"

namespace tarnwick::bridge {

// What a call answers over the bridge: the JSON value, or the error text the UI's call is rejected with.
using Result = std::expected<Json, std::string>;
// What a handler answers: its result, or the error text.
template <typename T>
using Answer = std::expected<T, std::string>;

struct Command {
    std::string name;
    // Converts the raw arguments, runs the handler and writes its answer.
    std::function<Result(const Json& args, platform::Context& ctx)> run;
    // The arguments' and the answer's types for the UI's typed command list.
    std::string args_type;
    std::function<std::string(typescript::Declarations&)> result_type;

    Command(std::string command, std::function<Result(const Json&, platform::Context&)> runs, std::string args,
            std::function<std::string(typescript::Declarations&)> result)
        : name(std::move(command)), run(std::move(runs)), args_type(std::move(args)), result_type(std::move(result)) {}
};

namespace detail {

// The argument and answer types of a handler: a function or a callable object taking (const A&, Context&).
template <typename F>
struct handler_types : handler_types<decltype(&F::operator())> {};
template <typename R, typename A>
struct handler_types<R (*)(const A&, platform::Context&)> {
    using args = A;
    using answer = typename R::value_type;
};
template <typename C, typename R, typename A>
struct handler_types<R (C::*)(const A&, platform::Context&) const> : handler_types<R (*)(const A&, platform::Context&)> {};
template <typename C, typename R, typename A>
struct handler_types<R (C::*)(const A&, platform::Context&)> : handler_types<R (*)(const A&, platform::Context&)> {};

}  // namespace detail

// A command named `name` that runs `handler` (a function or callable taking (const Args&, platform::Context&)
// and answering Answer<T>).
template <typename F>
Command command(std::string name, F handler) {
    using A = typename detail::handler_types<std::decay_t<F>>::args;
    using T = typename detail::handler_types<std::decay_t<F>>::answer;
    auto run = [name, handler = std::move(handler)](const Json& raw, platform::Context& ctx) -> Result {
        auto args = read_args<A>(name, raw);
        if (!args) return std::unexpected(std::move(args.error()));
        auto answer = handler(*args, ctx);
        if (!answer) return std::unexpected(std::move(answer.error()));
        return json::write(*answer);
    };
    return Command(std::move(name), std::move(run), typescript::arguments<A>(),
                   [](typescript::Declarations& d) { return typescript::type<T>(d); });
}

// What a feature exports: its commands, each declared once.
using CommandList = std::vector<Command>;

class Registry {
public:
    // A name added again replaces the earlier command and keeps its place.
    void add(Command command);
    bool contains(std::string_view name) const;
    // Commands and names in registration order.
    const std::vector<Command>& commands() const { return commands_; }
    std::vector<std::string> names() const;

    // Finds the command, converts its arguments and runs it on the calling thread. Unknown names and bad
    // arguments are answered with the bridge's own error texts.
    Result call(std::string_view name, const Json& args, platform::Context& ctx) const;

private:
    std::vector<Command> commands_;
    std::map<std::string, std::size_t, std::less<>> index_;
};

}  // namespace tarnwick::bridge
