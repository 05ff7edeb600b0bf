#pragma once
// What the icon picker decides, without a toolkit. A key keeps its icon in
// three fields: a device symbol, an emoji and the app-icon flag. Choosing a
// symbol, an emoji or no icon leaves only that choice; choosing the app icon
// only turns the flag on. Each choice writes through the host's bindings in a
// fixed order, inside one group that the host may file as one undo step, and
// closes the popover.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/binding.h"
#include "pages/device_icon.h"

namespace tarn {

struct AppTarget;

struct IconFields {
    Binding<std::optional<DeviceIcon>> icon;
    Binding<std::optional<std::string>> emoji;
    Binding<bool> appIcon;
};

struct IconValues {
    std::optional<DeviceIcon> icon;
    std::optional<std::string> emoji;
    bool appIcon = false;
};

// Runs one choice's writes. Without one the writes run as they come.
using IconEditGroup = std::function<void(const std::function<void()>& writes)>;

// What the picker's button shows, the first that applies: the app's icon
// ("App Icon") when it is on and found, the emoji, "None" for no symbol, else
// the symbol and its display name.
struct IconPreview {
    enum class Kind { appIcon, emoji, none, symbol };
    Kind kind = Kind::none;
    std::string text;
    std::optional<DeviceIcon> icon;

    bool operator==(const IconPreview&) const = default;
};

enum class IconPickerTab { symbols, emoji };

class IconPickerChoices {
public:
    static constexpr size_t kEmojiCount = 48;

    IconPickerChoices(IconFields fields, Binding<bool> isPresented, IconEditGroup group = {});

    // The popover's emoji, each stored and compared exactly in this form.
    static std::span<const std::string_view> emojiChoices();
    // The icons whose display name, else raw value, contains the search
    // (spaces and tabs trimmed) in any letter case under the user's locale;
    // all of them for an empty search.
    static std::vector<DeviceIcon> filteredIcons(std::string_view search);
    // showsAppIcon: an app is given and the flag is on; appIconFound: that
    // app's icon was found.
    static IconPreview preview(const IconValues& values, bool showsAppIcon, bool appIconFound);
    static bool isChosen(DeviceIcon cell, const IconValues& values);
    static bool isChosen(std::string_view emojiCell, const IconValues& values);
    // "Use Mail’s icon", "Use the app’s icon" for an unnamed app.
    static std::string useAppIconTitle(const AppTarget& app);
    static std::string_view tabTitle(IconPickerTab tab);
    static std::string_view footer(bool allowsEmoji, IconPickerTab tab);

    IconValues values() const;
    // "No Icon" has something to clear.
    bool canClear() const;

    void selectIcon(DeviceIcon icon);
    void selectEmoji(const std::string& emoji);
    // Takes the first emoji of the draft and empties it; a draft without one
    // writes nothing and stays. True when an emoji was taken.
    bool takeTypedEmoji(const Binding<std::string>& draft);
    void selectAppIcon();
    void clearIcon();

private:
    void inGroup(const std::function<void()>& writes);

    IconFields fields_;
    Binding<bool> isPresented_;
    IconEditGroup group_;
};

}  // namespace tarn
