#include "pages/notification_toast.h"

#include <algorithm>
#include <utility>

#include "base/unicode.h"
#include "pages/device_icon.h"
#include "pages/device_text_folding.h"
#include "pages/montserrat_metrics.h"
#include "pages/page_vocabulary.h"
#include "pages/screen_builder.h"

namespace tarn {
namespace {

constexpr size_t kMaxCollapsed = 480;
constexpr int kSingleLineSize = 18;
constexpr int kWrappedSize = 14;
constexpr size_t kMaxLines = 2;
constexpr std::string_view kMore = "...";
constexpr uint32_t kBellID = 9001;
constexpr uint32_t kFirstLineID = 9002;

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string out;
    for (const auto& piece : pieces) {
        if (!out.empty()) out += ' ';
        out += piece;
    }
    return out;
}

int width(std::string_view text, int fontSize) {
    return MontserratMetrics::width(text, fontSize);
}

}  // namespace

std::string NotificationToast::dropUndrawable(std::string_view text) {
    const auto& font = MontserratMetrics::font(kWrappedSize);
    std::string out;
    out.reserve(text.size());
    for (char32_t scalar : unicode::codePoints(text)) {
        std::string character = unicode::toUtf8(scalar);
        if (!font.lacksGlyph(character)) out += character;
    }
    return out;
}

std::string NotificationToast::normalize(std::string_view text) {
    const std::string drawable = dropUndrawable(collapseToOneLine(text, kMaxCollapsed));
    return ScreenBuilder::firstCharacters(joined(words(drawable)), maxCharacters);
}

std::optional<NotificationToast> NotificationToast::make(std::string_view text) {
    const std::string clean = normalize(text);
    if (clean.empty()) return std::nullopt;
    if (width(clean, kSingleLineSize) <= maxLineWidth)
        return NotificationToast{{clean}, kSingleLineSize};
    auto lines = wrap(clean, kWrappedSize, maxLineWidth, kMaxLines);
    if (lines.empty()) return std::nullopt;
    return NotificationToast{std::move(lines), kWrappedSize};
}

std::string NotificationToast::truncate(std::string_view text, std::string_view suffix,
                                        int fontSize, int maxWidth) {
    auto characters = unicode::graphemes(text);
    std::string kept(text);
    while (!characters.empty() && width(kept + std::string(suffix), fontSize) > maxWidth) {
        kept.resize(kept.size() - characters.back().size());
        characters.pop_back();
    }
    return std::string(DeviceTextFolding::trimSpacesAndTabs(kept)) + std::string(suffix);
}

std::vector<std::string> NotificationToast::wrap(std::string_view text, int fontSize, int maxWidth,
                                                 size_t maxLines) {
    std::vector<std::string> lines;
    if (maxLines == 0) return lines;
    auto pending = words(text);
    std::string current;
    for (size_t i = 0; i < pending.size();) {
        const std::string& word = pending[i];
        const std::string candidate = current.empty() ? word : current + " " + word;
        if (width(candidate, fontSize) <= maxWidth) {
            current = candidate;
            ++i;
        } else if (lines.size() == maxLines - 1) {
            lines.push_back(truncate(candidate, kMore, fontSize, maxWidth));
            return lines;
        } else if (current.empty()) {
            // A word wider than a line: its longest fitting beginning (at
            // least one character) fills a line, the rest goes on.
            const auto characters = unicode::graphemes(word);
            std::string piece = truncate(word, "", fontSize, maxWidth);
            size_t placed = unicode::graphemeCount(piece);
            if (placed == 0) {
                piece = characters.front();
                placed = 1;
            }
            lines.push_back(piece);
            std::string rest;
            for (size_t k = placed; k < characters.size(); ++k) rest += characters[k];
            if (rest.empty())
                ++i;
            else
                pending[i] = rest;
        } else {
            lines.push_back(current);
            current.clear();
        }
    }
    if (!current.empty()) lines.push_back(current);
    return lines;
}

std::vector<PatchOp> NotificationToast::patches(uint16_t index, bool replacing,
                                                const std::vector<std::string>& lines,
                                                int fontSize) {
    using namespace PropKey;
    const int contentHeight = lines.size() > 1 ? 56 : 40;
    const int lineHeight = ScreenBuilder::lineHeight(fontSize);
    const int bellHeight = ScreenBuilder::lineHeight(kSingleLineSize);
    const std::string bell = DeviceIcon(DeviceIcon::bell).glyph();
    const int n = static_cast<int>(lines.size());
    const int block = n * (lineHeight + 4) - 4;

    std::vector<PatchOp> ops;
    if (replacing) ops.push_back(PatchOp::remove(NodeId::toastRoot));
    ops.push_back(
        PatchOp::create(NodeId::toastRoot, std::string(NodeKind::cont), NodeId::pageRoot, index));
    ops.push_back(PatchOp::setProps(
        NodeId::toastRoot,
        {intProp(x, 24), intProp(y, 34), intProp(w, 432), intProp(h, height(lines.size())),
         colorProp(bg, Palette::surface), colorProp(borderColor, Palette::accent),
         intProp(borderWidth, 2), intProp(radius, 8)}));
    ScreenBuilder::addLabel(
        ops,
        {kBellID, NodeId::toastRoot, 0, 14, (contentHeight - bellHeight) / 2,
         width(bell, kSingleLineSize), bellHeight, Palette::accent, kSingleLineSize},
        bell);
    for (int i = 0; i < n; ++i) {
        const std::string& line = lines[static_cast<size_t>(i)];
        const int lineWidth = std::clamp(width(line, fontSize), 1, maxLineWidth);
        ScreenBuilder::addLabel(ops,
                                {static_cast<uint32_t>(kFirstLineID + i), NodeId::toastRoot,
                                 static_cast<uint16_t>(i + 1), 44 + (maxLineWidth - lineWidth) / 2,
                                 i * (lineHeight + 4) + (contentHeight - block) / 2, lineWidth,
                                 lineHeight, Palette::text, fontSize},
                                line);
    }
    return ops;
}

ToastTouchFilter::Outcome ToastTouchFilter::handle(TouchPhase phase, int x, int y,
                                                   const std::optional<ToastFrame>& frame) {
    switch (phase) {
        case TouchPhase::down:
            isTracking = frame && frame->contains(x, y);
            return isTracking ? Outcome::swallow : Outcome::pass;
        case TouchPhase::move:
            return isTracking ? Outcome::swallow : Outcome::pass;
        case TouchPhase::up: {
            const bool wasTracking = std::exchange(isTracking, false);
            return wasTracking ? Outcome::tap : Outcome::pass;
        }
        case TouchPhase::cancel: {
            const bool wasTracking = std::exchange(isTracking, false);
            return wasTracking ? Outcome::swallow : Outcome::pass;
        }
    }
    return Outcome::pass;
}

void PageRootChildren::follow(const std::vector<PatchOp>& ops) {
    for (const PatchOp& op : ops) {
        if (auto* create = std::get_if<PatchOp::Create>(&op.op)) {
            if (create->parentId == NodeId::pageRoot) ++count;
            if (create->id == NodeId::toastRoot) hasToast = true;
        } else if (auto* remove = std::get_if<PatchOp::Remove>(&op.op)) {
            if (remove->id == NodeId::pageRoot) {
                *this = {};
            } else if (remove->id == NodeId::toastRoot && hasToast) {
                hasToast = false;
                if (count > 0) --count;
            }
        }
    }
}

}  // namespace tarn
