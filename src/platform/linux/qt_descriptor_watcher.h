#pragma once
// Descriptor watching on the Qt event loop of the thread that creates it (the
// main thread).
#include <QObject>

#include "platform/descriptor_watcher.h"

namespace tarn {

class QtDescriptorWatcher : public DescriptorWatcher {
public:
    QtDescriptorWatcher();
    ~QtDescriptorWatcher() override;

    TaskHandle watchReadable(int fd, std::function<void()> onReadable) override;

private:
    QObject* context_;
};

}  // namespace tarn
