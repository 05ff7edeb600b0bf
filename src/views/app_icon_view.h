#pragma once
// The small icon of an application beside its name: the app's icon at
// 16 x 16, or the "app.dashed" symbol when no installed application has the
// identifier (also an empty one). Looked up again on every draw, so an app
// installed or removed meanwhile shows as it is now.
#include <QImage>
#include <QWidget>
#include <optional>
#include <string>

#include "macros/macro_action.h"

namespace tarn {

// The icon of the installed application with this identifier; none when there
// is no such application or it has no icon.
std::optional<QImage> appIconImage(const std::string& identifier);

class AppIconView : public QWidget {
public:
    static constexpr std::string_view placeholderSymbol = "app.dashed";
    static constexpr int iconSide = 16;

    explicit AppIconView(AppTarget app, QWidget* parent = nullptr);
    void setApp(AppTarget app);
    const AppTarget& app() const { return app_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int symbolSide() const;

    AppTarget app_;
};

}  // namespace tarn
