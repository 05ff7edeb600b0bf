#pragma once
// One photo of the Screensaver pane: its 54 x 36 preview, its name shortened
// in the middle, the crop and remove buttons, and the menu of a secondary
// click anywhere on the row (Move Up, Move Down, Remove…).
#include <QWidget>
#include <memory>

#include "info/screensaver_pane_model.h"

class QLabel;
class QMenu;
class QToolButton;

namespace tarn {

struct RgbaBitmap;

class ScreensaverPhotoRow : public QWidget {
    Q_OBJECT

public:
    explicit ScreensaverPhotoRow(const ScreensaverState::Photo& photo, QWidget* parent = nullptr);
    ~ScreensaverPhotoRow() override;

    const ScreensaverState::Photo& photo() const { return photo_; }
    // None hides the thumbnail; the name then begins the row.
    void setPreview(std::shared_ptr<const RgbaBitmap> preview);
    void setMoves(PhotoMoves moves) { moves_ = moves; }
    // What the row is read as (see photoRowNames()): its name's, its
    // thumbnail's "Photo …" and its buttons' "Crop …" and "Remove …".
    void setSpokenName(const QString& name);
    // The menu a secondary click opens, built afresh.
    std::unique_ptr<QMenu> makeMenu();

    QLabel& thumbnail() const { return *thumbnail_; }
    QLabel& nameLabel() const { return *name_; }
    QToolButton& cropButton() const { return *crop_; }
    QToolButton& removeButton() const { return *remove_; }

Q_SIGNALS:
    // The crop button.
    void cropRequested();
    // The remove button or the menu's Remove….
    void removeRequested();
    // Move Up (-1) or Move Down (+1).
    void moveRequested(int offset);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elideName();

    ScreensaverState::Photo photo_;
    PhotoMoves moves_;
    std::shared_ptr<const RgbaBitmap> preview_;
    QLabel* thumbnail_;
    QLabel* name_;
    QToolButton* crop_;
    QToolButton* remove_;
};

}  // namespace tarn
