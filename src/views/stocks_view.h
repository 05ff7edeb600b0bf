#pragma once
// The main window's Stocks pane: the four watched symbols with each one's
// check status, when the quotes were last refreshed, and "Refresh Now".
// Follows the device manager's stock store in place; holds only which
// symbol field has the focus.
#include <QWidget>
#include <optional>
#include <vector>

#include "base/signal.h"
#include "info/stock_slot_status.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tarn {

class DeviceManager;
class WarningLine;

class StocksView : public QWidget {
public:
    explicit StocksView(DeviceManager& manager, QWidget* parent = nullptr);
    ~StocksView() override;

    // For tests: slots count from 0.
    QLineEdit& symbolField(int slot) const { return *slots_.at(slot).field; }
    QProgressBar& slotSpinner(int slot) const { return *slots_.at(slot).spinner; }
    WarningLine& notFoundLine(int slot) const { return *slots_.at(slot).notFound; }
    QLabel& statusLabel(int slot) const { return *slots_.at(slot).secondary; }
    QLabel& lastUpdatedLabel() const { return *lastUpdated_; }
    QProgressBar& refreshSpinner() const { return *refreshSpinner_; }
    QPushButton& refreshButton() const { return *refreshButton_; }
    WarningLine& errorLine() const { return *error_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Slot {
        QLineEdit* field = nullptr;
        QProgressBar* spinner = nullptr;
        WarningLine* notFound = nullptr;
        QLabel* secondary = nullptr;
    };

    void refresh();
    void edited(int index, const QString& text);
    void focusChanged(std::optional<int> slot);

    DeviceManager& manager_;
    std::vector<Slot> slots_;
    StockSlotFocus focus_;
    QLabel* lastUpdated_ = nullptr;
    QProgressBar* refreshSpinner_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    WarningLine* error_ = nullptr;
    Connection storeChanged_;
};

}  // namespace tarn
