/*
 * Turns the text of a desktop file into a DesktopEntry, and its Exec value into a program with
 * arguments. Parsing goes line by line, keeps the known keys of one group and undoes the string
 * escapes. The command line is built later from the stored exec, name and icon in two passes:
 * first split into words with the quoting undone, then fill in the field codes word by word. A bad
 * command is thus reported by commandLine, not by parse.
 */
#include "platform/linux/desktop_entry.h"

#include "base/unicode.h"

namespace tarn {
namespace {

// The escapes of every string value.
std::string unescapeValue(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (char c = value[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                // Left for the Exec quoting rules, which have escapes of their own.
                out += '\\';
                out += c;
        }
    }
    return out;
}

}  // namespace

std::optional<DesktopEntry> DesktopEntry::parse(std::string_view text) {
    DesktopEntry entry;
    bool inGroup = false, found = false;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = unicode::trimWhiteSpace(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Any other group header switches this off, so the keys of action groups don't
            // overwrite those of the entry itself.
            inGroup = line == "[Desktop Entry]";
            found = found || inGroup;
            continue;
        }
        // The first equals sign splits the line, so "Exec=env A=1 app" gives the value "env A=1
        // app".
        size_t equals = line.find('=');
        if (!inGroup || equals == std::string_view::npos) continue;
        std::string_view key = unicode::trimWhiteSpace(line.substr(0, equals));
        // Trimmed before unescaping, so a space written as \s at either end of the value survives.
        std::string value = unescapeValue(unicode::trimWhiteSpace(line.substr(equals + 1)));
        // Keys must match exactly: a translated "Name[de]" is ignored, and of a repeated key the
        // last value stays. The flags below are set by the exact word "true" and nothing else.
        if (key == "Type")
            entry.type = value;
        else if (key == "Name")
            entry.name = value;
        else if (key == "Exec")
            entry.exec = value;
        else if (key == "TryExec")
            entry.tryExec = value;
        else if (key == "Icon")
            entry.icon = value;
        else if (key == "Path")
            entry.path = value;
        else if (key == "StartupWMClass")
            entry.startupWMClass = value;
        else if (key == "Terminal")
            entry.terminal = value == "true";
        else if (key == "Hidden")
            entry.hidden = value == "true";
        else if (key == "NoDisplay")
            entry.noDisplay = value == "true";
    }
    if (!found) return std::nullopt;
    return entry;
}

Result<std::vector<std::string>, std::string> DesktopEntry::commandLine(
    const std::string& location) const {
    // Split into arguments first: quotes protect spaces and field codes alike.
    struct Word {
        std::string text;
        bool quoted = false;
    };
    std::vector<Word> words;
    // Empty between words. An opening quote creates the word even if nothing follows, so "" gives
    // an empty argument instead of none.
    std::optional<Word> word;
    for (size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (word) words.push_back(std::move(*word));
            word.reset();
        } else if (c == '"') {
            if (!word) word.emplace();
            word->quoted = true;
            for (++i;; ++i) {
                if (i >= exec.size()) return fail(std::string("its command has an unclosed quote"));
                if (exec[i] == '"') break;
                // The second layer of escapes, after those parse has undone: four backslashes
                // inside quotes in the file are two in exec and one in the argument.
                if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
                word->text += exec[i];
            }
        } else {
            if (!word) word.emplace();
            word->text += c;
        }
    }
    if (word) words.push_back(std::move(*word));

    std::vector<std::string> arguments;
    for (const Word& w : words) {
        // The one code that makes two arguments, which is why it must be a whole unquoted word;
        // anywhere else %i is dropped below.
        if (!w.quoted && w.text == "%i") {
            if (!icon.empty()) arguments.insert(arguments.end(), {"--icon", icon});
            continue;
        }
        std::string text;
        bool dropped = false;
        for (size_t i = 0; i < w.text.size(); ++i) {
            // Codes are filled in after the split, so "app --title %c" with the name "My App"
            // stays at three arguments. A percent sign that ends the word is kept.
            if (w.text[i] != '%' || i + 1 == w.text.size()) {
                text += w.text[i];
                continue;
            }
            switch (char code = w.text[++i]) {
                case '%':
                    text += '%';
                    break;
                case 'c':
                    text += name;
                    break;
                case 'k':
                    text += location;
                    break;
                case 'f':
                case 'F':
                case 'u':
                case 'U':
                case 'd':
                case 'D':
                case 'n':
                case 'N':
                case 'v':
                case 'm':
                case 'i':
                    dropped = true;
                    break;
                default:
                    return fail("its command has an unknown field code %" + std::string(1, code));
            }
        }
        // A word that was nothing but dropped codes goes away, while "--file=%f" stays as
        // "--file=" and a quoted empty argument is kept.
        if (!(dropped && text.empty())) arguments.push_back(std::move(text));
    }
    if (arguments.empty()) return fail(std::string("it has no command to run"));
    return arguments;
}

}  // namespace tarn
