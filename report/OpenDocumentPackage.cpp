#include "report/OpenDocumentPackage.h"

#include <QIODevice>

#include <zip.h>

#include <ctime>
#include <memory>

namespace {

struct ArchiveDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using Archive = std::unique_ptr<zip_t, ArchiveDiscard>;
using Source = std::unique_ptr<zip_source_t, SourceFree>;

QString ZipFailure(const char* step, zip_error_t* error) {
    return QStringLiteral("the OpenDocument package cannot be made (%1: %2)")
        .arg(QLatin1String(step), QString::fromLocal8Bit(zip_error_strerror(error)));
}

QString ZipFailure(const char* step, zip_t* archive) {
    return ZipFailure(step, zip_get_error(archive));
}

// The entries' time, the same for every export so that one report always
// gives the same bytes. A zip keeps local date and time fields, which libzip
// fills from a time_t through the local time zone; made from the local time,
// the fields read 1 January 2000, 00:00 wherever the export runs.
std::time_t EntryTime() {
    std::tm fields{};
    fields.tm_year = 2000 - 1900;
    fields.tm_mon = 0;
    fields.tm_mday = 1;
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

}  // namespace

namespace OpenDocument {

QString WritePackage(QIODevice& out, const QByteArray& mimetype, const std::vector<Entry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    const Source buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) {
        const QString failure = ZipFailure("buffer", &error);
        zip_error_fini(&error);
        return failure;
    }
    Archive archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
    if (!archive) {
        const QString failure = ZipFailure("open", &error);
        zip_error_fini(&error);
        return failure;
    }
    zip_error_fini(&error);
    // The archive took the buffer's reference; ours keeps the bytes readable
    // after the archive has been closed.
    zip_source_keep(buffer.get());

    const std::time_t time = EntryTime();
    const auto add = [&](const char* name, const QByteArray& bytes, zip_int32_t method) -> QString {
        zip_source_t* source = zip_source_buffer(archive.get(), bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0);
        if (!source)
            return ZipFailure(name, archive.get());
        const zip_int64_t index = zip_file_add(archive.get(), name, source, 0);
        if (index < 0) {
            zip_source_free(source);
            return ZipFailure(name, archive.get());
        }
        const auto at = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive.get(), at, method, 0) < 0 || zip_file_set_mtime(archive.get(), at, time, 0) < 0)
            return ZipFailure(name, archive.get());
        return {};
    };
    QString failure = mimetype.isEmpty() ? QString() : add("mimetype", mimetype, ZIP_CM_STORE);
    for (auto entry = entries.begin(); failure.isEmpty() && entry != entries.end(); ++entry)
        failure = add(entry->name.constData(), entry->bytes, ZIP_CM_DEFLATE);
    if (!failure.isEmpty())
        return failure;
    if (zip_close(archive.get()) < 0)
        return ZipFailure("close", archive.get());
    archive.release();  // zip_close has freed it

    zip_stat_t stat;
    if (zip_source_stat(buffer.get(), &stat) < 0 || !(stat.valid & ZIP_STAT_SIZE))
        return ZipFailure("size", zip_source_error(buffer.get()));
    QByteArray package(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
    if (zip_source_open(buffer.get()) < 0)
        return ZipFailure("read", zip_source_error(buffer.get()));
    const zip_int64_t read = zip_source_read(buffer.get(), package.data(), stat.size);
    zip_source_close(buffer.get());
    if (read != static_cast<zip_int64_t>(stat.size))
        return ZipFailure("read", zip_source_error(buffer.get()));
    if (out.write(package) != package.size())
        return out.errorString();
    return {};
}

}  // namespace OpenDocument
