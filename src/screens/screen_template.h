#pragma once
// The ready screen files a new custom screen starts from, and the free file
// name a new screen gets. The first template is also the sample "system.json"
// written into a new Screens folder.
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

struct ScreenTemplate {
    std::string id;      // also the base name of the file it creates
    std::string name;    // shown in the new-screen menu
    std::string symbol;  // symbol image shown beside the name
    std::string json;    // the complete screen file text

    // System Stats, Stat Cards, Button Grid, Pushed Values, Blank.
    static const std::vector<ScreenTemplate>& catalog();
    // "New Empty Grid": Blank's text under the file name "screen".
    static const ScreenTemplate& emptyGrid();
    // A file stem no existing screen file uses: the base name itself, else
    // base-2, base-3... Existing ".json" names (any case) are compared by
    // their stem, ignoring letter case; other names never clash.
    static std::string uniqueName(std::string_view base, const std::vector<std::string>& existing);

    bool operator==(const ScreenTemplate&) const = default;
};

}  // namespace tarn
