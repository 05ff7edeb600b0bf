#pragma once
// The "Icon" row of a key's look: a button that previews the icon (the app's
// when it is on and found, else the emoji, else the symbol, else "None") and
// opens an IconPickerPopover on its leading side. It keeps no icon of its
// own: the fields are the host's bindings and the app a plain value, so the
// key inspector and the screen editor host it alike. Every choice runs inside
// the host's edit group; the host calls refresh() when the fields change
// under it.
#include <QPointer>
#include <QPushButton>
#include <optional>

#include "macros/icon_picker_choices.h"
#include "macros/macro_action.h"

class QLabel;

namespace tarn {

class CharacterPalette;
class FormSection;
class IconPickerPopover;

class IconPicker : public QPushButton {
public:
    static constexpr const char* kRowTitle = "Icon";
    static constexpr int kPreviewSide = 16;

    IconPicker(IconFields fields, bool allowsEmoji, std::optional<AppTarget> app,
               IconEditGroup group = {}, QWidget* parent = nullptr);

    // Adds the "Icon" row; the form owns the picker from then on.
    void addTo(FormSection& form);
    void refresh();
    // The app whose icon may be chosen; none for no app.
    void setApp(std::optional<AppTarget> app);
    // The desktop's palette unless set; "More…" shows only where it is available.
    void setCharacterPalette(CharacterPalette& palette) { palette_ = &palette; }

    bool isPresented() const { return isPresented_; }
    void setPresented(bool presented);
    // The open popup; null while closed.
    IconPickerPopover* popover() const;
    QLabel& previewImage() const { return *image_; }
    QLabel& previewText() const { return *text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void open();
    void placeOnLeadingSide();

    IconPickerChoices choices_;
    IconFields fields_;
    bool allowsEmoji_;
    std::optional<AppTarget> app_;
    IconEditGroup group_;
    CharacterPalette* palette_;
    bool isPresented_ = false;
    QPointer<IconPickerPopover> popover_;
    QLabel* image_;
    QLabel* text_;
    QLabel* chevron_;
};

}  // namespace tarn
