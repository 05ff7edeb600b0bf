#pragma once
// The toolbar button that shows and hides an editor's inspector column, with
// Ctrl+Alt+I. It owns no state: it reads and writes the flag of the view that
// places it, which calls refresh() when the flag changes by other means. The
// label and help text always name what the next press does.
#include <QAction>
#include <functional>
#include <string>

namespace tarn {

class InspectorToggle : public QAction {
public:
    InspectorToggle(std::function<bool()> isShown, std::function<void(bool)> setShown,
                    QObject* parent = nullptr);

    void refresh();

    static QString labelText(bool shown);
    static QString helpText(bool shown);
    static QKeySequence shortcutKeys();

private:
    std::function<bool()> isShown_;
    std::function<void(bool)> setShown_;
};

}  // namespace tarn
