/*
 * Builds a fixed screen and the values that fill it, using no clock or random source, so repeated
 * calls describe the same picture. The two functions are tied together by key names: each
 * placeholder in the screen needs an entry of that name in the values, and the sparklines also
 * have a history entry. Rename a key in both places, or the widget loses its value.
 */
#pragma once
// A busy custom screen of 20 widgets (four stat cards of caption, value and
// bar, two sparklines, two boxes, four buttons) with a full set of values,
// shared by the renderer's tests and its benchmark.
#include <string>

#include "pages/page_vocabulary.h"
#include "screens/custom_screen.h"
#include "screens/template.h"

namespace tarn::sample {

inline CustomScreen twentyWidgetScreen() {
    using S = CustomScreen;
    CustomScreen screen;
    screen.id = "twenty";
    screen.title = "Twenty";
    screen.background = Palette::bg;
    // Read in step with captions: entry k of both arrays belongs to card k.
    const char* keys[] = {"cpu", "memory", "disk", "battery"};
    const char* captions[] = {"CPU", "MEMORY", "DISK", "BATTERY"};
    // The number and the bar of a card share these stops, so both take their colour from the same
    // thresholds. The sample values reach each band: 42.3 lies below 60, 63 and 71.5 below 85, and
    // 88 above it.
    const std::vector<S::ColorStop> stops = {
        {0, Palette::up}, {60, Palette::accent}, {85, Palette::down}};
    for (int k = 0; k < 4; ++k) {
        // Cards are 110 wide with a gap of 8, starting at 8, 126, 244 and 362. The last ends at
        // 472, level with the right sparkline and the dividing line.
        const int x = 8 + 118 * k;
        const std::string key = keys[k];
        screen.widgets.push_back(S::TextWidget{.x = x,
                                               .y = 32,
                                               .width = 110,
                                               .height = 16,
                                               .text = captions[k],
                                               .color = Palette::textMute});
        // Only the part in braces is a placeholder; the percent sign after it is plain text. With
        // the sample values, 42.3 shows as 42%.
        screen.widgets.push_back(S::TextWidget{.x = x,
                                               .y = 50,
                                               .width = 110,
                                               .height = 27,
                                               .text = "{{" + key + " | round}}%",
                                               .fontSize = 24,
                                               .color = Palette::text,
                                               .alignment = S::Alignment::right,
                                               .rule = S::ColorRule{.stops = stops}});
        // The bar gets the value without a formatter, so it keeps the fraction that the text above
        // rounds off.
        screen.widgets.push_back(S::BarWidget{.rect = {x, 84, 110, 12},
                                              .value = "{{" + key + "}}",
                                              .stops = stops,
                                              .track = Palette::surface,
                                              .border = Palette::border,
                                              .borderWidth = 1,
                                              .radius = 4,
                                              .inset = 2});
    }
    // The index is the widget's position in push order. Each card adds three widgets, so the
    // fourth card's bar is 3 * 3 + 2 = 11. Adding or moving a widget before it means changing this
    // number.
    screen.conditions[11] = {"{{battery}}", false};
    screen.widgets.push_back(S::SparklineWidget{.rect = {8, 108, 228, 60},
                                                .value = "{{load}}",
                                                .points = 12,
                                                .color = Palette::accent,
                                                .background = Palette::surface});
    // Unlike the first sparkline, this one sets min, so the screen has both forms.
    screen.widgets.push_back(S::SparklineWidget{.rect = {244, 108, 228, 60},
                                                .value = "{{net}}",
                                                .points = 12,
                                                .color = Palette::up,
                                                .background = Palette::surface,
                                                .min = 0});
    screen.widgets.push_back(S::BoxWidget{.rect = {8, 176, 464, 2}, .background = Palette::border});
    // A radius of half the side makes the 40 by 40 box round. The second frame is 4 smaller on
    // every side, so it keeps the same centre.
    screen.widgets.push_back(S::BoxWidget{.rect = {8, 184, 40, 40},
                                          .background = Palette::accent,
                                          .radius = 20,
                                          .frames = {{0.5, {8, 184, 40, 40}, Palette::accent},
                                                     {0.5, {12, 188, 32, 32}, Palette::up}}});
    // The third label is filled from the values and the last is empty, leaving that button with
    // its icon alone.
    const char* labels[] = {"Lock", "Mute", "{{host}}", ""};
    const DeviceIcon icons[] = {DeviceIcon::power, DeviceIcon::mute, DeviceIcon::home,
                                DeviceIcon::settings};
    for (int k = 0; k < 4; ++k) {
        screen.widgets.push_back(S::ButtonWidget{
            .rect = {8 + 118 * k, 236, 110, 68},
            .label = labels[k],
            .icon = icons[k],
            .action = MacroAction::openURL("https://example.com/" + std::to_string(k)),
            .color = Palette::text,
            .background = Palette::surfaceAlt,
            .border = Palette::border,
            .borderWidth = 1,
            .radius = 8});
    }
    return screen;
}

inline Template::Values twentyWidgetValues() {
    Template::Values values{{"cpu", "42.3"},  {"memory", "63"}, {"disk", "71.5"}, {"battery", "88"},
                            {"host", "tarn"}, {"load", "1.2"},  {"net", "340"}};
    std::string load;
    std::string net;
    // Writes one number per line. load climbs from 0.5 to 6.5 and starts again every seven lines;
    // net stays between 100 and 399, for example k = 9 gives 100 + 333 % 300 = 133. The 24 lines
    // are twice the 12 points each sparkline asks for.
    for (int k = 0; k < 24; ++k) {
        load += std::to_string(k % 7) + ".5\n";
        net += std::to_string(100 + (k * 37) % 300) + "\n";
    }
    // The history has a key of its own, so "{{load}}" still gives the current 1.2.
    values[Template::historyKey("load")] = load;
    values[Template::historyKey("net")] = net;
    return values;
}

}  // namespace tarn::sample
