#pragma once

#include "report/PreparedReport.h"
#include "report/ReportTemplate.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <utility>
#include <map>
#include <optional>

// The records a report's master data band prints once each, driven by the
// layout: First, then for each record Eof and, when not at the end, the band
// and Next.
class RecordSource {
public:
    virtual ~RecordSource() = default;
    virtual void First() = 0;
    virtual bool Eof() = 0;
    virtual void Next() = 0;
    // The current record, from 0.
    virtual int RecNo() const = 0;
};

// Records 0 to count − 1, for a report whose values come by record number.
class CountedRecords final : public RecordSource {
public:
    explicit CountedRecords(int count) : count_(count) {}
    void First() override { current_ = 0; }
    bool Eof() override { return current_ >= count_; }
    void Next() override { ++current_; }
    int RecNo() const override { return current_; }

private:
    int count_;
    int current_ = 0;
};

// A variable's value: its text, and the number it shows where it is one; or,
// for a picture object, the picture (an SVG document).
struct ReportValue {
    ReportValue(QString shown) : text(std::move(shown)) {}
    ReportValue(QString shown, std::optional<NumberText> value) : text(std::move(shown)), number(value) {}
    static ReportValue Picture(QByteArray svg) {
        ReportValue value{QString()};
        value.picture = std::move(svg);
        return value;
    }

    QString text;
    std::optional<NumberText> number;
    QByteArray picture;
};

// A variable's value by its name, or nothing when the name is not the
// caller's; the layout resolves its own names (Page#) first.
using VariableValue = std::function<std::optional<ReportValue>(const QString& name)>;

// The records of each data source, by the name its bands give.
using RecordSources = std::map<QString, RecordSource*>;

// Lays the report out on its pages: the report title once at the top of page
// 1; the page header at the top of every page, below the title on page 1;
// each data band once per record of its source, in the template's order,
// after its group header, which is kept with the first record and comes
// again below the page header of every page the records go on to; then the
// summary; the page footer at the foot of every page (but the first when it
// is not to print there). A band that does not fit above the footer starts a
// new page. A variable nobody resolves keeps its text as written.
PreparedReport LayOutReport(const ReportTemplate& report, const VariableValue& value, const RecordSources& sources);
// A report of one data source, "".
PreparedReport LayOutReport(const ReportTemplate& report, const VariableValue& value, RecordSource& records);

// A prepared report laid out again on another page, from what its pages
// show: each text placed from one of the template's objects whose whole text
// is one variable gives that variable its value, the report title's and page
// header's once, the master data band's once per record, in the order the
// records were placed. So a report opened from a file is laid out again as
// it was made. Nothing when the pages hold no text of this template's
// objects (a report of another template).
std::optional<PreparedReport> LayOutAgain(const ReportTemplate& report, const PreparedReport& shown,
                                          const PageSetup& page);
