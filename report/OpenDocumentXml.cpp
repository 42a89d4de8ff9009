/*
 * Turns report texts and lengths into what OpenDocument XML needs. XmlSafe removes the characters
 * XML 1.0 forbids. ParagraphText also writes blanks, tabs and breaks as elements, so a reader
 * keeps them. Lines, Cm, Mm and FontSize convert values to their text form.
 */
#include "report/OpenDocumentXml.h"

#include <algorithm>

namespace OpenDocument {

QString XmlSafe(const QString& text) {
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A valid surrogate pair is copied as a whole, and both of its halves are skipped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            safe += c;
            safe += text[++i];
            continue;
        }
        const char16_t u = c.unicode();
        // A lone surrogate is dropped here, along with the other characters XML 1.0 forbids.
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF || (u < 0x20 && u != '\t' && u != '\n' && u != '\r'))
            continue;
        safe += c;
    }
    return safe;
}

void ParagraphText(Xml& xml, const QString& text) {
    const QString safe = XmlSafe(text);
    QString run;
    bool afterCharacter = false;  // a single blank here is kept as it is
    const auto flush = [&] {
        if (!run.isEmpty())
            xml.Characters(run);
        run.clear();
    };
    for (qsizetype i = 0; i < safe.size(); ++i) {
        const QChar c = safe[i];
        if (c == QLatin1Char(' ')) {
            qsizetype blanks = 1;
            while (i + blanks < safe.size() && safe[i + blanks] == QLatin1Char(' '))
                ++blanks;
            i += blanks - 1;
            // The first blank after a character stays in the text. The rest go as text:s. For "a
            // b" this writes "a ", then text:s with no count, then "b". For a text that starts "
            // x", both blanks go as text:s with text:c="2".
            if (afterCharacter) {
                run += c;
                --blanks;
            }
            if (blanks > 0) {
                flush();
                xml.Start("text:s");
                if (blanks > 1)
                    xml.Attribute("text:c", QString::number(blanks));
                xml.End();
            }
            afterCharacter = false;
        } else if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // A carriage return followed by a line feed makes one line break, not two.
            if (c == QLatin1Char('\r') && i + 1 < safe.size() && safe[i + 1] == QLatin1Char('\n'))
                ++i;
            flush();
            xml.Start(c == QLatin1Char('\t') ? "text:tab" : "text:line-break");
            xml.End();
            afterCharacter = false;
        } else {
            run += c;
            afterCharacter = true;
        }
    }
    flush();
}

void Paragraph(Xml& xml, const QString& text, const QString& style) {
    xml.Start("text:p");
    if (!style.isEmpty())
        xml.Attribute("text:style-name", style);
    ParagraphText(xml, text);
    xml.End();
}

QStringList Lines(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

QString Cm(double units) {
    // 96 units per inch and 2.54 cm per inch, so 96 units give "2.5400cm".
    return QString::number(units * 2.54 / 96, 'f', 4) + QStringLiteral("cm");
}

QString Mm(double mm) {
    return QString::number(mm, 'f', 2) + QStringLiteral("mm");
}

QString FontSize(int height) {
    // -16 pixels give 12pt. A height of zero becomes 1pt through the max.
    const double points = height < 0 ? -height * 72.0 / 96.0 : height;
    return QString::number(std::max(1.0, points), 'g', 6) + QStringLiteral("pt");
}

}  // namespace OpenDocument
