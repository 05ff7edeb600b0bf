/*
 * Keeps the latest reading from a process that prints one JSON record a line. Output chunks reach
 * consume, which joins lines split between chunks and hands whole ones to the merger; current then
 * builds an item from the merged payload on request. One lock guards the buffer, the merger and
 * the end flag, as callbacks and callers may meet there. The process is registered with
 * AdapterProcesses while it runs, and destroying the stream terminates it.
 */
#include "media/now_playing_stream.h"

#include "media/adapter_processes.h"
#include "platform/process_runner.h"

namespace tarn {

// The checks that can refuse a line come before the first change, so a refused line leaves the
// last reading whole.
bool NowPlayingAdapter::StreamMerger::ingest(std::string_view line) {
    auto value = JSONValue::parse(line);
    if (!value) return false;
    const JSONObject* object = value->objectValue();
    if (!object || object->entries().empty()) return false;
    const JSONValue* type = object->value("type");
    if (!type || !type->stringValue() || *type->stringValue() != "data") return false;
    const JSONValue* payloadValue = object->value("payload");
    const JSONObject* payload = payloadValue ? payloadValue->objectValue() : nullptr;
    if (!payload) return false;

    const JSONValue* diff = object->value("diff");
    if (diff && diff->boolValue() == true) {
        // A diff is laid over the held payload: with a title and playing true held, {"playing":
        // false} keeps the title, and a null takes its key out. A diff that arrives before any
        // full record starts from an empty object.
        JSONObject merged = payload_.value_or(JSONObject());
        for (const auto& entry : payload->entries())
            merged.setValue(entry.key,
                            entry.value.isNull() ? std::nullopt : std::optional(entry.value));
        payload_ = std::move(merged);
    } else if (payload->entries().empty()) {
        // An empty full record says that nothing plays. hasReading_ is still set below, which lets
        // current tell this from a stream that has not reported yet.
        payload_.reset();
    } else {
        payload_ = *payload;
    }
    hasReading_ = true;
    return true;
}

std::optional<NowPlayingAdapter::Current> NowPlayingAdapter::StreamMerger::current(
    WallTime now) const {
    if (!hasReading_) return std::nullopt;
    if (!payload_) return Current::nothing();
    auto item = parseItem(*payload_, now);
    return item ? Current::playing(std::move(*item)) : Current::nothing();
}

std::shared_ptr<NowPlayingAdapter::LiveStream> NowPlayingAdapter::LiveStream::start(
    ProcessRunner& runner, const std::filesystem::path& program,
    std::vector<std::string> arguments, std::function<void()> onReading,
    std::function<void()> onEnd) {
    std::shared_ptr<LiveStream> stream(new LiveStream);
    // The stream owns the process, so callbacks holding a shared pointer could keep both alive and
    // the destructor from running.
    std::weak_ptr<LiveStream> weak = stream;

    // The end may come before start returns: the registration is made only
    // while the process has not ended, so none is left behind.
    struct Registration {
        std::mutex mutex;
        std::shared_ptr<RunningProcess> process;
        bool ended = false;
    };
    auto registration = std::make_shared<Registration>();

    ProcessRequest request{.program = program.string(), .arguments = std::move(arguments)};
    request.outputLimit = 0;  // error output is discarded
    request.endGroupOnExit = true;
    auto output = [weak, onReading](std::string_view chunk) {
        auto self = weak.lock();
        if (!self) return;
        bool accepted;
        {
            std::lock_guard lock(self->lock_);
            accepted = self->consume(chunk);
        }
        // Called after the lock is released, so onReading can itself ask for current, which takes
        // the same lock.
        if (accepted && onReading) onReading();
    };
    auto ended = [weak, registration, onEnd](ProcessResult) {
        // The stream may already be gone; the process is still unregistered and onEnd still runs.
        // `self` is declared before the lock, so the lock is released first should this be the
        // last owner.
        if (auto self = weak.lock()) {
            std::lock_guard lock(self->lock_);
            self->ended_ = true;
        }
        std::shared_ptr<RunningProcess> process;
        {
            std::lock_guard lock(registration->mutex);
            registration->ended = true;
            // Moving the process out drops the registration's hold on it and lets the
            // unregistering happen outside the mutex.
            process = std::move(registration->process);
        }
        if (process) AdapterProcesses::unregisterProcess(process.get());
        if (onEnd) onEnd();
    };
    auto started = runner.start(std::move(request), std::move(output), std::move(ended));
    if (!started) return nullptr;
    stream->process_ = std::move(started).value();
    {
        std::lock_guard lock(registration->mutex);
        // The mutex settles the race: either the end callback finds the process and unregisters
        // it, or this code finds `ended` set and registers nothing.
        if (!registration->ended) {
            registration->process = stream->process_;
            AdapterProcesses::registerProcess(stream->process_);
        }
    }
    return stream;
}

NowPlayingAdapter::LiveStream::~LiveStream() {
    // process_ is still null when the start failed, because the stream is created before its
    // process.
    if (process_ && process_->isRunning()) process_->terminate();
}

// Call with lock_ held. The result covers the whole chunk, so three accepted lines in one chunk
// lead to a single onReading.
bool NowPlayingAdapter::LiveStream::consume(std::string_view chunk) {
    bool accepted = false;
    while (!chunk.empty()) {
        const size_t end = chunk.find('\n');
        const std::string_view piece = chunk.substr(0, end);
        // The length is checked before anything is copied, so the buffer never exceeds kLineLimit.
        // An overlong line is dropped up to its newline, and the swap gives its memory back, which
        // clear need not do.
        if (!overlong_ && buffer_.size() + piece.size() > kLineLimit) {
            overlong_ = true;
            std::string().swap(buffer_);
        }
        if (end == std::string_view::npos) {
            if (!overlong_) buffer_.append(piece);
            break;
        }
        if (!overlong_) {
            // A line that lies whole within the chunk is parsed in place. Only one begun in an
            // earlier chunk, such as {"a": followed by 1}, is joined in the buffer first.
            if (buffer_.empty()) {
                accepted |= merger_.ingest(piece);
            } else {
                buffer_.append(piece);
                accepted |= merger_.ingest(buffer_);
                buffer_.clear();
            }
        }
        // The newline ends a dropped line as well, so the next line is read normally.
        overlong_ = false;
        chunk.remove_prefix(end + 1);
    }
    return accepted;
}

size_t NowPlayingAdapter::LiveStream::pendingBytes() const {
    std::lock_guard lock(lock_);
    return buffer_.size();
}

bool NowPlayingAdapter::LiveStream::ended() const {
    std::lock_guard lock(lock_);
    return ended_;
}

std::optional<NowPlayingAdapter::Current> NowPlayingAdapter::LiveStream::current(
    WallTime now) const {
    std::lock_guard lock(lock_);
    return merger_.current(now);
}

// start sets process_ before it hands the stream out and nothing here changes it later, so this
// and terminate need neither the lock nor a null check.
bool NowPlayingAdapter::LiveStream::isRunning() const { return process_->isRunning(); }

void NowPlayingAdapter::LiveStream::terminate() { process_->terminate(); }

}  // namespace tarn
