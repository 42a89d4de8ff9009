/*
 * Reads a report template from JSON bytes into a ReportTemplate, or gives the reason it is
 * refused. ReadReportTemplate checks that the bytes parse to an object, then reads the page, its
 * margins and each band in turn. ReadBand reads the band's text objects through ReadObject and its
 * pictures through ReadPicture, and both share ReadPlace for name and position. Every reader
 * passes down a place text such as "band 2, object 3". Number, KindNamed and the text checks throw
 * Refused with that place, and ReadReportTemplate turns the exception into the error. The first
 * refusal anywhere ends the reading, so a partly read template is never returned.
 */
#include "report/TemplateFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <stdexcept>

namespace {

// A refusal, with the place it was found.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A missing key gives otherwise when one is passed. A missing key with no default, or a present
// value that is no number, throws. So "left": "5" and "left": null are refused even though left
// has a default.
double Number(const QJsonObject& object, const char* key, const QString& where, std::optional<double> otherwise) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() && otherwise)
        return *otherwise;
    if (!value.isDouble())
        throw Refused((where + QStringLiteral(": \"%1\" must be a number").arg(QLatin1String(key))).toStdString());
    return value.toDouble();
}

// Unlike Number, a wrong type is never refused: "bold": "yes" quietly gives otherwise.
bool Flag(const QJsonObject& object, const char* key, bool otherwise) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isBool() ? value.toBool() : otherwise;
}

// Names must match exactly, case included. A missing or non-text "kind" arrives here as an empty
// name and is refused as unknown.
BandKind KindNamed(const QString& name, const QString& where) {
    if (name == QLatin1String("ReportTitle"))
        return BandKind::ReportTitle;
    if (name == QLatin1String("PageHeader"))
        return BandKind::PageHeader;
    if (name == QLatin1String("MasterData"))
        return BandKind::MasterData;
    if (name == QLatin1String("PageFooter"))
        return BandKind::PageFooter;
    if (name == QLatin1String("GroupHeader"))
        return BandKind::GroupHeader;
    if (name == QLatin1String("ReportSummary"))
        return BandKind::ReportSummary;
    throw Refused((where + QStringLiteral(": unknown band kind \"%1\"").arg(name)).toStdString());
}

// An object's name and place in its band, texts and pictures alike.
template <class Object>
void ReadPlace(Object& object, const QJsonObject& json, const QString& where) {
    // The name is optional; a missing or non-text name becomes empty.
    object.name = json.value(QLatin1String("name")).toString();
    object.left = Number(json, "left", where, 0.0);
    object.top = Number(json, "top", where, 0.0);
    // std::nullopt as the default makes width and height required.
    object.width = Number(json, "width", where, std::nullopt);
    object.height = Number(json, "height", where, std::nullopt);
}

TextObject ReadObject(const QJsonObject& json, const QString& where) {
    TextObject object;
    ReadPlace(object, json, where);
    // A missing "font" reads as an empty object, so every font field falls back to its default.
    const QJsonObject font = json.value(QLatin1String("font")).toObject();
    // toString(default) keeps the TextObject's own family when "family" is missing or not a text.
    object.fontFamily = font.value(QLatin1String("family")).toString(object.fontFamily);
    // The cast truncates toward zero, so a height of -21.7 becomes -21.
    object.fontHeight = static_cast<int>(Number(font, "height", where, object.fontHeight));
    object.bold = Flag(font, "bold", false);
    object.frame = Flag(json, "frame", false);
    // Unlike frame and bold, centred defaults to true.
    object.centred = Flag(json, "centred", true);
    const QJsonValue text = json.value(QLatin1String("text"));
    // The text is required and is not converted, so "text": 5 is refused.
    if (!text.isString())
        throw Refused((where + QStringLiteral(": \"text\" must be a text")).toStdString());
    object.text = text.toString();
    return object;
}

PictureObject ReadPicture(const QJsonObject& json, const QString& where) {
    PictureObject picture;
    ReadPlace(picture, json, where);
    const QJsonValue source = json.value(QLatin1String("source"));
    if (!source.isString())
        throw Refused((where + QStringLiteral(": \"source\" must be a text")).toStdString());
    picture.source = source.toString();
    return picture;
}

Band ReadBand(const QJsonObject& json, const QString& where) {
    Band band;
    // The kind is read before anything else, so an unknown kind is reported ahead of a missing
    // height.
    band.kind = KindNamed(json.value(QLatin1String("kind")).toString(), where);
    band.name = json.value(QLatin1String("name")).toString();
    band.height = Number(json, "height", where, std::nullopt);
    band.printOnFirstPage = Flag(json, "printOnFirstPage", true);
    band.dataSource = json.value(QLatin1String("dataSource")).toString();
    const QJsonArray objects = json.value(QLatin1String("objects")).toArray();
    // Objects count from 1 in the place text. An element that is not an object reads as an empty
    // object and is then refused for its missing width.
    for (qsizetype i = 0; i < objects.size(); ++i)
        band.objects.push_back(ReadObject(objects[i].toObject(), where + QStringLiteral(", object %1").arg(i + 1)));
    const QJsonArray pictures = json.value(QLatin1String("pictures")).toArray();
    for (qsizetype i = 0; i < pictures.size(); ++i)
        band.pictures.push_back(
            ReadPicture(pictures[i].toObject(), where + QStringLiteral(", picture %1").arg(i + 1)));
    return band;
}

}  // namespace

TemplateReading ReadReportTemplate(const QByteArray& json) {
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError)
        return {std::nullopt, QStringLiteral("not JSON: %1 at %2").arg(parse.errorString()).arg(parse.offset)};
    if (!document.isObject())
        return {std::nullopt, QStringLiteral("not a template: the document is no object")};
    try {
        const QJsonObject root = document.object();
        ReportTemplate report;
        report.name = root.value(QLatin1String("name")).toString();
        const QJsonObject page = root.value(QLatin1String("page")).toObject();
        const QJsonObject margins = page.value(QLatin1String("margins")).toObject();
        // Margins share the place "page", so a bad margin is reported as 'page: "left" must be a
        // number'.
        const QString where = QStringLiteral("page");
        // A missing width or height keeps the ReportTemplate's own value.
        report.page.widthMm = Number(page, "width", where, report.page.widthMm);
        report.page.heightMm = Number(page, "height", where, report.page.heightMm);
        report.page.landscape = Flag(page, "landscape", false);
        report.page.leftMm = Number(margins, "left", where, 0.0);
        report.page.topMm = Number(margins, "top", where, 0.0);
        report.page.rightMm = Number(margins, "right", where, 0.0);
        report.page.bottomMm = Number(margins, "bottom", where, 0.0);
        const QJsonArray bands = root.value(QLatin1String("bands")).toArray();
        // A missing or non-array "bands" reads as empty, which gives a template with no bands.
        for (qsizetype i = 0; i < bands.size(); ++i)
            report.bands.push_back(ReadBand(bands[i].toObject(), QStringLiteral("band %1").arg(i + 1)));
        return {std::move(report), {}};
    } catch (const Refused& refused) {
        // Only Refused is caught here; any other exception leaves this function.
        return {std::nullopt, QString::fromStdString(refused.what())};
    }
}
