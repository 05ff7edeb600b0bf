/*
 * Turns requests and replies into single lines of JSON and back, and moves such lines over a
 * connected Unix socket. An encodeLine result is what writeAll sends, and readLine gathers what
 * decodeRequest or decodeReply then takes apart. The byte limit ties the two halves together:
 * readLine gives up on a longer line, so the reply encoder first cuts report lines and then the
 * message to stay within it. Failures come back as empty or false results, and readLine tells its
 * own apart through errno.
 */
#include "cli/notify_channel.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/json_decoding.h"
#include "base/json_value.h"
#include "base/paths.h"
#include "base/unicode.h"

namespace tarn::NotifyChannel {
namespace {

constexpr size_t kReadBuffer = 1024;

std::string line(const JSONObject& object) {
    // JSON escapes a line feed inside a string, so the one added here is the only one and can mark
    // the end.
    return JSONValue(object).compactSerialized() + '\n';
}

std::optional<JSONValue> parse(std::string_view line) {
    auto json = JSONValue::parse(line);
    if (!json) return std::nullopt;
    return std::move(json).value();
}

}  // namespace

std::filesystem::path socketPath() {
    return paths::runtimeDirectory() / "tarn.sock";
}

bool makeAddress(const std::string& path, sockaddr_un& address) {
    static_assert(sizeof(address.sun_path) == maxSocketPathBytes + 1);
    // Zeroing first supplies the byte that ends the path: 107 bytes fill all but the last of
    // sun_path's 108, and the copy below brings no terminator.
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() > maxSocketPathBytes) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

void setTimeouts(int fd, double seconds) {
    timeval time{};
    time.tv_sec = static_cast<time_t>(seconds);
    // The fraction becomes microseconds: 2.5 gives 2 seconds and 500000 microseconds. Zero in both
    // fields means no time-out at all to the socket.
    time.tv_usec = static_cast<suseconds_t>((seconds - std::floor(seconds)) * 1'000'000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &time, sizeof time);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &time, sizeof time);
}

std::string encodeLine(const Request& request) {
    JSONObject object{
        {"command", request.command}, {"text", request.text}, {"seconds", request.seconds}};
    if (request.name) object.setValue("name", JSONValue(*request.name));
    return line(object);
}

namespace {

// With keptLines 0 this gives the reply around an empty array or the note alone, which the encoder
// measures before adding the bytes of the lines. keptLines must not exceed the number of lines,
// since the range is copied unchecked.
std::string wholeLine(const Reply& reply, size_t keptLines, const std::string* note) {
    JSONObject object{{"ok", reply.ok}};
    if (reply.message) object.setValue("message", JSONValue(*reply.message));
    if (reply.path) object.setValue("path", JSONValue(*reply.path));
    if (reply.lines) {
        JSONArray lines(reply.lines->begin(), reply.lines->begin() + keptLines);
        if (note) lines.emplace_back(*note);
        object.setValue("lines", std::move(lines));
    }
    return line(object);
}

bool fits(const std::string& line) {
    return line.size() <= maxLineBytes + 1;  // and its line feed
}

}  // namespace

std::string encodeLine(const Reply& reply) {
    const size_t count = reply.lines ? reply.lines->size() : 0;
    // The bytes of the first k lines, each with its comma, measured only as
    // far as any could fit: the answer is made on the app's main thread, and
    // a report of many thousand lines must cost it no more than a full one.
    std::vector<size_t> linesBytes{0};
    for (size_t i = 0; i < count && linesBytes.back() <= maxLineBytes; ++i)
        linesBytes.push_back(linesBytes.back() + JSONValue::quoted((*reply.lines)[i]).size() + 1);
    // The size test holds only if the loop above measured every line. The last line has no comma,
    // hence the one taken off: "a" and "b" quoted are 3 bytes each, so linesBytes is 0, 4, 8,
    // while the array gains 7.
    if (linesBytes.size() == count + 1 &&
        wholeLine(reply, 0, nullptr).size() + linesBytes[count] - (count > 0 ? 1 : 0) <=
            maxLineBytes + 1)
        return wholeLine(reply, count, nullptr);
    // As many lines as fit beside the note of those cut.
    auto noteFor = [&](size_t kept) {
        return "\u2026 " + std::to_string(count - kept) +
               " more lines cut: an answer holds at most " + std::to_string(maxLineBytes / 1024) +
               " KiB";
    };
    // `low` lines always fit, unless none do.
    size_t low = 0, high = linesBytes.size() - 1;
    while (low < high) {
        // Rounding up keeps the search moving: with low 2 and high 3 this tries 3, while rounding
        // down would try 2 again for ever.
        const size_t middle = (low + high + 1) / 2;
        const std::string note = noteFor(middle);
        // Here no comma is taken off, because the note follows the last kept line.
        if (wholeLine(reply, 0, &note).size() + linesBytes[middle] <= maxLineBytes + 1)
            low = middle;
        else
            high = middle - 1;
    }
    std::string note = noteFor(low);
    std::string cut = wholeLine(reply, low, count > 0 ? &note : nullptr);
    // A cut that is still too long means low is 0, as a higher value was accepted only after it
    // was found to fit.
    if (fits(cut) || !reply.message) return cut;
    // The message alone is too long: each byte left out shortens the line by
    // one at least, and the ellipsis takes three.
    Reply shorter = reply;
    // If cut is 10 bytes over, excess is 13: dropping 13 bytes of message and adding the 3 of the
    // ellipsis saves the 10 needed.
    const size_t excess = cut.size() - (maxLineBytes + 1) + 3;
    // The sizes are unsigned, so a message no longer than the excess must give 0 here instead of
    // wrapping round.
    const size_t keep = reply.message->size() > excess ? reply.message->size() - excess : 0;
    shorter.message = std::string(unicode::prefix(*reply.message, keep)) + "\u2026";
    return wholeLine(shorter, low, count > 0 ? &note : nullptr);
}

std::optional<Request> decodeRequest(std::string_view text) {
    auto json = parse(text);
    if (!json) return std::nullopt;
    auto request = JSONDecoder::decode(*json, [](JSONDecoder::Node root) -> std::optional<Request> {
        if (!root.expectObject()) return std::nullopt;
        auto command = root["command"].string();
        auto text = root["text"].string();
        auto seconds = root["seconds"].number();
        auto name = root["name"].stringIfPresent();
        // A missing name does not spoil the request, so it is not tested here.
        if (!command || !text || !seconds) return std::nullopt;
        return Request{*command, *text, *seconds, name};
    });
    if (!request) return std::nullopt;
    return std::move(request).value();
}

std::optional<Reply> decodeReply(std::string_view text) {
    auto json = parse(text);
    if (!json) return std::nullopt;
    auto reply = JSONDecoder::decode(*json, [](JSONDecoder::Node root) -> std::optional<Reply> {
        if (!root.expectObject()) return std::nullopt;
        auto ok = root["ok"].boolean();
        // The false put in for a missing "ok" never reaches the caller, since such a reply is
        // dropped below.
        Reply reply{.ok = ok.value_or(false),
                    .message = root["message"].stringIfPresent(),
                    .path = root["path"].stringIfPresent(),
                    .lines = std::nullopt};
        if (auto entries = root["lines"].elementsIfPresent()) {
            // Made before the loop so that an empty array stays distinct from an absent one.
            reply.lines.emplace();
            for (const auto& entry : *entries) reply.lines->push_back(entry.string().value_or(""));
        }
        if (!ok) return std::nullopt;
        return reply;
    });
    if (!reply) return std::nullopt;
    return std::move(reply).value();
}

bool writeAll(std::string_view bytes, int fd) {
    size_t offset = 0;
    while (offset < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + offset, bytes.size() - offset, MSG_NOSIGNAL);
        if (n > 0) {
            // The socket may take only part: if 600 of 1000 bytes went, the next call offers the
            // remaining 400.
            offset += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

std::optional<std::string> readLine(int fd) {
    std::string gathered;
    char buffer[kReadBuffer];
    for (;;) {
        // Tested before each read and only for more than the limit, so that a line of exactly
        // 262144 bytes passes: 256 full reads can gather it, and one more is needed to find its
        // line feed.
        if (gathered.size() > maxLineBytes) {
            errno = EMSGSIZE;
            return std::nullopt;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) {
            // The end of the stream leaves errno untouched, so it is cleared to keep an old value
            // from looking like a read error.
            errno = 0;
            return std::nullopt;
        }
        const std::string_view chunk(buffer, static_cast<size_t>(n));
        // Only the new chunk is searched, since the earlier ones held no line feed.
        if (const size_t end = chunk.find('\n'); end != std::string_view::npos) {
            gathered.append(chunk.substr(0, end));
            return gathered;
        }
        gathered.append(chunk);
    }
}

}  // namespace tarn::NotifyChannel
