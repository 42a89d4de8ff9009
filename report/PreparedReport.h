#pragma once

#include "report/NumberText.h"
#include "report/ReportTemplate.h"

#include <QByteArray>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

// A report laid out: page after page of text objects at their places, with
// their final texts, and the pictures the caller gave. The one input of the preview, printing and every export.

struct PlacedText {
    TextObject style;  // font, frame and alignment; its text and place as in the template
    QRectF rect;       // on the page, in layout units from the paper's top-left corner
    QString text;      // the variables resolved
    // The number the text shows, where the text is one variable whose value
    // is a number: spreadsheets write it as a number.
    std::optional<NumberText> number = std::nullopt;
};

// A picture at its place: an SVG document, drawn as vectors where the device
// keeps them (PDF, printers) and as pixels elsewhere.
struct PlacedPicture {
    QString name;  // of its template object
    QRectF rect;
    QByteArray svg;
};

struct PreparedPage {
    std::vector<PlacedText> texts;
    std::vector<PlacedPicture> pictures = {};
};

struct PreparedReport {
    PageSetup page;
    std::vector<PreparedPage> pages;
};
