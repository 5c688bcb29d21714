/*
 * Carries one connection's requests to the player's thread and the results back through send_.
 * line() parses on the connection's thread and posts run() to the inbox; run() executes the
 * command, replies, then polls the observed properties, and post_poll() queues the same poll
 * without a command. Each posted job holds a shared pointer to the client, so the client has to be
 * owned by a shared_ptr and lives until its last job is gone. The two threads share only the
 * atomics; observers_ is touched inside jobs alone.
 */
#include "host/ipc_client.h"

#include "run/command_inbox.h"
#include "run/command_values.h"
#include "run/commands.h"

namespace {

// The protocol's version, as mpv's get_version gives its client API's.
constexpr int64_t IPC_VERSION = (2 << 16) | 3;

// Command arguments are held as text: a JSON string goes in without quotes, another value as
// property_text writes it.
std::string text_of(const nlohmann::json& value)
{
    return value.is_string() ? value.get<std::string>() : CommandRunner::property_text(value);
}

}  // namespace

bool ipc_request_command(const nlohmann::json& request, ParsedCommand& command, std::string& error)
{
    // Set before any check, so each refusal carries this text and the parser's own reason in why
    // is dropped. It is also set on success: callers must go by the return value.
    error = "invalid parameter";
    if (!request.is_object() || !request.contains("command"))
        return false;
    const nlohmann::json& given = request["command"];
    std::string why;
    if (given.is_array())
        return parse_command_json(given, command, why);
    if (!given.is_object() || !given.contains("name") || !given["name"].is_string())
        return false;
    // Named arguments, in the order of the command's table entry.
    command = {};
    command.name = given["name"].get<std::string>();
    const CommandSignature* signature = command_signature(command.name);
    if (signature == nullptr)
        return false;
    // Counts the members understood, starting with "name" itself: {"name": "seek", "target": 5}
    // ends at 2, its size. Arguments become positional, so the first one left out ends the list,
    // and a later one stays uncounted and fails the comparison below.
    size_t taken = 1;
    for (const ArgSignature& arg : signature->args) {
        const auto it = given.find(std::string(arg.name));
        if (it == given.end() || it->is_null())
            break;
        // An array here becomes one argument per element, yet counts as one member.
        if (arg.rest && it->is_array()) {
            for (const nlohmann::json& value : *it)
                command.args.push_back(text_of(value));
        } else {
            command.args.push_back(text_of(*it));
        }
        ++taken;
    }
    return taken == given.size();  // no name the command does not have
}

IpcClient::IpcClient(CommandInbox& inbox, std::function<void(std::string)> send, std::string name)
    : inbox_(inbox), send_(std::move(send)), name_(std::move(name))
{
}

void IpcClient::reply(const std::string& error, const nlohmann::json& data, const nlohmann::json& request_id)
{
    nlohmann::json out = CommandResult{error, data}.reply();
    out["request_id"] = request_id;
    // No indent keeps the reply on one line; replace turns invalid UTF-8 into a substitute
    // character where dump would otherwise throw.
    send_(out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

void IpcClient::line(std::string_view text)
{
    const size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos)
        return;  // an empty line
    ParsedCommand command;
    std::string error;
    if (text[start] != '{') {
        // mpv's text form: a command line, run without a reply.
        if (!parse_command_line(text, command, error))
            return;
        // Counted before posting, because the player may finish the job and count down before
        // post() returns.
        ++in_flight_;
        auto self = shared_from_this();
        if (!inbox_.post([self, command](CommandRunner& runner) { self->run(runner, command, 0, false); }))
            --in_flight_;
        return;
    }
    // With exceptions off, bad JSON gives a discarded value, which is no object, so its error
    // reply carries request_id 0.
    const nlohmann::json request = nlohmann::json::parse(text, nullptr, false);
    nlohmann::json request_id = 0;
    if (request.is_object() && request.contains("request_id"))
        request_id = request["request_id"];
    if (request.is_discarded() || !ipc_request_command(request, command, error)) {
        reply("invalid parameter", nullptr, request_id);
        return;
    }
    ++in_flight_;
    auto self = shared_from_this();
    if (!inbox_.post([self, command, request_id](CommandRunner& runner) {
            self->run(runner, command, request_id, true);
        })) {
        // No job will run to count down or answer, so both happen here.
        --in_flight_;
        reply("error running command", nullptr, request_id);
    }
}

void IpcClient::run(CommandRunner& runner, const ParsedCommand& command, const nlohmann::json& request_id,
                    bool with_reply)
{
    CommandResult result;
    const std::string& name = command.name;
    const CommandSignature* signature = command_signature(name);
    if (signature != nullptr && signature->by_client) {
        // The connection's own commands, checked against the table as any.
        const bool observe = name == "observe_property" || name == "observe_property_string";
        // Tested before the general check so that an unknown property gets its own error.
        // check_arguments must then pass before value_integer's result is dereferenced.
        if (observe && command.args.size() == 2 && property_entry(command.args[1]) == nullptr)
            result = CommandResult::fail("property not found");
        else if (!check_arguments(*signature, command).empty())
            result = CommandResult::fail("invalid parameter");
        else if (observe)
            observers_.observe(*value_integer(command.args[0]), command.args[1],
                               name == "observe_property_string");
        else if (name == "unobserve_property" && !observers_.unobserve(*value_integer(command.args[0])))
            result = CommandResult::fail("invalid parameter");
        else if (name == "client_name")
            result.data = name_;
        else if (name == "get_version")
            result.data = IPC_VERSION;
        // A copy for the connection's thread, which must not read observers_.
        observing_ = !observers_.empty();
    } else {
        result = runner.execute(command);
    }
    if (with_reply)
        reply(result.error, result.data, request_id);
    --in_flight_;
    // What the command changed, at once (the other connections see it at
    // their next look).
    if (observing_)
        poll(runner);
}

void IpcClient::post_poll()
{
    if (!observing_ || poll_queued_.exchange(true))
        return;
    auto self = shared_from_this();
    if (!inbox_.post([self](CommandRunner& runner) { self->poll(runner); }))
        poll_queued_ = false;
}

void IpcClient::poll(CommandRunner& runner)
{
    // Cleared before looking, so a request arriving during the look queues another.
    poll_queued_ = false;
    for (const nlohmann::json& event : observers_.changes(runner))
        send_(event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}
