/*
 * Turns a getter and a setter for one flag into an action: a trigger writes the opposite of what
 * the getter says, then refresh() reads the flag back and renames the action.
 */
#include "views/inspector_toggle.h"

#include "views/symbol_icons.h"

namespace tarn {

InspectorToggle::InspectorToggle(std::function<bool()> isShown, std::function<void(bool)> setShown,
                                 QObject* parent)
    : QAction(parent), isShown_(std::move(isShown)), setShown_(std::move(setShown)) {
    setIcon(symbolIcon("sidebar.trailing"));
    setShortcut(shortcutKeys());
    connect(this, &QAction::triggered, this, [this] {
        // Read at the press, so a flag changed elsewhere without a refresh() still flips from its
        // present value.
        setShown_(!isShown_());
        refresh();
    });
    refresh();
}

void InspectorToggle::refresh() {
    const bool shown = isShown_();
    setText(labelText(shown));
    setToolTip(helpText(shown));
}

QString InspectorToggle::labelText(bool shown) {
    return shown ? QStringLiteral("Hide Inspector") : QStringLiteral("Show Inspector");
}

QString InspectorToggle::helpText(bool shown) {
    // Taken from shortcutKeys(), as the shortcut itself is, so the two cannot differ.
    const QString keys = shortcutKeys().toString(QKeySequence::NativeText);
    return (shown ? QStringLiteral("Hide the inspector (%1)")
                  : QStringLiteral("Show the inspector (%1)"))
        .arg(keys);
}

QKeySequence InspectorToggle::shortcutKeys() {
    return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I);
}

}  // namespace tarn
