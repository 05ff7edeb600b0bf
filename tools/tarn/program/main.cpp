// The `tarn` tool: one request to the running app per run. The reply's
// message goes to standard error, its lines or path to standard output; the
// exit status is 0 when the app says ok, 1 when it does not or cannot be
// reached, 2 for a wrong command line. Its help and version need no app.
#include <iostream>
#include <string>
#include <vector>

#include "cli/notify_client.h"
#include "tarn/tool_command.h"

int main(int argc, char** argv) {
    using namespace tarn;
    // Long enough for a snapshot of the panel to arrive.
    constexpr double kTimeoutSeconds = 30;

    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    auto parsed = parseToolArguments(std::vector<std::string>(argv + 1, argv + argc), cwd);
    if (auto* error = std::get_if<ToolUsageError>(&parsed)) {
        if (!error->message.empty()) std::cerr << "tarn: " << error->message << '\n';
        std::cerr << toolUsage;
        return 2;
    }
    if (auto* info = std::get_if<ToolInfo>(&parsed)) {
        std::cout << info->text;
        return 0;
    }

    const auto socket = NotifyChannel::socketPath();
    auto reply = NotifyClient::ask(std::get<NotifyChannel::Request>(parsed), socket.string(),
                                   kTimeoutSeconds);
    if (!reply) {
        std::cerr << "tarn: " << reply.error().description() << '\n';
        return 1;
    }
    if (reply->message) std::cerr << *reply->message << '\n';
    if (reply->path) std::cout << *reply->path << '\n';
    if (reply->lines)
        for (const auto& line : *reply->lines) std::cout << line << '\n';
    return reply->ok ? 0 : 1;
}
