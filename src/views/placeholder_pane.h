#pragma once
// A pane of the main window whose own view is not built yet: it names itself.
#include <QWidget>

namespace tarn {

class PlaceholderPane : public QWidget {
public:
    explicit PlaceholderPane(const QString& title, QWidget* parent = nullptr);
};

}  // namespace tarn
