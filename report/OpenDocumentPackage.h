#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

class QIODevice;

// The OpenDocument package: a zip whose first entry names the document's type.
namespace OpenDocument {

struct Entry {
    QByteArray name;
    QByteArray bytes;  // handed to libzip as they are; they live until the package is closed
};

// The package in memory, then into out. The mimetype entry comes first and
// stored, so that its text stands at a fixed place of the file, where
// readers look for the document's type; the rest is deflated. An empty
// mimetype makes a plain zip of the entries.
// An error text, or nothing when out has the whole package.
QString WritePackage(QIODevice& out, const QByteArray& mimetype, const std::vector<Entry>& entries);

}  // namespace OpenDocument
