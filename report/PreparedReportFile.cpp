/*
 * Turns a prepared report into compact JSON bytes and back again. WritePreparedReport writes a
 * root object holding a format tag, a version, the page setup and one array of texts per page.
 * Pictures, when a page has any, go into a separate flat array, where each entry carries its page
 * index and its SVG in base64. ReadPreparedReport checks the tag and the version, rebuilds the
 * pages and their texts in order, then hangs each picture on the page its index names. The helper
 * pairs for pages and texts mirror each other, so a key renamed on one side must be renamed on the
 * other.
 */
#include "report/PreparedReportFile.h"

#include "report/NumberText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// ReadPreparedReport compares this tag exactly, so any change makes every existing file read as
// "not a prepared report".
const QString Format = QStringLiteral("vel prepared report");
// 2: a text's number is kept with it. 3: pictures (written only by a
// report that has some, so a report without stays readable where version 3
// is not known).
constexpr int Version = 3;

QJsonObject PageJson(const PageSetup& page) {
    return {{"width", page.widthMm},   {"height", page.heightMm}, {"landscape", page.landscape},
            {"left", page.leftMm},     {"top", page.topMm},       {"right", page.rightMm},
            {"bottom", page.bottomMm}};
}

// A missing key reads as 0 or false, so a file without a page object gives a page whose sizes and
// margins are all zero.
PageSetup PageFrom(const QJsonObject& json) {
    PageSetup page;
    page.widthMm = json.value(QLatin1String("width")).toDouble();
    page.heightMm = json.value(QLatin1String("height")).toDouble();
    page.landscape = json.value(QLatin1String("landscape")).toBool();
    page.leftMm = json.value(QLatin1String("left")).toDouble();
    page.topMm = json.value(QLatin1String("top")).toDouble();
    page.rightMm = json.value(QLatin1String("right")).toDouble();
    page.bottomMm = json.value(QLatin1String("bottom")).toDouble();
    return page;
}

// Both the template text and the resolved text are kept: LayOutAgain matches a placed text to its
// template object by name and by that template text.
QJsonObject TextJson(const PlacedText& text) {
    const TextObject& s = text.style;
    QJsonObject json{{"name", s.name},
            {"x", text.rect.x()},
            {"y", text.rect.y()},
            {"w", text.rect.width()},
            {"h", text.rect.height()},
            {"font", s.fontFamily},
            {"fontHeight", s.fontHeight},
            {"bold", s.bold},
            {"frame", s.frame},
            {"centred", s.centred},
            {"template", s.text},
            {"text", text.text}};
    // The keys are written only when there is a number; TextFrom takes the absence of "number" to
    // mean the text shows none.
    if (text.number) {
        json.insert(QStringLiteral("number"), text.number->value);
        json.insert(QStringLiteral("decimals"), text.number->decimals);
    }
    return json;
}

// The file keeps one rectangle, so the style's position and size are set from the placed one:
// after reading, style.left and style.top are page positions, not positions within a band.
PlacedText TextFrom(const QJsonObject& json) {
    PlacedText text;
    TextObject& s = text.style;
    s.name = json.value(QLatin1String("name")).toString();
    text.rect = QRectF(json.value(QLatin1String("x")).toDouble(), json.value(QLatin1String("y")).toDouble(),
                       json.value(QLatin1String("w")).toDouble(), json.value(QLatin1String("h")).toDouble());
    s.left = text.rect.x();
    s.top = text.rect.y();
    s.width = text.rect.width();
    s.height = text.rect.height();
    s.fontFamily = json.value(QLatin1String("font")).toString();
    s.fontHeight = json.value(QLatin1String("fontHeight")).toInt();
    s.bold = json.value(QLatin1String("bold")).toBool();
    s.frame = json.value(QLatin1String("frame")).toBool();
    // A missing "centred" reads as true, while a missing "bold" or "frame" reads as false.
    s.centred = json.value(QLatin1String("centred")).toBool(true);
    s.text = json.value(QLatin1String("template")).toString();
    text.text = json.value(QLatin1String("text")).toString();
    // The number is decided by the presence of "number" alone; a missing "decimals" reads as 0.
    if (json.contains(QLatin1String("number")))
        text.number = NumberText{json.value(QLatin1String("number")).toDouble(),
                                 json.value(QLatin1String("decimals")).toInt()};
    return text;
}

}  // namespace

QByteArray WritePreparedReport(const PreparedReport& report) {
    QJsonArray pages;
    for (const PreparedPage& page : report.pages) {
        QJsonArray texts;
        for (const PlacedText& text : page.texts)
            texts.append(TextJson(text));
        pages.append(texts);
    }
    QJsonArray pictures;
    // This is a second pass over the pages so that each picture can record p, its page's index,
    // which the reader needs to put it back.
    for (std::size_t p = 0; p < report.pages.size(); ++p)
        for (const PlacedPicture& picture : report.pages[p].pictures)
            pictures.append(QJsonObject{{"page", static_cast<int>(p)},
                                        {"name", picture.name},
                                        {"x", picture.rect.x()},
                                        {"y", picture.rect.y()},
                                        {"w", picture.rect.width()},
                                        {"h", picture.rect.height()},
                                        {"svg", QString::fromLatin1(picture.svg.toBase64())}});
    // The version is 2 when nothing was collected, so a reader that knows only version 2 can still
    // open the file; one picture on page 0 gives version 3 and a "pictures" entry with page 0.
    QJsonObject root{{"format", Format}, {"version", pictures.isEmpty() ? 2 : Version},
                     {"page", PageJson(report.page)}, {"pages", pages}};
    if (!pictures.isEmpty())
        root.insert(QStringLiteral("pictures"), pictures);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

PreparedReportReading ReadPreparedReport(const QByteArray& bytes) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonObject root = document.object();
    // object() of a document that is not an object is empty, so the isObject test is what rejects
    // a JSON array, and the format test rejects any other object.
    if (!document.isObject() || root.value(QLatin1String("format")).toString() != Format)
        return {std::nullopt, QStringLiteral("not a prepared report")};
    // A missing version reads as 0, so it passes here and is treated below as the first version.
    if (root.value(QLatin1String("version")).toInt() > Version)
        return {std::nullopt, QStringLiteral("a prepared report of a later version of the program")};
    PreparedReport report;
    report.page = PageFrom(root.value(QLatin1String("page")).toObject());
    for (const QJsonValue& page : root.value(QLatin1String("pages")).toArray()) {
        // A page is added for every entry, even one that is not an array, so page indexes stay in
        // line with the writer's.
        PreparedPage& prepared = report.pages.emplace_back();
        for (const QJsonValue& text : page.toArray()) {
            PlacedText placed = TextFrom(text.toObject());
            // Files of the first version kept no numbers: their texts in
            // the report's notation are the numbers they showed.
            if (root.value(QLatin1String("version")).toInt() < 2 && placed.style.text.startsWith(QLatin1Char('[')))
                placed.number = ParseNumberText(placed.text);
            prepared.texts.push_back(std::move(placed));
        }
    }
    for (const QJsonValue& value : root.value(QLatin1String("pictures")).toArray()) {
        const QJsonObject json = value.toObject();
        // The default of -1 sends a picture without a page index into the skip below.
        const int page = json.value(QLatin1String("page")).toInt(-1);
        // A picture whose page is out of range is dropped, and the rest of the report is still
        // read.
        if (page < 0 || page >= static_cast<int>(report.pages.size()))
            continue;
        report.pages[static_cast<std::size_t>(page)].pictures.push_back(
            {json.value(QLatin1String("name")).toString(),
             QRectF(json.value(QLatin1String("x")).toDouble(), json.value(QLatin1String("y")).toDouble(),
                    json.value(QLatin1String("w")).toDouble(), json.value(QLatin1String("h")).toDouble()),
             QByteArray::fromBase64(json.value(QLatin1String("svg")).toString().toLatin1())});
    }
    // An empty error text goes with the report on success.
    return {std::move(report), {}};
}
