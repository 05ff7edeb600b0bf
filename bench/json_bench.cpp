// Reading and writing a screen-like document of about 12.5 KB, beside
// nlohmann::ordered_json (also order-keeping) as the yardstick.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "base/json_value.h"

namespace {

std::string widget(int i) {
    const std::string n = std::to_string(i);
    return R"({ "kind": "text", "at": [)" + std::to_string(i % 4) + ", " + std::to_string(i / 4) +
           R"(, 1, 1], "text": "{{cpu)" + n + R"(}} % \u00b7 load", "size": 0.75, "color": "#)" +
           std::string(6, static_cast<char>('a' + i % 6)) +
           R"(", "align": "center", "visible": "{{on)" + n +
           R"(}}", "action": { "kind": "keystroke", "key": "F)" + n +
           R"(", "modifiers": ["command", "shift"] }, "note": "caf\u00e9 \u2014 line\nbreak" })";
}

std::string screenDocument() {
    std::string text =
        R"({ "title": "Studio", "header": { "title": "Now", "detail": "{{time}}" }, )";
    text += R"("grid": { "columns": [1, 2, 1, 1], "rows": 4, "gap": 6 }, "sources": { )";
    for (int i = 0; i < 8; ++i) {
        if (i) text += ", ";
        text += "\"cpu" + std::to_string(i) + R"(": { "shell": "top -bn1 | head -n 5", )" +
                R"("every": 5, "json": true, "headers": { "Accept": "application/json" } })";
    }
    text += R"( }, "widgets": [)";
    // The text's size ends the loop, not a number of widgets, so the last one carries the document
    // a little past 12600 bytes. Widgets run beyond the eight sources and the four rows, which
    // does not matter to parsers that look only at JSON syntax.
    for (int i = 0; text.size() < 12600; ++i) {
        if (i) text += ",\n  ";
        text += widget(i);
    }
    text += "] }";
    return text;
}

const std::string& document() {
    // Built on the first call and kept, so the four benchmarks work on the same bytes.
    static const std::string text = screenDocument();
    return text;
}

void readTarn(benchmark::State& state) {
    for (auto _ : state) {
        // The parsed tree is made and destroyed inside the loop, so freeing it counts as part of
        // reading, here and in the yardstick below.
        auto value = tarn::JSONValue::parse(document());
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}
BENCHMARK(readTarn);

void readNlohmannOrdered(benchmark::State& state) {
    for (auto _ : state) {
        auto value = nlohmann::ordered_json::parse(document());
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}
BENCHMARK(readNlohmannOrdered);

void writeTarn(benchmark::State& state) {
    const tarn::JSONValue value = tarn::JSONValue::parse(document()).value();
    for (auto _ : state) {
        std::string text = value.serialized();
        benchmark::DoNotOptimize(text);
    }
    // Counts the source document's bytes, not those written, so both writers' rates divide by the
    // same size even where their output differs in spacing or escapes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}
BENCHMARK(writeTarn);

void writeNlohmannOrdered(benchmark::State& state) {
    const auto value = nlohmann::ordered_json::parse(document());
    for (auto _ : state) {
        std::string text = value.dump();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}
BENCHMARK(writeNlohmannOrdered);

}  // namespace
