#pragma once
// The command registry: name -> declared arguments + function, in registration order. Transport-neutral:
// the window and the stdio host both feed it.
#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/args.hpp"
#include "platform/context.hpp"

namespace tarnwick::bridge {

using Result = std::expected<Json, std::string>;
using Handler = std::function<Result(const Args&, platform::Context&)>;

struct Command {
    std::string name;
    std::vector<ArgSpec> args;
    Handler run;
    // The result's type as the UI's typed command list spells it (a TypeScript type); empty: not declared.
    std::string result = {};
};

// What a feature exports: its commands, each declared once.
using CommandList = std::vector<Command>;

// A result type the commands name, as a TypeScript declaration for the UI ("interface WorkStatus {...}").
struct ResultType {
    std::string name;
    std::string declaration;
};
using ResultTypes = std::vector<ResultType>;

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

// Converts raw arguments against a declaration; the error is the bridge's full error text.
std::expected<Args, std::string> convert_args(std::string_view command, const std::vector<ArgSpec>& specs,
                                              const Json& raw);

}  // namespace tarnwick::bridge
