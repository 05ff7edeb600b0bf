#pragma once
// The app's login item as an XDG autostart entry. Registering writes the
// entry atomically, its Exec naming the program quoted as desktop entries
// require; it counts as enabled while the entry is there and not Hidden=true;
// unregistering removes that one file. Approval is never needed here. A
// failure is the system's error text with the path it concerns.
#include <filesystem>
#include <string>

#include "platform/login_item_service.h"

namespace tarn {

class XdgAutostartLoginItem : public LoginItemService {
public:
    // `entry` is the desktop file to own, `program` the executable to start.
    XdgAutostartLoginItem(std::filesystem::path entry, std::string program, std::string name);

    // $XDG_CONFIG_HOME/autostart/tarn.desktop (else under ~/.config).
    static std::filesystem::path defaultEntry();
    // One argument as an Exec key's value holds it: quoted when it needs to
    // be, with the key's escapes.
    static std::string execArgument(std::string_view argument);

    Status status() const override;
    Result<Unit, std::string> registerApp() override;
    Result<Unit, std::string> unregisterApp() override;
    void openLoginItemsSettings() override {}

private:
    std::filesystem::path entry_;
    std::string program_;
    std::string name_;
};

}  // namespace tarn
