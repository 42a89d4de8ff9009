#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QXmlStreamWriter>

// Writing OpenDocument's XML: safe texts, the writer with the document's
// namespaces, paragraphs as readers keep them, and lengths.
namespace OpenDocument {

// What XML 1.0 allows of a text: no control characters but tab, line feed
// and carriage return, no U+FFFE or U+FFFF, no surrogate without its pair.
QString XmlSafe(const QString& text);

// QXmlStreamWriter with the document's qualified names written as they are:
// every prefix is declared once on the root.
class Xml {
public:
    Xml() : writer_(&bytes_) {}

    void Start(const char* name) { writer_.writeStartElement(QLatin1String(name)); }
    void Attribute(const char* name, const QString& value) { writer_.writeAttribute(QLatin1String(name), value); }
    void Attribute(const char* name, const char* value) { Attribute(name, QString::fromUtf8(value)); }
    void End() { writer_.writeEndElement(); }
    void Characters(const QString& text) { writer_.writeCharacters(text); }

    // withPictures: also the namespaces of drawings and links, which only a
    // document with pictures declares (the others stay as they were).
    void StartDocument(const char* root, bool withPictures = false) {
        writer_.writeStartDocument();
        Start(root);
        static const char* const namespaces[][2] = {
            {"xmlns:office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
            {"xmlns:style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
            {"xmlns:text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
            {"xmlns:table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0"},
            {"xmlns:number", "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"},
            {"xmlns:fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
            {"xmlns:svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"},
            {"xmlns:meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0"},
        };
        for (const auto& [prefix, uri] : namespaces)
            Attribute(prefix, uri);
        if (withPictures) {
            Attribute("xmlns:draw", "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0");
            Attribute("xmlns:xlink", "http://www.w3.org/1999/xlink");
        }
        Attribute("office:version", "1.2");
    }

    QByteArray Finish() {
        writer_.writeEndDocument();
        return std::move(bytes_);
    }

private:
    QByteArray bytes_;
    QXmlStreamWriter writer_;
};

// A paragraph's text as OpenDocument keeps it: a reader collapses runs of
// blanks and drops the ones a line starts with, so those go as text:s; tabs
// and line breaks (texts stacked in one cell) as their elements.
void ParagraphText(Xml& xml, const QString& text);
void Paragraph(Xml& xml, const QString& text, const QString& style = {});

// The lines of a text, broken at line feeds, carriage returns or both.
QStringList Lines(QString text);

// Layout units (1/96 inch) as centimetres, millimetres as themselves.
QString Cm(double units);
QString Mm(double mm);
// A template's font height: negative is pixels at 96 dpi, positive is points.
QString FontSize(int height);

}  // namespace OpenDocument
