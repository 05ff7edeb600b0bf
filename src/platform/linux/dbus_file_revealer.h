#pragma once
// Asks the file manager on the session bus (org.freedesktop.FileManager1
// ShowItems) to show the file selected; when no file manager answers (none
// registered, an error, no bus), the file's folder is opened through the
// workspace's URL opener instead.
#include "platform/file_revealer.h"

class QObject;

namespace tarn {

class Workspace;

class DBusFileRevealer : public FileRevealer {
public:
    explicit DBusFileRevealer(Workspace& workspace);
    ~DBusFileRevealer() override;
    DBusFileRevealer(const DBusFileRevealer&) = delete;
    DBusFileRevealer& operator=(const DBusFileRevealer&) = delete;

    void reveal(const std::filesystem::path& file) override;

private:
    Workspace& workspace_;
    // Parent of the pending calls: they end with the revealer.
    QObject* context_;
};

}  // namespace tarn
