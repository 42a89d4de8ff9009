#pragma once

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>

// LibreOffice as a reader of the exports: converts files in one headless run
// with a profile of its own, and helpers to look for texts in what it gives.
class OfficeReader {
public:
    // Empty where LibreOffice is not installed.
    static QString Program() { return QStandardPaths::findExecutable(QStringLiteral("soffice")); }

    // Converts files into folder/converted; the output of the run, and
    // whether it went well.
    // infilter: the import filter and its options, where the default is not
    // wanted (a CSV file's separator, charset and language).
    static bool Convert(const QString& folder, const QString& to, const QStringList& files, QString& output,
                        const QString& infilter = {}) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments{QStringLiteral("-env:UserInstallation=") +
                                  QUrl::fromLocalFile(folder + QStringLiteral("/profile")).toString(),
                              QStringLiteral("--headless"), QStringLiteral("--convert-to"), to,
                              QStringLiteral("--outdir"), folder + QStringLiteral("/converted")};
        if (!infilter.isEmpty())
            arguments << QStringLiteral("--infilter=") + infilter;
        arguments << files;
        process.start(Program(), arguments);
        const bool finished = process.waitForFinished(240000);
        output = QString::fromUtf8(process.readAll());
        return finished && process.exitCode() == 0 && !output.contains(QStringLiteral("Error"), Qt::CaseInsensitive);
    }

    // A converted file's text, without a byte order mark; empty when missing.
    static QString Text(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QString text = QString::fromUtf8(file.readAll());
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
};

// Fields of a CSV text with quotes as LibreOffice writes them.
inline QStringList CsvFields(const QString& csv) {
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < csv.size(); ++i) {
        const QChar c = csv[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < csv.size() && csv[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',') || c == QLatin1Char('\n')) {
            fields << field;
            field.clear();
        } else if (c != QLatin1Char('\r')) {
            field += c;
        }
    }
    fields << field;
    return fields;
}

// The first of wanted that is not found in found, in order; empty if all are.
inline QString FirstMissing(const QStringList& wanted, const QStringList& found) {
    qsizetype at = 0;
    for (const QString& text : wanted) {
        while (at < found.size() && found[at] != text)
            ++at;
        if (at == found.size())
            return text;
        ++at;
    }
    return {};
}
