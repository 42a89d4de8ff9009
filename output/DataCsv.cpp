/*
 * Renders DataRecords as semicolon-separated CSV bytes with CR LF line ends and a UTF-8 byte order
 * mark. Field quotes texts only when needed, and Number prints optional numbers with their
 * decimals and the given separator.
 */
#include "output/DataCsv.h"

namespace {

// A text as a field: quoted, its quotes doubled, where it holds the
// separator, a quote or a line break, or begins or ends with a blank.
QString Field(const QString& text) {
    // For example, " a" becomes "\" a\"", and x"y becomes "x""y"; a text with none of these cases
    // passes through as it is.
    const bool quoted = text.contains(QLatin1Char(';')) || text.contains(QLatin1Char('"')) ||
                        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
                        (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!quoted)
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// 2.5 with 2 decimals and ',' gives "2,50"; a missing number gives an empty field.
QString Number(const std::optional<CellNumber>& number, QChar decimal) {
    if (!number)
        return {};
    QString text = QString::number(number->value, 'f', number->decimals);
    return text.replace(QLatin1Char('.'), decimal);
}

}  // namespace

QByteArray DataCsv(const std::vector<DataRecord>& records, QChar decimal) {
    QString csv;
    QStringList heads;
    for (const QString& head : DataHeads())
        heads << Field(head);
    csv += heads.join(QLatin1Char(';')) + QLatin1String("\r\n");
    for (const DataRecord& r : records) {
        // Only the material goes through Field; the number, the fixed-format date and the deleted
        // text hold no separator or quote.
        const QStringList fields{
            QString::number(r.number),
            r.measuredAt ? r.measuredAt->toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString(),
            Number(r.density, decimal),
            Field(r.material),
            Number(r.temperature, decimal),
            DeletedText(r.deleted),
        };
        csv += fields.join(QLatin1Char(';')) + QLatin1String("\r\n");
    }
    // The byte order mark goes before the UTF-8 text of the whole file.
    return QByteArray("\xEF\xBB\xBF") + csv.toUtf8();
}
